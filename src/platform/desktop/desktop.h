#pragma once
// The desktop platform: an SDL2 window with an OpenGL ES 3.0 context, the renderer, the interface, input
// from keyboard, mouse, gamepads and touch, sound, and the simulated ad network on screen. Installed
// beside the headless set, through one function; game code cannot tell which set runs.
//
//   Engine engine;
//   std::string error;
//   DesktopFrontEnd* front = installDesktopServices(engine, services, {.contentDir = dir}, error);
//   if (!front) { report(error); ... }
//   while (!engine.quitRequested()) engine.frame(front->realDelta());
//
// This header includes no SDL or GL header: the program includes it as it is.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layout.h"
#include "platform/services.h"

namespace cf {

struct DesktopOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    // The command line gave the size or full screen: the options screen's saved ones (OptionKeys) wait
    // for the next run. Otherwise the window takes them at its first frame.
    bool sizeGiven = false;
    bool fullscreenGiven = false;
    // The on-screen touch controls; they also appear by themselves when the machine has a touch screen.
    bool touchControls = false;
    // Banners, icon ads and interstitial cards of the simulated ad network on screen (--ads simulated). Off,
    // they are still requested and traced but cover nothing; rewarded videos show as a card either way.
    bool displayAds = false;
    // Where the scene's pictures (pictures/NAME.png) and sound clips (sounds/NAME.wav) are.
    std::filesystem::path contentDir;
    // Where F12 writes its screenshots: screenshotFile when given, else a time-stamped file here.
    std::filesystem::path screenshotDir;
    std::filesystem::path screenshotFile;
    // No sound device even if one is there (tests, benchmarks).
    bool mute = false;
    // Positional sound through HRTF (for headphones): Auto lets OpenAL decide, on when it detects them.
    enum class Hrtf { Auto, On, Off };
    Hrtf hrtf = Hrtf::Auto;
    // The mix goes to this file (16-bit stereo WAV, each frame's real time of it) instead of a sound card.
    std::filesystem::path soundFile;
    // A replay plays in the window: what a person does there reaches nothing of the game (closing the
    // window still quits), since the recording's inputs drive it.
    bool replaying = false;
    // The template whose canvas holds the game's on-screen touch controls: the touch layout editor shows
    // them from it where the running scene has none (the menus).
    std::string touchControlsTemplate = "templates/gameplay/Shell";
};

class Button;

class DesktopFrontEnd {
  public:
    virtual ~DesktopFrontEnd() = default;
    // Seconds of real time since the last call (the engine caps what it uses); paces with vertical sync.
    virtual double realDelta() = 0;
    // The frame rendered next is also written to `file` as a PNG.
    virtual void requestScreenshot(std::filesystem::path file) = 0;
    // The last screenshot that could not be written says why here (empty when all went well).
    virtual const std::string& screenshotError() const = 0;
    // Where an interface element was drawn in the last frame, in window pixels from the top left
    // (x, y, width, height); nothing when it was not drawn. What a person (or a test) clicks.
    virtual std::optional<std::array<float, 4>> screenRectOf(const Entity& element) const = 0;
    // Window size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Seconds the last frame spent drawing (scene, effects, interface, overlays: our code and the GL calls
    // it makes, not the wait for the screen), and the part of it in the renderer's own code before any GL
    // call (the scene walk and the instance lists).
    virtual double lastRenderSeconds() const = 0;
    virtual double lastSceneWalkSeconds() const = 0;
    virtual size_t lastMeshCount() const = 0;
    // Seconds of the last frame by pass: world, shadows, effects (particles, weather, the weapon in hand,
    // screen overlays), interface (the HUD, the scene's canvases, the overlays). With pass timing on, each
    // pass waits for the GPU at its end so the split is true; it costs a little speed.
    virtual std::array<double, 4> lastPassSeconds() const = 0;
    virtual void setPassTiming(bool on) = 0;
    // Off draws every surface in its plain colour (a test compares the two).
    virtual void setTextures(bool on) = 0;
    // Off draws every entity with the scene's own shapes, the stand-ins of its model (a test compares the
    // two); the names of the models (content/models) drawn in the last frame.
    virtual void setModels(bool on) = 0;
    virtual std::vector<std::string> lastModelsDrawn() const = 0;
    // The HUD's crosshair in the last frame: the distance of its arms from the window's middle in pixels,
    // nothing when it was hidden (aiming down the sights, the game standing still, no player).
    virtual std::optional<float> lastCrosshairGap() const = 0;
    // Explosions the renderer has shown since the window opened, and the places of the last few.
    virtual uint64_t explosionsShown() const = 0;
    virtual std::vector<std::array<float, 3>> recentExplosionPlaces() const = 0;
    // The world-to-window transform of the last frame (window pixels from the top left; nothing when the
    // point is behind the camera or no camera drew).
    virtual std::optional<std::array<float, 2>> projectToWindow(std::array<float, 3> world) const = 0;
    // Samples per pixel the last frame was drawn with (0: straight onto the window, no anti-aliasing). It
    // follows Device::antiAliasing from the next frame on.
    virtual int lastFrameSamples() const = 0;
    // The options screen is open (platform/desktop/options.h): it takes every key and pad button.
    virtual bool optionsOpen() const = 0;

    // ---- the touch layout editor (touch_editor.h; also Device::openTouchLayoutEditor): over everything
    // until closed (its Done button, Escape, Enter, a pad's B or Back), every press going to it.
    virtual bool openTouchLayoutEditor() = 0;
    virtual void closeTouchLayoutEditor() = 0;
    virtual bool touchLayoutEditorOpen() const = 0;
    // In the last frame, in window pixels from the top left (x, y, width, height): each control's handle
    // by the control's name ("GP2/Fire"), and the editor's buttons by what they do ("smaller", "larger",
    // "fainter", "bolder", "reset", "done").
    using NamedRects = std::vector<std::pair<std::string, std::array<float, 4>>>;
    virtual NamedRects touchLayoutEditorHandles() const = 0;
    virtual NamedRects touchLayoutEditorButtons() const = 0;
    // Where the saved touch layout is kept (touch-layout.json in the save folder; empty without one).
    virtual std::filesystem::path touchLayoutFile() const = 0;

    // ---- a gamepad in the menus: the button its A presses now (null when none), drawn with a frame once
    // the pad moved or pressed in a menu.
    virtual const Button* gamepadFocus() const = 0;
    virtual bool gamepadFocusShown() const = 0;
};

// Opens the window and installs the desktop services on the engine: the window's input first (so what it
// writes is read in the same frame), then every headless service with the desktop device, then sound and
// the renderer. Null with the reason (no display, no OpenGL ES 3.0, no font covering Chinese) when the
// window cannot be had; the engine is then left as it was.
DesktopFrontEnd* installDesktopServices(Engine& engine, const ServiceOptions& services,
                                        const DesktopOptions& options, std::string& error);

// The window's font as a text measure (platform/layout.h), without a window: what the content check
// measures texts with. Null with the reason when no font covering Chinese is found.
std::unique_ptr<TextMeasure> openWindowFont(std::string& error);

// A display the window could open on (DISPLAY or WAYLAND_DISPLAY set): the program plays headless
// without one.
bool desktopDisplayAvailable();

}  // namespace cf
