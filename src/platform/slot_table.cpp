/*
 * Hands out the generation numbers that slot tables stamp on their slots, and resolves entity and
 * component handles through two global table pointers, giving null without a table.
 */
#include "platform/slot_table.h"

#include <string>

namespace cf::detail {

namespace {
uint32_t g_generation = 0;
}  // namespace

SlotTable<Entity*>* g_entitySlots = nullptr;
SlotTable<Component*>* g_componentSlots = nullptr;

uint32_t nextGeneration() {
    // After 4294967295 the counter wraps to 0, which marks a free slot, so 1 follows.
    if (++g_generation == 0) ++g_generation;
    return g_generation;
}

void* resolveEntity(uint32_t index, uint32_t gen) {
    if (!g_entitySlots) return nullptr;
    Entity* const* e = g_entitySlots->find({index, gen});
    return e ? *e : nullptr;
}

void* resolveComponent(uint32_t index, uint32_t gen) {
    if (!g_componentSlots) return nullptr;
    Component* const* c = g_componentSlots->find({index, gen});
    return c ? *c : nullptr;
}

void throwMissing(const char* what) {
    throw MissingReference(std::string("missing reference to an ") + what);
}

}  // namespace cf::detail
