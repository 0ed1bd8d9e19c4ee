// What the renderer is given to draw: primitives by name, and the explosion flash that grows and fades.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/mesh.h"

using namespace cf;

namespace {

// Turning each value into its name and back must give the same value, so a primitive added without
// a matching name fails here. The lookup is exact: a wrong case or an unknown word gives no
// result.
TEST(MeshRenderer, PrimitivesAreWrittenByTheirNames) {
    for (int p = 0; p < kPrimitiveCount; ++p) {
        EXPECT_EQ(primitiveFromName(primitiveName(Primitive(p))), Primitive(p));
    }
    EXPECT_FALSE(primitiveFromName("cube"));
    EXPECT_FALSE(primitiveFromName("Box"));
}

TEST(ExplosionFlash, GrowsFadesAndIsGoneAfterItsDuration) {
    Engine engine;
    Entity& e = engine.createEntity("Blast");
    auto& mesh = e.add<MeshRenderer>();
    mesh.primitive = Primitive::Sphere;
    mesh.color = {1, 0.6f, 0.2f, 0.8f};
    auto& flash = e.add<ExplosionFlash>();
    flash.size = 4;
    flash.duration = 0.5f;
    engine.spawn(e);
    // A reference that turns false once its entity is destroyed. The frames add up to 0.3 s for
    // the growth checks, inside the 0.5 s duration, and then to 0.7 s, past it.
    const EntityRef ref(&e);
    engine.frame(0.1);
    const float early = ref->localScale().x;
    const float earlyAlpha = mesh.color.a;
    engine.frame(0.2);
    EXPECT_GT(ref->localScale().x, early);
    EXPECT_LT(mesh.color.a, earlyAlpha);
    EXPECT_LE(earlyAlpha, 0.8f);
    for (int i = 0; i < 4; ++i) engine.frame(0.1);
    EXPECT_FALSE(ref) << "the flash outlived its duration";
}

}  // namespace
