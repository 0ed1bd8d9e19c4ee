#pragma once
// Small helpers the framework's classes share: who a collider belongs to, ray casts that look past the
// caster's own body, one-shot sounds and bar fills.
#include <glm/glm.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/physics.h"
#include "platform/value.h"

namespace cf {
class Entity;
class Image;
class Text;
}  // namespace cf
class FPSPlayer;

namespace framework {

// The player's side: NPCs of another faction are hostile to the player, those of this one are allies.
inline constexpr int kPlayerFaction = 1;

// The player body an entity belongs to: an FPSPlayer on it or above it, or the live player when the
// entity is tagged "Player".
FPSPlayer* playerOf(cf::Entity& e);

// The first hit along the ray that is not part of any of `ignore` (the caster's own body, weapons and
// camera, with everything below them); none without a physics world.
std::optional<cf::RaycastHit> castRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      std::initializer_list<const cf::Entity*> ignore);

// Plays a clip once on the first audio source of the entity when it can play; silent otherwise.
void playClip(cf::Entity& e, const cf::Asset& clip);

// A bar's fill as the horizontal scale of its fill image, clamped to [0, 1].
void setFill(cf::Image* fill, float fraction);

// Whole number text rounded to nearest, halves to the even number.
std::string roundedText(float value);

void setText(cf::Text* text, const std::string& value);

inline bool contains(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

// Flat direction from `from` to `to` (zero when they stand on each other).
glm::vec3 flatDirection(glm::vec3 from, glm::vec3 to);

}  // namespace framework
