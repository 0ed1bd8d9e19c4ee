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
inline std::string acceptedPrimitives() { return "a primitive (box, sphere, capsule, cylinder or plane)"; }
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

}  // namespace cf
