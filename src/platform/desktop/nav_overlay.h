#pragma once
// The debug view of the world's lines (platform/debug_lines.h): the navigation mesh, each NPC's way ahead
// and the crowd's velocities, drawn over the world when F3 turns it on (off by default). Lines in front
// of the scenery are bright, those behind it faint, so the mesh reads through walls.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/debug_lines.h"
#include "platform/desktop/gl.h"

namespace cf::desktop {

class DebugLinesView {
  public:
    bool init(std::string& error);
    ~DebugLinesView();
    bool on() const { return on_; }
    void toggle() { on_ = !on_; }
    // Draws every source's lines with the world's view and projection (a no-op while off).
    void draw(const glm::mat4& viewProj);
    size_t linesDrawn() const { return drawn_; }

  private:
    bool on_ = false;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    GLint uViewProj_ = -1, uFade_ = -1;
    std::vector<DebugLine> lines_;
    std::vector<float> verts_;
    size_t drawn_ = 0;
};

}  // namespace cf::desktop
