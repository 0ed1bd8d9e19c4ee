// The desktop front end: the window and its GL context, the events of keyboard, mouse, gamepads and touch
// written into the touch-input layer through the binding table, the lifecycle, and the frame on screen.
#include <SDL.h>
#include <SDL_image.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/desktop/access.h"
#include "platform/desktop/bindings.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/gl.h"
#include "platform/desktop/gpu.h"
#include "platform/desktop/hud.h"
#include "platform/desktop/interface.h"
#include "platform/desktop/nav_overlay.h"
#include "platform/desktop/options.h"
#include "platform/desktop/overlays.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/sound.h"
#include "platform/desktop/texts.h"
#include "platform/desktop/touch_editor.h"
#include "platform/desktop/touch_layout.h"
#include "platform/device.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/input_tap.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/movie.h"
#include "platform/option_keys.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "platform/touch_control.h"
#include "platform/ui.h"

namespace cf {

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;

// Keys push the movement stick to this length (past the dead zone, short of the sprint edge) and to its
// full length while the sprint modifier is held.
constexpr float kWalkingLength = 0.9f;
constexpr double kBindingNoticeSeconds = 8.0;
// The pointer's own finger, when the mouse plays the on-screen controls (--touch-controls).
constexpr uint64_t kMouseFinger = ~uint64_t(0);
// A stick steps a menu's focus once it is pushed past the first length and again only once it came back
// under the second.
constexpr float kStickStep = 0.6f, kStickRest = 0.35f;

// The names match the keys of Bindings::mouseButtons and also form the source names, such as
// "mouse Left". Other buttons give "", which the bindings parser does not accept as a name, so the
// lookup finds nothing.
const char* mouseButtonName(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return "Left";
        case SDL_BUTTON_MIDDLE:
            return "Middle";
        case SDL_BUTTON_RIGHT:
            return "Right";
        case SDL_BUTTON_X1:
            return "X1";
        case SDL_BUTTON_X2:
            return "X2";
        default:
            return "";
    }
}

// Anti-aliasing: the frame is drawn into a multisampled buffer of the window's size and resolved onto the
// window, so the device's setting (samples; below 2 is none) takes effect on the next frame whenever the game
// changes it, with no new context and nothing to remember between runs. A count the driver cannot have is
// lowered to its maximum; a buffer it refuses is logged once per setting and the frame goes straight on.
class MultisampleTarget {
  public:
    MultisampleTarget() = default;
    // The object owns its GL names and deletes them in release(); a copy would delete the same
    // names a second time.
    MultisampleTarget(const MultisampleTarget&) = delete;
    MultisampleTarget& operator=(const MultisampleTarget&) = delete;
    // Window's destructor has already released the buffer while the context was alive, so this
    // call then finds nothing held and makes no GL call.
    ~MultisampleTarget() { release(); }

    // Binds the buffer for this frame's drawing; false draws onto the window itself.
    bool begin(int wanted, int width, int height) {
        // Turning the setting off also forgets the refusal, so turning the same count on again
        // makes a new attempt.
        if (wanted < 2) {
            release();
            refused_ = 0;
            return false;
        }
        // A refused count is not tried again every frame. If 4 was refused, 4 keeps returning
        // false here, while a change to 2 goes on to a new attempt.
        if (wanted == refused_) return false;
        // The comparison uses the count asked for, not the one granted: a request for 16 lowered
        // to 4 still matches 16 next frame and keeps its buffer. A new size or setting rebuilds
        // it.
        if (fbo_ && wanted == wanted_ && width == width_ && height == height_) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            return true;
        }
        // Besides freeing the old buffer this binds the window's framebuffer again, which the
        // GL_BACK queries below depend on.
        release();
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        const int samples = std::min(wanted, int(most));
        if (samples < 2)
            return refuse(wanted, fmt::format("the driver has no multisampling (at most {})", most));
        // The resolve copies only between equal formats: the buffer takes the window's.
        GLint red = 8, alpha = 0;
        // A query that fails leaves its variable alone, so the starting values then stand: 8 bits
        // of red and no alpha.
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                              &red);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                              &alpha);
        // Red 5 gives GL_RGB565, red 8 with alpha 8 gives GL_RGBA8, and red 8 with alpha 0 gives
        // GL_RGB8.
        const GLenum format = red < 8 ? GL_RGB565 : alpha > 0 ? GL_RGBA8 : GL_RGB8;
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        // Depth takes the same sample count as colour, because a framebuffer whose attachments
        // differ in samples is incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        GLint got = 0;
        // The driver may grant more samples than requested, and samples() reports the real number.
        // The query reads the bound renderbuffer, so it has to run before the unbinding below.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Deletes the partial buffer and binds the window again, so the drawing that follows a
            // false return lands on the window.
            release();
            return refuse(wanted, fmt::format("the driver refused a {}-sample buffer", samples));
        }
        // Recorded only after success; these values decide whether the next begin() can reuse the
        // buffer, and resolve() takes its rectangle from them.
        wanted_ = wanted;
        width_ = width;
        height_ = height;
        samples_ = int(got);
        return true;
    }
    // Onto the window, whose picture the screenshot and the swap then take. A resolve the driver refuses
    // turns anti-aliasing off for this setting rather than leave a stale picture on screen.
    void resolve() {
        // Clears errors left by earlier drawing, so that the check after the blit speaks of the
        // blit alone. The limit of 8 ends the loop even if the driver keeps reporting an error.
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A multisampled blit in OpenGL ES 3.0 needs identical source and destination rectangles,
        // so nothing is scaled here. Only colour is copied, as depth is of no use once drawing is
        // done.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const GLenum failed = glGetError();
        // Sets both the read and the draw binding back to the window, so takeScreenshot's
        // glReadPixels reads the resolved picture.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (failed != GL_NO_ERROR) {
            // release() clears the GL names but keeps wanted_, which the refusal on the next line
            // still needs.
            release();
            refuse(wanted_,
                   fmt::format("the driver refused to resolve the samples (GL error {:#x})", failed));
        }
    }
    int samples() const { return fbo_ ? samples_ : 0; }
    // Needs the context while anything is held (the window releases it before the context goes).
    void release() {
        // With nothing held there is no GL call at all, so this may run without a context.
        if (!fbo_ && !colour_ && !depth_) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colour_) glDeleteRenderbuffers(1, &colour_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        fbo_ = colour_ = depth_ = 0;
    }

  private:
    // Remembers the count so that begin() stops early next time, which also limits the log line to
    // one per refusal. It returns false so that begin() can return its result directly.
    bool refuse(int wanted, const std::string& why) {
        refused_ = wanted;
        logf("desktop: anti-aliasing {} is not available: {}; drawing without", wanted, why);
        return false;
    }
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    int wanted_ = 0, width_ = 0, height_ = 0, samples_ = 0;
    int refused_ = 0;
};

class Window final : public System, public DesktopFrontEnd, private OptionsHost {
  public:
    Window(Engine& engine, const DesktopOptions& options) : engine_(engine), options_(options) {}
    ~Window() override;

    bool open(const ServiceOptions& services, std::string& error);
    // Once the services are in: the player's language and options from the saved store.
    void start();

    // ---- DesktopFrontEnd
    double realDelta() override {
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return std::max(dt, 1e-6);
    }
    void requestScreenshot(std::filesystem::path file) override { screenshot_ = std::move(file); }
    const std::string& screenshotError() const override { return screenshotError_; }
    std::optional<std::array<float, 4>> screenRectOf(const Entity& element) const override {
        const auto r = interface_.rectOf(element);
        if (!r) return std::nullopt;
        return std::array<float, 4>{r->min.x, float(height_) - r->max.y, r->max.x - r->min.x,
                                    r->max.y - r->min.y};
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    double lastRenderSeconds() const override { return renderCpu_; }
    double lastSceneWalkSeconds() const override { return lastView_.walkSeconds; }
    size_t lastMeshCount() const override { return lastView_.meshes; }
    int lastFrameSamples() const override { return multisample_.samples(); }
    bool optionsOpen() const override { return optionsScreen_ && optionsScreen_->isOpen(); }
    std::array<double, 4> lastPassSeconds() const override { return passSeconds_; }
    void setPassTiming(bool on) override {
        passTiming_ = on;
        renderer_->setPassTiming(on);
    }
    void setTextures(bool on) override { renderer_->setTextures(on); }
    void setModels(bool on) override { renderer_->models().setEnabled(on); }
    std::vector<std::string> lastModelsDrawn() const override { return renderer_->models().modelsDrawn(); }
    std::optional<float> lastCrosshairGap() const override { return hud_.crosshairGap(); }
    uint64_t explosionsShown() const override { return renderer_->effects().explosionsSeen(); }
    std::vector<std::array<float, 3>> recentExplosionPlaces() const override {
        std::vector<std::array<float, 3>> out;
        for (const glm::vec3& p : renderer_->effects().recentExplosions()) out.push_back({p.x, p.y, p.z});
        return out;
    }
    std::optional<std::array<float, 2>> projectToWindow(std::array<float, 3> world) const override {
        if (!lastView_.camera) return std::nullopt;
        const glm::vec4 c =
            lastView_.projection * lastView_.view * glm::vec4(world[0], world[1], world[2], 1);
        if (c.w <= 1e-4f) return std::nullopt;
        const glm::vec2 ndc = glm::vec2(c) / c.w;
        return std::array<float, 2>{(ndc.x * 0.5f + 0.5f) * float(width_),
                                    (0.5f - ndc.y * 0.5f) * float(height_)};
    }

    bool openTouchLayoutEditor() override;
    void closeTouchLayoutEditor() override { editor_->close(); }
    bool touchLayoutEditorOpen() const override { return editor_->isOpen(); }
    NamedRects touchLayoutEditorHandles() const override {
        NamedRects out;
        for (const auto& h : editorView_.handles) out.push_back({h.name, topLeft(h.rect)});
        return out;
    }
    NamedRects touchLayoutEditorButtons() const override {
        static constexpr const char* kNames[] = {"smaller", "larger", "fainter", "bolder", "reset", "done"};
        NamedRects out;
        for (const auto& b : editorView_.buttons) out.push_back({kNames[int(b.tool)], topLeft(b.rect)});
        return out;
    }
    std::filesystem::path touchLayoutFile() const override { return touchLayoutFile_; }
    const Button* gamepadFocus() const override { return interface_.focus(); }
    bool gamepadFocusShown() const override { return interface_.focusShown(); }

    // ---- System
    void onInput() override;
    void onRender() override;
    void onSceneUnloading() override {
        const OutsideInputScope outside;
        // Runs before the scene goes, so no button stays held into the next one. The scope marks
        // these releases as coming from outside the game, as in onInput.
        releaseAllControls();
    }

    Interface& interface() { return interface_; }

    // The device's movie player: the movie plays full screen over everything, on black, in real time.
    bool startMovie(const std::string& path);
    // The device's options screen: over everything, and what the world held is let go.
    bool openOptions();

  private:
    // ---- OptionsHost: what the options screen changes besides the saved store
    Bindings& bindings() override { return bindings_; }
    std::string bindingsChanged() override;
    std::vector<glm::ivec2> windowSizes() override;
    glm::ivec2 windowSize() override;
    void displayChanged() override { applyDisplay(false); }
    // The saved display options (OptionKeys): full screen and the window's size; at the start only those
    // the command line did not give.
    void applyDisplay(bool atStart);
    void setFullscreen(bool on);

    void drawMovie();
    void stopMovie();
    // A tap, click or key press ends a movie that is playing, and does nothing else.
    bool skipMovie(const SDL_Event& ev);

    // ---- the touch layout editor
    std::array<float, 4> topLeft(const LayoutRect& r) const {
        return {r.min.x, float(height_) - r.max.y, r.max.x - r.min.x, r.max.y - r.min.y};
    }
    std::vector<TouchEditor::Control> touchControls(glm::vec2 screen);
    void saveTouchLayout();
    // True when the editor took the event.
    bool editorEvent(const SDL_Event& ev);
    void drawEditor();

    // ---- a gamepad in the menus
    // The pad steers a focus instead of the world: a dialog is up, or no level's controls are on screen.
    bool navigating() const { return !overlays_->cardOpen() && interface_.padSteersFocus(); }
    void padStick(SDL_GameControllerAxis axis, float value);

    // ---- input
    void handle(const SDL_Event& ev);
    void bindingDown(const BindingTarget& t, const std::string& source);
    // A key or pad button went down: the card takes it first, then a dialog's keys, then the world.
    void sourceDown(const BindingTarget& t, const std::string& source);
    void fingerDown(uint64_t finger, glm::vec2 p);
    void fingerMove(uint64_t finger, glm::vec2 p);
    void fingerUp(uint64_t finger, glm::vec2 p);
    void bindingUp(const std::string& source);
    void holdButton(const std::string& name, bool held);
    void releaseAllControls();
    void writeAxes();
    void pointerDown(glm::vec2 p);
    void capture(bool on);
    bool viewingWorld() const { return lastView_.camera != nullptr; }
    void lifecycle(bool paused);
    void toggleFullscreen();
    void takeScreenshot(const std::filesystem::path& file);
    glm::vec2 toPixels(int x, int y) const;  // window coordinates (top-left origin) to drawable pixels

    Engine& engine_;
    std::string bindingNotice_;  // what is wrong with bindings.json, for the player
    DesktopOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdlStarted_ = false;
    int width_ = 0, height_ = 0;
    Clock::time_point last_ = Clock::now();

    Bindings bindings_;
    std::filesystem::path bindingsFile_;  // empty without a save folder
    bool bindingsFileBad_ = false;        // the file could not be used: set aside before it is written
    std::unique_ptr<OptionsScreen> optionsScreen_;
    glm::ivec2 windowedSize_{0};                          // the window's size when last not full screen
    std::map<std::string, BindingTarget> activeSources_;  // what each held key/button is doing
    std::map<std::string, int> buttonHolds_;              // how many sources hold each button
    std::map<std::string, float> axisPushes_;             // keys and buttons pushing axes
    int sprintHolds_ = 0;                                 // sources holding the sprint modifier
    bool cardWasOpen_ = false, dialogWasUp_ = false;
    std::map<std::string, float> analogAxes_;  // sticks and triggers
    std::set<std::string> writtenAxes_;
    glm::vec2 mouseDelta_{0.0f};
    bool assistedLook_ = false;  // the look last came from a thumb or a stick
    float wheel_ = 0;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    glm::vec2 padNav_{0.0f};  // the left stick, as a menu's focus reads it (x right, y up)

    TouchLayout touchLayout_;
    std::filesystem::path touchLayoutFile_;
    std::unique_ptr<TouchEditor> editor_;
    TouchEditor::View editorView_;
    bool editorOpened_ = false;  // let go of what the game held at the next input step
    uint64_t editorFinger_ = 0;
    bool editorFingerDown_ = false;

    bool captured_ = false;
    bool releaseCapture_ = false;  // a dialog opened while captured: let go at the next input step
    std::set<uint64_t> buttonsAtCapture_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Batch2D> batch_;
    Interface interface_;
    std::unique_ptr<Overlays> overlays_;
    std::unique_ptr<DebugLinesView> debugLines_;  // F3: the navigation mesh, the NPCs' ways
    SceneView lastView_;
    Hud hud_;
    double renderCpu_ = 0;
    std::array<double, 4> passSeconds_{};
    bool passTiming_ = false;
    // Neither 0 nor 1, so the first frame sets the swap interval whichever is wanted.
    int swapInterval_ = -1;
    MultisampleTarget multisample_;

    std::filesystem::path screenshot_;
    std::string screenshotError_;

    std::unique_ptr<Movie> movie_;
    Texture movieTexture_;
    double movieStart_ = 0;
    int64_t movieFrameShown_ = 0;
};

Window::~Window() {
    optionsScreen_.reset();
    if (context_) stopMovie();
    if (context_) multisample_.release();
    overlays_.reset();
    renderer_.reset();
    batch_.reset();
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) {
        IMG_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
}

bool Window::open(const ServiceOptions& services, std::string& error) {
    // Touches are the touch controls' and the interface's own; SDL's mouse made from them would click twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Ctrl+C reaches the game as a quit event and leaves through the engine's quit path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        error = fmt::format("cannot start SDL video: {}", SDL_GetError());
        return false;
    }
    sdlStarted_ = true;
    IMG_Init(IMG_INIT_PNG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Single-sampled: anti-aliasing is the multisample target's, so it can follow the setting while playing.
    window_ = SDL_CreateWindow("Cinder Front", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                               options_.height, flags);
    if (!window_) {
        error = fmt::format("cannot open a window: {}", SDL_GetError());
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = fmt::format("cannot create an OpenGL ES 3.0 context: {}", SDL_GetError());
        return false;
    }
    logf("desktop: {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
         reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    renderer_ = std::make_unique<Renderer>();
    renderer_->setContentDir(options_.contentDir);
    batch_ = std::make_unique<Batch2D>();
    if (!renderer_->init(error) || !batch_->init(error)) return false;
    debugLines_ = std::make_unique<DebugLinesView>();
    if (!debugLines_->init(error)) return false;
    if (!interface_.init(options_.contentDir, error)) return false;
    overlays_ = std::make_unique<Overlays>(engine_, interface_, *batch_,
                                           [this](const std::string& b, bool held) { holdButton(b, held); });
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    windowedSize_ = {options_.width, options_.height};

    if (options_.screenshotDir.empty()) options_.screenshotDir = services.saveDir;
    std::string bindingError;
    if (!services.saveDir.empty()) {
        bindingsFile_ = services.saveDir / std::string(kBindingsFileName);
        bindings_ = loadBindings(bindingsFile_, bindingError);
    } else {
        bindings_ = Bindings::defaults();
    }
    bindingsFileBad_ = !bindingError.empty();
    optionsScreen_ = std::make_unique<OptionsScreen>(engine_, static_cast<OptionsHost&>(*this));
    if (!bindingError.empty()) {
        logLine("error: " + bindingError);
        // Said where the player looks too: someone who starts the game from an icon sees no log.
        // Short: the file's own name, its line and what is wrong there.
        std::string what = bindingError;
        const std::string full = (services.saveDir / std::string(kBindingsFileName)).string();
        if (what.rfind(full, 0) == 0) what = std::string(kBindingsFileName) + what.substr(full.size());
        if (auto tail = what.rfind("; the default bindings are used"); tail != std::string::npos)
            what.erase(tail);
        bindingNotice_ = what;  // said once the player's language is known (start())
    }
    if (!services.saveDir.empty()) {
        touchLayoutFile_ = services.saveDir / std::string(kTouchLayoutFileName);
        std::string layoutError;
        touchLayout_ = TouchLayout::load(touchLayoutFile_, layoutError);
        if (!layoutError.empty()) {
            logLine("error: " + layoutError + "; the scene's layout is used");
            std::string what = layoutError;
            if (what.rfind(touchLayoutFile_.string(), 0) == 0)
                what = std::string(kTouchLayoutFileName) + what.substr(touchLayoutFile_.string().size());
            overlays_->notice(fmt::format(fmt::runtime(text(TextId::BadTouchLayout)), what),
                              kBindingNoticeSeconds);
        }
    }
    interface_.setTouchLayout(&touchLayout_);
    editor_ = std::make_unique<TouchEditor>(
        touchLayout_, [this](glm::vec2 screen) { return touchControls(screen); },
        [this] { saveTouchLayout(); });
    if (SDL_GetNumTouchDevices() > 0) options_.touchControls = true;
    overlays_->setTouchControls(options_.touchControls);
    last_ = Clock::now();
    return true;
}

void Window::start() {
    // The player's language: the saved choice, or on a first start the system's (then saved). Without
    // tables the texts are drawn as the game holds them.
    if (std::string why; !cf::texts().load(options_.contentDir, why))
        logLine("warning: " + why + "; texts are shown as the game holds them");
    cf::texts().use(chooseLanguage(prefs()));
    readShakeAndFlash();
    applyDisplay(true);  // the window as the player chose it last time
    if (!bindingNotice_.empty())
        overlays_->notice(fmt::format(fmt::runtime(text(TextId::BadBindings)), bindingNotice_),
                          kBindingNoticeSeconds);
}

// Scales by drawable size over window size and turns y upwards. With a 1280x720 window on a
// 2560x1440 drawable, (100, 50) becomes (200, 1340). The max() avoids dividing by zero when the
// window reports no size.
glm::vec2 Window::toPixels(int x, int y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = float(width_) / float(std::max(1, ww));
    const float sy = float(height_) / float(std::max(1, wh));
    return {float(x) * sx, float(height_) - float(y) * sy};
}

// ---- input -----------------------------------------------------------------------------------------------

void Window::holdButton(const std::string& name, bool held) {
    // Counts the sources holding a button, so only the first press and the last release reach the
    // game. With W and Up both on "Forward", letting go of W leaves the count at 1 and the button
    // held. A release with nothing held is ignored.
    int& n = buttonHolds_[name];
    if (held) {
        if (n++ == 0) touchInput().setButtonHeld(name, true);
    } else if (n > 0) {
        if (--n == 0) touchInput().setButtonHeld(name, false);
    }
}

void Window::bindingDown(const BindingTarget& t, const std::string& source) {
    if (activeSources_.count(source)) return;  // key repeat
    switch (t.kind) {
        case BindingTarget::Kind::None:
            return;
        case BindingTarget::Kind::Button:
            holdButton(t.name, true);
            break;
        case BindingTarget::Kind::AxisPush:
            axisPushes_[t.name] += t.sign;
            break;
        case BindingTarget::Kind::BackKey:
            touchInput().pressBack();
            break;
        case BindingTarget::Kind::PauseKey:
            holdButton(t.name, true);
            break;
        case BindingTarget::Kind::SprintModifier:
            ++sprintHolds_;
            break;
        case BindingTarget::Kind::ConfirmKey:
        case BindingTarget::Kind::Axis:
            return;
    }
    activeSources_[source] = t;
}

void Window::sourceDown(const BindingTarget& t, const std::string& source) {
    using Kind = BindingTarget::Kind;
    if (overlays_->cardOpen()) {
        // Every input is the card's; each press answers it once.
        if (t.kind == Kind::BackKey) overlays_->cardKey(true);
        if (t.kind == Kind::ConfirmKey) overlays_->cardKey(false);
        return;
    }
    if (activeSources_.count(source)) return;
    switch (t.kind) {
        case Kind::BackKey:
            // Escape closes what it opened (the pause, a dialog) before it is the back key again.
            if (Button* b = interface_.keyButton(true)) return b->click();
            break;
        case Kind::ConfirmKey:
            // The button the pad's focus is on, once the focus is seen; else the dialog's default one.
            if (Button* f = interface_.focusShown() ? interface_.focus() : nullptr; f && navigating()) {
                f->click();
            } else if (Button* b = interface_.keyButton(false)) {
                b->click();
            }
            return;
        case Kind::PauseKey:
            if (Button* b = interface_.keyButton(true)) return b->click();
            break;
        case Kind::Button:
        case Kind::AxisPush:
            if (interface_.dialogUp()) return;  // the world behind a dialog hears nothing
            break;
        default:
            break;
    }
    bindingDown(t, source);
}

void Window::bindingUp(const std::string& source) {
    auto it = activeSources_.find(source);
    if (it == activeSources_.end()) return;
    const BindingTarget t = it->second;
    activeSources_.erase(it);
    if (t.kind == BindingTarget::Kind::Button || t.kind == BindingTarget::Kind::PauseKey)
        holdButton(t.name, false);
    if (t.kind == BindingTarget::Kind::AxisPush) axisPushes_[t.name] -= t.sign;
    if (t.kind == BindingTarget::Kind::SprintModifier) --sprintHolds_;
}

void Window::releaseAllControls() {
    // The names are collected first because bindingUp erases from activeSources_, which would
    // break a loop running over it.
    std::vector<std::string> sources;
    for (auto& [s, t] : activeSources_) sources.push_back(s);
    for (const std::string& s : sources) bindingUp(s);
    // Buttons are let go at once, but axes are only cleared here; the zeros reach the game with
    // the next writeAxes().
    for (auto& [name, v] : analogAxes_) v = 0;
    overlays_->releaseTouches();
}

void Window::writeAxes() {
    std::map<std::string, float> values;
    for (auto& [name, v] : axisPushes_) {
        if (name != "Joystick Move X" && name != "Joystick Move Y") values[name] += v;
    }
    // The keys' stick: its direction from the keys held, its length walking or, with the modifier, full.
    glm::vec2 keyStick(std::clamp(axisPushes_["Joystick Move X"], -1.0f, 1.0f),
                       std::clamp(axisPushes_["Joystick Move Y"], -1.0f, 1.0f));
    if (glm::length(keyStick) > 0) {
        keyStick = glm::normalize(keyStick) * (sprintHolds_ > 0 ? 1.0f : kWalkingLength);
        values["Joystick Move X"] += keyStick.x;
        values["Joystick Move Y"] += keyStick.y;
    }
    // The sticks and triggers steer a menu's focus, not the world behind it.
    if (!navigating()) {
        for (auto& [name, v] : analogAxes_) values[name] += v;
    }
    for (auto& [name, v] : overlays_->touchAxes()) values[name] += v;
    const glm::vec2 touchLook = overlays_->takeTouchLook();
    // The device that last moved the look or the player decides whether aim assist helps: a thumb or a
    // stick does (a pad's stick moved past its rest sets it when the pad's event arrives), a mouse does not.
    if (touchLook != glm::vec2(0.0f) || !overlays_->touchAxes().empty()) assistedLook_ = true;
    if (mouseDelta_ != glm::vec2(0.0f)) assistedLook_ = false;
    values["Assisted Look"] = assistedLook_ ? 1.0f : 0.0f;
    // The mouse's vertical look inverted when the player chose so (the options screen).
    glm::vec2 mouseLook = mouseDelta_;
    if (mouseLook.y != 0 && prefs().getInt(OptionKeys::invertMouseY, 0) != 0) mouseLook.y = -mouseLook.y;
    glm::vec2 look = mouseLook * bindings_.mouseSensitivity + touchLook * bindings_.mouseSensitivity;
    values["Mouse X"] += look.x;
    values["Mouse Y"] += look.y;
    values["Mouse Scroll Wheel"] += wheel_;
    mouseDelta_ = {0, 0};
    wheel_ = 0;
    // An axis that no source drives any more goes back to 0 once.
    for (const std::string& name : writtenAxes_) values.try_emplace(name, 0.0f);
    for (auto& [name, v] : values) {
        const bool mouse = name.rfind("Mouse", 0) == 0;
        const float value = mouse ? v : std::clamp(v, -1.0f, 1.0f);
        // Only what changed, or is still non-zero, is written: a quiet frame writes little.
        if (value != 0 || writtenAxes_.count(name)) {
            touchInput().setAxis(name, value);
            if (value != 0)
                writtenAxes_.insert(name);
            else
                writtenAxes_.erase(name);
        }
    }
}

void Window::capture(bool on) {
    // Cleared even when the state does not change, so an old request cannot end a later capture.
    releaseCapture_ = false;
    if (on == captured_) return;
    captured_ = on;
    // In relative mode SDL hides the cursor and keeps reporting motion even where the pointer
    // would have met the edge of the screen.
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    if (on) {
        buttonsAtCapture_ = interface_.clickableButtons();
    } else {
        // Let go of whatever the mouse held for the game.
        for (const char* b : {"Left", "Middle", "Right", "X1", "X2"}) bindingUp(std::string("mouse ") + b);
    }
}

void Window::pointerDown(glm::vec2 p) {
    interface_.showFocus(false);
    if (overlays_->pointerDown(p)) return;  // an ad card is on top of everything
    if (overlays_->touchControls()) {
        // The mouse plays the on-screen controls as a finger does.
        fingerDown(kMouseFinger, p);
        return;
    }
    if (interface_.pointerDown(p)) return;
    // A click on the world, not on the interface, hands the mouse to the game's look.
    if (viewingWorld()) capture(true);
}

void Window::fingerDown(uint64_t finger, glm::vec2 p) {
    interface_.showFocus(false);
    if (overlays_->pointerDown(p)) {
        overlays_->claimFinger(finger);
    } else if (overlays_->touchDown(finger, p)) {
        // one of the scene's on-screen controls
    } else if (interface_.pointerDown(p)) {
        overlays_->fingerOnInterface(finger);
    } else if (viewingWorld()) {
        overlays_->touchLook(finger, p);
    }
}

void Window::fingerMove(uint64_t finger, glm::vec2 p) {
    if (overlays_->isInterfaceFinger(finger))
        interface_.pointerMove(p);
    else
        overlays_->touchMove(finger, p);
}

void Window::fingerUp(uint64_t finger, glm::vec2 p) {
    if (overlays_->isClaimedFinger(finger))
        overlays_->pointerUp(p);
    else if (overlays_->isInterfaceFinger(finger))
        interface_.pointerUp(p);
    overlays_->touchUp(finger);
}

void Window::lifecycle(bool paused) {
    if (paused) {
        // Everything is let go before the engine pauses, since the key-up events may go to another
        // window. Coming back does not capture the mouse again; that takes a new click on the
        // world.
        capture(false);
        releaseAllControls();
    }
    engine_.setApplicationPaused(paused);
}

// ---- the touch layout editor ----------------------------------------------------------------------------

bool Window::openTouchLayoutEditor() {
    // A replay's window hears nothing of a person: the recording's own clicks go on without an editor.
    if (options_.replaying) return true;
    if (!editor_->isOpen()) {
        editor_->open();
        editorOpened_ = true;
        editorFingerDown_ = false;
        interface_.showFocus(false);
    }
    return true;
}

// The running scene's own controls, laid out as the scene puts them (those it shows only at times, such as
// the bomb's, too); where it has none, the game's controls template's.
std::vector<TouchEditor::Control> Window::touchControls(glm::vec2 screen) {
    std::vector<TouchEditor::Control> out;
    const Layout::Shown all = [](const Entity&) { return true; };
    const Layout live = Layout::of(Layout::sceneCanvases(engine_, all), screen, all);
    for (const LaidOut& el : live.elements()) {
        if (!el.ownRect || !el.entity->get<TouchControl>()) continue;
        const Image* img = el.entity->get<Image>();
        out.push_back({touchControlName(*el.entity), img ? img->picture.name : std::string(),
                       img ? img->color : Color{}, el.rect});
    }
    if (!out.empty() || options_.touchControlsTemplate.empty()) return out;
    const auto content = loadedContent(engine_);
    if (!content) return out;
    std::string error;
    for (TemplateTouchControl& c :
         touchControlsOfTemplate(*content, options_.touchControlsTemplate, screen, error))
        out.push_back({std::move(c.name), std::move(c.picture), c.color, c.rect});
    if (!error.empty()) logLine("error: the touch layout editor has no controls to show: " + error);
    return out;
}

void Window::saveTouchLayout() {
    if (touchLayoutFile_.empty()) return;
    // One game at a time writes a save folder: the one that holds it keeps its own layout.
    if (prefs().folderInUse()) return;
    std::string error;
    if (!touchLayout_.save(touchLayoutFile_, error)) {
        logLine("error: " + error);
        overlays_->notice(fmt::format(fmt::runtime(text(TextId::TouchLayoutNotSaved)), error),
                          kBindingNoticeSeconds);
    }
}

bool Window::editorEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID) return true;
            if (ev.button.button == SDL_BUTTON_LEFT) {
                const glm::vec2 p = toPixels(ev.button.x, ev.button.y);
                if (ev.type == SDL_MOUSEBUTTONDOWN)
                    editor_->pointerDown(p);
                else
                    editor_->pointerUp(p);
            }
            return true;
        case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID)
                editor_->pointerMove(toPixels(ev.motion.x, ev.motion.y));
            return true;
        case SDL_MOUSEWHEEL:
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // One finger edits at a time; the others rest.
            const glm::vec2 p{ev.tfinger.x * float(width_), (1.0f - ev.tfinger.y) * float(height_)};
            const auto finger = uint64_t(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERDOWN && !editorFingerDown_) {
                editorFingerDown_ = true;
                editorFinger_ = finger;
                editor_->pointerDown(p);
            } else if (editorFingerDown_ && finger == editorFinger_) {
                if (ev.type == SDL_FINGERMOTION) {
                    editor_->pointerMove(p);
                } else if (ev.type == SDL_FINGERUP) {
                    editorFingerDown_ = false;
                    editor_->pointerUp(p);
                }
            }
            return true;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode key = ev.key.keysym.sym;
            if (key == SDLK_F11 || key == SDLK_F12) return false;  // the window's own keys
            if (!ev.key.repeat &&
                (key == SDLK_ESCAPE || key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_AC_BACK))
                editor_->close();
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN: {
            const auto b = SDL_GameControllerButton(ev.cbutton.button);
            if (b == SDL_CONTROLLER_BUTTON_B || b == SDL_CONTROLLER_BUTTON_BACK ||
                b == SDL_CONTROLLER_BUTTON_START)
                editor_->close();
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return false;  // the window's, the lifecycle's and the pads' comings and goings
    }
}

void Window::drawEditor() {
    if (!editor_->isOpen()) {
        editorView_ = {};
        return;
    }
    const glm::vec2 screen{float(width_), float(height_)};
    editorView_ = editor_->view(screen, &interface_.texts());
    const TouchEditor::View& v = editorView_;
    const float s = v.scale;
    batch_->begin(width_, height_);
    batch_->setDepth(0, false);
    batch_->quad({0, 0}, screen, {0.02f, 0.03f, 0.05f, 0.72f});
    auto frame = [&](const LayoutRect& r, float t, glm::vec4 c) {
        batch_->quad({r.min.x - t, r.max.y}, {r.max.x + t, r.max.y + t}, c);
        batch_->quad({r.min.x - t, r.min.y - t}, {r.max.x + t, r.min.y}, c);
        batch_->quad({r.min.x - t, r.min.y}, {r.min.x, r.max.y}, c);
        batch_->quad({r.max.x, r.min.y}, {r.max.x + t, r.max.y}, c);
    };
    auto label = [&](const std::string& str, int px, glm::vec2 centre, glm::vec4 c) {
        const Texture& t = interface_.texts().get(str, px, 0);
        if (!t.id) return;
        const glm::vec2 at = glm::floor(centre - glm::vec2(float(t.width), float(t.height)) * 0.5f);
        batch_->quad(at, at + glm::vec2(float(t.width), float(t.height)), c, t.id);
    };
    const glm::vec4 gold{1.0f, 0.82f, 0.1f, 1.0f};
    for (const auto& h : v.handles) {
        const GLuint tex = h.picture.empty() ? 0 : interface_.picture(h.picture);
        glm::vec4 c{h.color.r, h.color.g, h.color.b, h.color.a * h.opacity};
        if (!tex) c = {0.7f, 0.7f, 0.7f, 0.6f * h.opacity};
        batch_->quad(h.rect.min, h.rect.max, c, tex);
        frame(h.rect, std::max(1.0f, (h.selected ? 3.0f : 1.5f) * s),
              h.selected ? gold : glm::vec4(1, 1, 1, 0.8f));
        if (h.selected) batch_->quad(h.grip.min, h.grip.max, gold);
    }
    batch_->quad(v.panel.min, v.panel.max, {0.1f, 0.11f, 0.14f, 0.92f});
    for (const auto& b : v.buttons) {
        batch_->quad(b.rect.min, b.rect.max,
                     b.enabled ? glm::vec4(0.95f, 0.95f, 0.95f, 1) : glm::vec4(0.5f, 0.5f, 0.5f, 1));
        label(b.label, b.textPixels, b.rect.centre(), {0.1f, 0.1f, 0.1f, 1});
    }
    label(v.status.text, v.status.textPixels, v.status.rect.centre(), {1, 1, 1, 1});
    label(v.hint.text, v.hint.textPixels, v.hint.rect.centre(), {0.9f, 0.9f, 0.9f, 1});
    batch_->flush();
}

// ---- a gamepad in the menus ------------------------------------------------------------------------------

void Window::padStick(SDL_GameControllerAxis axis, float value) {
    int k = -1;
    float v = value;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) k = 0;
    if (axis == SDL_CONTROLLER_AXIS_LEFTY) k = 1, v = -value;  // SDL's y grows downwards
    if (k < 0) return;
    const float was = padNav_[k];
    padNav_[k] = v;
    if (overlays_->cardOpen() || !navigating() || editor_->isOpen()) return;
    const bool pushed = std::abs(v) >= kStickStep && std::abs(was) < kStickRest + 1e-6f;
    const bool flipped = std::abs(v) >= kStickStep && std::abs(was) >= kStickStep && (v > 0) != (was > 0);
    if (!pushed && !flipped) return;
    glm::vec2 step{0.0f};
    step[k] = v > 0 ? 1.0f : -1.0f;
    if (interface_.focusShown()) interface_.moveFocus(step);
    interface_.showFocus(true);
}

void Window::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // F11 is the player's choice too: the options screen shows it, the next run starts so.
    prefs().setInt(OptionKeys::fullscreen, full ? 0 : 1);
    setFullscreen(!full);
}

void Window::setFullscreen(bool on) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full == on) return;
    if (!full) SDL_GetWindowSize(window_, &windowedSize_.x, &windowedSize_.y);
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::applyDisplay(bool atStart) {
    const PrefsStore& saved = prefs();
    if (!(atStart && options_.fullscreenGiven) && saved.hasKey(OptionKeys::fullscreen))
        setFullscreen(saved.getInt(OptionKeys::fullscreen, 0) != 0);
    if ((atStart && options_.sizeGiven) || !saved.hasKey(OptionKeys::windowWidth) ||
        !saved.hasKey(OptionKeys::windowHeight))
        return;
    const int w = std::clamp(saved.getInt(OptionKeys::windowWidth, 1280), 320, 16384);
    const int h = std::clamp(saved.getInt(OptionKeys::windowHeight, 720), 320, 16384);
    windowedSize_ = {w, h};
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;  // when it leaves full screen
    int now = 0, nowH = 0;
    SDL_GetWindowSize(window_, &now, &nowH);
    if (now == w && nowH == h) return;
    SDL_SetWindowSize(window_, w, h);
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    logf("desktop: window size {}x{}", w, h);
}

std::vector<glm::ivec2> Window::windowSizes() {
    static constexpr glm::ivec2 kSizes[] = {{800, 480},  {1024, 576},  {1280, 720},
                                            {1600, 900}, {1920, 1080}, {2560, 1440}};
    // Those that fit the screen the window is on (the first always).
    SDL_Rect usable{0, 0, 0, 0};
    const bool known =
        SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) == 0;
    std::vector<glm::ivec2> out;
    for (glm::ivec2 s : kSizes) {
        if (out.empty() || !known || (s.x <= usable.w && s.y <= usable.h)) out.push_back(s);
    }
    return out;
}

glm::ivec2 Window::windowSize() {
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP))
        SDL_GetWindowSize(window_, &windowedSize_.x, &windowedSize_.y);
    return windowedSize_;
}

std::string Window::bindingsChanged() {
    if (bindingsFile_.empty()) return "there is no save folder";
    std::error_code ec;
    if (bindingsFileBad_) {
        // The player's own file, which could not be used, is kept beside the one written now.
        std::filesystem::path aside = bindingsFile_;
        aside += ".bad";
        std::filesystem::rename(bindingsFile_, aside, ec);
        logf("desktop: {} could not be used; kept as {}", bindingsFile_.string(), aside.string());
        bindingsFileBad_ = false;
    }
    std::string error;
    if (!saveBindings(bindingsFile_, bindings_, error)) {
        logLine("error: the key bindings were not saved: " + error);
        return error;
    }
    logf("desktop: key bindings saved to {}", bindingsFile_.string());
    return "";
}

bool Window::openOptions() {
    if (!optionsScreen_) return false;
    capture(false);
    releaseAllControls();
    return optionsScreen_->open();
}

void Window::handle(const SDL_Event& ev) {
    if (skipMovie(ev)) return;
    if (editor_->isOpen() && editorEvent(ev)) return;
    switch (ev.type) {
        case SDL_QUIT:
            logLine("window closed: quitting");
            engine_.requestQuit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            lifecycle(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            lifecycle(false);
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    lifecycle(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    lifecycle(false);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    SDL_GL_GetDrawableSize(window_, &width_, &height_);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            if (ev.key.repeat) break;
            const SDL_Keycode key = ev.key.keysym.sym;
            // A remap waiting for a key hears that these two stay the window's.
            if ((key == SDLK_F11 || key == SDLK_F12) && optionsOpen() && optionsScreen_->waiting()) {
                optionsScreen_->key(SDL_GetKeyName(key));
                break;
            }
            if (key == SDLK_F11) {
                toggleFullscreen();
                break;
            }
            if (key == SDLK_F3) {
                if (debugLines_) debugLines_->toggle();
                break;
            }
            if (key == SDLK_F12) {
                const std::string stamp = fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr)));
                requestScreenshot(!options_.screenshotFile.empty()
                                      ? options_.screenshotFile
                                      : options_.screenshotDir / fmt::format("cinderfront-{}.png", stamp));
                break;
            }
            if (key == SDLK_ESCAPE && captured_) capture(false);
            const std::string name = SDL_GetKeyName(key);
            // The options screen takes every key (a card over it answers first).
            if (optionsOpen() && !overlays_->cardOpen()) {
                optionsScreen_->key(name);
                break;
            }
            // A button of its own key on top (the Options buttons' O) takes it before the binding table.
            if (!overlays_->cardOpen()) {
                if (Button* b = interface_.shortcutButton(name)) {
                    b->click();
                    break;
                }
            }
            auto it = bindings_.keys.find(name);
            if (it != bindings_.keys.end()) sourceDown(it->second, "key " + name);
            break;
        }
        case SDL_KEYUP:
            bindingUp(std::string("key ") + SDL_GetKeyName(ev.key.keysym.sym));
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            const std::string name = mouseButtonName(ev.button.button);
            // A remap waiting for a mouse button takes the press: it is no click.
            if (optionsOpen() && !overlays_->cardOpen() && optionsScreen_->mouseButton(name)) break;
            if (captured_) {
                auto it = bindings_.mouseButtons.find(name);
                if (it != bindings_.mouseButtons.end()) sourceDown(it->second, "mouse " + name);
            } else if (ev.button.button == SDL_BUTTON_LEFT) {
                pointerDown(toPixels(ev.button.x, ev.button.y));
            }
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            const std::string name = mouseButtonName(ev.button.button);
            bindingUp("mouse " + name);
            if (!captured_ && ev.button.button == SDL_BUTTON_LEFT) {
                const glm::vec2 p = toPixels(ev.button.x, ev.button.y);
                if (overlays_->isClaimedFinger(kMouseFinger) || overlays_->isTouchFinger(kMouseFinger) ||
                    overlays_->isInterfaceFinger(kMouseFinger)) {
                    fingerUp(kMouseFinger, p);
                } else if (!overlays_->pointerUp(p)) {
                    interface_.pointerUp(p);
                }
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            if (captured_) {
                // The game's look grows to the right and upwards; the window's y grows downwards.
                mouseDelta_ += glm::vec2(float(ev.motion.xrel), float(-ev.motion.yrel));
            } else if (overlays_->isTouchFinger(kMouseFinger)) {
                fingerMove(kMouseFinger, toPixels(ev.motion.x, ev.motion.y));
            } else {
                interface_.pointerMove(toPixels(ev.motion.x, ev.motion.y));
            }
            break;
        case SDL_MOUSEWHEEL:
            if (!overlays_->cardOpen() && !optionsOpen()) wheel_ += ev.wheel.preciseY;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            overlays_->setTouchControls(true);
            const glm::vec2 p{ev.tfinger.x * float(width_), (1.0f - ev.tfinger.y) * float(height_)};
            const auto finger = uint64_t(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERDOWN) {
                if (optionsOpen()) optionsScreen_->touch();
                fingerDown(finger, p);
            } else if (ev.type == SDL_FINGERMOTION) {
                fingerMove(finger, p);
            } else {
                fingerUp(finger, p);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which);
            if (pad) {
                const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                pads_[id] = pad;
                // A pad plugged in shows where its A would press.
                interface_.showFocus(true);
                logf("desktop: gamepad connected: {}",
                     SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
            }
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(ev.cdevice.which);
            if (it == pads_.end()) break;
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            // What the pad held is let go, so nothing stays pressed after it is unplugged.
            std::vector<std::string> mine;
            for (auto& [s, t] : activeSources_) {
                if (s.rfind(fmt::format("pad{} ", ev.cdevice.which), 0) == 0) mine.push_back(s);
            }
            for (const std::string& s : mine) bindingUp(s);
            for (auto& [name, v] : analogAxes_) v = 0;
            logLine("desktop: gamepad disconnected");
            // A player whose pad went away cannot play on: the level pauses as when the window loses its
            // focus, and stays paused until he resumes.
            lifecycle(true);
            lifecycle(false);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(ev.cbutton.button));
            if (!n) break;
            const std::string source = fmt::format("pad{} {}", ev.cbutton.which, n);
            if (ev.type == SDL_CONTROLLERBUTTONUP) {
                bindingUp(source);
                break;
            }
            // The options screen takes every pad button (a card over it answers first).
            if (optionsOpen() && !overlays_->cardOpen()) {
                optionsScreen_->padButton(n);
                break;
            }
            // In a menu, a dialog or a card the pad steers a focus: the direction pad moves it, "a" presses
            // what it is on (a card's or a dialog's default, as Enter does), "b" goes back as Escape does.
            // Start and Back keep their bindings; the world's buttons stay out of it.
            if (overlays_->cardOpen() || navigating()) {
                const auto button = SDL_GameControllerButton(ev.cbutton.button);
                glm::vec2 step{0.0f};
                if (button == SDL_CONTROLLER_BUTTON_DPAD_UP) step = {0, 1};
                if (button == SDL_CONTROLLER_BUTTON_DPAD_DOWN) step = {0, -1};
                if (button == SDL_CONTROLLER_BUTTON_DPAD_LEFT) step = {-1, 0};
                if (button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) step = {1, 0};
                if (step != glm::vec2(0.0f)) {
                    // The first touch of the pad shows where the focus is; the next ones move it.
                    if (interface_.focusShown()) interface_.moveFocus(step);
                    interface_.showFocus(true);
                    break;
                }
                if (button == SDL_CONTROLLER_BUTTON_A) {
                    interface_.showFocus(true);
                    sourceDown({BindingTarget::Kind::ConfirmKey, "Confirm Key", 1}, source);
                    break;
                }
                if (button == SDL_CONTROLLER_BUTTON_B) {
                    sourceDown({BindingTarget::Kind::BackKey, "Back Key", 1}, source);
                    break;
                }
                auto it = bindings_.gamepadButtons.find(n);
                if (it != bindings_.gamepadButtons.end()) {
                    using Kind = BindingTarget::Kind;
                    const Kind k = it->second.kind;
                    if (k == Kind::BackKey || k == Kind::PauseKey || k == Kind::ConfirmKey)
                        sourceDown(it->second, source);
                }
                break;
            }
            auto it = bindings_.gamepadButtons.find(n);
            if (it != bindings_.gamepadButtons.end()) sourceDown(it->second, source);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(ev.caxis.axis));
            if (!n) break;
            padStick(SDL_GameControllerAxis(ev.caxis.axis),
                     std::clamp(float(ev.caxis.value) / 32767.0f, -1.0f, 1.0f));
            auto it = bindings_.gamepadAxes.find(n);
            if (it == bindings_.gamepadAxes.end() || it->second.kind != BindingTarget::Kind::Axis) break;
            const float v = std::clamp(float(ev.caxis.value) / 32767.0f, -1.0f, 1.0f);
            // Under a card or the options screen the sticks rest (what they held was let go when it opened).
            const bool resting = overlays_->cardOpen() || optionsOpen();
            analogAxes_[it->second.name] = resting ? 0.0f : v * it->second.sign;
            if (!resting && std::abs(v) > 0.25f) assistedLook_ = true;
            break;
        }
        default:
            break;
    }
}

void Window::onInput() {
    SDL_Event ev;
    if (options_.replaying) {
        // The recording drives the game; the window only stays alive, and can still be closed.
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) handle(ev);
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) handle(ev);
        }
        return;
    }
    // What the window's events write is a person's doing: a recorder hears it, inside the frame too.
    const OutsideInputScope outside;
    if (releaseCapture_) capture(false);
    if (editorOpened_) {
        // The editor came up: the game hears nothing until it closes, and what it held is let go.
        editorOpened_ = false;
        capture(false);
        releaseAllControls();
    }
    // A card or a dialog that came up takes over: what the world was given is let go.
    const bool card = overlays_->cardOpen(), dialog = interface_.dialogUp();
    if (card) capture(false);
    if ((card && !cardWasOpen_) || (dialog && !dialogWasUp_)) releaseAllControls();
    cardWasOpen_ = card;
    dialogWasUp_ = dialog;
    while (SDL_PollEvent(&ev)) handle(ev);
    writeAxes();
}

// ---- the frame on screen ---------------------------------------------------------------------------------

void Window::onRender() {
    const auto start = Clock::now();
    // The options are read every frame: a choice made in a menu shows at once.
    if (std::optional<Language> l = savedLanguage(prefs()); l && *l != cf::texts().language())
        cf::texts().use(*l);
    readShakeAndFlash();
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    // The player's options (the saved store), read each frame so a change shows at once. Vertical sync is
    // the player's once chosen, else the game's own setting.
    const PrefsStore& saved = prefs();
    const int wanted = saved.hasKey(OptionKeys::verticalSync)
                           ? (saved.getInt(OptionKeys::verticalSync, 1) != 0)
                       : device().vSyncCount > 0 ? 1
                                                 : 0;
    hud_.setCrosshair(saved.getInt(OptionKeys::crosshairStyle, 0),
                      saved.getInt(OptionKeys::crosshairColour, 0));
    renderer_->setPlayFieldOfView(
        float(std::clamp(saved.getInt(OptionKeys::fieldOfView, OptionKeys::fieldOfViewDefault),
                         OptionKeys::fieldOfViewMin, OptionKeys::fieldOfViewMax)));
    if (optionsOpen()) optionsScreen_->update(engine_.time().realTime);
    if (wanted != swapInterval_) {
        swapInterval_ = wanted;
        SDL_GL_SetSwapInterval(wanted);
    }
    const bool multisampled = multisample_.begin(device().antiAliasing, width_, height_);
    renderer_->draw(engine_, width_, height_, lastView_);
    if (debugLines_ && lastView_.camera) debugLines_->draw(lastView_.projection * lastView_.view);
    renderer_->drawEffects(lastView_, width_, height_, engine_.time().realTime);
    const auto interfaceStart = Clock::now();
    drawActorMarks(*batch_, lastView_, width_, height_);
    hud_.draw(*batch_, lastView_, renderer_->effects(), width_, height_, engine_.time().realTime);
    interface_.draw(lastView_, width_, height_, *batch_);
    drawCaptions(*batch_, interface_.texts(), width_, height_, engine_.time().realTime);
    overlays_->draw(width_, height_);
    drawEditor();
    if (passTiming_) glFinish();
    passSeconds_ = {lastView_.worldSeconds, lastView_.shadowSeconds, lastView_.effectSeconds,
                    std::chrono::duration<double>(Clock::now() - interfaceStart).count()};
    drawMovie();
    if (multisampled) multisample_.resolve();
    renderCpu_ = std::chrono::duration<double>(Clock::now() - start).count();

    // A dialog that opened while the mouse looked around gets the pointer back, in the next input step:
    // letting go of what the mouse held is a write of the window's, and those all happen there, where a
    // replay feeds them back.
    if (captured_) {
        bool opened = overlays_->cardOpen();
        for (uint64_t b : interface_.clickableButtons()) opened = opened || !buttonsAtCapture_.count(b);
        if (opened) releaseCapture_ = true;
    }
    if (!screenshot_.empty()) {
        takeScreenshot(screenshot_);
        screenshot_.clear();
    }
    SDL_GL_SwapWindow(window_);
}

// ---- the full-screen movie --------------------------------------------------------------------------------

bool Window::startMovie(const std::string& path) {
    stopMovie();
    auto movie = std::make_unique<Movie>();
    if (!movie->open(path)) {
        logLine("error: " + movie->error());
        return false;
    }
    movie_ = std::move(movie);
    movieStart_ = engine_.time().realTime;
    movieFrameShown_ = 0;
    return true;
}

void Window::stopMovie() {
    if (movieTexture_.id) freeTexture(movieTexture_);
    movie_.reset();
}

bool Window::skipMovie(const SDL_Event& ev) {
    if (!movie_ || !device().moviePlaying()) return false;
    const bool tap = ev.type == SDL_FINGERDOWN || ev.type == SDL_CONTROLLERBUTTONDOWN ||
                     (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.which != SDL_TOUCH_MOUSEID) ||
                     (ev.type == SDL_KEYDOWN && !ev.key.repeat && ev.key.keysym.sym != SDLK_F11 &&
                      ev.key.keysym.sym != SDLK_F12 && ev.key.keysym.sym != SDLK_F3);
    if (!tap) return false;
    // Through the touch-input layer, so a recording of the run skips it at the same frame.
    touchInput().pressOnce(Device::kSkipMovie);
    return true;
}

void Window::drawMovie() {
    if (!movie_) return;
    if (!device().moviePlaying()) {  // ended by the game
        stopMovie();
        return;
    }
    const double t = engine_.time().realTime - movieStart_;
    if (t >= movie_->length()) {
        device().endMovie();
        stopMovie();
        return;
    }
    movie_->advanceTo(t);
    if (movie_->rgba().empty()) return;
    if (movie_->framesDecoded() != movieFrameShown_ || !movieTexture_.id) {
        if (movieTexture_.id) freeTexture(movieTexture_);
        movieTexture_ = uploadTexture(movie_->rgba().data(), movie_->width(), movie_->height());
        movieFrameShown_ = movie_->framesDecoded();
    }
    // Scaled to the window, its shape kept: black bars where the shapes differ.
    const float scale =
        std::min(float(width_) / float(movie_->width()), float(height_) / float(movie_->height()));
    const glm::vec2 size{float(movie_->width()) * scale, float(movie_->height()) * scale};
    const glm::vec2 min = glm::floor((glm::vec2(width_, height_) - size) * 0.5f);
    batch_->begin(width_, height_);
    batch_->setDepth(0, false);
    batch_->quad({0, 0}, {float(width_), float(height_)}, {0, 0, 0, 1});
    batch_->quad(min, min + size, {1, 1, 1, 1}, movieTexture_.id);
    batch_->flush();
}

void Window::takeScreenshot(const std::filesystem::path& file) {
    screenshotError_.clear();
    // Four bytes per pixel: 1280x720 takes 3686400 bytes. The factors are widened before
    // multiplying, so the product is not computed in int.
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows start at the bottom; a picture's at the top.
    std::vector<uint8_t> flipped(pixels.size());
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::memcpy(flipped.data() + size_t(y) * row, pixels.data() + size_t(height_ - 1 - y) * row, row);
    // Makes every pixel opaque; alpha left over from blending would show up as transparency in the
    // PNG.
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    // The surface borrows the memory of `flipped` and does not copy it, so the vector has to
    // outlive the surface.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(flipped.data(), width_, height_, 32, int(row),
                                                        SDL_PIXELFORMAT_ABGR8888);
    std::error_code ec;
    // A failure to create the folder is not reported here; it shows when the PNG cannot be saved.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!s || IMG_SavePNG(s, file.c_str()) != 0) {
        screenshotError_ = fmt::format("screenshot {} not written: {}", file.string(), SDL_GetError());
        logLine("error: " + screenshotError_);
    } else {
        logf("desktop: screenshot written to {}", file.string());
    }
    if (s) SDL_FreeSurface(s);
}

}  // namespace
}  // namespace desktop

bool desktopDisplayAvailable() {
    // A variable that is set but empty counts as not set.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

DesktopFrontEnd* installDesktopServices(Engine& engine, const ServiceOptions& services,
                                        const DesktopOptions& options, std::string& error) {
    // The window opens before anything is installed, so a failure leaves the engine as it was.
    auto window = std::make_unique<desktop::Window>(engine, options);
    if (!window->open(services, error)) return nullptr;
    // First, so what the window's events write is applied by the touch-input layer in the same frame.
    desktop::Window& w = engine.adoptSystem(std::move(window));
    ServiceOptions withDevice = services;
    withDevice.device = Device::Mode::Desktop;
    installHeadlessServices(engine, withDevice);
    w.start();  // what needs the saved store
    device().setMoviePlayer([&w](const std::string& path) { return w.startMovie(path); });
    device().setTouchLayoutEditor(
        {[&w] { return w.openTouchLayoutEditor(); }, [&w] { return w.touchLayoutEditorOpen(); }});
    device().setOptionsScreen([&w] { return w.openOptions(); });
    if (auto* ads = engine.system<AdNetwork>()) {
        ads->setOnScreen(true);
        ads->setDisplayAds(options.displayAds);
    }
    if (!options.mute) {
        desktop::Sound::Options sound;
        sound.hrtf = options.hrtf == DesktopOptions::Hrtf::On    ? desktop::Sound::Hrtf::On
                     : options.hrtf == DesktopOptions::Hrtf::Off ? desktop::Sound::Hrtf::Off
                                                                 : desktop::Sound::Hrtf::Auto;
        if (!options.soundFile.empty()) {
            sound.device = desktop::Sound::Device::Loopback;
            sound.recordFile = options.soundFile;
        }
        engine.addSystem<desktop::Sound>(options.contentDir, sound);
    }
    return &w;
}

}  // namespace cf
