#include "menus/SplashVideo.h"

#include <array>

#include "core/MyGameConstants.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(SplashVideo);

namespace {

constexpr int kMenuScene = 1;

struct BrandMovie {
    bool SplashVideo::*flag;
    const char* file;
};
// Tested in this order.
constexpr std::array<BrandMovie, 5> kBrandMovies{{
    {&SplashVideo::quellaSplash, "Quella.mp4"},
    {&SplashVideo::brixSplash, "Brix.mp4"},
    {&SplashVideo::orloSplash, "Orlo.mp4"},
    {&SplashVideo::zandorSplash, "Zandor.mp4"},
    {&SplashVideo::tovikSplash, "Tovik.mp4"},
}};

}  // namespace

void SplashVideo::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("quellaSplash", quellaSplash);
    d("brixSplash", brixSplash);
    d("orloSplash", orloSplash);
    d("zandorSplash", zandorSplash);
    d("tovikSplash", tovikSplash);
}

const char* SplashVideo::chosenMovie() const {
    for (const BrandMovie& m : kBrandMovies) {
        if (this->*(m.flag)) return m.file;
    }
    return nullptr;
}

void SplashVideo::start() {
    cf::startSequence(*this, playThenOpenMenu());
}

cf::Seq SplashVideo::playThenOpenMenu() {
    cf::engine().listenerVolume = 1.0f;
    if (const char* movie = chosenMovie()) {
        // A movie that cannot be played is over at once; a touch ends one early (the device's player).
        cf::device().playFullScreenMovie(movie);
        if (cf::device().moviePlaying()) co_await cf::waitUntil([] { return !cf::device().moviePlaying(); });
    }
    // A store request left by an earlier run must not open the store at this launch.
    cf::prefs().setInt(MyGameConstants::goingToStore, 0);
    cf::engine().loadScene(kMenuScene);
}
