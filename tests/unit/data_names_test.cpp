// Data names apart from C++ names: a type registered under a data name of its own loads by that name and
// by an older alias, and not by its C++ class name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"

using namespace cf;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(CINDER_SOURCE_DIR) / "tests/fixtures/scenes";

// A class renamed in C++ after scenes were written: data keeps "Dn_Renamed", and the still older
// "Dn_OldName" keeps working too.
class DataNamedProbe : public Behaviour {
  public:
    CF_COMPONENT_NAMED(DataNamedProbe, "Dn_Renamed");
    int count = 0;
    Ref<DataNamedProbe> peer;
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("count", count);
        d("peer", peer);
    }
};
CF_REGISTER_COMPONENT(DataNamedProbe);
CF_REGISTER_ALIAS(DataNamedProbe, "Dn_OldName");

struct DataNames : ::testing::Test {
    std::vector<std::string> logged;
    Engine engine;
    std::shared_ptr<const ContentCatalog> content;

    void SetUp() override {
        setLogToStderr(false);
        setLogSink([this](std::string_view line) { logged.emplace_back(line); });
        std::string error;
        content = ContentCatalog::open(kFixtures, error);
        ASSERT_TRUE(content) << error;
    }
    void TearDown() override {
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    bool load(const char* file) {
        engine.setScene(1, jsonScene(kFixtures / file, content));
        return engine.loadSceneNow(1);
    }
};

TEST_F(DataNames, TheDataNameAndAnAliasLoadTheSameTypeAndReferencesMayUseEither) {
    ASSERT_TRUE(load("scenes/data_names.json")) << (logged.empty() ? "" : logged.back());
    auto* byName = engine.find("/ByDataName")->get<DataNamedProbe>();
    auto* byAlias = engine.find("/ByAlias")->get<DataNamedProbe>();
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byAlias, nullptr);
    EXPECT_EQ(byName->count, 3);
    EXPECT_EQ(byAlias->count, 5);
    EXPECT_EQ(byAlias->typeName(), "Dn_Renamed") << "an alias loads the type under its data name";
    EXPECT_EQ(engine.find("/Pointing")->get<DataNamedProbe>()->peer.get(), byAlias);

    const ComponentRegistry& registry = ComponentRegistry::instance();
    EXPECT_EQ(registry.find("Dn_OldName"), registry.find("Dn_Renamed"));
    EXPECT_EQ(registry.dataName("Dn_OldName"), "Dn_Renamed");
    EXPECT_EQ(registry.dataName("Text"), "Text");
}

TEST_F(DataNames, TheCppClassNameIsNotADataName) {
    EXPECT_FALSE(load("scenes/data_names_cpp.json"));
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("unknown component type \"DataNamedProbe\""), std::string::npos)
        << logged.back();
    EXPECT_EQ(ComponentRegistry::instance().find("DataNamedProbe"), nullptr);
}

}  // namespace
