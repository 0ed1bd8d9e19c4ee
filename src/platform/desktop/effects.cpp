/*
 * Turns the game's world events into short-lived visuals: tracers, sparks, smoke, decals, one
 * flash light, camera shake, a white screen flash and marks of recent harm, and also draws rain
 * and snow. update reads the events that are new since its cursor, spawns particles through
 * onEvent and explode, then moves, ages and drops them. drawParticles gathers the survivors into
 * one instanced draw, while drawWeather needs only the time and the camera because its vertex
 * shader places the drops. Event effects share the clock now_, which only update sets, so update
 * has to run before drawParticles in a frame. init needs a current GL context and must succeed
 * before anything is drawn.
 */
#include "platform/desktop/effects.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/desktop/gpu.h"
#include "platform/desktop/quality.h"

namespace cf::desktop {

namespace {

// Every particle is a quad: a billboard for a point, a ribbon facing the eye for a segment, or a disc lying
// on a surface for a decal. Colours are premultiplied; alpha 0 adds light.
const char* kParticleVS = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iP0;
layout(location = 2) in vec4 iP1;
layout(location = 3) in vec4 iNormal;
layout(location = 4) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamUp;
uniform float uFogDensity;
out vec2 vUV;
out vec4 vColor;
void main() {
    float w = iP0.w * 0.5;
    vec3 a = iP0.xyz;
    vec3 b = iP1.xyz;
    vec3 mid = (a + b) * 0.5;
    vec3 axis = (b - a) * 0.5;
    vec3 toEye = normalize(uCamPos - mid);
    vec3 side;
    vec3 along;
    if (dot(iNormal.xyz, iNormal.xyz) > 0.5) {
        vec3 n = iNormal.xyz;
        side = normalize(cross(n, abs(n.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0))) * w;
        along = cross(n, side);
        mid += n * 0.02;
    } else if (dot(axis, axis) < 1e-6) {
        side = normalize(cross(uCamUp, toEye)) * w;
        along = normalize(cross(toEye, side)) * w;
    } else {
        side = normalize(cross(axis, toEye)) * w;
        along = axis + normalize(axis) * w;
    }
    vec3 p = mid + side * aCorner.x + along * aCorner.y;
    vUV = aCorner;
    float d = length(uCamPos - p) * uFogDensity;
    vColor = iColor * exp(-d * d);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// The quad's corners run from -1 to 1, so r is the squared distance from its middle and the
// discard cuts a disc, or an ellipse on a stretched ribbon. The falloff scales alpha along with
// colour, which keeps the result premultiplied: halfway out, r is 0.25 and 75 percent remains.
const char* kParticleFS = R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec4 vColor;
out vec4 oColor;
void main() {
    float r = dot(vUV, vUV);
    if (r > 1.0) discard;
    oColor = vColor * (1.0 - r);
}
)";

// Drops live in a box that follows the camera: each has a fixed place in the box, falls with time and
// wraps round, so the weather costs nothing on the CPU.
const char* kWeatherVS = R"(#version 300 es
layout(location = 0) in vec4 iSeed;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform float uTime;
uniform int uSnow;
uniform float uAlpha;
out float vA;
void main() {
    vec3 box = uSnow == 1 ? vec3(30.0, 16.0, 30.0) : vec3(26.0, 16.0, 26.0);
    float speed = uSnow == 1 ? 1.0 + iSeed.w * 0.8 : 13.0 + iSeed.w * 5.0;
    vec3 p = iSeed.xyz * box;
    p.y -= uTime * speed;
    if (uSnow == 1) {
        p.x += sin(uTime * 0.7 + iSeed.w * 20.0) * 0.6;
        p.z += cos(uTime * 0.5 + iSeed.x * 20.0) * 0.6;
    }
    vec3 origin = uCamPos - box * vec3(0.5, 0.35, 0.5);
    p = origin + mod(p - origin, box);
    if (gl_VertexID == 1) p += vec3(0.6, -speed, 0.25) * 0.03;
    float dist = length(p - uCamPos);
    vA = uAlpha * (1.0 - smoothstep(7.0, 13.0, dist)) * smoothstep(0.3, 1.0, dist);
    gl_Position = uViewProj * vec4(p, 1.0);
    gl_PointSize = uSnow == 1 ? max(1.5, 36.0 / max(dist, 1.0)) : 1.0;
}
)";

// uSnow is declared highp because the vertex shader uses the same uniform at highp, the default
// there for int, and the program would not link if the two differed. gl_PointCoord has a meaning
// only for points, so the rain branch, drawn as lines, must not read it. A flake is solid up to a
// squared radius of 0.2 and fades out by 1.2.
const char* kWeatherFS = R"(#version 300 es
precision highp float;
uniform highp int uSnow;
in float vA;
out vec4 oColor;
void main() {
    float a = vA;
    if (uSnow == 1) {
        vec2 d = gl_PointCoord * 2.0 - 1.0;
        a *= clamp(1.2 - dot(d, d), 0.0, 1.0);
        oColor = vec4(0.95, 0.96, 1.0, 1.0) * a * 0.9;
    } else {
        oColor = vec4(0.72, 0.76, 0.85, 1.0) * a * 0.55;
    }
}
)";

// For the blend ONE, ONE_MINUS_SRC_ALPHA: grey 0.22 at alpha 0.35 becomes 0.077 with alpha 0.35,
// which adds 0.077 and keeps 65 percent of what is behind.
glm::vec4 premul(glm::vec3 c, float a) {
    return {c * a, a};
}
// With alpha 0 the same blend keeps the background whole, so glowing and covering particles can
// share one draw call without a change of state.
glm::vec4 additive(glm::vec3 c) {
    return {c, 0};
}

}  // namespace

// Stops at the first program that fails to build, with the reason in error; the buffers and vertex
// arrays are then not created.
bool Effects::init(std::string& error) {
    program_ = buildProgram(kParticleVS, kParticleFS, error);
    if (!program_) return false;
    weatherProgram_ = buildProgram(kWeatherVS, kWeatherFS, error);
    if (!weatherProgram_) return false;
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    uCamPos_ = glGetUniformLocation(program_, "uCamPos");
    uCamUp_ = glGetUniformLocation(program_, "uCamUp");
    uFogDensity_ = glGetUniformLocation(program_, "uFogDensity");
    wViewProj_ = glGetUniformLocation(weatherProgram_, "uViewProj");
    wCamPos_ = glGetUniformLocation(weatherProgram_, "uCamPos");
    wTime_ = glGetUniformLocation(weatherProgram_, "uTime");
    wSnow_ = glGetUniformLocation(weatherProgram_, "uSnow");
    wAlpha_ = glGetUniformLocation(weatherProgram_, "uAlpha");

    // Corner order for a triangle strip: the two middle corners are the edge shared by both
    // triangles. This attribute keeps divisor 0, so it advances per vertex while the instance
    // attributes advance per particle.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &quad_);
    glGenBuffers(1, &instances_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    // Instance has to stay four vec4s in the order of the shader's locations 1 to 4: start and
    // size, end, normal, colour, at byte offsets 0, 16, 32 and 48. Changing the struct means
    // changing the shader and drawParticles too.
    for (int k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(GLuint(1 + k));
        glVertexAttribPointer(GLuint(1 + k), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(sizeof(glm::vec4) * size_t(k)));
        glVertexAttribDivisor(GLuint(1 + k), 1);
    }

    // Seeds are drawn once and never updated. They are independent, so the first N of them fill
    // the box evenly for whatever N drawWeather picks, and snow uses the same ones as rain.
    std::vector<glm::vec4> seeds(kRainDrops);
    for (glm::vec4& s : seeds) s = {rand01(), rand01(), rand01(), rand01()};
    glGenVertexArrays(1, &weatherVao_);
    glGenBuffers(1, &drops_);
    glBindVertexArray(weatherVao_);
    glBindBuffer(GL_ARRAY_BUFFER, drops_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(seeds.size() * sizeof(glm::vec4)), seeds.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribDivisor(0, 1);
    glBindVertexArray(0);
    // Starts at the present, so events from before the window was ready do not all go off in the
    // first update.
    nextEvent_ = nextWorldEventNumber();
    return true;
}

// The GL context must still be current here. The checks let an init that stopped half way be torn
// down as well.
Effects::~Effects() {
    for (GLuint b : {quad_, instances_, drops_})
        if (b) glDeleteBuffers(1, &b);
    for (GLuint v : {vao_, weatherVao_})
        if (v) glDeleteVertexArrays(1, &v);
    if (program_) glDeleteProgram(program_);
    if (weatherProgram_) glDeleteProgram(weatherProgram_);
}

// Returns a value from 0 up to but not including 1: the low 24 bits over 2^24, which a float holds
// exactly. seed_ must not be zero, since xorshift would then yield zero for good.
float Effects::rand01() {
    // xorshift: the effects' own numbers, so the game's random sequence is never drawn from.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return float(seed_ & 0xffffff) / float(0x1000000);
}

// Forgets what is on screen, and moves the event cursor to the present so that events still
// waiting are not shown afterwards. The running count explosions_ is kept, as it spans the life of
// the window.
void Effects::clear() {
    particles_.clear();
    decals_.clear();
    harms_.clear();
    recentExplosions_.clear();
    light_ = {};
    lightUntil_ = 0;
    shakeAmount_ = 0;
    screenFlash_ = 0;
    nextEvent_ = nextWorldEventNumber();
}

// A particle with a normal lies on a surface and goes to the decals, which have a cap of their own
// so that a burst of smoke cannot push out bullet holes. The born value given by the caller is
// overwritten with now_, which is why callers pass 0 there.
void Effects::add(const Particle& p) {
    std::vector<Particle>& list = p.normal != glm::vec3(0.0f) ? decals_ : particles_;
    const size_t cap = &list == &decals_ ? 96 : cap_;
    if (list.size() >= cap) list.erase(list.begin());  // the oldest makes room
    list.push_back(p);
    list.back().born = now_;
}

// The effects scale with r, held to 1 to 12 so that a tiny blast still shows and a huge one does
// not fill the screen with quads. One call adds 49 moving particles and one decal, which matters
// for the cap in add.
void Effects::explode(glm::vec3 at, float radius) {
    ++explosions_;
    recentExplosions_.push_back(at);
    if (recentExplosions_.size() > 8) recentExplosions_.erase(recentExplosions_.begin());
    const float r = std::clamp(radius, 1.0f, 12.0f);
    // Each axis is drawn separately within half of k either way: spread(5) gives -2.5 to 2.5 per
    // axis, so the offsets fill a cube, not a ball.
    auto spread = [&](float k) { return glm::vec3(rand01() - 0.5f, rand01() - 0.5f, rand01() - 0.5f) * k; };
    // The flash, the fireball, the smoke, the debris (each trailing smoke), and a scorch on the ground.
    add({at, at, {}, {}, additive({1.0f, 0.95f, 0.8f}), r * 1.1f, r * 0.6f, 0, 0.14f, 0, 0, true});
    // Fireball: negative gravity makes the puffs rise while strong drag soon stops their outward
    // rush. For r = 4 they start 1 to 1.8 across and grow by 2 a second.
    for (int i = 0; i < 16; ++i) {
        const glm::vec3 v = spread(r * 1.6f) + glm::vec3(0, r * 0.5f, 0);
        const glm::vec3 c = glm::mix(glm::vec3(1.0f, 0.55f, 0.15f), glm::vec3(1.0f, 0.85f, 0.4f), rand01());
        const glm::vec3 p = at + spread(r * 0.3f);
        add({p,
             p,
             v,
             {},
             additive(c * 0.9f),
             r * (0.25f + rand01() * 0.2f),
             r * 0.5f,
             0,
             0.45f + rand01() * 0.4f,
             -2.0f,
             2.5f,
             true});
    }
    // Smoke covers instead of glowing, and its life of 2.4 to 4.4 seconds outlasts the fireball's
    // 0.85 at most, so it is what remains once the fire is gone.
    for (int i = 0; i < 18; ++i) {
        const float grey = 0.12f + rand01() * 0.15f;
        const glm::vec3 p = at + spread(r * 0.6f) + glm::vec3(0, r * 0.2f, 0);
        add({p,
             p,
             spread(2.0f) + glm::vec3(0, 1.2f + rand01() * 1.5f, 0),
             {},
             premul(glm::vec3(grey), 0.55f),
             r * 0.35f,
             r * 0.35f,
             0,
             2.4f + rand01() * 2.0f,
             -0.3f,
             0.6f,
             true});
    }
    // The debris leaves its smoke trail in update, which recognises it by gravity above 5 and life
    // above 1. Lowering either value below those limits here would silently end the trails.
    for (int i = 0; i < 14; ++i) {
        const glm::vec3 v = spread(r * 2.5f) + glm::vec3(0, r * 1.2f + rand01() * r, 0);
        add({at,
             at,
             v,
             {},
             premul({0.16f, 0.12f, 0.09f}, 1.0f),
             0.12f + rand01() * 0.1f,
             0,
             0,
             1.2f + rand01() * 0.6f,
             9.8f,
             0.2f,
             false});
    }
    // The upward normal sends this to the decals. The shader centres the disc between both points,
    // 0.025 above the blast, and lifts it a further 0.02 along the normal, so it does not flicker
    // against the ground.
    add({at + glm::vec3(0, 0.05f, 0),
         at,
         {},
         {0, 1, 0},
         premul({0.05f, 0.045f, 0.04f}, 0.8f),
         r * 0.9f,
         0,
         0,
         25.0f,
         0,
         0,
         true});
    // There is a single light, and an explosion takes it over from whatever held it. The colour is
    // left empty because update works it out from lightBase_ and the time left.
    light_ = {at + glm::vec3(0, 1.0f, 0), {}, r * 3.5f};
    lightBase_ = glm::vec3(1.0f, 0.6f, 0.25f) * 4.0f;
    lightStart_ = now_;
    lightUntil_ = now_ + 0.6f;
}

// muzzle is where the weapon in the player's hand ends on screen; it replaces the event's own
// start point for the player's shots only.
void Effects::onEvent(const WorldEvent& e, glm::vec3 muzzle) {
    auto spread = [&](float k) { return glm::vec3(rand01() - 0.5f, rand01() - 0.5f, rand01() - 0.5f) * k; };
    switch (e.kind) {
        case WorldEvent::Kind::Shot: {
            const glm::vec3 from = e.byPlayer ? muzzle : e.a;
            const glm::vec3 to = e.b;
            const glm::vec3 d = to - from;
            const float len = glm::length(d);
            // Without a length there is no direction to divide out, so such a shot shows nothing
            // and does not count in lastShotAt_.
            if (len < 0.05f) break;
            const glm::vec3 dir = d / len;
            constexpr float kSpeed = 320;
            // The tracer is a streak of up to 5 units whose front end arrives as its life ends:
            // over 69 units, 64 remain to fly at 320 a second, so it lives 0.2 seconds. The lower
            // limit of 0.03 keeps a point-blank shot on screen for a moment.
            const float streak = std::min(len, 5.0f);
            add({from,
                 from + dir * streak,
                 dir * kSpeed,
                 {},
                 additive({1.0f, 0.85f, 0.5f}),
                 e.byPlayer ? 0.025f : 0.035f,
                 0,
                 0,
                 std::max(0.03f, (len - streak) / kSpeed),
                 0,
                 0,
                 false});
            // The player's flash is small because it sits close to the eye. Its last field marks
            // it for the hand pass of drawParticles, so the weapon and nearby walls cannot hide
            // it; the tracer stays in the world pass.
            const float flash = e.byPlayer ? 0.12f : 0.4f;
            add({from,
                 from,
                 dir * 2.0f,
                 {},
                 additive({1.0f, 0.75f, 0.35f}),
                 flash,
                 flash * 2,
                 0,
                 0.05f,
                 0,
                 0,
                 true,
                 e.byPlayer});
            add({from + dir * 0.04f,
                 from + dir * 0.04f,
                 {},
                 {},
                 additive({1.0f, 0.95f, 0.7f}),
                 flash * 0.6f,
                 0,
                 0,
                 0.04f,
                 0,
                 0,
                 true,
                 e.byPlayer});
            if (e.byPlayer) lastShotAt_ = now_;
            // A light with 0.05 seconds or more to go is left alone, so gunfire does not cut an
            // explosion's glow short. As a shot's light lasts 0.06, the first of several shots in
            // one frame keeps it.
            if (lightUntil_ < now_ + 0.05f) {
                light_ = {from + dir * 0.3f, {}, e.byPlayer ? 7.0f : 5.0f};
                lightBase_ = glm::vec3(1.0f, 0.7f, 0.35f) * (e.byPlayer ? 1.2f : 0.8f);
                lightStart_ = now_;
                lightUntil_ = now_ + 0.06f;
            }
            break;
        }
        case WorldEvent::Kind::Impact: {
            // e.b is the surface normal here; one too short to trust as a direction falls back to
            // straight up, which also avoids normalizing a zero vector.
            const glm::vec3 n = glm::length(e.b) > 0.5f ? glm::normalize(e.b) : glm::vec3(0, 1, 0);
            for (int i = 0; i < 5; ++i) {
                // Both ends of a spark get the same velocity, so its short ribbon keeps the slant
                // it was born with while it falls.
                const glm::vec3 v = n * (2.0f + rand01() * 3.0f) + spread(5.0f);
                add({e.a,
                     e.a + v * 0.02f,
                     v,
                     {},
                     additive({1.0f, 0.7f, 0.3f}),
                     0.02f,
                     0,
                     0,
                     0.2f + rand01() * 0.2f,
                     9.8f,
                     0.5f,
                     false});
            }
            for (int i = 0; i < 3; ++i) {
                const glm::vec3 p = e.a + n * 0.05f;
                add({p,
                     p,
                     n * (0.4f + rand01() * 0.6f) + spread(0.5f),
                     {},
                     premul({0.45f, 0.4f, 0.33f}, 0.45f),
                     0.15f,
                     0.9f,
                     0,
                     0.6f + rand01() * 0.5f,
                     -0.2f,
                     1.5f,
                     true});
            }
            // The bullet hole: its normal makes it a decal, and without fade it stays at full
            // strength for 20 seconds and then vanishes at once.
            add({e.a, e.a, {}, n, premul({0.04f, 0.04f, 0.04f}, 0.9f), 0.09f, 0, 0, 20.0f, 0, 0, false});
            break;
        }
        case WorldEvent::Kind::BodyHit: {
            // For a body hit e.b is the direction the spray flies in, with a fixed stand-by
            // direction when it has no usable length.
            const glm::vec3 dir = glm::length(e.b) > 0.5f ? glm::normalize(e.b) : glm::vec3(0, 0, 1);
            for (int i = 0; i < 9; ++i) {
                const glm::vec3 v = dir * (1.0f + rand01() * 2.5f) + spread(2.5f) + glm::vec3(0, 1, 0);
                add({e.a,
                     e.a,
                     v,
                     {},
                     premul({0.45f, 0.02f, 0.02f}, 0.95f),
                     0.05f + rand01() * 0.04f,
                     0,
                     0,
                     0.5f + rand01() * 0.3f,
                     9.8f,
                     0.3f,
                     false});
            }
            add({e.a,
                 e.a,
                 dir * 0.5f,
                 {},
                 premul({0.5f, 0.05f, 0.05f}, 0.5f),
                 0.25f,
                 1.2f,
                 0,
                 0.35f,
                 0,
                 2,
                 true});
            // Stored on the clock of now_, as are the shot and kill times, so they can only be
            // compared with now_ and not with realTime.
            if (e.byPlayer) lastHitAt_ = now_;
            break;
        }
        case WorldEvent::Kind::Kill:
            if (e.byPlayer) lastKillAt_ = now_;
            break;
        case WorldEvent::Kind::Explosion:
            explode(e.a, e.size);
            break;
        case WorldEvent::Kind::PlayerHurt:
            harms_.push_back({e.a, now_});
            break;
    }
}

void Effects::update(const PlayerView& player, glm::vec3 cameraPosition, glm::vec3 weaponMuzzle,
                     double realTime, int quality) {
    // Wrapping keeps the float fine enough: just below 100000 its steps are about 0.008 seconds,
    // and they would grow without the wrap. Whatever compares against now_ must expect it to jump
    // back to 0.
    now_ = float(std::fmod(realTime, 100000.0));
    // The upper limit stops a long hitch from flinging particles across the scene; the lower one
    // turns the clock's jump back into a step of zero.
    const float dt = std::clamp(now_ - last_, 0.0f, 0.1f);
    last_ = now_;
    // Set before the events are read, because add enforces it as they spawn particles.
    cap_ = size_t(float(kMaxParticles) * renderQuality(quality).particleShare);
    (void)player;
    nextEvent_ = forEachWorldEvent(nextEvent_, [&](const WorldEvent& e) {
        if (e.kind == WorldEvent::Kind::Explosion) {
            // The nearer the blast, the harder the shake and the whiter the screen.
            const float dist = glm::length(e.a - cameraPosition);
            // For a size of 4 seen from 14 units away, the shake is 3.5 * (1 - 14/28) = 1.75 and
            // the flash 0.6 * (1 - 14/16) = 0.075. Taking the maximum means several blasts at once
            // do not add up.
            const float r = std::max(1.0f, e.size);
            shakeAmount_ = std::max(shakeAmount_, 3.5f * std::clamp(1.0f - dist / (r * 7.0f), 0.0f, 1.0f));
            screenFlash_ = std::max(screenFlash_, 0.6f * std::clamp(1.0f - dist / (r * 4.0f), 0.0f, 1.0f));
        }
        onEvent(e, weaponMuzzle);
    });

    // Smoke trails behind what burns or flies: a puff every few frames from each debris piece.
    const size_t count = particles_.size();
    // count is fixed beforehand, so puffs added in the loop are not moved until the next frame.
    // Decals are left out since they never move.
    for (size_t i = 0; i < count; ++i) {
        Particle& p = particles_[i];
        p.velocity.y -= p.gravity * dt;
        // The floor at zero keeps a strong drag over a long step from reversing the motion.
        p.velocity *= std::max(0.0f, 1.0f - p.drag * dt);
        p.p0 += p.velocity * dt;
        p.p1 += p.velocity * dt;
        p.size += p.grow * dt;
        // The chance follows dt, giving about 25 puffs a second at any frame rate, or 42 percent
        // per frame at 60 frames a second. Sparks and blood also fall at 9.8 but live under a
        // second, so they leave no trail.
        if (p.gravity > 5 && p.life > 1.0f && rand01() < dt * 25) {
            const glm::vec3 at = p.p0;
            // Pushed directly and not through add, which may erase the front element and shift the
            // indices under this loop. The vector may reallocate here, so p must not be used after
            // this line.
            particles_.push_back({at,
                                  at,
                                  {0, 0.6f, 0},
                                  {},
                                  premul(glm::vec3(0.22f), 0.35f),
                                  0.2f,
                                  0.7f,
                                  now_,
                                  0.9f,
                                  -0.2f,
                                  1,
                                  true});
        }
    }
    // The second test drops what was born before the clock wrapped; its age would be negative and
    // it would linger.
    auto expired = [&](const Particle& p) { return now_ - p.born > p.life || now_ < p.born; };
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), expired), particles_.end());
    decals_.erase(std::remove_if(decals_.begin(), decals_.end(), expired), decals_.end());
    // Trail puffs went in past the cap, and a lower quality shrinks it. New particles are at the
    // back, so cutting the front keeps the newest cap_ of them.
    if (particles_.size() > cap_) particles_.erase(particles_.begin(), particles_.end() - long(cap_));

    if (now_ < lightUntil_ && lightUntil_ > lightStart_) {
        // k runs from 1 to 0 and is squared for a fast fall: an explosion's light of 0.6 seconds
        // is down to a quarter after 0.3.
        const float k = (lightUntil_ - now_) / (lightUntil_ - lightStart_);
        light_.color = lightBase_ * k * k;
    } else {
        light_.color = glm::vec3(0.0f);
    }
    // Exponential decay gives the same curve at any frame rate, halving the shake about every 0.14
    // seconds. The two frequencies below differ so that the view jitters instead of circling.
    shakeAmount_ *= std::exp(-dt * 5.0f);
    shake_ = shakeAmount_ * glm::vec2(std::sin(now_ * 53.0f), std::cos(now_ * 41.0f));
    screenFlash_ *= std::exp(-dt * 6.0f);
    harms_.erase(
        std::remove_if(harms_.begin(), harms_.end(),
                       [&](const Harm& h) { return now_ - float(h.at) > 1.6f || now_ < float(h.at); }),
        harms_.end());
}

// Called once for the world and once with hand set for the player's muzzle flash; decals belong to
// the world pass only.
void Effects::drawParticles(const glm::mat4& viewProj, glm::vec3 cameraPosition, glm::vec3 cameraUp,
                            float fogDensity, bool hand) {
    scratch_.clear();
    auto put = [&](const Particle& p) {
        float a = 1;
        if (p.fade) {
            const float age = (now_ - p.born) / std::max(1e-3f, p.life);
            a = std::clamp(1.0f - age, 0.0f, 1.0f);
        }
        // Scaling all four components keeps the colour premultiplied while it fades. The size
        // travels in the w of the first point, where the shader looks for it.
        scratch_.push_back(
            {glm::vec4(p.p0, p.size), glm::vec4(p.p1, 0), glm::vec4(p.normal, 0), p.color * a});
    };
    // Instances blend in buffer order, so decals go first and smoke is laid over them.
    if (!hand)
        for (const Particle& d : decals_) put(d);
    for (const Particle& p : particles_)
        if (p.hand == hand) put(p);
    if (scratch_.empty()) return;
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(uCamPos_, 1, glm::value_ptr(cameraPosition));
    glUniform3fv(uCamUp_, 1, glm::value_ptr(cameraUp));
    glUniform1f(uFogDensity_, fogDensity);
    // Depth testing is still off when a hand pass returns, and culling after either pass, so the
    // code that draws next sets what it needs.
    if (hand)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Tested against the scene but not written, or a quad's transparent parts would hide the
    // particles drawn after it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    // Fresh storage on each call lets the driver keep the previous contents for draws still in
    // flight instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch_.size() * sizeof(Instance)), scratch_.data(),
                 GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(scratch_.size()));
    glBindVertexArray(0);
    // Puts back straight-alpha blending and depth writes; with writes left off, a later clear of
    // the depth buffer would have no effect.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
}

void Effects::drawWeather(const glm::mat4& viewProj, glm::vec3 cameraPosition, bool snow, float intensity,
                          double realTime, int quality) {
    if (intensity <= 0) return;
    // Intensity changes how many drops fall, not how opaque they are, hence the constant alpha of
    // 1 below. Half intensity at a weatherShare of 0.5 draws a quarter of kRainDrops.
    const int drops =
        int(float(kRainDrops) * renderQuality(quality).weatherShare * std::clamp(intensity, 0.0f, 1.0f));
    if (drops <= 0) return;
    glUseProgram(weatherProgram_);
    glUniformMatrix4fv(wViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(wCamPos_, 1, glm::value_ptr(cameraPosition));
    // Wrapped so that time multiplied by the fall speed stays precise in the shader; at the wrap,
    // every 1000 seconds, the drops jump to new places once.
    glUniform1f(wTime_, float(std::fmod(realTime, 1000.0)));
    glUniform1i(wSnow_, snow ? 1 : 0);
    glUniform1f(wAlpha_, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(weatherVao_);
    // The seed advances per instance, so both ends of a rain line share one. The shader shifts the
    // second end by gl_VertexID after wrapping the drop into the box, so no line is torn across
    // it. A flake needs just one point.
    if (snow)
        glDrawArraysInstanced(GL_POINTS, 0, 1, drops);
    else
        glDrawArraysInstanced(GL_LINES, 0, 2, drops);
    glBindVertexArray(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
}

}  // namespace cf::desktop
