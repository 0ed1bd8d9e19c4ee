/*
 * Draws the scene's canvases and answers pointer, key and focus requests from what was drawn last.
 * draw() lays the elements out and passes each to drawElement(), which adds quads to the batch and
 * records rectangles and targets in drawing order. hit() reads those targets from the back, so the
 * topmost thing wins, and the button, focus and touch lookups build on it. Input between two
 * frames therefore works on the last frame's layout. A press lives in `pressed_` or `dragging_`
 * from pointerDown() to pointerUp(), held as references that are checked again at each use because
 * the object may be gone.
 */
#include "platform/desktop/interface.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/camera.h"
#include "platform/entity.h"
#include "platform/language.h"
#include "platform/log.h"

namespace cf::desktop {

namespace {

// Index in the upper half, generation in the lower: index 3 with generation 2 gives 0x300000002.
// Handles that share an index but not a generation get different keys.
uint64_t keyOf(const Entity& e) {
    const HandleId id = e.handleId();
    return (uint64_t(id.index) << 32) | id.gen;
}

glm::vec4 rgba(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// How a button shows its state on its own picture: dimmed when it cannot be pressed, darker while held.
glm::vec4 buttonTint(const Button& b, bool pressed) {
    // This comes before the pressed state, so a button disabled while held shows as disabled.
    if (!b.interactable) return {0.55f, 0.55f, 0.55f, 0.7f};
    if (pressed) return {0.7f, 0.7f, 0.7f, 1.0f};
    return {1, 1, 1, 1};
}

}  // namespace

bool Interface::init(const std::filesystem::path& contentDir, std::string& error) {
    contentDir_ = contentDir;
    return texts_.init(error);
}

Interface::~Interface() {
    // Deletes GL textures, so the context must still be current. Pictures that failed to load have
    // id 0 and are skipped.
    for (auto& [name, t] : pictures_) freeTexture(t);
}

GLuint Interface::picture(const std::string& name) {
    auto it = pictures_.find(name);
    if (it != pictures_.end()) return it->second.id;
    // The entry is made before loading, so a failure is remembered as id 0: later frames neither
    // read the disk nor log again.
    Texture& t = pictures_[name];
    const std::filesystem::path file = contentDir_ / "pictures" / (name + ".png");
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        logf("desktop: picture {} cannot be read from {} ({}); drawn as its colour", name, file.string(),
             IMG_GetError());
        return 0;
    }
    // This packed format lies in memory as R, G, B, A on little-endian machines, the order
    // uploadTexture() takes.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!conv) return 0;
    std::vector<uint8_t> pixels(size_t(conv->w) * size_t(conv->h) * 4);
    // SDL may pad rows, so `pitch` can exceed width * 4. Copying row by row gives the tight
    // packing the upload needs.
    for (int y = 0; y < conv->h; ++y) {
        std::memcpy(pixels.data() + size_t(y) * size_t(conv->w) * 4,
                    static_cast<const uint8_t*>(conv->pixels) + size_t(y) * size_t(conv->pitch),
                    size_t(conv->w) * 4);
    }
    t = uploadTexture(pixels.data(), conv->w, conv->h);
    SDL_FreeSurface(conv);
    return t.id;
}

void Interface::draw(const SceneView& view, int width, int height, Batch2D& batch) {
    targets_.clear();
    rects_.clear();
    clickable_.clear();
    keepClear_.clear();
    touchControlsDrawn_ = false;
    batch.begin(width, height);
    const glm::vec2 screen{float(width), float(height)};
    const Layout layout = Layout::of(view.canvases, screen);
    // The touch controls where the player put them, with what they hold.
    std::vector<LaidOut> elements = layout.elements();
    // One opacity per element, read by the same index in the loop below, so the list must not be
    // reordered in between.
    const std::vector<float> opacity = touchLayout_ ? applyTouchLayout(*touchLayout_, elements, screen)
                                                    : std::vector<float>(elements.size(), 1.0f);
    const Canvas* canvas = nullptr;
    for (size_t i = 0; i < elements.size(); ++i) {
        const LaidOut& el = elements[i];
        // Depth is set when the canvas differs from the previous element's, so elements of one
        // canvas in a row can share a draw call.
        if (el.canvas != canvas) {
            canvas = el.canvas;
            // A camera-mode canvas stands in the world at its plane distance, so near things cover it.
            const Camera* cam = nullptr;
            if (canvas->drawsThroughCamera()) {
                if (const Entity* ce = canvas->camera.get()) cam = ce->get<Camera>();
            }
            if (cam && view.camera) {
                // Near stays above zero and far above near, which keeps the divisions below valid.
                const float n = std::max(0.01f, cam->nearClip);
                const float f = std::max(n + 0.01f, cam->farClip);
                const float d = std::clamp(canvas->planeDistance, n, f);
                // The depth a perspective projection gives at distance d. With n = 1 and f = 100,
                // d = 1 gives -1, d = 10 about 0.82 and d = 100 gives 1.
                batch.setDepth((f + n) / (f - n) - 2 * f * n / ((f - n) * d), true);
            } else {
                batch.setDepth(0, false);
            }
        }
        drawElement(el, opacity[i], batch);
    }
    // The batch holds texture ids, not pixels, so text quads must be drawn before texts_ is told
    // that the frame is over.
    batch.flush();
    texts_.endFrame();
    // Needs the complete target list, since a later element may cover an earlier button.
    chooseFocus(screen);
    if (focusShown() && focus_) {
        if (auto r = rectOf(focus_->entity())) {
            // A frame around the focused button, drawn over everything of the interface.
            const float t = std::max(2.0f, 4.0f * std::min(screen.x / 1280.0f, screen.y / 720.0f));
            const glm::vec4 c{1.0f, 0.82f, 0.1f, 1.0f};
            batch.begin(width, height);
            batch.setDepth(0, false);
            // The four strips lie outside the button. Top and bottom reach `t` further at both
            // ends to fill the corners.
            batch.quad({r->min.x - t, r->max.y}, {r->max.x + t, r->max.y + t}, c);
            batch.quad({r->min.x - t, r->min.y - t}, {r->max.x + t, r->min.y}, c);
            batch.quad({r->min.x - t, r->min.y}, {r->min.x, r->max.y}, c);
            batch.quad({r->max.x, r->min.y}, {r->max.x + t, r->max.y}, c);
            batch.flush();
        }
    }

    keepClear_.clear();
    for (const Target& t : targets_) {
        const Button* b = t.button.get();
        if (!b || !b->clickable()) continue;
        keepClear_.push_back(t.rect);
        // Only default and cancel buttons add the panel around them; any other button keeps just
        // its own rectangle clear.
        if (!b->isDefault && !b->isCancel) continue;
        // The nearest picture around it is the dialog's panel.
        const Entity* self = t.entity.get();
        // Starts at the parent, so the button's own picture is not taken for the panel. The search
        // ends at the first picture even when it has no recorded rectangle.
        for (const Entity* e = self ? self->parent() : nullptr; e; e = e->parent()) {
            if (!e->get<Image>()) continue;
            if (auto r = rectOf(*e)) keepClear_.push_back(*r);
            break;
        }
    }
}

// Gathers the buttons that can be reached now, then keeps the focus if its button is among them.
// Otherwise the default button gets it, or else the one nearest the middle of the screen; with no
// button the focus stays empty.
void Interface::chooseFocus(glm::vec2 screen) {
    focusables_.clear();
    for (const Target& t : targets_) {
        Button* b = t.button.get();
        if (!b || !b->clickable()) continue;
        // A button counts only if the topmost target at its centre leads back to it. One behind a
        // dialog's panel drops out this way.
        const Target* top = hit(t.rect.centre());
        if (!top || buttonOf(*top) != b) continue;
        if (std::any_of(focusables_.begin(), focusables_.end(),
                        [&](const Focusable& f) { return f.button.get() == b; }))
            continue;
        focusables_.push_back({Ref<Button>(b), t.rect});
    }
    Button* kept = focus_.get();
    if (kept && std::any_of(focusables_.begin(), focusables_.end(),
                            [&](const Focusable& f) { return f.button.get() == kept; }))
        return;
    focus_.reset();
    if (Button* d = keyButton(false)) {
        focus_ = d;
        return;
    }
    float best = 1e30f;
    for (const Focusable& f : focusables_) {
        const float d = glm::length(f.rect.centre() - screen * 0.5f);
        if (d < best) {
            best = d;
            focus_ = f.button;
        }
    }
}

// Picks from the buttons gathered by the last draw(). Returns false and leaves the focus alone
// when the focused button is not among them or nothing lies that way. `direction` must not be
// zero, as it is normalised.
bool Interface::moveFocus(glm::vec2 direction) {
    Button* from = focus_.get();
    const Focusable* at = nullptr;
    for (const Focusable& f : focusables_) {
        if (f.button.get() == from) at = &f;
    }
    if (!at) return false;
    const glm::vec2 dir = glm::normalize(direction);
    const glm::vec2 c = at->rect.centre();
    const Focusable* best = nullptr;
    float bestScore = 1e30f;
    for (const Focusable& f : focusables_) {
        if (&f == at) continue;
        const glm::vec2 d = f.rect.centre() - c;
        const float along = glm::dot(d, dir);
        // Skips buttons behind, and those level with the focused one to within a pixel.
        if (along <= 1.0f) continue;
        // Straight on counts more than aside: a grid's neighbour before its diagonal.
        const float aside = std::abs(d.x * dir.y - d.y * dir.x);
        // Moving right, a neighbour at (200, 0) scores 200, while a nearer diagonal at (150, 60)
        // scores 150 + 2 * 60 = 270 and loses.
        const float score = along + 2.0f * aside;
        if (score < bestScore) {
            bestScore = score;
            best = &f;
        }
    }
    if (!best) return false;
    focus_ = best->button;
    return true;
}

// Draws picture, slider and text in that order and records the targets alongside. Each target
// added later lies above the earlier ones for hit(), so an element's button target comes after its
// picture.
void Interface::drawElement(const LaidOut& el, float opacity, Batch2D& batch) {
    const Entity& e = *el.entity;
    auto* entity = const_cast<Entity*>(&e);
    const PixelRect rect{el.rect.min, el.rect.max};
    if (el.ownRect) rects_[keyOf(e)] = rect;
    const Button* button = el.button;
    const bool isPressed = button && pressed_.get() == button;
    if (button && button->clickable()) clickable_.insert(keyOf(e));
    if (const Image* img = el.image) {
        glm::vec4 c = rgba(img->color);
        if (button && button->enabled()) c *= buttonTint(*button, isPressed);
        c.a *= opacity;
        if (e.get<TouchControl>()) touchControlsDrawn_ = true;
        const GLuint tex = img->picture.empty() ? 0 : picture(img->picture.name);
        // A faded-out picture still covers what is behind it, but costs nothing to draw.
        if (c.a > 0.003f) batch.quad(rect.min, rect.max, c, tex);
        // This target names no button or slider, but it still stops the pointer from reaching what
        // is behind. buttonOf() climbs from its entity to find a button around it.
        targets_.push_back({rect, {}, {}, EntityRef(entity)});
    } else if (el.buttonQuad) {
        glm::vec4 c = glm::vec4(0.85f, 0.85f, 0.85f, 0.9f) * buttonTint(*button, isPressed);
        c.a *= opacity;
        batch.quad(rect.min, rect.max, c);
    }
    if (const Slider* s = el.slider) {
        const float h = rect.max.y - rect.min.y;
        const float midY = (rect.min.y + rect.max.y) * 0.5f;
        const float trackH = std::max(2.0f, h * 0.25f);
        // The knob's position: a value of 0.25 on a slider 200 pixels wide puts it 50 pixels from
        // the left edge.
        const float x = rect.min.x + (rect.max.x - rect.min.x) * std::clamp(s->value, 0.0f, 1.0f);
        batch.quad({rect.min.x, midY - trackH / 2}, {rect.max.x, midY + trackH / 2},
                   {0.2f, 0.2f, 0.2f, 0.8f});
        batch.quad({rect.min.x, midY - trackH / 2}, {x, midY + trackH / 2}, {0.95f, 0.75f, 0.2f, 1});
        batch.disc({x, midY}, std::max(4.0f, h * 0.5f), {1, 1, 1, 1});
        targets_.push_back({rect, {}, Ref<Slider>(const_cast<Slider*>(s)), EntityRef(entity)});
    }
    if (button) targets_.push_back({rect, Ref<Button>(const_cast<Button*>(button)), {}, EntityRef(entity)});
    if (const Text* text = el.text; text && text->color.a > 0.003f) {
        // Text adds no target of its own, so a press on it goes to whatever target lies beneath.
        const int px = el.textPixels(text->fontSize);
        const int wrap = std::max(0, int(rect.max.x - rect.min.x));
        const Texture& t = texts_.get(cf::texts().shown(text->text), px, wrap);
        if (t.id) {
            const glm::vec2 c = rect.centre();
            const glm::vec2 half(float(t.width) / 2, float(t.height) / 2);
            glm::vec4 color = rgba(text->color);
            color.a *= opacity;
            // The corner is rounded down to a whole pixel and the quad has the texture's exact
            // size. Otherwise linear filtering would blur the letters.
            batch.quad(glm::floor(c - half), glm::floor(c - half) + glm::vec2(t.width, t.height), color,
                       t.id);
        }
    }
}

// The result points into `targets_` and is valid until the next draw() clears the list.
const Interface::Target* Interface::hit(glm::vec2 p) const {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if (!it->rect.contains(p)) continue;
        return &*it;
    }
    return nullptr;
}

// The target's own button comes first, then the nearest one from its entity upwards. It may not be
// clickable; callers check that where it matters.
Button* Interface::buttonOf(const Target& t) {
    if (Button* b = t.button.get()) return b;
    for (Entity* e = t.entity.get(); e; e = e->parent()) {
        if (Button* b = e->get<Button>()) return b;
    }
    return nullptr;
}

// Goes from the front backwards, so of several matching buttons the last drawn wins, provided
// nothing covers its centre.
Button* Interface::keyButton(bool cancel) const {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        Button* b = it->button.get();
        if (!b || !(cancel ? b->isCancel : b->isDefault) || !b->clickable()) continue;
        const Target* top = hit(it->rect.centre());
        if (top && buttonOf(*top) == b) return b;
    }
    return nullptr;
}

Button* Interface::shortcutButton(std::string_view keyName) const {
    // Without this an empty name would match buttons that have no key set.
    if (keyName.empty()) return nullptr;
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        Button* b = it->button.get();
        if (!b || b->key != keyName || !b->clickable()) continue;
        const Target* top = hit(it->rect.centre());
        if (top && buttonOf(*top) == b) return b;
    }
    return nullptr;
}

// Climbs from the topmost target to the nearest active touch control, so a press on a picture
// inside a control finds the control. If that control has no recorded rectangle the search ends
// without a result.
std::optional<Interface::TouchHit> Interface::touchControlAt(glm::vec2 p) const {
    const Target* t = hit(p);
    if (!t) return std::nullopt;
    for (Entity* e = t->entity.get(); e; e = e->parent()) {
        TouchControl* c = e->get<TouchControl>();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto r = rectOf(*e);
        if (!r) return std::nullopt;
        return TouchHit{Ref<TouchControl>(c), *r};
    }
    return std::nullopt;
}

// Returns true when anything of the interface lies under the point, even a plain picture or a
// disabled button. The click itself waits for pointerUp().
bool Interface::pointerDown(glm::vec2 p) {
    const Target* t = hit(p);
    if (!t) return false;
    if (Slider* s = t->slider.get()) {
        if (s->isActiveAndEnabled()) {
            dragging_ = s;
            // Copied because `targets_` is rebuilt by each draw() while the drag goes on. The
            // slider moves to the pressed point at once.
            dragRect_ = t->rect;
            dragSlider(p);
        }
        return true;
    }
    // A picture inside a button presses the button.
    Button* b = buttonOf(*t);
    if (b && b->clickable()) pressed_ = b;
    return true;
}

void Interface::dragSlider(glm::vec2 p) {
    Slider* s = dragging_.get();
    if (!s) return;
    const float w = dragRect_.max.x - dragRect_.min.x;
    if (w <= 0) return;
    // With a track from x = 100 to 300, the pointer at 150 gives 0.25. Beyond the ends the value
    // stays at 0 or 1, and the height of the pointer plays no part.
    s->setValue(std::clamp((p.x - dragRect_.min.x) / w, 0.0f, 1.0f));
}

void Interface::pointerMove(glm::vec2 p) {
    if (dragging_) dragSlider(p);
}

void Interface::pointerUp(glm::vec2 p) {
    dragging_.reset();
    Button* b = pressed_.get();
    // Cleared before click(), so whatever the click sets off finds no press in progress.
    pressed_.reset();
    if (!b) return;
    // Released over the button it went down on: that is a click (sliding off cancels it).
    const Target* t = hit(p);
    if (t && buttonOf(*t) == b) b->click();
}

// The rectangle from the last draw(), or nothing for an entity that recorded none in it.
std::optional<PixelRect> Interface::rectOf(const Entity& e) const {
    auto it = rects_.find(keyOf(e));
    if (it == rects_.end()) return std::nullopt;
    return it->second;
}

}  // namespace cf::desktop
