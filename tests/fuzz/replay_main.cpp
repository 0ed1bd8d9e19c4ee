// Replays inputs through a fuzz target without the fuzzer: fuzz_replay TARGET INPUT..., each INPUT a file
// or a folder of them. The test command runs each target on the inputs that once broke it
// (tests/fuzz/crashes/TARGET).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Expands fuzz_targets.inc twice, first into declarations of the cinder_fuzz_ functions and then
// into a table that pairs each name with its function, which main searches for its first argument.
// The paths after it are gathered into one list before anything runs, so a path that does not
// exist ends the program with 2 before the first input. Each file is then read whole and handed to
// the target.
#define CINDER_FUZZ_TARGET(name) extern "C" int cinder_fuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef CINDER_FUZZ_TARGET

namespace {

using Target = int (*)(const uint8_t*, size_t);

struct NamedTarget {
    std::string_view name;
    Target run;
};

constexpr NamedTarget kTargets[] = {
#define CINDER_FUZZ_TARGET(name) {#name, cinder_fuzz_##name},
#include "fuzz_targets.inc"
#undef CINDER_FUZZ_TARGET
};

int usage() {
    std::fprintf(stderr, "usage: fuzz_replay TARGET INPUT...\ntargets:");
    // A string_view promises no terminator, so the length goes along as the precision.
    for (const auto& t : kTargets) std::fprintf(stderr, " %.*s", int(t.name.size()), t.name.data());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Target run = nullptr;
    for (const auto& t : kTargets)
        if (t.name == argv[1]) run = t.run;
    if (!run) return usage();
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path p = argv[i];
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "no such input: %s\n", p.c_str());
            return 2;
        }
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Printed before the run, so that when a target ends the process the last line names the
        // input.
        std::fprintf(stderr, "replaying %s\n", f.c_str());
        run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
