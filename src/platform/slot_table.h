#pragma once
// One index-and-generation table for everything a weak handle names: entities, components, timed sequences
// and tweens. A slot's generation is fresh each time the slot is taken and zero while it is free, so a
// handle taken before the slot was freed (or reused) no longer matches. Generations are unique for the life
// of the process: a handle kept across an engine restart (tests build many engines) never aliases a newer
// object. Index 0 is never used, so a zero handle is empty.
#include <cstdint>
#include <vector>

#include "platform/handle.h"

namespace cf {

namespace detail {
uint32_t nextGeneration();
}  // namespace detail

template <class T>
class SlotTable;

namespace detail {
// The live engine's entity and component tables, which weak handles resolve against (null: no engine).
extern SlotTable<Entity*>* g_entitySlots;
extern SlotTable<Component*>* g_componentSlots;
}  // namespace detail

template <class T>
class SlotTable {
  public:
    SlotTable() { clear(); }

    // A free slot (or a new one) with a fresh generation, holding `value`.
    HandleId add(T value) {
        uint32_t i;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            i = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        slots_[i] = Slot{std::move(value), detail::nextGeneration()};
        return {i, slots_[i].gen};
    }
    // Frees a slot: its handles stop matching and its value is reset.
    void remove(uint32_t index) {
        slots_[index] = Slot{};
        free_.push_back(index);
    }
    // The value a handle names while its slot still has the handle's generation, else null.
    T* find(HandleId id) {
        return id.gen != 0 && id.index < slots_.size() && slots_[id.index].gen == id.gen
                   ? &slots_[id.index].value
                   : nullptr;
    }
    const T* find(HandleId id) const { return const_cast<SlotTable*>(this)->find(id); }

    // By index, whether taken or free (a free slot holds a reset value and generation 0).
    T& operator[](uint32_t index) { return slots_[index].value; }
    const T& operator[](uint32_t index) const { return slots_[index].value; }
    uint32_t gen(uint32_t index) const { return slots_[index].gen; }
    HandleId id(uint32_t index) const { return {index, slots_[index].gen}; }
    // Slots ever made, index 0 included.
    uint32_t size() const { return uint32_t(slots_.size()); }
    // Back to no slots taken.
    void clear() {
        slots_.clear();
        slots_.emplace_back();
        free_.clear();
    }

  private:
    struct Slot {
        T value{};
        uint32_t gen = 0;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

}  // namespace cf
