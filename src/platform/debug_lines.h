#pragma once
// Lines a viewer may draw over the world for a debug view (the navigation mesh, the NPCs' ways): the game
// registers a source by name, a viewer collects them while its view is on. Nothing in the game reads them
// back, so a run behaves the same with or without a window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace cf {

struct DebugLine {
    glm::vec3 a{0.0f}, b{0.0f};
    uint32_t rgba = 0xffffffffu;  // red in the high byte
};
using DebugLineSource = std::function<void(std::vector<DebugLine>&)>;
// A source under `name` (a later one of the same name takes its place; an empty function removes it).
void setDebugLineSource(const std::string& name, DebugLineSource source);
// Every source's lines, appended to `out`.
void collectDebugLines(std::vector<DebugLine>& out);

}  // namespace cf
