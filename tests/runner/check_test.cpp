// The content check on a copy of the shipped content with faults put in: each is reported with its file
// and entity path, and the run fails. (The shipped content itself is checked by the content.check test.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/check.h"
#include "app/program.h"

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

Json readJson(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}
void writeJson(const fs::path& p, const Json& j) {
    std::ofstream(p) << j.dump();
}

class ContentCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cf-check-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(fs::path(CINDER_SOURCE_DIR) / "content", dir, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string check(int expectedStatus) {
        std::ostringstream out;
        EXPECT_EQ(cf::runContentCheck(dir, out), expectedStatus) << out.str();
        return out.str();
    }
    // The level entity of number n in a generated gameplay scene.
    static Json& level(Json& scene, int n) { return scene["entities"][1]["children"][n]; }
    // A root of a scene by its name.
    static Json& root(Json& scene, const std::string& name) {
        for (Json& e : scene["entities"])
            if (e.value("name", "") == name) return e;
        ADD_FAILURE() << "no root " << name;
        return scene["entities"][0];
    }

    fs::path dir;
};

TEST_F(ContentCheck, ShippedCopyPasses) {
    EXPECT_NE(check(0).find("content check passed"), std::string::npos);
}

TEST_F(ContentCheck, EachFaultIsNamedWithItsFileAndPath) {
    Json levels = readJson(dir / "scenes/levels.json");
    Json& shell = levels["entities"][2]["overrides"][0]["fields"];
    shell["objectiveText"].erase(shell["objectiveText"].end() - 1);  // none for level 25
    for (Json& e : level(levels, 8)["children"][1]["children"])      // no captain in a captain level
        if (e.value("name", "") == "Captain") e["name"] = "Sergeant";
    Json& nine = level(levels, 9)["components"][0]["fields"];  // nobody of faction 1 to protect
    nine.erase("alliesSpawningArea");
    nine.erase("allies");
    Json& four = level(levels, 4)["components"][0]["fields"];  // more targets than can fall
    four["totalEnemies"] = 40;
    four["RemainingNoEnemies"] = 40;
    Json& waves = level(levels, 5)["children"][2]["components"][0]["fields"];  // would complete at once
    waves["startedSpawning"] = false;
    writeJson(dir / "scenes/levels.json", levels);

    Json survival = readJson(dir / "scenes/survival.json");
    Json& starts = root(survival, "Survival")["components"][0]["fields"]["randomPlayerSpawningArea"];
    starts.erase(starts.begin() + 5, starts.end());  // no start point in the city arena
    // The first start point moved into a crate of the hut arena's dump, where no shot reaches.
    const Json winter = readJson(dir / "templates/env/WinterIsComing.json");
    for (const Json& prop : winter["children"])
        if (prop.value("name", "") == "DumpCrate0")
            root(survival, "Survival")["children"][0]["children"][0]["position"] = prop["position"];
    writeJson(dir / "scenes/survival.json", survival);

    Json missions = readJson(dir / "scenes/missions.json");
    Json& thirteen =
        level(missions, 13)["components"][0]["fields"];  // the allies' route index is past the list
    thirteen["wayPoints"] = Json::array({thirteen["wayPoints"][0]});
    writeJson(dir / "scenes/missions.json", missions);

    Json wallet = readJson(dir / "templates/persistent/Wallet.json");
    wallet["components"][0]["fields"]["costOfProduct"] = Json::array({1, 2, 3});
    wallet["components"][0]["fields"]["totalRewardsPerLevel"] = Json::array({100});
    writeJson(dir / "templates/persistent/Wallet.json", wallet);
    fs::remove(dir / "sounds/coins.wav");

    const std::string out = check(1);
    for (
        const char* line : {
            "assets.json: clip \"coins\" has no file (sounds/coins.wav)",
            "scenes/menu.json: /Wallet: the price table has 3 entries; products 0 to 10 need 11",
            "scenes/menu.json: the wallet's reward table has no entry for level 2",
            "scenes/menu.json: the wallet's reward table has no entry for mission 25",
            "scenes/levels.json: /Gameplay: objectiveText[24]: no objective text for level 25",
            "scenes/levels.json: /Levels/Level4: totalEnemies is 40, but only 5 target(s) are counted",
            "scenes/levels.json: /Levels/Level4: level 4 has no way to be completed",
            "scenes/levels.json: /Levels/Level8: level 8 completes on a captain's death, but no NPC is named",
            "scenes/levels.json: /Levels/Level9: level 9 fails when a faction-1 character dies, but has none",
            "scenes/missions.json: /Levels/Level13: alliesWayPoints is set, so wayPoints needs an entry at "
            "index 2",
            "scenes/levels.json: /Levels/Level5/Waves: the wave spawner must start with spawned_firstWave "
            "and "
            "startedSpawning set",
            "scenes/survival.json: /Survival: 5 start point(s)",
            "scenes/survival.json: /Survival/StartPoints/Start: stands inside "
            "/Environment/WinterIsComing/DumpCrate0",
        }) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
    }
}

// Tables the game itself refuses cleanly are faults of the check too, never an abort: a scene key that is
// no number or past any index, a clip name longer than any file name, a table nested or numbered past any
// real one.
TEST_F(ContentCheck, HostileTablesAreFaultsWithTheirPlaceNeverAnAbort) {
    struct Case {
        const char* file;
        std::string text;
        const char* said;
    };
    const Case cases[] = {
        {"scenes.json", R"({"0": "scenes/splash.json", "x": "scenes/menu.json"})",
         "\"x\": expected a build index"},
        {"scenes.json", R"({"0": "scenes/splash.json", "99999999999": "scenes/menu.json"})",
         "\"99999999999\": expected a build index"},
        {"assets.json", "{\"clip\": [\"" + std::string(5000, 'c') + "\"]}", "has no file (sounds/....wav)"},
        {"assets.json", "{\"clip\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "assets.json:1:"},
        {"scenes.json", "{\"0\": 1e999}", "scenes.json:1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const std::string kept = [&] {
            std::ifstream in(dir / c.file);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        std::ofstream(dir / c.file) << c.text;
        const std::string out = check(1);
        EXPECT_NE(out.find(c.said), std::string::npos) << out.substr(0, 400);
        EXPECT_LT(out.size(), 20000u);
        std::ofstream(dir / c.file) << kept;
    }
}

// The winter set's mesh put back on the world's origin, 120 m off the set: the dump in the set's middle lies
// outside it, so NPCs would walk through its crates. The city set, still covered, is not named.
TEST_F(ContentCheck, PropsOffTheirSetsMeshAreFaults) {
    Json winter = readJson(dir / "templates/env/WinterIsComing.json");
    for (Json& kid : winter["children"])
        if (kid.value("name", "") == "Navigation") kid["position"] = Json::array({0, 0, 0});
    writeJson(dir / "templates/env/WinterIsComing.json", winter);
    const std::string out = check(1);
    for (const char* scene : {"scenes/levels.json", "scenes/survival.json"}) {
        const std::string line =
            std::string(scene) + ": /Environment/WinterIsComing/DumpCrate0: outside the navigation mesh";
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
    }
    EXPECT_EQ(out.find("DestructiveCity/"), std::string::npos) << out;
}

// Each level on its set's navigation mesh: level 2's start put inside a bunker of its own lies off the
// mesh, and level 18's exit walled in on four sides is not reached from its start.
TEST_F(ContentCheck, AStartOffTheMeshAndAnExitWalledInAreFaults) {
    Json levels = readJson(dir / "scenes/levels.json");
    auto box = [](const std::string& name, glm::vec3 at, glm::vec3 size) {
        return Json{{"template", "templates/props/Wall"},
                    {"name", name},
                    {"position", {at.x, at.y, at.z}},
                    {"scale", {size.x, size.y, size.z}}};
    };
    Json& two = level(levels, 2);
    for (Json& kid : two["children"]) {
        if (kid["name"] != "Spawn") continue;
        const auto p = kid["position"];
        two["children"].push_back(box("Bunker", {p[0].get<float>(), 1.5f, p[2].get<float>()}, {4, 3, 4}));
    }
    Json& eighteen = level(levels, 18);
    for (Json& kid : eighteen["children"]) {
        if (kid["name"] != "ExitZone") continue;
        const glm::vec3 c(kid["position"][0].get<float>(), 1.5f, kid["position"][2].get<float>());
        // A pen 20 m across round it, walls 3 m high.
        eighteen["children"].push_back(box("PenN", c + glm::vec3(0, 0, 10), {21, 3, 1}));
        eighteen["children"].push_back(box("PenS", c + glm::vec3(0, 0, -10), {21, 3, 1}));
        eighteen["children"].push_back(box("PenE", c + glm::vec3(10, 0, 0), {1, 3, 21}));
        eighteen["children"].push_back(box("PenW", c + glm::vec3(-10, 0, 0), {1, 3, 21}));
    }
    writeJson(dir / "scenes/levels.json", levels);
    const std::string out = check(1);
    for (const char* line :
         {"scenes/levels.json: /Levels/Level2/Spawn: the player's start lies off the navigation mesh",
          "scenes/levels.json: /Levels/Level18/ExitZone: the exit is not reached from the player's start"}) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
    }
    EXPECT_EQ(out.find("Level2/Enemies"), std::string::npos)
        << "nothing else of level 2 is checked from inside a bunker\n"
        << out;
}

// A component type of the game that no scene or template uses is a fault; the allowed ones (the engine's
// demo types) are not named.
TEST_F(ContentCheck, AGameTypeNoSceneUsesIsAFault) {
    Json menu = readJson(dir / "scenes/menu.json");
    std::function<void(Json&)> strip = [&](Json& e) {
        if (e.contains("components")) {
            Json& cs = e["components"];
            for (auto it = cs.begin(); it != cs.end();)
                it = (*it)["type"] == "btnShine" ? cs.erase(it) : it + 1;
        }
        if (e.contains("children"))
            for (Json& c : e["children"]) strip(c);
    };
    for (Json& e : menu["entities"]) strip(e);
    writeJson(dir / "scenes/menu.json", menu);
    const std::string out = check(1);
    EXPECT_NE(out.find("component type btnShine is used by no scene or template"), std::string::npos) << out;
    EXPECT_EQ(out.find("DemoTicker"), std::string::npos) << out;
    EXPECT_NE(out.find("1 fault(s)"), std::string::npos) << out;
}

TEST_F(ContentCheck, ABrokenSceneIsAFaultNotACrash) {
    std::ofstream(dir / "scenes/missions.json") << "{\"entities\": [";
    const std::string out = check(1);
    EXPECT_NE(out.find("scenes/missions.json"), std::string::npos) << out;
}

// The jumps past the menus: the menu scene first, for what survives it, then the gameplay scene of the mode
// with the number where that scene reads it.
TEST_F(ContentCheck, JumpsStartTheLevelOrMissionPastTheMenus) {
    struct Case {
        std::vector<std::string> args;
        std::string scene, started;
    };
    for (const Case& c : {Case{{"--level", "8"}, "2", "level_started_CompaignMode_8"},
                          Case{{"--mission", "12"}, "5", "level_started_StoryMode_12"}}) {
        const fs::path trace = dir / "trace.jsonl";
        std::vector<std::string> words = {"cinderfront", "--headless",  "--content",  dir.string(),
                                          "--frames",    "3",           "--save-dir", (dir / "save").string(),
                                          "--trace",     trace.string()};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        std::ostringstream out, err;
        ASSERT_EQ(cf::runProgram(int(argv.size()), argv.data(), out, err), 0) << err.str();
        std::vector<std::string> scenes;
        bool started = false;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const Json j = Json::parse(line);
            if (j["kind"] == "scene") scenes.push_back(j["name"]);
            if (j["kind"] == "analytics" && j["name"] == c.started) started = true;
        }
        EXPECT_EQ(scenes, (std::vector<std::string>{"1", c.scene})) << c.args[0];
        EXPECT_TRUE(started) << c.started;
    }
}

}  // namespace

// A dialog with each layout fault once, put into the menu's canvas: each is reported at the first size it
// shows at, with its file and path, and nothing else is.
TEST_F(ContentCheck, EachLayoutFaultOfAFixtureDialogIsReported) {
    Json menu = readJson(dir / "scenes/menu.json");
    menu["entities"][1]["children"].push_back(
        readJson(fs::path(CINDER_SOURCE_DIR) / "tests/fixtures/layout/faults.json"));
    writeJson(dir / "scenes/menu.json", menu);
    const std::string out = check(1);
    const std::string at = "scenes/menu.json: /Canvas/LayoutFaults/";
    for (const std::string& fault : {
             at + "Tight: text \"这段文字放不进它的小框里\" does not fit its box at 800x480",
             at + "B: overlaps /Canvas/LayoutFaults/A at 800x480",
             at + "Play/Icon: covers the text of its button at 800x480",
             at + "Far: off the screen at 800x480",
             at + "Lines: a line of text \"一二三四五六七八、九十\" starts with \"、\" at 800x480",
             at + "Stretched: picture iconSound (64x64) is drawn out of its shape, 300x32 canvas units",
             // Texts of no table: the English screens show them as they are, with the faults above.
             at + "Tight: the text \"这段文字放不进它的小框里\" has no entry in texts/zh.json and "
                  "texts/en.json",
             at + "Play/Label: the text \"播放\" has no entry in texts/zh.json and texts/en.json",
             at +
                 "Lines: the text \"一二三四五六七八、九十\" has no entry in texts/zh.json and texts/en.json",
         })
        EXPECT_NE(out.find(fault), std::string::npos) << "missing: " << fault << "\n" << out;
    EXPECT_NE(out.find("9 fault(s)"), std::string::npos) << out;
}

// The screens are laid out in English too: an English text too long for its box is a fault of the English
// screens only, a shown text that neither table holds is named, and tables without the same keys are
// refused with the key.
TEST_F(ContentCheck, TheLayoutIsCheckedInEnglishAndEveryShownTextNeedsItsEntries) {
    Json en = readJson(dir / "texts/en.json");
    en["texts"]["选择起始武器"] =
        "Choose the weapon you would like to carry into battle when the fight begins";
    writeJson(dir / "texts/en.json", en);
    Json menu = readJson(dir / "scenes/menu.json");
    menu["entities"][1]["children"].push_back(
        {{"name", "Untold"},
         {"components",
          {{{"type", "UITransform"}, {"fields", {{"anchoredPosition", {0, 300}}, {"size", {400, 60}}}}},
           {{"type", "Text"}, {"fields", {{"text", "无人翻译"}}}}}}});
    writeJson(dir / "scenes/menu.json", menu);
    std::string out = check(1);
    EXPECT_NE(out.find("/GunChooser/Main/Title: text \"Choose the weapo…\""), std::string::npos) << out;
    EXPECT_NE(out.find("does not fit its box at 800x480 (it needs"), std::string::npos) << out;
    EXPECT_NE(out.find("(in English)"), std::string::npos) << out;
    EXPECT_NE(
        out.find("scenes/menu.json: /Canvas/Untold: the text \"无人翻译\" has no entry in texts/zh.json and "
                 "texts/en.json"),
        std::string::npos)
        << out;
    // Only the English screens overflow: no fault without "(in English)" but the untold text's.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("does not fit") != std::string::npos) {
            EXPECT_NE(line.find("(in English)"), std::string::npos) << line;
        }
    }

    en["texts"].erase("选择起始武器");
    writeJson(dir / "texts/en.json", en);
    out = check(1);
    EXPECT_NE(out.find("the key \"选择起始武器\" has no text in en.json"), std::string::npos) << out;
}
