// The window's tests that hold in both looks. A suite of them derives from `LookTest`
// and is instantiated over `k_both_looks` with `look_name`; each of its tests then runs
// once in the glass look and once in the blocks look, and reads which one it is in
// from `GetParam()` (true for glass). A run is named after its look, so a failure says
// which look it failed in. What a test expects that differs by look is an `EachLook`,
// one value for each:
//
//   class HomePageLooks : public testing::LookTest {};
//   INSTANTIATE_TEST_SUITE_P(BothLooks, HomePageLooks, testing::k_both_looks, testing::look_name);
//   TEST_P(HomePageLooks, PlayPrepares) {
//       bool glass = GetParam();
//       ...
//       EXPECT_EQ(row.size.height, (testing::EachLook<float>{.glass = 36, .blocks = 30}.in(glass)));
//   }
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace varneth::testing {

class LookTest : public ::testing::TestWithParam<bool> {};

inline auto const k_both_looks = ::testing::Values(true, false);

inline std::string look_name(::testing::TestParamInfo<bool> const& info) { return info.param ? "Glass" : "Blocks"; }

template <class T>
struct EachLook {
    T glass;
    T blocks;
    T const& in(bool glass_look) const { return glass_look ? glass : blocks; }
};

}  // namespace varneth::testing
