#pragma once
// NPC behaviour: faction, patrol along a waypoint group, following the player, hunting. Its enabled flag
// is switched off and on by the level scripts to pause an NPC.
//
// Each frame an NPC picks the nearest hostile it can see (or the player, when hunting him or when he just
// shot it): characters of another faction are hostile, and the player belongs to faction 1. It closes in
// until the target is in range and in sight, then shoots at it. With no target it follows the player
// (followPlayer), walks its route (a loop while walkOnPatrol, else once to the end) or stands.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/value.h"

class WaypointGroup;
class CharacterDamage;
class NavMesh;

class AI : public cf::Behaviour {
  public:
    CF_COMPONENT(AI);

    bool followPlayer = false;
    bool walkOnPatrol = false;
    cf::Ref<WaypointGroup> waypointGroup;
    cf::Ref<CharacterDamage> CharacterDamageComponent;
    int factionNum = 0;  // set per NPC; faction 1 is tested by the NPC death rules
    bool huntPlayer = false;

    // The framework's own working.
    float walkSpeed = 2.0f;
    float runSpeed = 4.0f;
    float sightRange = 35.0f;
    float attackRange = 20.0f;
    float followDistance = 3.0f;
    float eyeHeight = 1.6f;
    float fireRate = 0.8f;  // seconds between shots
    float shotDamage = 4.0f;
    float accuracy = 0.6f;       // chance that a shot in sight hits
    float alertSeconds = 12.0f;  // how long a hit makes it chase whoever hit it
    float coverRange = 10.0f;    // how far a hit NPC looks for scenery tagged "Cover" to get behind; 0: never
    cf::Asset fireSnd{"clip", ""};
    int waypointIndex = 0;
    cf::EntityRef target;  // what it is fighting now (read-only for scenes)
    long shotsFired = 0;   // counted for benchmarks and tests
    long shotsHit = 0;

    void describe(cf::Describer& d) override;

    void awake() override;
    void start() override;
    void onEnable() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    // Benchmarks that compare the engine with others set this: every search casts a ray to every hostile
    // in sight range and takes the nearest seen, no sight test is held, and every NPC searches in the same
    // frames (as plain NPC code does). The game never sets it.
    static inline bool plainSearch = false;

    // A hit from `attacker` (an entity of the player's rig or another NPC): chase it for a while.
    void alert(cf::EntityRef attacker);
    bool isHostileTo(int otherFaction) const { return otherFaction != factionNum; }

  private:
    struct Candidate {
        cf::Entity* entity = nullptr;
        float distance = 0;
        bool known = false;  // its place is known without seeing it
    };
    void enrol();
    void act();
    bool alive() const;
    bool canSee(const cf::Entity& who) const;
    // canSee, or what it said about the same entity a moment ago.
    bool canSeeTarget(cf::Entity& who);
    void rememberSight(cf::Entity& who, bool seen);
    cf::Entity* chooseTarget();
    static std::vector<Candidate>& scratch();
    void shootAt(cf::Entity& who);
    void moveTowards(glm::vec3 goal, float speed, float stopDistance);
    void face(glm::vec3 point);
    void patrol(float dt);

    // The mesh under the NPC with the NPC in its crowd (joined on the first call), or null: off every
    // mesh it walks straight.
    NavMesh* walkMesh();
    void leaveCrowd();
    // Picks the nearest cover within coverRange and the place behind it as seen from `from`.
    void seekCover(const cf::Entity& from);

    cf::Ref<NavMesh> crowdMesh_;  // the mesh whose crowd the NPC walks in, and its place there
    int agent_ = -1;
    uint64_t crowdGeneration_ = 0;
    double joinAgain_ = -1;  // a join the mesh refused is tried again from then on
    bool walked_ = false;    // moveTowards asked for a walk this frame
    glm::vec3 coverPoint_{0.0f};
    double coverUntil_ = -1;
    cf::EntityRef alertTarget_;
    double alertUntil_ = -1;
    double nextShot_ = 0;
    double nextThink_ = 0;
    bool firstThink_ = true;  // the first search after enabling spreads the later ones
    uint32_t searchSlot_ = 0;
    cf::EntityRef sightOf_;  // the last sight test and until when it holds
    bool sightSeen_ = false;
    double sightUntil_ = -1;
};
