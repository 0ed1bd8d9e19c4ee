#pragma once
// The survival controller: one per survival scene, reached through `ssh`. It places the player in one of
// two arenas, then alternates the warm-up countdown with waves taken in order from the arena's authored
// groups. A wave is over when all of its enemies are dead. After the last group the waves start again
// from the first with fresh enemies, so a run ends only with the player's death.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/value.h"

class Survival_Script_Handler : public cf::Behaviour {
  public:
    CF_COMPONENT(Survival_Script_Handler);

    static inline cf::Ref<Survival_Script_Handler> ssh;

    std::vector<cf::EntityRef> randomPlayerSpawningArea;  // 0 to 4 in the hut arena, 5 and above in the city
    cf::EntityRef fpsPlayer;                              // its parent is the player rig
    bool hutEnemies = false;
    bool destroyedCity = false;
    cf::EntityRef enemies_InHut_Parent;  // children: the hut arena's wave groups, in order
    cf::EntityRef enemies_InCity_Parent;
    std::vector<cf::EntityRef> enemies_InHut;  // filled at creation from the parent's children
    std::vector<cf::EntityRef> enemies_InCity;
    cf::EntityRef winterIsComing;  // the hut arena's scenery
    cf::EntityRef destoryedCity;   // the city arena's scenery
    cf::EntityRef timerScript;     // carries the warm-up TimeScript
    int currentWave = 0;           // the next or current wave; keeps counting across cycles
    int totalEnemiesToKill = 0;    // enemies of the current wave still alive
    // Where a group was made from a template, the same template by group index: when the waves start
    // again, that group is built afresh from it. A group without one has its own enemies put back as the
    // scene made them (those whose bodies were already removed cannot come back).
    std::vector<cf::TemplateRef> hutWaveTemplates;
    std::vector<cf::TemplateRef> cityWaveTemplates;

    void describe(cf::Describer& d) override;

    void awake() override;

    // Enables the timer entity: a fresh warm-up countdown.
    void warmUpTime();
    // Starts the current wave; the warm-up timer calls it at zero.
    void spawnEnemies();
    // One death of the current wave's enemies. Bound to each survival enemy's death event; the controller
    // adds the binding itself where the scene data has none, so every enemy counts exactly once.
    void waveChecker();

    // The player's death ends the run: the warm-up stops, so no wave comes behind the fail dialog.
    void endRun();

    bool waveRunning() const { return waveRunning_; }

  private:
    // An enemy of a group without a template, as the scene made it.
    struct AuthoredEnemy {
        cf::EntityRef enemy;
        glm::vec3 localPosition{0.0f};
        glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        float hitPoints = 0;
        bool kinematic = false;
    };

    std::vector<cf::EntityRef>& arenaGroups();
    void rememberAuthoredEnemies();
    // Puts a group's enemies back as authored; returns how many could not come back.
    int restoreAuthoredEnemies(size_t group);
    void restartCycle();
    int countAndBindEnemies(cf::Entity& group);
    void endWave();

    bool waveRunning_ = false;
    std::vector<std::vector<AuthoredEnemy>> authored_;  // by group index of the chosen arena
};
