// The program's output and its log sent to one file: every line arrives whole, whichever writes when.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/line_out.h"
#include "platform/log.h"

namespace {

TEST(ProgramOutput, ReportLinesAndLogLinesSentToOneFileNeverCutIntoEachOther) {
    const auto file = std::filesystem::temp_directory_path() / ("cf-lines-" + std::to_string(::getpid()));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A child whose stdout and stderr are the one file, as `cinderfront ... > run.log 2>&1` makes them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        cf::setLogToStderr(true);
        {
            cf::LineOut out(STDOUT_FILENO);
            const std::string saw(6000, 's');  // longer than a stdio buffer
            for (int i = 0; i < 200; ++i) {
                // A report line goes out in pieces, and the log speaks between them.
                out << "{\"level\": " << i << ", \"saw\": \"";
                cf::logLine("log line " + std::to_string(i));
                out << saw << "\"}" << '\n';
                out.flush();
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    ASSERT_EQ(status, 0);
    std::ifstream in(file);
    std::string line;
    int reports = 0, logs = 0;
    while (std::getline(in, line)) {
        if (line.rfind("log line ", 0) == 0 && line.size() < 20) {
            ++logs;
        } else {
            EXPECT_EQ(line.rfind("{\"level\": ", 0), 0u) << line.substr(0, 80);
            EXPECT_EQ(line.substr(line.size() - 2), "\"}") << line.substr(0, 80);
            EXPECT_EQ(line.size(), 6000 + 22 + std::to_string(reports).size()) << line.substr(0, 80);
            ++reports;
        }
    }
    EXPECT_EQ(reports, 200);
    EXPECT_EQ(logs, 200);
    std::filesystem::remove(file);
}

}  // namespace
