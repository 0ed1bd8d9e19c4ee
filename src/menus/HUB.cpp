/*
 * Exposes scene loading to scene data as one operation that passes the build index straight to the
 * engine.
 */
#include "menus/HUB.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(HUB);

void HUB::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d.op("LoadScene", &HUB::LoadScene);
}

void HUB::LoadScene(int buildIndex) {
    cf::engine().loadScene(buildIndex);
}
