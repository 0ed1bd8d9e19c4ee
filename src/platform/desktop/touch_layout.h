#pragma once
// Where the player put the on-screen touch controls: for each screen size class, each control's place (its
// centre as a share of the screen), its size (times the size the scene gives it) and its opacity. Kept in
// touch-layout.json in the save folder beside bindings.json, and written whole and atomically (a new file
// beside it, synced, then renamed over it), so a crash leaves the old layout or the new one, never half:
//
//   {
//     "regular": {"GP2/Fire": {"centre": [0.88, 0.3], "scale": 1.25, "opacity": 0.8}},
//     "compact": {}
//   }
//
// A control is named by its path below its canvas ("GP1/Joystick"). A control the file does not name
// stays where the scene puts it. The layout is the desktop's presentation only: the game's scene, its
// saved store and its state (what a recording's hashes cover) never see it; the window draws each control
// at its place and takes its touches there.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/layout.h"

namespace cf {
class Entity;
}

namespace cf::desktop {

// Screens by their shorter side in pixels: a phone's (under 600), a laptop's (under 1200), a large one.
// 800x480 is compact, 1280x720 and 1920x1080 regular, 2560x1440 large.
enum class ScreenClass { Compact, Regular, Large };
inline constexpr std::array<ScreenClass, 3> kScreenClasses = {ScreenClass::Compact, ScreenClass::Regular,
                                                              ScreenClass::Large};
ScreenClass screenClassOf(glm::vec2 screen);
std::string_view screenClassName(ScreenClass c);

inline constexpr float kMinControlScale = 0.5f, kMaxControlScale = 2.0f;
// Never invisible: a control that catches touches is always seen.
inline constexpr float kMinControlOpacity = 0.2f;

struct ControlPlace {
    glm::vec2 centre{0.5f};  // shares of the screen's width and height, from the lower left
    float scale = 1;
    float opacity = 1;
    friend bool operator==(const ControlPlace&, const ControlPlace&) = default;
};

inline constexpr std::string_view kTouchLayoutFileName = "touch-layout.json";

class TouchLayout {
  public:
    // Null when the control keeps the scene's place on screens of this class.
    const ControlPlace* find(ScreenClass c, std::string_view control) const;
    // Clamped: the centre to the screen, the scale and opacity to their ranges.
    void set(ScreenClass c, const std::string& control, ControlPlace place);
    // Every control of the class back where the scene puts it.
    void reset(ScreenClass c);
    bool empty(ScreenClass c) const { return places_[size_t(c)].empty(); }
    friend bool operator==(const TouchLayout&, const TouchLayout&) = default;

    std::string json() const;
    // On a problem: an empty layout, and `error` = "LABEL:LINE:COLUMN: what is wrong".
    static TouchLayout parse(std::string_view text, const std::string& label, std::string& error);
    // A missing file is no error (an empty layout).
    static TouchLayout load(const std::filesystem::path& file, std::string& error);
    // The whole file, atomically; false with the reason.
    bool save(const std::filesystem::path& file, std::string& error) const;

  private:
    std::array<std::map<std::string, ControlPlace, std::less<>>, 3> places_;
};

// The rectangle of a control that the scene lays out at `authored`, at `place` on `screen`: its size times
// the place's scale, its centre at the place, kept inside the screen.
LayoutRect placedRect(const ControlPlace& place, const LayoutRect& authored, glm::vec2 screen);
// The control's name: its path below its canvas ("GP2/Fire").
std::string touchControlName(const Entity& control);

// Moves each touch control of a laid-out screen (`elements`, as Layout lays them out) to its place, with
// everything laid out inside it (its count, its label), scaled alike. Returns each element's opacity
// factor (1 for what is no control's).
std::vector<float> applyTouchLayout(const TouchLayout& layout, std::vector<LaidOut>& elements,
                                    glm::vec2 screen);

}  // namespace cf::desktop
