#pragma once
// The build's settings that live beside its scenes in the content folder: the links the ad service hands
// out (settings.json, optional) and the folder of full-screen movies (movies/, optional).
//
//   settings.json: {"ads": {"rateUsLink": "market://details?id=...", "moreAppsLink": "https://..."}}
//
// Page addresses are settings of the build, never literals in code; the device still checks each one
// before it opens it.
#include <filesystem>
#include <string>

#include "platform/services.h"

namespace cf {

// Fills options.ads and options.movieFolder from the content folder. A missing settings.json leaves the
// links empty; a malformed one, an unknown key or a value that is not a string fails with the reason.
bool readContentSettings(const std::filesystem::path& contentDir, ServiceOptions& options,
                         std::string& error);

}  // namespace cf
