#pragma once
// The three-wave spawner of a wave level: on the level entity's child 2. It activates authored enemy
// groups one after another, each when the one before is dead, and completes the level after the third.
// Counted deaths reach it through the gameplay controller's callEnemyDeathWaveHandler.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class NPC_WaveManager : public cf::Behaviour {
  public:
    CF_COMPONENT(NPC_WaveManager);

    cf::EntityRef firstWave;  // the three enemy groups, inactive at load
    cf::EntityRef secondWave;
    cf::EntityRef thirdWave;
    int firstWaveNumberToBeSpawned = 0;  // enemies of each wave still standing; a wave is over at exactly 0
    int secondWaveNumberToBeSpawned = 0;
    int thirdWaveNumberToBeSpawned = 0;
    bool spawned_firstWave = false;  // which wave is current; at most one is set
    bool spawned_secondWave = false;
    bool spawned_thirdWave = false;
    bool startedSpawning = false;  // false for one moment when the third wave is over
    int spawnedNumber = 0;         // set to 0 at every change of wave

    void describe(cf::Describer& d) override;

    // Looks at the current wave's count: the next wave, or the level's completion after the third.
    void update() override;

    // Activates the current wave's group while its count is above spawnedNumber.
    void spawnNPC();
};
