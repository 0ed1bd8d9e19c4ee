// Crash-test child of the options screen: plays the desktop fixture in a window, changes the field of view
// and remaps Reload to J through the options screen, writes "y" to standard output once a frame has
// committed them, then plays on until the parent kills it.
// Usage: options_kill_child CONTENT_DIR SAVE_DIR
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Scenes.h"
#include "platform/desktop/desktop.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/option_keys.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    using namespace cf;
    Engine engine;
    std::string error;
    if (!loadContent(engine, argv[1], kSceneCount, error)) return 3;
    DesktopOptions d;
    d.contentDir = argv[1];
    d.mute = true;
    DesktopFrontEnd* front = installDesktopServices(engine, ServiceOptions{.saveDir = argv[2]}, d, error);
    if (!front || !engine.loadSceneNow(0)) return 4;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60.0);
    };
    frames(2);
    if (!device().openOptions()) return 5;
    frames(1);
    // The screen's own buttons, pressed as the interface presses them.
    auto press = [&](const char* path) {
        Entity* e = engine.find(path);
        if (!e || !e->get<Button>()) _exit(6);
        e->get<Button>()->click();
        frames(2);
    };
    press("/OptionsScreen/Tab1");
    press("/OptionsScreen/Look/Row5/Up");  // field of view 65
    press("/OptionsScreen/Tab0");
    press("/OptionsScreen/Controls1/Row11/Cell1");  // Reload's first key
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_j;
    SDL_PushEvent(&ev);
    frames(3);  // each frame's end commits the store
    if (prefs().getInt(OptionKeys::fieldOfView) != 65) return 7;
    if (::write(STDOUT_FILENO, "y", 1) != 1) return 8;
    for (;;) frames(1);
}
