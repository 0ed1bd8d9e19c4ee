/*
 * Runs the loop of countdown and wave in an arena drawn at creation. When the countdown in
 * TimeScript reaches zero it calls spawnEnemies, which wakes the group currentWave selects, counts
 * its living enemies and ties their death events to waveChecker; the last counted death goes
 * through endWave back to the countdown. waveRunning_ gates both ends: no second wave starts while
 * it is set, and no death counts while it is clear. The group list, the template list and
 * authored_ share one index, so their order must stay the same during a run.
 */
#include "level/Survival_Script_Handler.h"

#include <string>

#include "framework/CharacterDamage.h"
#include "level/level_common.h"
#include "platform/ads.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(Survival_Script_Handler);

namespace {

constexpr size_t kHutStartPoints = 5;  // start points 0 to 4 lie in the hut arena
constexpr int kWavePlacement = 2;
// Must match the operation name registered in describe, since death bindings carry it as text.
constexpr char kWaveChecker[] = "waveChecker";

using level::setActive;

// Child order becomes wave order. A missing parent leaves the list empty, and spawnEnemies then
// treats each wave as cleared at once.
void fillFromChildren(std::vector<cf::EntityRef>& list, const cf::EntityRef& parent) {
    list.clear();
    if (cf::Entity* p = parent.get()) {
        for (cf::Entity* c : p->children()) list.push_back(c->ref());
    }
}

}  // namespace

void Survival_Script_Handler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("randomPlayerSpawningArea", randomPlayerSpawningArea);
    d("fpsPlayer", fpsPlayer);
    d("hutEnemies", hutEnemies);
    d("destroyedCity", destroyedCity);
    d("enemies_InHut_Parent", enemies_InHut_Parent);
    d("enemies_InCity_Parent", enemies_InCity_Parent);
    d("enemies_InHut", enemies_InHut);
    d("enemies_InCity", enemies_InCity);
    d("winterIsComing", winterIsComing);
    d("destoryedCity", destoryedCity);
    d("timerScript", timerScript);
    d("currentWave", currentWave);
    d("totalEnemiesToKill", totalEnemiesToKill);
    d("hutWaveTemplates", hutWaveTemplates);
    d("cityWaveTemplates", cityWaveTemplates);
    d.op("warmUpTime", &Survival_Script_Handler::warmUpTime);
    d.op("spawnEnemies", &Survival_Script_Handler::spawnEnemies);
    d.op("waveChecker", &Survival_Script_Handler::waveChecker);
}

void Survival_Script_Handler::awake() {
    if (!ssh) ssh = this;

    // No start points: the player stays where the scene put him, in the first arena.
    const size_t points = randomPlayerSpawningArea.size();
    int drawn = -1;
    if (points == 0) {
        cf::logf("{}: no start points in randomPlayerSpawningArea; the player stays where he is, in the hut",
                 entity().path());
    } else {
        drawn = cf::engine().randomRange(0, int(points));
    }

    // Compared as signed int so that -1, no draw, lands in the hut; as size_t it would be a huge
    // number and pick the city. A draw of 4 is still the hut, 5 the city.
    if (drawn < int(kHutStartPoints)) {
        hutEnemies = true;
        destroyedCity = false;
        setActive(destoryedCity, false);
        setActive(winterIsComing, true);
        fillFromChildren(enemies_InHut, enemies_InHut_Parent);
    } else {
        hutEnemies = false;
        destroyedCity = true;
        setActive(destoryedCity, true);
        setActive(winterIsComing, false);
        fillFromChildren(enemies_InCity, enemies_InCity_Parent);
    }

    cf::Entity* player = fpsPlayer.get();
    cf::Entity* point = drawn >= 0 ? randomPlayerSpawningArea[size_t(drawn)].get() : nullptr;
    if (player && point) {
        player->setPosition(point->position());
        player->setRotation(point->rotation());
    } else if (player && drawn >= 0) {
        cf::logf("{}: start point {} names no entity; the player stays where he is", entity().path(), drawn);
    }
    // The rig is switched on only after the player has been moved, and also when he stays where he
    // was.
    if (cf::Entity* rig = player ? player->parent() : nullptr) rig->setActive(true);

    // Needs the list filled above, and must run before the first wave, while enemies still have
    // their scene positions and hit points.
    rememberAuthoredEnemies();
    warmUpTime();
}

void Survival_Script_Handler::rememberAuthoredEnemies() {
    const std::vector<cf::EntityRef>& groups = arenaGroups();
    const std::vector<cf::TemplateRef>& templates = hutEnemies ? hutWaveTemplates : cityWaveTemplates;
    // One entry per group, even for those skipped below, so that restoreAuthoredEnemies can use
    // the group's own index; a skipped group keeps an empty list.
    authored_.assign(groups.size(), {});
    for (size_t i = 0; i < groups.size(); ++i) {
        cf::Entity* group = groups[i].get();
        if (!group || (i < templates.size() && templates[i])) continue;
        for (cf::Entity* enemy : group->children()) {
            AuthoredEnemy a;
            a.enemy = enemy->ref();
            a.localPosition = enemy->localPosition();
            a.localRotation = enemy->localRotation();
            if (auto* damage = enemy->getInChildren<CharacterDamage>(true)) a.hitPoints = damage->hitPoints;
            if (auto* body = enemy->get<cf::RigidBody>()) a.kinematic = body->isKinematic;
            authored_[i].push_back(a);
        }
    }
}

int Survival_Script_Handler::restoreAuthoredEnemies(size_t group) {
    if (group >= authored_.size()) return 0;
    int lost = 0;
    for (const AuthoredEnemy& a : authored_[group]) {
        cf::Entity* enemy = a.enemy.get();
        // An enemy already marked for destruction still resolves here but will be gone soon, so it
        // counts as lost.
        if (!enemy || enemy->destroyPending()) {
            ++lost;
            continue;
        }
        enemy->setLocalPosition(a.localPosition);
        enemy->setLocalRotation(a.localRotation);
        if (auto* body = enemy->get<cf::RigidBody>()) {
            body->isKinematic = a.kinematic;
            // Clears the motion left from the last wave, which would otherwise carry the enemy
            // away from its restored place.
            body->velocity = glm::vec3(0.0f);
        }
        if (auto* damage = enemy->getInChildren<CharacterDamage>(true)) damage->RestoreLife(a.hitPoints);
    }
    return lost;
}

std::vector<cf::EntityRef>& Survival_Script_Handler::arenaGroups() {
    return destroyedCity && !hutEnemies ? enemies_InCity : enemies_InHut;
}

void Survival_Script_Handler::warmUpTime() {
    setActive(timerScript, true);
}

void Survival_Script_Handler::endRun() {
    setActive(timerScript, false);
}

void Survival_Script_Handler::spawnEnemies() {
    // The zero watch fires once per countdown; a second call while a wave runs would count it twice.
    if (waveRunning_) {
        cf::logf("{}: wave {} is still running; no second wave starts", entity().path(), currentWave);
        return;
    }
    // A reference, not a copy: restartCycle replaces entries in this same list, and the lookup
    // after it must find the new groups.
    std::vector<cf::EntityRef>& groups = arenaGroups();
    const int n = int(groups.size());
    // With 3 groups, waves 0 to 2 use the scene's groups as they are; wave 3 gives 3 % 3 = 0 and
    // resets them all before group 0 is picked again. Wave 0 is excluded because nothing has been
    // used yet.
    if (n > 0 && currentWave >= n && currentWave % n == 0) restartCycle();

    // The extra + n keeps the index in range for a negative currentWave, which scene data can set:
    // with n = 3, -1 % 3 is -1, and (-1 + 3) % 3 is 2.
    cf::Entity* group = n > 0 ? groups[size_t(((currentWave % n) + n) % n)].get() : nullptr;
    int enemies = 0;
    if (group) {
        group->setActive(true);
        enemies = countAndBindEnemies(*group);
    }
    totalEnemiesToKill = enemies;
    waveRunning_ = true;

    // Must come before the endWave call below. Disabling puts the start value back and drops the
    // running sequences, so an empty wave can enable the timer again within this call and get a
    // fresh countdown.
    setActive(timerScript, false);

    // True for waves 1, 5, 9 and so on, so not for the first wave, which is 0.
    if (currentWave % 4 == 1) {
        cf::logLine("CurrentWave: " + std::to_string(currentWave));
        cf::ads().showInterstitial(kWavePlacement);
    }

    // A group with nobody to kill would hold the run in this wave for good.
    if (enemies == 0) {
        cf::logf("{}: wave {} has no enemies ({}); it counts as cleared", entity().path(), currentWave,
                 n == 0 ? "the arena has no wave groups" : "its group is empty");
        endWave();
    }
}

void Survival_Script_Handler::waveChecker() {
    // Deaths between waves (an extra death in the frame that ended one) belong to no wave.
    if (!waveRunning_) return;
    totalEnemiesToKill -= 1;
    // At or below 0: several deaths in one frame may pass the count, and the wave is over all the same.
    if (totalEnemiesToKill <= 0) endWave();
}

// Clearing the flag first makes waveChecker ignore further deaths. The number goes up here, so
// during the countdown currentWave already names the next wave.
void Survival_Script_Handler::endWave() {
    waveRunning_ = false;
    warmUpTime();
    currentWave += 1;
}

int Survival_Script_Handler::countAndBindEnemies(cf::Entity& group) {
    int alive = 0;
    for (cf::Entity* enemy : group.children()) {
        auto* damage = enemy->getInChildren<CharacterDamage>(true);
        if (damage && damage->dead()) continue;
        ++alive;
        if (!damage) continue;
        bool bound = false;
        // A binding may come from the scene or from an earlier cycle, as restored enemies keep
        // theirs. Adding a second would take two off the count for one death.
        for (const cf::Binding& b : damage->onDie.list) {
            if (b.target.get() == this && b.operation == kWaveChecker) bound = true;
        }
        if (!bound) damage->onDie.list.push_back(cf::Binding{cf::Ref<cf::Component>(this), kWaveChecker, {}});
    }
    return alive;
}

void Survival_Script_Handler::restartCycle() {
    std::vector<cf::EntityRef>& groups = arenaGroups();
    const std::vector<cf::TemplateRef>& templates = hutEnemies ? hutWaveTemplates : cityWaveTemplates;
    int rebuilt = 0;
    int lost = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        cf::Entity* old = groups[i].get();
        const cf::Template* tmpl = i < templates.size() ? templates[i].get() : nullptr;
        if (!tmpl) {
            // Put back as authored and asleep until its wave comes.
            if (old) old->setActive(false);
            lost += restoreAuthoredEnemies(i);
            continue;
        }
        // The new group goes under the old one's parent; if the old group is gone, under the
        // arena's parent, where it keeps the placement its template gives it.
        cf::Entity* parent =
            old ? old->parent() : (hutEnemies ? enemies_InHut_Parent : enemies_InCity_Parent).get();
        cf::Entity* fresh = tmpl->build(cf::engine(), parent);
        if (!fresh) continue;
        // Built inactive, where the old group stood: it wakes when its wave comes.
        fresh->setActive(false);
        // Name and placement are read from the old group before it is destroyed.
        if (old) {
            fresh->setName(old->name());
            fresh->setLocalPosition(old->localPosition());
            fresh->setLocalRotation(old->localRotation());
            cf::engine().destroy(old);
        }
        cf::engine().spawn(*fresh);
        groups[i] = fresh->ref();
        ++rebuilt;
    }
    // The others were put back as authored; enemies whose bodies were already removed cannot come back.
    cf::logf(
        "{}: wave {} starts the cycle again from the first group ({} of {} groups built afresh, {} "
        "enemies lost)",
        entity().path(), currentWave, rebuilt, groups.size(), lost);
}
