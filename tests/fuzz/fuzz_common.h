#pragma once
// Shared by the fuzz targets: a scratch folder per process, and a quiet log (a fuzzer feeds millions of
// inputs that each log an error).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace cf::fuzz {

inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("cinder-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void quietLog() {
    static const bool once = [] {
        setLogToStderr(false);
        return true;
    }();
    (void)once;
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// A failed check: abort, so the fuzzer keeps the input as a crash.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace cf::fuzz

#ifndef CINDER_FUZZ_SOURCE_DIR
#define CINDER_FUZZ_SOURCE_DIR "."
#endif
