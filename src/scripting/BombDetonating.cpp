/*
 * Forwards named operations on a bomb to two shared objects: its clips go to the sound manager and
 * the movement switch goes to the gameplay handler. The component keeps no state beyond its four
 * clips, so the operations can be called in any order.
 */
#include "scripting/BombDetonating.h"

#include "audio/SoundManager_Script.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(BombDetonating);

namespace {
void playPassed(const cf::Asset& clip) {
    // Looked up on every call, so a manager that appears later is picked up.
    if (auto* sm = SoundManager_Script::instance.get()) sm->PlayFX_Passed(clip);
}
}  // namespace

void BombDetonating::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d.asset("_bombPlanted", _bombPlanted, "clip");
    d.asset("_bombCountDown", _bombCountDown, "clip");
    d.asset("_bombTicking", _bombTicking, "clip");
    d.asset("_bombDetonated", _bombDetonated, "clip");
    d.op("PlayBombPlanted", &BombDetonating::PlayBombPlanted);
    d.op("PlayBombCountDown", &BombDetonating::PlayBombCountDown);
    // The lower-case t is part of the name that scene data must use.
    d.op("PlayBombticking", &BombDetonating::PlayBombticking);
    d.op("PlayBombDetonation", &BombDetonating::PlayBombDetonation);
    d.op("DisableMovement", &BombDetonating::DisableMovement);
}

void BombDetonating::PlayBombPlanted() {
    playPassed(_bombPlanted);
}
void BombDetonating::PlayBombCountDown() {
    playPassed(_bombCountDown);
}
void BombDetonating::PlayBombticking() {
    playPassed(_bombTicking);
}
void BombDetonating::PlayBombDetonation() {
    playPassed(_bombDetonated);
}

void BombDetonating::DisableMovement() {
    // BombPlantedScript::onEnable passes true to this same switch.
    if (auto* g = Gameplay_Script_Handler::gsh.get()) g->CharacterMovement(false);
}
