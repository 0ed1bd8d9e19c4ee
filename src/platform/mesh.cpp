#include "platform/mesh.h"

#include <array>

#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(MeshRenderer);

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

}  // namespace cf
