#pragma once
// What a viewer may know of a character of the game (a soldier, an ally) to draw him: alive or dead, his
// hit points, whether he is fighting someone, how many shots he has fired. The game offers a read-only
// probe; nothing in the game reads it back, so a run behaves the same with or without a window. The
// desktop renderer turns it into the character model's clips (platform/desktop/models.h).
//
//   cf::setActorViewProbe([](const cf::Entity& e, cf::ActorView& v) { ...; return true; });
//   cf::ActorView v;
//   if (cf::probeActorView(entity, v)) ...
#include <cstdint>
#include <functional>

namespace cf {

class Entity;

struct ActorView {
    int faction = 0;
    bool dead = false;
    float health = 0;
    bool fighting = false;  // he has a target
    uint64_t shots = 0;     // fired so far
};
using ActorViewProbe = std::function<bool(const Entity&, ActorView&)>;
void setActorViewProbe(ActorViewProbe probe);
// False (and `v` as it was) without a probe or when `e` is no character.
bool probeActorView(const Entity& e, ActorView& v);

}  // namespace cf
