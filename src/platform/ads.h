#pragma once
// The ad service: a local, simulated ad network, and the game's thin ad layer in front of it.
//
// Game code talks only to the layer, through ads():
//   ads().showInterstitial(2);
//   ads().rewardedVideoCompleted.subscribe(*this, &MyStoreHandler::rewardedAdCompleted2);  // onEnable
//   ads().rewardedVideoCompleted.unsubscribe(*this);                                      // onDisable
//   ads().showRewardedVideo();
// With no network installed, ads() is an inert layer: every call does nothing and links are empty, so
// game code never tests whether the service exists.
//
// Rewarded-video events. A show queues its events; the network delivers them in its onInput hook of the
// first frame that begins after the show (a show in frame N, or between frames N and N+1, is delivered at
// the start of frame N+1, before any behaviour step of that frame). So a handler never runs inside the
// click that asked for the video, nor inside another behaviour step. Each show raises at most one "shown"
// and one "completed" event; while a video's events are pending, another rewarded request is refused.
// Pending events are dropped when the scene unloads: a reward asked for in a scene that is gone is not
// paid, not even to listeners that survive the load (the wallet).
//
// What is traced (kind "ad"), always what was actually sent to the network:
//   interstitial request      "interstitial P"   P after the every-third rule
//   rewarded, available       "rewarded 4", then "load-rewarded 4" (the next video is loaded)
//   rewarded, unavailable     "load-rewarded 4", then "notice 没有广告视频，请稍后再试。"; no events follow
//   rewarded, already showing nothing sent, nothing traced (a log line says it was refused)
//   banners                   "banner", "hide-banner", "big-banner", "hide-big-banner"
//   icon ads                  "icon P" (with the area), "icon-off P"
//   links and dialogs         "rate-us-link", "more-apps-link", "feedback-email", "exit-dialog"
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/handle.h"

namespace cf {

class AdNetwork;

// Links the ad service hands out; they belong to the build, not to the code.
struct AdSettings {
    std::string rateUsLink;
    std::string moreAppsLink;
};

// A screen area for an icon ad, in canvas units (origin and size of the placement's rectangle).
struct IconArea {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// One event of the ad layer. Listeners are behaviours: a listener that has been destroyed is skipped, so
// a forgotten unsubscribe cannot call into freed memory. One handler per behaviour: subscribing again
// replaces it, so pairing subscribe in onEnable with unsubscribe in onDisable can never pay twice.
// Handlers may subscribe and unsubscribe, also each other, while the event is being raised; a handler
// removed during the raise is not called.
class AdEvent {
  public:
    void subscribe(Behaviour& owner, std::function<void()> handler);
    template <class T>
    void subscribe(T& owner, void (T::*handler)()) {
        T* self = &owner;
        subscribe(static_cast<Behaviour&>(owner), [self, handler] { (self->*handler)(); });
    }
    void unsubscribe(const Behaviour& owner);
    bool subscribed(const Behaviour& owner) const;
    size_t listenerCount() const;  // live listeners

  private:
    friend class AdNetwork;
    friend class AdLayer;
    struct Listener {
        Ref<Behaviour> owner;
        uint64_t serial = 0;
        std::function<void()> handler;
    };
    // Calls each live listener in subscription order; what a handler throws is reported and skipped.
    void raise(const char* eventName);

    std::vector<Listener> listeners_;
    uint64_t nextSerial_ = 1;
    bool inert_ = false;  // the layer without a network ignores subscriptions
};

// The game's thin ad layer: the two placement rules and the events the game listens to.
class AdLayer {
  public:
    static constexpr int kRewardedPlacement = 4;
    static constexpr int kEveryThirdPlacement = 0;
    static constexpr std::string_view kNoVideoNotice = "没有广告视频，请稍后再试。";

    explicit AdLayer(AdNetwork* network);

    // Requests are counted for the run of the program: the 3rd, 6th, ... request goes out with placement 0
    // and the count starts again; every other request keeps its placement.
    void showInterstitial(int placement);
    // Always placement 4. Shown when one is available (and the next one is loaded); otherwise one is loaded
    // and the platform shows the no-video notice. Results arrive through the two events below.
    void showRewardedVideo();
    AdEvent rewardedVideoCompleted;  // watched to the end
    AdEvent rewardedVideoShown;      // started; a video closed early raises this one only

    void showBanner();
    void hideBanner();
    void showBigBanner();  // the large banner, at the right side of the screen
    void hideBigBanner();
    void showIconAd(int placement, IconArea area = {});
    void hideIconAd(int placement);
    std::string rateUsLink();    // the page to open; empty without a network
    std::string moreAppsLink();  // likewise
    void feedbackEmail();        // a new feedback e-mail with an empty recipient
    void exitDialog();           // the platform's exit-confirmation dialog

    bool inert() const { return network_ == nullptr; }
    int interstitialCount() const { return interstitialCount_; }  // requests since the last placement-0 one

  private:
    AdNetwork* network_;
    int interstitialCount_ = 0;
};

// The simulated network, a system of the engine: engine.addSystem<AdNetwork>(settings). The most recently
// installed one serves ads() until it is destroyed.
class AdNetwork : public System {
  public:
    // Outcome of the rewarded videos shown from now on; decided when a video is shown.
    enum class RewardedMode { Complete, Close, Unavailable };

    explicit AdNetwork(AdSettings settings = {});
    ~AdNetwork() override;
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    AdLayer& layer() { return layer_; }

    // Scenario words: "complete" (videos available; a shown video raises shown then completed), "close"
    // (shown only: closed early), "unavailable" (no video: the notice path), "available" (videos available
    // again, completed outcome). False for any other word, with nothing changed.
    bool scenarioCommand(std::string_view word);
    void setRewardedMode(RewardedMode mode) { mode_ = mode; }
    RewardedMode rewardedMode() const { return mode_; }

    // What the layer sends. Each one is traced as the request it is.
    void showInterstitial(int placement);
    bool rewardedVideoAvailable(int placement) const;
    bool rewardedVideoShowing() const { return showing_; }  // shown, its events not yet delivered
    bool showRewardedVideo(int placement);                  // refused (false) while one is showing
    void loadRewardedVideo(int placement);
    void showNotice(std::string_view text);
    void showBanner();
    void hideBanner();
    void showBigBanner();
    void hideBigBanner();
    void showIconAd(int placement, IconArea area);
    void hideIconAd(int placement);
    std::string rateUsLink();
    std::string moreAppsLink();
    void feedbackEmail();
    void showExitDialog();
    // The player's answer to the exit dialog; yes asks the engine to quit.
    void answerExitDialog(bool quit);

    // On screen (the desktop): a person watches. A rewarded video raises "shown" when it starts and
    // "completed" only once the person watched it to the end (finishRewardedVideo(true)); closed early
    // (false), nothing more is raised. Interstitials stay until closed; notices stay a moment. The
    // scenario words still decide availability.
    //
    // While a card is up (a rewarded video, an interstitial, the exit dialog) the engine's clock is held
    // (Engine::holdTime): the level stands still under it, and goes on where it was when the last closes.
    void setOnScreen(bool on) { onScreen_ = on; }
    bool onScreen() const { return onScreen_; }
    // Banners, icon ads and interstitial cards drawn on screen (the desktop's "--ads simulated"). Off, their
    // requests are traced and their state kept all the same, but no card opens and nothing covers the
    // game. Rewarded videos show either way: rewards depend on them.
    void setDisplayAds(bool on) { displayAds_ = on; }
    bool displayAds() const { return displayAds_; }
    bool cardOpen() const { return onScreen_ && (rewardedCard_ || interstitialCards_ > 0 || exitDialog_); }
    bool rewardedVideoOnScreen() const { return rewardedCard_; }
    void finishRewardedVideo(bool watchedToEnd);
    int interstitialsOnScreen() const { return interstitialCards_; }
    void closeInterstitial();
    const std::string& lastNotice() const { return notice_; }
    uint64_t noticeSerial() const { return noticeSerial_; }  // grows with every notice
    const std::map<int, IconArea>& iconAds() const { return icons_; }

    // What is on screen.
    bool bannerVisible() const { return banner_; }
    bool bigBannerVisible() const { return bigBanner_; }
    bool iconAdVisible(int placement) const { return icons_.count(placement) != 0; }
    bool exitDialogOpen() const { return exitDialog_; }
    size_t pendingEvents() const { return pending_.size(); }

    void onInput() override;
    void onSceneUnloading() override;

  private:
    enum class EventKind { Shown, Completed };
    struct Pending {
        EventKind kind;
        uint64_t queuedInFrame;
    };

    AdSettings settings_;
    AdLayer layer_{this};
    RewardedMode mode_ = RewardedMode::Complete;
    std::vector<Pending> pending_;
    std::map<int, IconArea> icons_;
    bool showing_ = false;
    void holdClock();  // the engine's clock held exactly while a card is up

    bool onScreen_ = false;
    bool displayAds_ = true;
    bool rewardedCard_ = false;
    int interstitialCards_ = 0;
    std::string notice_;
    uint64_t noticeSerial_ = 0;
    bool banner_ = false;
    bool bigBanner_ = false;
    bool exitDialog_ = false;
};

// The layer of the installed network, or an inert one.
AdLayer& ads();

}  // namespace cf
