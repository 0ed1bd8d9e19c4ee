#pragma once
// A floor and a navigation mesh over it, for tests that walk NPCs or the bot over a few boxes: the floor's
// top at y = 0, the mesh a square of `half` metres each way round the origin.
#include "framework/NavMesh.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/physics.h"

inline NavMesh& navGround(cf::Engine& engine, float half) {
    cf::Entity& floor = engine.createEntity("Floor");
    floor.setPosition({0, -0.5f, 0});
    floor.add<cf::BoxCollider>().size = glm::vec3(2 * half + 10, 1, 2 * half + 10);
    engine.spawn(floor);
    cf::Entity& nav = engine.createEntity("Navigation");
    NavMesh& mesh = nav.add<NavMesh>();
    mesh.size = {2 * half, 2 * half};
    engine.spawn(nav);
    return mesh;
}
