// The service accessors: the newest installed service serves, one destroyed out of order leaves the
// others serving, and with none installed the accessor gives its stand-in; the headless set installs all.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/prefs_system.h"
#include "platform/services.h"
#include "platform/tween.h"

using namespace cf;

namespace {

// The identity of what an accessor serves right now.
const void* served(const char* which) {
    const std::string_view w = which;
    if (w == "device") return &device();
    if (w == "touchInput") return &touchInput();
    if (w == "ads") return &ads();
    if (w == "analytics") return &analytics();
    if (w == "tweens") return &tweens();
    if (w == "pathMovers") return PathMovers::current();
    if (w == "prefs") return &prefs();
    return nullptr;
}

// What a service of that accessor serves as.
template <class T>
const void* servedAs(T& s) {
    if constexpr (std::is_same_v<T, AdNetwork>) {
        return &s.layer();
    } else if constexpr (std::is_same_v<T, PrefsSystem>) {
        return &s.store();
    } else {
        return &s;
    }
}

template <class T>
std::unique_ptr<T> make() {
    if constexpr (std::is_same_v<T, Analytics> || std::is_same_v<T, PrefsSystem>) {
        return std::make_unique<T>(std::filesystem::path());
    } else {
        return std::make_unique<T>();
    }
}

template <class T>
void checkInstallOrder(const char* which) {
    SCOPED_TRACE(which);
    const void* standIn = served(which);
    auto older = make<T>();
    auto newer = make<T>();
    EXPECT_EQ(served(which), servedAs(*newer));
    newer.reset();
    EXPECT_EQ(served(which), servedAs(*older)) << "the older one serves again";
    newer = make<T>();
    older.reset();
    EXPECT_EQ(served(which), servedAs(*newer)) << "destroying the older one leaves the newer serving";
    newer.reset();
    EXPECT_EQ(served(which), standIn);
}

TEST(ServicesInstalled, NewestServesAndOutOfOrderEndsLeaveTheOthersServing) {
    checkInstallOrder<Device>("device");
    checkInstallOrder<TouchInput>("touchInput");
    checkInstallOrder<AdNetwork>("ads");
    checkInstallOrder<Analytics>("analytics");
    checkInstallOrder<Tweens>("tweens");
    checkInstallOrder<PathMovers>("pathMovers");
    checkInstallOrder<PrefsSystem>("prefs");
}

TEST(ServicesInstalled, TheHeadlessSetInstallsEveryServiceOnTheEngine) {
    Engine engine;
    installHeadlessServices(engine, {});
    EXPECT_EQ(&device(), engine.system<Device>());
    EXPECT_EQ(&touchInput(), engine.system<TouchInput>());
    ASSERT_NE(engine.system<AdNetwork>(), nullptr);
    EXPECT_EQ(&ads(), &engine.system<AdNetwork>()->layer());
    EXPECT_EQ(&analytics(), engine.system<Analytics>());
    EXPECT_EQ(&tweens(), engine.system<Tweens>());
    EXPECT_EQ(PathMovers::current(), engine.system<PathMovers>());
    ASSERT_NE(physicsWorld(), nullptr);
    EXPECT_EQ(physicsWorld(), engine.system<PhysicsWorld>());
    ASSERT_NE(engine.system<PrefsSystem>(), nullptr);
    EXPECT_EQ(&prefs(), &engine.system<PrefsSystem>()->store());
    EXPECT_FALSE(device().inert());
    EXPECT_FALSE(ads().inert());
}

// A program sent to the background can be killed before its next frame ends: what was set is on disk
// the moment the engine hears of it, before any end-of-frame commit.
TEST(ServicesInstalled, LosingAttentionCommitsTheSavedStoreAtOnce) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("cf-attention-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        Engine engine;
        installHeadlessServices(engine, {.saveDir = dir});
        prefs().setInt("between", 7);
        engine.setApplicationPaused(true);
        PrefsStore reader(dir / kPrefsFileName);
        EXPECT_EQ(reader.getInt("between", 0), 7);
        engine.shutdown();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
