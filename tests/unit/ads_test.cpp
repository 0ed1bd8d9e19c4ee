// The simulated ad network and the game's ad layer: placement rules, rewarded-video events and their
// delivery, the scenario words, and what reaches the trace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/trace.h"

using namespace cf;

namespace {

using V = std::vector<std::string>;
// The notice is expected among the "ad" records. Its text comes from the layer's own constant, so
// rewording the notice does not break these tests.
const std::string kNotice = "notice " + std::string(AdLayer::kNoVideoNotice);

// Global because components and lambdas write to it without a reference to the test. It outlives
// each test, so the fixture's SetUp empties it, and a test without the fixture that reads it has
// to clear it itself.
std::vector<std::string> g_events;  // what the listeners and probes saw, in order

// Listens to both rewarded events while enabled, as the game's scripts do.
class AdListener : public Behaviour {
  public:
    CF_COMPONENT(AdListener);
    std::string label = "l";
    bool throwOnCompleted = false;
    // Completed is subscribed first on purpose or not, but the order between the two events is
    // unaffected: shown still arrives before completed. Only the order of listeners within one
    // event follows subscription.
    void onEnable() override {
        ads().rewardedVideoCompleted.subscribe(*this, &AdListener::completed);
        ads().rewardedVideoShown.subscribe(*this, &AdListener::shown);
    }
    // Removal goes by listener object, not by handler, so it also drops a lambda that a test
    // subscribed in this listener's name.
    void onDisable() override {
        ads().rewardedVideoCompleted.unsubscribe(*this);
        ads().rewardedVideoShown.unsubscribe(*this);
    }
    // The call is noted before the throw, so a listener that throws still appears in g_events and
    // the tests can see that it was reached.
    void completed() {
        g_events.push_back(label + ".completed");
        if (throwOnCompleted) throw MissingReference("missing reference to an entity");
    }
    void shown() { g_events.push_back(label + ".shown"); }
};

// Asks for a rewarded video from its per-frame step when armed, and notes every per-frame step.
class VideoButton : public Behaviour {
  public:
    CF_COMPONENT(VideoButton);
    int clicks = 0;
    // The "update" entry goes in before the requests, and marks where the behaviour step falls
    // relative to ad events. The loop counts clicks down to zero, so one armed click gives one
    // request however many frames follow.
    void update() override {
        g_events.push_back("update");
        for (; clicks > 0; --clicks) ads().showRewardedVideo();
    }
};

// Member order matters. The trace is built before the engine and destroyed after it, so it is
// there for whatever the engine and the network record. The net reference is to the system added
// to the engine and is good only while that engine lives.
struct AdsFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    AdNetwork& net =
        engine.addSystem<AdNetwork>(AdSettings{"https://example.org/rate", "https://example.org/more"});

    void SetUp() override {
        g_events.clear();
        setLogToStderr(false);
    }
    void TearDown() override { setLogToStderr(true); }

    // Creates and spawns an entity that carries one AdListener. With survive set, the entity is
    // marked to outlast scene loads before it is spawned; otherwise a load takes the listener with
    // it.
    AdListener& listener(const std::string& label, bool survive = false) {
        Entity& e = engine.createEntity(label);
        if (survive) e.keepAcrossLoads();
        auto& l = e.add<AdListener>();
        l.label = label;
        engine.spawn(e);
        return l;
    }
    // Names of the "ad" records traced since the last call.
    V takeAds() {
        V out;
        const auto& r = trace.records();
        // The cursor moves past records of every kind but keeps only the "ad" names, so a second
        // call in a row returns an empty list. Tests also call this just to discard what set-up
        // traced.
        for (; seen_ < r.size(); ++seen_) {
            if (r[seen_].kind == "ad") out.push_back(r[seen_].name);
        }
        return out;
    }
    // Searches the whole trace from its start and ignores the takeAds cursor, so a match may come
    // from any earlier point in the test.
    bool logged(const std::string& part) const {
        for (const auto& r : trace.records()) {
            if (r.kind == "log" && r.name.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Returns the events and empties the list in one step, so each expectation covers only what
    // happened since the previous take.
    static V take() { return std::exchange(g_events, {}); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // The scene's builder adds no entities, so after a load the only ones left are those marked to
    // survive it.
    void addScene(int index) {
        engine.setScene(index, std::make_unique<CodeScene>("scene", [](Engine&, std::vector<Entity*>&) {}));
    }

  private:
    // Index of the first trace record that takeAds has not yet looked at.
    size_t seen_ = 0;
};

using AdsInterstitial = AdsFixture;
using AdsRewarded = AdsFixture;
using AdsEvents = AdsFixture;
using AdsNetwork = AdsFixture;

// The count goes 1, 2, then the third request is sent as 0 and the count starts over. Seven
// requests make two full rounds of three plus one, hence the final count of 1 and the last
// placement 5 sent unchanged.
TEST_F(AdsInterstitial, EveryThirdRequestGoesOutAsPlacementZeroAndTheCountRestarts) {
    struct Case {
        int asked;
        int sent;
    };
    // End of level, pause, level button, menu, end of level, pause, level button.
    const std::vector<Case> run = {{2, 2}, {3, 3}, {5, 0}, {1, 1}, {2, 2}, {3, 0}, {5, 5}};
    V expected;
    for (const Case& c : run) {
        ads().showInterstitial(c.asked);
        expected.push_back("interstitial " + std::to_string(c.sent));
    }
    EXPECT_EQ(takeAds(), expected);
    EXPECT_EQ(ads().interstitialCount(), 1);
}

// Uses both ways of loading, at once with loadSceneNow and at the end of a frame with loadScene.
// Each request is made in a different scene, and the third still goes out as 0, so neither load
// resets the count.
TEST_F(AdsInterstitial, CountLastsForTheRunOfTheProgramAcrossSceneLoads) {
    addScene(1);
    addScene(2);
    ads().showInterstitial(2);
    ASSERT_TRUE(engine.loadSceneNow(1));
    ads().showInterstitial(1);
    engine.loadScene(2);
    frames(1);
    ads().showInterstitial(3);
    EXPECT_EQ(takeAds(), (V{"interstitial 2", "interstitial 1", "interstitial 0"}));
}

TEST_F(AdsRewarded, CompletedVideoRaisesShownThenCompletedAtTheStartOfTheNextFrame) {
    listener("l");
    Entity& b = engine.createEntity("Button");
    auto& button = b.add<VideoButton>();
    engine.spawn(b);
    frames(1);
    // Drops what the set-up frame recorded, including the button's first "update", so the lists
    // below begin with the click.
    take();
    takeAds();

    button.clicks = 1;
    frames(1);  // the click happens inside this frame's per-frame step
    EXPECT_EQ(take(), (V{"update"})) << "no event inside the frame that asked";
    // Showing a video and loading the next one are both traced in the frame that asked; only the
    // events wait for the next frame.
    EXPECT_EQ(takeAds(), (V{"rewarded 4", "load-rewarded 4"}));

    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed", "update"}))
        << "delivered before the frame's behaviour steps";
    frames(3);
    EXPECT_EQ(take(), (V{"update", "update", "update"})) << "delivered once";
}

TEST_F(AdsRewarded, ARequestBetweenFramesIsNeverAnsweredInsideTheCall) {
    listener("l");
    ads().showRewardedVideo();
    EXPECT_TRUE(take().empty());
    // The video counts as showing from the request until its events are delivered, and a further
    // request in that time is refused.
    EXPECT_TRUE(net.rewardedVideoShowing());
    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));
    EXPECT_FALSE(net.rewardedVideoShowing());
}

TEST_F(AdsRewarded, ScenarioWordsDecideTheOutcomeOfTheVideosShownAfterThem) {
    struct Case {
        const char* word;
        V traced;
        V events;
    };
    // The rows depend on their order, because a word stays in force until another replaces it. In
    // the unavailable rows a load is traced and then the notice, with no "rewarded" record;
    // "available" then brings back videos that complete, not the earlier "close".
    const std::vector<Case> cases = {
        {"close", {"rewarded 4", "load-rewarded 4"}, {"l.shown"}},
        {"unavailable", {"load-rewarded 4", kNotice}, {}},
        {"unavailable", {"load-rewarded 4", kNotice}, {}},  // loading does not make one appear
        {"available", {"rewarded 4", "load-rewarded 4"}, {"l.shown", "l.completed"}},
        {"unavailable", {"load-rewarded 4", kNotice}, {}},
        {"complete", {"rewarded 4", "load-rewarded 4"}, {"l.shown", "l.completed"}},
    };
    listener("l");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(net.scenarioCommand(c.word));
        ads().showRewardedVideo();
        // One frame is enough for delivery. The extra two would expose a late or repeated event,
        // and both logs are drained so that no row leaks into the next.
        frames(3);
        EXPECT_EQ(takeAds(), c.traced);
        EXPECT_EQ(take(), c.events);
    }
}

TEST_F(AdsRewarded, OutcomeIsFixedWhenTheVideoIsShown) {
    listener("l");
    ads().showRewardedVideo();
    net.scenarioCommand("close");
    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));
}

// Close is set first because it differs from the starting mode, in which videos complete. A
// refused word that reset the mode would therefore show. Matching is exact: a different case, an
// added letter or a trailing space is refused.
TEST_F(AdsRewarded, UnknownScenarioWordIsRefusedAndChangesNothing) {
    net.scenarioCommand("close");
    for (const char* word : {"", "Complete", "completed", "skip", "complete "}) {
        EXPECT_FALSE(net.scenarioCommand(word)) << word;
    }
    EXPECT_EQ(net.rewardedMode(), AdNetwork::RewardedMode::Close);
}

TEST_F(AdsRewarded, SecondRequestWhileOneIsShowingRaisesNoSecondPair) {
    listener("l");
    ads().showRewardedVideo();
    ads().showRewardedVideo();  // two clicks before the first video's events arrive
    // The refused request leaves no "ad" record, only a line in the log.
    EXPECT_EQ(takeAds(), (V{"rewarded 4", "load-rewarded 4"}));
    EXPECT_TRUE(logged("already showing"));
    frames(3);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));

    // Once its events are in, the next video can be shown.
    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));
}

TEST_F(AdsRewarded, PendingEventsAreDroppedWhenTheSceneUnloads) {
    addScene(1);
    // The listener has to outlast the load. If it were destroyed with the scene, missing events
    // would prove nothing about the network dropping them.
    AdListener& wallet = listener("wallet", /*survive=*/true);  // survives the load, as the wallet does
    auto& button = wallet.entity().add<VideoButton>();
    frames(1);
    take();

    // Asked inside a frame whose end loads a scene: the events were due at the start of the next frame.
    button.clicks = 1;
    // This load waits for the end of the frame, after the button's step has asked for the video.
    // The events are thus already pending when the scene unloads.
    engine.loadScene(1);
    frames(3);
    EXPECT_EQ(take(), (V{"update", "update", "update"}));
    EXPECT_EQ(net.pendingEvents(), 0u);
    EXPECT_FALSE(net.rewardedVideoShowing()) << "a dropped video must not block the next one";

    // Asked between frames, then a load at once.
    ads().showRewardedVideo();
    ASSERT_TRUE(engine.loadSceneNow(1));
    frames(1);
    EXPECT_EQ(take(), (V{"update"}));

    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"wallet.shown", "wallet.completed", "update"}));
    // The first takeAds of this test, so it covers all three videos: each was traced when shown,
    // though only the last had its events delivered.
    EXPECT_EQ(takeAds(), (V{"rewarded 4", "load-rewarded 4", "rewarded 4", "load-rewarded 4", "rewarded 4",
                            "load-rewarded 4"}));
}

TEST_F(AdsEvents, EveryLiveListenerHearsTheEventOnceInSubscriptionOrder) {
    AdListener& menu = listener("menu");
    listener("wallet");
    menu.onEnable();  // subscribing again replaces, never doubles
    ads().showRewardedVideo();
    frames(1);
    // One event reaches all its listeners before the next event starts, so the list is grouped by
    // event. Menu subscribed twice yet is called once and keeps its first place.
    EXPECT_EQ(take(), (V{"menu.shown", "wallet.shown", "menu.completed", "wallet.completed"}));
}

TEST_F(AdsEvents, DisabledOrDestroyedListenersAreNotCalled) {
    AdListener& disabled = listener("disabled");
    AdListener& destroyed = listener("destroyed");
    listener("kept");
    disabled.setEnabled(false);
    engine.destroy(&destroyed.entity());
    frames(1);
    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"kept.shown", "kept.completed"}));
    EXPECT_EQ(ads().rewardedVideoCompleted.listenerCount(), 1u);
}

TEST_F(AdsEvents, ListenerDestroyedWithoutUnsubscribingIsSkipped) {
    // An engine teardown or a script that forgets onDisable leaves the subscription behind.
    Entity& e = engine.createEntity("Forgetful");
    auto& forgetful = e.add<VideoButton>();
    // VideoButton serves only as the owner of the subscription. It has no onDisable, so nothing of
    // its own removes the lambda when the entity is destroyed.
    ads().rewardedVideoCompleted.subscribe(forgetful, [] { g_events.push_back("forgetful"); });
    engine.spawn(e);
    listener("kept");
    engine.destroy(&e);
    frames(1);
    ads().showRewardedVideo();
    frames(1);
    // The single "update" comes from the first frame, which the destroyed entity still lives
    // through. In the second frame it is gone, and its handler is passed over.
    EXPECT_EQ(take(), (V{"update", "kept.shown", "kept.completed"}));
}

TEST_F(AdsEvents, AThrowingHandlerIsReportedAndTheOthersStillRun) {
    listener("first").throwOnCompleted = true;
    listener("second");
    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"first.shown", "second.shown", "first.completed", "second.completed"}));
    EXPECT_TRUE(logged("rewardedVideoCompleted threw"));
}

// Subscribing for a again replaces its own shown handler. As a comes before b, b is disabled while
// its call for the same event is still due, so b hears neither shown nor completed.
TEST_F(AdsEvents, HandlerThatDisablesAnotherListenerStopsItsCall) {
    AdListener& a = listener("a");
    AdListener& b = listener("b");
    // The store pays and closes a screen whose script stops listening.
    ads().rewardedVideoShown.subscribe(a, [&b] {
        g_events.push_back("a.shown");
        b.setEnabled(false);
    });
    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"a.shown", "a.completed"}));
}

TEST_F(AdsEvents, HandlerAskingForAnotherVideoGetsItsEventsAFrameLater) {
    AdListener& l = listener("l");
    int asked = 0;
    ads().rewardedVideoCompleted.subscribe(l, [&] {
        g_events.push_back("l.completed");
        // The counter limits this to one further request; otherwise each completion would ask for
        // another video without end. The first video no longer counts as showing here, so the
        // request is accepted, and its events wait for the next frame instead of joining the
        // current delivery.
        if (asked++ == 0) ads().showRewardedVideo();
    });
    ads().showRewardedVideo();
    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));
    frames(1);
    EXPECT_EQ(take(), (V{"l.shown", "l.completed"}));
    frames(2);
    EXPECT_TRUE(take().empty());
}

// An input system ahead of the network that asks for a video in the frame's input stage.
struct EarlyInput : System {
    bool ask = false;
    void onInput() override {
        // The flag is cleared as it is read, so the request goes out in one frame only.
        if (std::exchange(ask, false)) ads().showRewardedVideo();
    }
};

// Does not use the fixture, which adds its network at construction: here EarlyInput has to be
// added first so that its input stage comes before the network's.
TEST(AdsDelivery, AVideoAskedForInTheInputStageIsAnsweredInTheFollowingFrame) {
    Engine engine;
    auto& early = engine.addSystem<EarlyInput>();
    engine.addSystem<AdNetwork>();
    Entity& e = engine.createEntity("Listener");
    e.add<AdListener>();
    engine.spawn(e);
    g_events.clear();

    early.ask = true;
    engine.frame(1.0 / 60);
    EXPECT_TRUE(g_events.empty()) << "not in the frame whose input stage asked";
    engine.frame(1.0 / 60);
    EXPECT_EQ(g_events, (V{"l.shown", "l.completed"}));
}

TEST_F(AdsNetwork, BannersIconsLinksAndDialogsAreTracedAsSent) {
    ads().showBanner();
    ads().showBigBanner();
    EXPECT_TRUE(net.bannerVisible());
    EXPECT_TRUE(net.bigBannerVisible());
    ads().hideBigBanner();
    ads().hideBanner();
    EXPECT_FALSE(net.bannerVisible());
    EXPECT_FALSE(net.bigBannerVisible());

    ads().showIconAd(7, {10, 20, 64, 32});
    ads().showIconAd(8);
    EXPECT_TRUE(net.iconAdVisible(7));
    ads().hideIconAd(7);
    EXPECT_FALSE(net.iconAdVisible(7));
    EXPECT_TRUE(net.iconAdVisible(8));

    // Asking for a link is itself traced, which is why the two link names appear in the list
    // below.
    EXPECT_EQ(ads().rateUsLink(), "https://example.org/rate");
    EXPECT_EQ(ads().moreAppsLink(), "https://example.org/more");
    ads().feedbackEmail();
    ads().exitDialog();
    EXPECT_EQ(takeAds(),
              (V{"banner", "big-banner", "hide-big-banner", "hide-banner", "icon 7", "icon 8", "icon-off 7",
                 "rate-us-link", "more-apps-link", "feedback-email", "exit-dialog"}));

    // takeAds only moved its cursor, so the records are still there to search. The pointer stays
    // good because nothing is traced between here and its last use.
    const TraceRecord* icon = nullptr;
    for (const auto& r : trace.records()) {
        if (r.name == "icon 7") icon = &r;
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->extra.at("area"), nlohmann::json::parse("[10.0, 20.0, 64.0, 32.0]"));
}

// On screen, every card holds the level's clock until the last one closes, and the game's time scale is
// what it was; interstitials without display ads (the desktop's default) are traced but open no card; off
// screen (headless) nothing ever holds the clock, whatever is asked.
TEST_F(AdsNetwork, CardsOnScreenHoldTheClockUntilTheLastClosesAndHeadlessNothingDoes) {
    // A scale other than 1 lets the end of the test tell a restored scale from one merely reset.
    engine.setTimeScale(0.5);
    ads().exitDialog();
    ads().showInterstitial(2);
    frames(2);
    EXPECT_FALSE(engine.timeHeld()) << "off screen";
    // Closes the dialog opened off screen, so that no card is left open when the network goes on
    // screen.
    net.answerExitDialog(false);

    net.setOnScreen(true);
    net.setDisplayAds(false);
    ads().showInterstitial(2);
    EXPECT_EQ(net.interstitialsOnScreen(), 0);
    EXPECT_FALSE(engine.timeHeld());
    EXPECT_EQ(takeAds().back(), "interstitial 2");

    net.setDisplayAds(true);
    ads().showInterstitial(2);
    // Two cards are now up together, so closing one must not release the clock.
    ads().showRewardedVideo();
    ASSERT_TRUE(engine.timeHeld());
    frames(1);  // the frame after the hold began
    const double t = engine.time().time;
    const uint64_t steps = engine.time().physicsSteps;
    frames(30);
    EXPECT_EQ(engine.time().time, t);
    EXPECT_EQ(engine.time().physicsSteps, steps);
    net.finishRewardedVideo(false);
    EXPECT_TRUE(engine.timeHeld()) << "the interstitial is still up";
    net.closeInterstitial();
    EXPECT_FALSE(engine.timeHeld());
    EXPECT_EQ(engine.time().timeScale, 0.5);
    frames(1);
    // Time goes on from t with no catching up for the held frames: one frame of 1/60 s at scale
    // 0.5 adds 1/120 s.
    EXPECT_DOUBLE_EQ(engine.time().time, t + 0.5 / 60);
}

TEST_F(AdsNetwork, ExitDialogQuitsOnlyWhenConfirmed) {
    ads().exitDialog();
    ASSERT_TRUE(net.exitDialogOpen());
    net.answerExitDialog(false);
    EXPECT_FALSE(net.exitDialogOpen());
    EXPECT_FALSE(engine.quitRequested());
    net.answerExitDialog(true);  // no dialog open: nothing to confirm
    EXPECT_FALSE(engine.quitRequested());
    ads().exitDialog();
    net.answerExitDialog(true);
    EXPECT_TRUE(engine.quitRequested());
}

// No network is added, so ads() gives the inert layer. Three interstitials are asked for because
// that would complete a full round on a live network. The listener's onEnable still calls
// subscribe, which keeps nothing.
TEST(AdsInert, WithoutANetworkEveryCallDoesNothing) {
    Trace trace{"", true};
    Engine engine;
    Entity& e = engine.createEntity("Listener");
    auto& l = e.add<AdListener>();
    engine.spawn(e);
    g_events.clear();

    ASSERT_TRUE(ads().inert());
    for (int i = 0; i < 3; ++i) ads().showInterstitial(2);
    ads().showRewardedVideo();
    ads().showBanner();
    ads().showIconAd(1);
    ads().exitDialog();
    EXPECT_EQ(ads().rateUsLink(), "");
    EXPECT_EQ(ads().moreAppsLink(), "");
    engine.frame(1.0 / 60);
    EXPECT_TRUE(trace.records().empty());
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(ads().rewardedVideoCompleted.subscribed(l)) << "the inert layer keeps no listeners";
}

// A network serves from its construction, without being added to an engine. The inner block ends
// the newer one's life, which hands ads() back to the older; destroying that one leaves the inert
// layer.
TEST(AdsInert, TheNewestInstalledNetworkServesAndAnOlderOneTakesOverWhenItGoes) {
    Trace trace{"", true};
    Engine engine;
    auto older = std::make_unique<AdNetwork>();
    {
        AdNetwork newer;
        EXPECT_EQ(&ads(), &newer.layer());
    }
    EXPECT_EQ(&ads(), &older->layer());
    older.reset();
    EXPECT_TRUE(ads().inert());
}

}  // namespace
