// Every level and every mission of the shipped content, played to its completion: the objective
// confirmed, every enemy and turret of the level brought down as they come (the wave groups one after
// another), and where the level ends at a place (a way out, a prisoner, a planting site) the player put
// there, planting the bomb where there is one. A level that cannot be completed this way fails here with
// its number. The walks themselves are played by the shipped_* scenarios.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "core/Scenes.h"
#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/services.h"

namespace {

constexpr double kDt = 1.0 / 30.0;

class Campaign : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cf::loadContent(engine, std::string(CINDER_SOURCE_DIR) + "/content", kSceneCount, error))
            << error;
        cf::installHeadlessServices(engine, {});
        cf::prefs().setInt(MyGameConstants::isFirstTime, 1);
        ASSERT_TRUE(engine.loadSceneNow(1));
    }
    void TearDown() override { engine.shutdown(); }

    void frames(double seconds) {
        for (int i = 0; i < int(seconds / kDt); ++i) engine.frame(kDt);
    }

    // Brings down what is standing and counted in the level: enemies of every faction but the player's
    // and turrets not yet blown up.
    void downEverything(cf::Entity& level) {
        std::vector<CharacterDamage*> bodies;
        level.getAllInChildren(bodies);
        for (CharacterDamage* cd : bodies) {
            AI* ai = cd->entity().get<AI>();
            if (!ai || ai->factionNum == 1 || cd->hitPoints <= 0 || !cd->entity().activeInHierarchy())
                continue;
            cd->hitPoints = 0;
            cd->Die();
        }
        std::vector<ExplosiveObject*> explosives;
        level.getAllInChildren(explosives);
        for (ExplosiveObject* x : explosives) {
            if (x->isAntiAirTerrot && !x->detonated && x->entity().activeInHierarchy()) x->ApplyDamage(1e6f);
        }
    }

    // Puts the player in the first active trigger volume of the level whose name says it ends the level.
    bool goTo(cf::Entity& level, FPSPlayer& player) {
        for (const char* path : {"FinalDestination", "ExitZone", "Pow/RescueZone"}) {
            cf::Entity* place = level.find(path);
            if (place && place->activeInHierarchy()) {
                player.entity().setPosition(place->position() - glm::vec3(0, place->position().y, 0));
                return true;
            }
        }
        return false;
    }

    // Plays level n of the scene; returns "" when it completed, else what happened.
    std::string play(int scene, int n) {
        cf::prefs().setInt(MyGameConstants::currentLevel, n);
        if (!engine.loadSceneNow(scene)) return "did not load";
        auto* g = Gameplay_Script_Handler::gsh.get();
        cf::Entity* level =
            g && size_t(n) < g->totalLevels.size() ? g->totalLevels[size_t(n)].get() : nullptr;
        if (!level) return "no level entity";
        for (int i = 0; i < 600 && !g->objective_dailoug->activeInHierarchy(); ++i) {
            if (g->skipButton->activeInHierarchy()) g->skipButtonPressed();
            engine.frame(kDt);
        }
        if (!g->objective_dailoug->activeInHierarchy()) return "no objective dialog";
        g->Ok_dailoug_pressed();
        frames(1.2);
        bool planted = false;
        for (int step = 0; step < 120; ++step) {  // up to a minute
            if (g->level_complete->activeInHierarchy()) return "";
            if (g->level_fail->activeInHierarchy()) return "failed";
            FPSPlayer* player = FPSPlayer::fps_script.get();
            if (player) {
                player->invulnerable = true;
                player->hitPoints = player->maximumHitPoints;
            }
            downEverything(*level);
            if (g->secObjective_dailoug->activeInHierarchy()) g->Ok_dailoug_pressedSec();
            if (player && goTo(*level, *player) && !planted) {
                if (cf::Entity* site = level->find("FinalDestination"); site && site->activeInHierarchy()) {
                    engine.frame(kDt);
                    cf::touchInput().setButtonHeld("Planting Bomb", true);
                    frames(1.5);
                    cf::touchInput().setButtonHeld("Planting Bomb", false);
                    player->entity().translate(glm::vec3(0, 0, 12));  // clear of the blast
                    planted = true;
                }
            }
            frames(0.5);
        }
        return "not completed within a minute";
    }

    cf::Engine engine;
};

TEST_F(Campaign, EveryLevelAndEveryMissionCanBeCompleted) {
    for (const auto& [scene, what] : {std::pair{2, "level"}, std::pair{5, "mission"}}) {
        for (int n = 1; n <= 25; ++n) {
            const std::string outcome = play(scene, n);
            EXPECT_EQ(outcome, "") << what << " " << n;
        }
    }
}

}  // namespace
