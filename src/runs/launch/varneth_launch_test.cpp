// The Varneth road's own steps: server lookup in the instance's list, invite
// arguments, the jar check and the last stage of a launch.
#include "runs/launch/varneth_launch.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "game/server_list/server_list.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;
using leases::GameCommand;

// Makes one entry of the server list with just the keys `name` and `ip`. Both strings are taken by
// value and moved into the compound.
core::NbtCompound server(core::NbtString name, core::NbtString ip) {
    core::NbtCompound entry;
    entry.insert_or_assign(u"name", core::NbtValue(std::move(name)));
    entry.insert_or_assign(u"ip", core::NbtValue(std::move(ip)));
    return entry;
}

TEST(VarnethLaunch, ServerEntriesAndInvites) {
    testing::TempRoot temp;
    auto bytes = server_list::encode_server_list(
                     {server(u"Home", u"home.example"), server(u"Work", u"work.example"), server(u"Third", u"3.example")})
                     .value();
    ASSERT_TRUE(base::write_file_atomic(temp.path() / "servers.dat", bytes));
    struct Case {
        std::string text;
        std::string address;
    };
    // Positions count from 1, so "2" and "+2" both give the second entry, `work.example`. "7" lies
    // past the three entries and comes back as typed, like an address that matches none of them. "
    // HOME.example " shows that outer spaces and ASCII case don't matter.
    for (auto const& each : std::vector<Case>{{"2", "work.example"},
                                              {"+2", "work.example"},
                                              {"7", "7"},
                                              {"work", "work.example"},
                                              {" HOME.example ", "home.example"},
                                              {"other.example:25565", "other.example:25565"},
                                              {"192.0.2.1:25565", "192.0.2.1:25565"}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(join_target(temp.path(), each.text), each.address);
    }
    // The position that `join_target` passes through is an error here, and the message carries the
    // text without its outer spaces.
    EXPECT_EQ(find_server_entry(temp.path(), " 7 ").error(), "No server 7 in the list");

    GameCommand command;
    ASSERT_TRUE(add_join_arguments(command, "ab12 cd34"));
    EXPECT_EQ(command.args, (std::vector<std::string>{"--server", "friend:ab12cd34"}));
    // The full stop is enough to make the code fail to decode, and the decoder's sentence comes
    // back as the error.
    EXPECT_EQ(add_join_arguments(command, "nope.").error(),
              "That isn't an invite code: codes are letters and digits in groups.");
}

TEST(VarnethLaunch, JarCheckAndLastStage) {
    testing::TempRoot temp;
    auto program = temp.write("v/varneth-client", "#!/bin/sh\n");
    GameCommand command{.program = program, .cwd = temp.path()};
    // Points the data home into the temporary folder, so the mod folders written below are the
    // ones the check looks in.
    command.set_env("VARNETH_HOME", (temp.path() / "home").string());
    EXPECT_TRUE(prepare_launch_jars(command, {.env = {{"X", "1"}}}));
    EXPECT_EQ(command.own_value("X"), "1");

    // A file deep inside `.varneth-mod-data` is no package, so the check still passes.
    temp.write("home/varneth-mods/.varneth-mod-data/a/b", "");
    EXPECT_TRUE(prepare_launch_jars(command, {}));
    // A package that doesn't read loads nothing, so it needs no jars.
    temp.write("home/varneth-mods/thing.vmod", "");
    EXPECT_TRUE(prepare_launch_jars(command, {}));
    command.args = {"--help"};
    EXPECT_TRUE(prepare_launch_jars(command, {}));
    // The arguments still hold `--help`, so this failure shows that an empty working folder is
    // refused even for a help run.
    command.cwd = fs::path();
    EXPECT_FALSE(prepare_launch_jars(command, {}));

    std::vector<std::string> steps;
    // The profile folder is never created, so the stage ends while applying the profile. Its step
    // is reported before the failure, and no later step follows.
    VarnethLaunchJob job{.instance = {.id = "a", .name = "A"}, .command = {.program = program},
                         .profile_folder = temp.path() / "profile"};
    auto refused = finish_varneth_launch(job, [&](std::string const& step) { steps.push_back(step); });
    EXPECT_EQ(refused.error(), "No content mods, data packs or resource packs are available: port the pack first.");
    EXPECT_EQ(steps, (std::vector<std::string>{"Applying the instance's profile…"}));
}

}  // namespace
}  // namespace varneth::launch
