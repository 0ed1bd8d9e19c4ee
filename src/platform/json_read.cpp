#include "platform/json_read.h"

#include <fmt/format.h>

#include <cmath>

namespace cf {

namespace {

// The library's tree builder with two changes: nesting deeper than the limit stops the parse, and every
// parser error, a number beyond double range included, is kept with its place instead of escaping as an
// exception. The builder without a callback is linear in the number of siblings; the callback form
// rescans a parent's items at each item's end.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

  public:
    TreeBuilder(Json& out, int maxDepth) : Base(out, false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t n) { return deeper() && Base::start_object(n); }
    bool start_array(std::size_t n) { return deeper() && Base::start_array(n); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        failed = true;
        errorAt = position;
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." -> the reason.
        const auto at = what.find("] ");
        if (at != std::string::npos) what = what.substr(at + 2);
        const auto colon = what.rfind("parse error", 0) == 0 ? what.find(": ") : std::string::npos;
        if (colon != std::string::npos) what = what.substr(colon + 2);
        // The library quotes the offending text whole and raw; a megabyte-long token or bytes that are not
        // text are not a message.
        if (what.size() > 160) what = what.substr(0, 157) + "...";
        for (char& c : what)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
        error = std::move(what);
        return false;
    }

    bool failed = false;
    bool tooDeep = false;
    size_t errorAt = 0;
    size_t deepAt = 0;
    std::string error;
    const char* begin = nullptr;

  private:
    bool deeper() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep = failed = true;
        return false;
    }
    int depth_ = 0;
    int maxDepth_;
};

std::string sizeText(size_t bytes) {
    return bytes >= (size_t(1) << 20) ? fmt::format("{} MB", bytes >> 20) : fmt::format("{} bytes", bytes);
}

}  // namespace

std::string jsonPlace(std::string_view text, size_t offset, const std::string& label) {
    if (offset > text.size()) offset = text.size();
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return fmt::format("{}:{}:{}", label, line, offset - lineStart + 1);
}

std::string jsonKeyPlace(std::string_view text, const std::string& label,
                         std::initializer_list<std::string_view> path) {
    size_t at = 0;
    bool any = false;
    for (std::string_view key : path) {
        const std::string quoted =
            Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
        const size_t found = text.find(quoted, any ? at + 1 : 0);
        if (found == std::string_view::npos) break;
        at = found;
        any = true;
    }
    return jsonPlace(text, at, label);
}

bool parseJsonText(std::string_view text, const std::string& label, Json& out, std::string& error,
                   const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        error = fmt::format("{}: is larger than {}, the most this file may hold", label,
                            sizeText(limits.maxBytes));
        return false;
    }
    Json tree;
    TreeBuilder builder(tree, limits.maxDepth);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder) && !builder.failed;
    } catch (const std::exception& e) {
        // The builder keeps errors; anything the library still throws is reported the same way.
        std::string what = e.what();
        if (what.size() > 160) what = what.substr(0, 157) + "...";
        error = fmt::format("{}: {}", label, what);
        return false;
    }
    if (ok) {
        out = std::move(tree);
        return true;
    }
    // The parser reports a byte offset (1-based, of the last character it read); people want line:column.
    const size_t offset = builder.errorAt > 0 ? builder.errorAt - 1 : 0;
    if (builder.tooDeep) {
        // The library does not say where a start it was refused lies: the first bracket past the limit.
        size_t depth = 0, at = 0;
        bool inString = false;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (inString) {
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > size_t(limits.maxDepth)) break;
            } else if (c == ']' || c == '}') {
                if (depth > 0) --depth;
            }
        }
        error =
            fmt::format("{}: nested more than {} levels deep", jsonPlace(text, at, label), limits.maxDepth);
        return false;
    }
    error = fmt::format("{}: {}", jsonPlace(text, offset, label),
                        builder.error.empty() ? std::string("not valid JSON") : builder.error);
    return false;
}

bool readJsonFile(const std::filesystem::path& file, const std::string& label, Json& out, std::string& error,
                  const JsonLimits& limits) {
    std::string text;
    if (std::string why; !readBoundedFile(file, limits.maxBytes, text, why)) {
        error = fmt::format("{}: {}", label, why);
        return false;
    }
    return parseJsonText(text, label, out, error, limits);
}

std::string jsonExcerpt(const Json& j) {
    auto scalar = [](const Json& x) {
        if (x.is_array()) return std::string(x.empty() ? "[]" : "[...]");
        if (x.is_object()) return std::string(x.empty() ? "{}" : "{...}");
        std::string s = x.is_string() && x.get_ref<const std::string&>().size() > 200
                            ? Json(x.get_ref<const std::string&>().substr(0, 200))
                                  .dump(-1, ' ', false, Json::error_handler_t::replace)
                            : x.dump(-1, ' ', false, Json::error_handler_t::replace);
        return s;
    };
    std::string out;
    if (j.is_array()) {
        out = "[";
        size_t i = 0;
        for (const Json& x : j) {
            if (i) out += ", ";
            if (++i > 4) {
                out += "...";
                break;
            }
            out += scalar(x);
        }
        out += "]";
    } else if (j.is_object()) {
        out = j.empty() ? "{}" : "{...}";
    } else {
        out = scalar(j);
    }
    if (out.size() > 80) {
        size_t cut = 77;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        out = out.substr(0, cut) + "...";
    }
    return out;
}

bool jsonNumberIn(const Json& j, double lo, double hi, double& out) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool jsonIntegerIn(const Json& j, int64_t lo, int64_t hi, int64_t& out) {
    if (j.is_number_unsigned()) {
        const uint64_t v = j.get<uint64_t>();
        if (hi < 0 || v > uint64_t(hi) || (lo > 0 && v < uint64_t(lo))) return false;
        out = int64_t(v);
        return true;
    }
    if (!j.is_number_integer()) return false;
    const int64_t v = j.get<int64_t>();
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace cf
