#include "cli/progress_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace varneth::cli {
namespace {

// The command line's progress line: only on a terminal, once per whole percent, the
// line ended at 100, and odd fractions read as the nearest whole percent.
TEST(ProgressLine, PrintsEachPercentOnce) {
    struct Case {
        std::string name;
        bool terminal;
        std::vector<double> fractions;
        std::string printed;
    };
    for (auto const& each : std::vector<Case>{
             {"not a terminal", false, {0.5, 1.0}, ""},
             {"repeated", true, {0.5, 0.5, 0.509}, "\rInstalling v2026.10.13  50%"},
             {"the end", true, {0.999, 1.0, 1.0}, "\rInstalling v2026.10.13  99%\rInstalling v2026.10.13 100%\n"},
             {"not a number", true, {std::nan("")}, "\rInstalling v2026.10.13   0%"},
         }) {
        SCOPED_TRACE(each.name);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = ::open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        ProgressLine line{"Installing v2026.10.13", -1, each.terminal};
        for (double fraction : each.fractions) {
            line.report_progress(fraction, out);
        }
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), each.printed);
        std::free(buffer);
    }
}

// The toolchain download's percentage: a line at each further ten percent, on any
// stream, and "100%" once at the end of a run that stopped short of it.
TEST(ProgressLine, TenPercentLinesRiseByTensAndEndAtAHundred) {
    struct Case {
        std::string name;
        std::vector<double> fractions;
        std::string printed;
    };
    std::vector<double> first_of_two;
    for (int block = 0; block <= 100; ++block) first_of_two.push_back(block / 100.0 * 0.9 / 2);
    for (auto const& each : std::vector<Case>{
             {"the first of two archives", first_of_two, "10%\n20%\n30%\n40%\n100%\n"},
             {"a whole run", {0.1, 0.55, 0.95, 1.0}, "10%\n55%\n95%\n"},
             {"steps below ten", {0.05, 0.37, 0.45, 0.5}, "37%\n50%\n100%\n"},
             {"nothing reported", {}, ""},
             {"below zero and not a number", {-0.5, std::nan("")}, ""},
         }) {
        SCOPED_TRACE(each.name);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = ::open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        TenPercentLines lines;
        for (double fraction : each.fractions) {
            lines.report(fraction, out);
        }
        lines.finish(out);
        lines.finish(out);
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), each.printed);
        std::free(buffer);
    }
}

// The install's progress line looks at standard error once, when it is made: a
// terminal gets each whole percent once and the line ended at 100; a pipe gets nothing.
TEST(ProgressLine, APtyGetsTheLineAPipeNothing) {
    struct Case {
        std::string name;
        bool pty;
        std::string printed;
    };
    for (auto const& each : std::vector<Case>{
             {"a terminal", true, "\rInstalling v1  50%\rInstalling v1 100%\n"},
             {"a pipe", false, ""},
         }) {
        SCOPED_TRACE(each.name);
        int reader = -1;
        int writer = -1;
        if (each.pty) {
            reader = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(reader, 0);
            ASSERT_EQ(::grantpt(reader), 0);
            ASSERT_EQ(::unlockpt(reader), 0);
            writer = ::open(::ptsname(reader), O_RDWR | O_NOCTTY);
            ASSERT_GE(writer, 0);
            // Raw, so the terminal hands the bytes back as they were written.
            termios mode{};
            ASSERT_EQ(::tcgetattr(writer, &mode), 0);
            ::cfmakeraw(&mode);
            ASSERT_EQ(::tcsetattr(writer, TCSANOW, &mode), 0);
        } else {
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            reader = ends[0];
            writer = ends[1];
        }
        std::fflush(stderr);
        int saved = ::dup(STDERR_FILENO);
        ASSERT_EQ(::dup2(writer, STDERR_FILENO), STDERR_FILENO);
        {
            auto progress = terminal_percent_progress("Installing v1");
            for (double fraction : {0.5, 0.5, 0.501, 1.0, 1.0}) {
                progress(fraction);
            }
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(writer);
        std::string printed;
        char buffer[256];
        // A pipe ends with 0; a terminal whose other side closed ends with an error.
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
            printed.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(reader);
        EXPECT_EQ(printed, each.printed);
    }
}

}  // namespace
}  // namespace varneth::cli
