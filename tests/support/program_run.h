#pragma once
// What tests of the whole program share: running it in-process with a command line, and a scratch folder
// of the test's own (named by test and process, so two builds' runs of one test never meet).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/log.h"

namespace cf::test_support {

struct ProgramRun {
    int status;
    std::string out, err;
};

// Runs the program with `words` after its name, as a shell would start it.
inline ProgramRun runCinderfront(std::vector<std::string> words) {
    words.insert(words.begin(), "cinderfront");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    const int status = runProgram(int(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// Headless on the shipped content.
inline ProgramRun runShippedHeadless(std::vector<std::string> words) {
    words.insert(words.begin(), {"--headless", "--content", CINDER_SOURCE_DIR "/content"});
    return runCinderfront(std::move(words));
}

// A fresh, empty folder for the test, removed after it; the program's log stays off stderr meanwhile.
struct ScratchFolder : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("cf-" + std::string(t->test_suite_name()) + "-" +
                                                        t->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setLogToStderr(false);
    }
    void TearDown() override {
        setLogToStderr(true);
        std::filesystem::remove_all(dir);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace cf::test_support
