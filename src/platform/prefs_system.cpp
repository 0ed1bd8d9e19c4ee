/*
 * Registers each PrefsSystem for its lifetime, so that prefs() can hand out the newest one's
 * store, or else one shared in-memory fallback.
 */
#include "platform/prefs_system.h"

#include "platform/installed.h"

namespace cf {

namespace {
Installed<PrefsSystem> g_prefs;
}

PrefsSystem::PrefsSystem(const std::filesystem::path& file) : store_(file) {
    g_prefs.add(this);
}

PrefsSystem::~PrefsSystem() {
    g_prefs.remove(this);
}

PrefsStore& prefs() {
    if (PrefsSystem* p = g_prefs.newest()) return p->store();
    static PrefsStore memoryOnly{std::filesystem::path()};
    return memoryOnly;
}

}  // namespace cf
