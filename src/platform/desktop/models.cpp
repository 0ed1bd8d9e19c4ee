/*
 * Draws glTF models in place of the primitive shapes that entities carry, and falls back to those
 * shapes wherever the table or a model file gives nothing to draw. init builds two shader programs
 * and reads models.json, uploading every listed model. Each frame runs beginFrame, then visit and
 * takesMesh during the entity walk, which queue Pending entries; endWalk culls and poses them into
 * instance lists and one shared bone array. placeViewWeapon adds the held weapon's palette to that
 * array, so it has to run before draw, because the first drawList uploads the bones once for the
 * whole frame. Vectors indexed by model number (models_, world_, far_, hands_) run in parallel
 * throughout.
 */
#include "platform/desktop/models.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>

#include "platform/actor_view.h"
#include "platform/animation.h"
#include "platform/desktop/gpu.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/world_view.h"

namespace cf::desktop {

namespace {

// Light per vertex (hemisphere, sun, one point light), fog per pixel, one texture sample: what the scene's
// own shapes get (renderer.cpp), so models and shapes sit in the same light. SKINNED adds up to four bone
// matrices per corner, read from a float texture of three texels a matrix.
const char* kModelVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(location = 6) in vec4 iM0;
layout(location = 7) in vec4 iM1;
layout(location = 8) in vec4 iM2;
layout(location = 9) in vec4 iM3;
layout(location = 10) in vec4 iTint;
layout(location = 11) in float iBone;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyLight;
uniform vec3 uGroundLight;
uniform vec3 uPointPos;
uniform vec4 uPointColor;
#if SKINNED
uniform highp sampler2D uBones;
#endif
out vec3 vToEye;
out vec4 vColor;
out vec2 vUV;
#if SKINNED
const int kPerRow = 341;  // matrices in a row of 1,023 texels
void bone(float index, float w, inout vec3 p, inout vec3 n, vec3 pos, vec3 nrm) {
    int i = int(index + 0.5);
    ivec2 c = ivec2((i % kPerRow) * 3, i / kPerRow);
    vec4 r0 = texelFetch(uBones, c, 0);
    vec4 r1 = texelFetch(uBones, c + ivec2(1, 0), 0);
    vec4 r2 = texelFetch(uBones, c + ivec2(2, 0), 0);
    vec4 p4 = vec4(pos, 1.0);
    p += w * vec3(dot(r0, p4), dot(r1, p4), dot(r2, p4));
    n += w * vec3(dot(r0.xyz, nrm), dot(r1.xyz, nrm), dot(r2.xyz, nrm));
}
#endif
void main() {
    vec3 pos = aPos;
    vec3 nrm = aNormal;
#if SKINNED
    vec3 p = vec3(0.0), n = vec3(0.0);
    float base = iBone;
    bone(base + aJoints.x, aWeights.x, p, n, aPos, aNormal);
    if (aWeights.y > 0.0) bone(base + aJoints.y, aWeights.y, p, n, aPos, aNormal);
    if (aWeights.z > 0.0) bone(base + aJoints.z, aWeights.z, p, n, aPos, aNormal);
    if (aWeights.w > 0.0) bone(base + aJoints.w, aWeights.w, p, n, aPos, aNormal);
    float sum = aWeights.x + aWeights.y + aWeights.z + aWeights.w;
    pos = p / max(sum, 1e-4);
    nrm = n;
#endif
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 wp = m * vec4(pos, 1.0);
    mat3 m3 = mat3(m);
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 wn = normalize(m3 * (nrm / max(s2, vec3(1e-8))) + vec3(0.0, 1e-6, 0.0));
    vToEye = uCamPos - wp.xyz;
    vec3 light = mix(uGroundLight, uSkyLight, wn.y * 0.5 + 0.5) + uLightColor * max(dot(wn, -uLightDir), 0.0);
    if (uPointColor.a > 0.0) {
        vec3 l = uPointPos - wp.xyz;
        float d = length(l);
        float fall = clamp(1.0 - d / uPointColor.a, 0.0, 1.0);
        light += uPointColor.rgb * fall * fall * max(dot(wn, l / max(d, 0.01)), 0.25);
    }
    vColor = vec4(aColor.rgb * iTint.rgb * light, aColor.a * iTint.a);
    vUV = aUV;
    gl_Position = uViewProj * wp;
}
)";

const char* kModelFS = R"(
precision highp float;
in vec3 vToEye;
in vec4 vColor;
in vec2 vUV;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec3 lit = vColor.rgb * texture(uTex, vUV).rgb * 1.1;
    lit = lit * 1.8 / (1.0 + 0.8 * lit);  // the world's exposure (renderer.cpp), so models sit in its tone
    float d2 = dot(vToEye, vToEye) * uFogDensity * uFogDensity;
    oColor = vec4(mix(uFogColor, lit, exp2(-1.4427 * d2)), vColor.a);
}
)";

// The width has to stay a multiple of three, and the vertex shader repeats the 341 as its own
// kPerRow: change one and the other must follow, or matrices are fetched from the wrong texels.
constexpr int kBoneWidth = 1023;  // texels a row: 341 matrices
constexpr int kPerRow = kBoneWidth / 3;
// Caps the frame's bone texture; pushPalette refuses a palette that would reach row 256, and its
// model is then not drawn that frame.
constexpr int kMaxBoneRows = 256;
// Only the default: "farMetres" in the table can replace it per model.
constexpr float kFarMetres = 24;  // beyond it a model with a coarse version is drawn with that

// Rounds each channel to 8 bits and clamps it, so colours above 1 or below 0 stay in range: (1,
// 0.5, 0) gives 0xff8000. Both rule lookups compare colours in this form, which hides small float
// differences from the table's hex values.
uint32_t packColour(float r, float g, float b) {
    auto q = [](float v) { return uint32_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    return q(r) << 16 | q(g) << 8 | q(b);
}

// Takes exactly seven characters, such as "#ff8000", and gives 0xff8000 in the layout packColour
// makes. The catch is needed because std::stoul throws when it finds no digits to read.
std::optional<uint32_t> hexColour(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    try {
        return uint32_t(std::stoul(s.substr(1), nullptr, 16));
    } catch (...) {
        return std::nullopt;
    }
}

// Primitive in the high half, colour in the low. A packed colour uses 24 bits, so 0xffffffff can
// never be a real one and serves as the key for "any colour".
uint64_t signature(Primitive p, uint32_t rgb) {
    return uint64_t(p) << 32 | rgb;
}

// Both parts of the handle are in the key, so an entity with the same index but another gen starts
// with fresh animation state.
uint64_t keyOf(const Entity& e) {
    return uint64_t(e.handleId().index) << 32 | e.handleId().gen;
}

glm::vec4 weathered(glm::vec3 at) {
    const glm::ivec3 cell = glm::ivec3(glm::floor(at * 2.0f));
    uint32_t h = uint32_t(cell.x) * 73856093u ^ uint32_t(cell.y) * 19349663u ^ uint32_t(cell.z) * 83492791u;
    // One xorshift step per call; the low 16 bits become a number from -0.5 to 0.5. The state is
    // captured by reference, so each call moves on to a new value.
    auto next = [&h] {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        return float(h & 0xffff) / 65535.0f - 0.5f;
    };
    // Overall brightness between 0.94 and 1.06, then each channel a further 0.975 to 1.025. The
    // braced list below evaluates left to right, so red, green and blue get the same draws on
    // every compiler.
    const float shade = 1.0f + 0.12f * next();
    return {shade * (1.0f + 0.05f * next()), shade * (1.0f + 0.05f * next()), shade * (1.0f + 0.05f * next()),
            1.0f};
}

// Whether a sphere lies at least partly inside the view (the planes of the view-projection matrix).
bool inView(const glm::mat4& vp, glm::vec3 c, float r) {
    // glm stores columns; after the transpose t[i] is row i of the matrix, and each plane is the w
    // row plus or minus another row, with its inside on the positive side.
    const glm::mat4 t = glm::transpose(vp);
    const glm::vec4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                 t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (const glm::vec4& p : planes) {
        // The planes are not normalised, so the radius is multiplied by the normal's length
        // instead of dividing the distance by it.
        const float len = glm::length(glm::vec3(p));
        if (glm::dot(glm::vec3(p), c) + p.w < -r * len) return false;
    }
    // Reached when no single plane has the whole sphere behind it. A sphere just outside a corner
    // of the view can still pass, which costs a draw but never drops something visible.
    return true;
}

// Clips that poseActor wraps round at their end; one not named here stops on its last values, as a
// fall has to.
bool looping(const std::string& clip) {
    return clip == "idle" || clip == "walk" || clip == "run" || clip == "aim" || clip == "drive";
}

}  // namespace

// One model file on the GPU.
struct Models::Gpu {
    std::string name;
    // Stays false when the file could not be read. The entry keeps its place in models_ all the
    // same, and modelIndex answers -1 for it.
    bool ok = false;
    // Kept after the upload, because posing reads the nodes, clips and inverse binds every frame.
    ModelData data;
    bool animated = false;  // a skin or clips: drawn through the bone palette
    GLuint vao = 0, vbo = 0, ibo = 0, texture = 0;
    GLsizei indexCount = 0;
    // The triangles drawn near, and the coarse ones drawn far ("Far" node; none: the near ones).
    uint32_t nearFirst = 0, nearCount = 0, farFirst = 0, farCount = 0;
    float farMetres = kFarMetres;
    // One flag per node, handed to sampleClip as its mask.
    std::vector<uint8_t> upper;  // the nodes the upper-body clips reach
    // The bounding sphere in model space; endWalk moves and scales it by the instance's matrix.
    glm::vec3 centre{0.0f};
    float radius = 1;
    // Clip numbers in data.clips, -1 where the model has no clip of that name, so each use has to
    // test for it first.
    int idle = -1, walk = -1, run = -1, aim = -1, fire = -1, reload = -1, hit = -1, die = -1, swap = -1;
    int muzzle = -1, sights = -1;
};

// One entry of the table's "rules". With self set it replaces the mesh of a single entity, matched
// by primitive and colour; otherwise it replaces a group of children, matched through parts, with
// the model placed at their parent.
struct Models::Rule {
    struct Part {
        std::string name;
        Primitive primitive = Primitive::Box;
        std::optional<uint32_t> colour;
    };
    int model = -1;
    bool self = false;
    Primitive primitive = Primitive::Box;
    // Without a value the rule matches every colour.
    std::optional<uint32_t> colour;
    std::vector<std::string> names;  // the entity's (self) or the root's (parts) name; empty: any
    std::vector<Part> parts;
    // Applied on the model's side of the entity's matrix, so it is measured in the entity's own
    // space, its scale included.
    glm::mat4 place{1.0f};
    // Nodes shrunk to nothing when the model is drawn; read only for animated models, through
    // Pending's hideRule.
    std::vector<std::string> hide;
    float tile = 0;      // metres a copy along the longer side (walls)
    bool actor = false;  // played as a character (idle and walk by how it moves)
    std::string clip;    // a prop's clip: looped, or by distance moved
    // Above 0 the clip runs by distance travelled; at 0 it loops in game time.
    float metresPerLoop = 0;
};

// What a character's model plays, from what the game says of him and how he moves.
struct Models::Actor {
    // The frame_ value of the last sighting; endWalk drops entries that have not been seen for a
    // while.
    uint64_t seen = 0;
    glm::vec3 lastPos{0.0f};
    // Whether lastPos holds a real position, so that the first sighting does not count as a leap
    // from the origin.
    bool placed = false;
    float speed = 0;
    // The clip of the whole body and the one it is fading from; fade runs from 0 (all prev) to 1
    // (all base).
    int base = -1, prev = -1;
    float baseTime = 0, prevTime = 0, fade = 1;
    // lastUpper remembers the clip once upper has gone back to -1, so that it can still be shown
    // while its weight dies away.
    int upper = -1, lastUpper = -1;
    float upperTime = 0, upperWeight = 0;
    // Shots and health as of the last visit: the game gives running values, and events are found
    // by comparing against these.
    uint64_t shots = 0;
    float health = 0;
    bool known = false;
    // Goes up by one for each frame in which the shot count rose, not for each shot.
    int sinceReload = 0;
    float phase = 0;  // a prop's clip
};

// Defined here and not in the class, because the owned Gpu and Actor types are complete only in
// this file and unique_ptr needs them whole to delete them.
Models::Models() = default;

// Needs the GL context still current. Names that are 0 were never made, so an init that stopped
// halfway is covered; the ring arrays are generated in one call each, so their first name speaks
// for all.
Models::~Models() {
    for (auto& g : models_) {
        if (g->vao) glDeleteVertexArrays(1, &g->vao);
        if (g->vbo) glDeleteBuffers(1, &g->vbo);
        if (g->ibo) glDeleteBuffers(1, &g->ibo);
        if (g->texture) glDeleteTextures(1, &g->texture);
    }
    if (instanceBuffers_[0]) glDeleteBuffers(kRing * 3, instanceBuffers_);
    if (boneTextures_[0]) glDeleteTextures(kRing, boneTextures_);
    if (white_) glDeleteTextures(1, &white_);
    for (GLuint p : {skinned_, rigid_})
        if (p) glDeleteProgram(p);
}

// Needs a current GL context. Only a shader that does not build makes it return false; trouble
// with the table or a model goes to problems_ and the log, and the shapes are drawn instead.
bool Models::init(const std::filesystem::path& contentDir, std::string& error) {
    const std::string vs = kModelVS, fs = kModelFS;
    // One source gives both programs. The version line must come first in GLSL ES, so the SKINNED
    // switch is put in right after it.
    skinned_ = buildProgram(("#version 300 es\n#define SKINNED 1\n" + vs).c_str(),
                            ("#version 300 es\n" + fs).c_str(), error);
    if (!skinned_) return false;
    rigid_ = buildProgram(("#version 300 es\n#define SKINNED 0\n" + vs).c_str(),
                          ("#version 300 es\n" + fs).c_str(), error);
    if (!rigid_) return false;
    // A uniform the program lacks gets location -1, as uBones does in the rigid program. drawList
    // tests that one, and GL ignores writes to location -1.
    for (auto [prog, u] : {std::pair{skinned_, &uSkinned_}, std::pair{rigid_, &uRigid_}}) {
        u->viewProj = glGetUniformLocation(prog, "uViewProj");
        u->camPos = glGetUniformLocation(prog, "uCamPos");
        u->lightDir = glGetUniformLocation(prog, "uLightDir");
        u->lightColor = glGetUniformLocation(prog, "uLightColor");
        u->skyLight = glGetUniformLocation(prog, "uSkyLight");
        u->groundLight = glGetUniformLocation(prog, "uGroundLight");
        u->fogColor = glGetUniformLocation(prog, "uFogColor");
        u->fogDensity = glGetUniformLocation(prog, "uFogDensity");
        u->pointPos = glGetUniformLocation(prog, "uPointPos");
        u->pointColor = glGetUniformLocation(prog, "uPointColor");
        u->tex = glGetUniformLocation(prog, "uTex");
        u->bones = glGetUniformLocation(prog, "uBones");
    }
    // Three buffers for each place in the ring, one per pass: near, far and hands.
    glGenBuffers(kRing * 3, instanceBuffers_);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t px[4] = {232, 232, 232, 255};  // the grain's mean: plain parts keep their colour
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(kRing, boneTextures_);
    for (int k = 0; k < kRing; ++k) {
        glBindTexture(GL_TEXTURE_2D, boneTextures_[k]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBoneWidth, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        // 32-bit float textures cannot be filtered in plain GLES 3, and the default minifying
        // filter expects mipmaps that are never made. With either, the texture would be incomplete
        // and the bones unreadable.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Comes last because it uploads the models, and a failure inside it does not fail init.
    loadTable(contentDir / "models");
    return true;
}

// Gives -1 for a name that is unknown as well as for one whose file failed, so callers need a
// single test. A name listed twice resolves to its first entry.
int Models::modelIndex(const std::string& name) const {
    for (size_t i = 0; i < models_.size(); ++i)
        if (models_[i]->name == name) return models_[i]->ok ? int(i) : -1;
    return -1;
}

size_t Models::loadedCount() const {
    size_t n = 0;
    for (const auto& g : models_) n += g->ok ? 1 : 0;
    return n;
}

// Reads the instance lists, so it tells about a frame only after endWalk and placeViewWeapon have
// filled them. The size tests matter when no table was loaded and the lists were never sized.
std::vector<std::string> Models::modelsDrawn() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < models_.size(); ++i)
        if ((i < world_.size() && !world_[i].empty()) || (i < far_.size() && !far_[i].empty()) ||
            (i < hands_.size() && !hands_[i].empty()))
            out.push_back(models_[i]->name);
    return out;
}

// The models come first, because everything after them turns names into model numbers through
// modelIndex, which needs the ok flags settled.
void Models::loadTable(const std::filesystem::path& dir) {
    const std::filesystem::path tableFile = dir / "models.json";
    nlohmann::json table;
    {
        std::ifstream in(tableFile);
        if (!in) {
            problems_.push_back(
                fmt::format("{}: cannot be read: every entity is drawn with its shapes", tableFile.string()));
            logLine("models: " + problems_.back());
            return;
        }
        // With exceptions switched off, bad JSON comes back as a discarded value, tested on the
        // next line.
        table = nlohmann::json::parse(in, nullptr, false);
        if (table.is_discarded() || !table.is_object()) {
            problems_.push_back(fmt::format("{}: not a JSON object: every entity is drawn with its shapes",
                                            tableFile.string()));
            logLine("models: " + problems_.back());
            return;
        }
    }
    // Every model the table lists, read now: a frame never waits for a file.
    const nlohmann::json list = table.value("models", nlohmann::json::array());
    for (const auto& n : list) {
        if (!n.is_string()) continue;
        auto g = std::make_unique<Gpu>();
        g->name = n.get<std::string>();
        std::string error;
        if (!readModelFile(dir / (g->name + ".glb"), g->data, error)) {
            problems_.push_back(error);
            logLine("models: " + error + "; drawn with its stand-in shapes");
        } else if (upload(*g)) {
            g->ok = true;
        }
        // Pushed whether it loaded or not; from here on a model's number is its position in this
        // vector.
        models_.push_back(std::move(g));
    }
    // One list per model, sized once. beginFrame and endWalk empty the inner lists but leave the
    // outer size alone, since it must match models_.
    world_.assign(models_.size(), {});
    far_.assign(models_.size(), {});
    const nlohmann::json farMetres = table.value("farMetres", nlohmann::json::object());
    for (auto& g : models_)
        if (farMetres.contains(g->name) && farMetres[g->name].is_number())
            g->farMetres = farMetres[g->name].get<float>();
    hands_.assign(models_.size(), {});

    // A missing or unknown primitive name counts as a box.
    auto primitiveOf = [](const nlohmann::json& j) {
        return primitiveFromName(j.value("primitive", std::string("box"))).value_or(Primitive::Box);
    };
    // A missing or malformed colour gives no value, which the rules read as "any colour".
    auto colourOf = [](const nlohmann::json& j) -> std::optional<uint32_t> {
        return j.contains("color") && j["color"].is_string() ? hexColour(j["color"].get<std::string>())
                                                             : std::nullopt;
    };
    const nlohmann::json actors = table.value("actors", nlohmann::json::object());
    // Without a default this is -1, and characters that no name or faction entry covers keep their
    // shapes.
    actorDefault_ = modelIndex(actors.value("default", std::string()));
    // (Each object held by name: items() of a temporary would outlive it.)
    const nlohmann::json names = actors.value("names", nlohmann::json::object());
    // A model that failed to load is stored as -1 and still wins over faction and default in
    // visit: that character keeps his shapes rather than wearing another's model.
    for (const auto& [name, model] : names.items())
        if (model.is_string()) actorByName_[name] = modelIndex(model.get<std::string>());
    const nlohmann::json factions = actors.value("factions", nlohmann::json::object());
    // JSON keys are always text, so the faction's number is parsed from it: "2" serves characters
    // whose faction is 2.
    for (const auto& [faction, model] : factions.items())
        if (model.is_string())
            actorByFaction_[std::atoi(faction.c_str())] = modelIndex(model.get<std::string>());
    const nlohmann::json weapons = table.value("weapons", nlohmann::json::object());
    for (const auto& [name, model] : weapons.items())
        if (model.is_string()) weaponByName_[name] = modelIndex(model.get<std::string>());

    const nlohmann::json rules = table.value("rules", nlohmann::json::array());
    for (const auto& r : rules) {
        Rule rule;
        rule.model = modelIndex(r.value("model", std::string()));
        if (rule.model < 0) continue;  // not loaded: the shapes stay
        if (r.contains("self")) {
            rule.self = true;
            rule.primitive = primitiveOf(r["self"]);
            rule.colour = colourOf(r["self"]);
        }
        for (const auto& n : r.value("names", nlohmann::json::array()))
            if (n.is_string()) rule.names.push_back(n.get<std::string>());
        for (const auto& p : r.value("parts", nlohmann::json::array()))
            rule.parts.push_back({p.value("name", std::string()), primitiveOf(p), colourOf(p)});
        for (const auto& h : r.value("hide", nlohmann::json::array()))
            if (h.is_string()) rule.hide.push_back(h.get<std::string>());
        if (r.contains("place")) {
            const auto& p = r["place"];
            // Falls back to the default unless the key holds an array of exactly three entries.
            auto vec = [&](const char* k, glm::vec3 d) {
                if (!p.contains(k) || !p[k].is_array() || p[k].size() != 3) return d;
                return glm::vec3(p[k][0].get<float>(), p[k][1].get<float>(), p[k][2].get<float>());
            };
            // Read from the right: scale first, then rotation, then the shift, so the position is
            // not scaled or turned by the rule's own values.
            rule.place = glm::translate(glm::mat4(1.0f), vec("position", glm::vec3(0.0f))) *
                         glm::mat4_cast(quatFromEuler(vec("rotation", glm::vec3(0.0f)))) *
                         glm::scale(glm::mat4(1.0f), vec("scale", glm::vec3(1.0f)));
        }
        rule.tile = r.value("tile", 0.0f);
        rule.actor = r.value("actor", false);
        rule.clip = r.value("clip", std::string());
        rule.metresPerLoop = r.value("metresPerLoop", 0.0f);
        // The number the rule will have once it is pushed at the end of the loop. A rule with
        // neither self nor parts is skipped before being indexed or pushed, so the numbers stay in
        // step.
        const int index = int(rules_.size());
        if (rule.self) {
            if (rule.colour) {
                // Rules under one key keep the table's order, and the first that fits wins.
                rulesBySignature_[signature(rule.primitive, *rule.colour)].push_back(index);
            } else {
                // Any colour: listed under every colour would be endless, so such rules name their entities.
                rulesBySignature_[signature(rule.primitive, 0xffffffffu)].push_back(index);
            }
        } else if (!rule.parts.empty()) {
            // Listed under its first part only. visit looks children up by name, and a root
            // lacking that part could not match the rule anyway.
            rulesByPart_[rule.parts.front().name].push_back(index);
        } else {
            continue;
        }
        rules_.push_back(std::move(rule));
    }
}

// Builds the vertex array, buffers and texture of one model and derives what drawing needs from
// its data: the near and far ranges, clip numbers, the upper-body mask and the bounding sphere.
bool Models::upload(Gpu& g) {
    const ModelData& d = g.data;
    // A model with neither skin nor clips has one fixed pose, so it can skip the palette and use
    // the cheaper rigid program.
    g.animated = !d.joints.empty() || !d.clips.empty();
    std::vector<ModelVertex> verts = d.vertices;
    if (!g.animated) {
        // A still model is drawn in its rest pose, baked into its corners.
        std::vector<NodePose> pose;
        restPose(d, pose);
        std::vector<glm::mat4> globals, palette;
        nodeGlobals(d, pose, globals);
        paletteOf(d, globals, palette);
        for (ModelVertex& v : verts) {
            // There are no skin joints here, so the palette holds just the node matrices and the
            // first joint number is the corner's node. The rigid shader never reads joints, which
            // is why this has to be done now.
            const glm::mat4& m = palette[v.joints[0]];
            v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
            v.normal = glm::mat3(m) * v.normal;
        }
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(ModelVertex)), verts.data(),
                 GL_STATIC_DRAW);
    // The locations are those in the vertex shader's layout lines. With a buffer bound, GL takes
    // the pointer argument as a byte offset into it.
    auto attr = [](GLuint loc, GLint n, GLenum type, GLboolean norm, size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, type, norm, sizeof(ModelVertex), reinterpret_cast<void*>(offset));
    };
    attr(0, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, position));
    attr(1, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, normal));
    attr(2, 2, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, uv));
    // Colours and weights are normalised, 255 becoming 1.0. The joints two lines below are not:
    // number 3 has to arrive as 3.0 to be added to the instance's bone base.
    attr(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ModelVertex, color));
    attr(4, 4, GL_UNSIGNED_BYTE, GL_FALSE, offsetof(ModelVertex, joints));
    attr(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ModelVertex, weights));
    // The vertex array records this binding, so it must be made while g.vao is bound; drawList
    // then binds only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.indices.size() * sizeof(uint32_t)), d.indices.data(),
                 GL_STATIC_DRAW);
    // Locations 6 to 11 (matrix, tint, bone) advance once per instance. Their pointers are set in
    // drawList, since the offset changes with every pass.
    for (GLuint loc = 6; loc <= 11; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
    g.indexCount = GLsizei(d.indices.size());
    g.nearCount = uint32_t(d.indices.size());
    // Only a "Far" range at the very end can be split off. Of 900 indices with Far at 600 and 300
    // long, near gets the first 600 and the sum fits.
    for (const ModelData::Range& r : d.ranges) {
        if (r.node != "Far") continue;
        g.farFirst = r.first, g.farCount = r.count;
        // The near triangles are the rest: before the far ones in the file.
        if (r.first + r.count == d.indices.size()) g.nearCount = r.first;
    }
    // If the two ranges do not add up to the whole, as when Far lies in the middle, the split is
    // dropped and all triangles are drawn at every distance.
    if (g.farCount == 0 || g.nearCount + g.farCount != d.indices.size()) {
        g.farFirst = 0, g.farCount = 0, g.nearCount = uint32_t(d.indices.size());
    }
    if (!d.texture.empty()) {
        glGenTextures(1, &g.texture);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.textureWidth, d.textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, d.texture.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The clips a character or a weapon plays, by name.
    g.idle = d.findClip("idle"), g.walk = d.findClip("walk"), g.run = d.findClip("run"),
    g.aim = d.findClip("aim");
    g.fire = d.findClip("fire"), g.reload = d.findClip("reload"), g.hit = d.findClip("hit"),
    g.die = d.findClip("die");
    g.swap = d.findClip("switch");
    g.muzzle = d.findNode("Muzzle"), g.sights = d.findNode("Sights");
    const int spine = d.findNode("Spine");
    // Without a "Spine" node the mask lets everything through, so the upper-body clips move the
    // whole model.
    g.upper.assign(d.nodes.size(), spine < 0 ? 1 : 0);
    if (spine >= 0) {
        // Climbs from each node to the root and marks those that meet the spine on the way, the
        // spine itself included.
        for (size_t i = 0; i < d.nodes.size(); ++i) {
            for (int n = int(i); n >= 0; n = d.nodes[size_t(n)].parent)
                if (n == spine) g.upper[i] = 1;
        }
    }
    // A sphere round everything a clip may reach: the rest bounds, with room for a fall.
    g.centre = (d.boundsMin + d.boundsMax) * 0.5f;
    // Half the diagonal just encloses the box; animated models get half as much again. A figure
    // 0.6 by 1.8 by 0.6 m has a diagonal of 1.99, so its radius is 1.54 animated and 1.05 still.
    g.radius = glm::length(d.boundsMax - d.boundsMin) * (g.animated ? 0.75f : 0.5f) + 0.05f;
    return true;
}

// Clears what the last frame gathered and steps the clock. It has to come before the walk, since
// visit and takesMesh only add to these lists.
void Models::beginFrame(double gameTime, uint64_t sceneSerial) {
    ++frame_;
    taken_.clear();
    for (auto& l : world_) l.clear();
    for (auto& l : hands_) l.clear();
    pending_.clear();
    bones_.clear();
    // Lets the next drawList that finds bones upload them again.
    bonesUploaded_ = false;
    ring_ = (ring_ + 1) % kRing;  // this frame's bone texture and instance buffers
    drawn_ = 0;
    actorsDrawn_ = 0;
    lastGameTime_ = gameTime_;
    gameTime_ = gameTime;
    // In a new scene the old characters' state means nothing. Setting the last time to the present
    // one makes this frame's step 0, so no clip jumps by the gap between the two clocks.
    if (sceneSerial != scene_) {
        scene_ = sceneSerial;
        actors_.clear();
        lastGameTime_ = gameTime;
    }
    // Set again by visit if the weapon is met in this walk; otherwise placeViewWeapon draws
    // nothing.
    heldName_.clear();
    heldAnimator_ = nullptr;
}

// Has to see a parent before takesMesh is asked about its children: the shapes a model replaces
// are put in taken_ here and refused there.
void Models::visit(const Entity& e, const glm::mat4& world) {
    if (!enabled_ || models_.empty()) return;
    // The weapon drawn: the active child of the player's "Weapons" that the table names.
    if (const Entity* p = e.parent(); p && p->name() == "Weapons") {
        if (auto it = weaponByName_.find(e.name()); it != weaponByName_.end() && it->second >= 0) {
            heldName_ = e.name();
            heldAnimator_ = e.get<AnimationController>();
        }
    }
    // A character: his model by name, faction or the default; his shapes (Body, Head) are the stand-in.
    // (Tagged "NPC" by the scenes, "Flesh" once shot: the impact effects read the tag.)
    if (const std::string& tag = e.tag(); tag == "NPC" || tag == "Flesh") {
        ActorView v;
        if (probeActorView(e, v)) {
            // The name comes before the faction, and the faction before the default.
            int model = actorDefault_;
            if (auto it = actorByName_.find(e.name()); it != actorByName_.end()) {
                model = it->second;
            } else if (auto f = actorByFaction_.find(v.faction); f != actorByFaction_.end()) {
                model = f->second;
            }
            // No model: left before any shape is taken, so his own shapes are drawn.
            if (model < 0) return;
            // Only direct children with a mesh are taken.
            for (const Entity* c : e.children()) {
                if (c->get<MeshRenderer>()) taken_.insert(c);
            }
            // Creates the state that the next line looks up, and moves the clip times on before
            // their ends are tested below. The pose is made later, in endWalk, so clips chosen
            // here already count for this frame.
            addActor(e, world, model);
            Actor& a = *actors_[keyOf(e)];
            // What the game says of him.
            if (!a.known) {
                // The first sighting only notes the values; otherwise shots fired before he came
                // into view would set off the fire clip.
                a.shots = v.shots;
                a.health = v.health;
                a.known = true;
            }
            const Gpu& g = *models_[size_t(model)];
            if (v.dead) {
                // Starts the fall once: afterwards base equals g.die, and addActor no longer
                // changes it.
                if (a.base != g.die && g.die >= 0) {
                    a.prev = a.base, a.prevTime = a.baseTime, a.base = g.die, a.baseTime = 0, a.fade = 0;
                    a.upper = -1;
                }
            } else {
                // In order of importance: a new shot restarts the fire clip even over a reload,
                // then a loss of health, then the end of the running clip, then aiming or nothing.
                if (v.shots > a.shots) {
                    a.upper = g.fire, a.upperTime = 0, ++a.sinceReload;
                } else if (v.health < a.health - 0.01f && g.hit >= 0) {
                    a.upper = g.hit, a.upperTime = 0;
                } else if (a.upper >= 0 && a.upper != g.aim &&
                           a.upperTime >= g.data.clips[size_t(a.upper)].length) {
                    // A burst of a dozen shots ends with a reload (drawn only: the game's soldiers have
                    // no magazine).
                    if (a.upper == g.fire && a.sinceReload >= 12 && g.reload >= 0) {
                        // Looked at only when a fire clip has run out. Steady fire keeps
                        // restarting that clip, so the reload waits for a pause even after the
                        // twelfth count.
                        a.upper = g.reload, a.upperTime = 0, a.sinceReload = 0;
                    } else {
                        a.upper = v.fighting ? g.aim : -1;
                    }
                } else if (a.upper < 0 || a.upper == g.aim) {
                    a.upper = v.fighting ? g.aim : -1;
                }
            }
            // Noted while he is dead too, so the comparison is always with the visit before.
            a.shots = v.shots;
            a.health = v.health;
            return;
        }
    }
    // A group of shapes drawn as one model: a tree's trunk and crown, a turret's body and barrel.
    if (e.childCount() == 0 || rulesByPart_.empty()) return;
    for (const Entity* c : e.children()) {
        auto it = rulesByPart_.find(c->name());
        if (it == rulesByPart_.end()) continue;
        for (int index : it->second) {
            const Rule& r = rules_[size_t(index)];
            if (!r.names.empty() && std::find(r.names.begin(), r.names.end(), e.name()) == r.names.end())
                continue;
            // Each part needs an active child with its name and an enabled mesh of the right
            // primitive and, where given, colour. One missing part rejects the whole rule.
            std::vector<const Entity*> parts;
            bool all = true;
            for (const Rule::Part& part : r.parts) {
                const Entity* found = nullptr;
                for (const Entity* k : e.children()) {
                    if (k->name() != part.name || !k->activeSelf()) continue;
                    const MeshRenderer* m = k->get<MeshRenderer>();
                    if (!m || !m->enabled() || m->primitive != part.primitive) continue;
                    if (part.colour && packColour(m->color.r, m->color.g, m->color.b) != *part.colour)
                        continue;
                    found = k;
                    break;
                }
                if (!found) {
                    all = false;
                    break;
                }
                parts.push_back(found);
            }
            if (!all) continue;
            // Done only once every part was found, so a group that matches halfway keeps all its
            // shapes.
            for (const Entity* p : parts) taken_.insert(p);
            const glm::mat4 at = world * r.place;
            const Gpu& g = *models_[size_t(r.model)];
            if (!g.animated) {
                addStatic(r.model, at, weathered(glm::vec3(world[3])), 0);
            } else {
                // No actor key (0), no clip yet (-1), and the rule's number only if it has nodes
                // to hide.
                Pending p{r.model, at, glm::vec4(1.0f), 0, 0, -1, r.hide.empty() ? -1 : index};
                p.clip = r.clip.empty() ? -1 : g.data.findClip(r.clip);
                if (p.clip >= 0) {
                    // A clip by the distance the root moved (a jeep's wheels), or looped in game time.
                    auto& slot = actors_[keyOf(e)];
                    if (!slot) slot = std::make_unique<Actor>();
                    Actor& a = *slot;
                    const glm::vec3 pos(world[3]);
                    // The floor keeps the fmod below from dividing by zero when a clip has no
                    // length.
                    const float length = std::max(0.01f, g.data.clips[size_t(p.clip)].length);
                    if (r.metresPerLoop > 0) {
                        // Distance turned into clip time: with 1.5 m to a loop of 2 s, a move of
                        // 0.3 m adds 0.4 s. Moving backwards adds as well, since only the length
                        // of the step counts.
                        if (a.placed) a.phase += glm::length(pos - a.lastPos) / r.metresPerLoop * length;
                    } else {
                        // At most a tenth of a second a frame, so a long stall does not make the
                        // clip leap.
                        a.phase += float(std::clamp(gameTime_ - lastGameTime_, 0.0, 0.1));
                    }
                    a.phase = std::fmod(a.phase, length);
                    a.lastPos = pos, a.placed = true, a.seen = frame_;
                    p.clipTime = a.phase;
                }
                pending_.push_back(p);
            }
            // The first rule that fits settles the group.
            return;
        }
    }
}

// True means the mesh is dealt with and its shape must not be drawn: either visit took it as part
// of a model, or a self rule queues its own model here.
bool Models::takesMesh(const Entity& e, const MeshRenderer& m, const glm::mat4& world) {
    if (!enabled_ || models_.empty()) return false;
    if (!taken_.empty() && taken_.count(&e)) return true;
    const uint32_t rgb = packColour(m.color.r, m.color.g, m.color.b);
    // Rules for the exact colour are tried before those for any colour, wherever they stand in the
    // table.
    for (const uint64_t key : {signature(m.primitive, rgb), signature(m.primitive, 0xffffffffu)}) {
        auto it = rulesBySignature_.find(key);
        if (it == rulesBySignature_.end()) continue;
        for (int index : it->second) {
            const Rule& r = rules_[size_t(index)];
            if (!r.names.empty() && std::find(r.names.begin(), r.names.end(), e.name()) == r.names.end())
                continue;
            if (r.actor) {
                // Such a character gets idle, walk and run from his movement alone; shots, hits
                // and death are read only in visit.
                addActor(e, world * r.place, r.model);
            } else {
                addStatic(r.model, world * r.place, weathered(glm::vec3(world[3])), r.tile);
            }
            return true;
        }
    }
    return false;
}

// Queues one instance, or a row of them when tile is above 0.
void Models::addStatic(int model, const glm::mat4& world, glm::vec4 tint, float tile) {
    if (tile <= 0) {
        pending_.push_back({model, world, tint, 0, 0, -1, -1});
        return;
    }
    // Copies along the longer of the box's sides, each its share of the length: a wall keeps its
    // segments' proportions however long it is.
    const float sx = glm::length(glm::vec3(world[0])), sz = glm::length(glm::vec3(world[2]));
    const bool alongX = sx >= sz;
    // The nearest whole number of copies: a 10 m wall with a tile of 3 gets 3 copies of 3.33 m
    // each. A wall shorter than half a tile still gets one.
    const int n = std::clamp(int(std::lround((alongX ? sx : sz) / tile)), 1, 256);
    for (int i = 0; i < n; ++i) {
        // Centres of n equal shares of the span from -0.5 to 0.5; for three copies -1/3, 0 and
        // 1/3.
        const float off = (float(i) + 0.5f) / float(n) - 0.5f;
        glm::mat4 m =
            world * glm::translate(glm::mat4(1.0f), alongX ? glm::vec3(off, 0, 0) : glm::vec3(0, 0, off));
        if (alongX) {
            m = m * glm::scale(glm::mat4(1.0f), {1.0f / float(n), 1, 1});
        } else {
            // The segment's length lies along its x: turned a quarter so it runs along z.
            m = m * glm::scale(glm::mat4(1.0f), {1, 1, 1.0f / float(n)}) *
                glm::mat4_cast(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
        }
        pending_.push_back({model, m, tint, 0, 0, -1, -1});
    }
}

// Moves a character's state on by one frame and queues him. It picks the whole-body clip from his
// speed; the upper-body clip is chosen in visit.
void Models::addActor(const Entity& e, const glm::mat4& world, int model) {
    const Gpu& g = *models_[size_t(model)];
    auto& slot = actors_[keyOf(e)];
    if (!slot) slot = std::make_unique<Actor>();
    Actor& a = *slot;
    // Zero while the game stands still, and never more than a tenth of a second.
    const float dt = float(std::clamp(gameTime_ - lastGameTime_, 0.0, 0.1));
    const glm::vec3 pos(world[3]);
    if (a.placed && dt > 0) {
        // Height is left out, so falling or climbing does not look like running.
        const float v = glm::length(glm::vec2(pos.x - a.lastPos.x, pos.z - a.lastPos.z)) / dt;
        // Capped at 12 m/s so that a teleport does not count as a sprint, then smoothed to keep
        // the gait from flickering: from rest, with 3 m/s measured over 0.05 s, the speed goes to
        // 1.2.
        a.speed += (std::min(v, 12.0f) - a.speed) * std::min(1.0f, dt * 8.0f);
    } else if (a.placed && a.seen + 1 < frame_) {
        a.speed = 0;
    }
    a.lastPos = pos;
    a.placed = true;
    a.seen = frame_;
    if (a.base < 0) a.base = g.idle;
    // Idle, walk or run by speed, cross-faded; a fall is played once and held.
    if (a.base != g.die || g.die < 0) {
        // A model without a run clip walks instead, and one without either stays idle.
        const int want =
            a.speed > 2.6f && g.run >= 0 ? g.run : (a.speed > 0.3f && g.walk >= 0 ? g.walk : g.idle);
        if (want != a.base && want >= 0) {
            const float from = a.base >= 0 ? g.data.clips[size_t(a.base)].length : 1;
            const float to = g.data.clips[size_t(want)].length;
            a.prev = a.base, a.prevTime = a.baseTime;
            // From one gait to the other in step: the same share of the cycle.
            a.baseTime = (a.base == g.walk || a.base == g.run) && (want == g.walk || want == g.run)
                             ? a.baseTime / std::max(0.01f, from) * to
                             : 0;
            a.base = want;
            a.fade = 0;
        }
    }
    float rate = 1;
    // The clip runs at its own pace at 1.46 m/s; at 2.19 m/s it plays 1.5 times as fast, which
    // keeps the feet from sliding. The limits stop it from crawling or racing.
    if (a.base == g.walk) rate = std::clamp(a.speed / 1.46f, 0.5f, 1.8f);
    if (a.base == g.run) rate = std::clamp(a.speed / 3.5f, 0.6f, 1.6f);
    a.baseTime += dt * rate;
    a.prevTime += dt * rate;
    // A cross-fade takes a quarter of a second.
    a.fade = std::min(1.0f, a.fade + dt / 0.25f);
    a.upperTime += dt;
    // Noted before upper can be cleared, so poseActor still knows what to fade out.
    if (a.upper >= 0) a.lastUpper = a.upper;
    a.upperWeight += ((a.upper >= 0 ? 1.0f : 0.0f) - a.upperWeight) * std::min(1.0f, dt * 10.0f);
    // Holds the key and not a pointer; endWalk looks the state up again after clearing out the old
    // ones.
    pending_.push_back({model, world, glm::vec4(1.0f), keyOf(e), 0, -1, -1});
}

// Builds the pose in layers, each blended over the last: rest, the clip being left, the current
// clip, then the upper-body clip on the nodes of its mask.
void Models::poseActor(const Gpu& g, Actor& a, std::vector<NodePose>& pose) {
    const ModelData& d = g.data;
    restPose(d, pose);
    // Clip times in Actor grow without limit; here looping clips are wrapped and the others held
    // at their end.
    auto timeIn = [&](int clip, float t) {
        const ModelClip& c = d.clips[size_t(clip)];
        if (looping(c.name) && c.length > 0) return std::fmod(t, c.length);
        return std::min(t, c.length);
    };
    // The old clip goes in at full weight and the new one over it by fade: at 0.25 that leaves
    // three quarters old and one quarter new. With no old clip the new one takes full weight, so
    // it is not mixed with the rest pose.
    if (a.prev >= 0 && a.fade < 1)
        sampleClip(d, d.clips[size_t(a.prev)], timeIn(a.prev, a.prevTime), 1, pose);
    if (a.base >= 0)
        sampleClip(d, d.clips[size_t(a.base)], timeIn(a.base, a.baseTime), a.prev >= 0 ? a.fade : 1.0f, pose);
    const int upper = a.upper >= 0 ? a.upper : a.lastUpper;
    // Left out during the fall, which has to move the whole body.
    if (upper >= 0 && a.upperWeight > 0.01f && a.base != g.die)
        sampleClip(d, d.clips[size_t(upper)], timeIn(upper, a.upperTime), a.upperWeight, pose, g.upper);
}

// Appends the pose's palette to the frame's bones and returns the number of its first matrix,
// which the shader adds to each corner's joint numbers, or -1 when the texture is full. Leaves the
// node matrices in globals_.
float Models::pushPalette(const Gpu& g, const std::vector<NodePose>& pose) {
    nodeGlobals(g.data, pose, globals_);
    paletteOf(g.data, globals_, palette_);
    // Matrices never straddle a row of the bone texture.
    size_t first = bones_.size() / 3;
    const size_t n = palette_.size();
    // A palette that would run past the end of its row starts on the next: with 300 matrices in
    // the row and 60 to come, it starts at 341 and the 41 skipped places are filled with zeros. A
    // palette has at most 255 entries, so it always fits a row.
    if (first % size_t(kPerRow) + n > size_t(kPerRow)) {
        first = (first / size_t(kPerRow) + 1) * size_t(kPerRow);
        bones_.resize(first * 3, glm::vec4(0.0f));
    }
    if ((first + n) / size_t(kPerRow) >= size_t(kMaxBoneRows)) return -1;
    for (const glm::mat4& m : palette_) {
        // Three rows are stored, as the shader takes a dot product with each. The fourth row of
        // such a matrix is always 0, 0, 0, 1 and is left out.
        const glm::mat4 t = glm::transpose(m);
        bones_.push_back(t[0]);
        bones_.push_back(t[1]);
        bones_.push_back(t[2]);
    }
    // Stays below 87,296, which a float holds exactly.
    return float(first);
}

// Turns what the walk queued into instance lists. Runs after the whole walk, so that every
// character's state is final before he is posed.
void Models::endWalk(const glm::mat4& viewProj, glm::vec3 eye) {
    viewProj_ = viewProj;
    for (auto& l : far_) l.clear();
    for (auto it = actors_.begin(); it != actors_.end();) {
        // Keeps an entry through a short absence: in frame 10 one last seen in frame 8 stays and
        // one from frame 7 goes.
        if (it->second->seen + 2 < frame_) {
            it = actors_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Pending& p : pending_) {
        const Gpu& g = *models_[size_t(p.model)];
        const glm::vec3 c(p.world * glm::vec4(g.centre, 1.0f));
        // The largest of the three scales, so the sphere still covers a model stretched along one
        // axis.
        const float scale = std::max({glm::length(glm::vec3(p.world[0])), glm::length(glm::vec3(p.world[1])),
                                      glm::length(glm::vec3(p.world[2]))});
        // Skipped before posing, which is the costly part. Clip times were already moved on in the
        // walk, so a character coming back into view is in the right place in his stride.
        if (!inView(viewProj, c, g.radius * scale)) continue;
        float bone = -1;
        if (g.animated) {
            if (p.actor && actors_.count(p.actor)) {
                poseActor(g, *actors_[p.actor], pose_);
                ++actorsDrawn_;
            } else {
                restPose(g.data, pose_);
                if (p.clip >= 0) sampleClip(g.data, g.data.clips[size_t(p.clip)], p.clipTime, 1, pose_);
                if (p.hideRule >= 0) {
                    const Rule& r = rules_[size_t(p.hideRule)];
                    // Scaling a node to zero folds its triangles, and those of the nodes below it,
                    // into a point.
                    for (const std::string& h : r.hide)
                        if (int n = g.data.findNode(h); n >= 0) pose_[size_t(n)].s = glm::vec3(0.0f);
                }
            }
            bone = pushPalette(g, pose_);
            // No room left for its bones: the model is left out of this frame.
            if (bone < 0) continue;
        }
        // Far by the distance to the model's bounding sphere, so a big building turns coarse no sooner
        // than a soldier at the same distance from its wall.
        const bool far = g.farCount && glm::length(c - eye) - g.radius * scale > g.farMetres;
        (far ? far_ : world_)[size_t(p.model)].push_back({p.world, p.tint, bone});
    }
}

// Works out the held weapon's pose and place, queues it for drawViewWeapon and returns the muzzle
// in world space, or nothing when there is no weapon model to draw. It runs on real time, unlike
// the characters.
std::optional<glm::vec3> Models::placeViewWeapon(const PlayerView& pv, const glm::mat4& cameraWorld,
                                                 double realTime, double lastShotAt) {
    for (auto& l : hands_) l.clear();
    if (!enabled_ || heldName_.empty()) return std::nullopt;
    const auto it = weaponByName_.find(heldName_);
    if (it == weaponByName_.end() || it->second < 0) return std::nullopt;
    const int model = it->second;
    const Gpu& g = *models_[size_t(model)];
    const ModelData& d = g.data;
    // The first call has no earlier time to compare with, so its step is 0.
    const float dt = lastReal_ < 0 ? 0.0f : std::clamp(float(realTime - lastReal_), 0.0f, 0.1f);
    lastReal_ = realTime;

    // The events: a new weapon comes up; the game's own triggers lower or raise it; a reload; a shot.
    auto play = [&](int clip, bool reverse) {
        // A model without the clip leaves whatever is playing alone.
        if (clip < 0) return;
        heldClip_ = clip;
        heldReverse_ = reverse;
        heldTime_ = 0;
        heldRate_ = 1;
    };
    if (heldName_ != lastHeld_) {
        lastHeld_ = heldName_;
        play(g.swap, false);
        // Triggers already in the list belong to the past and are skipped, and a reload already
        // under way does not count as a new one.
        heldTriggers_ = heldAnimator_ ? heldAnimator_->firedTriggers().size() : 0;
        wasReloading_ = pv.reloading;
    }
    if (heldAnimator_) {
        const auto& fired = heldAnimator_->firedTriggers();
        // A list shorter than what was read has been started afresh, so it is read from its
        // beginning.
        if (fired.size() < heldTriggers_) heldTriggers_ = 0;
        for (size_t k = heldTriggers_; k < fired.size(); ++k) {
            const std::string& t = fired[k];
            // Reversed, the switch clip lowers the weapon; forwards it raises it. If several
            // triggers came in one frame, the last decides.
            if (t == "Switch" || t == "SprintBack") play(g.swap, true);
            if (t == "SwitchReverse" || t == "IdleForward") play(g.swap, false);
        }
        heldTriggers_ = fired.size();
    }
    // Only the moment the reload begins starts the clip, not every frame of it.
    if (pv.reloading && !wasReloading_) play(g.reload, false);
    wasReloading_ = pv.reloading;
    if (lastShotAt > lastShot_) {
        // The first shot time seen is only noted. Later ones play if less than half a second old,
        // and never over a reload.
        if (lastShot_ >= 0 && realTime - lastShotAt < 0.5 && heldClip_ != g.reload) play(g.fire, false);
        lastShot_ = lastShotAt;
    }
    if (heldClip_ >= 0) {
        heldTime_ += dt * heldRate_;
        if (heldTime_ >= d.clips[size_t(heldClip_)].length) {
            // Lowered by a switch, it stays down until the next weapon comes up.
            if (!(heldClip_ == g.swap && heldReverse_)) heldClip_ = -1;
        }
    }

    // Aim, walk bob and sway, as the boxes had them; the clips move the weapon within that.
    auto approach = [&](float& v, float target, float rate) {
        // Covers a share of the remaining way each frame: at rate 12 and 60 frames a second, a
        // fifth. The cap at 1 keeps a long frame from overshooting.
        v += (target - v) * std::min(1.0f, rate * dt);
    };
    approach(aim_, pv.aiming ? 1.0f : 0.0f, 12);
    const glm::vec3 camPos(cameraWorld[3]);
    // The camera's own horizontal movement stands in for the walking speed; full bob is reached at
    // 5 m/s.
    const float speed =
        dt > 0 ? glm::length(glm::vec2(camPos.x - lastCamera_.x, camPos.z - lastCamera_.z)) / dt : 0;
    lastCamera_ = camPos;
    approach(bob_, std::clamp(speed / 5.0f, 0.0f, 1.0f), 6);
    bobPhase_ += dt * (6.0f + 4.0f * bob_);
    sway_ += dt;

    restPose(d, pose_);
    if (g.idle >= 0) {
        const ModelClip& idle = d.clips[size_t(g.idle)];
        sampleClip(d, idle, idle.length > 0 ? std::fmod(sway_, idle.length) : 0, 1, pose_);
    }
    // At full weight over the idle clip, so it replaces idle on the nodes it moves. A reversed
    // clip is read from its end back to 0.
    if (heldClip_ >= 0) {
        const ModelClip& c = d.clips[size_t(heldClip_)];
        sampleClip(d, c, heldReverse_ ? std::max(0.0f, c.length - heldTime_) : std::min(heldTime_, c.length),
                   1, pose_);
    }
    nodeGlobals(d, pose_, globals_);
    // Down the sights: the sights' notch on the line of view, a hand's breadth ahead.
    const glm::vec3 hip(0.0f);
    glm::vec3 sightsAt(0.0f);
    if (g.sights >= 0) {
        // The sights are measured in the rest pose, so recoil and reload clips move the weapon but
        // not the line it is held on.
        std::vector<NodePose> rest;
        restPose(d, rest);
        std::vector<glm::mat4> rg;
        nodeGlobals(d, rest, rg);
        const glm::vec3 s(rg[size_t(g.sights)][3]);
        // Shifting by minus the sights' x and y puts them on the camera's axis: sights at 0.1,
        // -0.08 move the weapon by -0.1, 0.08.
        sightsAt = glm::vec3(-s.x, -s.y, 0.04f);
    }
    glm::vec3 base = glm::mix(hip, sightsAt, aim_);
    // 1.2 cm to either side and up to 1 cm down, dipping twice for each full swing sideways. It
    // fades out as the aim comes in.
    base += glm::vec3(std::sin(bobPhase_) * 0.012f, -std::abs(std::cos(bobPhase_)) * 0.01f, 0) * bob_ *
            (1 - aim_);
    const glm::mat4 gun = cameraWorld * glm::translate(glm::mat4(1.0f), base);
    const float bone = pushPalette(g, pose_);
    if (bone < 0) return std::nullopt;
    hands_[size_t(model)].push_back({gun, glm::vec4(1.0f), bone});
    // pushPalette worked from this same pose, so globals_ still belongs to the weapon. A model
    // without a "Muzzle" node gets a point 0.6 ahead.
    const glm::vec3 muzzleLocal =
        g.muzzle >= 0 ? glm::vec3(globals_[size_t(g.muzzle)][3]) : glm::vec3(0, 0, 0.6f);
    return glm::vec3(gun * glm::vec4(muzzleLocal, 1.0f));
}

// The near and far lists are separate passes because each draws another index range and needs its
// own instance buffer.
void Models::draw(const ModelLight& light) {
    drawList(world_, light, false);
    drawList(far_, light, false, true);
}

void Models::drawViewWeapon(const ModelLight& light) {
    drawList(hands_, light, true);
}

// Draws one set of lists, a single instanced call per model with anything in its list. The first
// call of a frame that finds bones also uploads them, after which later additions no longer reach
// the GPU.
void Models::drawList(const std::vector<std::vector<Instance>>& lists, const ModelLight& light, bool hands,
                      bool far) {
    bool any = false;
    for (const auto& l : lists) any = any || !l.empty();
    if (!any) return;
    // The frame's bone matrices, once, into the next of a ring of textures: a software renderer still
    // drawing the last frame from one would make the upload wait for it.
    if (!bonesUploaded_ && !bones_.empty()) {
        bonesUploaded_ = true;
        // Rounded up to whole rows, 1,024 texels taking two; the array is padded to match, since
        // GL reads complete rows from it.
        const int rows = int((bones_.size() + size_t(kBoneWidth) - 1) / size_t(kBoneWidth));
        glBindTexture(GL_TEXTURE_2D, boneTextures_[ring_]);
        // Specified anew, not updated in place: the driver gives it new storage rather than wait.
        bones_.resize(size_t(rows) * size_t(kBoneWidth), glm::vec4(0.0f));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBoneWidth, rows, 0, GL_RGBA, GL_FLOAT, bones_.data());
    }
    // Every instance of the pass in one upload, into a buffer of a ring that no frame still drawing uses:
    // respecifying one buffer per model makes a software renderer finish the draws already queued.
    std::vector<size_t> starts(lists.size(), 0);
    allInstances_.clear();
    for (size_t i = 0; i < lists.size(); ++i) {
        starts[i] = allInstances_.size();
        allInstances_.insert(allInstances_.end(), lists[i].begin(), lists[i].end());
    }
    // The place in the ring times three, plus 0 for near, 1 for far and 2 for hands: the hands in
    // ring place 1 use buffer 5. Passes of one frame therefore never overwrite each other.
    const GLuint buffer = instanceBuffers_[(size_t(ring_) * 3 + size_t(hands ? 2
                                                                       : far ? 1
                                                                             : 0)) %
                                           (kRing * 3)];
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(allInstances_.size() * sizeof(Instance)), allInstances_.data(),
                 GL_STREAM_DRAW);
    // Sets all the depth, blend and culling state it relies on, whatever was drawn before. At the
    // end only culling is switched off again.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    GLuint current = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto& list = lists[i];
        if (list.empty()) continue;
        const Gpu& g = *models_[i];
        const GLuint prog = g.animated ? skinned_ : rigid_;
        const Uniforms& u = g.animated ? uSkinned_ : uRigid_;
        // Uniforms belong to a program, so they are sent again only when the program changes
        // between models.
        if (prog != current) {
            current = prog;
            glUseProgram(prog);
            glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(light.viewProj));
            glUniform3fv(u.camPos, 1, glm::value_ptr(light.cameraPosition));
            glUniform3fv(u.lightDir, 1, glm::value_ptr(light.lightDir));
            glUniform3fv(u.lightColor, 1, glm::value_ptr(light.lightColor));
            glUniform3fv(u.skyLight, 1, glm::value_ptr(light.skyLight));
            glUniform3fv(u.groundLight, 1, glm::value_ptr(light.groundLight));
            glUniform3fv(u.fogColor, 1, glm::value_ptr(light.fogColor));
            // The weapon in hand gets no fog: density 0 makes the fog factor 1.
            glUniform1f(u.fogDensity, hands ? 0.0f : light.fogDensity);
            glUniform3fv(u.pointPos, 1, glm::value_ptr(light.pointPosition));
            glUniform4fv(u.pointColor, 1, glm::value_ptr(light.pointColor));
            glUniform1i(u.tex, 0);
            // The bones sit on unit 1 and the picture on unit 0, so unit 0 has to be made active
            // again before the picture is bound.
            if (u.bones >= 0) {
                glUniform1i(u.bones, 1);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, boneTextures_[ring_]);
            }
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures_ && g.texture ? g.texture : white_);
        glBindVertexArray(g.vao);
        // This model's instances in the pass's one buffer.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // The instances of all models share one buffer, so each model's pointers start at its own
        // byte offset.
        const size_t at = starts[i] * sizeof(Instance);
        // A matrix takes four attribute locations, one per column, from 6 to 9.
        for (int c = 0; c < 4; ++c)
            glVertexAttribPointer(
                GLuint(6 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                reinterpret_cast<void*>(at + offsetof(Instance, model) + sizeof(glm::vec4) * size_t(c)));
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(at + offsetof(Instance, tint)));
        glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(at + offsetof(Instance, bone)));
        // The far list only ever holds models with a coarse range, as endWalk tests farCount
        // before choosing it.
        const uint32_t first = far ? g.farFirst : 0, count = far ? g.farCount : g.nearCount;
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(size_t(first) * sizeof(uint32_t)),
                                GLsizei(list.size()));
        drawn_ += list.size();
    }
    // Unbound so that an index buffer bound later by other code does not end up recorded in this
    // model's array.
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
}

}  // namespace cf::desktop
