// The framework seen from its side of the hooks: a stand-in game records every call, so these tests need
// no gameplay controller and no level handlers. What the game does with a call is tested with the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/AI.h"
#include "framework/CameraControl.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/hooks.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

// Records the hooks in the order the framework calls them, with what the framework's state was then.
struct StandIn final : hooks::Game {
    bool gamePresent = true;
    std::vector<std::string> calls;
    // Differs from the 90 degrees the yaw test gives the parent, so a look controller that kept
    // its parent's yaw could not pass for one that took this value.
    float yaw = 33;

    bool present() const override { return gamePresent; }
    void playerHit(FPSPlayer& p, bool showBlood) override {
        // The health is read from the player inside the hook, so the string shows what had been
        // applied by the time of the call. int() drops the fraction, which keeps the expected
        // strings simple.
        calls.push_back(std::string("hit ") + (showBlood ? "blood " : "noblood ") +
                        std::to_string(int(p.hitPoints)));
    }
    void playerHurt(FPSPlayer& p) override { calls.push_back("hurt " + std::to_string(int(p.hitPoints))); }
    void playerDying(FPSPlayer& p) override {
        // The suffix needs a weapon root that exists and is active; a null root and an inactive
        // one both record plain "dying".
        const cf::Entity* root = p.weaponObj.get();
        calls.push_back(root && root->activeSelf() ? "dying (weapons out)" : "dying");
    }
    void playerDied(FPSPlayer& p) override {
        // The opposite test to playerDying: the suffix appears only once the root has been
        // switched off. The pair of strings therefore pins the weapons being put away between the
        // two hooks.
        const cf::Entity* root = p.weaponObj.get();
        calls.push_back(root && !root->activeSelf() ? "died (weapons away)" : "died");
    }
    void npcDied(CharacterDamage& npc) override {
        // Without a registry the search is skipped and the NPC reads as "unlisted", so a test has
        // to create an NPCRegistry for that word to mean anything.
        const NPCRegistry* reg = NPCRegistry::npcReg.get();
        bool listed = false;
        if (reg) {
            for (const auto& r : reg->Npcs) listed = listed || r.get() == npc.ai();
        }
        AI* a = npc.ai();
        calls.push_back(std::string("npc ") + npc.entity().name() + (listed ? " listed" : " unlisted") +
                        (a && a->enabled() ? " standing" : " fallen"));
    }
    void explosiveBlasted(ExplosiveObject&) override { calls.push_back("blasted"); }
    // Reports no entity as a hit location and clears the owner, so a caller never reads a stale
    // pointer.
    bool hitLocationOf(const cf::Entity&, AI*& owner) override {
        owner = nullptr;
        return false;
    }
    void weaponHitLocation(cf::Entity&, float, glm::vec3, glm::vec3, cf::EntityRef) override {
        calls.push_back("hit location");
    }
    void weaponEmpty() override { calls.push_back("empty"); }
    bool grenadeButtonHeld() override { return false; }
    void weaponPickedUp(FPSPlayer&, WeaponBehavior&, int, bool) override { calls.push_back("pickup"); }
    void ammoPickedUp(FPSPlayer&, int) override { calls.push_back("ammo"); }
    float startYaw(float parentYaw) override {
        calls.push_back("yaw " + std::to_string(int(parentYaw)));
        return yaw;
    }
    int healthBoost() override { return 2; }
    int damageBoost() override { return 3; }
    void giveAllWeapons(FPSPlayer&) override { calls.push_back("give all"); }
};

struct HookWorld {
    struct QuietLog {
        QuietLog() { cf::setLogToStderr(false); }
        ~QuietLog() { cf::setLogToStderr(true); }
    } quiet;
    StandIn game;
    struct Install {
        explicit Install(StandIn& g) { hooks::install(&g); }
        ~Install() { hooks::install(nullptr); }
    } install{game};
    cf::Engine engine;

    HookWorld() { cf::installHeadlessServices(engine, {}); }

    // Health and weapon root are set before the spawn so that start-up finds them. On return the
    // boost has been applied, so player(50) has 100 hit points; tests clear the recorded calls
    // before the step they check.
    FPSPlayer& player(float hitPoints) {
        cf::Entity& body = engine.createEntity("Player");
        body.setTag("Player");
        auto& p = body.add<FPSPlayer>();
        p.hitPoints = hitPoints;
        p.maximumHitPoints = hitPoints;
        p.weaponObj = &engine.createEntity("WeaponRoot", &body);
        engine.spawn(body);
        engine.frame(kDt);
        return p;
    }
};

TEST(FrameworkHooks, PlayerDamageCallsTheHooksInOrderWithTheHealthAlreadyLowered) {
    struct Case {
        const char* name;
        float hp, damage;
        bool melee;
        std::vector<std::string> calls;
    };
    // hp is before the boost; the stand-in's health boost is 2.
    const Case cases[] = {
        {"survived", 50, 30, false, {"hit blood 70", "hurt 70"}},
        {"lethal", 10, 30, false, {"hit blood 0", "dying (weapons out)", "died (weapons away)"}},
        {"zero damage refreshes", 50, 0, false, {"hit blood 100", "hurt 100"}},
    };
    for (const Case& c : cases) {
        HookWorld w;
        FPSPlayer& p = w.player(c.hp);
        ASSERT_EQ(p.hitPoints, c.hp * 2) << "the health boost comes through H10";
        w.game.calls.clear();
        // Worked through: 50 boosted to 100 less 30 leaves 70, while 10 boosted to 20 less 30 is
        // reported as 0, not -10. The lethal case records no "hurt".
        p.ApplyDamage(c.damage, cf::EntityRef(), c.melee);
        EXPECT_EQ(w.game.calls, c.calls) << c.name;
    }
}

TEST(FrameworkHooks, WithoutTheGameADamagingStepFailsBeforeChangingAnything) {
    HookWorld w;
    FPSPlayer& p = w.player(50);
    // Switched off only after the player is built, because start-up takes its health boost from
    // the game. The 100 expected below is that boosted 50, untouched.
    w.game.gamePresent = false;
    w.game.calls.clear();
    EXPECT_THROW(p.ApplyDamage(30, cf::EntityRef(), false), cf::MissingReference);
    EXPECT_THROW(p.Die(), cf::MissingReference);
    EXPECT_EQ(p.hitPoints, 100.0f);
    EXPECT_FALSE(p.dead());
    EXPECT_TRUE(w.game.calls.empty());
}

TEST(FrameworkHooks, AnNpcDeathReachesTheGameAfterTheRegistryForgotItAndBeforeItFalls) {
    HookWorld w;
    cf::Entity& regRoot = w.engine.createEntity("Registry");
    regRoot.add<NPCRegistry>();
    w.engine.spawn(regRoot);
    cf::Entity& e = w.engine.createEntity("Soldier");
    e.setTag("NPC");
    auto& cd = e.add<CharacterDamage>();
    // Less than the 25 dealt below, so the first hit kills.
    cd.hitPoints = 10;
    auto& ai = e.add<AI>();
    ai.CharacterDamageComponent = &cd;
    w.engine.spawn(e);
    w.engine.frame(kDt);

    cd.ApplyDamage(25, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    EXPECT_EQ(w.game.calls, std::vector<std::string>{"npc Soldier unlisted standing"});
    EXPECT_FALSE(ai.enabled()) << "the framework finishes the fall after the hook";

    // Hitting the body again must not report a second death.
    cd.ApplyDamage(25, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    EXPECT_EQ(w.game.calls.size(), 1u) << "one death";
}

TEST(FrameworkHooks, TheDeveloperMenusGiveAllGoesToTheGame) {
    HookWorld w;
    FPSPlayer& p = w.player(50);
    w.game.calls.clear();
    p.GiveAllWeapons();
    EXPECT_EQ(w.game.calls, std::vector<std::string>{"give all"});
}

TEST(FrameworkHooks, TheLookControllerTakesItsStartingYawFromTheGameWithItsParentsYawOffered) {
    HookWorld w;
    cf::Entity& rig = w.engine.createEntity("Rig");
    rig.setEulerAngles(glm::vec3(0, 90, 0));
    auto& look = w.engine.createEntity("Camera", &rig).add<CameraControl>();
    w.engine.spawn(rig);
    w.engine.frame(kDt);
    // The calls are not cleared first, so this also shows that start-up asks for the yaw exactly
    // once.
    EXPECT_EQ(w.game.calls, std::vector<std::string>{"yaw 90"});
    EXPECT_FLOAT_EQ(look.yaw, 33.0f);
}

}  // namespace
