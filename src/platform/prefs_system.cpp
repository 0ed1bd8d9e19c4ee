#include "platform/prefs_system.h"

namespace cf {

namespace {
PrefsSystem* g_prefs = nullptr;
}

PrefsSystem::PrefsSystem(const std::filesystem::path& file) : store_(file) { g_prefs = this; }

PrefsSystem::~PrefsSystem() {
    if (g_prefs == this) g_prefs = nullptr;
}

PrefsStore& prefs() {
    if (g_prefs) return g_prefs->store();
    static PrefsStore memoryOnly{std::filesystem::path()};
    return memoryOnly;
}

}  // namespace cf
