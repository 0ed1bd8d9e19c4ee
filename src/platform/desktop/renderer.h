#pragma once
// The scene renderer: every enabled MeshRenderer on an active entity, instanced by primitive, lit by the
// scene's directional light with ambient, fogged by the device's fog density, through the active camera;
// then the enabled image effects as full-screen overlays. It reads the scene and never writes it.
#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"
#include "platform/engine.h"
#include "platform/mesh.h"

namespace cf {
class Canvas;
class Camera;
class Entity;
class RainEffect;
class CrackedGlassEffect;
class BloodHitEffect;
class BloodOverlayEffect;
class BulletHoleGlassEffect;
}  // namespace cf

namespace cf::desktop {

// What one walk of the scene found, for the renderer and the interface.
struct SceneView {
    const Camera* camera = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    std::vector<const Canvas*> canvases;  // in scene order
    const RainEffect* rain = nullptr;
    const CrackedGlassEffect* crackedGlass = nullptr;
    const BloodHitEffect* bloodHit = nullptr;
    const BloodOverlayEffect* bloodOverlay = nullptr;
    const BulletHoleGlassEffect* bulletHoles = nullptr;
    size_t meshes = 0;       // drawn this frame
    double walkSeconds = 0;  // the walk and the instance lists: the renderer's own work before GL
};

class Renderer {
  public:
    static constexpr glm::vec3 kSky{0.55f, 0.70f, 0.88f};

    bool init(std::string& error);
    ~Renderer();
    // Walks the scene and draws it into the current framebuffer of the given size.
    void draw(const Engine& engine, int width, int height, SceneView& view);
    void drawEffects(const SceneView& view, int width, int height, double realTime);

  private:
    struct Instance {
        glm::mat4 model;
        glm::vec4 color;
        float unlit;
    };
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    void buildMesh(Primitive p);
    void collect(const Engine& engine, SceneView& view);
    void drawInstances(const std::array<std::vector<Instance>, kPrimitiveCount>& lists);

    GLuint meshProgram_ = 0, effectProgram_ = 0;
    GLuint instanceBuffer_ = 0, effectVao_ = 0;
    std::array<Mesh, kPrimitiveCount> meshes_{};
    std::array<std::vector<Instance>, kPrimitiveCount> opaque_, blended_;
    GLint uViewProj_ = -1, uCamPos_ = -1, uLightDir_ = -1, uLightColor_ = -1, uAmbient_ = -1, uFogColor_ = -1,
          uFogDensity_ = -1;
    GLint uEffect_ = -1, uParams_ = -1, uTime_ = -1, uHoles_ = -1, uAspect_ = -1;
    // The light of the last walk.
    glm::vec3 lightDir_{0, -1, 0};
    glm::vec3 lightColor_{0};
    bool hasLight_ = false;
};

}  // namespace cf::desktop
