/*
 * Lays canvases out at three screen sizes and looks for faults in how texts, buttons and pictures
 * sit on them. For each size `LayoutChecker` builds one layout with inactive elements included,
 * measures its texts, and only then checks screens, since the checks compare elements with each
 * other. `ink_` and `lines_` are keyed by index into the current layout and last for one size; the
 * wrapping cache and the set of reported faults last for the whole run.
 */
#include "app/layout_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/language.h"
#include "platform/layout.h"
#include "platform/ui.h"

namespace cf {

namespace {

// A fault present at several sizes is reported once, so its message names the first of these that
// shows it.
constexpr glm::vec2 kSizes[] = {{800, 480}, {1280, 720}, {2560, 1440}};

// Marks that close a phrase: a line of Chinese text never starts with one.
constexpr std::string_view kClosing[] = {"、", "。", "，", "．", "！", "？", "：", "；", "）", "］", "｝",
                                         "」", "』", "】", "〉", "》", "〕", "〗", "”",  "’",  "…",  "・"};

// The marks take several bytes in UTF-8, so whole prefixes are compared, not single `char`s. An
// empty line matches nothing, and the result points into `kClosing`, so it outlives `line`.
std::string_view closingMarkAtStart(std::string_view line) {
    for (std::string_view mark : kClosing) {
        if (line.substr(0, mark.size()) == mark) return mark;
    }
    return {};
}

std::string sizeName(glm::vec2 s) {
    return fmt::format("{:.0f}x{:.0f}", s.x, s.y);
}

// A text as written in a message: the start of it, on one line.
std::string shortText(const std::string& s) {
    std::string out;
    size_t chars = 0;
    // `out` gets one byte per byte of `s`, so its size is also the position reached in `s`. The
    // loop stops after the first byte of the 16th character: with three-byte characters that is 15
    // * 3 + 1 = 46 bytes, and the loop below adds the other two.
    for (size_t i = 0; i < s.size() && chars < 16; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) ++chars;
        out += s[i] == '\n' ? ' ' : s[i];
    }
    while (out.size() < s.size() && (static_cast<unsigned char>(s[out.size()]) & 0xC0) == 0x80)
        out += s[out.size()];
    return out.size() < s.size() ? "\"" + out + "…\"" : "\"" + out + "\"";
}

class LayoutChecker {
  public:
    using PictureSize = std::function<std::optional<glm::vec2>(const std::string&)>;
    LayoutChecker(TextMeasure* measure, const PictureSize& pictureSize,
                  const std::function<void(const std::string&, const std::string&)>& fault)
        : measure_(measure), pictureSize_(pictureSize), fault_(fault) {}

    void run(const Engine& engine) {
        const Layout::Shown all = [](const Entity&) { return true; };
        run(Layout::sceneCanvases(engine, all));
    }
    void run(const std::vector<const Canvas*>& canvases) {
        // Inactive elements must be laid out too, since `checkScreen` takes them as roots;
        // `shownWith` does the filtering.
        const Layout::Shown all = [](const Entity&) { return true; };
        for (glm::vec2 size : kSizes) {
            layout_ = Layout::of(canvases, size, all);
            ink_.clear();
            lines_.clear();
            const auto& els = layout_.elements();
            for (size_t i = 0; i < els.size(); ++i) measureText(int(i));
            for (size_t i = 0; i < els.size(); ++i) {
                const LaidOut& el = els[i];
                // The scene as it starts (each canvas), and each element that starts inactive.
                if (el.parent < 0 || !el.entity->activeSelf()) checkScreen(int(i));
            }
        }
    }

  private:
    void report(const LaidOut& el, const std::string& kind, const std::string& what) {
        const std::string path = el.entity->path();
        // The key leaves out `what`, which may name the screen size, so the same fault at a larger
        // size is dropped. Overlaps put the other element's path into `kind`, so one element over
        // two others gives two reports.
        if (reported_.insert({path, kind}).second) fault_(path, what);
    }

    // The lines of each text and where they are drawn (centred in the box, as the window draws them).
    void measureText(int i) {
        const LaidOut& el = layout_.elements()[size_t(i)];
        if (!el.text || el.text->color.a <= 0.003f) return;
        const int px = el.textPixels(el.text->fontSize);
        const float wrap = std::max(0.0f, float(int(el.rect.size().x)));
        glm::vec2 block;
        if (measure_) {
            // The text as the player reads it, in the language in use.
            const std::string shown = texts().shown(el.text->text);
            // The same words can wrap differently at each screen size, so font pixels and width
            // belong to the key.
            auto key = std::make_tuple(shown, px, wrap);
            auto it = wrapped_.find(key);
            if (it == wrapped_.end()) {
                std::vector<std::string> lines = wrapText(shown, px, wrap, *measure_);
                const glm::vec2 b = textBlockSize(lines, px, *measure_);
                it = wrapped_.emplace(key, std::make_pair(std::move(lines), b)).first;
            }
            lines_[i] = it->second.first;
            block = it->second.second;
        } else {
            // `lines_` gets no entry here, so `checkText` skips the text, but this square still
            // takes part in overlap checks.
            block = glm::min(el.rect.size(), glm::vec2(float(px)));  // unmeasured: a square of its size
        }
        // A block larger than its box sticks out evenly on both sides: 140 pixels of text in a box
        // from 0 to 100 give ink from -20 to 120.
        const glm::vec2 c = el.rect.centre();
        ink_[i] = LayoutRect{c - block * 0.5f, c + block * 0.5f};
    }

    bool draws(const LaidOut& el) const {
        return el.alpha > 0.003f || el.slider || (el.text && el.text->color.a > 0.003f);
    }

    // The elements shown when element `root` is: it, and what under it is active.
    std::vector<int> shownWith(int root) const {
        const auto& els = layout_.elements();
        std::vector<int> out{root};
        std::vector<bool> in(els.size(), false);
        in[size_t(root)] = true;
        // Relies on depth-first order, a parent before its children: the first element outside
        // `root` ends the subtree. An active child of an inactive parent stays out because that
        // parent was never marked in `in`; `root` is taken whether active or not.
        for (size_t j = size_t(root) + 1; j < els.size(); ++j) {
            const int p = els[j].parent;
            if (p < 0 || !layout_.within(int(j), root)) break;
            if (in[size_t(p)] && els[j].entity->activeSelf()) {
                in[j] = true;
                out.push_back(int(j));
            }
        }
        return out;
    }

    // Only elements under `root` are compared, so a dialog that starts inactive is not tested
    // against the page behind it.
    void checkScreen(int root) {
        const auto& els = layout_.elements();
        const glm::vec2 size = layout_.screen();
        const LayoutRect screen{{0, 0}, size};
        const std::vector<int> shown = shownWith(root);
        std::vector<int> boxes;  // texts and buttons, for overlaps
        for (int i : shown) {
            const LaidOut& el = els[size_t(i)];
            if (draws(el) && el.ownRect && !el.rect.inside(screen))
                report(el, "off", fmt::format("off the screen at {}", sizeName(size)));
            if (el.image && el.alpha > 0.003f && el.ownRect) checkShape(el);
            if (auto it = ink_.find(i); it != ink_.end()) {
                checkText(i, size);
                boxes.push_back(i);
            } else if (el.button && (el.image || el.buttonQuad)) {
                boxes.push_back(i);
            }
        }
        for (size_t a = 0; a < boxes.size(); ++a) {
            // Each pair is taken once, with `j` the later element in layout order; that one gets
            // the report.
            for (size_t b = a + 1; b < boxes.size(); ++b) {
                const int i = boxes[a], j = boxes[b];
                // A picture is a background of what lies in it; a text is not: what lies on it covers it.
                if (layout_.within(j, i) && !ink_.count(i)) continue;
                if (layout_.within(i, j) && !ink_.count(j)) continue;
                // Two texts of one button, or a text and a button it does not belong to; unless what j
                // stands on hides i there (a screen drawn over another).
                if (box(i).overlaps(box(j), 1.0f) && !hiddenUnder(i, j)) {
                    const LaidOut& later = els[size_t(j)];
                    report(later, "overlap " + els[size_t(i)].entity->path(),
                           fmt::format("overlaps {} at {}", els[size_t(i)].entity->path(), sizeName(size)));
                }
            }
        }
        // A picture inside a button over the button's own text.
        for (int b : shown) {
            // `boxes` holds only texts and buttons, so a plain picture needs this pass of its own.
            // Text under the picture itself is left out, as the picture is its background, and so
            // is text whose `pressedBy` differs from the picture's.
            if (!els[size_t(b)].button) continue;
            for (int icon : shown) {
                const LaidOut& ic = els[size_t(icon)];
                if (icon == b || !ic.image || ic.alpha <= 0.003f || !layout_.within(icon, b)) continue;
                for (int t : shown) {
                    if (!ink_.count(t) || !layout_.within(t, b) || layout_.within(t, icon) ||
                        layout_.pressedBy(icon) != layout_.pressedBy(t))
                        continue;
                    if (ic.rect.overlaps(ink_.at(t), 1.0f))
                        report(ic, "icon",
                               fmt::format("covers the text of its button at {}", sizeName(size)));
                }
            }
        }
    }

    // Climbs from `j`'s parent to the first ancestor shared with `i`, looking for a mostly opaque
    // element that comes after `i`. It needs to cover only the area the two boxes share: if `i`
    // spans 0 to 100 across and `j` 60 to 200, a panel over 60 to 100 is wide enough.
    bool hiddenUnder(int i, int j) const {
        const auto& els = layout_.elements();
        const LayoutRect a = box(i), b = box(j);
        const LayoutRect both{glm::max(a.min, b.min), glm::min(a.max, b.max)};
        for (int k = els[size_t(j)].parent; k >= 0 && !layout_.within(i, k); k = els[size_t(k)].parent) {
            if (k > i && els[size_t(k)].alpha > 0.5f && both.inside(els[size_t(k)].rect, 0.0f)) return true;
        }
        return false;
    }

    // A square picture is an icon: drawn much wider than tall (or the other way) it turns into an ellipse.
    void checkShape(const LaidOut& el) {
        const std::string& name = el.image->picture.name;
        if (name.empty() || !pictureSize_) return;
        const std::optional<glm::vec2> px = pictureSize_(name);
        if (!px || px->x <= 0 || px->y <= 0) return;
        const float own = px->x / px->y;
        const glm::vec2 drawn = el.rect.size();
        if (own < 0.9f || own > 1.1f || drawn.x <= 0 || drawn.y <= 0) return;
        const float ratio = drawn.x / drawn.y;
        // 0.8 is 1 / 1.25, so both directions get the same tolerance: a 64x64 picture drawn 120x90
        // has ratio 1.33 and is reported, one drawn 100x90 has 1.11 and passes.
        if (ratio > 1.25f || ratio < 0.8f)
            report(el, "shape",
                   fmt::format(
                       "picture {} ({:.0f}x{:.0f}) is drawn out of its shape, {:.0f}x{:.0f} canvas units",
                       name, px->x, px->y, drawn.x / el.scale, drawn.y / el.scale));
    }

    // Text counts by its ink, so the empty margin of a wide box around a short label may cross a
    // neighbour without a fault.
    LayoutRect box(int i) const {
        auto it = ink_.find(i);
        return it != ink_.end() ? it->second : layout_.elements()[size_t(i)].rect;
    }

    void checkText(int i, glm::vec2 size) {
        const LaidOut& el = layout_.elements()[size_t(i)];
        auto it = lines_.find(i);
        if (it == lines_.end()) return;
        const glm::vec2 need = ink_.at(i).size(), have = el.rect.size();
        // Up to one pixel too much is let through: 101 pixels pass in a box of 100, 102 are
        // reported.
        if (need.x > have.x + 1 || need.y > have.y + 1)
            report(
                el, "fit",
                fmt::format("text {} does not fit its box at {} (it needs {:.0f}x{:.0f} pixels, the box is "
                            "{:.0f}x{:.0f})",
                            shortText(texts().shown(el.text->text)), sizeName(size), need.x, need.y, have.x,
                            have.y));
        const std::vector<std::string>& lines = it->second;
        // Starts at the second line, as the first begins where the text itself does, not at a
        // break.
        for (size_t k = 1; k < lines.size(); ++k) {
            if (std::string_view mark = closingMarkAtStart(lines[k]); !mark.empty()) {
                report(el, "mark",
                       fmt::format("a line of text {} starts with \"{}\" at {}",
                                   shortText(texts().shown(el.text->text)), mark, sizeName(size)));
                break;
            }
        }
    }

    TextMeasure* measure_;
    // Held by reference, like `fault_`: the caller's functions must outlive the checker, which
    // `checkLayout` uses within one expression.
    const PictureSize& pictureSize_;
    const std::function<void(const std::string&, const std::string&)>& fault_;
    Layout layout_;
    std::map<int, LayoutRect> ink_;
    std::map<int, std::vector<std::string>> lines_;
    std::map<std::tuple<std::string, int, float>, std::pair<std::vector<std::string>, glm::vec2>> wrapped_;
    std::set<std::pair<std::string, std::string>> reported_;
};

}  // namespace

void checkLayout(const Engine& engine, TextMeasure* measure,
                 const std::function<std::optional<glm::vec2>(const std::string& picture)>& pictureSize,
                 const std::function<void(const std::string& path, const std::string& what)>& fault) {
    LayoutChecker(measure, pictureSize, fault).run(engine);
}

void checkLayout(const std::vector<const Canvas*>& canvases, TextMeasure* measure,
                 const std::function<std::optional<glm::vec2>(const std::string& picture)>& pictureSize,
                 const std::function<void(const std::string& path, const std::string& what)>& fault) {
    LayoutChecker(measure, pictureSize, fault).run(canvases);
}

}  // namespace cf
