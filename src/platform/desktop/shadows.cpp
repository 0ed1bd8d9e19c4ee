#include "platform/desktop/shadows.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "platform/desktop/gpu.h"

namespace cf::desktop {

namespace {

// Depth only: the fragment stage writes nothing of its own, which a software renderer runs fastest.
const char* kShadowVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0));
}
)";

const char* kShadowFS = R"(#version 300 es
precision highp float;
void main() {}
)";

// How deep the box reaches towards and away from the sun from its centre: tall buildings and the ground
// below them both fit.
constexpr float kDepthReach = 120.0f;

}  // namespace

bool ShadowMap::init(std::string& error) {
    program_ = buildProgram(kShadowVS, kShadowFS, error);
    if (!program_) return false;
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    glGenFramebuffers(1, &fbo_);
    return true;
}

ShadowMap::~ShadowMap() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (program_) glDeleteProgram(program_);
}

bool ShadowMap::allocate(int size) {
    if (size == size_ && texture_) return ready_;
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    ready_ = false;
    size_ = size;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // 16 bits of depth over 240 metres is 4 mm a step: plenty, and half the memory traffic of 32.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT16, size, size);
    // Filtered comparison: each tap blends four compared texels (soft edges for one sample).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return ready_;
}

bool ShadowMap::fit(glm::vec3 focus, glm::vec3 lightDir, const RenderQuality& quality) {
    if (!quality.shadows() || !program_) return false;
    if (!allocate(quality.shadowMapSize)) return false;
    const glm::vec3 dir = glm::normalize(lightDir);
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The light's turn alone, about the world's origin: the box then moves by translation only, snapped to
    // whole texels, so a texel always covers the same piece of the world.
    view_ = glm::lookAt(glm::vec3(0.0f), dir, up);
    const glm::vec3 f = glm::vec3(view_ * glm::vec4(focus, 1.0f));
    const float r = quality.shadowRadius;
    const float texel = 2.0f * r / float(size_);
    const glm::vec2 c(std::floor(f.x / texel) * texel, std::floor(f.y / texel) * texel);
    boxMin_ = c - glm::vec2(r);
    boxMax_ = c + glm::vec2(r);
    const glm::mat4 proj =
        glm::ortho(boxMin_.x, boxMax_.x, boxMin_.y, boxMax_.y, -f.z - kDepthReach, -f.z + kDepthReach);
    viewProj_ = proj * view_;
    return true;
}

bool ShadowMap::mayCast(glm::vec3 centre, float radius) const {
    const glm::vec3 p = glm::vec3(view_ * glm::vec4(centre, 1.0f));
    // Beyond the box across the light, nothing it throws lands in the map; along the light, a caster may
    // stand far above what it shades, so depth is not tested.
    return p.x + radius >= boxMin_.x && p.x - radius <= boxMax_.x && p.y + radius >= boxMin_.y &&
           p.y - radius <= boxMax_.y;
}

glm::mat4 ShadowMap::textureMatrix() const {
    const glm::mat4 bias =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    return bias * viewProj_;
}

void ShadowMap::begin() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFbo_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The outermost ring of texels stays at the far depth: a lookup outside the box clamps to it and reads
    // as lit.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, size_ - 2, size_ - 2);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Pushed a little away from the sun by slope and by a constant, against the acne of a surface shading
    // itself.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.6f, 4.0f);
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, &viewProj_[0][0]);
}

void ShadowMap::end() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFbo_));
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}

}  // namespace cf::desktop
