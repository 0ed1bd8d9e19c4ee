/*
 * Computes where each interface element lands on a screen, and answers what a press hits and what
 * a player can see. Canvases are collected from the scene, put in drawing order, and each is
 * walked by lay(), which places an entity in its parent's rectangle and appends it before its
 * children. That order carries the rest: a later element is on top, and an element's contents
 * follow it without a gap, which hit() and visible() rely on. Text wrapping stands apart and
 * depends only on a TextMeasure.
 */
#include "platform/layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/ui.h"

namespace cf {

namespace {

// A disabled canvas counts as well, so a canvas inside a disabled one is not drawn on its own.
bool hasCanvasAbove(const Entity& e) {
    for (const Entity* p = e.parent(); p; p = p->parent()) {
        if (p->get<Canvas>()) return true;
    }
    return false;
}

// How the renderer dims a button that cannot be pressed (its own picture or quad).
float buttonAlpha(const Button* b) {
    // Only an enabled button dims; a null or disabled one leaves the picture at its full alpha.
    return b && b->enabled() && !b->interactable ? 0.7f : 1.0f;
}

// ---- text

// One character of UTF-8 at `at` (its code point), advancing `at`; malformed bytes count as one each.
char32_t nextCodePoint(std::string_view s, size_t& at) {
    const auto c = static_cast<unsigned char>(s[at]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A character cut off by the end is taken as one byte, so neither the loop nor `at` runs past
    // the string.
    if (at + size_t(len) > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[at + size_t(k)]) & 0x3F);
    at += size_t(len);
    return cp;
}

// Chinese and Japanese text breaks between any two characters.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

}  // namespace

// Each paragraph between line breaks yields at least one line, so an empty text gives one empty
// line and a blank line keeps its height. Within a paragraph, units are added to `line` for as
// long as the measured whole still fits.
std::vector<std::string> wrapText(std::string_view text, int pixelSize, float wrapWidth,
                                  TextMeasure& measure) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (true) {
        const size_t nl = text.find('\n', from);
        const std::string_view para = text.substr(from, nl == std::string_view::npos ? text.npos : nl - from);
        if (wrapWidth <= 0) {
            lines.emplace_back(para);
        } else {
            // Units: a Chinese character, a word, or a run of spaces.
            std::string line, spaces;
            auto fits = [&](const std::string& s) { return measure.width(s, pixelSize) <= wrapWidth; };
            auto place = [&](std::string_view unit, bool isWord) {
                if (!line.empty()) {
                    // The whole trial line is measured, not the sum of its pieces. The pending
                    // spaces are cleared whether it fits or not, which drops them where the line
                    // breaks.
                    std::string trial = line + spaces + std::string(unit);
                    spaces.clear();
                    if (fits(trial)) {
                        line = std::move(trial);
                        return;
                    }
                    lines.push_back(std::move(line));
                    // A moved-from string has unspecified contents, so it is cleared before it is
                    // used again.
                    line.clear();
                }
                spaces.clear();
                // A single Chinese character cannot be split, so it gets a line even when it is
                // wider than the box.
                if (!isWord || fits(std::string(unit))) {
                    line = std::string(unit);
                    return;
                }
                // A word wider than the box: broken where it leaves it.
                for (size_t at = 0; at < unit.size();) {
                    const size_t start = at;
                    nextCodePoint(unit, at);
                    const std::string ch(unit.substr(start, at - start));
                    // An empty line takes a character whatever its width, so even the narrowest
                    // box makes progress. The tail stays in `line`, and the next unit may join it.
                    if (line.empty() || fits(line + ch)) {
                        line += ch;
                    } else {
                        lines.push_back(std::move(line));
                        line = ch;
                    }
                }
            };
            size_t at = 0, wordStart = std::string_view::npos;
            while (at < para.size()) {
                const size_t start = at;
                const char32_t c = nextCodePoint(para, at);
                const bool space = c == ' ' || c == '\t';
                // The open word ends here and is placed before the space or character after it is
                // handled: in "abc任" the word "abc" goes in first, then 任 as a unit of its own.
                if ((space || breaksAround(c)) && wordStart != std::string_view::npos) {
                    place(para.substr(wordStart, start - wordStart), true);
                    wordStart = std::string_view::npos;
                }
                if (space) {
                    // Spaces are held back until another unit follows, so those at the start or
                    // end of a paragraph disappear.
                    if (!line.empty()) spaces += para.substr(start, at - start);
                } else if (breaksAround(c)) {
                    place(para.substr(start, at - start), false);
                } else if (wordStart == std::string_view::npos) {
                    wordStart = start;
                }
            }
            // A word that runs to the end of the paragraph has no separator to place it, so it is
            // placed here.
            if (wordStart != std::string_view::npos) place(para.substr(wordStart), true);
            lines.push_back(std::move(line));
        }
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    return lines;
}

glm::vec2 textBlockSize(const std::vector<std::string>& lines, int pixelSize, TextMeasure& measure) {
    // Also keeps size() - 1 below from wrapping. With a line height of 20 and a skip of 24, three
    // lines are 20 + 2 * 24 = 68 high.
    if (lines.empty()) return {0, 0};
    float w = 0;
    for (const std::string& l : lines) w = std::max(w, measure.width(l, pixelSize));
    return {w, measure.lineHeight(pixelSize) + float(lines.size() - 1) * measure.lineSkip(pixelSize)};
}

// ---- layout

int LaidOut::textPixels(float fontSize) const {
    // Rounded to whole pixels and never below 4: 24 units at scale 0.5 give 12, while 6 units give
    // 3 and become 4.
    return std::max(4, int(std::lround(fontSize * scale)));
}

std::vector<const Canvas*> Layout::drawOrder(const std::vector<const Canvas*>& sceneOrder) {
    std::vector<const Canvas*> order;
    for (const Canvas* c : sceneOrder) {
        if (!hasCanvasAbove(c->entity()) && c->drawsThroughCamera()) order.push_back(c);
    }
    for (const Canvas* c : sceneOrder) {
        if (!hasCanvasAbove(c->entity()) && !c->drawsThroughCamera()) order.push_back(c);
    }
    return order;
}

std::vector<const Canvas*> Layout::sceneCanvases(const Engine& engine, const Shown& shown) {
    std::vector<const Canvas*> canvases;
    std::vector<const Entity*> stack;
    const std::vector<Entity*> roots = engine.roots();
    // Roots and children are pushed in reverse, so the stack hands them back in scene order, each
    // parent before its children.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const Entity* e = stack.back();
        stack.pop_back();
        // Skips the whole subtree. When `shown` is given it replaces the active flag, so it can
        // bring in an inactive entity.
        if (shown ? !shown(*e) : !e->activeSelf()) continue;
        if (const Canvas* c = e->get<Canvas>(); c && c->enabled() && !hasCanvasAbove(*e))
            canvases.push_back(c);
        const auto& kids = e->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return canvases;
}

Layout Layout::of(const std::vector<const Canvas*>& canvases, glm::vec2 screen, const Shown& shown) {
    Layout out;
    out.screen_ = screen;
    for (const Canvas* c : drawOrder(canvases)) {
        // The reference is held to at least 1 to avoid dividing by zero. The smaller ratio is used
        // so the reference area fits both ways: 1920x1080 on a 1280x960 screen gives min(0.667,
        // 0.889) = 0.667. The canvas itself still spans the whole screen.
        const glm::vec2 ref = glm::max(c->referenceResolution, glm::vec2(1.0f));
        const float scale = std::min(screen.x / ref.x, screen.y / ref.y);
        out.lay(c->entity(), c, -1, {{0, 0}, screen}, scale, shown);
    }
    return out;
}

Layout Layout::ofEngine(const Engine& engine, glm::vec2 screen, const Shown& shown) {
    return of(sceneCanvases(engine, shown), screen, shown);
}

// `rect` is the parent's rectangle, and an entity without a UITransform keeps it as its own. An
// entity that is not shown returns before anything is appended, so its children are left out too.
void Layout::lay(const Entity& e, const Canvas* canvas, int parent, LayoutRect rect, float scale,
                 const Shown& shown) {
    if (shown ? !shown(e) : !e.activeSelf()) return;
    LaidOut el;
    el.entity = &e;
    el.canvas = canvas;
    el.parent = parent;
    el.scale = scale;
    el.rect = rect;
    // The anchor is a point of the parent's rectangle, the pivot the point of this one that sits there.
    if (const auto* t = e.get<UITransform>()) {
        // In a 1280x720 parent at scale 1, a 200x100 element with anchor and pivot (0.5, 0.5) and
        // position (0, 50) has its pivot at (640, 410) and so covers (540, 360) to (740, 460).
        const glm::vec2 size = t->size * scale;
        const glm::vec2 anchorAt = rect.min + (rect.max - rect.min) * t->anchor;
        const glm::vec2 pivotAt = anchorAt + t->anchoredPosition * scale;
        el.rect.min = pivotAt - size * t->pivot;
        el.rect.max = el.rect.min + size;
        el.ownRect = true;
    }
    el.button = e.get<Button>();
    if (const Image* img = e.get<Image>(); img && img->enabled()) {
        el.image = img;
        el.alpha = img->color.a * buttonAlpha(el.button);
    } else if (el.button && el.button->enabled() && el.ownRect) {
        // A button with no picture of its own shows a plain quad (one without a rectangle of its own is a
        // stand-in that fills its parent: only its texts show).
        el.buttonQuad = true;
        // A button that cannot be pressed comes to 0.9 * 0.7 = 0.63, still above the one half at
        // which visible() counts it as covering.
        el.alpha = 0.9f * buttonAlpha(el.button);
    }
    if (const Slider* s = e.get<Slider>(); s && s->enabled()) el.slider = s;
    if (const Text* t = e.get<Text>(); t && t->enabled() && !t->text.empty()) el.text = t;
    // Children are given an index and not a pointer, because elements_ may reallocate as they are
    // appended.
    const int self = int(elements_.size());
    const LayoutRect own = el.rect;
    elements_.push_back(el);
    for (const Entity* child : e.children()) lay(*child, canvas, self, own, scale, shown);
}

int Layout::indexOf(const Entity& e) const {
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i].entity == &e) return int(i);
    }
    return -1;
}

// The pointer leads into elements_, so it is good only as long as this layout is.
const LaidOut* Layout::find(const Entity& e) const {
    const int i = indexOf(e);
    return i < 0 ? nullptr : &elements_[size_t(i)];
}

// Walks from the last drawn to the first. Alpha plays no part, so a fully transparent picture
// still takes the press.
const LaidOut* Layout::hit(glm::vec2 p) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (it->target() && it->rect.contains(p)) return &*it;
    }
    return nullptr;
}

// Follows the parent links up to -1. An element is within itself, and a negative `inner` is within
// nothing.
bool Layout::within(int inner, int outer) const {
    for (int i = inner; i >= 0; i = elements_[size_t(i)].parent) {
        if (i == outer) return true;
    }
    return false;
}

// A disabled or non-interactable button is returned as well; the caller has to check its state.
const Button* Layout::pressedBy(int i) const {
    for (; i >= 0; i = elements_[size_t(i)].parent) {
        if (const Button* b = elements_[size_t(i)].button) return b;
    }
    return nullptr;
}

// The tests run from the broadest to the narrowest and the first to fail gives the reason. `why`
// is left untouched when the result is true.
bool Layout::visible(const Entity& e, std::string* why) const {
    auto no = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const int i = indexOf(e);
    // Being laid out is not enough: a closed dialog brought in through `shown` has an index but is
    // still inactive in the scene.
    if (i < 0 || !e.activeInHierarchy())
        return no("not drawn (it or a parent is inactive, or no canvas shows it)");
    const LaidOut& el = elements_[size_t(i)];
    const LayoutRect screen{{0, 0}, screen_};
    if (!el.rect.inside(screen))
        return no(
            fmt::format("its rectangle ({:.0f}, {:.0f})-({:.0f}, {:.0f}) leaves the {:.0f}x{:.0f} screen",
                        el.rect.min.x, el.rect.min.y, el.rect.max.x, el.rect.max.y, screen_.x, screen_.y));
    bool shows = false;
    for (size_t j = size_t(i); j < elements_.size() && !shows; ++j) {
        // The contents directly follow their element, so the first one outside it ends the search.
        if (j != size_t(i) && !within(int(j), i)) break;
        const LaidOut& d = elements_[j];
        shows = d.alpha > 0.003f || (d.text && d.text->color.a > 0.003f);
    }
    if (!shows) return no("fully transparent");
    const glm::vec2 c = el.rect.centre();
    for (size_t j = size_t(i) + 1; j < elements_.size(); ++j) {
        const LaidOut& over = elements_[j];
        // Only pictures and button quads cover, since `alpha` does not include text, and only the
        // centre point is tested: an element hidden everywhere else still passes.
        if (over.alpha > 0.5f && over.rect.contains(c) && !within(int(j), i))
            return no(
                fmt::format("covered at its centre by {} (alpha {:.2f})", over.entity->path(), over.alpha));
    }
    return true;
}

}  // namespace cf
