#include "platform/services.h"

#include "platform/prefs.h"
#include "platform/prefs_system.h"

// Services arrive one by one; each is installed as soon as its header is part of the tree.
#if __has_include("platform/input.h")
#include "platform/input.h"
#define CF_HAVE_INPUT 1
#endif
#if __has_include("platform/ads.h")
#include "platform/ads.h"
#define CF_HAVE_ADS 1
#endif
#if __has_include("platform/analytics.h")
#include "platform/analytics.h"
#define CF_HAVE_ANALYTICS 1
#endif
#if __has_include("platform/device.h")
#include "platform/device.h"
#define CF_HAVE_DEVICE 1
#endif
#if __has_include("platform/physics.h")
#include "platform/physics.h"
#define CF_HAVE_PHYSICS 1
#endif
#if __has_include("platform/tween.h")
#include "platform/tween.h"
#define CF_HAVE_TWEENS 1
#endif
#if __has_include("platform/path.h")
#include "platform/path.h"
#define CF_HAVE_PATHS 1
#endif

namespace cf {

void installHeadlessServices(Engine& engine, const ServiceOptions& options) {
    // Hooks of one phase run in installation order: touch input is read before the ad network delivers
    // the events of a video shown last frame, so both are settled before any behaviour step.
#ifdef CF_HAVE_INPUT
    engine.addSystem<TouchInput>();
#endif
#ifdef CF_HAVE_ADS
    engine.addSystem<AdNetwork>();
#endif
#ifdef CF_HAVE_DEVICE
    engine.addSystem<Device>();
#endif
#ifdef CF_HAVE_PHYSICS
    engine.addSystem<PhysicsWorld>();
#endif
#ifdef CF_HAVE_TWEENS
    engine.addSystem<Tweens>();
#endif
#ifdef CF_HAVE_PATHS
    engine.addSystem<PathMovers>();
#endif
#ifdef CF_HAVE_ANALYTICS
    engine.addSystem<Analytics>(options.saveDir);
#endif
    // Last, so the end-of-frame commit sees everything the frame's other systems wrote.
    engine.addSystem<PrefsSystem>(options.saveDir.empty() ? std::filesystem::path()
                                                          : options.saveDir / kPrefsFileName);
}

}  // namespace cf
