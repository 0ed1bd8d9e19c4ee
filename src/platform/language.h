#pragma once
// The language a player reads, and the table of each language that turns the game's own texts into it.
//
// The game's state holds its texts in Chinese, as its scenes and code write them, in whichever language
// the player reads: scenarios, recordings, the bot and the state hash never depend on it. What is drawn
// (the window's interface, its cards and notices, captions) and what the layout check measures goes
// through shown(): each language's table (content/texts/zh.json, en.json) maps the game's text to the one
// shown. A key may hold "{}" for a part that varies ("任务 {}" shows "Mission 5" for "任务 5"); such a
// part is a number, Latin text or itself a key. A text no table knows is shown as the game holds it.
//
//   cf::texts().load(contentDir, error);
//   cf::texts().use(cf::Language::English);
//   std::string label = cf::texts().shown(text->text);
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cf {

class PrefsStore;

enum class Language : uint8_t { Chinese, English };
inline constexpr std::array<Language, 2> kLanguages{Language::Chinese, Language::English};

// "zh" and "en": the saved option's values and the tables' file names.
std::string_view languageCode(Language l);
std::optional<Language> languageOfCode(std::string_view code);

// The system's language as a program's messages follow it: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty names it ("en_GB.UTF-8", "zh_CN"); Chinese unless that is English.
Language systemLanguage(const std::function<const char*(const char*)>& env = [](const char* name) {
    return std::getenv(name);
});

// The player's language: the saved choice ("opt.language"), or, on the first start, the system's, which is
// then saved as the choice. A saved value that is neither language is replaced the same way.
Language chooseLanguage(
    PrefsStore& prefs,
    const std::function<const char*(const char*)>& env = [](const char* name) { return std::getenv(name); });
// The saved choice, without choosing (nothing when there is none or it is not a language).
std::optional<Language> savedLanguage(const PrefsStore& prefs);

// Whether a text has Chinese characters or full-width punctuation in it: a text of the game's own words.
bool hasChineseText(std::string_view text);

class TextTables {
  public:
    // Reads texts/zh.json and texts/en.json of a content folder. False with `error` when either is
    // missing or malformed, or when the two do not hold the same keys; the tables held before stay.
    bool load(const std::filesystem::path& contentDir, std::string& error);
    bool loaded() const { return !tables_[0].entries.empty(); }

    void use(Language l);
    Language language() const { return language_; }

    // The game's text `gameText` as the player reads it in the language in use.
    std::string shown(std::string_view gameText) { return shownIn(language_, gameText); }
    std::string shownIn(Language l, std::string_view gameText);
    // The entry for `key` itself, "{}" and all (a format the caller fills), or the key without an entry.
    std::string_view entry(std::string_view key) const;
    // Whether `gameText` is found in `l`'s table, whole or through a key with "{}".
    bool knows(Language l, std::string_view gameText) const;
    std::vector<std::string> keys(Language l) const;

  private:
    struct Table {
        std::unordered_map<std::string, std::string> entries;
        // Keys with "{}", split at them; the longest literal first, so "购买弹药 {} 金币" wins over "{}
        // 金币".
        struct Pattern {
            std::vector<std::string> literals;  // one more than the parts that vary
            const std::string* shown = nullptr;
            size_t literalLength = 0;
        };
        std::vector<Pattern> patterns;
        std::unordered_map<std::string, std::string> memo;  // texts already turned
    };
    static bool read(const std::filesystem::path& file, std::string_view code, Table& out,
                     std::string& error);
    std::optional<std::string> turn(const Table& t, std::string_view text, int depth) const;

    std::array<Table, 2> tables_;
    Language language_ = Language::Chinese;
};

// The process's tables (the window draws one language at a time).
TextTables& texts();

}  // namespace cf
