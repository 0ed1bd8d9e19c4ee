#pragma once
// What the renderer draws: a primitive shape in one colour, placed and sized by its entity's transform.
// Headless runs keep the values only; the desktop renderer draws every enabled one on an active entity.
//
//   {"type": "MeshRenderer", "fields": {"primitive": "box", "color": [0.6, 0.5, 0.4, 1]}}
//
// The shapes are one unit across at scale 1, centred on the entity: a box of 1 x 1 x 1, a sphere of
// diameter 1, a capsule and a cylinder of diameter 1 and height 2 along y, a plane of 10 x 10 in x and z
// facing up (the sizes the usual editor primitives have, so authored scales carry over).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/value.h"

namespace cf {

enum class Primitive : uint8_t { Box, Sphere, Capsule, Cylinder, Plane };
inline constexpr int kPrimitiveCount = int(Primitive::Plane) + 1;
std::optional<Primitive> primitiveFromName(std::string_view name);
std::string_view primitiveName(Primitive p);
inline std::string acceptedPrimitives() {
    return "a primitive (box, sphere, capsule, cylinder or plane)";
}
template <>
struct ValueTraits<Primitive>
    : NamedValueTraits<Primitive, &primitiveName, &primitiveFromName, &acceptedPrimitives> {};

class MeshRenderer : public Behaviour {
  public:
    CF_COMPONENT(MeshRenderer);
    Primitive primitive = Primitive::Box;
    Color color;
    // Drawn without light or fog, at full colour: muzzle flashes and other things that glow.
    bool unlit = false;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("primitive", primitive);
        d("color", color);
        d("unlit", unlit);
    }
};

// An explosion as the renderer shows one: the entity's sphere (its MeshRenderer) grows from nothing to
// `size` across and fades out over `duration` seconds of scaled time, then the entity is destroyed. It runs
// the same headless, so both kinds of run reach the same state. Put it on a blast's effect template.
class ExplosionFlash : public Behaviour {
  public:
    CF_COMPONENT(ExplosionFlash);
    float size = 6;         // diameter at the end, metres
    float duration = 0.6f;  // seconds of scaled time

    void start() override;
    void update() override;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("size", size);
        d("duration", duration);
    }

  private:
    double startedAt_ = 0;
    float startAlpha_ = 1;
};

}  // namespace cf
