/*
 * Gathers the debug lines from their sources each frame and draws them over the world, faded where
 * scenery hides them. init builds the program and vertex layout and must succeed first, since draw
 * does nothing without a program. draw then refills two reused vectors, lines and vertices, and
 * uploads the vertices afresh.
 */
#include "platform/desktop/nav_overlay.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/desktop/gpu.h"

namespace cf::desktop {

namespace {

const char* kLineVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kLineFS = R"(#version 300 es
precision mediump float;
in vec4 vColor;
uniform float uFade;
out vec4 oColor;
void main() {
    oColor = vec4(vColor.rgb, vColor.a * uFade);
}
)";

}  // namespace

// On a failed shader build this returns false with the reason in error, and program_ stays 0. The
// buffer is bound before the attribute pointers are set because the vertex array records whichever
// buffer is bound at that moment.
bool DebugLinesView::init(std::string& error) {
    program_ = buildProgram(kLineVS, kLineFS, error);
    if (!program_) return false;
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    uFade_ = glGetUniformLocation(program_, "uFade");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

DebugLinesView::~DebugLinesView() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

void DebugLinesView::draw(const glm::mat4& viewProj) {
    // Reset before the early returns, so linesDrawn reports 0 for a frame in which nothing was
    // drawn.
    drawn_ = 0;
    if (!on_ || !program_) return;
    lines_.clear();
    collectDebugLines(lines_);
    if (lines_.empty()) return;
    verts_.clear();
    // A line is two vertices of seven floats, position then colour, hence 14.
    verts_.reserve(lines_.size() * 14);
    for (const DebugLine& l : lines_) {
        // Red is the top byte and alpha the lowest: 0xff800040 gives r 1, g about 0.5, b 0 and a
        // about 0.25.
        const float r = float((l.rgba >> 24) & 0xff) / 255, g = float((l.rgba >> 16) & 0xff) / 255;
        const float b = float((l.rgba >> 8) & 0xff) / 255, a = float(l.rgba & 0xff) / 255;
        for (const glm::vec3& p : {l.a, l.b}) verts_.insert(verts_.end(), {p.x, p.y, p.z, r, g, b, a});
    }
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts_.size() * sizeof(float)), verts_.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Lines test against the scene's depth but don't write it, so the first pass can't change what
    // the second one passes.
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    // Behind the scenery faint, in front of it bright.
    glDepthFunc(GL_GREATER);
    glUniform1f(uFade_, 0.25f);
    glDrawArrays(GL_LINES, 0, GLsizei(verts_.size() / 7));
    glDepthFunc(GL_LEQUAL);
    glUniform1f(uFade_, 1.0f);
    glDrawArrays(GL_LINES, 0, GLsizei(verts_.size() / 7));
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    drawn_ = lines_.size();
}

}  // namespace cf::desktop
