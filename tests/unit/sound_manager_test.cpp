// The sound manager: which channel each operation plays on, the two saved volumes and how the menu loads
// them, the sliders' change operations (also without a slider), and newest-wins registration across scene
// loads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

// At this step frames(3) advances 0.3 seconds, which is how the tests below relate frame counts to
// clip lengths.
constexpr double kDt = 0.1;

// The name is what a sound record carries, so the tests tell clips apart by name alone.
Asset clip(std::string name) {
    return Asset{"clip", std::move(name)};
}

// A sound manager as scenes carry it: seven channel children with one source each, and the clips set.
SoundManager_Script& buildManager(Engine& engine, const std::string& name, size_t channels = 7,
                                  const std::string& clipPrefix = "") {
    // The entity is created but not spawned: the caller either spawns it or hands it to a scene as
    // a root, once the component and its children are in place.
    Entity& e = engine.createEntity(name);
    auto& sm = e.add<SoundManager_Script>();
    sm.mmSound = clip(clipPrefix + "menuMusic");
    sm.gpSound = clip(clipPrefix + "gameplayMusic");
    sm.buttonClick = clip(clipPrefix + "click");
    sm.coinsSound = clip(clipPrefix + "coins");
    sm.bonusSound = clip(clipPrefix + "bonus");
    sm.levelFail = clip(clipPrefix + "fail");
    sm.levelComplete = clip(clipPrefix + "complete");
    sm.WindEffect = clip(clipPrefix + "wind");
    sm.ThunderStorm = clip(clipPrefix + "thunder");
    // The order of creation fixes the channel numbers, since channelOf finds a channel by child
    // index. A smaller count drops the highest ones: with 3, children 3 to 6 do not exist.
    for (size_t i = 0; i < channels; ++i) {
        auto& source = engine.createEntity("Channel" + std::to_string(i), &e).add<AudioSource>();
        // Channels must stay silent at spawning, so that whatever plays later was started by one
        // of the manager's operations.
        source.playOnAwake = false;
        source.volume = 0.25f;  // anything but the values the tests expect
    }
    return sm;
}

// The child and its AudioSource must exist, as both are dereferenced unchecked; a manager built
// with 3 channels may be asked for 0 to 2 only.
AudioSource& channelOf(SoundManager_Script& sm, size_t i) {
    return *sm.entity().child(i)->get<AudioSource>();
}

// Runs a bare engine with a trace that the tests read back as evidence. The trace is declared
// first, so it is built before the engine and outlives it. Saved volumes and clip lengths are
// reached through free functions rather than fixture members, so they are reset around each test
// to keep one from seeing another's values.
struct SoundManagerFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;

    void SetUp() override {
        setLogToStderr(false);
        clearPrefs();
    }
    void TearDown() override {
        clearPrefs();
        clearClipLengths();
        setLogToStderr(true);
    }
    // Removes just the two volume keys. Tests also call it midway to get back to the state where
    // nothing is saved.
    static void clearPrefs() {
        prefs().deleteKey(MyGameConstants::fxVolume);
        prefs().deleteKey(MyGameConstants::musicVolume);
    }

    // Spawning comes after the whole hierarchy is built, so the manager starts with its clips and
    // channels already there.
    SoundManager_Script& spawnManager(size_t channels = 7) {
        SoundManager_Script& sm = buildManager(engine, "SoundManager", channels);
        engine.spawn(sm.entity());
        return sm;
    }
    // Each slider gets an entity of its own outside the manager, so a test can destroy it and
    // leave the manager standing.
    Slider& spawnSlider(const std::string& name) {
        Entity& e = engine.createEntity(name);
        auto& s = e.add<Slider>();
        engine.spawn(e);
        return s;
    }

    // What the main menu does at its start: hand over its sliders, then apply the saved volumes.
    static void loadVolumesAsTheMenuDoes(SoundManager_Script& sm, Slider* effects, Slider* music) {
        // The sliders go in before the volumes are applied because the two setters also move them;
        // in the other order they would keep their former positions.
        sm.volumeSilder = effects;
        sm.musicSilder = music;
        // The default passed here is what a missing key turns into; the table of cases expects it
        // to come out as 1.0 for both volumes.
        sm.set_AudioListinerVolume(prefs().getFloat(MyGameConstants::fxVolume, SavedDefaults::savedVolume));
        sm.set_AudioListinerMusic(
            prefs().getFloat(MyGameConstants::musicVolume, SavedDefaults::savedMusicVolume));
    }

    // (clip, channel path) of every sound record.
    std::vector<std::pair<std::string, std::string>> sounds() const {
        // Covers the whole test so far in the order played, so back() is the latest sound and a
        // caller wanting one step's sounds has to cut off the earlier ones.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : trace.records()) {
            if (r.kind == "sound") out.emplace_back(r.name, r.extra["channel"].get<std::string>());
        }
        return out;
    }
    // Matches a part of any log line since the test began, so it shows that something was logged
    // but not when or how often.
    bool logged(const std::string& part) const {
        for (const auto& r : trace.records()) {
            if (r.kind == "log" && r.name.find(part) != std::string::npos) return true;
        }
        return false;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
};

// ---- channels -------------------------------------------------------------------------------------------

using SoundManagerChannels = SoundManagerFixture;

TEST_F(SoundManagerChannels, EachOperationPlaysItsClipOnItsChannel) {
    // The list holds everything the call should play, in order, so an additional sound fails the
    // case as surely as a missing one.
    struct Case {
        const char* op;
        std::function<void(SoundManager_Script&)> call;
        std::vector<std::pair<std::string, std::string>> played;
    };
    const std::string ch = "/SoundManager/Channel";
    const std::vector<Case> cases = {
        {"playMusic_Sound",
         [](SoundManager_Script& s) { s.playMusic_Sound(s.mmSound); },
         {{"menuMusic", ch + "0"}}},
        {"buttonClickSound", [](SoundManager_Script& s) { s.buttonClickSound(); }, {{"click", ch + "2"}}},
        {"CoinsSound", [](SoundManager_Script& s) { s.CoinsSound(); }, {{"coins", ch + "2"}}},
        {"BonusGivenSound", [](SoundManager_Script& s) { s.BonusGivenSound(); }, {{"bonus", ch + "2"}}},
        {"levelFail_Or_CompleteSound",
         [](SoundManager_Script& s) { s.levelFail_Or_CompleteSound(s.levelFail); },
         {{"fail", ch + "3"}}},
        {"RainEffectSounds",
         [](SoundManager_Script& s) { s.RainEffectSounds(); },
         {{"wind", ch + "4"}, {"thunder", ch + "5"}}},
        {"PlayFX_Passed",
         [](SoundManager_Script& s) { s.PlayFX_Passed(clip("bombTick")); },
         {{"bombTick", ch + "6"}}},
    };
    SoundManager_Script& sm = spawnManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // One manager serves all the cases and the trace keeps growing, so only the records past
        // this count belong to the call. Before RainEffectSounds five sounds are recorded, and the
        // slice from index 5 holds just wind and thunder.
        const size_t before = sounds().size();
        c.call(sm);
        const auto all = sounds();
        const std::vector<std::pair<std::string, std::string>> played(all.begin() + long(before), all.end());
        EXPECT_EQ(played, c.played);
    }
    // The passed clip stays set on the channel after playing.
    EXPECT_EQ(channelOf(sm, 6).clip.name, "bombTick");
    EXPECT_FALSE(channelOf(sm, 1).isPlaying());  // channel 1 is not the code's
}

TEST_F(SoundManagerChannels, StopsSilenceTheirChannelsAndResumePlaysTheMusicAgain) {
    SoundManager_Script& sm = spawnManager();
    // A looping channel does not run out by itself, so silence further down can come only from the
    // matching stop.
    for (size_t i : {0, 3, 4, 5}) channelOf(sm, i).loop = true;
    sm.playMusic_Sound(sm.gpSound);
    sm.levelFail_Or_CompleteSound(sm.levelComplete);
    sm.RainEffectSounds();

    sm.gp_Sound_Stop();
    EXPECT_FALSE(channelOf(sm, 0).isPlaying());
    // Stopping the music must leave the level's end sound alone.
    EXPECT_TRUE(channelOf(sm, 3).isPlaying());
    sm.Stop_levelFail_Or_CompleteSound();
    EXPECT_FALSE(channelOf(sm, 3).isPlaying());
    sm.StopRainEffectSounds();
    EXPECT_FALSE(channelOf(sm, 4).isPlaying());
    EXPECT_FALSE(channelOf(sm, 5).isPlaying());

    // No clip is passed: the channel still holds the one given to playMusic_Sound. The last record
    // before this was the thunder, so finding gameplayMusic at the back proves that resuming
    // started it anew.
    sm.gp_Sound_Resume();
    EXPECT_TRUE(channelOf(sm, 0).isPlaying());
    EXPECT_EQ(sounds().back(),
              (std::pair<std::string, std::string>{"gameplayMusic", "/SoundManager/Channel0"}));
}

TEST_F(SoundManagerChannels, AButtonPressCutsOffTheCoinTick) {
    // The lengths make the two outcomes differ. The tick has 4.8 of its 5 seconds left when the
    // button is pressed, and the click ends 0.2 seconds later. After 0.3 seconds the channel is
    // silent only if the click replaced the tick instead of playing over it.
    setClipLength("coins", 5.0);
    setClipLength("click", 0.2);
    SoundManager_Script& sm = spawnManager();
    sm.CoinsSound();
    frames(2);
    sm.buttonClickSound();
    EXPECT_EQ(channelOf(sm, 2).clip.name, "click");
    frames(3);  // long past the click, well inside what was left of the tick
    EXPECT_FALSE(channelOf(sm, 2).isPlaying());
}

TEST_F(SoundManagerChannels, AManagerWithoutSomeChannelsPlaysTheOthersAndSaysSoOnce) {
    SoundManager_Script& sm = spawnManager(3);  // children 0 to 2 only
    // Called twice on purpose: both calls miss children 4 and 5, yet the log line for child 4 may
    // appear once only.
    sm.RainEffectSounds();
    sm.RainEffectSounds();
    // The effects volume also goes to channels 3 and 6, which are absent here; it must still reach
    // channel 2.
    sm.set_AudioListinerVolume(0.5f);
    sm.buttonClickSound();

    // An operation whose channel is missing leaves no sound record at all.
    EXPECT_EQ(sounds(),
              (std::vector<std::pair<std::string, std::string>>{{"click", "/SoundManager/Channel2"}}));
    EXPECT_FLOAT_EQ(channelOf(sm, 2).volume, 0.5f);
    int child4Lines = 0;
    for (const auto& r : trace.records()) {
        if (r.kind == "log" && r.name.find("no AudioSource on child 4") != std::string::npos) ++child4Lines;
    }
    EXPECT_EQ(child4Lines, 1);
}

// ---- volumes --------------------------------------------------------------------------------------------

using SoundManagerVolumes = SoundManagerFixture;

TEST_F(SoundManagerVolumes, TheMenuAppliesTheSavedVolumesToChannelsAndSliders) {
    // An empty optional means the key is not saved. The last three numbers are the expected
    // volumes of the effects channels, the music channel and the two ambience channels, the last
    // being half the music: 0.8 gives 0.4.
    struct Case {
        const char* name;
        std::optional<float> savedFx, savedMusic;
        float fx, music, ambience;
    };
    // Out-of-range values are clamped, 7 to 1 and -3 to 0. Not-a-number needs its own row because
    // every ordered comparison with it is false, so a range check alone may let it through.
    const std::vector<Case> cases = {
        {"nothing saved: both at full volume", {}, {}, 1.0f, 1.0f, 0.5f},
        {"music 0.6: ambience at half of it", {}, 0.6f, 1.0f, 0.6f, 0.3f},
        {"both saved", 0.2f, 0.8f, 0.2f, 0.8f, 0.4f},
        {"silenced", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"damaged values fall back into range", 7.0f, -3.0f, 1.0f, 0.0f, 0.0f},
        {"a value that is not a number is full volume", std::numeric_limits<float>::quiet_NaN(),
         std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 0.5f},
    };
    SoundManager_Script& sm = spawnManager();
    Slider& fxSlider = spawnSlider("Effects");
    Slider& musicSlider = spawnSlider("Music");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a row with an empty optional would read the value saved by the row before.
        clearPrefs();
        if (c.savedFx) prefs().setFloat(MyGameConstants::fxVolume, *c.savedFx);
        if (c.savedMusic) prefs().setFloat(MyGameConstants::musicVolume, *c.savedMusic);
        // No row expects 0.25 on a channel or 0.5 on a slider, so a volume that was not applied
        // shows up. The first two rows both expect effects at 1.0, and a leftover would otherwise
        // pass.
        for (size_t i = 0; i < 7; ++i) channelOf(sm, i).volume = 0.25f;
        fxSlider.setValueWithoutNotify(0.5f);
        musicSlider.setValueWithoutNotify(0.5f);

        loadVolumesAsTheMenuDoes(sm, &fxSlider, &musicSlider);

        for (size_t i : {2, 3, 6}) EXPECT_FLOAT_EQ(channelOf(sm, i).volume, c.fx) << "channel " << i;
        EXPECT_FLOAT_EQ(channelOf(sm, 0).volume, c.music);
        EXPECT_FLOAT_EQ(channelOf(sm, 4).volume, c.ambience);
        EXPECT_FLOAT_EQ(channelOf(sm, 5).volume, c.ambience);
        EXPECT_FLOAT_EQ(channelOf(sm, 1).volume, 0.25f);  // follows neither volume
        EXPECT_FLOAT_EQ(fxSlider.value, c.fx);
        EXPECT_FLOAT_EQ(musicSlider.value, c.music);
        // The combat's sounds do not pass through the manager: the effects volume reaches them on the
        // world bus.
        EXPECT_FLOAT_EQ(busVolume(AudioBus::World), c.fx);
    }
    // Each channel plays on its bus of the desktop's mix.
    for (size_t i = 0; i < 7; ++i) {
        // Music and both ambience channels share the music bus. Channel 1 sits on the interface
        // bus although neither saved volume reaches it.
        const AudioBus want = i == 0 || i == 4 || i == 5 ? AudioBus::Music : AudioBus::Interface;
        EXPECT_EQ(channelOf(sm, i).bus, want) << "channel " << i;
    }
    setBusVolume(AudioBus::World, 1);
    // Loading is not a change: nothing was saved back.
    clearPrefs();
    loadVolumesAsTheMenuDoes(sm, &fxSlider, &musicSlider);
    // The default is used for the channels and sliders but must not be written, so the keys stay
    // absent after loading.
    EXPECT_FALSE(prefs().hasKey(MyGameConstants::fxVolume));
    EXPECT_FALSE(prefs().hasKey(MyGameConstants::musicVolume));
}

TEST_F(SoundManagerVolumes, MovingASliderAppliesAndSavesItsValue) {
    SoundManager_Script& sm = spawnManager();
    Slider& fxSlider = spawnSlider("Effects");
    Slider& musicSlider = spawnSlider("Music");
    // The listener names its operation by string and carries no argument, so changeVolume takes
    // the value from the slider held in volumeSilder. The sliders must therefore be handed over
    // before one is moved.
    fxSlider.onValueChanged.list.push_back({Ref<Component>(&sm), "changeVolume", std::nullopt});
    musicSlider.onValueChanged.list.push_back({Ref<Component>(&sm), "changeMusic_Vol", std::nullopt});
    loadVolumesAsTheMenuDoes(sm, &fxSlider, &musicSlider);

    // Unlike setValueWithoutNotify, this runs the listener, which applies the value to the
    // channels and saves it.
    fxSlider.setValue(0.4f);
    musicSlider.setValue(0.6f);

    for (size_t i : {2, 3, 6}) EXPECT_FLOAT_EQ(channelOf(sm, i).volume, 0.4f) << "channel " << i;
    EXPECT_FLOAT_EQ(channelOf(sm, 0).volume, 0.6f);
    // Half of the music's 0.6, as when loading.
    EXPECT_FLOAT_EQ(channelOf(sm, 4).volume, 0.3f);
    EXPECT_FLOAT_EQ(channelOf(sm, 5).volume, 0.3f);
    // The fallback of -1 is no valid volume, so a key that was never written fails the check.
    EXPECT_FLOAT_EQ(prefs().getFloat(MyGameConstants::fxVolume, -1), 0.4f);
    EXPECT_FLOAT_EQ(prefs().getFloat(MyGameConstants::musicVolume, -1), 0.6f);
    // Each slider moves only its own volume.
    fxSlider.setValue(0.9f);
    EXPECT_FLOAT_EQ(channelOf(sm, 0).volume, 0.6f);
    EXPECT_FLOAT_EQ(prefs().getFloat(MyGameConstants::musicVolume, -1), 0.6f);
}

TEST_F(SoundManagerVolumes, AChangeWithoutItsSliderLogsAndChangesNothing) {
    SoundManager_Script& sm = spawnManager();
    Slider& fxSlider = spawnSlider("Effects");
    Slider& musicSlider = spawnSlider("Music");
    // Both differ from the default of 1.0, so falling back to the default would be noticed as well
    // as any other change.
    prefs().setFloat(MyGameConstants::fxVolume, 0.7f);
    prefs().setFloat(MyGameConstants::musicVolume, 0.8f);
    loadVolumesAsTheMenuDoes(sm, &fxSlider, &musicSlider);
    // The menu scene, and its sliders with it, went away.
    engine.destroy(&fxSlider.entity());
    engine.destroy(&musicSlider.entity());
    // Destruction is deferred, so a frame has to pass before the manager's references to the
    // sliders read as empty.
    frames(1);
    ASSERT_FALSE(sm.volumeSilder);
    ASSERT_FALSE(sm.musicSilder);

    // With its slider gone each operation has no value to read; it must log and leave both the
    // channel and the saved value as they were.
    sm.changeVolume();
    sm.changeMusic_Vol();

    EXPECT_TRUE(logged("changeVolume: no effects slider"));
    EXPECT_TRUE(logged("changeMusic_Vol: no music slider"));
    EXPECT_FLOAT_EQ(channelOf(sm, 2).volume, 0.7f);
    EXPECT_FLOAT_EQ(channelOf(sm, 0).volume, 0.8f);
    EXPECT_FLOAT_EQ(prefs().getFloat(MyGameConstants::fxVolume, -1), 0.7f);
    EXPECT_FLOAT_EQ(prefs().getFloat(MyGameConstants::musicVolume, -1), 0.8f);
}

// ---- registration ---------------------------------------------------------------------------------------

using SoundManagerRegistration = SoundManagerFixture;

TEST_F(SoundManagerRegistration, TheNewestManagerWinsAndSurvivesSceneLoads) {
    // Scenes are built by code when loaded. The old_ and new_ prefixes let a sound record tell
    // which manager's clips were played.
    engine.setScene(1, std::make_unique<CodeScene>("menu", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&buildManager(en, "OldManager", 7, "old_").entity());
                    }));
    engine.setScene(2, std::make_unique<CodeScene>("gameplay", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&en.createEntity("Level"));
                    }));
    engine.setScene(3, std::make_unique<CodeScene>("other", [](Engine& en, std::vector<Entity*>& roots) {
                        roots.push_back(&buildManager(en, "NewManager", 7, "new_").entity());
                    }));

    ASSERT_TRUE(engine.loadSceneNow(1));
    SoundManager_Script* old = SoundManager_Script::instance.get();
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->entity().name(), "OldManager");
    // A reference that turns empty when the entity is destroyed; the plain pointer to the old
    // manager could not be asked that.
    const EntityRef oldEntity = old->entity().ref();
    AudioSource& oldMusic = channelOf(*old, 0);
    // Looping carries the music across the frames below, so its falling silent means the manager
    // was replaced.
    oldMusic.loop = true;
    old->playMusic_Sound(old->mmSound);

    // A scene without a manager keeps the old one, still playing.
    engine.loadScene(2);
    // Unlike loadSceneNow, loadScene needs frames to pass before the new scene is in.
    frames(2);
    EXPECT_EQ(SoundManager_Script::instance.get(), old);
    EXPECT_TRUE(oldMusic.isPlaying());

    // A scene with its own manager replaces it; the old music stops with it at once.
    engine.loadScene(3);
    // Exactly one frame: the new manager is registered by then, while the old entity still exists
    // and oldMusic may still be read. After the next frame that reference is dangling.
    frames(1);
    SoundManager_Script* newest = SoundManager_Script::instance.get();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->entity().name(), "NewManager");
    ASSERT_TRUE(oldEntity);  // its destruction is deferred to the end of the next frame
    EXPECT_FALSE(oldMusic.isPlaying());
    frames(1);
    EXPECT_FALSE(oldEntity);

    // And the newest outlives the next load in turn.
    engine.loadScene(2);
    frames(2);
    EXPECT_EQ(SoundManager_Script::instance.get(), newest);
    // Playing through the survivor shows that its channels and clips came through the load with
    // it, not just the registered pointer.
    newest->buttonClickSound();
    EXPECT_EQ(sounds().back(), (std::pair<std::string, std::string>{"new_click", "/NewManager/Channel2"}));
}

TEST_F(SoundManagerRegistration, ASecondManagerOnTheSameEntityReplacesOnlyTheOlderComponent) {
    SoundManager_Script& first = spawnManager();
    Entity& shared = first.entity();
    // Tracks the older component's end, since the plain reference to it must not be used after the
    // frame below.
    const Ref<SoundManager_Script> older = &first;
    auto& second = shared.add<SoundManager_Script>();
    // Only the clip this test plays is set on the second manager.
    second.buttonClick = clip("secondClick");
    frames(1);
    EXPECT_FALSE(older);
    EXPECT_EQ(SoundManager_Script::instance.get(), &second);
    EXPECT_EQ(shared.get<SoundManager_Script>(), &second);  // the entity and its channels remain
    // The second manager was given no channels of its own; it plays on the children of the shared
    // entity, so replacing the older component must not take them away.
    second.buttonClickSound();
    EXPECT_EQ(sounds().back(),
              (std::pair<std::string, std::string>{"secondClick", "/SoundManager/Channel2"}));
}

}  // namespace
