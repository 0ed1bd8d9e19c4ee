// Scene data: loading scenes and templates, references and bindings, run-time instances, content tables,
// and every kind of bad data stopping the load with a message that says where and what.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Scenes.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"
#include "platform/tween.h"

using namespace cf;

namespace {

// CINDER_SOURCE_DIR has to be defined by the build as a string; the fixtures are then found
// through the source tree and not through the directory the tests are started from.
const std::filesystem::path kFixtures = std::filesystem::path(CINDER_SOURCE_DIR) / "tests/fixtures/scenes";

// The target of references and bindings: records every call made on it.
class SlTarget : public Behaviour {
  public:
    CF_COMPONENT(SlTarget);
    int hp = 0;
    // In call order, one entry per operation that ran, with its argument written out, so one
    // comparison proves which bindings fired, in what sequence and with what values. It is left
    // out of describe(), so scene data cannot fill it.
    std::vector<std::string> calls;

    void hit() { calls.push_back("hit"); }
    void setHp(int v) {
        // The value is stored as well as recorded, so a test can check either the effect (hp is 5)
        // or the call ("setHp 5").
        hp = v;
        calls.push_back("setHp " + std::to_string(v));
    }
    void say(std::string s) { calls.push_back("say " + s); }
    // A null argument is recorded as "none" and not dereferenced, so a binding that passes an
    // empty reference would show up in the list and not end the test run.
    void aim(Entity* e) { calls.push_back("aim " + (e ? e->path() : std::string("none"))); }
    void follow(SlTarget* t) {
        // path(true) keeps the sibling index, giving "/UI/Button[1]"; without it the two buttons
        // that share a name could not be told apart in the record.
        calls.push_back("follow " + (t ? t->entity().path(true) : std::string("none")));
    }
    // std::to_string prints six decimals, so 0.25 is recorded as "volume 0.250000", and expected
    // strings have to be written that way.
    void volume(float v) { calls.push_back("volume " + std::to_string(v)); }

    // The strings given here are the names scene data uses: fields under "fields", operations
    // under a binding's "op". Renaming one breaks the fixtures and the expected messages, which
    // quote them, as in "unknown field \"hpp\"" for a misspelt hp.
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("hp", hp);
        d.op("hit", &SlTarget::hit);
        d.op("setHp", &SlTarget::setHp);
        d.op("say", &SlTarget::say);
        d.op("aim", &SlTarget::aim);
        d.op("follow", &SlTarget::follow);
        d.op("volume", &SlTarget::volume);
    }
};
// Registration ties the name "SlTarget" in a file to this class. A name with no registered class
// stops the load, which the unknown_type.json case checks with "SlNope".
CF_REGISTER_COMPONENT(SlTarget);

// Derived: accepted wherever an SlTarget is.
class SlHeavy : public SlTarget {
  public:
    CF_COMPONENT(SlHeavy);
    float armour = 0;
    void describe(Describer& d) override {
        // Calling the base first brings in hp and the operations, so data can set or bind them on
        // an SlHeavy just as on an SlTarget.
        SlTarget::describe(d);
        d("armour", armour);
    }
};
CF_REGISTER_COMPONENT(SlHeavy);

// Has no fields and is unrelated to SlTarget. It is the component that a Ref<SlTarget> must
// refuse, as in wrong_component.json, where "/Root#SlOther" exists but has the wrong type.
class SlOther : public Behaviour {
  public:
    CF_COMPONENT(SlOther);
};
CF_REGISTER_COMPONENT(SlOther);

// One field of every kind scene data can hold.
class SlProbe : public Behaviour {
  public:
    CF_COMPONENT(SlProbe);
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    glm::vec2 offset{0.0f};
    glm::vec3 point{0.0f};
    Color tint;
    EntityRef other;
    Ref<SlTarget> target;
    TemplateRef prefab;
    Asset clip, picture;
    std::vector<int> counts;
    std::vector<glm::vec3> points;
    std::vector<EntityRef> group;
    std::vector<Ref<SlTarget>> targets;
    std::vector<TemplateRef> allies;
    std::vector<Asset> clips;
    Bindings onClick, onSlide;

    // What the creation step saw: every field, references included, is set before it runs.
    int countAtAwake = -1;
    bool targetAtAwake = false;
    // Copies what is visible at creation time, since looking at the fields after the load could
    // not show when they were set. countAtAwake starts at -1, a value none of the tests expects,
    // so a step that never ran is not mistaken for one that saw 0, 1 or 7.
    void awake() override {
        countAtAwake = count;
        targetAtAwake = bool(target);
    }

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("flag", flag);
        d("count", count);
        d("speed", speed);
        d("label", label);
        d("offset", offset);
        d("point", point);
        d("tint", tint);
        d("other", other);
        d("target", target);
        d("prefab", prefab);
        // Assets go through asset() because a name alone is not enough: the last argument is the
        // kind whose list in assets.json must hold it. "logo" is accepted for picture but refused
        // for clip, and the list field clips takes clip names too.
        d.asset("clip", clip, "clip");
        d.asset("picture", picture, "picture");
        d("counts", counts);
        d("points", points);
        d("group", group);
        d("targets", targets);
        d("allies", allies);
        d.asset("clips", clips, "clip");
        d("onClick", onClick);
        d("onSlide", onSlide);
    }
};
CF_REGISTER_COMPONENT(SlProbe);

// Fields and an operation whose setters take only some strings: names of an enumeration.
class SlChoice : public Behaviour {
  public:
    CF_COMPONENT(SlChoice);
    Ease ease = Ease::Linear;
    std::vector<LoopType> loops;
    // Has the same effect as setting the field, so after a refused call the unchanged ease shows
    // that the operation did not run.
    void glide(Ease e) { ease = e; }

    void describe(Describer& d) override {
        Behaviour::describe(d);
        // The enumeration is written in data by name. A name outside the set is refused with a
        // message listing the accepted ones, both here and for the items of loops and the argument
        // of glide.
        d("ease", ease);
        d("loops", loops);
        d.op("glide", &SlChoice::glide);
    }
};
CF_REGISTER_COMPONENT(SlChoice);

// Gives each test its own engine, opens the fixture catalogue and collects log lines. The test
// groups below are aliases of this one type, so they differ in name but share set-up and helpers.
struct SceneLoaderFixture : ::testing::Test {
    Engine engine;
    std::shared_ptr<ContentCatalog> content;
    // Filled by the sink set in SetUp. Tests clear it before the step they are about to judge, and
    // read back() for the latest message.
    std::vector<std::string> logged;

    void SetUp() override {
        setLogToStderr(false);
        setLogSink([this](std::string_view line) { logged.emplace_back(line); });
        std::string error;
        // open() returns null on failure and puts the reason in error. The fatal assertion
        // matters, because googletest skips the test body when SetUp fails that way, so no test
        // runs with a null catalogue.
        content = ContentCatalog::open(kFixtures, error);
        ASSERT_TRUE(content) << error;
    }
    void TearDown() override {
        // The sink captures this fixture, and logged is destroyed before engine because members go
        // in reverse order. Removing the sink first keeps a line logged during the engine's
        // destruction from reaching a vector that is already gone.
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    // Puts a fixture file into a scene slot and builds it at once; false means the load was
    // refused, with the reason in the log. Slot 1 is the default, which leaves slot 0 for a scene
    // that must survive a failed load.
    bool load(const std::string& file, int index = 1) {
        engine.setScene(index, jsonScene(kFixtures / file, content));
        return engine.loadSceneNow(index);
    }
    template <class T>
    T& at(const char* path) {
        Entity* e = engine.find(path);
        EXPECT_NE(e, nullptr) << path;
        // Throwing ends the test with the path in the message. A reference cannot be null, and a
        // fatal assertion cannot be used in a function that returns a value.
        if (!e) throw std::runtime_error(std::string("no entity ") + path);
        T* t = e->get<T>();
        if (!t) throw std::runtime_error(std::string("no component on ") + path);
        return *t;
    }
};

// Compares by distance, because positions that have gone through transform arithmetic may differ
// in the last bits. The 1e-4 is absolute, so it suits the small coordinates used here.
bool near(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(a - b) < 1e-4f;
}

// ---- a whole scene
// --------------------------------------------------------------------------------------------

using SceneLoaderLoad = SceneLoaderFixture;

TEST_F(SceneLoaderLoad, EveryValueKindTreeAndTransformAsWritten) {
    // logged.back() on an empty vector would be undefined, hence the check before the last log
    // line is added to the failure message.
    ASSERT_TRUE(load("scenes/full.json")) << (logged.empty() ? "" : logged.back());
    Entity* world = engine.find("/World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->tag(), "Respawn");
    EXPECT_TRUE(near(world->localPosition(), {1, 2, 3}));
    EXPECT_TRUE(near(world->localScale(), {2, 2, 2}));
    // The rotation is stored in another form and converted back to degrees, so the angle is
    // compared with a tolerance and not for equality.
    EXPECT_NEAR(world->localEulerAngles().y, 90.0f, 1e-3f);
    // Children in file order, a template instance among them.
    ASSERT_EQ(world->childCount(), 2u);
    EXPECT_EQ(world->child(0)->name(), "Child");
    EXPECT_EQ(world->child(1)->name(), "Enemy");
    EXPECT_FALSE(world->child(0)->activeSelf());
    EXPECT_NEAR(glm::length(world->child(0)->localRotation()), 1.0f, 1e-5f) << "a quaternion is normalised";

    auto& p = at<SlProbe>("/World");
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.count, 7);
    EXPECT_EQ(p.speed, 3.0f) << "an integer fills a float field";
    EXPECT_EQ(p.label, "hello");
    EXPECT_EQ(p.offset, glm::vec2(0.5f, -1.0f));
    EXPECT_EQ(p.point, glm::vec3(1, 2, 3.5f));
    EXPECT_EQ(p.tint, (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(at<SlProbe>("/World/Child").tint, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FALSE(at<SlProbe>("/World/Child").other) << "null is an empty reference";

    Entity* button0 = engine.find("/UI/Button");
    Entity* button1 = engine.find("/UI/Button[1]");
    // The two buttons share a name. Without the inequality, a lookup that ignored "[1]" would
    // return the first button twice and the checks on references below would prove less.
    ASSERT_TRUE(button0 && button1 && button0 != button1);
    // A reference forward in the file, by sibling index; a component of a derived type.
    EXPECT_EQ(p.other.get(), button1);
    // The field is a Ref<SlTarget> and the component found is an SlHeavy, so this also shows that
    // the type check follows inheritance and does not compare type names.
    EXPECT_EQ(p.target.get(), button1->get<SlHeavy>());
    EXPECT_EQ(p.prefab.get()->templateName(), "templates/Soldier");
    EXPECT_EQ(p.clip, (Asset{"clip", "shot"}));
    EXPECT_EQ(p.picture, (Asset{"picture", "logo"}));
    EXPECT_EQ(p.counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p.points, (std::vector<glm::vec3>{{0, 0, 0}, {1, 1, 1}}));
    // A relative path in a scene starts at the scene's roots.
    ASSERT_EQ(p.group.size(), 2u);
    EXPECT_EQ(p.group[0].get(), engine.find("/World/Child"));
    EXPECT_EQ(p.group[1].get(), engine.find("/UI"));
    // "/Path" alone: the first component the field accepts, skipping others on the entity.
    ASSERT_EQ(p.targets.size(), 2u);
    EXPECT_EQ(p.targets[0].get(), button0->get<SlTarget>());
    EXPECT_EQ(p.targets[1].get(), button1->get<SlHeavy>());
    ASSERT_EQ(p.allies.size(), 2u);
    EXPECT_EQ(p.allies[0], p.prefab) << "a template is loaded once and shared";
    EXPECT_FALSE(p.allies[1]);
    EXPECT_EQ(p.clips, (std::vector<Asset>{{"clip", "shot"}, {"clip", "music"}}));
    EXPECT_EQ(button1->get<SlHeavy>()->armour, 0.5f);

    // A component switched off in the data is still created, with its fields filled in: it keeps
    // its place at index 1 and its hp of 3, and only its enabled state differs.
    auto& disabled = *world->components()[1];
    EXPECT_EQ(disabled.typeName(), "SlTarget");
    EXPECT_FALSE(static_cast<SlTarget&>(disabled).enabled());
    EXPECT_EQ(static_cast<SlTarget&>(disabled).hp, 3);

    // Creation steps ran after every field was set, references to later entities included.
    EXPECT_EQ(p.countAtAwake, 7);
    EXPECT_TRUE(p.targetAtAwake);
}

// Values can come from three places: the template, the scene's entry for the instance, and
// overrides aimed at entities inside it. The checks take some from each, to show that the later
// source wins and that whatever it leaves out is kept.
TEST_F(SceneLoaderLoad, TemplateInstanceWithOverridesAndItsOwnRelativeReferences) {
    ASSERT_TRUE(load("scenes/full.json"));
    Entity* enemy = engine.find("/World/Enemy");
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->tag(), "Enemy") << "from the template";
    EXPECT_TRUE(near(enemy->localPosition(), {5, 0, 0})) << "from the scene";
    Entity* gun = engine.find("/World/Enemy/Gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_FALSE(gun->activeSelf()) << "overridden";
    EXPECT_TRUE(near(gun->localPosition(), {0, 1, 0}));

    auto& p = at<SlProbe>("/World/Enemy");
    EXPECT_EQ(p.count, 42) << "overridden";
    EXPECT_EQ(p.other.get(), engine.find("/World")) << "an absolute override names the scene";
    EXPECT_EQ(p.target.get(), gun->get<SlTarget>()) << "kept from the template, resolved in this instance";
    ASSERT_EQ(p.group.size(), 2u);
    EXPECT_EQ(p.group[0].get(), enemy);
    EXPECT_EQ(p.group[1].get(), engine.find("/World/Enemy/Gun/Muzzle"));
    EXPECT_EQ(at<SlProbe>("/World/Enemy/Gun/Muzzle").other.get(), gun) << "\"..\" climbs one entity";

    // Equal field values would not show where the binding points. Invoking it does, because the hp
    // that changes must belong to the gun under this enemy.
    p.onClick.invoke();
    EXPECT_EQ(gun->get<SlTarget>()->hp, 9) << "a binding inside the template targets this instance's gun";
}

TEST_F(SceneLoaderLoad, BindingsCallTheirOperationsWithTheirArguments) {
    ASSERT_TRUE(load("scenes/full.json"));
    auto& p = at<SlProbe>("/World");
    auto& button = at<SlTarget>("/UI/Button");
    p.onClick.invoke();
    // The order of calls is part of the check: bindings run in the order of the list in the data.
    // The five entries cover no argument, an integer, a string, an entity and a component.
    EXPECT_EQ(button.calls, (std::vector<std::string>{"hit", "setHp 5", "say hi", "aim /World/Child",
                                                      "follow /UI/Button[1]"}));
    EXPECT_EQ(button.hp, 5);
    // No argument in the data: the event's own value goes through (a slider's new value).
    button.calls.clear();
    const Value slid(0.25f);
    // The event's value is passed by pointer and stands in for the argument missing from the data:
    // 0.25 reaches volume() as its parameter. The onClick list above is invoked with no value, so
    // its arguments can only come from the data.
    p.onSlide.invoke(&slid);
    EXPECT_EQ(button.calls, (std::vector<std::string>{"volume 0.250000"}));
}

// ---- templates at run time ------------------------------------------------------------------------------

using SceneLoaderTemplates = SceneLoaderFixture;

// Makes two instances of one template, the first with overrides and the second without. Any state
// they shared by mistake would show as a's hp of 77 on b, or as b's target pointing at a's gun.
TEST_F(SceneLoaderTemplates, RunTimeInstancesWithOverridesAreSpawnedAndIndependent) {
    ASSERT_TRUE(load("scenes/full.json"));
    std::string error;
    TemplateRef soldier = loadTemplate(*content, "templates/Soldier", error);
    ASSERT_TRUE(soldier) << error;
    EXPECT_EQ(loadTemplate(*content, "templates/Soldier", error), soldier) << "cached by name";

    // An entry with a "path" applies to that entity below the instance's root, and one without
    // applies to the root itself. Reference values follow the same split: "Gun" is looked up
    // inside the instance, "/UI/Button" in the running scene.
    const nlohmann::json overrides = nlohmann::json::parse(R"([
        {"path": "Gun", "type": "SlTarget", "fields": {"hp": 77}},
        {"type": "SlProbe", "fields": {"other": "/UI/Button[1]", "targets": ["Gun", "/UI/Button"]}}
    ])");
    // glm::quat takes w first, so (1, 0, 0, 0) is the identity and the instance is not turned.
    Entity* a = instantiateWithOverrides(soldier, {10, 0, 0}, glm::quat(1, 0, 0, 0), nullptr, overrides);
    // The last nullptr becomes a JSON null, which means no overrides; it is not an empty list that
    // still has to be walked.
    Entity* b = instantiateWithOverrides(soldier, {-10, 0, 0}, glm::quat(1, 0, 0, 0), nullptr, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->born() && a->activeInHierarchy()) << "spawned";
    EXPECT_TRUE(near(a->position(), {10, 0, 0}));

    auto* pa = a->get<SlProbe>();
    auto* pb = b->get<SlProbe>();
    EXPECT_EQ(pa->countAtAwake, 1) << "the template's value, set before the creation step";
    EXPECT_EQ(a->find("Gun")->get<SlTarget>()->hp, 77);
    EXPECT_EQ(b->find("Gun")->get<SlTarget>()->hp, 0) << "overrides change one instance, not the template";
    EXPECT_EQ(pa->other.get(), engine.find("/UI/Button[1]")) << "absolute paths name the running scene";
    ASSERT_EQ(pa->targets.size(), 2u);
    EXPECT_EQ(pa->targets[0].get(), a->find("Gun")->get<SlTarget>());
    EXPECT_EQ(pa->targets[1].get(), engine.find("/UI/Button")->get<SlTarget>());
    EXPECT_EQ(pb->target.get(), b->find("Gun")->get<SlTarget>()) << "each instance's references are its own";
}

// Overrides are applied outside a scene load, so there is no load to refuse. The call returns
// null, the reason goes to the log, and the entity count must be back where it was, including when
// the bad entry names something deep in the template.
TEST_F(SceneLoaderTemplates, BadRunTimeOverridesCreateNothingAndSayWhy) {
    ASSERT_TRUE(load("scenes/full.json"));
    std::string error;
    TemplateRef soldier = loadTemplate(*content, "templates/Soldier", error);
    ASSERT_TRUE(soldier) << error;
    // Taken after the scene and the template are loaded, so that a difference later can only come
    // from an instance left behind by a failed call.
    const size_t before = engine.entityCount();
    struct Case {
        const char* overrides;
        const char* expected;
    };
    const Case cases[] = {
        {R"([{"path": "Gun", "type": "SlTarget", "fields": {"hpp": 1}}])",
         "/Soldier/Gun: SlTarget: unknown field \"hpp\""},
        {R"([{"type": "SlProbe", "fields": {"other": "/NotThere"}}])",
         "expected an entity of the running scene"},
        {R"([{"path": "Barrel", "active": false}])", "expected an entity \"Barrel\" under /Soldier"},
        {R"([{"type": "SlProbe", "fields": {"count": 1.5}}])",
         "SlProbe.count: expected an integer, found 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrides);
        logged.clear();
        EXPECT_EQ(instantiateWithOverrides(soldier, {}, glm::quat(1, 0, 0, 0), nullptr,
                                           nlohmann::json::parse(c.overrides)),
                  nullptr);
        EXPECT_EQ(engine.entityCount(), before);
        ASSERT_FALSE(logged.empty());
        // The message is checked in two parts, first the operation and template it belongs to,
        // then the place and the reason.
        EXPECT_NE(logged.back().find("instantiate templates/Soldier"), std::string::npos) << logged.back();
        EXPECT_NE(logged.back().find(c.expected), std::string::npos) << logged.back();
    }
}

// A reference to its own template is only a handle, so making one spawner does not make another. A
// template with itself as a child would have to be expanded without end, so that is refused while
// loading.
TEST_F(SceneLoaderTemplates, ATemplateMayReferToItselfButNotContainItself) {
    std::string error;
    TemplateRef spawner = loadTemplate(*content, "templates/Spawner", error);
    ASSERT_TRUE(spawner) << error;
    Entity* s = engine.instantiate(*spawner.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->get<SlProbe>()->prefab, spawner);

    // A failed load leaves nothing half-loaded in the cache: asking again fails the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Without clearing, the text from the first attempt would still be in error and the second
        // attempt would pass even if it said nothing.
        error.clear();
        EXPECT_FALSE(loadTemplate(*content, "templates/Loop", error));
        EXPECT_NE(error.find("templates/Loop.json: /Loop/(child 0): template: template \"templates/Loop\" "
                             "contains itself"),
                  std::string::npos)
            << error;
    }
}

// ---- bad data
// -----------------------------------------------------------------------------------------------

using SceneLoaderErrors = SceneLoaderFixture;

TEST_F(SceneLoaderErrors, EachKindStopsTheLoadNamingFilePlaceAndWhatWasExpected) {
    // This scene is the witness: it is built in code, so no file can break it, and it must still
    // be running after every bad file below has been tried.
    engine.setScene(0, std::make_unique<CodeScene>("old", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&en.createEntity("Old"));
                    }));
    ASSERT_TRUE(engine.loadSceneNow(0));
    const size_t before = engine.entityCount();

    struct Case {
        const char* file;
        // All of these fragments must appear in the message. Several are given where the text
        // between them, such as the middle of a long list of accepted names, is not worth fixing
        // in the test.
        std::vector<std::string> expected;
    };
    // One fixture per kind of mistake. The expected text carries the entity's path, then the
    // component and field, with an index for list items: 3000000000 is over the 32-bit limit of
    // 2147483647 and is reported at counts[1], the second item.
    const std::vector<Case> cases = {
        {"unknown_type.json",
         {"broken/unknown_type.json: /Root: components[1]: unknown component type \"SlNope\""}},
        {"unknown_field.json",
         {"broken/unknown_field.json: /Root/Kid: SlProbe: unknown field \"cont\"", "count"}},
        {"wrong_value.json",
         {"broken/wrong_value.json: /Root: SlProbe.count: expected an integer, found \"many\""}},
        {"int_range.json", {"/Root: SlProbe.counts[1]: expected a 32-bit integer, found 3000000000"}},
        {"unresolved_entity.json",
         {"/Root: SlProbe.other: unresolved reference \"/Root/Nobody\": expected an entity \"Nobody\" under "
          "/Root"}},
        {"wrong_component.json",
         {"/Root: SlProbe.target: expected a reference to a component of type SlTarget, found "
          "\"/Root#SlOther\" (type SlOther)"}},
        {"missing_template.json",
         {"/Root: SlProbe.prefab: no template \"templates/Nope\" (templates/Nope.json does not exist)"}},
        {"unsafe_template.json",
         {"/Root: SlProbe.prefab: expected a template name relative to the content folder"}},
        {"unknown_asset.json",
         {"/Root: SlProbe.clip: expected a clip name listed in assets.json, found \"logo\""}},
        {"bad_binding_op.json",
         {"/Root: SlProbe.onClick[0]: expected an operation of SlTarget, found \"explode\""}},
        {"bad_binding_arg.json", {"/Root: SlProbe.onClick[1].arg: expected an integer, found \"five\""}},
        {"binding_extra_arg.json",
         {"/Root: SlProbe.onClick[0]: arg: expected no argument, since SlTarget.hit takes none"}},
        {"malformed.json", {"broken/malformed.json:4:47: syntax error while parsing object"}},
        {"unknown_key.json",
         {"broken/unknown_key.json: /Root/Kid: unknown key \"colour\" (expected name, tag"}},
        {"absolute_in_template.json",
         {"broken/absolute_in_template.json: /Root/(child 0): template: templates/Absolute.json: /Absolute: "
          "SlProbe.other: unresolved reference \"/World\": expected a path relative to this entity"}},
        {"escape_template.json",
         {"templates/Escape.json: /Escape: SlProbe.other", "climbs out of the template"}},
        {"template_cycle.json", {"contains itself"}},
        {"bad_override.json", {"broken/bad_override.json: /Root/Enemy/Gun: SlTarget: unknown field \"hpp\""}},
        // A string the field's setter refuses: the message names the strings it takes.
        {"unknown_ease.json",
         {"/Root: SlChoice.ease: expected an ease (one of Linear, InSine,",
          "InOutBounce), found \"Bouncy\""}},
        // A bound argument the operation would refuse is refused at load, not when the binding runs.
        {"unknown_ease_binding.json",
         {"/Root: SlProbe.onClick[0]: arg: SlChoice.glide takes an ease (one of Linear,",
          "found \"Bouncy\""}},
        {"unknown_loop_in_list.json",
         {"/Root: SlChoice.loops: expected a list, each item a loop type (one of Restart, Yoyo, "
          "Incremental), "
          "found [\"Yoyo\", \"PingPong\"]"}},
        {"unknown_render_mode.json",
         {"/Root: Canvas.renderMode: expected a render mode (\"overlay\" or \"camera\"), found \"world\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each file is refused twice. prepare() is called directly because it hands back the
        // message; the same source then goes to the engine, to show that a real load fails as well
        // and leaves the running scene alone.
        auto source = jsonScene(kFixtures / "broken" / c.file, content);
        std::string error;
        EXPECT_FALSE(source->prepare(error));
        for (const std::string& s : c.expected) EXPECT_NE(error.find(s), std::string::npos) << error;

        engine.setScene(1, std::move(source));
        EXPECT_FALSE(engine.loadSceneNow(1));
        // An equal count also rules out half-built entities that a lookup by path might not find.
        EXPECT_EQ(engine.entityCount(), before) << "nothing of the bad scene exists";
        EXPECT_EQ(engine.activeSceneIndex(), 0);
        EXPECT_NE(engine.find("/Old"), nullptr) << "the old scene stays";
    }
}

TEST_F(SceneLoaderErrors, HostileNestingIsRefusedRatherThanRecursedInto) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "scene_loader_nesting";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the path is returned to the caller.
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    // A binding's argument is kept as JSON until its operation is known: copying that would recurse.
    const std::string deepValue =
        R"({"entities": [{"name": "Root", "components": [{"type": "SlProbe", "fields": {"onClick": )"
        R"([{"target": "/Root", "op": "hit", "arg": )" +
        std::string(100000, '[') + std::string(100000, ']') + "}]}}]}]}";
    // Builds 150 entities, each the only child of the one before. An entity adds two JSON levels,
    // its object and its children list, so the file is 2 + 2 * 150 = 302 levels deep. That stays
    // under the JSON limit of 512, which leaves the entity limit of 128 as the one that stops it.
    std::string open, close;
    for (int i = 0; i < 150; ++i) {
        open += R"({"name": "E", "children": [)";
        close += "]}";
    }
    const std::string deepTree = R"({"entities": [)" + open + close + "]}";

    struct Case {
        std::filesystem::path file;
        const char* expected;
    };
    // The column follows from the limit. The text before the brackets is 129 characters long and
    // already opens 8 levels, so 504 brackets reach level 512 and the 505th is one too many: 129 +
    // 505 = 634.
    const Case cases[] = {
        {write("deep_value.json", deepValue), "deep_value.json:1:634: nested more than 512 levels deep"},
        {write("deep_tree.json", deepTree), "/(child 0): entities nested more than 128 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(jsonScene(c.file, content)->prepare(error));
        // The inputs are huge, so the printed message is cut to 300 characters in case it repeats
        // part of one.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 300);
    }
}

TEST_F(SceneLoaderErrors, HostileFilesAndNumbersGiveALoaderErrorNeverACrash) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "scene_loader_hostile";
    // Files from an earlier run have to go first, because create_symlink throws when the link
    // already exists.
    fs::remove_all(dir);
    fs::create_directories(dir / "templates");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    // This catalogue is made for the temporary folder, which has no assets.json, so that
    // "templates/Huge" is looked up among the files written here and not among the fixtures.
    auto hostile = ContentCatalog::make(dir);
    // Stops just before the value of "fields". A case adds the fields object and then "}]}]}" to
    // close the component, its list, the entity, the entities list and the root.
    const std::string probe = R"({"entities": [{"name": "A", "components": [{"type": "SlProbe", "fields": )";
    write("templates/Huge.json", R"({"name": "Huge", "position": [0, 4e444, 0]})");
    fs::create_directories(dir / "folder.json");
    // /dev/zero delivers bytes without end, so a loader that opened it like an ordinary file would
    // never reach the end of its input.
    fs::create_symlink("/dev/zero", dir / "zero.json");

    struct Case {
        fs::path file;
        const char* expected;
    };
    // For overflow the column is that of the number's last character: "4e444" alone gives 1:5. The
    // later cases fit a double but not a float, whose largest value is about 3.4e38, so 1e39 is
    // refused. In quat_float_max.json each 3e38 fits, but its square does not, so the length
    // needed for normalising overflows.
    const Case cases[] = {
        // Beyond double range: the parser's own error, with its place.
        {write("five_bytes.json", "4e444"), "five_bytes.json:1:5: number overflow parsing '4e444'"},
        {write("overflow.json", "{\"entities\": [\n  {\"name\": \"A\", \"scale\": [1, 1, -1e999]}]}"),
         "overflow.json:2:38: number overflow parsing '-1e999'"},
        {write("template_overflow.json", R"({"entities": [{"template": "templates/Huge"}]})"),
         "template: templates/Huge.json:1:38: number overflow"},
        // Finite but beyond float range: refused with the field's path, never loaded as infinity.
        {write("quat.json", R"({"entities": [{"name": "A", "rotationQuat": [1e300, 0, 0, 1]}]})"),
         "quat.json: /A: rotationQuat: expected a non-zero quaternion"},
        {write("quat_float_max.json", R"({"entities": [{"name": "A", "rotationQuat": [3e38, 3e38, 0, 1]}]})"),
         "quat_float_max.json: /A: rotationQuat: expected"},
        {write("position.json", R"({"entities": [{"name": "A", "position": [0, 0, 1e39]}]})"),
         "position.json: /A: position: expected a 3-vector"},
        {write("float_field.json", probe + R"({"speed": -1e300}}]}]})"),
         "float_field.json: /A: SlProbe.speed: expected a number, found -1e+300"},
        {write("float_list.json", probe + R"({"offset": [1, 1e40]}}]}]})"),
         "float_list.json: /A: SlProbe.offset: expected a 2-vector"},
        // Not a file where a file is expected: said so, not read until memory runs out.
        {dir / "folder.json", "folder.json: is a folder, not a file"},
        {dir / "zero.json", "zero.json: is not a regular file"},
        {dir / "absent.json", "absent.json: the file does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(jsonScene(c.file, hostile)->prepare(error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 300);
    }
}

TEST_F(SceneLoaderErrors, ContentTablesThatAreNotFilesOrOverflowSaySo) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "scene_loader_tables";
    fs::remove_all(root);
    // Writes a content folder holding the two tables. A null pointer leaves that table out, which
    // lets the first case put a folder named assets.json in its place.
    auto folder = [&](const char* name, const char* assets, const char* scenes) {
        const fs::path d = root / name;
        fs::create_directories(d);
        if (assets) std::ofstream(d / "assets.json") << assets;
        if (scenes) std::ofstream(d / "scenes.json") << scenes;
        return d;
    };
    const fs::path assetsFolder = folder("assets_folder", nullptr, "{}");
    fs::create_directories(assetsFolder / "assets.json");
    // The table itself is valid here; the fault is in what it points to, so the message has to
    // name the entry "0" as well as the table.
    const fs::path sceneFolder = folder("scene_folder", "{}", R"({"0": "level"})");
    fs::create_directories(sceneFolder / "level");
    struct Case {
        fs::path dir;
        const char* expected;
    };
    const Case cases[] = {
        {assetsFolder, "assets_folder/assets.json: is a folder, not a file"},
        {folder("assets_overflow", R"({"clip": [], "picture": 1e400})", "{}"),
         "assets_overflow/assets.json:1:29: number overflow"},
        {folder("scenes_overflow", "{}", R"({"0": -4e444})"),
         "scenes_overflow/scenes.json:1:12: number overflow"},
        {sceneFolder, "scene_folder/scenes.json: \"0\": level is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.string());
        std::string error;
        // Fails before any scene is asked for: the tables, and the files that scenes.json names,
        // are checked when the content is loaded.
        EXPECT_FALSE(loadContent(engine, c.dir, kSceneCount, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// A scene is read and checked only when its file changed since the last load: an edit is picked up, an
// unchanged file (same size, time and identity) is built from the tree kept the first time.
TEST_F(SceneLoaderLoad, APreparedSceneIsReadAgainOnlyWhenItsFileChanged) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(::testing::TempDir()) / "scene_loader_cached.json";
    const std::string first = R"({"entities": [{"name": "First"}]})";
    const std::string other = R"({"entities": [{"name": "Other"}]})";  // the same size
    std::ofstream(file, std::ios::trunc) << first;
    // The scene is set once, so the loads below all go through the same source object and differ
    // only in what has happened to the file.
    engine.setScene(1, jsonScene(file, content));
    ASSERT_TRUE(engine.loadSceneNow(1));
    EXPECT_NE(engine.find("/First"), nullptr);

    // Edited: read again.
    std::ofstream(file, std::ios::trunc) << R"({"entities": [{"name": "Second"}, {"name": "Third"}]})";
    // The new text is longer than the old one, so the change shows in the file's size even where
    // file times are too coarse to tell two quick writes apart.
    ASSERT_TRUE(engine.loadSceneNow(1));
    EXPECT_NE(engine.find("/Second"), nullptr);
    EXPECT_EQ(engine.find("/First"), nullptr);

    // Rewritten in place, same size, its time put back: unchanged as far as a load can tell, so not read.
    std::ofstream(file, std::ios::trunc) << first;
    ASSERT_TRUE(engine.loadSceneNow(1));
    // Read after the load that took in this content, so it is the time the kept tree belongs to.
    const auto stamp = fs::last_write_time(file);
    {
        // Opening for both reading and writing does not truncate, so it stays the same file and
        // the text is overwritten in place; "First" and "Other" have five letters each, so nothing
        // of the old text is left over. The block closes the stream before the time is put back,
        // as a later flush would change the time again.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f << other;
    }
    fs::last_write_time(file, stamp);
    ASSERT_TRUE(engine.loadSceneNow(1));
    EXPECT_NE(engine.find("/First"), nullptr) << "built from the kept tree";

    // A broken edit is refused like any bad file, and the next good one loads.
    std::ofstream(file, std::ios::trunc) << "{";
    // Having a kept tree from an earlier good load must not hide the error: the changed file is
    // read, and the load fails.
    EXPECT_FALSE(engine.loadSceneNow(1));
    std::ofstream(file, std::ios::trunc) << other;
    ASSERT_TRUE(engine.loadSceneNow(1));
    EXPECT_NE(engine.find("/Other"), nullptr);
}

// Many roots and many children of one root load in time linear in their number (a search and erase per
// root made 80,000 roots take seconds); this checks they all arrive in order.
TEST_F(SceneLoaderLoad, ManyRootsAndManyChildrenArriveInOrder) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "scene_loader_many.json";
    {
        // The inner block closes the file before the load, so the last buffered part is written
        // out by then.
        std::ofstream out(file);
        out << R"({"entities": [{"name": "Parent", "children": [)";
        // The comma goes before each child but the first, as JSON allows none at the end. The
        // roots in the next loop can always start with one, since Parent comes before them.
        for (int i = 0; i < 20000; ++i) out << (i ? "," : "") << R"({"name": "c)" << i << "\"}";
        out << "]}";
        for (int i = 0; i < 20000; ++i) out << R"(, {"name": "r)" << i << "\"}";
        out << "]}";
    }
    engine.setScene(1, jsonScene(file, content));
    ASSERT_TRUE(engine.loadSceneNow(1));
    const std::vector<Entity*> roots = engine.roots();
    // One Parent and 20000 further roots make 20001. Parent is at index 0, so r0 is at index 1.
    ASSERT_EQ(roots.size(), 20001u);
    EXPECT_EQ(roots[1]->name(), "r0");
    EXPECT_EQ(roots.back()->name(), "r19999");
    ASSERT_EQ(roots[0]->children().size(), 20000u);
    EXPECT_EQ(roots[0]->children().back()->name(), "c19999");
}

// ---- content tables
// -----------------------------------------------------------------------------------------

using SceneLoaderContent = SceneLoaderFixture;

TEST_F(SceneLoaderContent, TablesGiveTheEngineItsScenesAllOrNothing) {
    std::string error;
    ASSERT_TRUE(loadContent(engine, kFixtures, kSceneCount, error)) << error;
    // Until the tables are loaded successfully the engine has no content of its own; the fixture's
    // catalogue is a separate object.
    ASSERT_NE(loadedContent(engine), nullptr);
    EXPECT_TRUE(engine.loadSceneNow(2));
    EXPECT_NE(engine.find("/Small"), nullptr);
    EXPECT_TRUE(engine.loadSceneNow(0));
    EXPECT_NE(engine.find("/World"), nullptr);
    logged.clear();
    // These build indexes are in range but have no entry in the fixture's scenes.json, so loading
    // them fails and does not fall back to another scene.
    for (int absent : {1, 3, 4, 5}) EXPECT_FALSE(engine.loadSceneNow(absent)) << absent;
    // Kept so that the check in the loop can compare objects: an equal but reloaded catalogue
    // would not pass.
    const auto good = loadedContent(engine);

    struct Case {
        const char* dir;
        const char* expected;
    };
    const Case cases[] = {
        {"malformed", "tables/malformed/scenes.json:3:14: syntax error"},
        {"bad_index", "tables/bad_index/scenes.json: \"7\": expected a build index 0 to 5"},
        {"missing_scene", "tables/missing_scene/scenes.json: \"1\": "},
        {"bad_assets", "tables/bad_assets/assets.json: unknown asset kind \"clips\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        error.clear();
        EXPECT_FALSE(loadContent(engine, kFixtures / "tables" / c.dir, kSceneCount, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(loadedContent(engine), good) << "the engine keeps what it had";
        // An unchanged catalogue does not prove that the scene slots were left alone, so a scene
        // from the good table is loaded again after each failure.
        EXPECT_TRUE(engine.loadSceneNow(2));
    }
}

TEST_F(SceneLoaderContent, DemoSceneAnnouncesAndTicksEverySecond) {
    std::string error;
    const auto shipped = std::filesystem::path(CINDER_SOURCE_DIR) / "content";
    ASSERT_TRUE(loadContent(engine, shipped, kSceneCount, error)) << error;
    // The demo scene is no longer in the game's table: play it as scene 0 of this engine.
    engine.setScene(0, jsonScene(shipped / "scenes/demo.json", loadedContent(engine)));
    ASSERT_TRUE(engine.loadSceneNow(0));
    // Cleared after the load, so the expected list holds just what the frames produce, "Demo scene
    // loaded" included.
    logged.clear();
    // 150 frames of 1/60 s make 2.5 s, which is halfway between the second and third tick, so
    // small rounding in the summed time cannot change the number of ticks.
    for (int i = 0; i < 150; ++i) engine.frame(1.0 / 60.0);  // 2.5 s
    EXPECT_EQ(logged, (std::vector<std::string>{"Demo scene loaded", "tick 1", "tick 2"}));
}

TEST_F(SceneLoaderErrors, AnOperationArgumentOutsideItsNamesSaysWhichNamesItTakes) {
    Entity& e = engine.createEntity("Chooser");
    auto& choice = e.add<SlChoice>();
    engine.spawn(e);
    // callOperation() returns an empty string on success and the message otherwise. The name is
    // given in lower case on purpose of the check that follows: "outbounce" still has to select
    // Ease::OutBounce.
    EXPECT_EQ(callOperation(choice, "glide", {Value(std::string("outbounce"))}), "");
    EXPECT_EQ(choice.ease, Ease::OutBounce);
    const std::string error = callOperation(choice, "glide", {Value(std::string("Wobble"))});
    EXPECT_NE(error.find("argument 1 should be an ease (one of Linear,"), std::string::npos) << error;
    EXPECT_NE(error.find("Wobble"), std::string::npos) << error;
    // The ease was moved off its default of Linear beforehand, so this would catch a refused call
    // that resets the field as well as one that sets it.
    EXPECT_EQ(choice.ease, Ease::OutBounce);
}

}  // namespace
