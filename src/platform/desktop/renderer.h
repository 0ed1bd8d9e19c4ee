#pragma once
// The scene renderer: every enabled MeshRenderer on an active entity, instanced by primitive, lit by the
// scene's directional light with ambient, fogged by the device's fog density, through the active camera;
// then the enabled image effects as full-screen overlays. It reads the scene and never writes it.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/effects.h"
#include "platform/desktop/gl.h"
#include "platform/desktop/models.h"
#include "platform/desktop/quality.h"
#include "platform/desktop/shadows.h"
#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/world_view.h"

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
    float fieldOfView = 60;  // vertical degrees the world was drawn with
    glm::vec3 cameraPosition{0.0f};
    std::vector<const Canvas*> canvases;  // in scene order
    const RainEffect* rain = nullptr;
    const CrackedGlassEffect* crackedGlass = nullptr;
    const BloodHitEffect* bloodHit = nullptr;
    const BloodOverlayEffect* bloodOverlay = nullptr;
    const BulletHoleGlassEffect* bulletHoles = nullptr;
    PlayerView player;         // as the game's probe tells it
    bool paused = false;       // the game's time stands still (a dialog, the pause menu)
    size_t meshes = 0;         // drawn this frame (in view)
    size_t shadowCasters = 0;  // drawn into the shadow map this frame
    double walkSeconds = 0;    // the walk and the instance lists: the renderer's own work before GL
    // Seconds spent per pass: the world, its shadows, the effects (particles, weather, the weapon in
    // hand, the screen overlays). Measured to the end of the GPU's work only with pass timing on.
    double worldSeconds = 0, shadowSeconds = 0, effectSeconds = 0;
};

class Renderer {
  public:
    static constexpr glm::vec3 kSky{0.55f, 0.70f, 0.88f};

    // Where the models are read from at init (content/models); none when it is not set.
    void setContentDir(std::filesystem::path dir) { contentDir_ = std::move(dir); }
    bool init(std::string& error);
    ~Renderer();
    // Walks the scene and draws it into the current framebuffer of the given size.
    void draw(const Engine& engine, int width, int height, SceneView& view);
    void drawEffects(SceneView& view, int width, int height, double realTime);
    const Effects& effects() const { return effects_; }
    // Each pass waits for the GPU at its end, so the split by pass is true (the benchmark turns it on).
    void setPassTiming(bool on) { passTiming_ = on; }
    // Textures off draws every surface plain (a test compares the two).
    void setTextures(bool on) {
        textures_ = on;
        models_.setTextures(on);
    }
    Models& models() { return models_; }
    const Models& models() const { return models_; }
    // The player's field of view in play (the options screen), vertical degrees: while a player is in the
    // scene the camera's own is drawn scaled by degrees / 60 (the game's own), so aiming down the sights
    // narrows it in proportion. Cameras of scenes without a player (the menus) are drawn as they are.
    void setPlayFieldOfView(float degrees) { playFieldOfView_ = degrees; }

  private:
    float playFieldOfView_ = 60;
    struct Instance {
        glm::mat4 model;
        glm::vec4 color;
        glm::vec3 params;  // unlit, material layer, metres per repeat
    };
    // A mesh as the walk found it, with its box in the world (for culling and ordering).
    struct Item {
        Instance instance;
        glm::vec3 centre, half;
        bool caster;  // throws a shadow (the ground does not: nothing lies under it)
    };
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    // The world's program of one shadow quality, with its uniforms.
    struct MeshProgram {
        GLuint id = 0;
        GLint viewProj = -1, camPos = -1, lightDir = -1, lightColor = -1, skyLight = -1, groundLight = -1,
              fogColor = -1, fogDensity = -1, pointPos = -1, pointColor = -1, materials = -1,
              shadowMatrix = -1, shadow = -1, shadowTexel = -1;
    };
    static constexpr int kMeshes = kPrimitiveCount;
    using Lists = std::array<std::vector<Instance>, kMeshes>;
    using Items = std::array<std::vector<Item>, kMeshes>;
    void buildMesh(int mesh);
    void collect(const Engine& engine, SceneView& view);
    // What of the walk is in view, nearest first (opaque) or farthest first (blended), into `out`.
    void cull(const Items& items, const glm::mat4& viewProj, glm::vec3 eye, bool farFirst, Lists& out);
    void drawShadows(const RenderQuality& quality, glm::vec3 lightDir, SceneView& view);
    void drawInstances(const Lists& lists, bool fromTheSun = false);
    // The sky's clouds: where they begin in the noise (lower: more overcast), their lit and dark colours,
    // and the wind's drift so far.
    struct Clouds {
        float cover = 0.5f;
        glm::vec3 light{1.0f}, shade{0.6f};
        glm::vec2 shift{0.0f};
    };
    void drawSky(const glm::mat4& viewProj, glm::vec3 zenith, glm::vec3 horizon, glm::vec3 sunDir,
                 glm::vec3 sun, const Clouds& clouds);
    // The weapon in the player's hands, in the camera's space; returns where its muzzle is in the world.
    glm::vec3 buildViewModel(const SceneView& view, const glm::mat4& cameraWorld, double realTime);

    // Without shadows, with one tap, with four.
    std::array<MeshProgram, 3> meshPrograms_{};
    GLuint effectProgram_ = 0, skyProgram_ = 0;
    GLuint instanceBuffer_ = 0, effectVao_ = 0, materials_ = 0;
    std::array<Mesh, kMeshes> meshes_{};
    Items opaqueItems_, blendedItems_;
    Lists opaque_, blended_, casters_, viewModel_;
    std::vector<std::pair<float, uint32_t>> order_;  // the cull's scratch: distance, index
    struct Pending {                                 // the walk's scratch: an entity and its parent's place
        const Entity* e;
        glm::mat4 parent;
    };
    std::vector<Pending> walk_;
    ShadowMap shadows_;
    GLint uEffect_ = -1, uParams_ = -1, uTime_ = -1, uHoles_ = -1, uAspect_ = -1;
    GLint sInvViewProj_ = -1, sZenith_ = -1, sHorizon_ = -1, sSunDir_ = -1, sSunColor_ = -1,
          sCloudShift_ = -1, sClouds_ = -1, sCover_ = -1, sCloudLight_ = -1, sCloudShade_ = -1;
    GLuint clouds_ = 0;
    // The light of the last walk.
    glm::vec3 lightDir_{0, -1, 0};
    glm::vec3 lightColor_{0};
    bool hasLight_ = false;
    glm::mat4 cameraWorld_{1.0f};
    Effects effects_;
    Models models_;
    std::filesystem::path contentDir_;
    bool passTiming_ = false;
    bool textures_ = true;
    // The renderer's own motion of the weapon in hand and of the weather.
    double lastFrame_ = -1;
    float recoil_ = 0, reload_ = 0, lower_ = 0, aim_ = 0, bob_ = 0, bobPhase_ = 0;
    glm::vec3 lastCameraPos_{0.0f};
    double nextLightning_ = 4, lightningAt_ = -100;
    float lightning_ = 0;
    uint64_t lastScene_ = ~uint64_t(0);
};

}  // namespace cf::desktop
