/*
 * Works from the outside in: the movies folder, then settings.json as a whole, its top-level keys,
 * the keys of ads and last their values. The first problem ends the call with false and a reason
 * in `error`. Links are gathered aside and stored at the end, so a failure leaves options.ads as
 * it was, though options.movieFolder may already be set.
 */
#include "platform/content_settings.h"

#include <fmt/format.h>

#include "platform/json_read.h"

namespace cf {

namespace {

constexpr const char* kLabel = "settings.json";

}  // namespace

bool readContentSettings(const std::filesystem::path& contentDir, ServiceOptions& options,
                         std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(contentDir / "movies", ec)) options.movieFolder = contentDir / "movies";

    const std::filesystem::path file = contentDir / "settings.json";
    // With an error_code the check does not throw: a lookup that fails counts as no file, which is
    // a success.
    if (!std::filesystem::exists(file, ec)) return true;
    std::string text;
    if (std::string why; !readBoundedFile(file, kSmallJsonLimits.maxBytes, text, why)) {
        error = fmt::format("{}: {}", kLabel, why);
        return false;
    }
    Json doc;
    if (!parseJsonText(text, kLabel, doc, error, kSmallJsonLimits)) return false;
    auto at = [&](std::initializer_list<std::string_view> path) { return jsonKeyPlace(text, kLabel, path); };
    if (!doc.is_object()) {
        error = fmt::format("{}: expected a JSON object, found {}", at({}), jsonExcerpt(doc));
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "ads") {
            error =
                fmt::format("{}: unknown key {} (keys: ads)", at({it.key()}), jsonExcerpt(Json(it.key())));
            return false;
        }
    }
    auto ads = doc.find("ads");
    if (ads == doc.end()) return true;
    if (!ads->is_object()) {
        error = fmt::format("{}: ads: expected an object, found {}", at({"ads"}), jsonExcerpt(*ads));
        return false;
    }
    // Keys are checked before values are read, so a misspelt "rateUsLnk" is an error instead of a
    // link that silently stays empty.
    for (auto it = ads->begin(); it != ads->end(); ++it) {
        if (it.key() != "rateUsLink" && it.key() != "moreAppsLink") {
            error = fmt::format("{}: ads: unknown key {} (keys: rateUsLink, moreAppsLink)",
                                at({"ads", it.key()}), jsonExcerpt(Json(it.key())));
            return false;
        }
    }
    AdSettings links;
    for (auto [key, into] :
         {std::pair{"rateUsLink", &links.rateUsLink}, std::pair{"moreAppsLink", &links.moreAppsLink}}) {
        auto it = ads->find(key);
        if (it == ads->end()) continue;
        if (!it->is_string()) {
            error = fmt::format("{}: ads.{}: expected a string, found {}", at({"ads", key}), key,
                                jsonExcerpt(*it));
            return false;
        }
        *into = it->get<std::string>();
    }
    // Replaces both links together: with only rateUsLink in the file, moreAppsLink goes back to
    // its default. Without an ads object this line is not reached and options.ads keeps what it
    // had.
    options.ads = std::move(links);
    return true;
}

}  // namespace cf
