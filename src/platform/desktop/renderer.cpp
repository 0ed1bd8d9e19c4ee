/*
 * Turns the entity tree into instanced draws of five built-in shapes, then lays full-screen
 * effects over the picture. init builds the programs and meshes once. Each frame, draw resets the
 * SceneView and lets collect sort mesh instances into opaque and blended lists, and note the
 * camera, light, canvases and effects; it then draws the opaque shapes before the blended ones.
 * drawEffects and the interface read the same SceneView, so draw must come before them. GL state
 * carries over between these calls, and several lines exist to set or restore it.
 */
#include "platform/desktop/renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstddef>

#include "platform/camera.h"
#include "platform/desktop/gpu.h"
#include "platform/device.h"
#include "platform/entity.h"
#include "platform/image_effects.h"
#include "platform/ui.h"

namespace cf::desktop {

namespace {

// The model matrix arrives as four columns at locations 2 to 5, which must match the pointers set
// in buildMesh. For a scale of 2 along x, the normal's x is divided by 4 and then multiplied by a
// column of length 2, giving the factor 1/2 that an inverse transpose would give. The floor of
// 1e-8 covers an axis scaled to zero.
const char* kMeshVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in float iUnlit;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
out vec3 vNormal;
out vec3 vToEye;
out vec4 vColor;
out float vUnlit;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 wp = m * vec4(aPos, 1.0);
    // Model matrices are translation, rotation and scale: the normal matrix is the model's 3x3 with each
    // axis divided by its squared length, much cheaper than an inverse per vertex.
    mat3 m3 = mat3(m);
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vNormal = m3 * (aNormal / max(s2, vec3(1e-8)));
    vToEye = uCamPos - wp.xyz;
    vColor = iColor;
    vUnlit = iUnlit;
    gl_Position = uViewProj * wp;
}
)";

// Unlit colours skip both light and fog. Fog falls off with the square of distance times density:
// at density 0.01 and distance 100, d is 1 and about 37% of the lit colour remains. Alpha is not
// fogged, so a blended shape keeps its transparency at any distance.
const char* kMeshFS = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vToEye;
in vec4 vColor;
in float vUnlit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 oColor;
void main() {
    if (vUnlit > 0.5) { oColor = vColor; return; }
    vec3 n = normalize(vNormal);
    // Lit from whichever side faces the eye, so planes and open shapes read the same from both sides.
    if (dot(n, vToEye) < 0.0) n = -n;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 lit = vColor.rgb * (uAmbient + uLightColor * diffuse);
    float d = length(vToEye) * uFogDensity;
    float visible = exp(-d * d);
    oColor = vec4(mix(uFogColor, lit, visible), vColor.a);
}
)";

// One full-screen triangle; uEffect picks the overlay. Everything is drawn from the values the game set.
const char* kEffectVS = R"(#version 300 es
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The uEffect numbers are chosen in drawEffects and must stay in step with it. Cracks and holes
// take their shapes and places from hashes of fixed seeds, so they hold still from frame to frame;
// rain is the effect that reads uTime. uAspect widens x distances so that circles stay round in a
// wide window. The size of uHoles is written out here and must agree with
// BulletHoleGlassEffect::kHoles.
const char* kEffectFS = R"(#version 300 es
precision highp float;
in vec2 vUV;
uniform int uEffect;
uniform vec4 uParams;
uniform float uTime;
uniform float uAspect;
uniform float uHoles[12];
out vec4 oColor;
float hash(float n) { return fract(sin(n) * 43758.5453); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
// Radial cracks and rings around a centre, 0 to 1.
float cracks(vec2 uv, vec2 c, float radius, float seed) {
    vec2 d = uv - c;
    d.x *= uAspect;
    float r = length(d);
    if (r > radius) return 0.0;
    float a = atan(d.y, d.x) / 6.28318 + 0.5;
    float k = 11.0 + floor(hash(seed) * 6.0);
    float line = abs(fract(a * k + hash(floor(a * k) + seed) * 0.3) - 0.5);
    float ray = smoothstep(0.03, 0.0, line * r * 6.0) * (1.0 - r / radius);
    float ring = smoothstep(0.004, 0.0, abs(fract(r / radius * 3.0 + hash(seed + 3.0) * 0.2) - 0.5) * radius * 0.4);
    return clamp(ray + ring * 0.5 * (1.0 - r / radius), 0.0, 1.0);
}
void main() {
    vec2 uv = vUV;
    if (uEffect == 1) {  // rain: falling streaks
        float cols = 140.0;
        float col = floor(uv.x * cols);
        float speed = 1.5 + hash(col) * 1.5;
        float y = fract(uv.y * 2.0 + uTime * speed + hash(col + 7.0));
        float streak = step(0.55, hash(col + 13.0)) * smoothstep(0.0, 0.02, y) * smoothstep(0.12, 0.02, y);
        float thin = smoothstep(0.5, 0.0, abs(fract(uv.x * cols) - 0.5));
        oColor = vec4(0.8, 0.85, 0.95, 0.35 * streak * thin * uParams.x);
    } else if (uEffect == 2) {  // cracked glass
        float c = cracks(uv, vec2(0.63, 0.58), 0.55, 5.0);
        oColor = vec4(0.95, 0.97, 1.0, 0.7 * c * uParams.x);
    } else if (uEffect == 3 || uEffect == 4) {  // blood: red at the edges; a hit also shines
        vec2 d = (uv - 0.5) * vec2(uAspect, 1.0);
        float edge = smoothstep(0.35, 0.95, length(d) + (hash2(floor(uv * 40.0)) - 0.5) * 0.08);
        float shine = uEffect == 3 ? uParams.y * 0.35 * edge * (0.5 + 0.5 * sin(uv.x * 40.0 + uv.y * 25.0)) : 0.0;
        oColor = vec4(0.55 + shine, 0.02 + shine * 0.5, 0.02 + shine * 0.5, clamp(edge * 0.85 * uParams.x, 0.0, 1.0));
    } else if (uEffect == 5) {  // twelve bullet holes in the glass
        float a = 0.0;
        float core = 0.0;
        for (int i = 0; i < 12; ++i) {
            if (uHoles[i] <= 0.0) continue;
            vec2 c = vec2(0.12 + hash(float(i) * 3.1) * 0.76, 0.15 + hash(float(i) * 7.7) * 0.7);
            a = max(a, cracks(uv, c, 0.09, float(i)) * uHoles[i]);
            vec2 d = (uv - c) * vec2(uAspect, 1.0);
            core = max(core, smoothstep(0.012, 0.006, length(d)) * uHoles[i]);
        }
        oColor = mix(vec4(0.95, 0.97, 1.0, 0.75 * a), vec4(0.05, 0.05, 0.05, 0.9), core);
    } else {
        discard;
    }
}
)";

// Uploaded as it stands: buildMesh describes p and n to GL as attributes 0 and 1 by their offsets.
struct Vtx {
    glm::vec3 p;
    glm::vec3 n;
};

// Each face has four vertices of its own, 24 in all, because a corner shared by three faces could
// carry only one normal and the edges would look rounded.
void addBox(std::vector<Vtx>& v, std::vector<uint32_t>& idx) {
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // The first side axis must not be parallel to the normal, or the cross product would be
        // zero. It is y, except for the top and bottom faces, which use x.
        const glm::vec3 a = glm::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 b = glm::cross(n, a);
        const auto base = uint32_t(v.size());
        for (int k = 0; k < 4; ++k) {
            // Over k the signs of (s, t) run (-,-), (+,-), (+,+), (-,+), once round the face. As a
            // x b equals n, this is counterclockwise seen along the normal in right-handed terms,
            // which the mirrored view turns into the clockwise front that drawInstances sets.
            const float s = (k == 1 || k == 2) ? 0.5f : -0.5f;
            const float t = (k >= 2) ? 0.5f : -0.5f;
            v.push_back({n * 0.5f + a * s + b * t, n});
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

// Rings from the top (lat 0) to the bottom (lat pi); `stretch` moves the upper half up and the lower half
// down by that much, which turns a sphere into a capsule.
void addRoundShape(std::vector<Vtx>& v, std::vector<uint32_t>& idx, int stacks, int slices, float stretch) {
    // The angles of the rings from pole to pole. Twelve stacks give 13 rings for a sphere and 14
    // for a capsule. `stacks` should be even, so that the middle ring falls on the equator.
    std::vector<float> lats;
    for (int i = 0; i <= stacks; ++i) {
        const float lat = float(M_PI) * float(i) / float(stacks);
        lats.push_back(lat);
        if (stretch > 0 && i == stacks / 2) lats.push_back(lat);  // the equator twice: the straight part
    }
    const auto base = uint32_t(v.size());
    for (size_t i = 0; i < lats.size(); ++i) {
        const float lat = lats[i];
        // With 12 stacks, rings 0 to 6 move up and rings 7 to 13 down. Rings 6 and 7 are both the
        // equator, so the cells between them form the straight wall. At a stretch of 0.5 the wall
        // spans y from 0.5 to -0.5 and the poles lie at 1 and -1.
        const bool upper = i <= size_t(stacks / 2) && !(stretch > 0 && i == size_t(stacks / 2) + 1);
        const float dy = stretch > 0 ? (upper ? stretch : -stretch) : 0;
        // The last vertex repeats the first at a full turn, so the index loop can use j + 1
        // without wrapping round. This is why a ring has slices + 1 vertices.
        for (int j = 0; j <= slices; ++j) {
            const float lon = 2 * float(M_PI) * float(j) / float(slices);
            const glm::vec3 n(std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon));
            v.push_back({n * 0.5f + glm::vec3(0, dy, 0), n});
        }
    }
    const auto ring = uint32_t(slices + 1);
    for (uint32_t i = 0; i + 1 < lats.size(); ++i) {
        for (uint32_t j = 0; j < uint32_t(slices); ++j) {
            const uint32_t a = base + i * ring + j, b = a + ring;
            // `a` lies on the upper ring and `b` straight below it. Next to a pole, one triangle
            // of each cell has no area, which GL simply does not draw.
            idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
}

// Makes a shape of radius 0.5 and height 2, as tall as the capsule. Side vertices come in pairs,
// the top one at an even offset and the bottom one at the odd offset after it, so the next column
// is always two further on.
void addCylinder(std::vector<Vtx>& v, std::vector<uint32_t>& idx, int slices) {
    auto base = uint32_t(v.size());
    for (int j = 0; j <= slices; ++j) {
        const float lon = 2 * float(M_PI) * float(j) / float(slices);
        const glm::vec3 n(std::cos(lon), 0, std::sin(lon));
        v.push_back({n * 0.5f + glm::vec3(0, 1, 0), n});
        v.push_back({n * 0.5f + glm::vec3(0, -1, 0), n});
    }
    for (uint32_t j = 0; j < uint32_t(slices); ++j) {
        const uint32_t a = base + j * 2;
        idx.insert(idx.end(), {a, a + 2, a + 1, a + 2, a + 3, a + 1});
    }
    // The caps repeat the rim with vertical normals, since the side's vertices point outwards and
    // would shade the edge as if it were round. Each cap is a fan around a centre vertex at
    // `base`.
    for (float y : {1.0f, -1.0f}) {
        base = uint32_t(v.size());
        v.push_back({{0, y, 0}, {0, y, 0}});
        for (int j = 0; j <= slices; ++j) {
            const float lon = 2 * float(M_PI) * float(j) / float(slices);
            v.push_back({{0.5f * std::cos(lon), y, 0.5f * std::sin(lon)}, {0, y, 0}});
        }
        for (uint32_t j = 0; j < uint32_t(slices); ++j) {
            // Seen from above, the rim runs the same way for both caps, so one cap needs its
            // triangles reversed for both to face outwards and survive culling.
            if (y > 0)
                idx.insert(idx.end(), {base, base + 2 + j, base + 1 + j});
            else
                idx.insert(idx.end(), {base, base + 1 + j, base + 2 + j});
        }
    }
}

void addPlane(std::vector<Vtx>& v, std::vector<uint32_t>& idx) {
    const glm::vec3 n(0, 1, 0);
    v.push_back({{-5, 0, -5}, n});
    v.push_back({{5, 0, -5}, n});
    v.push_back({{5, 0, 5}, n});
    v.push_back({{-5, 0, 5}, n});
    // These indices are absolute, unlike those of the other shapes, so the lists must be empty on
    // entry. The winding does not matter, because drawInstances turns culling off for planes.
    idx.insert(idx.end(), {0, 1, 2, 0, 2, 3});
}

// Scale acts first, then rotation, then translation, so the position is not affected by the
// entity's own scale.
glm::mat4 localMatrix(const Entity& e) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), e.localPosition()) * glm::mat4_cast(e.localRotation());
    return glm::scale(m, e.localScale());
}

// collect compares these addresses instead of trying a cast per component. A component matches
// only if it reports this very type object.
const ComponentType* const kMeshType = &componentTypeOf<MeshRenderer>();
const ComponentType* const kCameraType = &componentTypeOf<Camera>();
const ComponentType* const kLightType = &componentTypeOf<Light>();
const ComponentType* const kCanvasType = &componentTypeOf<Canvas>();

}  // namespace

bool Renderer::init(std::string& error) {
    // On failure buildProgram has filled `error`, and the destructor deletes whatever was made,
    // since it skips ids that are still zero.
    meshProgram_ = buildProgram(kMeshVS, kMeshFS, error);
    if (!meshProgram_) return false;
    effectProgram_ = buildProgram(kEffectVS, kEffectFS, error);
    if (!effectProgram_) return false;
    uViewProj_ = glGetUniformLocation(meshProgram_, "uViewProj");
    uCamPos_ = glGetUniformLocation(meshProgram_, "uCamPos");
    uLightDir_ = glGetUniformLocation(meshProgram_, "uLightDir");
    uLightColor_ = glGetUniformLocation(meshProgram_, "uLightColor");
    uAmbient_ = glGetUniformLocation(meshProgram_, "uAmbient");
    uFogColor_ = glGetUniformLocation(meshProgram_, "uFogColor");
    uFogDensity_ = glGetUniformLocation(meshProgram_, "uFogDensity");
    uEffect_ = glGetUniformLocation(effectProgram_, "uEffect");
    uParams_ = glGetUniformLocation(effectProgram_, "uParams");
    uTime_ = glGetUniformLocation(effectProgram_, "uTime");
    uHoles_ = glGetUniformLocation(effectProgram_, "uHoles");
    uAspect_ = glGetUniformLocation(effectProgram_, "uAspect");
    // Must exist before the buildMesh loop, because each mesh's vertex array records this buffer
    // as the source of its instance attributes.
    glGenBuffers(1, &instanceBuffer_);
    glGenVertexArrays(1, &effectVao_);
    for (int p = 0; p < kPrimitiveCount; ++p) buildMesh(Primitive(p));
    return true;
}

// The GL context must still be current here, as with any GL delete call.
Renderer::~Renderer() {
    for (Mesh& m : meshes_) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    }
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (effectVao_) glDeleteVertexArrays(1, &effectVao_);
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (effectProgram_) glDeleteProgram(effectProgram_);
}

void Renderer::buildMesh(Primitive p) {
    std::vector<Vtx> v;
    std::vector<uint32_t> idx;
    switch (p) {
        case Primitive::Box:
            addBox(v, idx);
            break;
        case Primitive::Sphere:
            addRoundShape(v, idx, 12, 18, 0);
            break;
        case Primitive::Capsule:
            addRoundShape(v, idx, 12, 18, 0.5f);
            break;
        case Primitive::Cylinder:
            addCylinder(v, idx, 20);
            break;
        case Primitive::Plane:
            addPlane(v, idx);
            break;
    }
    // The slot is the enum value itself, so Primitive, meshes_ and the instance lists must keep
    // the same order and size.
    Mesh& m = meshes_[size_t(p)];
    m.indexCount = GLsizei(idx.size());
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vtx)), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vtx), reinterpret_cast<void*>(offsetof(Vtx, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vtx), reinterpret_cast<void*>(offsetof(Vtx, n)));
    // The index buffer binding belongs to the bound vertex array, so it has to be made while m.vao
    // is bound. drawInstances then needs to bind only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    // Per-instance attributes come from the shared instance buffer, bound again before each draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A mat4 takes four attribute slots, one column each, 16 bytes apart. The divisor of 1 makes
    // GL advance them once per instance rather than once per vertex.
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(GLuint(2 + c));
        glVertexAttribPointer(
            GLuint(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
            reinterpret_cast<void*>(offsetof(Instance, model) + sizeof(glm::vec4) * size_t(c)));
        glVertexAttribDivisor(GLuint(2 + c), 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(offsetof(Instance, color)));
    glVertexAttribDivisor(6, 1);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(offsetof(Instance, unlit)));
    glVertexAttribDivisor(7, 1);
    // Unbound so that a later index buffer binding cannot change this mesh.
    glBindVertexArray(0);
}

// Walks the tree with its own stack, so deep nesting does not use up the call stack. Children are
// pushed in reverse: for A and B, B goes in first and A's whole subtree is handled before B. That
// order matters, because the first enabled camera and the first directional light win, and
// canvases are listed as they are met.
void Renderer::collect(const Engine& engine, SceneView& view) {
    // clear keeps the vectors' capacity, so a steady scene does not allocate these lists anew each
    // frame.
    for (auto& l : opaque_) l.clear();
    for (auto& l : blended_) l.clear();
    hasLight_ = false;
    glm::mat4 cameraWorld(1.0f);
    struct Item {
        const Entity* e;
        glm::mat4 parent;
    };
    std::vector<Item> stack;
    const std::vector<Entity*> roots = engine.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, glm::mat4(1.0f)});
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const Entity& e = *item.e;
        // Children are pushed only at the end of the loop body, so skipping here drops the whole
        // subtree.
        if (!e.activeSelf()) continue;
        const glm::mat4 world = item.parent * localMatrix(e);
        for (const auto& c : e.components()) {
            const ComponentType* type = &c->componentType();
            if (type == kMeshType) {
                const auto& m = static_cast<const MeshRenderer&>(*c);
                if (!m.enabled()) continue;
                const Color& col = m.color;
                // Alpha just under 1 still counts as opaque, which keeps such shapes in the pass
                // that writes depth.
                auto& list = col.a < 0.999f ? blended_ : opaque_;
                list[size_t(m.primitive)].push_back(
                    {world, {col.r, col.g, col.b, col.a}, m.unlit ? 1.0f : 0.0f});
            } else if (type == kCameraType) {
                const auto& cam = static_cast<const Camera&>(*c);
                if (!view.camera && cam.enabled()) {
                    view.camera = &cam;
                    // The camera's own scale does not stretch the view.
                    cameraWorld =
                        glm::translate(glm::mat4(1.0f), glm::vec3(world[3])) * glm::mat4_cast(e.rotation());
                }
            } else if (type == kLightType) {
                const auto& light = static_cast<const Light&>(*c);
                if (!hasLight_ && light.enabled() && light.directional) {
                    hasLight_ = true;
                    // The direction the light travels; the shader negates it to get the direction
                    // towards the light. A negative intensity is treated as zero.
                    lightDir_ = glm::normalize(e.forward());
                    lightColor_ = glm::vec3(light.color.r, light.color.g, light.color.b) *
                                  std::max(0.0f, light.intensity);
                }
            } else if (type == kCanvasType) {
                const auto& canvas = static_cast<const Canvas&>(*c);
                // The view holds plain pointers to components, so it must not be used after those
                // entities are destroyed.
                if (canvas.enabled()) view.canvases.push_back(&canvas);
            } else if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && b->enabled()) {
                // Unlike the camera and the light, the last enabled effect of each kind replaces
                // any found before it.
                if (auto* r = dynamic_cast<const RainEffect*>(b))
                    view.rain = r;
                else if (auto* g = dynamic_cast<const CrackedGlassEffect*>(b))
                    view.crackedGlass = g;
                else if (auto* h = dynamic_cast<const BloodHitEffect*>(b))
                    view.bloodHit = h;
                else if (auto* o = dynamic_cast<const BloodOverlayEffect*>(b))
                    view.bloodOverlay = o;
                else if (auto* bh = dynamic_cast<const BulletHoleGlassEffect*>(b))
                    view.bulletHoles = bh;
            }
        }
        const auto& kids = e.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, world});
    }
    // A point at (0, 0, 5) in front of an unrotated camera at the origin ends up at eye z -5. The
    // mirroring also reverses the winding of every triangle, which drawInstances allows for.
    if (view.camera) {
        // The engine's world is left-handed (z forward); GL's eye looks down -z.
        view.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraWorld);
        view.cameraPosition = glm::vec3(cameraWorld[3]);
    }
}

// Draws each kind of shape with one call, however many instances it has. All kinds share one
// buffer, refilled before each draw; the vertex arrays refer to the buffer object and so pick up
// the new contents.
void Renderer::drawInstances(const std::array<std::vector<Instance>, kPrimitiveCount>& lists) {
    for (int p = 0; p < kPrimitiveCount; ++p) {
        const auto& list = lists[size_t(p)];
        if (list.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(Instance)), list.data(),
                     GL_STREAM_DRAW);
        // Closed shapes show only their outside: their back faces are culled (half the pixels to shade on a
        // software renderer). The flip to GL's eye space mirrors the winding, so the front is clockwise.
        if (Primitive(p) == Primitive::Plane) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
        }
        glBindVertexArray(meshes_[size_t(p)].vao);
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[size_t(p)].indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(list.size()));
    }
    glBindVertexArray(0);
    // Left on, culling would remove the triangle of drawEffects: it runs counterclockwise, and the
    // front was set to clockwise above.
    glDisable(GL_CULL_FACE);
}

void Renderer::draw(const Engine& engine, int width, int height, SceneView& view) {
    // collect relies on this reset: it takes a camera only while the pointer is null, and it
    // appends canvases to the list.
    view = SceneView{};
    const auto walkStart = std::chrono::steady_clock::now();
    collect(engine, view);
    view.walkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count();
    const float fog = std::max(0.0f, device().fogDensity);
    glViewport(0, 0, width, height);
    glClearColor(kSky.r, kSky.g, kSky.b, 1);
    glClearDepthf(1);
    // glClear obeys the depth mask, and drawEffects leaves it off. Without this line the depth of
    // the previous frame would survive the clear.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!view.camera) return;  // nothing to see the world through: the interface alone

    const Camera& cam = *view.camera;
    // A window of zero height, as when minimised, must not divide by zero.
    const float aspect = float(width) / float(std::max(1, height));
    // The far plane is kept beyond the near one, since the projection divides by their difference.
    // Interface::draw repeats these limits to place its canvases in the same depth range.
    const float nearClip = std::max(0.01f, cam.nearClip);
    const float farClip = std::max(nearClip + 0.01f, cam.farClip);
    view.projection =
        glm::perspective(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)), aspect, nearClip, farClip);
    const glm::mat4 viewProj = view.projection * view.view;

    glUseProgram(meshProgram_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(uCamPos_, 1, glm::value_ptr(view.cameraPosition));
    // Without a light the colour is zero and the direction is only a valid placeholder; ambient
    // rises from 0.35 to 0.7, so shapes stay visible though flatly shaded.
    const glm::vec3 lightDir = hasLight_ ? lightDir_ : glm::vec3(0, -1, 0);
    const glm::vec3 lightColor = hasLight_ ? lightColor_ : glm::vec3(0);
    glUniform3fv(uLightDir_, 1, glm::value_ptr(lightDir));
    glUniform3fv(uLightColor_, 1, glm::value_ptr(lightColor));
    const glm::vec3 ambient = hasLight_ ? glm::vec3(0.35f) : glm::vec3(0.7f);
    glUniform3fv(uAmbient_, 1, glm::value_ptr(ambient));
    // The same colour as the clear, so distant shapes fade into the background instead of standing
    // out against it.
    glUniform3fv(uFogColor_, 1, glm::value_ptr(kSky));
    glUniform1f(uFogDensity_, fog);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    // Opaque shapes go first and write depth, so that blended ones behind them are rejected and
    // those in front mix with a finished picture.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawInstances(opaque_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blended shapes are tested against depth but do not write it, so one does not cut a hole in
    // another drawn after it.
    glDepthMask(GL_FALSE);
    drawInstances(blended_);
    glDepthMask(GL_TRUE);
    // Counts instances, not draw calls.
    for (int p = 0; p < kPrimitiveCount; ++p)
        view.meshes += opaque_[size_t(p)].size() + blended_[size_t(p)].size();
}

// Runs whether or not there is a camera. It leaves depth testing and depth writes off, so whatever
// draws next must set what it needs.
void Renderer::drawEffects(const SceneView& view, int width, int height, double realTime) {
    glUseProgram(effectProgram_);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(effectVao_);
    // Wrapped to keep precision in a float: near 1000 it still resolves about 0.00006 seconds, but
    // at 100000 only about 0.008. The rain jumps once at each wrap.
    glUniform1f(uTime_, float(std::fmod(realTime, 1000.0)));
    glUniform1f(uAspect_, float(width) / float(std::max(1, height)));
    // Each effect is blended over the one before, so the order of the calls below is the order of
    // the layers. The three vertices come from no buffer: kEffectVS turns ids 0, 1 and 2 into
    // (-1,-1), (3,-1) and (-1,3), a triangle that covers the window.
    auto run = [&](int effect, glm::vec4 params) {
        glUniform1i(uEffect_, effect);
        glUniform4f(uParams_, params.x, params.y, params.z, params.w);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    if (view.rain) run(1, {std::clamp(view.rain->intensity, 0.0f, 1.0f), 0, 0, 0});
    if (view.crackedGlass) run(2, {std::clamp(view.crackedGlass->strength, 0.0f, 1.0f), 0, 0, 0});
    if (view.bloodOverlay) run(4, {std::clamp(view.bloodOverlay->strength, 0.0f, 1.0f), 0, 0, 0});
    if (view.bloodHit) {
        run(3, {std::clamp(view.bloodHit->strength, 0.0f, 1.0f),
                std::clamp(view.bloodHit->lightReflect, 0.0f, 1.0f), 0, 0});
    }
    if (view.bulletHoles) {
        float holes[BulletHoleGlassEffect::kHoles];
        bool any = false;
        for (int i = 0; i < BulletHoleGlassEffect::kHoles; ++i) {
            // holeStrength counts from 1, while the shader's array counts from 0.
            holes[i] = std::clamp(view.bulletHoles->holeStrength(i + 1), 0.0f, 1.0f);
            any = any || holes[i] > 0;
        }
        // With every hole at zero the pass would blend nothing but still shade the whole window,
        // so it is skipped. The holes must be uploaded before the draw inside run.
        if (any) {
            glUniform1fv(uHoles_, BulletHoleGlassEffect::kHoles, holes);
            run(5, {1, 0, 0, 0});
        }
    }
    glBindVertexArray(0);
}

}  // namespace cf::desktop
