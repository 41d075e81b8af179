// The registry build's approval on the command line: its notice.
#include "content/native_mods/registry_approval.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods {
namespace {

// Covers both forms of a crate list, the empty one shown as "None" and the joined one.
TEST(RegistryApproval, CommandLineNotice) {
    // The count is 3 while two crates are listed: it is a number of its own, not the sum of the
    // lists, since a crate may have neither a build script nor a proc macro.
    RegistryPlan plan{{}, {{"serde_derive", "1.0"}, {"thiserror_impl", "1.0"}}, 3};
    EXPECT_EQ(registry_crates_notice(plan),
              "Native mod adds 3 registry crates\n"
              "Registry dependencies are native code. Their build scripts and proc macros run during compilation, "
              "before the game starts.\n\nBuild scripts: None\n\nProc macros: serde_derive, thiserror_impl\n");
    EXPECT_TRUE(answer_registry_consent_cli(plan));
}

}  // namespace
}  // namespace varneth::native_mods
