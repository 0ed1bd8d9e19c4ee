/*
 * Hides the referenced ad panel on every enabling; with no panel set, nothing happens and nothing
 * is logged.
 */
#include "menus/LevelSelection.h"

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(LevelSelection);

void LevelSelection::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("nativeAdObject", nativeAdObject);
}

void LevelSelection::onEnable() {
    if (cf::Entity* panel = nativeAdObject.get()) panel->setActive(false);
}
