// The function replacement line: whole milliseconds with the fractions dropped.
#include "content/native_mods/replacement_summary.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods {
namespace {

using namespace std::chrono_literals;

// The times are made up from a fixed start, so the result doesn't depend on the clock.
TEST(ReplacementSummary, WholeMillisecondsFractionsDropped) {
    auto start = std::chrono::steady_clock::time_point{} + 100s;
    ReplacementTiming timing{start, 1999900us, 2500ms, 12, 3};
    // The tool's share is 2500 − 1999.9 = 500.1 ms, shown as 500; cutting the marks before
    // subtracting would give 501. The parts add up to 3999, below the total of 4001.
    EXPECT_EQ(function_replacement_line(timing, start + 4000700us, start + 4001ms),
              "Function replacement: 12 functions patched by 3 mixins, without rebuilding the game (copy 1999 ms, "
              "varneth-mixins 500 ms, compile 1500 ms, total 4001 ms)");
}

}  // namespace
}  // namespace varneth::native_mods
