/*
 * Draws a frame of the 3D world with OpenGL ES 3 and then the full-screen effects over it. init
 * builds the programs, primitive meshes and textures and must succeed before draw is called. draw
 * walks the scene into lists of items per primitive, culls and sorts them, then paints the shadow
 * map, solid shapes, sky, blended shapes, particles and the weapon in hand, in an order that lets
 * later passes rely on the depth the earlier ones left. The steps share the item lists, the
 * camera's matrix and the lightning's strength as members, while SceneView carries findings and
 * timings out. drawEffects comes after draw with the same SceneView, because it reads the effects
 * collect found there.
 */
#include "platform/desktop/renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstddef>

#include "platform/camera.h"
#include "platform/desktop/access.h"
#include "platform/desktop/gpu.h"
#include "platform/desktop/materials.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/image_effects.h"
#include "platform/ui.h"

namespace cf::desktop {

namespace {

// Light is reckoned per vertex (the shapes are boxes and smooth rounds, whose faces light evenly or
// nearly), split in two: the sky's and the flashes' light, and the sun's, which the shadow map takes away
// per pixel. Fog is per pixel too; besides, a pixel's own work is one texture sample, the shadow taps and a
// blend, which is what a software renderer can afford on every pixel of the screen. SHADOW_TAPS (0, 1 or
// 4) is set in front of the source: one program per quality preset.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec3 iParams;  // unlit, material layer, metres per repeat
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyLight;     // ambient from above
uniform vec3 uGroundLight;  // ambient from below
uniform vec3 uPointPos;
uniform vec4 uPointColor;  // rgb, radius (0: none)
out vec3 vToEye;
out vec4 vColor;  // lit by the sky and the flashes
out vec3 vSun;    // the sun's share, which a shadow takes away
out vec3 vUV;     // texture coordinates and layer
#if SHADOW_TAPS > 0
uniform mat4 uShadowMatrix;
out vec3 vShadow;  // where the pixel lies in the shadow map, and its depth from the sun
#endif
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 wp = m * vec4(aPos, 1.0);
    // Model matrices are translation, rotation and scale: the normal matrix is the model's 3x3 with each
    // axis divided by its squared length, much cheaper than an inverse per vertex.
    mat3 m3 = mat3(m);
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 n = normalize(m3 * (aNormal / max(s2, vec3(1e-8))));
    vToEye = uCamPos - wp.xyz;
    if (iParams.x > 0.5) {
        vColor = iColor;
        vSun = vec3(0.0);
    } else {
        // Lit from whichever side faces the eye, so planes and open shapes read the same from both sides.
        if (dot(n, vToEye) < 0.0) n = -n;
        vec3 light = mix(uGroundLight, uSkyLight, n.y * 0.5 + 0.5);
        if (uPointColor.a > 0.0) {
            vec3 l = uPointPos - wp.xyz;
            float d = length(l);
            float fall = clamp(1.0 - d / uPointColor.a, 0.0, 1.0);
            light += uPointColor.rgb * fall * fall * max(dot(n, l / max(d, 0.01)), 0.25);
        }
        // A little darker low on a shape: the ground's shade on what stands on it.
        float low = 0.82 + 0.18 * clamp(aPos.y + 0.5, 0.0, 1.0);
        vColor = vec4(iColor.rgb * light * low, iColor.a);
        vSun = iColor.rgb * uLightColor * (max(dot(n, -uLightDir), 0.0) * low);
    }
    // The texture lies on the shape in metres of its own size, projected along the face's main axis, so it
    // stays put on a moving body and keeps its scale on a stretched box.
    vec3 o = aPos * sqrt(s2) / iParams.z;
    vec3 an = abs(aNormal);
    vec2 uv = an.x > an.y && an.x > an.z ? o.zy : (an.y > an.z ? o.xz : o.xy);
    vUV = vec3(uv, iParams.y);
#if SHADOW_TAPS > 0
    vShadow = (uShadowMatrix * wp).xyz;
#endif
    gl_Position = uViewProj * wp;
}
)";

// The material sample is doubled, so a texture value of 0.5 leaves the light as it is and brighter
// or darker texels lift or lower it. The curve that follows takes 0.2 to 0.36 / 1.16 = 0.31 and
// keeps 1 at 1. The factor 1.4427 turns exp2 into a natural exponential, so the surface keeps
// exp(-(distance * density)^2) of its colour: at density 0.005 and 100 metres that is exp(-0.25),
// about 78 percent, and the rest is fog.
const char* kMeshFS = R"(
precision highp float;
precision highp sampler2DArray;
in vec3 vToEye;
in vec4 vColor;
in vec3 vSun;
in vec3 vUV;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform sampler2DArray uMaterials;
#if SHADOW_TAPS > 0
precision highp sampler2DShadow;
uniform sampler2DShadow uShadow;
uniform float uShadowTexel;
in vec3 vShadow;
#endif
out vec4 oColor;
void main() {
#if SHADOW_TAPS >= 4
    // Four filtered taps three texels apart: sixteen compared texels, a soft edge.
    float t = uShadowTexel * 1.5;
    float sun = 0.25 * (texture(uShadow, vShadow + vec3(-t, -t, 0.0)) + texture(uShadow, vShadow + vec3(t, -t, 0.0)) +
                        texture(uShadow, vShadow + vec3(-t, t, 0.0)) + texture(uShadow, vShadow + vec3(t, t, 0.0)));
#elif SHADOW_TAPS > 0
    float sun = texture(uShadow, vShadow);
#else
    float sun = 1.0;
#endif
    // The layer at its own scale and again four and a third times finer: close up, a surface keeps its grain
    // where one repeat alone is magnified into a blur; far off, the finer sample evens out to grey.
#if SHADOW_TAPS >= 4
    // The high preset: the layer at its own scale and again four and a third times finer. Close up, a
    // surface keeps its grain where one repeat alone is magnified into a blur; far off, the finer sample
    // evens out to grey. A second sample on every pixel: the price of the preset.
    vec3 base = texture(uMaterials, vUV).rgb;
    vec3 fine = texture(uMaterials, vec3(vUV.xy * 4.33, vUV.z)).rgb;
    vec3 lit = (vColor.rgb + vSun * sun) * base * (fine + 0.5) * 2.0;
#else
    vec3 lit = (vColor.rgb + vSun * sun) * texture(uMaterials, vUV).rgb * 2.0;
#endif
    // Exposure with a soft shoulder: the dim mid-tones most of the world sits in open up, the highlights
    // roll off instead of clipping (1 stays 1).
    lit = lit * 1.8 / (1.0 + 0.8 * lit);
    float d2 = dot(vToEye, vToEye) * uFogDensity * uFogDensity;
    oColor = vec4(mix(uFogColor, lit, exp2(-1.4427 * d2)), vColor.a);
}
)";

// The sky behind everything (drawn where nothing else is): a gradient from the horizon up, a glow round the
// sun, and the flash of lightning.
const char* kSkyVS = R"(#version 300 es
uniform mat4 uInvViewProj;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uSunDir;  // towards the sun
uniform vec3 uSunColor;
uniform vec2 uCloudShift;  // the wind's drift so far
out vec3 vColor;
out vec4 vCloud;  // where the ray meets the clouds' layer (texture coordinates), how much sky it crosses, the sun's glow
// A grid of kSkyCells x kSkyCells quads over the screen, coloured at its corners: the pixels only blend and
// take one sample of the clouds.
const int kCells = 16;
void main() {
    int quad = gl_VertexID / 6;
    int corner = gl_VertexID % 6;
    ivec2 c = ivec2(quad % kCells, quad / kCells);
    ivec2 k = corner == 0 ? ivec2(0, 0) : corner == 1 || corner == 3 ? ivec2(1, 0) : corner == 2 || corner == 5 ? ivec2(0, 1) : ivec2(1, 1);
    vec2 ndc = vec2(c + k) / float(kCells) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(ndc, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(ndc, -1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    float up = clamp(dir.y, 0.0, 1.0);
    vec3 col = mix(uHorizon, uZenith, sqrt(up));
    float s = max(dot(dir, uSunDir), 0.0);
    col += uSunColor * (pow(s, 10.0) * 0.35 + pow(s, 80.0) * 0.8);
    vColor = col;
    // A flat layer high above: far off, towards the horizon, the clouds crowd together and thin into haze.
    vec2 at = dir.xz / (up + 0.1);
    vCloud = vec4(at * 0.22 + uCloudShift, smoothstep(0.0, 0.35, up), pow(s, 4.0));
    gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

// What counts is how far the noise rises above uCover. With a cover of 0.44, noise of 0.54 gives n
// = 0.1 and an opacity of 0.35, and from about 0.29 above the cover the cloud is solid. The result
// is multiplied by vCloud.z, which is 0 at the horizon, so clouds fade out there. A cover above 1
// can't be reached by a normalised texture and leaves the sky bare, which draw uses.
const char* kSkyFS = R"(#version 300 es
precision highp float;
in vec3 vColor;
in vec4 vCloud;
uniform sampler2D uClouds;
uniform float uCover;       // the noise's level where clouds begin: lower is more overcast
uniform vec3 uCloudLight;   // a cloud's sunlit top
uniform vec3 uCloudShade;   // its thick, dark core
out vec4 oColor;
void main() {
    float n = texture(uClouds, vCloud.xy).r - uCover;
    float a = clamp(n * 3.5, 0.0, 1.0) * vCloud.z;
    // Thin edges lit, thick cores dark; towards the sun the light comes through.
    vec3 cloud = mix(uCloudLight * (1.0 + 0.3 * vCloud.w), uCloudShade, clamp(n * 1.6, 0.0, 1.0) * (1.0 - 0.5 * vCloud.w));
    oColor = vec4(mix(vColor, cloud, a), 1.0);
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

// The numbers tested in main are those drawEffects passes to its run lambda, so both must change
// together. uParams.x is the strength for glass and blood; effect 1 uses all of uParams as its
// colour and opacity. The blood's edge starts 0.45 - 0.2 * strength from the middle, in screen
// heights: 0.45 for a faint hit, 0.25 at full strength. Hole positions come from hashing the
// index, so a hole stays in its place from frame to frame without being stored.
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
    if (uEffect == 1) {  // a flat wash over the screen: a blast's flash, lightning
        oColor = uParams;
    } else if (uEffect == 2) {  // cracked glass
        float c = cracks(uv, vec2(0.63, 0.58), 0.55, 5.0);
        oColor = vec4(0.95, 0.97, 1.0, 0.7 * c * uParams.x);
    } else if (uEffect == 3 || uEffect == 4) {  // blood: red at the edges; a hit also shines
        vec2 d = (uv - 0.5) * vec2(uAspect, 1.0);
        // A smooth vignette that reaches further in the more it hurts.
        float edge = smoothstep(0.45 - 0.2 * uParams.x, 1.0, length(d));
        edge *= edge;
        float shine = uEffect == 3 ? uParams.y * 0.3 * edge : 0.0;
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

// One vertex as the GPU reads it: six packed floats, 24 bytes, the normal starting at byte 12.
// buildMesh describes this layout to GL through sizeof and offsetof, so the fields may move but
// must stay three floats each.
struct Vtx {
    glm::vec3 p;
    glm::vec3 n;
};

// Each face gets four vertices of its own, 24 in all. A corner shared between three faces could
// carry just one normal, and the edges would then shade as if they were rounded.
void addBox(std::vector<Vtx>& v, std::vector<uint32_t>& idx) {
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // The first edge direction must not be parallel to the normal, or the cross product below
        // would be zero. The top and bottom faces therefore use x and the other four use y: for n
        // = (1, 0, 0), a is (0, 1, 0) and b is (0, 0, 1).
        const glm::vec3 a = glm::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 b = glm::cross(n, a);
        const auto base = uint32_t(v.size());
        // The corners go round the face as (-,-), (+,-), (+,+), (-,+) along a and b. Since a cross
        // b gives n again, both triangles wind anticlockwise seen from outside, in right-handed
        // terms. The culling in drawInstances depends on every closed shape keeping this winding.
        for (int k = 0; k < 4; ++k) {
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
    // The latitudes are listed first so that the capsule can have one ring more than the sphere.
    // With 12 stacks a sphere has 13 rings; a capsule has 14, rings 6 and 7 both lying on the
    // equator.
    std::vector<float> lats;
    for (int i = 0; i <= stacks; ++i) {
        const float lat = float(M_PI) * float(i) / float(stacks);
        lats.push_back(lat);
        if (stretch > 0 && i == stacks / 2) lats.push_back(lat);  // the equator twice: the straight part
    }
    const auto base = uint32_t(v.size());
    for (size_t i = 0; i < lats.size(); ++i) {
        const float lat = lats[i];
        // Rings up to and including the first equator ring move up, the rest move down. For the
        // capsule's stretch of 0.5, ring 6 lands at y = 0.5 and ring 7 at y = -0.5 with the same
        // sideways normals, so the band between them becomes the straight wall, and the poles
        // reach y = 1 and -1.
        const bool upper = i <= size_t(stacks / 2) && !(stretch > 0 && i == size_t(stacks / 2) + 1);
        const float dy = stretch > 0 ? (upper ? stretch : -stretch) : 0;
        // The last vertex of a ring repeats the first one's position. That costs one vertex a ring
        // and lets the index loop below use a + 1 for the last slice without wrapping round.
        for (int j = 0; j <= slices; ++j) {
            const float lon = 2 * float(M_PI) * float(j) / float(slices);
            const glm::vec3 n(std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon));
            v.push_back({n * 0.5f + glm::vec3(0, dy, 0), n});
        }
    }
    // Each quad between two rings becomes two triangles that wind anticlockwise from outside, as
    // in addBox. At the poles one triangle of each quad has no area, which GL draws as nothing.
    // With 18 slices the sphere comes to 12 * 18 * 6 = 1296 indices and the capsule, with its
    // extra band, to 1404.
    const auto ring = uint32_t(slices + 1);
    for (uint32_t i = 0; i + 1 < lats.size(); ++i) {
        for (uint32_t j = 0; j < uint32_t(slices); ++j) {
            const uint32_t a = base + i * ring + j, b = a + ring;
            idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
}

void addCylinder(std::vector<Vtx>& v, std::vector<uint32_t>& idx, int slices) {
    // The side's vertices come in pairs, top then bottom, so slice j starts at base + 2 * j and
    // its neighbour is two further on. The shape is two units tall, from y = -1 to 1, and one unit
    // across: whoever scales it must give half the wanted height.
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
    // The caps need rim vertices of their own, because the side's point outward and a cap's must
    // point straight up or down. base moves to each cap's centre vertex, and the rim follows from
    // base + 1.
    for (float y : {1.0f, -1.0f}) {
        base = uint32_t(v.size());
        v.push_back({{0, y, 0}, {0, y, 0}});
        for (int j = 0; j <= slices; ++j) {
            const float lon = 2 * float(M_PI) * float(j) / float(slices);
            v.push_back({{0.5f * std::cos(lon), y, 0.5f * std::sin(lon)}, {0, y, 0}});
        }
        for (uint32_t j = 0; j < uint32_t(slices); ++j) {
            // Going round in the same direction looks anticlockwise from one end and clockwise
            // from the other, so the two caps list their rim vertices in opposite order to both
            // face outward.
            if (y > 0)
                idx.insert(idx.end(), {base, base + 2 + j, base + 1 + j});
            else
                idx.insert(idx.end(), {base, base + 1 + j, base + 2 + j});
        }
    }
}

// A flat square 10 units across. The indices are plain numbers, not offsets from v.size(), so v
// has to be empty on entry, as it is in buildMesh. The winding does not matter here, since
// drawInstances turns culling off for planes.
void addPlane(std::vector<Vtx>& v, std::vector<uint32_t>& idx) {
    const glm::vec3 n(0, 1, 0);
    v.push_back({{-5, 0, -5}, n});
    v.push_back({{5, 0, -5}, n});
    v.push_back({{5, 0, 5}, n});
    v.push_back({{-5, 0, 5}, n});
    idx.insert(idx.end(), {0, 1, 2, 0, 2, 3});
}

// Scale applies first, then rotation, then translation, relative to the parent. The mesh shader's
// cheap normal matrix relies on matrices built this way.
glm::mat4 localMatrix(const Entity& e) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), e.localPosition()) * glm::mat4_cast(e.localRotation());
    return glm::scale(m, e.localScale());
}

// Addresses of the type records, looked up once so that the walk can recognise the common
// components by comparing a pointer instead of trying a dynamic_cast on each. The static_casts in
// collect rest on these matches.
const ComponentType* const kMeshType = &componentTypeOf<MeshRenderer>();
const ComponentType* const kCameraType = &componentTypeOf<Camera>();
const ComponentType* const kLightType = &componentTypeOf<Light>();
const ComponentType* const kCanvasType = &componentTypeOf<Canvas>();

}  // namespace

// Builds all GL objects, so a context must be current. On failure it returns false with the reason
// in error, and what was made up to then stays for the destructor to delete.
bool Renderer::init(std::string& error) {
    // The position in this array is the program's place in meshPrograms_: 0 without shadows, 1
    // with one tap, 2 with four. draw picks by the same positions, so a reordering here must be
    // followed there.
    constexpr int kTaps[3] = {0, 1, 4};
    for (size_t k = 0; k < meshPrograms_.size(); ++k) {
        // GLSL wants the #version line before anything else, which is why the mesh sources carry
        // none of their own and get it from this head together with the number of taps.
        const std::string head = "#version 300 es\n#define SHADOW_TAPS " + std::to_string(kTaps[k]) + "\n";
        MeshProgram& m = meshPrograms_[k];
        m.id = buildProgram((head + kMeshVS).c_str(), (head + kMeshFS).c_str(), error);
        if (!m.id) return false;
        // A uniform that the compiled program doesn't have yields -1, and GL silently ignores
        // values set at -1. So the shadow uniforms may be looked up in the program without shadows
        // too.
        auto at = [&](const char* name) { return glGetUniformLocation(m.id, name); };
        m.viewProj = at("uViewProj");
        m.camPos = at("uCamPos");
        m.lightDir = at("uLightDir");
        m.lightColor = at("uLightColor");
        m.skyLight = at("uSkyLight");
        m.groundLight = at("uGroundLight");
        m.fogColor = at("uFogColor");
        m.fogDensity = at("uFogDensity");
        m.pointPos = at("uPointPos");
        m.pointColor = at("uPointColor");
        m.materials = at("uMaterials");
        m.shadowMatrix = at("uShadowMatrix");
        m.shadow = at("uShadow");
        m.shadowTexel = at("uShadowTexel");
    }
    if (!shadows_.init(error)) return false;
    effectProgram_ = buildProgram(kEffectVS, kEffectFS, error);
    if (!effectProgram_) return false;
    skyProgram_ = buildProgram(kSkyVS, kSkyFS, error);
    if (!skyProgram_) return false;
    if (!effects_.init(error)) return false;
    uEffect_ = glGetUniformLocation(effectProgram_, "uEffect");
    uParams_ = glGetUniformLocation(effectProgram_, "uParams");
    uTime_ = glGetUniformLocation(effectProgram_, "uTime");
    uHoles_ = glGetUniformLocation(effectProgram_, "uHoles");
    uAspect_ = glGetUniformLocation(effectProgram_, "uAspect");
    sInvViewProj_ = glGetUniformLocation(skyProgram_, "uInvViewProj");
    sZenith_ = glGetUniformLocation(skyProgram_, "uZenith");
    sHorizon_ = glGetUniformLocation(skyProgram_, "uHorizon");
    sSunDir_ = glGetUniformLocation(skyProgram_, "uSunDir");
    sSunColor_ = glGetUniformLocation(skyProgram_, "uSunColor");
    sCloudShift_ = glGetUniformLocation(skyProgram_, "uCloudShift");
    sClouds_ = glGetUniformLocation(skyProgram_, "uClouds");
    sCover_ = glGetUniformLocation(skyProgram_, "uCover");
    sCloudLight_ = glGetUniformLocation(skyProgram_, "uCloudLight");
    sCloudShade_ = glGetUniformLocation(skyProgram_, "uCloudShade");
    // The instance buffer must have its name before buildMesh runs, because each mesh's vertex
    // array records that name as the source of its per-instance attributes.
    glGenBuffers(1, &instanceBuffer_);
    glGenVertexArrays(1, &effectVao_);
    for (int m = 0; m < kMeshes; ++m) buildMesh(m);
    materials_ = buildMaterialTextures();
    clouds_ = buildCloudTexture();
    if (!materials_ || !clouds_) {
        error = "the material textures could not be made (GL refused a texture array)";
        return false;
    }
    // Without a content directory the renderer works with primitives alone and init succeeds. With
    // one, failing to set up the models fails the whole of init.
    return contentDir_.empty() || models_.init(contentDir_, error);
}

// The GL context has to be current still when this runs. Each name is tested before it is deleted,
// as init may have stopped halfway and left the later ones unmade.
Renderer::~Renderer() {
    for (Mesh& m : meshes_) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    }
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (effectVao_) glDeleteVertexArrays(1, &effectVao_);
    if (materials_) glDeleteTextures(1, &materials_);
    if (clouds_) glDeleteTextures(1, &clouds_);
    for (const MeshProgram& m : meshPrograms_)
        if (m.id) glDeleteProgram(m.id);
    for (GLuint prog : {effectProgram_, skyProgram_})
        if (prog) glDeleteProgram(prog);
}

// Builds one primitive on the CPU, uploads it once, and records in a vertex array where each
// attribute comes from. After that a draw needs only to bind the array. The index of the mesh is
// the value of its Primitive, which all the per-primitive lists use as well.
void Renderer::buildMesh(int mesh) {
    std::vector<Vtx> v;
    std::vector<uint32_t> idx;
    switch (Primitive(mesh)) {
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
    Mesh& m = meshes_[size_t(mesh)];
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
    // The element buffer's binding is stored in the vertex array bound at the time, so this must
    // come after glBindVertexArray and must not be undone before the array is released at the end.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    // Per-instance attributes come from the shared instance buffer, bound again before each draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A mat4 attribute takes four slots of four floats, one per column, here 2 to 5 to match iM0
    // to iM3 in the shader. The divisor of 1 makes GL step to the next Instance once per copy
    // drawn instead of once per vertex.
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
    glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(offsetof(Instance, params)));
    glVertexAttribDivisor(7, 1);
    // Released so that a later bind of an element buffer elsewhere can't change this mesh's
    // recorded state.
    glBindVertexArray(0);
}

namespace {

// Things built from one template are never quite alike: each is tinted a little by where it stands (a few
// percent per channel, the same every frame).
glm::vec4 weathered(glm::vec4 c, glm::vec3 at) {
    // The position is cut into half-metre cells and the cell is hashed, so things whose origins
    // share a cell get the same tint: x = 3.2 and x = 3.4 both fall in cell 6. Negative cells wrap
    // round in the unsigned conversion, which is well defined.
    const glm::ivec3 cell = glm::ivec3(glm::floor(at * 2.0f));
    uint32_t h = uint32_t(cell.x) * 73856093u ^ uint32_t(cell.y) * 19349663u ^ uint32_t(cell.z) * 83492791u;
    // A xorshift step, giving a value from -0.5 to 0.5. A hash of 0 stays 0 under it, so the cell
    // at the origin gets -0.5 on each call and its colour is multiplied by 0.94 * 0.97, about
    // 0.91.
    auto next = [&h] {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        return float(h & 0xffff) / 65535.0f - 0.5f;
    };
    // The shade moves all three channels together by up to 6 percent, and each channel then drifts
    // by up to 3 percent more. The braces in the return evaluate from left to right, so red, green
    // and blue draw their numbers in a fixed order. Alpha passes through unchanged.
    const float shade = 1.0f + 0.12f * next();
    return {c.r * shade * (1.0f + 0.06f * next()), c.g * shade * (1.0f + 0.06f * next()),
            c.b * shade * (1.0f + 0.06f * next()), c.a};
}

// Packs what the mesh shader reads as iParams: the unlit flag, the layer in the material array and
// the metres one repeat covers. The layer is the Material's own number, so the array must be built
// in that order. The shader divides by the tile size, so it can't be zero. Unlit or untextured
// shapes take the Plain layer.
glm::vec3 instanceParams(Primitive p, glm::vec4 color, glm::vec3 scale, bool unlit, bool textured) {
    const Material m = textured && !unlit ? materialFor(p, color, scale) : Material::Plain;
    return {unlit ? 1.0f : 0.0f, float(int(m)), materialTile(m)};
}

// Half the size of each primitive's own shape, from its centre.
glm::vec3 primitiveHalf(Primitive p) {
    // These must agree with the shapes buildMesh makes, as culling and shadows take their boxes
    // from here. The capsule's 1.0 is its radius of 0.5 plus the stretch of 0.5. Too small a value
    // would make shapes vanish at the edge of the screen.
    switch (p) {
        case Primitive::Capsule:
        case Primitive::Cylinder:
            return {0.5f, 1.0f, 0.5f};
        case Primitive::Plane:
            return {5.0f, 0.0f, 5.0f};
        default:
            return glm::vec3(0.5f);
    }
}

// The six planes of a view's frustum (Gribb and Hartmann), each as normal and offset, inside positive.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
    // glm stores columns first, so m[c][r] is gathered across columns to form rows. A point is
    // inside when -w <= x <= w in clip space, which gives r3 + r0 >= 0 and r3 - r0 >= 0, and
    // likewise for y and z. The planes aren't normalised: cull looks only at the sign, and a
    // common factor doesn't change that.
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
        r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
}

}  // namespace

// Walks the active entities depth first, carrying each parent's world matrix along, and fills the
// item lists, the sun, the camera, the canvases and the screen effects. For the camera and the sun
// the first enabled one met counts; for a screen effect the last one met replaces those before it.
// Nothing is culled yet, because the shadow map needs things the view doesn't show.
void Renderer::collect(const Engine& engine, SceneView& view) {
    for (auto& l : opaqueItems_) l.clear();
    for (auto& l : blendedItems_) l.clear();
    hasLight_ = false;
    models_.beginFrame(engine.time().time, engine.sceneLoadCount());
    glm::mat4 cameraWorld(1.0f);
    // The stack is a member, so its memory is reused from frame to frame, and an explicit stack
    // keeps a deep hierarchy from deepening the call stack. Roots and children are pushed in
    // reverse so that they come off in their own order, which settles which camera or sun is first
    // and how the canvases are ordered.
    std::vector<Pending>& stack = walk_;
    stack.clear();
    const std::vector<Entity*> roots = engine.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, glm::mat4(1.0f)});
    while (!stack.empty()) {
        // Copied, not referenced: the pop below destroys the stack's entry and the children pushed
        // later may move its memory.
        const Pending item = stack.back();
        stack.pop_back();
        const Entity& e = *item.e;
        // An inactive entity is dropped before its children are pushed, so its whole subtree
        // disappears with it.
        if (!e.activeSelf()) continue;
        const glm::mat4 world = item.parent * localMatrix(e);
        // The models see the entity before its components are looked at, so that takesMesh below
        // is asked about an entity they have already visited. A mesh they take is left out of the
        // primitive lists, otherwise it would be drawn a second time as a plain shape.
        models_.visit(e, world);
        for (const auto& c : e.components()) {
            const ComponentType* type = &c->componentType();
            if (type == kMeshType) {
                const auto& m = static_cast<const MeshRenderer&>(*c);
                if (!m.enabled() || models_.takesMesh(e, m, world)) continue;
                const Color& col = m.color;
                // An alpha just under 1 still counts as solid, so rounding in a colour doesn't
                // push a shape into the blended pass, where it would write no depth.
                auto& list = col.a < 0.999f ? blendedItems_ : opaqueItems_;
                glm::vec4 colour(col.r, col.g, col.b, col.a);
                if (!m.unlit && textures_) colour = weathered(colour, glm::vec3(world[3]));
                const glm::vec3 scale(glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                                      glm::length(glm::vec3(world[2])));
                // The box round the shape in the world: each axis of the model stretched by its half-size.
                const glm::vec3 h = primitiveHalf(m.primitive);
                // The absolute values make the box hold the shape at any rotation. A unit cube
                // turned 45 degrees about y has columns of 0.707 in x and z, so its half-size
                // there becomes 0.707 * 0.5 + 0.707 * 0.5 = 0.707, while y stays 0.5.
                const glm::vec3 half = glm::abs(glm::vec3(world[0])) * h.x +
                                       glm::abs(glm::vec3(world[1])) * h.y +
                                       glm::abs(glm::vec3(world[2])) * h.z;
                const float wide = std::max(half.x, half.z);
                // Planes and wide, flat slabs take shadows but cast none. A floor of 20 by 1 by 20
                // metres has wide = 10 and half.y = 0.5, below 1.5, so it is ground. A wall 20
                // metres long and 4 high has half.y = 2 and casts.
                const bool ground = m.primitive == Primitive::Plane || (wide > 6.0f && half.y < 0.15f * wide);
                const auto mesh = size_t(m.primitive);
                list[mesh].push_back(
                    {{world, colour, instanceParams(m.primitive, colour, scale, m.unlit, textures_)},
                     glm::vec3(world[3]),
                     half,
                     !ground && col.a > 0.5f});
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
                // The direction is the way the light travels, from the sun to the ground; the
                // shader and drawSky negate it where they need the way towards the sun. A negative
                // intensity is held at 0 so that it can't darken what the sky lights.
                if (!hasLight_ && light.enabled() && light.directional) {
                    hasLight_ = true;
                    lightDir_ = glm::normalize(e.forward());
                    lightColor_ = glm::vec3(light.color.r, light.color.g, light.color.b) *
                                  std::max(0.0f, light.intensity);
                }
            } else if (type == kCanvasType) {
                const auto& canvas = static_cast<const Canvas&>(*c);
                if (canvas.enabled()) view.canvases.push_back(&canvas);
            } else if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && b->enabled()) {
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
    // Without a camera this stays the identity. draw then returns before anything uses it to place
    // the view.
    cameraWorld_ = cameraWorld;
    if (view.camera) {
        // The engine's world is left-handed (z forward); GL's eye looks down -z.
        view.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraWorld);
        // Taken from the matrix without scale, like the view itself, so eye and view can't
        // disagree.
        view.cameraPosition = glm::vec3(cameraWorld[3]);
    }
}

// Writes into out the instances whose boxes touch the view, in drawing order: near to far for
// solid shapes, far to near for blended ones, which must be laid over what is behind them. out is
// cleared first and items is left as it was, so the same items can still serve the shadow map.
void Renderer::cull(const Items& items, const glm::mat4& viewProj, glm::vec3 eye, bool farFirst, Lists& out) {
    const std::array<glm::vec4, 6> planes = frustumPlanes(viewProj);
    for (int p = 0; p < kMeshes; ++p) {
        const std::vector<Item>& in = items[size_t(p)];
        std::vector<Instance>& list = out[size_t(p)];
        list.clear();
        order_.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const Item& it = in[i];
            bool inside = true;
            for (const glm::vec4& pl : planes) {
                const glm::vec3 n(pl);
                // The second term is how far the box reaches along the plane's normal, so the sum
                // belongs to the corner furthest inside. If even that corner is outside one plane,
                // the box can't be seen. A box beyond a corner of the frustum may pass all six
                // tests and be drawn needlessly, but a visible one is never dropped.
                if (glm::dot(n, it.centre) + glm::dot(glm::abs(n), it.half) + pl.w < 0) {
                    inside = false;
                    break;
                }
            }
            if (!inside) continue;
            // By the nearest point of its box: what stands round the eye comes first, and the depth test then
            // spares the pixels it hides (a software renderer skips a hidden block without shading it).
            const glm::vec3 d = glm::max(glm::abs(eye - it.centre) - it.half, glm::vec3(0.0f));
            // Squared distance is enough for sorting and saves a root. With the eye at 0, a box
            // centred 10 metres off with a half-size of 2 gets 8 * 8 = 64, and a box around the
            // eye gets 0. Negating the key turns the same ascending sort into far first.
            const float key = glm::dot(d, d);
            order_.push_back({farFirst ? -key : key, uint32_t(i)});
        }
        // Keys and indices are sorted instead of the instances themselves, which carry a whole
        // matrix each and would be costly to move.
        std::sort(order_.begin(), order_.end());
        for (const auto& [key, i] : order_) list.push_back(in[i].instance);
    }
}

// Fills the shadow map from the items of this frame, so collect must have run. It takes the full
// opaqueItems_, not the culled lists: something behind the eye or beside the view can still throw
// its shadow into it.
void Renderer::drawShadows(const RenderQuality& quality, glm::vec3 lightDir, SceneView& view) {
    for (auto& l : casters_) l.clear();
    // Centred ahead of the eye, where most of what the view shows lies.
    glm::vec3 ahead = glm::vec3(cameraWorld_[2]);
    // The look direction is flattened to the ground, so looking up or down doesn't pull the map
    // off the player. Looking straight up or down leaves nothing to normalise, and the map is then
    // centred on the eye. Otherwise it is centred 0.45 of its radius ahead, 14.4 metres for a
    // radius of 32.
    ahead.y = 0;
    ahead = glm::length(ahead) > 1e-3f ? glm::normalize(ahead) : glm::vec3(0.0f);
    const glm::vec3 focus = view.cameraPosition + ahead * (quality.shadowRadius * 0.45f);
    // When fit declines, nothing is drawn. The caller finds out through shadows_.ready() and uses
    // the program without shadows.
    if (!shadows_.fit(focus, lightDir, quality)) return;
    for (int p = 0; p < kMeshes; ++p)
        for (const Item& it : opaqueItems_[size_t(p)])
            if (it.caster && it.instance.params.x < 0.5f && shadows_.mayCast(it.centre, glm::length(it.half)))
                casters_[size_t(p)].push_back(it.instance);
    // Only lit casters near enough to matter were gathered above, with the half-diagonal of the
    // box as the radius of a sphere around it. begin and end enclose the pass, and the casters
    // have to be drawn between them.
    shadows_.begin();
    // The far side of closed shapes as seen from the sun (their sunlit faces then never shade themselves);
    // planes with both faces.
    drawInstances(casters_, true);
    shadows_.end();
    for (const auto& l : casters_) view.shadowCasters += l.size();
}

// Draws each primitive's list with a single instanced call. The caller must already have set the
// program, its uniforms, textures, depth and blending. Instances keep the order of their list, and
// the primitives follow one another in the order of their numbers. On return culling is off and no
// vertex array is bound.
void Renderer::drawInstances(const Lists& lists, bool fromTheSun) {
    for (int p = 0; p < kMeshes; ++p) {
        const auto& list = lists[size_t(p)];
        if (list.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        // The whole buffer is given new contents for each primitive. The driver can hand out fresh
        // memory while the GPU still reads the last list, so the draw before need not finish
        // first. The vertex arrays stay valid, since they refer to the buffer by name.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(Instance)), list.data(),
                     GL_STREAM_DRAW);
        // Closed shapes show only their outside: their back faces are culled (half the pixels to shade on a
        // software renderer). The flip to GL's eye space mirrors the winding, so the front is clockwise.
        // Seen from the sun there is no flip: the outside is anticlockwise, and the front is what is culled.
        if (p == int(Primitive::Plane)) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(fromTheSun ? GL_FRONT : GL_BACK);
            glFrontFace(fromTheSun ? GL_CCW : GL_CW);
        }
        glBindVertexArray(meshes_[size_t(p)].vao);
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[size_t(p)].indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(list.size()));
    }
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
}

// Paints the sky and clouds behind what is already drawn, so it must come after the solid shapes
// and before the blended ones, which need the sky under them. viewProj must be the matrix the
// world was drawn with, or the horizon would slide against the ground.
void Renderer::drawSky(const glm::mat4& viewProj, glm::vec3 zenith, glm::vec3 horizon, glm::vec3 sunDir,
                       glm::vec3 sun, const Clouds& clouds) {
    glUseProgram(skyProgram_);
    const glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(sInvViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(sZenith_, 1, glm::value_ptr(zenith));
    glUniform3fv(sHorizon_, 1, glm::value_ptr(horizon));
    glUniform3fv(sSunDir_, 1, glm::value_ptr(sunDir));
    glUniform3fv(sSunColor_, 1, glm::value_ptr(sun));
    glUniform2fv(sCloudShift_, 1, glm::value_ptr(clouds.shift));
    glUniform1f(sCover_, clouds.cover);
    glUniform3fv(sCloudLight_, 1, glm::value_ptr(clouds.light));
    glUniform3fv(sCloudShade_, 1, glm::value_ptr(clouds.shade));
    // The clouds have texture unit 2 to themselves, so the materials on unit 0 and the shadow map
    // on unit 1 keep their places for the blended shapes drawn afterwards.
    glUniform1i(sClouds_, 2);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, clouds_);
    glActiveTexture(GL_TEXTURE0);
    // Only where the world left the far plane: the depth test keeps the sky to the pixels it shows in.
    glEnable(GL_DEPTH_TEST);
    // The sky's vertices lie exactly at depth 1, the value the clear left. A strict test would
    // reject them everywhere, so equal depth has to pass.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // Below the horizon the sky is the horizon's colour, which the clear already left there: only the rows
    // of the grid from one under the horizon up are drawn (half the screen or more, on the ground, is not
    // touched).
    constexpr int kCells = 16;
    // Goes down the grid's lines from the top of the screen until one lies wholly at or below the
    // horizon. Both ends of a line are checked, because in a tilted view one end can be above the
    // horizon and the other below.
    int firstRow = kCells;
    for (int k = kCells; k >= 0; --k) {
        const float y = float(k) / float(kCells) * 2.0f - 1.0f;
        float up = -1;
        for (float x : {-1.0f, 1.0f}) {
            const glm::vec4 far = inv * glm::vec4(x, y, 1, 1), near = inv * glm::vec4(x, y, -1, 1);
            up = std::max(up, glm::normalize(glm::vec3(far) / far.w - glm::vec3(near) / near.w).y);
        }
        if (up <= 0) break;
        firstRow = k - 1;
    }
    firstRow = std::clamp(firstRow - 1, 0, kCells);
    if (firstRow >= kCells) return;
    glBindVertexArray(effectVao_);
    // Each cell is two triangles, six vertices, and the shader finds its cell from gl_VertexID,
    // which counts from the first vertex given here. From row 7 that means 9 * 16 * 6 = 864
    // vertices starting at 672. kCells must equal the constant of the same name in kSkyVS.
    glDrawArrays(GL_TRIANGLES, firstRow * kCells * 6, (kCells - firstRow) * kCells * 6);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

// Poses and builds the weapon of primitives for this frame and returns the muzzle's place in the
// world, where effects_ starts flashes and tracers. The recoil, bob and easing live in members and
// move on by the time since the last call, so call it at most once a frame.
glm::vec3 Renderer::buildViewModel(const SceneView& view, const glm::mat4& cameraWorld, double realTime) {
    for (auto& l : viewModel_) l.clear();
    const PlayerView& pv = view.player;
    // The first call has no earlier frame and moves nothing. Later steps are capped at 0.1
    // seconds, so after a hitch, or a spell with no weapon shown, the pose doesn't leap.
    const float dt = lastFrame_ < 0 ? 0.0f : std::clamp(float(realTime - lastFrame_), 0.0f, 0.1f);
    lastFrame_ = realTime;
    // Closes a share of the remaining gap each frame: at rate 8 and 60 frames a second, about 13
    // percent. The share is capped at 1, since rate 12 over 0.1 seconds would give 1.2 and
    // overshoot the target.
    auto approach = [&](float& v, float target, float rate) {
        v += (target - v) * std::min(1.0f, rate * dt);
    };
    // Recoil from each of the player's shots; the weapon eases down for a reload or a switch, and to the
    // middle of the view when aiming; it bobs with the walk.
    const double sinceShot = realTime - effects_.lastShotAt();
    // The kick fades exponentially from 1: it is 0.45 after 0.05 seconds and about 0.0003 at half
    // a second, so the cut to 0 there can't be seen. A shot time later than now gives no recoil.
    recoil_ = sinceShot >= 0 && sinceShot < 0.5 ? float(std::exp(-sinceShot * 16.0)) : 0.0f;
    approach(reload_, pv.reloading ? 1.0f : 0.0f, 8);
    approach(lower_, std::max(pv.switching, pv.dead ? 1.0f : 0.0f), 7);
    approach(aim_, pv.aiming ? 1.0f : 0.0f, 12);
    const glm::vec3 camPos = glm::vec3(cameraWorld[3]);
    // Walking speed is taken from how far the camera moved across the ground, leaving out height
    // so that falls and jumps don't count. No time passed means no speed, which also avoids
    // dividing by zero.
    const float speed =
        dt > 0 ? glm::length(glm::vec2(camPos.x - lastCameraPos_.x, camPos.z - lastCameraPos_.z)) / dt : 0;
    lastCameraPos_ = camPos;
    // The bob reaches full size at 5 metres a second. The phase runs from 6 to 10 radians a second
    // and is accumulated, so a change of speed alters the pace without a jump in the swing.
    approach(bob_, std::clamp(speed / 5.0f, 0.0f, 1.0f), 6);
    bobPhase_ += dt * (6.0f + 4.0f * bob_);

    // Offsets are in metres in the camera's own space: x right, y up, z forward. The hip position
    // sits right of and below the view, the sights position in the middle and closer.
    const glm::vec3 hip(0.17f, -0.19f, 0.56f), sights(0.0f, -0.1f, 0.42f);
    glm::vec3 base = glm::mix(hip, sights, aim_);
    base += glm::vec3(std::sin(bobPhase_) * 0.012f, -std::abs(std::cos(bobPhase_)) * 0.01f, 0) * bob_ *
            (1 - aim_);
    base += glm::vec3(0, -0.22f * reload_ - 0.45f * lower_, -0.05f * recoil_);
    // Hanging the gun on the camera's world matrix puts the parts in world space, so the same
    // light and view matrices serve them as the rest of the scene. Recoil tips the muzzle up by up
    // to 6 degrees, and a reload rolls the gun by up to 35.
    glm::mat4 gun = cameraWorld * glm::translate(glm::mat4(1.0f), base);
    gun = gun * glm::mat4_cast(
                    glm::quat(glm::radians(glm::vec3(-6.0f * recoil_ - 10.0f * lower_, 0, 35.0f * reload_))));
    // Places one shape in the gun's own frame. The size times 8 serves only the choice of
    // material, as if the part were a larger object; the texture's scale still comes from the
    // model matrix.
    auto part = [&](Primitive p, glm::vec3 at, glm::vec3 size, glm::vec4 colour) {
        const glm::mat4 m = glm::scale(gun * glm::translate(glm::mat4(1.0f), at), size);
        viewModel_[size_t(p)].push_back(
            {m, colour, instanceParams(p, colour, size * 8.0f, false, textures_)});
    };
    // A thrown or launched weapon is a small body of three shapes and needs no barrel. Its muzzle
    // is set 0.2 metres in front of the gun's origin.
    if (pv.projectileWeapon) {
        part(Primitive::Sphere, {0, 0.02f, 0.1f}, glm::vec3(0.09f), {0.24f, 0.29f, 0.17f, 1});
        part(Primitive::Box, {0, 0.07f, 0.1f}, {0.025f, 0.03f, 0.025f}, {0.3f, 0.3f, 0.3f, 1});
        part(Primitive::Capsule, {0.02f, -0.08f, -0.05f}, {0.08f, 0.12f, 0.08f}, {0.33f, 0.36f, 0.22f, 1});
        return glm::vec3(gun * glm::vec4(0, 0, 0.2f, 1));
    }
    // A rifle of boxes: its length and bulk by weapon.
    const int n = std::max(0, pv.weaponNumber);
    // The weapon's number varies the looks: number 3 gets the longest barrel, 0.54, and the bulk
    // of 1.4, while number 5 gets 0.38 and normal bulk. Numbers that agree in both remainders look
    // the same.
    const float barrel = 0.3f + 0.08f * float(n % 4);
    const float bulk = n % 5 == 3 ? 1.4f : 1.0f;
    const glm::vec4 metal{0.16f, 0.16f, 0.17f, 1}, wood{0.42f, 0.27f, 0.14f, 1}, sleeve{0.3f, 0.34f, 0.2f, 1};
    part(Primitive::Box, {0, 0, 0}, glm::vec3(0.06f, 0.08f, 0.34f) * glm::vec3(bulk, bulk, 1), metal);
    part(Primitive::Cylinder, {0, 0.015f, 0.17f + barrel * 0.5f},
         {0.022f * bulk, barrel * 0.5f, 0.022f * bulk}, metal);
    // The cylinder stands along y, so the matrix that part just gave it is replaced by one with a
    // quarter turn about x, laying it along the gun's z. Being two units long, it is scaled by
    // half the barrel and so reaches from 0.17 to 0.17 + barrel. This must come right after that
    // call, because it changes the last cylinder in the list.
    viewModel_[size_t(Primitive::Cylinder)].back().model =
        glm::scale(gun * glm::translate(glm::mat4(1.0f), {0, 0.015f, 0.17f + barrel * 0.5f}) *
                       glm::mat4_cast(glm::quat(glm::radians(glm::vec3(90, 0, 0)))),
                   {0.022f * bulk, barrel * 0.5f, 0.022f * bulk});
    part(Primitive::Box, {0, -0.09f, 0.06f}, {0.04f, 0.12f, 0.07f}, metal);
    part(Primitive::Box, {0, -0.02f, -0.26f}, {0.05f, 0.09f, 0.2f}, wood);
    part(Primitive::Box, {0, -0.07f, -0.09f}, {0.035f, 0.09f, 0.045f}, wood);
    part(Primitive::Box, {0, 0.055f, 0.05f}, {0.018f, 0.03f, 0.08f}, metal);
    part(Primitive::Box, {0, -0.015f, 0.22f}, {0.055f, 0.05f, 0.14f}, wood);
    part(Primitive::Box, {0.07f, -0.1f, -0.12f}, {0.08f, 0.08f, 0.3f}, sleeve);
    // The muzzle is 2 centimetres beyond the end of the barrel, on its axis.
    return glm::vec3(gun * glm::vec4(0, 0.015f, 0.17f + barrel + 0.02f, 1));
}

// Renders the world for one frame into the bound framebuffer and fills view afresh. The order of
// the steps is fixed by what they need: the walk finds the camera, the camera gives the matrix to
// cull by, the shadow map must be ready before the solid shapes sample it, and the weapon's pose
// gives the muzzle that effects_ starts from.
void Renderer::draw(const Engine& engine, int width, int height, SceneView& view) {
    using Clock = std::chrono::steady_clock;
    view = SceneView{};
    const auto walkStart = Clock::now();
    collect(engine, view);
    view.player = PlayerView{};
    probePlayerView(view.player);
    // A camera more than a stride from the player's eye is a cutscene's (crouching or a shake stays within).
    constexpr float kOwnEyeReach = 1.2f;
    view.player.ownView = view.player.present && view.camera &&
                          glm::distance(view.cameraPosition, view.player.eye) < kOwnEyeReach;
    view.paused = engine.time().timeScale <= 0.001;
    view.walkSeconds = std::chrono::duration<double>(Clock::now() - walkStart).count();
    const double realTime = engine.time().realTime;
    // A new scene starts with none of the old one's smoke and marks.
    if (engine.sceneLoadCount() != lastScene_) {
        // Compared by count of loads, so loading the same scene again also clears the effects.
        effects_.clear();
        lastScene_ = engine.sceneLoadCount();
    }
    const int quality = device().qualityLevel();

    // The environment: day, a storm by night (lightning now and then), snow; fog that reads, and a light
    // haze everywhere so distance shows.
    const bool night = view.player.night;
    const bool snow = view.player.snow;
    glm::vec3 zenith(0.24f, 0.45f, 0.78f), horizon(0.7f, 0.8f, 0.9f);
    // Later lines win over earlier ones: rain replaces snow's colours and night replaces both. The
    // horizon matters beyond the sky, as it is also the clear colour and the fog's colour, which
    // is what lets distant shapes melt into the background.
    if (snow) zenith = {0.5f, 0.58f, 0.68f}, horizon = {0.82f, 0.85f, 0.88f};
    if (view.rain) zenith = {0.33f, 0.37f, 0.43f}, horizon = {0.55f, 0.58f, 0.62f};
    if (night) zenith = {0.01f, 0.015f, 0.04f}, horizon = {0.05f, 0.06f, 0.1f};
    const float sceneFog = std::max(0.0f, device().fogDensity);
    if (sceneFog > 0) horizon = glm::mix(horizon, glm::vec3(0.7f, 0.72f, 0.74f), 0.6f);
    // A scene's own fog takes the place of the default haze instead of adding to it. The defaults
    // are light: at 100 metres the day's 0.005 keeps about 78 percent of a surface's colour, and
    // the night's 0.012 about 24 percent.
    const float fog = sceneFog > 0 ? sceneFog * 2.4f : (night ? 0.012f : 0.005f);
    if (night && view.rain) {
        // Strokes come 5 to 14 seconds apart, so a next stroke more than 30 seconds away means the
        // clock has gone back since it was planned. Without the second test the storm would then
        // stay dark until the old time came round again.
        if (realTime >= nextLightning_ || realTime + 30 < nextLightning_) {
            lightningAt_ = realTime;
            const float r = float(std::fmod(realTime * 7919.0, 1.0));
            nextLightning_ = realTime + 5.0 + 9.0 * r;
        }
        // Counts from the start of the stroke: full light for 0.08 seconds, dark until 0.16, then
        // 0.7 until 0.26. The player's setting scales it here once, so the sky, the light, the
        // clouds and the wash in drawEffects all follow.
        const double t = realTime - lightningAt_;
        // Two strokes a moment apart.
        lightning_ = (t < 0.08 ? 1.0f : (t > 0.16 && t < 0.26 ? 0.7f : 0.0f)) * shakeAndFlashScale();
    } else {
        lightning_ = 0;
    }
    // Added before the clear, because the clear colour, the fog and the sky all have to brighten
    // together in a stroke.
    horizon += glm::vec3(0.35f, 0.38f, 0.45f) * lightning_;
    zenith += glm::vec3(0.25f, 0.27f, 0.33f) * lightning_;

    glViewport(0, 0, width, height);
    glClearColor(horizon.r, horizon.g, horizon.b, 1);
    glClearDepthf(1);
    // The clear obeys the depth mask, and drawEffects left it off at the end of the last frame.
    // Without this line the old depth would stay and hide the new frame.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GL queues its work, so a clock read alone measures the time to hand it over. With
    // passTiming_ on, glFinish waits for the drawing itself, at the cost of stalling each pass.
    // Times are added up, since some passes are spread over several places.
    auto finishPass = [&](Clock::time_point since, double& into) {
        if (passTiming_) glFinish();
        into += std::chrono::duration<double>(Clock::now() - since).count();
    };
    if (!view.camera) return;  // nothing to see the world through: the interface alone
    const auto worldStart = Clock::now();

    const Camera& cam = *view.camera;
    const float aspect = float(width) / float(std::max(1, height));
    // A near plane at 0 would ruin the depth values and a far plane equal to the near one would
    // divide by zero, so a camera's settings are held apart here.
    const float nearClip = std::max(0.01f, cam.nearClip);
    const float farClip = std::max(nearClip + 0.01f, cam.farClip);
    // The player's field of view is a factor against 60 degrees, so the scene's zooms keep their
    // proportion: at a setting of 90, a camera at 60 becomes 90 and one zoomed to 20 becomes 30.
    // Scenes without a player keep the camera's own angle.
    const float playScale = view.player.present ? std::clamp(playFieldOfView_, 10.0f, 170.0f) / 60.0f : 1.0f;
    const float fov = std::clamp(cam.fieldOfView * playScale, 1.0f, 179.0f);
    view.fieldOfView = fov;
    view.projection = glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
    // The blast's shake turns the view a little; the scene's camera stays where it is.
    const glm::vec2 shake = effects_.shake() * shakeAndFlashScale();
    const glm::mat4 shaken =
        glm::mat4_cast(glm::quat(glm::radians(glm::vec3(shake.x, shake.y, 0)))) * view.view;
    // The shaken matrix goes into culling, sky and world alike. view.view and view.projection keep
    // the steady camera.
    const glm::mat4 viewProj = view.projection * shaken;
    models_.endWalk(viewProj, view.cameraPosition);
    // The weapon in hand is posed with the world: the bone matrices go to the GPU once a frame.
    const bool hands = view.player.ownView && !view.player.dead && view.player.weaponNumber >= 0;
    // A value here is the muzzle of a model already posed and means that model will be drawn.
    // Empty means there is none for this weapon, and the one of primitives is built further down.
    const std::optional<glm::vec3> heldModel =
        hands ? models_.placeViewWeapon(view.player, cameraWorld_, realTime, effects_.lastShotAt())
              : std::nullopt;

    // Without a sun in the scene the ambient light is raised to make up for it and the light's
    // colour is black, which also keeps the shadow pass from running by day.
    glm::vec3 lightDir = hasLight_ ? lightDir_ : glm::vec3(0, -1, 0);
    glm::vec3 lightColor = hasLight_ ? lightColor_ * glm::vec3(1.0f, 0.93f, 0.8f) : glm::vec3(0);
    glm::vec3 skyLight = hasLight_ ? glm::vec3(0.33f, 0.4f, 0.54f) : glm::vec3(0.7f);
    glm::vec3 groundLight = hasLight_ ? glm::vec3(0.22f, 0.2f, 0.17f) : glm::vec3(0.6f);
    if (view.rain || snow) lightColor *= 0.7f, skyLight *= 1.15f;
    // Night replaces the light outright, whatever the scene's sun says, keeping only its
    // direction. Lightning adds to both the directional and the sky light, so a stroke throws
    // shadows as well as brightening the scene.
    if (night) {
        lightColor = glm::vec3(0.1f, 0.12f, 0.2f) + glm::vec3(0.9f, 0.95f, 1.1f) * lightning_;
        skyLight = glm::vec3(0.07f, 0.08f, 0.14f) + glm::vec3(0.5f, 0.55f, 0.65f) * lightning_;
        groundLight = glm::vec3(0.03f, 0.03f, 0.05f);
    }
    // Read before effects_.update below, so this light and the shake above are those of the
    // previous frame's update.
    FlashLight flash = effects_.light();
    const RenderQuality rq = renderQuality(quality);
    // Solid shapes go near to far to let the depth test save work; blended ones go far to near,
    // because each must be mixed over what is behind it.
    cull(opaqueItems_, viewProj, view.cameraPosition, false, opaque_);
    cull(blendedItems_, viewProj, view.cameraPosition, true, blended_);
    for (int p = 0; p < kMeshes; ++p) view.meshes += opaque_[size_t(p)].size() + blended_[size_t(p)].size();
    view.walkSeconds += std::chrono::duration<double>(Clock::now() - worldStart).count();

    // The sun's shadow map, when the preset draws one and there is a sun.
    bool shadowed = false;
    // A black light has no share for a shadow to take away, so the map would cost time and change
    // nothing.
    if (rq.shadows() && glm::length(lightColor) > 0.01f) {
        const auto shadowStart = Clock::now();
        drawShadows(rq, lightDir, view);
        shadowed = shadows_.ready();
        finishPass(shadowStart, view.shadowSeconds);
    }
    const auto worldDraw = Clock::now();
    // Matches kTaps in init. If the map could not be made, program 0 is used whatever the preset,
    // since the others would sample a map that isn't there.
    const MeshProgram& mp = meshPrograms_[!shadowed ? 0 : rq.shadowTaps >= 4 ? 2 : 1];
    glUseProgram(mp.id);
    glUniformMatrix4fv(mp.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(mp.camPos, 1, glm::value_ptr(view.cameraPosition));
    glUniform3fv(mp.lightDir, 1, glm::value_ptr(lightDir));
    glUniform3fv(mp.lightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(mp.skyLight, 1, glm::value_ptr(skyLight));
    glUniform3fv(mp.groundLight, 1, glm::value_ptr(groundLight));
    glUniform3fv(mp.fogColor, 1, glm::value_ptr(horizon));
    glUniform1f(mp.fogDensity, fog);
    glUniform3fv(mp.pointPos, 1, glm::value_ptr(flash.position));
    // With no flash the radius goes in as 0, which the shader tests to skip the point light for
    // each vertex.
    const bool lit = glm::length(flash.color) > 0.01f;
    glUniform4f(mp.pointColor, flash.color.r, flash.color.g, flash.color.b, lit ? flash.radius : 0.0f);
    // Fair-weather clouds by day; a low grey deck in rain and snow; dark shapes by night that the lightning
    // lights from within.
    Clouds clouds;
    clouds.cover = 0.44f;
    // The wrap keeps the number small enough for a float to move smoothly. At 10000 seconds the
    // drift is 37 and 13 whole repeats, so on a repeating texture the wrap back to 0 doesn't show.
    clouds.shift = glm::vec2(0.0037f, 0.0013f) * float(std::fmod(realTime, 10000.0));
    clouds.light = glm::mix(glm::vec3(1.0f, 0.98f, 0.94f), horizon, 0.15f);
    clouds.shade = glm::mix(glm::vec3(0.55f, 0.58f, 0.64f), zenith, 0.25f);
    if (view.rain || snow) {
        clouds.cover = 0.3f;
        clouds.light = horizon * 1.08f;
        clouds.shade = horizon * 0.62f;
    }
    // Clouds are a level's weather: a scene with no player in it (a test's world) keeps a clear sky.
    if (!view.player.present) clouds.cover = 2.0f;
    if (night) {
        clouds.cover = 0.38f;
        clouds.light = glm::vec3(0.05f, 0.055f, 0.08f) + glm::vec3(0.55f, 0.58f, 0.7f) * lightning_;
        clouds.shade = glm::vec3(0.015f, 0.017f, 0.03f) + glm::vec3(0.2f, 0.21f, 0.28f) * lightning_;
    }
    // Materials are on unit 0 and the shadow map on unit 1. They need different units because GL
    // refuses a draw in which samplers of different types point at the same one.
    glUniform1i(mp.materials, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, materials_);
    if (shadowed) {
        const glm::mat4 toMap = shadows_.textureMatrix();
        glUniformMatrix4fv(mp.shadowMatrix, 1, GL_FALSE, glm::value_ptr(toMap));
        glUniform1i(mp.shadow, 1);
        // One texel as a share of the map's width, 1/2048 on the high preset. The shader spreads
        // its four taps by this, so the softness follows the map's size.
        glUniform1f(mp.shadowTexel, 1.0f / float(shadows_.size()));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadows_.texture());
        glActiveTexture(GL_TEXTURE0);
    }

    // Nearest first with a strict test: of two faces at one depth (a ground laid over a bigger one) only the
    // first is shaded.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawInstances(opaque_);
    // The models get the very values the primitives were lit with, so that both kinds look alike
    // side by side. A change to the light must reach both the uniforms above and this struct.
    ModelLight modelLight{viewProj,       view.cameraPosition,
                          lightDir,       lightColor,
                          skyLight,       groundLight,
                          horizon,        fog,
                          flash.position, glm::vec4(flash.color, lit ? flash.radius : 0.0f)};
    models_.draw(modelLight);
    // Drawn after everything solid so that its pixels are shaded only where they show. The sun's
    // glow is black at night and in rain, and with no sun in the scene it sits straight overhead.
    drawSky(viewProj, zenith, horizon, hasLight_ && !night ? -lightDir : glm::vec3(0, 1, 0),
            night || view.rain ? glm::vec3(0) : glm::vec3(1.0f, 0.9f, 0.7f), clouds);
    // The models and the sky have switched programs, so the mesh program is bound again; its
    // uniforms are kept from before. Equal depth now passes, so a blended decal lying on a surface
    // shows. Depth isn't written, so one pane doesn't hide another drawn after it.
    glUseProgram(mp.id);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawInstances(blended_);
    glDepthMask(GL_TRUE);
    finishPass(worldDraw, view.worldSeconds);

    // Effects: what the events say happened, the weather, then the weapon in hand over everything.
    const auto effectStart = Clock::now();
    // drawInstances(viewModel_) runs further down whenever hands are shown. Without this, the
    // weapon of primitives from an earlier frame would be drawn together with the model.
    if (heldModel) {
        for (auto& l : viewModel_) l.clear();
    }
    const glm::vec3 muzzle =
        heldModel ? *heldModel : (hands ? buildViewModel(view, cameraWorld_, realTime) : view.cameraPosition);
    // Comes after the weapon is posed, so that new flashes and tracers start at this frame's
    // muzzle, and before the particles are drawn, so that they show at once. With no hands shown,
    // the eye stands in for the muzzle.
    effects_.update(view.player, view.cameraPosition, muzzle, realTime, quality);
    const glm::vec3 camUp = glm::vec3(cameraWorld_[1]);
    effects_.drawParticles(viewProj, view.cameraPosition, camUp, fog);
    if (view.rain || snow) {
        // When a scene has both, rain wins over snow. Rain follows the strength set in the scene,
        // while snow has a fixed 0.6.
        const float intensity = view.rain ? std::clamp(view.rain->intensity, 0.0f, 1.0f) : 0.6f;
        effects_.drawWeather(viewProj, view.cameraPosition, !view.rain && snow, intensity, realTime, quality);
    }
    if (hands) {
        // Its own near plane and field of view, drawn over the world so it never sinks into a wall.
        glClear(GL_DEPTH_BUFFER_BIT);
        // The camera's field of view, so the muzzle's flash and the tracer leaving it line up with the world.
        const glm::mat4 handProj = glm::perspective(glm::radians(fov), aspect, 0.02f, 5.0f);
        const glm::mat4 handViewProj = handProj * shaken;
        // The light, camera and shadow uniforms set earlier still hold, as they belong to the
        // program. Only the matrix and the fog are changed, and draw sets both again next frame.
        glUseProgram(mp.id);
        glUniformMatrix4fv(mp.viewProj, 1, GL_FALSE, glm::value_ptr(handViewProj));
        glUniform1f(mp.fogDensity, 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, materials_);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        drawInstances(viewModel_);
        modelLight.viewProj = handViewProj;
        models_.drawViewWeapon(modelLight);
        // The second particle pass uses the hands' matrix, because after the clear the depth
        // buffer holds only the weapon's depths, which were made with that projection.
        effects_.drawParticles(handViewProj, view.cameraPosition, camUp, 0.0f, true);
    }
    finishPass(effectStart, view.effectSeconds);
}

// Lays the screen effects over the finished world, each as one full-screen triangle, the later
// over the earlier. Call it after draw with the view draw filled, since it uses that view's effect
// pointers and the lightning worked out there. Its time is added to the effects' share of the
// frame.
void Renderer::drawEffects(SceneView& view, int width, int height, double realTime) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    glUseProgram(effectProgram_);
    glDisable(GL_DEPTH_TEST);
    // The mask is still off on return; draw turns it on again before it clears.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The triangle's corners come from gl_VertexID, so this vertex array has no attributes and no
    // buffer is read.
    glBindVertexArray(effectVao_);
    glUniform1f(uTime_, float(std::fmod(realTime, 1000.0)));
    glUniform1f(uAspect_, float(width) / float(std::max(1, height)));
    auto run = [&](int effect, glm::vec4 params) {
        glUniform1i(uEffect_, effect);
        glUniform4f(uParams_, params.x, params.y, params.z, params.w);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    const float flashes = shakeAndFlashScale();  // the player's setting for shakes and flashes
    // A flash too faint to notice is skipped, saving a blend over the whole screen. Both washes
    // need a camera, so a screen of interface alone doesn't flash.
    if (view.camera && effects_.flash() * flashes > 0.02f)
        run(1, {1.0f, 0.9f, 0.75f, effects_.flash() * flashes});
    if (view.camera && lightning_ > 0) run(1, {0.8f, 0.85f, 1.0f, 0.25f * lightning_});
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
            // Holes are counted from 1 in the effect and from 0 in the shader's array. The
            // strengths are clamped because the shader uses them directly as opacity.
            holes[i] = std::clamp(view.bulletHoles->holeStrength(i + 1), 0.0f, 1.0f);
            any = any || holes[i] > 0;
        }
        // With no hole showing, the pass is skipped: it would loop over every hole for each pixel
        // on the screen and draw nothing.
        if (any) {
            glUniform1fv(uHoles_, BulletHoleGlassEffect::kHoles, holes);
            run(5, {1, 0, 0, 0});
        }
    }
    glBindVertexArray(0);
    // The wait makes the time below include the drawing itself, as finishPass does in draw.
    if (passTiming_) glFinish();
    view.effectSeconds += std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace cf::desktop
