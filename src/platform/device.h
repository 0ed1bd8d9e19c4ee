#pragma once
// The device and its render settings: vibration, opening pages, graphics quality, vertical sync,
// anti-aliasing, fog, full-screen movies; and the Light component whose intensity the game sets. The back
// key is the touch-input layer's (TouchInput::backKeyDown).
//
//   device().vibrate();
//   device().openUrl("https://example.org/privacy");
//   device().setQualityLevel(3);              // without applying expensive changes at once
//   device().fogDensity = 0.006f;
//   device().playFullScreenMovie("Brix.mp4");  // then wait until !device().moviePlaying()
//
// What goes outward is traced: "vibrate" (name ""), "url" (the address), "movie" (the file name).
// Installed as engine.addSystem<Device>() (headless) or engine.addSystem<Device>(Device::Mode::Desktop);
// device() returns the installed one, or an inert one that does nothing and opens nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/value.h"

namespace cf {

class Light : public Behaviour {
  public:
    CF_COMPONENT(Light);
    float intensity = 1;
    Color color;
    bool directional = false;  // lights the whole scene from one direction, as the sun does

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("intensity", intensity);
        d("color", color);
        d("directional", directional);
    }
};

class Device : public System {
  public:
    // Headless opens nothing and plays nothing: it only traces. Desktop hands pages to the system opener
    // and movies to the front end's player.
    enum class Mode { Headless, Desktop };
    static constexpr int kQualityLevels = 6;  // levels 0 to 5 of the engine's quality table
    static constexpr int kDefaultQualityLevel = 3;

    explicit Device(Mode mode = Mode::Headless);
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Mode mode() const { return mode_; }
    bool inert() const { return inert_; }

    void vibrate();

    // Opens a page in the system browser or the app store. Only http://, https://, mailto:, market:// and
    // itms-apps:// addresses with something after the scheme, and without spaces or control characters,
    // are opened; anything else is refused with a log line and false.
    bool openUrl(std::string_view address);
    // Empty when the address may be opened, else why not.
    static std::string refusalReason(std::string_view address);

    // Plain values the renderer reads. Fog belongs to the scene: every scene load sets it back to
    // defaultFogDensity, so a foggy level does not leave its fog to the next.
    int vSyncCount = 1;    // 0: off; n: every n-th vertical blank
    int antiAliasing = 0;  // samples
    float fogDensity = 0;
    float defaultFogDensity = 0;

    // Clamped to 0..kQualityLevels-1 (a level outside is logged). Expensive changes (such as re-creating
    // render targets for anti-aliasing) wait for a later moment unless asked for now.
    void setQualityLevel(int level, bool applyExpensiveChanges = false);
    int qualityLevel() const { return quality_; }
    bool expensiveChangesApplied() const { return expensiveApplied_; }

    // Plays a movie full screen on black, without controls. Headless, it lasts the file's length in real
    // time (with no movie folder it ends at once). A file that cannot be played (no player, a name that is
    // not a plain file name, a file missing from the movie folder or holding no movie) ends at once, with
    // a log line, and is not traced.
    void playFullScreenMovie(std::string file);
    bool moviePlaying() const { return moviePlaying_; }
    // The touch-input button whose press ends a playing movie: the window presses it for a tap, a click or
    // a key while a movie plays.
    static constexpr const char* kSkipMovie = "Skip Movie";
    // The movie ended, or a touch cancelled it (the front end calls this).
    void endMovie();
    // Desktop: starts playing a file (a path in the movie folder); false if it cannot.
    using MoviePlayer = std::function<bool(const std::string& path)>;
    void setMoviePlayer(MoviePlayer player) { moviePlayer_ = std::move(player); }
    // The desktop's touch layout editor (desktop/touch_editor.h): open, it lies over the whole screen and
    // takes every press, key and pad button until the player closes it; nothing reaches the game. An
    // options screen opens it here. Headless there is none: opening it returns false.
    struct TouchLayoutEditor {
        std::function<bool()> open;
        std::function<bool()> isOpen;
    };
    void setTouchLayoutEditor(TouchLayoutEditor editor) { touchLayoutEditor_ = std::move(editor); }
    bool openTouchLayoutEditor() { return touchLayoutEditor_.open && touchLayoutEditor_.open(); }
    bool touchLayoutEditorOpen() const { return touchLayoutEditor_.isOpen && touchLayoutEditor_.isOpen(); }
    // Where movie files are looked for; empty (the default) checks nothing.
    void setMovieFolder(std::string folder) { movieFolder_ = std::move(folder); }

    // The player's options screen (controls, look, display, language), which the window provides
    // (platform/desktop/options.h). Opening it is traced ("options"); headless there is none to open: a log
    // line says so and false.
    using OptionsScreen = std::function<bool()>;
    void setOptionsScreen(OptionsScreen open) { optionsScreen_ = std::move(open); }
    bool openOptions();

    void onSceneLoaded(int buildIndex) override;
    void onInput() override;       // ends a headless movie at its length
    void onEndOfFrame() override;  // reaps finished page openers

  private:
    struct InertTag {};
    explicit Device(InertTag);
    friend Device& device();
    void reapOpeners();

    Mode mode_ = Mode::Headless;
    bool inert_ = false;
    int quality_ = kDefaultQualityLevel;
    bool expensiveApplied_ = false;
    bool moviePlaying_ = false;
    double movieEnd_ = 0;  // headless: the real time the movie ends
    MoviePlayer moviePlayer_;
    TouchLayoutEditor touchLayoutEditor_;
    OptionsScreen optionsScreen_;
    std::string movieFolder_;
    std::vector<int> openers_;  // process ids of system openers not yet reaped
};

Device& device();

// A button's way to the options screen: scene data binds the button's click to this component's "open"
// (the settings dialog's and the pause dialog's Options buttons).
class OptionsButton : public Behaviour {
  public:
    CF_COMPONENT(OptionsButton);
    void open();
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d.op("open", &OptionsButton::open);
    }
};

// Starts the system opener ("xdg-open") with the address as its one argument, without a shell. Returns
// the child's process id, or -1 with a log line. The caller reaps it.
int spawnSystemOpener(const std::string& address);

}  // namespace cf
