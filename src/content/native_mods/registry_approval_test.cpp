// The registry build's approval: the window relay and the command line's notice.
#include "content/native_mods/registry_approval.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace varneth::native_mods {
namespace {

TEST(RegistryApproval, RelayWaitsForTheWindowsAnswer) {
    RegistryPlan plan{{{"cc", "1.0"}}, {}, 3};
    std::jthread window;
    auto answered = ask_registry_approval(plan, [&](RegistryApprovalRequest request) {
        EXPECT_EQ(request.plan, plan);
        window = std::jthread([reply = std::move(request.reply)]() mutable { reply.send(true); });
        return true;
    });
    EXPECT_TRUE(answered);

    // The window went away: the reply end is dropped unanswered.
    EXPECT_FALSE(ask_registry_approval(plan, [&](RegistryApprovalRequest request) {
        window = std::jthread([reply = std::move(request.reply)]() mutable {});
        return true;
    }));
    // The message channel is closed.
    EXPECT_FALSE(ask_registry_approval(plan, [](RegistryApprovalRequest) { return false; }));
    // Each question has its own channel: a late answer to the first never reaches the second.
    ask_registry_approval(plan, [&](RegistryApprovalRequest request) {
        request.reply.send(false);
        return true;
    });
    EXPECT_TRUE(ask_registry_approval(plan, [&](RegistryApprovalRequest request) {
        request.reply.send(true);
        return true;
    }));
}

TEST(RegistryApproval, CommandLineNotice) {
    RegistryPlan plan{{}, {{"serde_derive", "1.0"}, {"thiserror_impl", "1.0"}}, 3};
    EXPECT_EQ(registry_crates_notice(plan),
              "Native mod adds 3 registry crates\n"
              "Registry dependencies are native code. Their build scripts and proc macros run during compilation, "
              "before the game starts.\n\nBuild scripts: None\n\nProc macros: serde_derive, thiserror_impl\n");
    EXPECT_TRUE(answer_registry_consent_cli(plan));
}

}  // namespace
}  // namespace varneth::native_mods
