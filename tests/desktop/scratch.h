#pragma once
// A desktop test's own empty folder (its saves, its screenshots): named by the test and the process, so
// tests run side by side never share one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace desktoptest {

inline std::filesystem::path freshScratchFolder(const std::string& prefix) {
    const auto folder = std::filesystem::temp_directory_path() /
                        (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                         std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace desktoptest
