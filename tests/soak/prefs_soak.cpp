// Kill soak: SIGKILLs a game that saves every frame, at random moments, and checks after each kill that the
// saved store holds exactly one whole frame, never older than the last frame the game reported committed.
//
//   prefs_soak [KILLS [DIR]]      (default 30 kills in a fresh temporary folder)
//
// The game is the engine itself with the saved-store system and one behaviour that writes 17 values each
// frame; after each frame (whose end commits) it writes the frame number to standard output. Frame numbers
// keep rising across runs, so a stale frame cannot pass for a fresh one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

std::string label(int f) {
    return "frame-" + std::to_string(f) + std::string(size_t(f % 300), 'x');
}

// Seventeen values a frame, all derived from the frame number: ints, floats, strings, a delete and a type
// change, so that a torn frame shows.
class SoakWriter : public cf::Behaviour {
  public:
    CF_COMPONENT(SoakWriter);
    int frame = 0;
    void update() override {
        auto& p = cf::prefs();
        p.setInt("frame", frame);
        p.setInt("score", frame * 7);
        p.setInt("negated", -frame);
        p.setFloat("ratio", float(frame) * 0.25f);
        p.setString("label", label(frame));
        for (int k = 0; k < 10; ++k) p.setInt("slot" + std::to_string(k), frame + k);
        if (frame % 2 != 0) {
            p.setInt("odd", frame);
            p.setString("mixed", std::to_string(frame));
        } else {
            p.deleteKey("odd");
            p.setInt("mixed", frame);
        }
    }
};
CF_REGISTER_COMPONENT(SoakWriter);

int runChild(const fs::path& dir, int first) {
    cf::Engine engine;
    engine.addSystem<cf::PrefsSystem>(dir / cf::kPrefsFileName);
    auto& writer = engine.createEntity("Writer").add<SoakWriter>();
    engine.spawn(writer.entity());
    for (int f = first;; ++f) {
        writer.frame = f;
        engine.frame(1.0 / 60.0);
        const std::string line = std::to_string(f) + "\n";
        // write(2), not stdio: nothing may sit in a buffer when the kill arrives.
        if (::write(STDOUT_FILENO, line.data(), line.size()) != ssize_t(line.size())) return 3;
    }
}

// What the store holds: the frame it says, or -1 when the values do not all belong to one frame.
int wholeFrame(const cf::PrefsStore& s, std::string& why) {
    const int g = s.getInt("frame", -1);
    auto bad = [&](const char* what) {
        why = what;
        return -1;
    };
    if (s.getInt("score", -1) != g * 7 || s.getInt("negated", 1) != -g)
        return bad("ints of different frames");
    if (std::bit_cast<uint32_t>(s.getFloat("ratio", -1.0f)) != std::bit_cast<uint32_t>(float(g) * 0.25f))
        return bad("a float of another frame");
    if (s.getString("label") != label(g)) return bad("a string of another frame");
    for (int k = 0; k < 10; ++k)
        if (s.getInt("slot" + std::to_string(k), -1) != g + k) return bad("a slot of another frame");
    if (g % 2 != 0 ? s.getInt("odd", -1) != g || s.getString("mixed") != std::to_string(g)
                   : s.hasKey("odd") || s.getInt("mixed", -1) != g) {
        return bad("a delete or type change of another frame");
    }
    return g;
}

class Child {
  public:
    Child(const std::string& self, const fs::path& dir, int first) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string exe = self, flag = "--child", d = dir.string(), f = std::to_string(first);
        char* argv[] = {exe.data(), flag.data(), d.data(), f.data(), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool waitFor(int want, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (last_ < want) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(int(left.count()))) return false;
        }
        return true;
    }
    // SIGKILL, then every report that reached the pipe before it; false if the child ended on its own.
    bool kill(int& lastCommitted) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (readSome(1000)) {
        }
        lastCommitted = last_;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

  private:
    bool readSome(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, size_t(n));
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
            last_ = std::stoi(pending_.substr(0, nl));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    int last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(argv[2], std::atoi(argv[3]));
    const int kills = argc > 1 ? std::atoi(argv[1]) : 30;
    const bool ownDir = argc <= 2;
    const fs::path dir = ownDir ? fs::temp_directory_path() / ("cinder-soak-" + std::to_string(::getpid()))
                                : fs::path(argv[2]);
    fs::create_directories(dir);
    cf::setLogToStderr(false);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMs(0, 40);
    const auto started = std::chrono::steady_clock::now();
    int next = 1, failures = 0;
    for (int i = 0; i < kills && failures == 0; ++i) {
        int last = 0;
        {
            Child child(self, dir, next);
            if (!child.waitFor(next, 30000)) {
                std::fprintf(stderr, "kill %d: the game never committed frame %d\n", i, next);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
            if (!child.kill(last)) {
                std::fprintf(stderr, "kill %d: the game ended on its own\n", i);
                return 1;
            }
        }
        cf::PrefsStore store(dir / cf::kPrefsFileName);
        std::string why;
        const int g = wholeFrame(store, why);
        if (g < 0) {
            std::fprintf(stderr, "kill %d: torn: %s (frame key %d, last committed %d)\n", i, why.c_str(),
                         store.getInt("frame", -1), last);
            ++failures;
        } else if (g < last) {
            std::fprintf(stderr, "kill %d: lost: frame %d survived, but %d was committed\n", i, g, last);
            ++failures;
        } else if (g > last + 1) {
            std::fprintf(stderr, "kill %d: frame %d survived, but only %d was reported\n", i, g, last);
            ++failures;
        }
        next = std::max(g, last) + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("kill soak: %d kills, %s, frames 1 to %d, %.1f s (seed %u)\n", kills,
                failures ? "FAILED" : "nothing lost or torn", next - 1, seconds, seed);
    if (ownDir && failures == 0) fs::remove_all(dir);
    return failures ? 1 : 0;
}
