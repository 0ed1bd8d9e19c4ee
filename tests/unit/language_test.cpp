// The player's language: the first start's pick from the locale, the saved choice across restarts, and
// the shipped text tables: the same keys in both, every text the content and the code show found in both,
// and the game's composed texts ("任务 5", the countdown) turned whole.
#include "platform/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/OptionKeys.h"
#include "platform/ads.h"
#include "platform/captions.h"
#include "platform/prefs.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

const fs::path kContent = fs::path(CINDER_SOURCE_DIR) / "content";

using Env = std::map<std::string, std::string>;
std::function<const char*(const char*)> envOf(const Env& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

TEST(Language, TheFirstStartPicksTheSystemsLanguageWhereItIsOneOfTheTwo) {
    struct Case {
        Env env;
        Language want;
    };
    const Case cases[] = {
        {{}, Language::Chinese},  // nothing set
        {{{"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LANG", "en_GB"}}, Language::English},
        {{{"LANG", "en"}}, Language::English},
        {{{"LANG", "en@quot"}}, Language::English},
        {{{"LANG", "zh_CN.UTF-8"}}, Language::Chinese},
        {{{"LANG", "zh_TW.UTF-8"}}, Language::Chinese},
        {{{"LANG", "fr_FR.UTF-8"}}, Language::Chinese},  // neither: Chinese
        {{{"LANG", "C.UTF-8"}}, Language::Chinese},
        {{{"LANG", "POSIX"}}, Language::Chinese},
        {{{"LANG", "eng"}}, Language::Chinese},                                     // not "en"
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"}}, Language::Chinese},  // LC_ALL first
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, Language::English},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", ""}}, Language::English},  // an empty one is not set
    };
    for (const Case& c : cases) {
        std::string described;
        for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
        EXPECT_EQ(systemLanguage(envOf(c.env)), c.want) << described;
    }
}

struct SavedLanguage : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("cf-language-" + std::to_string(::getpid()));
    fs::path file = dir / "prefs.db";
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SavedLanguage, TheChoiceIsSavedAndSurvivesARestart) {
    const Env english{{"LANG", "en_US.UTF-8"}}, chinese{{"LANG", "zh_CN.UTF-8"}};
    {
        PrefsStore prefs(file);
        EXPECT_FALSE(savedLanguage(prefs));
        EXPECT_EQ(chooseLanguage(prefs, envOf(english)), Language::English);  // the first start picks
        EXPECT_EQ(prefs.getString(OptionKeys::language), "en");
        prefs.commit();
    }
    {
        // A later start under another locale keeps the choice.
        PrefsStore prefs(file);
        EXPECT_EQ(chooseLanguage(prefs, envOf(chinese)), Language::English);
        // The options screen's row writes the key; the next start reads it.
        prefs.setString(OptionKeys::language, "zh");
        prefs.commit();
    }
    {
        PrefsStore prefs(file);
        EXPECT_EQ(savedLanguage(prefs), Language::Chinese);
        EXPECT_EQ(chooseLanguage(prefs, envOf(english)), Language::Chinese);
        // A value that is no language is chosen again, as on a first start.
        prefs.setString(OptionKeys::language, "fr");
        EXPECT_EQ(chooseLanguage(prefs, envOf(english)), Language::English);
        EXPECT_EQ(prefs.getString(OptionKeys::language), "en");
    }
}

TEST_F(SavedLanguage, TheLanguageStaysOutOfTheStatesFingerprint) {
    PrefsStore prefs(file);
    prefs.setInt("unlockLevel", 3);
    const uint64_t before = prefs.fingerprint({OptionKeys::language});
    prefs.setString(OptionKeys::language, "en");
    EXPECT_EQ(prefs.fingerprint({OptionKeys::language}), before);
    EXPECT_NE(prefs.fingerprint(), before);
}

// ---- the shipped tables ---------------------------------------------------------------------------------

struct ShippedTexts : ::testing::Test {
    TextTables tables;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(tables.load(kContent, error)) << error;
    }
};

void shownTexts(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object() || j.is_array()) {
        for (const auto& v : j) shownTexts(v, out);
    } else if (j.is_string() && hasChineseText(j.get<std::string>())) {
        out.insert(j.get<std::string>());
    }
}

TEST_F(ShippedTexts, BothTablesHoldTheSameKeysAndEveryTextTheContentShows) {
    EXPECT_EQ(tables.keys(Language::Chinese), tables.keys(Language::English));
    EXPECT_GT(tables.keys(Language::English).size(), 100u);
    std::set<std::string> shown;
    for (const auto& entry : fs::recursive_directory_iterator(kContent)) {
        const fs::path p = entry.path();
        if (p.extension() != ".json" || p.parent_path().filename() == "texts") continue;
        std::ifstream in(p);
        shownTexts(nlohmann::json::parse(in), shown);
    }
    EXPECT_GT(shown.size(), 100u);
    for (const std::string& text : shown) {
        for (Language l : kLanguages) EXPECT_TRUE(tables.knows(l, text)) << languageCode(l) << ": " << text;
        // Turned into English, nothing of the Chinese is left.
        EXPECT_FALSE(hasChineseText(tables.shownIn(Language::English, text))) << text;
        // The Chinese table shows the game's own text exactly.
        EXPECT_EQ(tables.shownIn(Language::Chinese, text), text);
    }
}

TEST_F(ShippedTexts, TheTextsTheCodeComposesAreFoundInBoth) {
    const std::string composed[] = {
        "倒计时  01:30",                       // the countdown's prefix and its time
        "血量   2",                            // the health status label
        std::string(AdLayer::kNoVideoNotice),  // the platform's notice
        "（爆炸声）",                          // a cutscene's caption
    };
    for (const std::string& text : composed) {
        for (Language l : kLanguages) EXPECT_TRUE(tables.knows(l, text)) << languageCode(l) << ": " << text;
    }
    EXPECT_EQ(tables.shownIn(Language::English, "倒计时  00:05"), "Time left  00:05");
    EXPECT_EQ(tables.shownIn(Language::English, "任务 12"), "Mission 12");
    // The longer key wins over the shorter one it contains ("{} 金币").
    EXPECT_EQ(tables.shownIn(Language::English, "购买弹药 50 金币"), "Ammo: 50 coins");
    EXPECT_EQ(tables.shownIn(Language::English, "3000 金币"), "3000 coins");
    // A varying part that is itself a key is turned too.
    EXPECT_EQ(
        tables.shownIn(Language::English, "狙击步枪 AWP  伤害 120  射速 0.8 发/秒  弹匣 5  射程 300 米"),
        "AWP sniper rifle  Damage 120  Rate 0.8/s  Clip 5  Range 300 m");
    // A varying part in Chinese that no key holds is no match: the text is shown as the game holds it.
    EXPECT_FALSE(tables.knows(Language::English, "购买弹药 五十 金币"));
    EXPECT_EQ(tables.shownIn(Language::English, "购买弹药 五十 金币"), "购买弹药 五十 金币");
    // Numbers and Latin text need no key.
    EXPECT_EQ(tables.shownIn(Language::English, "12 / 30"), "12 / 30");
}

TEST(TextTablesLoad, TablesThatDisagreeAreRefusedAndTheOldOnesKept) {
    const fs::path dir = fs::temp_directory_path() / ("cf-texts-" + std::to_string(::getpid()));
    fs::create_directories(dir / "texts");
    auto write = [&](const char* name, const char* body) { std::ofstream(dir / "texts" / name) << body; };
    write("zh.json", R"({"language": "zh", "texts": {"开始": "开始", "返回": "返回"}})");
    write("en.json", R"({"language": "en", "texts": {"开始": "Start", "返回": "Back"}})");
    TextTables t;
    std::string error;
    ASSERT_TRUE(t.load(dir, error)) << error;
    t.use(Language::English);
    EXPECT_EQ(t.shown("开始"), "Start");
    write("en.json", R"({"language": "en", "texts": {"开始": "Start"}})");
    EXPECT_FALSE(t.load(dir, error));
    EXPECT_NE(error.find("返回"), std::string::npos) << error;
    EXPECT_EQ(t.shown("返回"), "Back");  // still the tables that loaded
    write("en.json", R"({"language": "zh", "texts": {"开始": "Start", "返回": "Back"}})");
    EXPECT_FALSE(t.load(dir, error));
    EXPECT_NE(error.find("language"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST(Captions, AShownCaptionLastsAtLeastItsMinimumAndRepeatsLengthenIt) {
    clearCaptions();
    showCaption("（爆炸声）", 0.5);
    ASSERT_EQ(captionsAt(0.1).size(), 1u);
    EXPECT_EQ(captionsAt(0.1)[0].text, "（爆炸声）");
    EXPECT_EQ(captionsAt(kCaptionMinSeconds - 0.1).size(), 1u);
    EXPECT_TRUE(captionsAt(kCaptionMinSeconds + 0.1).empty());
    showCaption("（爆炸声）", 6);
    EXPECT_EQ(captionsAt(5).size(), 1u);  // one line, held longer
    clearCaptions();
}

}  // namespace
