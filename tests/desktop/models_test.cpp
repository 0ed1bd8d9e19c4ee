// The models on screen: every model the shipped table names reads; each way a model file can be broken
// is one clear log line and the entity keeps its shapes; a soldier is drawn as a soldier (the shot differs
// from the capsule stand-in), and a shipped level mid-fight draws the soldiers' and the weapon's models.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/session.h"
#include "core/Scenes.h"
#include "picture.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/model_file.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "scratch.h"

using namespace cf;
using namespace cf::desktop;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// One frame's length in seconds. The loops below count in these frames, so ten frames are a sixth
// of a second of game time and 420 are seven seconds.
constexpr double kDt = 1.0 / 60.0;
// The picture regions below are worked out from this size, but the pixel counts they are compared
// with (400, 3000, 30) are plain numbers, so a new size needs new counts.
constexpr int kW = 640, kH = 360;
const fs::path kSource = CINDER_SOURCE_DIR;
const fs::path kModels = kSource / "content" / "models";

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the file is whole on disk when
// a reader opens it next.
void writeBytes(const fs::path& f, const std::vector<uint8_t>& b) {
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A .glb's JSON chunk and where its binary chunk's data starts.
Json glbJson(const std::vector<uint8_t>& b, size_t& binStart) {
    // A .glb starts with a 12-byte header, then the JSON chunk's length (4 bytes) and type (4
    // bytes), so the JSON text starts at byte 20.
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, b.data() + 12, 4);
    // The 8 skips the binary chunk's own length and type: with 1000 bytes of JSON its data starts
    // at 20 + 1000 + 8 = 1028.
    binStart = 20 + jsonLength + 8;
    return Json::parse(b.begin() + 20, b.begin() + 20 + jsonLength);
}

// Where an accessor's or image's bytes lie in the binary chunk.
size_t viewOffset(const Json& doc, int view) {
    // glTF lets byteOffset be left out, meaning 0; reading it without a default would fail on such
    // a file.
    return doc["bufferViews"][size_t(view)].value("byteOffset", size_t(0));
}

// The broken files, each made from a good shipped one.
struct Broken {
    // The file's name without .glb, which the error text must contain as well as the reason.
    const char* name;
    const char* reason;  // in the log line
};
// Each reason is matched as a part of the message, so the last can stop in the middle of its
// bracket. Joint 40 is the byte makeBrokenModels writes; the two must change together.
const Broken kBroken[] = {
    {"missing", "no such file"},
    {"truncated", "not a glTF model that could be read"},
    {"badjoint", "names joint 40, past its skeleton of 17 joints"},
    {"badtexture", "not a glTF model that could be read (Unknown image format"},
};

// Nothing is written for "missing": its absence is the breakage. The ASSERT leaves only this
// function, so a caller carries on after it fails.
void makeBrokenModels(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<uint8_t> soldier = readBytes(kModels / "soldier_ally.glb");
    // Stops before glbJson, which reads at fixed offsets without checking the length, could run
    // past the end of a file that was not found.
    ASSERT_GT(soldier.size(), 1000u);
    writeBytes(dir / "soldier_ally.glb", soldier);
    writeBytes(dir / "truncated.glb",
               std::vector<uint8_t>(soldier.begin(), soldier.begin() + long(soldier.size() / 2)));
    size_t bin = 0;
    const Json doc = glbJson(soldier, bin);
    {  // the first corner's first joint past the skeleton's seventeen
        std::vector<uint8_t> b = soldier;
        const Json& prim = doc["meshes"][0]["primitives"][0];
        const Json& acc = doc["accessors"][prim["attributes"]["JOINTS_0"].get<size_t>()];
        // Three offsets add up: the binary data's start, the view's place in it and the accessor's
        // place in the view. The sum is the first joint index of the first vertex; 40 is past the
        // last valid index, 16.
        b[bin + viewOffset(doc, acc["bufferView"].get<int>()) + acc.value("byteOffset", size_t(0))] = 40;
        writeBytes(dir / "badjoint.glb", b);
    }
    {  // the texture's bytes no picture at all
        std::vector<uint8_t> b = soldier;
        const Json& view = doc["bufferViews"][doc["images"][0]["bufferView"].get<size_t>()];
        const size_t at = bin + view.value("byteOffset", size_t(0));
        // The length stays the same, so every offset in the JSON still holds and only the decoding
        // of the picture can fail.
        for (size_t k = 0; k < view["byteLength"].get<size_t>(); ++k) b[at + k] = 'x';
        writeBytes(dir / "badtexture.glb", b);
    }
}

TEST(ModelFiles, EveryModelOfTheShippedTableReads) {
    std::ifstream in(kModels / "models.json");
    ASSERT_TRUE(in) << "no content/models/models.json";
    const Json table = Json::parse(in);
    // Without a lower bound an empty or shortened table would pass, since the loop below would
    // check little or nothing.
    ASSERT_GE(table["models"].size(), 30u);
    for (const auto& name : table["models"]) {
        ModelData m;
        std::string error;
        EXPECT_TRUE(readModelFile(kModels / (name.get<std::string>() + ".glb"), m, error)) << error;
        EXPECT_FALSE(m.indices.empty()) << name;
        // rfind with position 0 can match only at the very start, so this asks whether the name
        // begins with the prefix.
        if (name.get<std::string>().rfind("soldier_", 0) == 0) {
            EXPECT_EQ(m.joints.size(), 17u) << name;
            for (const char* clip : {"idle", "walk", "run", "aim", "fire", "reload", "hit", "die"})
                EXPECT_GE(m.findClip(clip), 0) << name << " has no clip " << clip;
        }
        if (name.get<std::string>().rfind("fp_", 0) == 0) {
            for (const char* clip : {"fire", "reload", "switch"})
                EXPECT_GE(m.findClip(clip), 0) << name << " has no clip " << clip;
            EXPECT_GE(m.findNode("Muzzle"), 0) << name;
        }
    }
    // Every model a rule, a character or a weapon names is one the table lists (and so reads).
    std::vector<std::string> named;
    // The names are gathered with repeats, which do no harm as each is only looked up. The table
    // is const, so each key read here has to be present in the file.
    for (const auto& r : table["rules"]) named.push_back(r["model"]);
    for (const auto& [k, v] : table["weapons"].items()) named.push_back(v);
    for (const auto& [k, v] : table["actors"]["names"].items()) named.push_back(v);
    named.push_back(table["actors"]["default"]);
    for (const std::string& n : named)
        EXPECT_NE(std::find(table["models"].begin(), table["models"].end(), n), table["models"].end()) << n;
}

TEST(ModelFiles, EachBrokenFileSaysWhy) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("cf-models-" + std::to_string(::getpid()));
    makeBrokenModels(dir);
    for (const Broken& b : kBroken) {
        ModelData m;
        std::string error;
        EXPECT_FALSE(readModelFile(dir / (std::string(b.name) + ".glb"), m, error)) << b.name;
        // The message has to name the file as well as the reason, or a log line would not tell
        // which model to mend.
        EXPECT_NE(error.find(b.name), std::string::npos) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << b.name << ": " << error;
        // A failed read must hand back nothing, even where the fault shows late, as with a bad
        // joint or texture after good geometry.
        EXPECT_TRUE(m.vertices.empty() && m.clips.empty()) << b.name << ": half a model kept";
    }
    fs::remove_all(dir);
}

// Bytes changed anywhere (the JSON, the buffer, the picture): the reader says no or gives a model whose
// every index and joint lies inside it, never a crash or a read out of bounds.
TEST(ModelFiles, DamagedBytesGiveAnErrorOrASoundModel) {
    const fs::path dir = fs::temp_directory_path() / ("cf-models-damage-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> good = readBytes(kModels / "fp_Minigun.glb");
    // A fixed seed makes each run damage the same bytes, so a round number in a failure can be
    // reproduced. It must not be 0: shifts and xors would keep it at 0 for ever.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> b = good;
        // One to six bytes a round: round 0 changes one, round 5 six, round 6 one again. A draw
        // may hit the same place twice or write the value already there, so a round can change
        // less.
        for (int k = 0; k < 1 + round % 6; ++k) b[next() % b.size()] = uint8_t(next());
        writeBytes(dir / "damaged.glb", b);
        ModelData m;
        std::string error;
        if (!readModelFile(dir / "damaged.glb", m, error)) {
            // A refusal without a reason would leave the log line empty of use. The model itself
            // is not looked at after a refusal.
            EXPECT_FALSE(error.empty());
            ++refused;
            continue;
        }
        for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size()) << "round " << round;
        for (const ModelVertex& v : m.vertices)
            for (int k = 0; k < 4; ++k) {
                // A joint with no weight does not move the vertex, so its index may be anything;
                // only weighted ones have to lie in the palette.
                if (v.weights[k]) {
                    ASSERT_LT(v.joints[k], m.paletteSize()) << "round " << round;
                }
            }
        for (const ModelClip& c : m.clips)
            for (const ModelChannel& ch : c.channels) {
                // The cast turns a negative node into a huge number, so this one comparison
                // catches both ends of the range.
                ASSERT_LT(size_t(ch.node), m.nodes.size());
                // Times and values are read in pairs, so a shorter list would be read past its
                // end.
                ASSERT_EQ(ch.times.size(), ch.values.size());
            }
    }
    // Shows that the damage does reach what the reader checks; if nearly all rounds were accepted,
    // the checks above would prove little.
    EXPECT_GT(refused, 10) << "hardly any damage noticed";
    fs::remove_all(dir);
}

// A small world in a window: a camera looking at one soldier close up, and a capsule figure whose model is
// broken beside him.
struct ModelWorld : ::testing::Test {
    // Holds the copied content, the save folder and the pictures, so one remove_all clears
    // everything.
    fs::path root;
    std::vector<std::string> logged;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    // Set by open() and not deleted here; use it only after open() has succeeded and before the
    // engine is shut down.
    DesktopFrontEnd* front = nullptr;

    void SetUp() override {
        root = desktoptest::freshScratchFolder("cf-modelworld-");
        // The fixtures are copied because writeScene overwrites files in them; the source tree
        // stays as it was.
        fs::copy(kSource / "tests" / "fixtures" / "desktop", root / "content", fs::copy_options::recursive);
        fs::create_directories(root / "save");
        // Set before open(), so that lines logged while the content and services load are caught
        // too.
        setLogSink([this](std::string_view line) { logged.emplace_back(line); });
        setLogToStderr(false);
    }
    void TearDown() override {
        // The engine goes first, while the sink can still take its last lines. The sink holds a
        // pointer to this fixture and must be cleared before the fixture dies; the folder is
        // removed last.
        if (engine) engine->shutdown();
        engine.reset();
        setLogSink(nullptr);
        setLogToStderr(true);
        fs::remove_all(root);
    }
    // Call this before open(), which reads the files written here.
    void writeScene(const Json& table) {
        makeBrokenModels(root / "content" / "models");
        std::ofstream(root / "content" / "models" / "models.json") << table.dump();
        // Stands left of the middle (x = -0.6), where the soldier test looks. The capsule on the
        // child Body is what shows when models are off.
        Json soldier = {{"name", "Soldier"},
                        {"tag", "NPC"},
                        {"position", {-0.6, 0, 0}},
                        {"rotation", {0, 200, 0}},
                        {"components", {{{"type", "CharacterDamage"}, {"fields", {{"hitPoints", 100}}}}}},
                        {"children",
                         {{{"name", "Body"},
                           {"position", {0, 0.8, 0}},
                           {"scale", {0.7, 0.8, 0.7}},
                           {"components",
                            {{{"type", "MeshRenderer"},
                              {"fields", {{"primitive", "capsule"}, {"color", "#5b6b3a"}}}}}}}}}};
        // The name is what the rule in kTable matches, giving it the badjoint model. It stands on
        // the right (x = 1.2), so its red can be counted apart from the soldier.
        Json broken = {
            {"name", "Broken"},
            {"position", {1.2, 1, 0}},
            {"components",
             {{{"type", "MeshRenderer"}, {"fields", {{"primitive", "capsule"}, {"color", "#c03030"}}}}}}};
        Json scene = {{"entities",
                       {{{"name", "Camera"},
                         {"position", {0, 1.1, -3}},
                         {"components", {{{"type", "Camera"}, {"fields", {{"fieldOfView", 50}}}}}}},
                        {{"name", "Sun"},
                         {"rotation", {50, 30, 0}},
                         {"components", {{{"type", "Light"}, {"fields", {{"directional", true}}}}}}},
                        soldier,
                        broken}}};
        std::ofstream(root / "content" / "scenes" / "world.json") << scene.dump();
    }
    // The ASSERTs leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on with a null front.
    void open() {
        std::string error;
        ASSERT_TRUE(loadContent(*engine, root / "content", 1, error)) << error;
        DesktopOptions d;
        d.width = kW;
        d.height = kH;
        d.contentDir = root / "content";
        d.mute = true;
        front = installDesktopServices(*engine, {.saveDir = root / "save"}, d, error);
        ASSERT_NE(front, nullptr) << error;
        ASSERT_TRUE(engine->loadSceneNow(0));
    }
    // The request is met by the next frame, so each picture also moves the game on by one frame.
    desktoptest::Picture shot(const std::string& name) {
        front->requestScreenshot(root / name);
        engine->frame(kDt);
        EXPECT_EQ(front->screenshotError(), "");
        return desktoptest::Picture(root / name);
    }
};

// Listing a model is enough to have it read and its fault logged: of the broken ones only badjoint
// is named by a rule.
const Json kTable = {
    {"models", {"soldier_ally", "missing", "truncated", "badjoint", "badtexture"}},
    {"actors", {{"default", "soldier_ally"}}},
    {"rules", {{{"model", "badjoint"}, {"self", {{"primitive", "capsule"}}}, {"names", {"Broken"}}}}},
};

TEST_F(ModelWorld, ABrokenModelIsOneLogLineAndItsEntityKeepsItsShapes) {
    writeScene(kTable);
    ASSERT_NO_FATAL_FAILURE(open());
    for (int i = 0; i < 10; ++i) engine->frame(kDt);
    for (const Broken& b : kBroken) {
        // Exactly one after ten frames: none means the fault was hidden, more means that it is
        // reported again and again.
        int lines = 0;
        for (const std::string& l : logged)
            if (l.rfind("models: ", 0) == 0 && l.find(std::string(b.name) + ".glb") != std::string::npos &&
                l.find(b.reason) != std::string::npos)
                ++lines;
        EXPECT_EQ(lines, 1) << b.name << ": expected one log line saying " << b.reason;
    }
    // The game goes on: the good model is drawn, the broken one's capsule (red) is its stand-in.
    EXPECT_EQ(front->lastModelsDrawn(), std::vector<std::string>{"soldier_ally"});
    const desktoptest::Picture p = shot("broken.png");
    ASSERT_TRUE(p.ok());
    // The capsule's #c03030 is (192, 48, 48). The limits leave room for shading: at 60% light it
    // is about (115, 29, 29) and still counts.
    auto red = [](desktoptest::Rgb c) { return c.r > 110 && c.g < 70 && c.b < 70; };
    EXPECT_GT(p.count(kW / 2, 0, kW, kH, red), 400) << "the broken model's capsule is not drawn";
}

TEST_F(ModelWorld, ASoldierIsDrawnAsASoldierNotACapsule) {
    writeScene(kTable);
    ASSERT_NO_FATAL_FAILURE(open());
    for (int i = 0; i < 10; ++i) engine->frame(kDt);
    const desktoptest::Picture model = shot("model.png");
    // The same world is drawn again one frame later, so nearly all the difference between the
    // pictures comes from the models being off.
    front->setModels(false);
    const desktoptest::Picture capsule = shot("capsule.png");
    ASSERT_TRUE(model.ok() && capsule.ok());
    // The soldier stands left of the middle: head, helmet, limbs and rifle against the capsule's one colour.
    long differ = 0;
    std::vector<int> colours;
    // Columns 160 to 329 and rows 45 to 359, or 53,550 pixels; the 3000 asked for below is under
    // 6% of them.
    for (int y = kH / 8; y < kH; ++y)
        for (int x = kW / 4; x < kW / 2 + 10; ++x) {
            const auto a = model.at(x, y), b = capsule.at(x, y);
            // The three channel differences are summed before the comparison: (100, 90, 80)
            // against (80, 80, 70) gives 40 and does not count, 41 would.
            differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40 ? 1 : 0;
        }
    EXPECT_GT(differ, 3000) << "the model looks like its capsule";
    // Skin above the body (the face) where the capsule has none.
    auto skin = [](desktoptest::Rgb c) { return c.r > 120 && c.r > c.g + 15 && c.g > c.b + 5; };
    // Only the upper left is searched. The capsule's #5b6b3a has more green than red, so it can't
    // pass a test that wants red well above green, and the count below is 0.
    EXPECT_GT(model.count(kW / 4, 0, kW / 2, kH / 2, skin), 30) << "no face";
    EXPECT_EQ(capsule.count(kW / 4, 0, kW / 2, kH / 2, skin), 0);
    // The list is that of the latest frame, which was the capsule picture.
    EXPECT_TRUE(front->lastModelsDrawn().empty()) << "models drawn while switched off";
}

TEST(ShippedModels, ALevelMidFightDrawsTheSoldiersAndTheWeaponInHand) {
    const fs::path save = fs::temp_directory_path() / ("cf-models-fight-" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an earlier run is cleared first; its saves
    // could change the fight.
    fs::remove_all(save);
    fs::create_directories(save);
    std::vector<std::string> logged;
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    auto engine = std::make_unique<Engine>();
    {
        std::string error;
        ASSERT_TRUE(loadContent(*engine, kSource / "content", kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = kW;
        d.height = kH;
        d.contentDir = kSource / "content";
        d.mute = true;
        DesktopFrontEnd* front = installDesktopServices(*engine, {.saveDir = save}, d, error);
        ASSERT_NE(front, nullptr) << error;
        std::ostringstream report;
        auto player =
            std::make_unique<bot::Bot>(*engine, std::vector<bot::PlanEntry>{{"level", 21}}, 300.0, report);
        // Gathered over all frames, since a soldier or prop may be in view for only some of them.
        std::vector<std::string> seen;
        for (int i = 0; i < 420; ++i) {
            // The bot acts before the frame that plays out its input. A jump it returns is only a
            // request, carried out here.
            if (auto jump = player->step()) {
                ASSERT_TRUE(bot::jumpTo(*engine, jump->mode, jump->number));
            }
            engine->frame(kDt);
            for (const std::string& m : front->lastModelsDrawn())
                if (std::find(seen.begin(), seen.end(), m) == seen.end()) seen.push_back(m);
        }
        // The bot was given the engine by reference, so it goes before the engine is shut down.
        player.reset();
        auto has = [&](const std::string& m) { return std::find(seen.begin(), seen.end(), m) != seen.end(); };
        EXPECT_TRUE(has("soldier_enemy")) << "no soldier drawn";
        EXPECT_TRUE(has("building") && has("wall") && has("sandbags")) << "the city's props are not drawn";
        // Any fp_ model will do, so the test does not depend on which weapon the level hands out.
        bool weapon = false;
        for (const std::string& m : seen) weapon = weapon || m.rfind("fp_", 0) == 0;
        EXPECT_TRUE(weapon) << "no weapon model in hand";
    }
    // Shipped models should all read, so a single line starting with "models: " fails the test;
    // rfind gives 0 exactly when a line starts that way.
    for (const std::string& l : logged) EXPECT_NE(l.rfind("models: ", 0), 0u) << l;
    // The sink refers to the local list of lines, so it is cleared only after the engine is gone
    // and before the list is.
    engine->shutdown();
    engine.reset();
    setLogSink(nullptr);
    fs::remove_all(save);
}

}  // namespace
