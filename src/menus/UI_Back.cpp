/*
 * Offers the single operation LoadHUB, which scene data can bind to load scene 0.
 */
#include "menus/UI_Back.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(UI_Back);

void UI_Back::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d.op("LoadHUB", &UI_Back::LoadHUB);
}

void UI_Back::LoadHUB() {
    cf::engine().loadScene(0);
}
