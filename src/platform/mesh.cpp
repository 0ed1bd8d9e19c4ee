/*
 * Converts primitive shapes to names and back through one table kept in the enum's order, and
 * plays an explosion by scaling its entity and fading its mesh until the entity is destroyed.
 */
#include "platform/mesh.h"

#include <algorithm>
#include <array>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(MeshRenderer);
CF_REGISTER_COMPONENT(ExplosionFlash);

namespace {
constexpr std::array<std::string_view, kPrimitiveCount> kNames = {"box", "sphere", "capsule", "cylinder",
                                                                  "plane"};
}

std::optional<Primitive> primitiveFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return Primitive(i);
    }
    return std::nullopt;
}

std::string_view primitiveName(Primitive p) {
    return kNames[size_t(p)];
}

void ExplosionFlash::start() {
    startedAt_ = time().time;
    if (auto* m = entity().get<MeshRenderer>()) startAlpha_ = m->color.a;
    update();
}

void ExplosionFlash::update() {
    // A zero or negative duration becomes 0.01 s, so the division below stays finite.
    const float length = duration > 0 ? duration : 0.01f;
    const float t = std::min(1.0f, float((time().time - startedAt_) / length));
    const float grown = 1.0f - (1.0f - t) * (1.0f - t);  // fast at first, slowing as it spreads
    // Halfway through, t is 0.5 and grown is 0.75, so a size of 6 gives 6 * 0.7625 = 4.575 across.
    const float d = std::max(0.0f, size) * (0.05f + 0.95f * grown);
    entity().setLocalScale({d, d, d});
    if (auto* m = entity().get<MeshRenderer>()) m->color.a = startAlpha_ * (1.0f - t);
    if (t >= 1.0f) {
        setEnabled(false);
        engine().destroy(&entity());
    }
}

}  // namespace cf
