#pragma once
// A small gameplay scene built in code for the combat framework's tests: a gameplay controller with the
// HUD, dialogs and screen effects the hooks touch, 25 inactive level entities with their handlers (child 2
// of each carries a three-wave spawner), the NPC registry, and a player rig (body, input, walker, aiming,
// camera rig, weapon root). The input mapping is disabled so tests write the player's input fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "framework/AI.h"
#include "framework/CameraControl.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/Ironsights.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/NPC_WaveManager.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/image_effects.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs_system.h"
#include "platform/services.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "weapons/InputControl.h"
#include "weapons/PlayerWeapons.h"

namespace fwtest {

constexpr double kDt = 1.0 / 60.0;
constexpr int kLevels = 25;

enum class Mode { Levels, Missions, Survival };

// A template built by a function: projectiles and pickups created at run time.
class CodeTemplate : public cf::Template {
  public:
    using Build = std::function<void(cf::Engine&, cf::Entity&)>;
    CodeTemplate(std::string name, Build build) : name_(std::move(name)), build_(std::move(build)) {}
    const std::string& templateName() const override { return name_; }
    cf::Entity* build(cf::Engine& engine, cf::Entity* parent) const override {
        cf::Entity& root = engine.createEntity(name_, parent);
        build_(engine, root);
        return &root;
    }

  private:
    std::string name_;
    Build build_;
};

inline cf::TemplateRef makeTemplate(std::string name, CodeTemplate::Build build) {
    return cf::TemplateRef{std::make_shared<CodeTemplate>(std::move(name), std::move(build))};
}

// One engine with the headless services; tests that compare cases build one world per case.
struct World {
    // First member, so the log stays quiet until the engine and its services are gone.
    struct QuietLog {
        QuietLog() { cf::setLogToStderr(false); }
        ~QuietLog() { cf::setLogToStderr(true); }
    } quiet;
    cf::Trace trace{"", true};
    cf::Engine engine;

    cf::Entity* controllerRoot = nullptr;
    Gameplay_Script_Handler* gsh = nullptr;
    cf::Entity* gp1 = nullptr;
    cf::Entity* reviveDialog = nullptr;
    cf::Entity* shop = nullptr;
    cf::Entity* levelFail = nullptr;
    cf::Entity* levelComplete = nullptr;
    cf::Text* grenadeCount = nullptr;
    cf::CrackedGlassEffect* brokenGlass = nullptr;
    cf::BloodHitEffect* blood = nullptr;
    cf::BloodOverlayEffect* bloodOverlay = nullptr;
    std::vector<cf::Entity*> levels;  // index = level number
    NPCRegistry* registry = nullptr;

    cf::Entity* rig = nullptr;
    cf::Entity* body = nullptr;
    FPSPlayer* player = nullptr;
    InputControl* input = nullptr;
    FPSRigidBodyWalker* walker = nullptr;
    Ironsights* sights = nullptr;
    cf::Entity* camera = nullptr;
    CameraControl* look = nullptr;
    cf::Entity* weaponRoot = nullptr;
    cf::Text* healthText = nullptr;
    cf::Entity* spawnPoint = nullptr;
    float spawnYaw = 0;  // the level's player spawn heading, set before start()

    World() { cf::installHeadlessServices(engine, {}); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    cf::Entity& child(const char* name, cf::Entity* parent, bool active = true) {
        cf::Entity& e = engine.createEntity(name, parent);
        e.setActive(active);
        return e;
    }

    Level_EventHandler* handler(int n) const { return levels[size_t(n)]->get<Level_EventHandler>(); }
    NPC_WaveManager* waves(int n) const { return levels[size_t(n)]->child(2)->get<NPC_WaveManager>(); }

    // The controller and the level entities; the level number is the scene's (survival) or set after the
    // controller's creation step, so no level entity starts.
    void buildController(Mode mode, int level) {
        controllerRoot = &engine.createEntity("Gameplay");
        cf::Entity& c = child("Controller", controllerRoot);
        gsh = &c.add<Gameplay_Script_Handler>();
        gsh->isInStoryMode = mode == Mode::Missions;
        gsh->isInSurvivalMode = mode == Mode::Survival;
        gsh->selectedLevel_Prefs = level;
        gp1 = &child("gp_1", controllerRoot);
        gsh->gp_1 = gp1;
        gsh->gp_2 = &child("gp_2", controllerRoot);
        gsh->gp_3 = &child("gp_3", controllerRoot);
        reviveDialog = &child("RevivePlayerDialog", controllerRoot, false);
        gsh->RevivePlayerDialog = reviveDialog;
        shop = &child("BuyAmmo", controllerRoot, false);
        gsh->buyAmmo = shop;
        levelFail = &child("LevelFail", controllerRoot, false);
        gsh->level_fail = levelFail;
        levelComplete = &child("LevelComplete", controllerRoot, false);
        gsh->level_complete = levelComplete;
        grenadeCount = &child("GrenadeCount", controllerRoot).add<cf::Text>();
        grenadeCount->text = "2";
        gsh->granadeText = grenadeCount;
        cf::Entity& fx = child("Effects", controllerRoot);
        brokenGlass = &fx.add<cf::CrackedGlassEffect>();
        blood = &fx.add<cf::BloodHitEffect>();
        bloodOverlay = &fx.add<cf::BloodOverlayEffect>();
        auto& holes = fx.add<cf::BulletHoleGlassEffect>();
        for (cf::Behaviour* b :
             std::initializer_list<cf::Behaviour*>{brokenGlass, blood, bloodOverlay, &holes}) {
            b->setEnabled(false);
        }
        gsh->brokenGlassEffect = brokenGlass;
        gsh->bloodHitEffect = blood;
        gsh->bloodHitEffect2 = bloodOverlay;
        gsh->bulletsBrokenGlassEffect = &holes;

        cf::Entity& parent = child("Levels", controllerRoot);
        gsh->totalLevels_Parent = &parent;
        for (int n = 0; n <= kLevels; ++n) {
            cf::Entity& lv = child(("Level" + std::to_string(n)).c_str(), &parent, false);
            auto& h = lv.add<Level_EventHandler>();
            h.totalEnemies = 10;
            h.RemainingNoEnemies = 10;
            child("A", &lv);
            child("B", &lv);
            auto& w = child("Waves", &lv).add<NPC_WaveManager>();
            w.spawned_firstWave = true;
            w.firstWaveNumberToBeSpawned = 5;
            levels.push_back(&lv);
            gsh->totalLevels.emplace_back(&lv);
        }
        registry = &child("Registry", controllerRoot).add<NPCRegistry>();
        h_level_ = level;
    }

    // The player rig: body (tag "Player") with input, walker and aiming; a camera rig beside it; the
    // weapon root under the body.
    void buildPlayer(float hitPoints = 100) {
        rig = &engine.createEntity("PlayerRig");
        body = &child("Player", rig);
        body->setTag("Player");
        player = &body->add<FPSPlayer>();
        player->hitPoints = hitPoints;
        player->maximumHitPoints = hitPoints;
        input = &body->add<InputControl>();
        input->setEnabled(false);
        walker = &body->add<FPSRigidBodyWalker>();
        sights = &body->add<Ironsights>();
        weaponRoot = &child("WeaponRoot", body);
        player->weaponObj = weaponRoot;
        camera = &child("Camera", rig);
        camera->add<cf::Camera>();
        look = &camera->add<CameraControl>();
        look->playerObj = body;
        healthText = &child("Health", rig).add<cf::Text>();
        player->healthText = healthText;
    }

    // The weapon inventory on the weapon root: 0 empty hands, 1 the sidearm (owned, drawn first), 2 to 7, 9
    // and 10 rifles, 8 the grenade, 11 the bomb; two counting weapons at most. Call before start().
    PlayerWeapons& buildInventory() {
        auto& pw = weaponRoot->add<PlayerWeapons>();
        const char* names[] = {"Hands",  "Pistol", "Rifle2",  "Rifle3", "Rifle4",  "Rifle5",
                               "Rifle6", "Rifle7", "Grenade", "Rifle9", "Rifle10", "Bomb"};
        for (int i = 0; i < 12; ++i) {
            cf::Entity& e = child(names[i], weaponRoot, false);
            auto& w = e.add<WeaponBehavior>();
            w.ammo = 60;
            w.bulletsLeft = 30;
            w.maxAmmo = 120;
            w.haveWeapon = i <= 1;
            if (i == 8 || i == 11) {
                w.bulletsPerClip = 0;
                w.ammo = 2;
                w.cycleSelect = false;
            }
            pw.weaponOrder.emplace_back(&e);
        }
        pw.grenadeOrder = {pw.weaponOrder[8]};
        pw.bombsOrder = {pw.weaponOrder[11]};
        pw.firstWeapon = 1;
        pw.backupWeapon = 1;
        pw.maxWeapons = 2;
        return pw;
    }
    WeaponBehavior& weapon(int i) const {
        return *weaponRoot->get<PlayerWeapons>()->weaponOrder[size_t(i)]->get<WeaponBehavior>();
    }
    // The body's collider, so the world's queries and triggers see the player.
    cf::CapsuleCollider& bodyCollider() {
        if (auto* c = body->get<cf::CapsuleCollider>()) return *c;
        auto& c = body->add<cf::CapsuleCollider>();
        c.center = {0, 1, 0};
        c.radius = 0.4f;
        c.height = 2;
        return c;
    }

    // Spawns what was built and runs the first frame; the level number then names the level played.
    void start() {
        cf::prefs().setInt(MyGameConstants::currentLevel, 99);  // no level entity starts by itself
        engine.spawn(*controllerRoot);
        gsh->selectedLevel_Prefs = h_level_;
        Level_EventHandler* played = handler(std::clamp(h_level_, 0, kLevels));
        spawnPoint = &child("Spawn", &played->entity());
        spawnPoint->setEulerAngles(glm::vec3(0, spawnYaw, 0));
        played->playerSpawnPosition = spawnPoint;
        Level_EventHandler::level_Handler_Script = played;
        if (rig) {
            played->fpsPlayer = body;
            engine.spawn(*rig);
        }
        frame();
    }

    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
    void runSeconds(double s) { frame(int(s / kDt) + 1); }

    // An NPC root tagged "NPC" with its behaviour and hit points, already spawned.
    AI& npc(const std::string& name, int faction, glm::vec3 at = {0, 0, 10}, float hp = 100) {
        cf::Entity& e = engine.createEntity(name);
        e.setTag("NPC");
        e.setPosition(at);
        auto& cd = e.add<CharacterDamage>();
        cd.hitPoints = hp;
        auto& ai = e.add<AI>();
        ai.factionNum = faction;
        ai.CharacterDamageComponent = &cd;
        engine.spawn(e);
        return ai;
    }

    size_t traced(const std::string& kind, const std::string& name = "") const {
        size_t n = 0;
        for (const auto& r : trace.records()) n += r.kind == kind && (name.empty() || r.name == name);
        return n;
    }

  private:
    int h_level_ = 1;
};

}  // namespace fwtest
