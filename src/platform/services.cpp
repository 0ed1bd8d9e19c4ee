#include "platform/services.h"

#include "platform/prefs.h"
#include "platform/prefs_system.h"

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/tween.h"

namespace cf {

void installHeadlessServices(Engine& engine, const ServiceOptions& options) {
    // Hooks of one phase run in installation order: touch input is read before the ad network delivers
    // the events of a video shown last frame, so both are settled before any behaviour step.
    engine.addSystem<TouchInput>();
    engine.addSystem<AdNetwork>(options.ads);
    Device& device = engine.addSystem<Device>(options.device);
    if (!options.movieFolder.empty()) device.setMovieFolder(options.movieFolder.string());
    engine.addSystem<PhysicsWorld>();
    engine.addSystem<Tweens>();
    engine.addSystem<PathMovers>();
    engine.addSystem<Analytics>(options.saveDir);
    // Last, so the end-of-frame commit sees everything the frame's other systems wrote.
    engine.addSystem<PrefsSystem>(options.saveDir.empty() ? std::filesystem::path()
                                                          : options.saveDir / kPrefsFileName);
}

}  // namespace cf
