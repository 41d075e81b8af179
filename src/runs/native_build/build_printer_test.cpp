// The terminal's progress lines: a repeated line is dropped, and on a log file each
// download shows only its first and its completing tick.
#include "runs/native_build/build_printer.hpp"

#include <gtest/gtest.h>

namespace varneth::native_build {
namespace {

using native_mods::NativeBuildProgress;
using StepKind = NativeBuildProgress::Kind;

// Feeds all steps to one printer, since what it prints for a step depends on the steps before it,
// and keeps only the lines it gives.
std::vector<std::string> printed(bool terminal, std::vector<NativeBuildProgress> const& steps) {
    BuildPrinter printer(terminal);
    std::vector<std::string> lines;
    for (auto const& step : steps) {
        if (auto line = printer.line_for(step)) {
            lines.push_back(*line);
        }
    }
    return lines;
}

TEST(BuildPrinter, ThinsTicksOffATerminal) {
    auto tick = [](float fraction) { return NativeBuildProgress{.kind = StepKind::DownloadingToolchain, .fraction = fraction}; };
    auto tools = [](std::string build, std::uint64_t done, std::uint64_t total) {
        return NativeBuildProgress{.kind = StepKind::DownloadingModTools, .text = std::move(build), .done = done, .total = total};
    };
    // To a log, 0 and the first 1.0 print, which makes two lines. To a terminal 0.4 prints as
    // well, and the second 1.0 is dropped only because its text repeats, which makes three.
    std::vector<NativeBuildProgress> const toolchain{tick(0.0F), tick(0.4F), tick(1.0F), tick(1.0F)};
    struct Case {
        std::string what;
        bool terminal;
        std::vector<NativeBuildProgress> steps;
        std::size_t lines;
    };
    // In the SDK case "a" prints at 0 and is dropped at 1,500,000. "b" prints at 0 because its
    // text differs, then again on completing, so three lines. The repeated Installing step is
    // dropped by the text comparison, not as a tick.
    std::vector<Case> const cases{
        {"compiler download to a log", false, toolchain, 2},
        {"compiler download to a terminal", true, toolchain, 3},
        {"two SDK builds in turn", false, {tools("a", 0, 3'000'000), tools("a", 1'500'000, 3'000'000), tools("b", 0, 3'000'000),
          tools("b", 3'000'000, 3'000'000)}, 3},
        {"the same step twice", false, {{.kind = StepKind::Installing}, {.kind = StepKind::Installing}}, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(c.terminal, c.steps).size(), c.lines);
    }
}

}  // namespace
}  // namespace varneth::native_build
