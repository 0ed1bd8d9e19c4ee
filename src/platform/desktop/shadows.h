#pragma once
// One shadow map from the sun: an orthographic box along the light's direction, centred a little ahead of
// the player and moved only in whole texels (so the edges of shadows stand still while the player walks and
// turns), into which the renderer draws its casters' depth. The world's shader then compares each pixel's
// depth from the sun with the map's, filtered (2x2 per tap).
//
//   if (shadows.fit(focus, sunDir, quality)) {
//       shadows.begin();
//       ... draw the casters with shadows.program() bound, uViewProj = shadows.lightViewProj() ...
//       shadows.end();
//   }
//   world shader: uShadowMatrix = shadows.textureMatrix(), sampler = shadows.texture()
//
// The map's outermost texels are never drawn into, and it clamps at its edge: what lies outside the box
// reads as lit, at no cost per pixel.
#include <string>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"
#include "platform/desktop/quality.h"

namespace cf::desktop {

class ShadowMap {
  public:
    bool init(std::string& error);
    ~ShadowMap();

    // Places the box for this frame; false (and no map) when the quality draws no shadows.
    bool fit(glm::vec3 focus, glm::vec3 lightDir, const RenderQuality& quality);
    // Whether a body within `radius` of `centre` can throw a shadow into the box.
    bool mayCast(glm::vec3 centre, float radius) const;

    // Targets the map with the depth-only program bound (attributes as the world's meshes: 0 the position,
    // 2 to 5 the model matrix per instance); end() gives back the framebuffer and viewport found.
    void begin();
    void end();
    GLuint program() const { return program_; }
    GLint viewProjLocation() const { return uViewProj_; }

    const glm::mat4& lightViewProj() const { return viewProj_; }
    // World to the map's texture coordinates and depth, 0 to 1.
    glm::mat4 textureMatrix() const;
    GLuint texture() const { return texture_; }
    int size() const { return size_; }
    bool ready() const { return ready_; }

  private:
    bool allocate(int size);

    GLuint program_ = 0, fbo_ = 0, texture_ = 0;
    GLint uViewProj_ = -1;
    int size_ = 0;
    bool ready_ = false;
    glm::mat4 view_{1.0f}, viewProj_{1.0f};
    glm::vec2 boxMin_{0.0f}, boxMax_{0.0f};  // in the light's view space
    GLint savedFbo_ = 0;
    GLint savedViewport_[4] = {0, 0, 0, 0};
};

}  // namespace cf::desktop
