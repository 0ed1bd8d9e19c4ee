// Crash-test child: commits one frame of preferences after another until the parent kills it.
// Usage: prefs_kill_child DIR FIRST_FRAME
// After each commit() returns it writes "f\n" to standard output, so the parent knows that frame f is
// durable. Every key of frame f is derived from f, so a reader can tell which frame it sees.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/prefs.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    cf::PrefsStore store(std::filesystem::path(argv[1]) / cf::kPrefsFileName);
    for (long f = std::atol(argv[2]);; ++f) {
        int frame = static_cast<int>(f);
        store.setInt("frame", frame);
        store.setInt("score", frame * 7);
        store.setInt("negated", -frame);
        store.setFloat("ratio", static_cast<float>(frame) * 0.25f);
        // Grows with f so that rows change size and move between pages.
        store.setString(
            "label", "frame-" + std::to_string(frame) + std::string(static_cast<size_t>(frame % 300), 'x'));
        // Deletes and type changes must be part of the same all-or-nothing frame.
        if (frame % 2 != 0) {
            store.setInt("odd", frame);
            store.setString("mixed", std::to_string(frame));
        } else {
            store.deleteKey("odd");
            store.setInt("mixed", frame);
        }
        store.commit();
        std::string line = std::to_string(frame) + "\n";
        // write(2), not stdio: nothing may sit in a buffer when the kill arrives.
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
    }
}
