/*
 * Loops a camera through its shots: onEnable() puts it at the start of shot 0 and ChangeCamera()
 * tweens it to that shot's end. The completion switches the fader on and starts NextCamera(),
 * which advances index, holds, places the camera at the next start and fades the image out; that
 * fade's completion calls ChangeCamera() again. Tweens are kept in own_ and the hold in hold_, so
 * disabling can stop both.
 */
#include "scripting/CutsceneTweener.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "scripting/TweenManager.h"

CF_REGISTER_COMPONENT(CutsceneTweener);

namespace {
constexpr double kHoldSeconds = 1.0;  // real time between shots, with the fader up
}

void CutsceneTweener::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("cameraObject", cameraObject);
    d("CameraTransform", CameraTransform);
    d("fader", fader);
    d("faderTweenManager", faderTweenManager);
    d("index", index);
    d.op("ChangeCamera", &CutsceneTweener::ChangeCamera);
    d.op("NextCamera", &CutsceneTweener::NextCamera);
}

// Gives null both for an index outside the list and for an entry with an empty reference, so
// callers need a single test.
const TransitionTween* CutsceneTweener::shot(int i) const {
    if (i < 0 || size_t(i) >= CameraTransform.size()) return nullptr;
    const TransitionTweenEntry* e = CameraTransform[size_t(i)].get();
    return e ? &e->record : nullptr;
}

void CutsceneTweener::place(const TransitionTween& s) {
    cf::Entity* cam = cameraObject.get();
    cf::Entity* at = s.startingTransform.get();
    if (!cam || !at) return;
    cam->setPosition(at->position());
    cam->setRotation(at->rotation());
}

void CutsceneTweener::onEnable() {
    // A tour enabled again starts over from its first shot, with nothing of the last run still playing.
    own_.killAll();
    cf::stopSequence(hold_);
    index = 0;
    const TransitionTween* first = shot(0);
    if (!first) {
        cf::logf("{}: CutsceneTweener has no shots; the camera stays where it is", entity().path());
        return;
    }
    place(*first);
    ChangeCamera();
}

void CutsceneTweener::onDisable() {
    // Disabled mid-shot or mid-fade: both stop where they are and their completions do nothing.
    own_.killAll();
    cf::stopSequence(hold_);
}

void CutsceneTweener::ChangeCamera() {
    const TransitionTween* s = shot(index);
    cf::Entity* cam = cameraObject.get();
    cf::Entity* end = s ? s->endingTransform.get() : nullptr;
    if (!cam || !end) {
        // Nothing is scheduled on this path, so the tour rests until ChangeCamera() is called
        // again or the component is enabled again.
        cf::logf("{}: shot {} has no camera or no ending transform; the tour stops", entity().path(), index);
        return;
    }
    cf::Tweens& tw = cf::tweens();
    const float d = s->tweenDuration;
    cf::TweenSequence seq = tw.sequence();
    // The turn is joined to the move, so both take d seconds side by side and one completion
    // covers the pair.
    seq.append(tw.moveTo(*cam, end->position(), d)).join(tw.rotateTo(*cam, end->eulerAngles(), d));
    const cf::Ref<CutsceneTweener> self(this);
    const uint32_t serial = own_.serial();
    seq.onComplete([self, serial] {
        CutsceneTweener* t = self.get();
        if (!t || !t->current(serial)) return;
        if (cf::Image* f = t->fader.get()) f->entity().setActive(true);
        t->hold_ = cf::startSequence(*t, t->NextCamera());
    });
    own_.add(seq);
}

cf::Seq CutsceneTweener::NextCamera() {
    const int count = int(CameraTransform.size());
    if (count == 0) co_return;
    // Wraps after the last shot: with 3 shots, index 2 becomes (2 + 1) % 3 = 0. The empty-list
    // return above keeps the modulo from dividing by zero.
    index = (index + 1) % count;
    co_await cf::waitRealSeconds(kHoldSeconds);
    // The jump comes before the fade starts, so the fade uncovers the new shot's starting view.
    if (const TransitionTween* s = shot(index)) place(*s);
    cf::Image* f = fader.get();
    if (!f) {
        ChangeCamera();
        co_return;
    }
    const TweenManager* fm = faderTweenManager.get();
    // With no TweenManager the fade has length 0.
    const float length = fm ? fm->duration : 0.0f;
    const cf::Ref<CutsceneTweener> self(this);
    const uint32_t serial = own_.serial();
    own_.add(cf::tweens().fadeImage(*f, 0.0f, length).onComplete([self, serial] {
        CutsceneTweener* t = self.get();
        if (!t || !t->current(serial)) return;
        if (cf::Image* img = t->fader.get()) img->entity().setActive(false);
        t->ChangeCamera();
    }));
}
