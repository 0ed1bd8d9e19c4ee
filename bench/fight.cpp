// The fight workload through the real engine, for the side-by-side comparison with Godot 3 (the layout
// files and the other side live with the peer workloads):
//   cinder_fight LAYOUT.json [FRAMES] [--plain-ai] [--crowd]
// Builds the battlefield of the layout with the game's own components (the framework's NPCs with their
// AI and hit points, the player body with its walker and a held rifle, dynamic crates, platforms on path
// movers, a static ground), runs FRAMES frames of 1/60 s with fire held and prints one line:
//   RESULT {json}
// --plain-ai: the NPCs search as the other side's do (a ray to every hostile in range at every search,
// no sight result kept, every NPC searching in the same frames), so that both engines cast as many rays.
// --crowd: a navigation mesh lies under the battlefield (as under every shipped level), so the NPCs walk in
// its crowd, the crates are its obstacles; without it they walk straight, as the other side's do.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/NPCRegistry.h"
#include "framework/NavMesh.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/prefs_system.h"
#include "platform/services.h"
#include "weapons/InputControl.h"

namespace {

using Json = nlohmann::json;
constexpr double kDt = 1.0 / 60.0;

glm::vec3 vec(const Json& a) {
    return {a.at(0).get<float>(), a.at(1).get<float>(), a.at(2).get<float>()};
}

struct Battlefield {
    std::vector<AI*> npcs;
    FPSPlayer* player = nullptr;
    WeaponBehavior* rifle = nullptr;
};

// The controller the framework's hooks report to, with no level entity to start (the battlefield is the
// whole scene) and the registry the NPCs join.
void buildController(cf::Engine& engine) {
    cf::prefs().setInt(MyGameConstants::currentLevel, 99);
    cf::Entity& root = engine.createEntity("Gameplay");
    root.add<Gameplay_Script_Handler>();
    engine.createEntity("Registry", &root).add<NPCRegistry>();
    engine.spawn(root);
}

void buildGround(cf::Engine& engine) {
    cf::Entity& ground = engine.createEntity("Ground");
    ground.setPosition({0, -0.5f, 0});
    ground.add<cf::BoxCollider>().size = {400, 1, 400};
    engine.spawn(ground);
}

// The player: a simulated body with a capsule that the walker keeps on the ground with a ray every
// physics step, and a rifle at eye height, drawn, with fire held for the whole run. Invulnerable, as in
// the other engine's run.
void buildPlayer(cf::Engine& engine, const Json& layout, Battlefield& out) {
    cf::Entity& body = engine.createEntity("Player");
    body.setTag("Player");
    body.setPosition(vec(layout.at("spawn")));
    FPSPlayer& player = body.add<FPSPlayer>();
    player.invulnerable = true;
    InputControl& input = body.add<InputControl>();
    input.setEnabled(false);  // the run holds fire itself
    input.fireHold = true;
    body.add<FPSRigidBodyWalker>();
    cf::RigidBody& rb = body.add<cf::RigidBody>();
    rb.mass = 80;
    rb.freezeRotation = true;
    cf::CapsuleCollider& capsule = body.add<cf::CapsuleCollider>();
    capsule.radius = 0.4f;
    capsule.height = 1.0f + 2 * 0.4f;
    capsule.center = {0, 0.9f, 0};
    cf::Entity& gun = engine.createEntity("Rifle", &body);
    gun.setLocalPosition({0, 1.6f, 0});
    WeaponBehavior& rifle = gun.add<WeaponBehavior>();
    rifle.haveWeapon = true;
    rifle.weaponNumber = 3;
    rifle.bulletsPerClip = 0;  // straight from a reserve that outlasts the run
    rifle.ammo = rifle.maxAmmo = 1 << 30;
    rifle.fireRate = 0.12f;
    rifle.spread = 0.6f;
    rifle.range = 200;
    rifle.damage = 10;
    rifle.readyTime = 0;
    engine.spawn(body);
    player.WeaponBehaviorComponent = &rifle;
    rifle.InitializeWeapon();
    out.player = &player;
    out.rifle = &rifle;
}

// An NPC as the game's soldiers are made: the behaviour and hit points on a kinematic body, a capsule
// torso and a sphere head below it.
void buildNpc(cf::Engine& engine, const Json& a, const Json& layout, int index, Battlefield& out) {
    cf::Entity& e = engine.createEntity("NPC" + std::to_string(index));
    e.setTag("NPC");
    e.setPosition(vec(a.at("pos")));
    e.setEulerAngles({0, a.value("yaw", 0.0f), 0});
    CharacterDamage& cd = e.add<CharacterDamage>();
    cd.hitPoints = layout.at("hp").get<float>();
    AI& ai = e.add<AI>();
    ai.factionNum = a.at("faction").get<int>();
    ai.CharacterDamageComponent = &cd;
    ai.sightRange = layout.at("sight").get<float>();
    ai.attackRange = layout.at("attack").get<float>();
    ai.shotDamage = layout.at("damage").get<float>();
    ai.accuracy = layout.at("accuracy").get<float>();
    ai.fireRate = layout.at("fire_rate").get<float>();
    ai.runSpeed = 4.0f;
    ai.eyeHeight = 1.6f;
    e.add<cf::RigidBody>().isKinematic = true;
    cf::Entity& torso = engine.createEntity("Torso", &e);
    cf::CapsuleCollider& capsule = torso.add<cf::CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.6f;
    capsule.center = {0, 0.9f, 0};
    cf::Entity& head = engine.createEntity("Head", &e);
    head.setLocalPosition({0, 1.7f, 0});
    head.add<cf::SphereCollider>().radius = 0.15f;
    engine.spawn(e);
    out.npcs.push_back(&ai);
}

void buildCrate(cf::Engine& engine, const Json& c, int index) {
    cf::Entity& e = engine.createEntity("Crate" + std::to_string(index));
    e.setPosition(vec(c.at("pos")));
    e.setEulerAngles({0, c.value("yaw", 0.0f), 0});
    e.add<cf::BoxCollider>().size = {1, 1, 1};
    cf::RigidBody& rb = e.add<cf::RigidBody>();
    rb.mass = 20;
    rb.canSleep = false;  // the workload's crates never sleep, in both engines
    engine.spawn(e);
}

// A kinematic box carried back and forth between its two points by a path mover.
void buildPlatform(cf::Engine& engine, const Json& p, int index) {
    cf::Entity& e = engine.createEntity("Platform" + std::to_string(index));
    e.setPosition(vec(p.at("a")));
    e.add<cf::BoxCollider>().size = {2, 0.5f, 2};
    e.add<cf::RigidBody>().isKinematic = true;
    cf::PathMover& mover = e.add<cf::PathMover>();
    mover.points = {vec(p.at("a")), vec(p.at("b"))};
    mover.speed = p.at("speed").get<float>();
    mover.loopType = cf::PathLoop::Yoyo;
    engine.spawn(e);
}

// A mesh over the middle of the ground, where the fight is, with the shipped sets' settings.
void buildNavigation(cf::Engine& engine) {
    cf::Entity& e = engine.createEntity("Navigation");
    NavMesh& mesh = e.add<NavMesh>();
    mesh.size = {100, 100};
    mesh.tileCells = 60;
    engine.spawn(e);
    mesh.refresh();  // built before the frames are timed, as a level's load builds it (its own benchmark)
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool plain = false, crowd = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--plain-ai") {
            plain = true;
        } else if (std::string(argv[i]) == "--crowd") {
            crowd = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: cinder_fight LAYOUT.json [FRAMES] [--plain-ai] [--crowd]\n");
        return 2;
    }
    const int frames = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 600;
    AI::plainSearch = plain;
    const char* layoutFile = args[0].c_str();
    Json layout;
    try {
        std::ifstream in(layoutFile);
        if (!in) throw std::runtime_error("cannot be opened");
        layout = Json::parse(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cinder_fight: %s: %s\n", layoutFile, e.what());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    cf::setLogToStderr(false);

    const auto t0 = Clock::now();
    cf::Engine engine;
    cf::installHeadlessServices(engine, {});
    engine.seedRandom(1);
    Battlefield field;
    try {
        buildController(engine);
        buildGround(engine);
        buildPlayer(engine, layout, field);
        int i = 0;
        for (const Json& a : layout.at("npcs")) buildNpc(engine, a, layout, i++, field);
        i = 0;
        for (const Json& c : layout.at("crates")) buildCrate(engine, c, i++);
        i = 0;
        for (const Json& p : layout.at("platforms")) buildPlatform(engine, p, i++);
        if (crowd) buildNavigation(engine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cinder_fight: %s: %s\n", layoutFile, e.what());
        return 2;
    }
    const double setupUs = us(Clock::now() - t0);

    cf::PhysicsWorld* world = cf::physicsWorld();
    const uint64_t raysBefore = world ? world->rayCount() : 0;
    std::vector<double> frameUs(static_cast<size_t>(frames));
    const auto loopStart = Clock::now();
    auto last = loopStart;
    for (int f = 0; f < frames; ++f) {
        engine.frame(kDt);
        const auto t = Clock::now();
        frameUs[size_t(f)] = us(t - last);
        last = t;
    }
    const double loopUs = us(Clock::now() - loopStart);

    long shots = 0, hits = 0;
    int alive = 0;
    for (AI* ai : field.npcs) {
        shots += ai->shotsFired;
        hits += ai->shotsHit;
        const CharacterDamage* cd = ai->CharacterDamageComponent.get();
        alive += cd && !cd->dead();
    }
    std::vector<double> sorted = frameUs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : frameUs) sum += v;
    const size_t n = sorted.size();
    std::printf(
        "RESULT {\"engine\": \"cinderfront\", \"ai\": \"%s\", \"crowd\": %s, \"npcs\": %zu, \"frames\": %zu, "
        "\"loop_ms\": "
        "%.1f, "
        "\"frame_mean_us\": %.1f, \"p50_us\": %.0f, \"p99_us\": %.0f, \"max_us\": %.0f, \"setup_ms\": %.1f, "
        "\"rays\": %llu, \"shots\": %ld, \"hits\": %ld, \"alive\": %d, \"player_shots\": %d}\n",
        plain ? "plain" : "game", crowd ? "true" : "false", field.npcs.size(), n, loopUs / 1e3,
        sum / double(n), sorted[n / 2], sorted[size_t(double(n) * 0.99)], sorted[n - 1], setupUs / 1e3,
        static_cast<unsigned long long>(world ? world->rayCount() - raysBefore : 0), shots, hits, alive,
        (1 << 30) - field.rifle->ammo);
    return 0;
}
