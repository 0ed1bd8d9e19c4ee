#include "scripting/CutSceneCanvasDisabler.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(CutSceneCanvasDisabler);

void CutSceneCanvasDisabler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("CanvasFps", CanvasFps);
    d.op("hideInterface", &CutSceneCanvasDisabler::hideInterface);
}

void CutSceneCanvasDisabler::start() {
    // The first frame of the entity's life only: enabling it again later does not hide the interface.
    cf::startSequence(*this, hideInterface());
}

cf::Seq CutSceneCanvasDisabler::hideInterface() {
    co_await cf::waitSeconds(0.7);
    scripting::setActive(CanvasFps, false);
}

void CutSceneCanvasDisabler::onDisable() {
    scripting::setActive(CanvasFps, true);
}
