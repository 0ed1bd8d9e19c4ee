#include "level/NPC_WaveManager.h"

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/log.h"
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

void NPC_WaveManager::spawnNPC() {
    if (reportedUnavailable_) return;
    reportedUnavailable_ = true;
    cf::logf("{}#NPC_WaveManager.spawnNPC: not available yet", entity().path());
}
