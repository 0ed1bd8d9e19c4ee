#pragma once
// The game's models on screen: which entity is drawn with which glTF model (content/models/models.json,
// made by tools/mediagen.py), the models' clips played from what the game reports (platform/actor_view.h,
// platform/world_view.h, the weapons' animation triggers), and the draws: one instanced draw per model per
// frame, skinned in the vertex shader from a texture of bone matrices. See docs/models.md.
//
// The renderer calls it from its scene walk and its passes:
//
//   models.beginFrame(engine.time().time, sceneSerial);
//   ... for each active entity: models.visit(e, world);
//       for each enabled MeshRenderer: if (models.takesMesh(e, m, world)) continue;  // drawn by a model
//   models.endWalk(viewProj, eye);
//   models.draw(light);                           // in the world pass, after the opaque shapes
//   auto muzzle = models.placeViewWeapon(...);    // the weapon in the player's hands
//   models.drawViewWeapon(light);                 // in the hands pass
//
// A model that cannot be read (missing, cut short, a joint past its skeleton, a texture that is not a
// picture) is reported once in the log and its entities are drawn as before, with the scene's own shapes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"
#include "platform/desktop/model_file.h"
#include "platform/mesh.h"

namespace cf {
class Entity;
class AnimationController;
struct PlayerView;
}  // namespace cf

namespace cf::desktop {

// The light and view a pass draws with (the renderer's own values).
struct ModelLight {
    glm::mat4 viewProj{1.0f};
    glm::vec3 cameraPosition{0.0f};
    glm::vec3 lightDir{0, -1, 0};
    glm::vec3 lightColor{0.0f};
    glm::vec3 skyLight{0.7f};
    glm::vec3 groundLight{0.6f};
    glm::vec3 fogColor{0.7f};
    float fogDensity = 0;
    glm::vec3 pointPosition{0.0f};
    glm::vec4 pointColor{0.0f};  // rgb, radius (0: none)
};

class Models {
  public:
    Models();
    ~Models();
    Models(const Models&) = delete;
    Models& operator=(const Models&) = delete;

    // Reads the table and every model it names from `contentDir`/models; builds the shaders. Only a shader
    // GL refuses is an error: a missing table or model is logged and drawn with stand-ins.
    bool init(const std::filesystem::path& contentDir, std::string& error);
    // Off: every entity is drawn with its own shapes (the stand-ins), as if no model had loaded.
    void setEnabled(bool on) { enabled_ = on; }
    void setTextures(bool on) { textures_ = on; }

    void beginFrame(double gameTime, uint64_t sceneSerial);
    void visit(const Entity& e, const glm::mat4& world);
    // True when the mesh is drawn by a model instead (the caller then skips it).
    bool takesMesh(const Entity& e, const MeshRenderer& m, const glm::mat4& world);
    // Poses every model seen in the walk and uploads the bone matrices.
    void endWalk(const glm::mat4& viewProj, glm::vec3 eye);
    void draw(const ModelLight& light);

    // The model of the weapon the player holds, placed in the camera's view (aim, walk bob, its clips);
    // nothing when it has none (the renderer then draws its own). Returns the muzzle in the world.
    std::optional<glm::vec3> placeViewWeapon(const PlayerView& pv, const glm::mat4& cameraWorld,
                                             double realTime, double lastShotAt);
    void drawViewWeapon(const ModelLight& light);

    // For tests and the benchmark.
    size_t modelCount() const { return models_.size(); }
    size_t loadedCount() const;
    const std::vector<std::string>& problems() const { return problems_; }
    size_t instancesDrawn() const { return drawn_; }
    size_t actorsDrawn() const { return actorsDrawn_; }
    // The names of the models drawn in the last frame (world and hands).
    std::vector<std::string> modelsDrawn() const;

  private:
    struct Gpu;
    struct Rule;
    struct Actor;
    struct Instance {
        glm::mat4 model;
        glm::vec4 tint;
        float bone;  // first palette entry in the bone texture; < 0: the rest pose, unskinned
    };
    struct Pending {  // an animated instance waiting for its pose
        int model;
        glm::mat4 world;
        glm::vec4 tint;
        uint64_t actor;  // key into actors_, or 0
        float clipTime;  // a prop's looping clip
        int clip;
        int hideRule;  // a rule whose nodes are hidden (a weapon shown without its arms), or -1
    };

    int modelIndex(const std::string& name) const;
    void loadTable(const std::filesystem::path& dir);
    bool upload(Gpu& g);
    void addStatic(int model, const glm::mat4& world, glm::vec4 tint, float tile);
    void addActor(const Entity& e, const glm::mat4& world, int model);
    void poseActor(const Gpu& g, Actor& a, std::vector<NodePose>& pose);
    float pushPalette(const Gpu& g, const std::vector<NodePose>& pose);
    void drawList(const std::vector<std::vector<Instance>>& lists, const ModelLight& light, bool hands,
                  bool far = false);

    std::vector<std::unique_ptr<Gpu>> models_;
    std::vector<Rule> rules_;
    std::unordered_map<std::string, std::vector<int>> rulesByPart_;    // a group's first part's name -> rules
    std::unordered_map<uint64_t, std::vector<int>> rulesBySignature_;  // primitive and colour -> prop rules
    std::unordered_map<std::string, int> actorByName_;
    std::unordered_map<int, int> actorByFaction_;
    int actorDefault_ = -1;
    std::unordered_map<std::string, int> weaponByName_;
    std::vector<std::string> problems_;

    std::unordered_set<const Entity*> taken_;  // entities whose shapes a model replaces this frame
    std::vector<std::vector<Instance>> world_, far_, hands_;
    std::vector<Pending> pending_;
    std::unordered_map<uint64_t, std::unique_ptr<Actor>> actors_;
    std::vector<glm::vec4> bones_;  // three texels a matrix
    std::vector<NodePose> pose_;
    std::vector<glm::mat4> globals_, palette_;
    glm::mat4 viewProj_{1.0f};

    // The weapon in hand.
    std::string heldName_;
    const AnimationController* heldAnimator_ = nullptr;
    size_t heldTriggers_ = 0;
    std::string lastHeld_;
    int heldClip_ = -1;
    float heldTime_ = 0, heldRate_ = 1;
    bool heldReverse_ = false;
    bool wasReloading_ = false;
    double lastShot_ = -1;
    float aim_ = 0, bob_ = 0, bobPhase_ = 0, sway_ = 0;
    double lastReal_ = -1;
    glm::vec3 lastCamera_{0.0f};

    static constexpr int kRing = 3;
    GLuint skinned_ = 0, rigid_ = 0, white_ = 0;
    GLuint instanceBuffers_[kRing * 3] = {};  // a ring of frames, each with its near, far and hands pass
    std::vector<Instance> allInstances_;
    GLuint boneTextures_[kRing] = {0, 0, 0};
    int ring_ = 0;
    bool bonesUploaded_ = false;
    struct Uniforms {
        GLint viewProj = -1, camPos = -1, lightDir = -1, lightColor = -1, skyLight = -1, groundLight = -1,
              fogColor = -1, fogDensity = -1, pointPos = -1, pointColor = -1, tex = -1, bones = -1;
    } uSkinned_, uRigid_;
    double gameTime_ = 0, lastGameTime_ = -1;
    uint64_t scene_ = ~uint64_t(0);
    uint64_t frame_ = 0;
    bool enabled_ = true;
    bool textures_ = true;
    size_t drawn_ = 0, actorsDrawn_ = 0;
};

}  // namespace cf::desktop
