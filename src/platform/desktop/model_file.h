#pragma once
// A glTF 2.0 model read into plain data (no GL): triangles with colours, texture coordinates and up to four
// joints per corner, the node tree, at most one skin, the animation clips and the base colour picture.
// Read through tinygltf (Debian's libtinygltf); every way a file can be wrong (missing, cut short, not glTF,
// a joint index past its skeleton, a texture that is not a picture, an accessor out of its buffer) is an
// error with a reason, never a crash. Headless runs never read one: only the desktop renderer does.
//
//   ModelData m;
//   std::string error;
//   if (!readModelFile("content/models/crate.glb", m, error)) logLine("models: " + error);
//
// The file is in glTF's frame (right-handed, +Y up, facing +Z); the data comes out in the engine's
// (left-handed, x right): x is mirrored and each triangle's winding turned on the way in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace cf::desktop {

struct ModelVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0, 1, 0};
    glm::vec2 uv{0.0f};
    uint8_t color[4] = {255, 255, 255, 255};
    // Palette entries: skin joints first (0 .. joints-1), then one per node for meshes without a skin.
    uint8_t joints[4] = {0, 0, 0, 0};
    uint8_t weights[4] = {255, 0, 0, 0};
};

struct ModelNode {
    std::string name;
    int parent = -1;  // nodes come parents first
    glm::vec3 translation{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1.0f};
};

struct ModelChannel {
    int node = 0;
    enum class Path : uint8_t { Translation, Rotation, Scale } path = Path::Rotation;
    bool step = false;  // STEP interpolation; otherwise linear (cubic splines are read through their values)
    std::vector<float> times;
    std::vector<glm::vec4> values;  // xyz (translation, scale) or a quaternion as x, y, z, w
};

struct ModelClip {
    std::string name;
    float length = 0;
    std::vector<ModelChannel> channels;
};

struct ModelData {
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices;
    // Where each mesh node's triangles lie in `indices`, in file order: a node named "Far" holds the
    // coarse version the renderer draws at a distance instead of all the others.
    struct Range {
        std::string node;
        uint32_t first = 0, count = 0;
    };
    std::vector<Range> ranges;
    std::vector<ModelNode> nodes;
    std::vector<int> joints;  // skin joint -> node
    std::vector<glm::mat4> inverseBinds;
    std::vector<ModelClip> clips;
    // The base colour picture, RGBA rows top first; empty when the model has none.
    std::vector<uint8_t> texture;
    int textureWidth = 0, textureHeight = 0;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};

    size_t paletteSize() const { return joints.size() + nodes.size(); }
    int findNode(std::string_view name) const;
    int findClip(std::string_view name) const;
};

// At most this many palette entries (joints and nodes) a model may have: what one vertex can name.
inline constexpr size_t kMaxModelPalette = 255;

bool readModelFile(const std::filesystem::path& file, ModelData& out, std::string& error);

// Pose of a model: local translation, rotation, scale per node.
struct NodePose {
    glm::vec3 t{0.0f};
    glm::quat r{1, 0, 0, 0};
    glm::vec3 s{1.0f};
};
void restPose(const ModelData& m, std::vector<NodePose>& pose);
// Writes the clip's values at `time` (clamped to its length) into the pose, blended by `weight` with what
// is there; `mask` (one flag per node, may be empty) limits the nodes it reaches.
void sampleClip(const ModelData& m, const ModelClip& clip, float time, float weight,
                std::vector<NodePose>& pose, const std::vector<uint8_t>& mask = {});
// Node world matrices (model space) from a pose.
void nodeGlobals(const ModelData& m, const std::vector<NodePose>& pose, std::vector<glm::mat4>& globals);
// The palette the vertices name: joint globals times their inverse binds, then the node globals.
void paletteOf(const ModelData& m, const std::vector<glm::mat4>& globals, std::vector<glm::mat4>& palette);

}  // namespace cf::desktop
