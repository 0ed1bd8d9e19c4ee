/*
 * Draws one frame of the shooter's HUD from the player's view and the times of recent effects.
 * draw() works out the crosshair, then a kill or hit marker, then the harm arcs, and puts them all
 * into the batch as quads and discs, flushed at the end. Fades follow from the difference between
 * `realTime` and an effect's time; only the crosshair's bloom and the last frame's time carry over
 * between frames. What the getters report is reset at the start of each draw(), while
 * setCrosshair() changes the look from the next draw on.
 */
#include "platform/desktop/hud.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"

namespace cf::desktop {

namespace {

// A line of given thickness from a to b, as small squares along it (the batch draws upright quads only).
void line(Batch2D& batch, glm::vec2 a, glm::vec2 b, float thickness, glm::vec4 colour) {
    const float len = glm::length(b - a);
    // Squares sit about half a thickness apart so they overlap without gaps: 30 pixels at
    // thickness 3 gives 20 steps and 21 squares. At least one step keeps the division below valid
    // when a equals b. Overlapping translucent squares add up, so a line looks denser than its
    // alpha.
    const int steps = std::max(1, int(len / (thickness * 0.5f)));
    for (int i = 0; i <= steps; ++i) {
        const glm::vec2 p = glm::mix(a, b, float(i) / float(steps));
        batch.quad(p - glm::vec2(thickness * 0.5f), p + glm::vec2(thickness * 0.5f), colour);
    }
}

}  // namespace

glm::vec4 Hud::crosshairColour(int colour) {
    static constexpr glm::vec4 kColours[kCrosshairColours] = {{1, 1, 1, 0.9f},
                                                              {0.35f, 1, 0.35f, 0.9f},
                                                              {1, 0.9f, 0.2f, 0.9f},
                                                              {1, 0.3f, 0.25f, 0.9f},
                                                              {0.3f, 0.9f, 1, 0.9f}};
    return kColours[colour >= 0 && colour < kCrosshairColours ? colour : 0];
}

void Hud::setCrosshair(int style, int colour) {
    style_ = style >= 0 && style < kCrosshairStyles ? style : 0;
    colour_ = crosshairColour(colour);
}

void Hud::draw(Batch2D& batch, const SceneView& view, const Effects& effects, int width, int height,
               double realTime) {
    // Cleared before the early return below, so a hidden HUD does not report the last visible
    // frame's state.
    gap_.reset();
    hitShown_ = killShown_ = false;
    // The first frame has no predecessor and counts as 0 seconds. The cap of 0.1 limits how far
    // the bloom can close after a long stall, to 0.25 in one frame.
    const float dt = lastFrame_ < 0 ? 0.0f : std::clamp(float(realTime - lastFrame_), 0.0f, 0.1f);
    lastFrame_ = realTime;
    const PlayerView& pv = view.player;
    if (!view.camera || !pv.ownView || pv.dead) return;
    const glm::vec2 centre(float(width) * 0.5f, float(height) * 0.5f);
    const float unit = float(height) / 720.0f;  // sizes are set for a 720-pixel-high window
    batch.begin(width, height);

    // Recent firing opens the crosshair; it closes again within half a second.
    const double sinceShot = effects.lastShotAt() >= 0 ? realTime - effects.lastShotAt() : 100.0;
    // Opening goes by frames, closing by time: from 0, three frames within 0.1 seconds of a shot
    // give 0.35, 0.7 and 1, and closing from 1 takes 0.4 seconds.
    bloom_ = sinceShot < 0.1 ? std::min(1.0f, bloom_ + 0.35f) : std::max(0.0f, bloom_ - dt * 2.5f);
    if (!pv.aiming && !view.paused && pv.weaponNumber >= 0) {
        // The clamp keeps the tangent below away from zero and from its pole at 90 degrees.
        const float fov = std::clamp(view.fieldOfView, 10.0f, 170.0f);
        // Pixels per degree near the middle of the view. A height of 720 and a field of view of 60
        // give 360 / 0.577 * 0.01745, about 10.9.
        const float perDegree = float(height) * 0.5f / std::tan(glm::radians(fov * 0.5f)) * 0.01745f;
        // With those 10.9 pixels, a spread of 2 and a bloom of 0.5 make 2.6 degrees, so the gap is
        // 6 + 28.3, about 34 pixels.
        const float gap =
            6.0f * unit + perDegree * (pv.spread + 1.2f * bloom_) + (pv.projectileWeapon ? 6 : 0);
        gap_ = gap;
        const float len = 9.0f * unit, thick = std::max(2.0f, 2.0f * unit);
        const glm::vec4 shade{0, 0, 0, 0.45f}, ink = colour_;
        // The first pass draws a dark shape one pixel larger on each side, the second the colour
        // on top, which leaves an outline that shows on bright ground.
        for (int pass = 0; pass < 2; ++pass) {
            const float grow = pass == 0 ? 1.0f : 0.0f;
            const glm::vec4 c = pass == 0 ? shade : ink;
            const float t = thick * 0.5f + grow;
            if (style_ == 3) {  // a circle of dots at the gap
                for (int k = 0; k < 24; ++k) {
                    const float a = float(k) * 6.2832f / 24.0f;
                    batch.disc(centre + glm::vec2(std::cos(a), std::sin(a)) * (gap + len * 0.5f), t, c);
                }
            } else if (style_ != 2) {
                batch.quad(centre + glm::vec2(gap - grow, -t), centre + glm::vec2(gap + len + grow, t), c);
                batch.quad(centre + glm::vec2(-gap - len - grow, -t), centre + glm::vec2(-gap + grow, t), c);
                batch.quad(centre + glm::vec2(-t, gap - grow), centre + glm::vec2(t, gap + len + grow), c);
                batch.quad(centre + glm::vec2(-t, -gap - len - grow), centre + glm::vec2(t, -gap + grow), c);
            }
        }
        // Half the dot's side. Alone it is 3 pixels at thickness 2, a 6-pixel square; beside arms
        // or a circle it is 1.
        const float dot = style_ == 2 ? thick * 1.5f : thick * 0.5f;
        if (style_ != 1) {
            if (style_ == 2) batch.quad(centre - glm::vec2(dot + 1), centre + glm::vec2(dot + 1), shade);
            batch.quad(centre - glm::vec2(dot), centre + glm::vec2(dot), ink);
        }
    }

    // Hit marker: four short white ticks; a kill: bigger, red, held longer.
    const double sinceKill = realTime - effects.lastKillAt();
    const double sinceHit = realTime - effects.lastHitAt();
    // A kill hides the hit marker for its whole 0.6 seconds. Alpha falls evenly: 0.3 seconds after
    // the kill it is 0.5.
    if (sinceKill >= 0 && sinceKill < 0.6) {
        killShown_ = true;
        const float a = float(1.0 - sinceKill / 0.6);
        const float in = 8 * unit, out = 22 * unit;
        // The diagonals are not of unit length, so ticks from 8 to 22 units really run from about
        // 11 to 31 from the middle.
        for (glm::vec2 d : {glm::vec2(1, 1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(-1, -1)}) {
            line(batch, centre + d * in, centre + d * out, 4 * unit, {0, 0, 0, 0.5f * a});
            line(batch, centre + d * in, centre + d * out, 3 * unit, {0.95f, 0.15f, 0.1f, a});
        }
    } else if (sinceHit >= 0 && sinceHit < 0.25) {
        hitShown_ = true;
        const float a = float(1.0 - sinceHit / 0.25);
        const float in = 6 * unit, out = 14 * unit;
        for (glm::vec2 d : {glm::vec2(1, 1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(-1, -1)})
            line(batch, centre + d * in, centre + d * out, 2.5f * unit, {1, 1, 1, a});
    }

    // Where harm came from: an arc of red dots round the middle, turned towards the attacker as seen from
    // above (up on the screen is straight ahead).
    const glm::vec3 fwd = -glm::vec3(glm::inverse(view.view)[2]);  // the view's -z is the camera's forward
    // Measured from +z towards +x, the same way as the direction to the harm below, so their
    // difference is relative to the view.
    const float heading = std::atan2(fwd.x, fwd.z);
    for (const Effects::Harm& h : effects.harms()) {
        const glm::vec3 to = h.from - view.cameraPosition;
        // Harm from almost straight above or below has no useful direction on the ground.
        if (glm::length(glm::vec2(to.x, to.z)) < 0.5f) continue;
        const float angle = std::atan2(to.x, to.z) - heading;  // 0 ahead, positive to the right
        const float age = float(realTime - h.at);
        const float a = std::clamp(1.0f - age / 1.6f, 0.0f, 1.0f);
        const float radius = 130.0f * unit;
        // Thirteen dots 0.045 radians apart span about 31 degrees. At radius 130 they are under 6
        // pixels apart and at least 8 wide, so they merge into an arc that thins and fades towards
        // its ends.
        for (int k = -6; k <= 6; ++k) {
            const float t = angle + float(k) * 0.045f;
            const glm::vec2 p = centre + glm::vec2(std::sin(t), std::cos(t)) * radius;
            const float edge = 1.0f - std::abs(float(k)) / 7.0f;
            batch.disc(p, (4.0f + 2.0f * edge) * unit, {0.85f, 0.08f, 0.05f, 0.75f * a * edge});
        }
    }
    batch.flush();
}

}  // namespace cf::desktop
