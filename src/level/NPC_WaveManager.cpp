/*
 * Steps through three enemy groups, using one flag for the current wave and a remaining count per
 * wave. update polls that count, moves the flag on once it runs out and has spawnNPC wake the next
 * group. Nothing here lowers the counts; that happens from outside.
 */
#include "level/NPC_WaveManager.h"

#include "level/Gameplay_Script_Handler.h"
#include "level/level_common.h"
#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(NPC_WaveManager);

void NPC_WaveManager::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("firstWave", firstWave);
    d("secondWave", secondWave);
    d("thirdWave", thirdWave);
    d("firstWaveNumberToBeSpawned", firstWaveNumberToBeSpawned);
    d("secondWaveNumberToBeSpawned", secondWaveNumberToBeSpawned);
    d("thirdWaveNumberToBeSpawned", thirdWaveNumberToBeSpawned);
    d("spawned_firstWave", spawned_firstWave);
    d("spawned_secondWave", spawned_secondWave);
    d("spawned_thirdWave", spawned_thirdWave);
    d("startedSpawning", startedSpawning);
    d("spawnedNumber", spawnedNumber);
    d.op("spawnNPC", &NPC_WaveManager::spawnNPC);
}

// With a count of 3 and spawnedNumber 0 the group wakes; with a count of 0 nothing does, and the
// next update passes on to the following wave.
void NPC_WaveManager::spawnNPC() {
    if (spawned_firstWave && spawnedNumber < firstWaveNumberToBeSpawned) {
        level::setActive(firstWave, true);
    } else if (spawned_secondWave && spawnedNumber < secondWaveNumberToBeSpawned) {
        level::setActive(secondWave, true);
    } else if (spawned_thirdWave && spawnedNumber < thirdWaveNumberToBeSpawned) {
        level::setActive(thirdWave, true);
    }
}

void NPC_WaveManager::update() {
    // At or below 0: two counted deaths in one frame at a count of 1 end the wave as well.
    if (spawned_firstWave) {
        if (firstWaveNumberToBeSpawned <= 0 && startedSpawning) {
            // The flags and spawnedNumber change before spawnNPC, which picks the group from them.
            spawned_firstWave = false;
            spawned_secondWave = true;
            spawnedNumber = 0;
            spawnNPC();
        }
    } else if (spawned_secondWave) {
        if (secondWaveNumberToBeSpawned <= 0 && startedSpawning) {
            spawned_secondWave = false;
            spawned_thirdWave = true;
            spawnedNumber = 0;
            spawnNPC();
        }
    } else if (spawned_thirdWave) {
        if (thirdWaveNumberToBeSpawned <= 0 && startedSpawning) {
            spawned_thirdWave = false;
            startedSpawning = false;
            spawnedNumber = 0;
            spawnNPC();
        }
    }
    // Reached in the same update that ended the third wave; setting the flag again keeps
    // completion from repeating. startedSpawning must already be true at the first update, or the
    // level completes there.
    if (!startedSpawning) {
        startedSpawning = true;
        if (auto* g = Gameplay_Script_Handler::gsh.get()) g->levelComplete_FailStatus(true);
    }
}
