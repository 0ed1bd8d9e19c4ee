/*
 * Lets a player drag, resize and fade the touch controls, storing each change in the layout under
 * the class of the current screen. view computes the rectangles of the handles and toolbar and
 * keeps a copy, against which the pointer methods test their hits, so what is pressed is what was
 * last laid out. A press starts a drag or arms a tool, moves edit the layout at once, and the
 * release ends the drag or runs the tool. The changed_ callback is told when a drag ends or a tool
 * has edited the layout, not on every move.
 */
#include "platform/desktop/touch_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/texts.h"

namespace cf::desktop {

namespace {

// The toolbar in units of the reference screen (1280x720), scaled as the cards are.
constexpr float kButtonW = 130, kStatusW = 180, kRowH = 52, kGap = 10, kHintH = 34, kPad = 12;
constexpr float kTopMargin = 24;
constexpr float kButtonText = 24, kHintText = 20;
constexpr float kGrip = 26;  // the corner square of the chosen handle
constexpr float kLabelMargin = 8;

// Steps down from the wanted size one pixel at a time until the text fits, stopping at 8 even if
// it is still too wide. Without a measure the rounded wanted size is used as it is.
int fitted(TextMeasure* measure, const std::string& text, float wanted, float width) {
    int px = std::max(8, int(std::lround(wanted)));
    if (!measure) return px;
    while (px > 8 && measure->width(text, px) > width) --px;
    return px;
}

}  // namespace

void TouchEditor::open() {
    open_ = true;
    drag_ = Drag::None;
    pressedTool_.reset();
    // No real screen has a negative size, so the next call of controls() cannot match this and
    // reads the list anew.
    controlsFor_ = {-1, -1};  // the content may have changed since: read again
}

void TouchEditor::close() {
    // Moves have already edited the layout, so a drag cut short by closing must still be reported.
    if (drag_ != Drag::None && changed_) changed_();
    open_ = false;
    drag_ = Drag::None;
    pressedTool_.reset();
}

const std::vector<TouchEditor::Control>& TouchEditor::controls(glm::vec2 screen) {
    if (screen != controlsFor_) {
        controlList_ = controls_ ? controls_(screen) : std::vector<Control>{};
        controlsFor_ = screen;
        // A new list may lack the chosen control; the choice then falls to the first one, or to
        // none if the list is empty. Pointers from control() point into this list and do not
        // outlive its replacement.
        if (!control(selected_)) selected_ = controlList_.empty() ? std::string() : controlList_.front().name;
    }
    return controlList_;
}

const TouchEditor::Control* TouchEditor::control(const std::string& name) const {
    for (const Control& c : controlList_) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

ControlPlace TouchEditor::placeOf(const Control& c) const {
    // A place stored for this class of screen wins. Otherwise the authored centre becomes a
    // fraction of the screen, so (640, 180) on 1280x720 gives (0.5, 0.25), with the default scale
    // and opacity.
    if (const ControlPlace* p = layout_.find(screenClassOf(screen_), c.name)) return *p;
    ControlPlace p;
    p.centre = c.authored.centre() / glm::max(screen_, glm::vec2(1.0f));
    return p;
}

void TouchEditor::change(const std::string& name, ControlPlace p) {
    const Control* c = control(name);
    if (!c) return;
    // What is kept is where the control is seen: a centre pushed past an edge is kept at the edge.
    const LayoutRect r = placedRect(p, c->authored, screen_);
    p.centre = r.centre() / glm::max(screen_, glm::vec2(1.0f));
    layout_.set(screenClassOf(screen_), name, p);
}

TouchEditor::View TouchEditor::view(glm::vec2 screen, TextMeasure* measure) {
    screen_ = glm::max(screen, glm::vec2(1.0f));
    View v;
    // The smaller ratio keeps the toolbar within both dimensions: 2560x1080 gives min(2, 1.5) =
    // 1.5.
    const float s = std::min(screen_.x / 1280.0f, screen_.y / 720.0f);
    v.scale = s;
    for (const Control& c : controls(screen_)) {
        View::Handle h;
        h.name = c.name;
        h.picture = c.picture;
        h.color = c.color;
        const ControlPlace p = placeOf(c);
        h.rect = placedRect(p, c.authored, screen_);
        h.opacity = p.opacity;
        h.selected = c.name == selected_;
        // The grip keeps at least 16 pixels on small screens, yet never more than half the
        // handle's width or height, so that part of the handle is left for moving: a handle 20
        // pixels wide has a grip of 10.
        const float g = std::min({std::max(16.0f, kGrip * s), h.rect.size().x / 2, h.rect.size().y / 2});
        h.grip = {h.rect.max - glm::vec2(g), h.rect.max};
        v.handles.push_back(std::move(h));
    }

    // The toolbar: a row of buttons with the chosen control's opacity among them, the hint under it, at the
    // top of the screen between its corners, where no control of a shooter's screen stands (the pause
    // button keeps its corner).
    const std::vector<std::pair<Tool, TextId>> row = {
        {Tool::Smaller, TextId::TouchSmaller}, {Tool::Larger, TextId::TouchLarger},
        {Tool::Fainter, TextId::TouchFainter}, {Tool::Bolder, TextId::TouchBolder},
        {Tool::Reset, TextId::TouchReset},     {Tool::Done, TextId::TouchDone}};
    // Six buttons and the status make seven items with six gaps: 780 + 180 + 60 = 1020 units. At
    // 1280x720 the row thus starts at x = 640 - 510 = 130, with its lower edge at y = 720 - 76 =
    // 644, y growing upward.
    const float total = (float(row.size()) * kButtonW + kStatusW + float(row.size()) * kGap) * s;
    const glm::vec2 mid = screen_ * 0.5f;
    const float rowBottom = screen_.y - (kTopMargin + kRowH) * s;
    float x = mid.x - total / 2;
    const Control* chosen = control(selected_);
    const ControlPlace chosenPlace = chosen ? placeOf(*chosen) : ControlPlace{};
    for (size_t i = 0; i < row.size(); ++i) {
        // Index 4 is Reset, so the status takes its room between Bolder and Reset and pushes the
        // rest of the row to the right.
        if (i == 4) {  // the opacity, beside its buttons
            v.status.rect = {{x, rowBottom}, {x + kStatusW * s, rowBottom + kRowH * s}};
            v.status.text = chosen ? fmt::format(fmt::runtime(text(TextId::TouchOpacity)),
                                                 int(std::lround(chosenPlace.opacity * 100)))
                                   : std::string();
            v.status.textPixels =
                fitted(measure, v.status.text, kButtonText * s, (kStatusW - 2 * kLabelMargin) * s);
            x += (kStatusW + kGap) * s;
        }
        View::Button b;
        b.tool = row[i].first;
        b.rect = {{x, rowBottom}, {x + kButtonW * s, rowBottom + kRowH * s}};
        b.label = std::string(text(row[i].second));
        b.textPixels = fitted(measure, b.label, kButtonText * s, (kButtonW - 2 * kLabelMargin) * s);
        switch (b.tool) {
            case Tool::Smaller:
                // The small tolerance here and below turns the button off at the limit even when
                // repeated steps have left a rounding error in the value.
                b.enabled = chosen && chosenPlace.scale > kMinControlScale + 1e-3f;
                break;
            case Tool::Larger:
                b.enabled = chosen && chosenPlace.scale < kMaxControlScale - 1e-3f;
                break;
            case Tool::Fainter:
                b.enabled = chosen && chosenPlace.opacity > kMinControlOpacity + 1e-3f;
                break;
            case Tool::Bolder:
                b.enabled = chosen && chosenPlace.opacity < 1 - 1e-3f;
                break;
            case Tool::Reset:
                b.enabled = !layout_.empty(screenClassOf(screen_));
                break;
            case Tool::Done:
                break;
        }
        v.buttons.push_back(std::move(b));
        x += (kButtonW + kGap) * s;
    }
    const float hintTop = rowBottom - kGap * s;
    v.hint.rect = {{mid.x - total / 2, hintTop - kHintH * s}, {mid.x + total / 2, hintTop}};
    v.hint.text = std::string(text(TextId::TouchEditorHint));
    v.hint.textPixels = fitted(measure, v.hint.text, kHintText * s, total - 2 * kLabelMargin * s);
    v.panel = {{mid.x - total / 2 - kPad * s, v.hint.rect.min.y - kPad * s},
               {mid.x + total / 2 + kPad * s, rowBottom + (kRowH + kPad) * s}};
    // Kept for the pointer methods, which have no layout of their own.
    last_ = v;
    return v;
}

void TouchEditor::pointerDown(glm::vec2 p) {
    if (!open_) return;
    // Before the first view there are no rectangles to hit, so one is laid out now.
    if (last_.buttons.empty()) view(screen_);
    pressedTool_.reset();
    for (const View::Button& b : last_.buttons) {
        if (b.rect.contains(p)) {
            // A disabled button still swallows the press, as does the panel around the buttons, so
            // that a control lying beneath is not grabbed by mistake.
            if (b.enabled) pressedTool_ = b.tool;
            return;
        }
    }
    if (last_.panel.contains(p)) return;
    // The chosen handle's corner first: it may lie over another handle.
    for (const View::Handle& h : last_.handles) {
        if (h.selected && h.grip.contains(p)) {
            const Control* c = control(h.name);
            if (!c) break;
            drag_ = Drag::Resize;
            dragged_ = h.name;
            // The floor of 4 pixels keeps the later division from blowing up when the grab is very
            // near the centre.
            grabDistance_ = std::max(4.0f, glm::length(p - h.rect.centre()));
            grabScale_ = placeOf(*c).scale;
            return;
        }
    }
    // Searched from the back, so where handles overlap the later one in the list is taken.
    for (auto it = last_.handles.rbegin(); it != last_.handles.rend(); ++it) {
        if (!it->rect.contains(p)) continue;
        selected_ = it->name;
        drag_ = Drag::Move;
        dragged_ = it->name;
        // Remembering where in the handle it was grabbed keeps it from jumping its centre to the
        // pointer on the first move.
        grabOffset_ = p - it->rect.centre();
        // The kept view is marked too, so the new choice's grip can be hit before the next view is
        // made.
        for (View::Handle& h : last_.handles) h.selected = h.name == selected_;
        return;
    }
}

void TouchEditor::pointerMove(glm::vec2 p) {
    if (!open_ || drag_ == Drag::None) return;
    const Control* c = control(dragged_);
    if (!c) return;
    ControlPlace place = placeOf(*c);
    if (drag_ == Drag::Move) {
        place.centre = (p - grabOffset_) / screen_;
    } else {
        const LayoutRect now = placedRect(place, c->authored, screen_);
        // Scales by the ratio of distances from the centre, against the scale at the grab, so
        // moves do not add up errors: grabbed at 50 pixels with scale 1, a pointer at 75 asks for
        // 1.5.
        place.scale = grabScale_ * glm::length(p - now.centre()) / grabDistance_;
    }
    change(dragged_, place);
}

void TouchEditor::pointerUp(glm::vec2 p) {
    if (!open_) return;
    if (drag_ != Drag::None) {
        // The release point counts as a last move, since it may differ from the last one reported.
        pointerMove(p);
        drag_ = Drag::None;
        if (changed_) changed_();
        return;
    }
    const std::optional<Tool> down = pressedTool_;
    pressedTool_.reset();
    if (!down) return;
    for (const View::Button& b : last_.buttons) {
        // The tool runs only if the release is on the button that was pressed; sliding off it
        // first cancels the press.
        if (b.tool == *down && b.rect.contains(p) && b.enabled) press(b.tool);
    }
}

void TouchEditor::press(Tool tool) {
    if (!open_) return;
    if (tool == Tool::Done) {
        close();
        return;
    }
    if (tool == Tool::Reset) {
        // Clears the places of this screen class only, and needs no chosen control, unlike the
        // tools below.
        layout_.reset(screenClassOf(screen_));
        if (changed_) changed_();
        return;
    }
    const Control* c = control(selected_);
    if (!c) return;
    ControlPlace p = placeOf(*c);
    switch (tool) {
        case Tool::Smaller:
            // Dividing by the factor that Larger multiplies by lets one step undo the other, as
            // long as no limit is met.
            p.scale /= kScaleStep;
            break;
        case Tool::Larger:
            p.scale *= kScaleStep;
            break;
        case Tool::Fainter:
            // Rounding to tenths keeps repeated steps from drifting: 0.7000001 becomes 0.7.
            p.opacity = std::round((p.opacity - kOpacityStep) * 10) / 10;
            break;
        case Tool::Bolder:
            p.opacity = std::round((p.opacity + kOpacityStep) * 10) / 10;
            break;
        default:
            break;
    }
    change(selected_, p);
    if (changed_) changed_();
}

}  // namespace cf::desktop
