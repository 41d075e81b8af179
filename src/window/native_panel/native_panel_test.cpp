/*
 * Pins one value of `build_percent`: a progress of 1 and 0.5 gives 55.
 */
#include "window/native_panel/native_panel.hpp"

#include <gtest/gtest.h>

namespace varneth::native_panel {
namespace {

TEST(NativePanel, Percent) {
    EXPECT_EQ(build_percent(launcher::NativeBuildProgressValue{1, 0.5F}), 55u);
}

}  // namespace
}  // namespace varneth::native_panel
