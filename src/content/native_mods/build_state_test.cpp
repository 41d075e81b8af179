// The build-cancel flag as the unpacking sees it: nothing until a stop, the same text on
// every call after one, nothing again once the next build starts.
#include "content/native_mods/build_state.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods {
namespace {

TEST(BuildCancel, StopHoldsUntilTheNextBuildStarts) {
    clear_build_cancel();
    EXPECT_EQ(build_cancel_probe(), std::nullopt);
    request_build_cancel();
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(build_cancel_probe(), "Build cancelled");
    }
    clear_build_cancel();
    EXPECT_EQ(build_cancel_probe(), std::nullopt);
    EXPECT_EQ(sdk_patch_registry_error(), "Invalid SDK patch registry");
}

}  // namespace
}  // namespace varneth::native_mods
