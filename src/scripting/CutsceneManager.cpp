#include "scripting/CutsceneManager.h"

#include "platform/camera.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/tween.h"

CF_REGISTER_COMPONENT(CutsceneManager);

namespace {
constexpr double kReleaseDelay = 5.25;  // real seconds
constexpr float kFieldOfView = 35;
constexpr float kDrop = 2.5f;
constexpr float kDriftSeconds = 3;
}  // namespace

void CutsceneManager::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("camera", camera);
    d.op("DoTheMagic", &CutsceneManager::DoTheMagic);
    d.op("cameraRelease", &CutsceneManager::cameraRelease);
}

void CutsceneManager::DoTheMagic() {
    cf::startSequence(*this, cameraRelease());
}

cf::Seq CutsceneManager::cameraRelease() {
    co_await cf::waitRealSeconds(kReleaseDelay);
    cf::Entity* cam = camera.get();
    if (!cam) {
        cf::logf("{}: no camera to release", entity().path());
        co_return;
    }
    cam->setParent(nullptr, true);
    released_ = cam;
    if (auto* c = cam->get<cf::Camera>()) cf::tweens().fieldOfViewTo(*c, kFieldOfView, kDriftSeconds);
    cf::tweens().moveY(*cam, cam->position().y - kDrop, kDriftSeconds);
}

void CutsceneManager::onDisable() {
    // A released camera is a root of its own and would outlive the cutscene that ends (or is skipped)
    // here, drawing over the player's view: it goes with the cutscene.
    cf::Entity* cam = released_.get();
    released_.reset();
    if (!cam) return;
    cf::tweens().killTweensOf(*cam);
    if (auto* c = cam->get<cf::Camera>()) cf::tweens().killTweensOf(*c);
    cam->setActive(false);
}
