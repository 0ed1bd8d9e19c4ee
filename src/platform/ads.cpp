/*
 * Carries ad requests from game code to the newest registered network and brings rewarded-video
 * results back as events. A request enters through the AdLayer that ads() returns, which applies
 * the placement and availability rules and then calls its AdNetwork, or does nothing without one.
 * The network traces the request, updates its on-screen state and queues video events in pending_.
 * onInput raises those events on layer_ in a later frame, so a handler does not run inside the
 * call that asked for the video. Changes to what is on screen go through holdClock, which holds or
 * releases the engine's time.
 */
#include "platform/ads.h"

#include <algorithm>

#include "platform/input_tap.h"
#include "platform/installed.h"
#include "platform/log.h"
#include "platform/trace.h"

namespace cf {

namespace {
Installed<AdNetwork> g_networks;

void traceAd(const std::string& name, nlohmann::json extra = nullptr) {
    traceEmit("ad", name, std::move(extra));
}
std::string withPlacement(const char* what, int placement) {
    return std::string(what) + " " + std::to_string(placement);
}
}  // namespace

// ---- AdEvent ---------------------------------------------------------------------------------------------

void AdEvent::subscribe(Behaviour& owner, std::function<void()> handler) {
    // An inert event or an empty handler is dropped without a listener being recorded, so an owner
    // that subscribes to the inert layer is not carried over to a network registered later.
    if (inert_ || !handler) return;
    // Listeners whose behaviour is gone would only grow the list.
    std::erase_if(listeners_, [](const Listener& l) { return !l.owner; });
    const uint64_t serial = nextSerial_++;
    // One entry per behaviour: subscribing again replaces the handler in its old position but
    // gives it a new serial. If that happens during raise, the old serial is no longer found and
    // the new handler waits for the next raise.
    for (Listener& l : listeners_) {
        if (l.owner == &owner) {
            l.serial = serial;
            l.handler = std::move(handler);
            return;
        }
    }
    listeners_.push_back({Ref<Behaviour>(&owner), serial, std::move(handler)});
}

void AdEvent::unsubscribe(const Behaviour& owner) {
    std::erase_if(listeners_, [&](const Listener& l) { return !l.owner || l.owner.get() == &owner; });
}

bool AdEvent::subscribed(const Behaviour& owner) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const Listener& l) { return l.owner && l.owner.get() == &owner; });
}

size_t AdEvent::listenerCount() const {
    return size_t(
        std::count_if(listeners_.begin(), listeners_.end(), [](const Listener& l) { return bool(l.owner); }));
}

void AdEvent::raise(const char* eventName) {
    // Handlers change the list (a handler disables a screen whose script unsubscribes): walk a snapshot of
    // serials and look each one up again just before calling it.
    std::vector<uint64_t> serials;
    serials.reserve(listeners_.size());
    for (const Listener& l : listeners_) serials.push_back(l.serial);
    for (uint64_t serial : serials) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [&](const Listener& l) { return l.serial == serial; });
        // A missing serial means the listener unsubscribed or resubscribed after the snapshot was
        // taken, so it is skipped. Listeners added during the walk are not in the snapshot either.
        if (it == listeners_.end()) continue;
        Behaviour* owner = it->owner.get();
        if (!owner) continue;
        std::function<void()> handler = it->handler;  // the list may reallocate during the call
        if (Engine* e = currentEngine()) {
            e->guarded(*owner, eventName, handler);
        } else {
            handler();
        }
    }
}

// ---- AdLayer ---------------------------------------------------------------------------------------------

AdLayer::AdLayer(AdNetwork* network) : network_(network) {
    rewardedVideoCompleted.inert_ = network == nullptr;
    rewardedVideoShown.inert_ = network == nullptr;
}

void AdLayer::showInterstitial(int placement) {
    if (!network_) return;
    // The count belongs to this layer: requests 1 and 2 keep the caller's placement, request 3 is
    // switched to kEveryThirdPlacement and resets the count, so request 4 again keeps its own.
    if (++interstitialCount_ == 3) {
        interstitialCount_ = 0;
        placement = kEveryThirdPlacement;
    }
    network_->showInterstitial(placement);
}

void AdLayer::showRewardedVideo() {
    if (!network_) return;
    if (network_->rewardedVideoShowing()) {
        // The video on screen covers the game; a second request (two clicks in one frame) would pay twice.
        logLine("ads: a rewarded video is already showing; request ignored");
        return;
    }
    // When a video is available, the next load is requested right after showing it. When none is,
    // the player gets a notice and the load gives a later press a chance.
    if (network_->rewardedVideoAvailable(kRewardedPlacement)) {
        network_->showRewardedVideo(kRewardedPlacement);
        network_->loadRewardedVideo(kRewardedPlacement);
    } else {
        network_->loadRewardedVideo(kRewardedPlacement);
        network_->showNotice(kNoVideoNotice);
    }
}

void AdLayer::showBanner() {
    if (network_) network_->showBanner();
}
void AdLayer::hideBanner() {
    if (network_) network_->hideBanner();
}
void AdLayer::showBigBanner() {
    if (network_) network_->showBigBanner();
}
void AdLayer::hideBigBanner() {
    if (network_) network_->hideBigBanner();
}
void AdLayer::showIconAd(int placement, IconArea area) {
    if (network_) network_->showIconAd(placement, area);
}
void AdLayer::hideIconAd(int placement) {
    if (network_) network_->hideIconAd(placement);
}
std::string AdLayer::rateUsLink() {
    return network_ ? network_->rateUsLink() : std::string();
}
std::string AdLayer::moreAppsLink() {
    return network_ ? network_->moreAppsLink() : std::string();
}
void AdLayer::feedbackEmail() {
    if (network_) network_->feedbackEmail();
}
void AdLayer::exitDialog() {
    if (network_) network_->showExitDialog();
}

// Resolved anew on each call, because registering or destroying a network changes the answer; a
// reference kept across such a change may point to the wrong layer.
AdLayer& ads() {
    static AdLayer inert{nullptr};
    AdNetwork* n = g_networks.newest();
    return n ? n->layer() : inert;
}

// ---- AdNetwork -------------------------------------------------------------------------------------------

AdNetwork::AdNetwork(AdSettings settings) : settings_(std::move(settings)) {
    g_networks.add(this);
}

AdNetwork::~AdNetwork() {
    g_networks.remove(this);
}

// Sets how later rewarded requests behave; events already queued stay as they are. An unknown word
// returns false before the input tap hears of it.
bool AdNetwork::scenarioCommand(std::string_view word) {
    if (word == "complete" || word == "available") {
        mode_ = RewardedMode::Complete;
    } else if (word == "close") {
        mode_ = RewardedMode::Close;
    } else if (word == "unavailable") {
        mode_ = RewardedMode::Unavailable;
    } else {
        return false;
    }
    if (InputTap* tap = outsideInputTap()) tap->adCommand(word);
    return true;
}

void AdNetwork::showInterstitial(int placement) {
    traceAd(withPlacement("interstitial", placement));
    // Cards are counted, not flagged: two interstitials in a row need two calls to
    // closeInterstitial. Off screen, or with display ads off, the request is only traced.
    if (onScreen_ && displayAds_) ++interstitialCards_;
    holdClock();
}

bool AdNetwork::rewardedVideoAvailable(int) const {
    return mode_ != RewardedMode::Unavailable;
}

bool AdNetwork::showRewardedVideo(int placement) {
    if (showing_ || !rewardedVideoAvailable(placement)) {
        logf("ads: rewarded video at placement {} not shown ({})", placement,
             showing_ ? "one is already showing" : "none available");
        return false;
    }
    traceAd(withPlacement("rewarded", placement));
    const Engine* e = currentEngine();
    const uint64_t frame = e ? e->time().frameCount : 0;
    // Shown is queued before Completed, and onInput keeps that order. Off screen, Complete mode
    // queues both for the same frame, while Close mode queues Shown alone, so no reward follows.
    pending_.push_back({EventKind::Shown, frame});
    if (onScreen_) {
        rewardedCard_ = true;  // the person decides: watched to the end, or closed early
        holdClock();
    } else if (mode_ == RewardedMode::Complete) {
        pending_.push_back({EventKind::Completed, frame});
    }
    showing_ = true;
    return true;
}

void AdNetwork::finishRewardedVideo(bool watchedToEnd) {
    // Without an open card there is nothing to finish, so a second answer to the same video cannot
    // queue a second Completed.
    if (!rewardedCard_) return;
    if (InputTap* tap = outsideInputTap()) tap->adCommand(watchedToEnd ? "watched" : "closed early");
    rewardedCard_ = false;
    if (watchedToEnd) {
        const Engine* e = currentEngine();
        pending_.push_back({EventKind::Completed, e ? e->time().frameCount : 0});
    } else {
        logLine("ads: rewarded video closed early; no reward");
    }
    // If the card closes in the frame it opened, Shown is still queued; showing_ then stays true
    // and refuses another video until onInput delivers it.
    showing_ = !pending_.empty();
    holdClock();
}

void AdNetwork::closeInterstitial() {
    if (interstitialCards_ == 0) return;
    if (InputTap* tap = outsideInputTap()) tap->adCommand("interstitial closed");
    --interstitialCards_;
    holdClock();
}

void AdNetwork::holdClock() {
    if (Engine* e = currentEngine()) e->holdTime(cardOpen());
}

void AdNetwork::loadRewardedVideo(int placement) {
    traceAd(withPlacement("load-rewarded", placement));
}

void AdNetwork::showNotice(std::string_view text) {
    traceAd("notice " + std::string(text));
    notice_ = std::string(text);
    // Changes even when the text is the same, so a repeated notice can be told from the previous
    // one.
    ++noticeSerial_;
}

void AdNetwork::showBanner() {
    banner_ = true;
    traceAd("banner");
}
void AdNetwork::hideBanner() {
    banner_ = false;
    traceAd("hide-banner");
}
void AdNetwork::showBigBanner() {
    bigBanner_ = true;
    traceAd("big-banner");
}
void AdNetwork::hideBigBanner() {
    bigBanner_ = false;
    traceAd("hide-big-banner");
}

void AdNetwork::showIconAd(int placement, IconArea area) {
    icons_[placement] = area;
    traceAd(withPlacement("icon", placement), {{"area", {area.x, area.y, area.width, area.height}}});
}

void AdNetwork::hideIconAd(int placement) {
    icons_.erase(placement);
    traceAd(withPlacement("icon-off", placement));
}

std::string AdNetwork::rateUsLink() {
    traceAd("rate-us-link");
    return settings_.rateUsLink;
}

std::string AdNetwork::moreAppsLink() {
    traceAd("more-apps-link");
    return settings_.moreAppsLink;
}

void AdNetwork::feedbackEmail() {
    traceAd("feedback-email");
}

void AdNetwork::showExitDialog() {
    exitDialog_ = true;
    traceAd("exit-dialog");
    holdClock();
}

void AdNetwork::answerExitDialog(bool quit) {
    if (!exitDialog_) return;
    if (InputTap* tap = outsideInputTap()) tap->exitAnswer(quit);
    // Cleared before holdClock so that the dialog no longer counts as open when the hold is worked
    // out again.
    exitDialog_ = false;
    holdClock();
    if (quit) {
        if (Engine* e = currentEngine()) e->requestQuit();
    }
}

void AdNetwork::onInput() {
    const Engine* e = currentEngine();
    const uint64_t now = e ? e->time().frameCount : 0;
    // Only what was queued before this frame began; a handler that asks for another video waits a frame.
    std::vector<Pending> due;
    std::vector<Pending> later;
    // An event queued in frame 10 is held back while now is 10 and becomes due at 11. Without an
    // engine both numbers are 0, so nothing becomes due.
    for (const Pending& p : pending_) (p.queuedInFrame < now ? due : later).push_back(p);
    if (due.empty()) return;
    // The queue and showing_ must be settled before any handler runs: a handler may request a
    // video, which appends to pending_ and is refused while showing_ is true. An open card keeps
    // showing_ true even after its Shown event has left the queue.
    pending_ = std::move(later);
    // The video is over once its events arrive; a handler may ask for the next one.
    showing_ = !pending_.empty() || rewardedCard_;
    for (const Pending& p : due) {
        if (p.kind == EventKind::Shown) {
            layer_.rewardedVideoShown.raise("rewardedVideoShown");
        } else {
            layer_.rewardedVideoCompleted.raise("rewardedVideoCompleted");
        }
    }
}

void AdNetwork::onSceneUnloading() {
    // Their listeners belong to the scene that is going away.
    if (!pending_.empty())
        logf("ads: {} pending rewarded-video event(s) dropped at scene unload", pending_.size());
    // Clearing all three together lets the next scene request a video at once; a leftover showing_
    // would have no event left to reset it. Interstitial cards and the exit dialog are not touched
    // here.
    pending_.clear();
    showing_ = false;
    rewardedCard_ = false;
    holdClock();
}

}  // namespace cf
