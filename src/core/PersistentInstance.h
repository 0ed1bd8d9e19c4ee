#pragma once
// The persistent controllers (the wallet, the sound manager, and the boost store) survive scene loads, and
// the one created last takes over: its per-scene data is that of the scene just loaded.
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/handle.h"

// Makes `newest` the registered instance and keeps its entity across loads. An older instance is switched
// off at once, so the two never act in the same frame (its entity goes only at the end of the frame), and
// is destroyed: its entity, or the component alone when the newest lives on that entity or below it, since
// destroying the entity would take the newest with it.
template <class T>
void takeOverAsInstance(cf::Ref<T>& instance, T& newest) {
    if (T* older = instance.get(); older && older != &newest) {
        older->setEnabled(false);
        cf::Entity& olderEntity = older->entity();
        if (&olderEntity == &newest.entity() || newest.entity().isDescendantOf(olderEntity)) {
            cf::engine().destroy(older);
        } else {
            cf::engine().destroy(&olderEntity);
        }
    }
    instance = &newest;
    newest.entity().keepAcrossLoads();
}
