#pragma once
// The bot's senses: what a player sees of a moment, gathered into a View (view.h), and the probe that
// answers the tactics' questions about places from the world. Reads the engine; decides nothing.
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/bot/view.h"

namespace cf {
class Engine;
class PhysicsWorld;
}  // namespace cf

namespace cf::bot {

struct Census;

// Lines of sight through the physics world and the walkable ground on the level's navigation mesh (the
// one the NPCs walk: senses.h's Ways).
class WorldProbe : public Probe {
  public:
    WorldProbe() = default;
    // A probe on the world before the bot stands in it (for tests).
    explicit WorldProbe(PhysicsWorld& world) : world_(&world) {}
    // The bot's place this moment: the eye sight lines start from, the body they look past.
    void at(PhysicsWorld& world, const Entity* self, glm::vec3 eye, glm::vec3 pos);

    bool sees(glm::vec3 point, const Entity& who) override;
    bool blocked(glm::vec3 eye, glm::vec3 point, const Entity* past) override;
    bool walkable(glm::vec3 p) override;
    std::vector<glm::vec3> path(glm::vec3 from, glm::vec3 to) override;
    void layGround() override;

  private:
    PhysicsWorld* world_ = nullptr;
    const Entity* self_ = nullptr;
    glm::vec3 eye_{0}, pos_{0};
    Ways ways_;
};

class Senses {
  public:
    // What the bot sees now (valid until the next look); none while it has no body, camera or world to
    // see with (between levels, dead). `held` is last moment's target.
    const View* look(const Engine& engine, Census& census, const Entity* held, double levelStart,
                     bool survival);
    Probe& probe() { return probe_; }

  private:
    void lookAtFoes(View& v, const Census& census, PhysicsWorld& world);
    void lookAtPlaces(View& v, const Census& census);
    void lookAtShop(View& v, const Census& census);

    View view_;  // filled afresh each moment in the lists of the last, which keep their room
    WorldProbe probe_;
    float lastHealth_ = -1;
    double lastHurt_ = -10;
    std::optional<glm::vec3> spawn_;
    std::set<const Entity*> firstSeen_;  // foes whose first place is noted (in the view's arrivals)
};

}  // namespace cf::bot
