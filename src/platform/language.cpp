/*
 * Picks the player's language and turns the game's Chinese texts into it by table lookup. load()
 * parses both languages' files into fresh tables, checks that they hold the same keys, and only
 * then replaces the tables in use. shownIn() answers from a table's memo or asks turn(), which
 * tries the text as a whole key, then the keys with "{}", and calls itself for a varying part that
 * is Chinese too. Choosing a language only returns it: shown() follows it once the caller has
 * passed it to use().
 */
#include "platform/language.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "platform/json_read.h"
#include "platform/prefs.h"

namespace cf {

namespace {

constexpr std::string_view kLanguageOption = "opt.language";
// A turned text's parts are turned too, through at most this many keys inside each other.
constexpr int kMaxDepth = 4;
// Texts that change every second (a countdown) would grow the memo without end.
constexpr size_t kMaxMemo = 4096;

// The first code point of `s` at `i`, and its length; an invalid byte counts as one point of its own.
char32_t codePoint(std::string_view s, size_t i, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string is read as its first byte alone, so the loop
    // below never reads past the end.
    if (i + len > s.size()) len = 1;
    if (len == 1) return c;
    // The mask keeps the lead byte's payload bits: for three bytes 0xFF >> 4 is 0x0F, so E4 BB BB
    // starts as 4, grows to 0x13B and ends as 0x4EFB (任).
    char32_t cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool isChinese(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x303F) ||  // CJK punctuation
           (cp >= 0x3400 && cp <= 0x9FFF) ||  // ideographs
           (cp >= 0xFF00 && cp <= 0xFFEF);    // full-width forms
}

}  // namespace

std::string_view languageCode(Language l) {
    return l == Language::English ? "en" : "zh";
}

std::optional<Language> languageOfCode(std::string_view code) {
    if (code == "zh") return Language::Chinese;
    if (code == "en") return Language::English;
    return std::nullopt;
}

// The first variable that is not empty decides alone: with LC_ALL=C and LANG=en_US the answer is
// Chinese, and LANG is not looked at.
Language systemLanguage(const std::function<const char*(const char*)>& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = env ? env(name) : nullptr;
        if (!v || !*v) continue;
        // "en", "en_US.UTF-8", "en@euro"; "C" and "POSIX" name no language.
        const std::string_view value(v);
        // Without a separator find_first_of gives npos and the whole value is kept; "en_GB.UTF-8"
        // is cut at 2 to "en".
        const std::string_view lang = value.substr(0, value.find_first_of("_.@"));
        return lang == "en" ? Language::English : Language::Chinese;
    }
    return Language::Chinese;
}

std::optional<Language> savedLanguage(const PrefsStore& prefs) {
    return languageOfCode(prefs.getString(std::string(kLanguageOption)));
}

Language chooseLanguage(PrefsStore& prefs, const std::function<const char*(const char*)>& env) {
    if (std::optional<Language> saved = savedLanguage(prefs)) return *saved;
    const Language l = systemLanguage(env);
    // Stored as the code that languageOfCode reads back, so savedLanguage can recognise it.
    prefs.setString(std::string(kLanguageOption), std::string(languageCode(l)));
    return l;
}

// Gates the lookups: shownIn returns a text without Chinese unchanged, and turn copies such a part
// as it is. codePoint sets `len` to at least 1, so the loop always advances.
bool hasChineseText(std::string_view text) {
    for (size_t i = 0, len = 1; i < text.size(); i += len) {
        if (isChinese(codePoint(text, i, len))) return true;
    }
    return false;
}

// On failure `out` may be partly filled, so it has to be a table the caller can throw away.
bool TextTables::read(const std::filesystem::path& file, std::string_view code, Table& out,
                      std::string& error) {
    Json j;
    if (!readJsonFile(file, file.string(), j, error, {size_t(4) << 20, 8})) return false;
    if (!j.is_object() || !j.contains("texts") || !j["texts"].is_object()) {
        error =
            fmt::format("{}: expected an object with \"texts\", an object of texts by key", file.string());
        return false;
    }
    // "language" may be left out; when present it must equal the code, so two files swapped by
    // mistake are refused.
    if (j.contains("language") && j["language"] != code) {
        error = fmt::format("{}: holds the language {}, expected \"{}\"", file.string(),
                            jsonExcerpt(j["language"]), code);
        return false;
    }
    for (const auto& [key, value] : j["texts"].items()) {
        if (!value.is_string() || key.empty()) {
            error = fmt::format("{}: the text of {} is not a string", file.string(), jsonExcerpt(Json(key)));
            return false;
        }
        out.entries.emplace(key, value.get<std::string>());
    }
    for (const auto& [key, shown] : out.entries) {
        if (key.find("{}") == std::string::npos) continue;
        Table::Pattern p;
        // Splits the key at each "{}" and keeps empty pieces: "任务 {}" gives "任务 " and "", with a
        // literalLength of 7 bytes.
        for (size_t from = 0;;) {
            const size_t at = key.find("{}", from);
            p.literals.push_back(key.substr(from, at == std::string::npos ? std::string::npos : at - from));
            p.literalLength += p.literals.back().size();
            if (at == std::string::npos) break;
            from = at + 2;
        }
        // Points into `entries`, whose elements stay where they are when the map is moved. A
        // copied table would still point into the one it was copied from.
        p.shown = &shown;
        out.patterns.push_back(std::move(p));
    }
    // The longest literal first; equal ones in key order, so the choice is the same on every run.
    std::sort(out.patterns.begin(), out.patterns.end(), [](const Table::Pattern& a, const Table::Pattern& b) {
        if (a.literalLength != b.literalLength) return a.literalLength > b.literalLength;
        return a.literals < b.literals;
    });
    return true;
}

bool TextTables::load(const std::filesystem::path& contentDir, std::string& error) {
    std::array<Table, 2> next;
    for (Language l : kLanguages) {
        const auto file = contentDir / "texts" / (std::string(languageCode(l)) + ".json");
        if (!read(file, languageCode(l), next[size_t(l)], error)) return false;
    }
    for (Language l : kLanguages) {
        // Index 0 and 1 are each other's counterpart, which holds only while there are two
        // languages whose enum values are their table indexes. Both directions are checked, so a
        // key extra in either file is caught.
        const Table& other = next[1 - size_t(l)];
        for (const auto& [key, shown] : next[size_t(l)].entries) {
            if (!other.entries.count(key)) {
                error = fmt::format("{}: the key {} has no text in {}.json", (contentDir / "texts").string(),
                                    jsonExcerpt(Json(key)), languageCode(Language(1 - size_t(l))));
                return false;
            }
        }
    }
    // Reached only when both files passed. The memos are replaced too, so no text turned by the
    // old tables survives.
    tables_ = std::move(next);
    return true;
}

void TextTables::use(Language l) {
    language_ = l;
}

std::optional<std::string> TextTables::turn(const Table& t, std::string_view text, int depth) const {
    // Tested before the depth limit, so a part at the deepest level can still be a whole key.
    if (auto it = t.entries.find(std::string(text)); it != t.entries.end()) return it->second;
    if (depth >= kMaxDepth) return std::nullopt;
    for (const Table::Pattern& p : t.patterns) {
        const std::vector<std::string>& lit = p.literals;
        // Every varying part needs at least one byte: "任务 {}" asks for 7 + 1, which "任务 5" just
        // meets. This also keeps the subtraction for the last literal below from wrapping.
        if (text.size() < p.literalLength + (lit.size() - 1)) continue;
        if (text.substr(0, lit.front().size()) != lit.front()) continue;
        if (text.substr(text.size() - lit.back().size()) != lit.back()) continue;
        // Each varying part is as short as the literal after it allows.
        std::vector<std::string> parts;
        size_t at = lit.front().size();
        const size_t end = text.size() - lit.back().size();
        bool ok = true;
        for (size_t k = 1; k < lit.size() && ok; ++k) {
            size_t next = end;
            if (k + 1 < lit.size()) {
                // The search starts one byte on, so the part is not empty, and the literal must
                // end before the closing one begins. The first place found is final: if a later
                // literal then fails, the pattern is given up.
                next = lit[k].empty() ? at + 1 : text.find(lit[k], at + 1);
                if (next == std::string_view::npos || next + lit[k].size() > end) ok = false;
            }
            // Catches a last part with nothing left for it, when the literals between have used up
            // the text.
            if (!ok || next <= at) {
                ok = false;
                break;
            }
            std::string_view part = text.substr(at, next - at);
            // A Chinese part must itself be turned; one that no key knows rejects this pattern and
            // the next is tried, so a text is not shown half turned.
            if (hasChineseText(part)) {
                std::optional<std::string> inner = turn(t, part, depth + 1);
                if (!inner)
                    ok = false;
                else
                    parts.push_back(std::move(*inner));
            } else {
                parts.emplace_back(part);
            }
            at = next + lit[k].size();
        }
        if (!ok) continue;
        std::string out;
        size_t k = 0;
        // Parts go in by their order in the key. The search runs over the table's text and not
        // over `out`, so a "{}" inside a part is not taken for a place to fill.
        for (size_t from = 0;;) {
            const size_t hole = p.shown->find("{}", from);
            out.append(*p.shown, from, hole == std::string::npos ? std::string::npos : hole - from);
            if (hole == std::string::npos) break;
            if (k < parts.size()) out += parts[k++];
            from = hole + 2;
        }
        return out;
    }
    return std::nullopt;
}

std::string TextTables::shownIn(Language l, std::string_view gameText) {
    Table& t = tables_[size_t(l)];
    if (t.entries.empty() || !hasChineseText(gameText)) return std::string(gameText);
    auto [it, fresh] = t.memo.try_emplace(std::string(gameText));
    if (fresh) {
        std::optional<std::string> turned = turn(t, gameText, 0);
        // A text no key matches is remembered as itself, so the patterns are not searched again
        // for it.
        it->second = turned ? std::move(*turned) : std::string(gameText);
        if (t.memo.size() > kMaxMemo) {
            // Copied first, because clearing the memo destroys the string `it` refers to.
            std::string keep = it->second;
            t.memo.clear();
            return keep;
        }
    }
    return it->second;
}

// The view points into the table or, without an entry, at the caller's own key: it must not
// outlive either, nor a later successful load().
std::string_view TextTables::entry(std::string_view key) const {
    const Table& t = tables_[size_t(language_)];
    if (auto it = t.entries.find(std::string(key)); it != t.entries.end()) return it->second;
    return key;
}

// Looks past the memo and the test for Chinese: a Latin text without a key is unknown here, though
// shown() gives it back unchanged.
bool TextTables::knows(Language l, std::string_view gameText) const {
    return turn(tables_[size_t(l)], gameText, 0).has_value();
}

std::vector<std::string> TextTables::keys(Language l) const {
    std::vector<std::string> out;
    for (const auto& [key, shown] : tables_[size_t(l)].entries) out.push_back(key);
    // The map's order is unspecified; sorting gives callers a stable list.
    std::sort(out.begin(), out.end());
    return out;
}

// Built on the first call with empty tables, so shown() returns texts unchanged until a load
// succeeds.
TextTables& texts() {
    static TextTables tables;
    return tables;
}

}  // namespace cf
