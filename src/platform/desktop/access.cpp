/*
 * Turns the saved shake and flash percentage into a factor, and draws the marks over actors and
 * the stack of captions. readShakeAndFlash stores the factor in a file-wide variable that
 * shakeAndFlashScale hands out, so a changed option counts only after the next read. The two draw
 * functions each begin and flush the batch themselves and scale their sizes from a screen 720
 * pixels high.
 */
#include "platform/desktop/access.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/captions.h"
#include "platform/language.h"
#include "platform/prefs_system.h"

namespace cf::desktop {

namespace {

float g_shakeAndFlash = 1.0f;

constexpr glm::vec4 kEnemyColour{0.95f, 0.22f, 0.16f, 0.95f};
constexpr glm::vec4 kAllyColour{0.30f, 0.72f, 1.00f, 0.95f};
constexpr glm::vec4 kOutline{0, 0, 0, 0.6f};

// A triangle standing on its point at `tip`, `w` wide and `h` tall, as one-pixel rows (the batch draws
// upright quads only).
void triangleDown(Batch2D& batch, glm::vec2 tip, float w, float h, glm::vec4 colour) {
    // At least one row, so a tiny mark still draws and the divisions by rows hold.
    const int rows = std::max(1, int(std::ceil(h)));
    for (int r = 0; r < rows; ++r) {
        const float y0 = tip.y + h * float(r) / float(rows), y1 = tip.y + h * float(r + 1) / float(rows);
        // The width is taken at the middle of the row: with w 18 and 15 rows, the lowest is 0.6
        // wide and the top one 17.4.
        const float half = 0.5f * w * (float(r) + 0.5f) / float(rows);
        batch.quad({tip.x - half, y0}, {tip.x + half, y1}, colour);
    }
}

}  // namespace

float shakeAndFlashScale() {
    return g_shakeAndFlash;
}

void readShakeAndFlash() {
    const int percent = prefs().getInt(std::string(kShakeAndFlashOption), kShakeAndFlashDefault);
    // Clamped before dividing, so a stored 250 gives 1.0 and a negative value gives 0.
    g_shakeAndFlash = float(std::clamp(percent, 0, 100)) / 100.0f;
}

void drawActorMarks(Batch2D& batch, const SceneView& view, int width, int height) {
    if (!view.camera || !view.player.ownView || view.player.actors.empty() || view.player.dead) return;
    const float unit = float(height) / 720.0f;
    const glm::mat4 viewProj = view.projection * view.view;
    batch.begin(width, height);
    for (const ActorMark& m : view.player.actors) {
        const glm::vec4 clip = viewProj * glm::vec4(m.head, 1.0f);
        // This must come before the division by w, which would mirror points behind the camera
        // onto the screen.
        if (clip.w <= 0.05f) continue;  // behind the camera
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        // The margin of 0.05 lets a mark slide over the screen's edge before it is dropped.
        if (std::abs(ndc.x) > 1.05f || std::abs(ndc.y) > 1.05f) continue;
        const glm::vec2 p{(ndc.x * 0.5f + 0.5f) * float(width), (ndc.y * 0.5f + 0.5f) * float(height)};
        if (m.hostile) {
            const float w = 18 * unit, h = 15 * unit, edge = std::max(1.5f, 2 * unit);
            // The outline is a larger triangle drawn first. Its tip sits 1.4 edges lower and its
            // height grows by 2.2, which leaves 0.8 of an edge showing above the fill.
            triangleDown(batch, p - glm::vec2(0, edge * 1.4f), w + edge * 2.6f, h + edge * 2.2f, kOutline);
            triangleDown(batch, p, w, h, kEnemyColour);
        } else {
            // A ring: a disc with a dark middle, so it reads as round even over a bright sky.
            const float r = 8 * unit, edge = std::max(1.5f, 2 * unit);
            batch.disc(p + glm::vec2(0, r), r + edge, kOutline);
            batch.disc(p + glm::vec2(0, r), r, kAllyColour);
            batch.disc(p + glm::vec2(0, r), r * 0.45f, kOutline);
        }
    }
    batch.flush();
}

void drawCaptions(Batch2D& batch, TextCache& texts, int width, int height, double realTime) {
    const std::vector<Caption> shown = captionsAt(realTime);
    if (shown.empty()) return;
    const float unit = float(height) / 720.0f;
    const int px = std::max(10, int(26 * unit));
    batch.begin(width, height);
    float y = 36 * unit;
    // Walked from the back while y grows upwards, so the last caption in the list is the lowest.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const Texture& t = texts.get(cf::texts().shown(it->text), px, int(float(width) * 0.8f));
        // A text without a texture takes no space, as y has not moved yet.
        if (!t.id) continue;
        const glm::vec2 half(float(t.width) / 2, float(t.height) / 2);
        const glm::vec2 c(float(width) / 2, y + half.y + 6 * unit);
        batch.quad(c - half - glm::vec2(12, 6) * unit, c + half + glm::vec2(12, 6) * unit, {0, 0, 0, 0.7f});
        // Floored to whole pixels so the glyphs are not blurred between two.
        batch.quad(glm::floor(c - half), glm::floor(c - half) + glm::vec2(t.width, t.height), {1, 1, 1, 1},
                   t.id);
        // The box is the text plus 12 units high, so an advance of 20 leaves a gap of 8 between
        // boxes.
        y += float(t.height) + 20 * unit;
    }
    batch.flush();
}

}  // namespace cf::desktop
