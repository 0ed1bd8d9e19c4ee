#pragma once
// The one reader of every JSON file the game takes from outside (scenes, templates, tables, settings,
// bindings): a size bound and a regular-file check before anything is read (a link to a device or a pipe
// is refused without reading or blocking), a nesting bound while parsing (values deeper than any real file
// would make copying and printing recurse), numbers beyond double range refused, and every refusal as
// "label:line:column: what". Callers see a tree and a message, never the parser behind them.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_read.h"

namespace cf {

// Ordered, so that a file's first error in reading order is the one reported.
using Json = nlohmann::ordered_json;

struct JsonLimits {
    size_t maxBytes = kMaxContentFileBytes;
    int maxDepth = 512;  // room for the deepest entity tree of a scene
};

// Small files a player or a build edits by hand (settings, bindings): nothing in them nests deeply.
inline constexpr JsonLimits kSmallJsonLimits{size_t(1) << 20, 32};

// False with `error` ("label: why" for an unusable file, "label:line:column: why" for its text).
bool readJsonFile(const std::filesystem::path& file, const std::string& label, Json& out, std::string& error,
                  const JsonLimits& limits = {});
bool parseJsonText(std::string_view text, const std::string& label, Json& out, std::string& error,
                   const JsonLimits& limits = {});

// "label:line:column" of a byte offset of the text.
std::string jsonPlace(std::string_view text, size_t offset, const std::string& label);

// "label:line:column" of the key a message is about: the keys of `path` looked for in turn, each after the
// one before (a name that also appears earlier in another section is found where it was meant). When a key
// is not found, the place of the last one that was.
std::string jsonKeyPlace(std::string_view text, const std::string& label,
                         std::initializer_list<std::string_view> path);

// A value as a message shows it: nested lists and objects elided, at most 80 characters, invalid UTF-8
// replaced. Never recurses into the value.
std::string jsonExcerpt(const Json& j);

// A number in [lo, hi] (false for anything else: a string, a bool, a number out of range).
bool jsonNumberIn(const Json& j, double lo, double hi, double& out);
// A whole number in [lo, hi]; a fraction or a number written as a float is refused.
bool jsonIntegerIn(const Json& j, int64_t lo, int64_t hi, int64_t& out);

}  // namespace cf
