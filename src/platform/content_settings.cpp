/*
 * Reads a content folder's optional build settings into the caller's ServiceOptions. The movie
 * folder is set first, then settings.json is checked from the outer object inwards, and the links
 * are stored last. A failed read therefore leaves options.ads as it was, though movieFolder may
 * already have changed.
 */
#include "platform/content_settings.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace cf {

namespace {

bool readLink(const nlohmann::json& ads, const char* key, std::string& out, std::string& error) {
    auto it = ads.find(key);
    // An absent key succeeds and leaves `out` as it was; a present JSON null is refused.
    if (it == ads.end()) return true;
    if (!it->is_string()) {
        error = fmt::format("settings.json: ads.{}: expected a string, found {}", key, it->dump());
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool readContentSettings(const std::filesystem::path& contentDir, ServiceOptions& options,
                         std::string& error) {
    // With an error_code the lookups below do not throw: a failed one counts as "not there".
    std::error_code ec;
    if (std::filesystem::is_directory(contentDir / "movies", ec)) options.movieFolder = contentDir / "movies";

    const std::filesystem::path file = contentDir / "settings.json";
    if (!std::filesystem::exists(file, ec)) return true;
    std::ifstream in(file);
    if (!in) {
        error = "settings.json: cannot be read";
        return false;
    }
    // With exceptions off, malformed text gives a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "settings.json: expected a JSON object";
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "ads") {
            error = fmt::format("settings.json: unknown key \"{}\" (keys: ads)", it.key());
            return false;
        }
    }
    auto ads = doc.find("ads");
    if (ads == doc.end()) return true;
    if (!ads->is_object()) {
        error = "settings.json: ads: expected an object";
        return false;
    }
    for (auto it = ads->begin(); it != ads->end(); ++it) {
        if (it.key() != "rateUsLink" && it.key() != "moreAppsLink") {
            error = fmt::format("settings.json: ads: unknown key \"{}\" (keys: rateUsLink, moreAppsLink)",
                                it.key());
            return false;
        }
    }
    // Filled locally so that a bad second link cannot leave the first one stored.
    AdSettings links;
    if (!readLink(*ads, "rateUsLink", links.rateUsLink, error)) return false;
    if (!readLink(*ads, "moreAppsLink", links.moreAppsLink, error)) return false;
    options.ads = std::move(links);
    return true;
}

}  // namespace cf
