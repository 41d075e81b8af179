/*
 * Tests the version choice at two levels: with marker files in a temporary root, and as a bare
 * choice over lists written out in the test. The first test uses one root before and after three
 * versions are installed, so its first table has to run before the markers are written. There a
 * result is folded into one text, the version itself or "error: " and the refusal, which lets a
 * single table hold both outcomes.
 */
#include "game/instances/installed_version.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

using testing::TempRoot;

// Gives a Varneth instance until a test fills in `java`. The fixed name is what the refusals quote
// as "Friends".
instances::Instance varneth_instance(std::optional<std::string> version, instances::Channel channel) {
    instances::Instance instance;
    instance.id = "friends";
    instance.name = "Friends";
    instance.kind = instances::InstanceKind::Folder;
    instance.version = std::move(version);
    instance.channel = channel;
    return instance;
}

TEST(InstalledVersionForInstance, ChoosesOrRefuses) {
    TempRoot root;
    // On the nightly channel and under its own name, so the refusal shows which instance it came
    // from. All three tables use it and expect the same words, whether nothing is installed,
    // versions are there or one is named.
    auto java = varneth_instance(std::nullopt, instances::Channel::Nightly);
    java.name = "Modded";
    instances::JavaGame game;
    game.minecraft = "1.21.4";
    java.java = game;

    struct Case {
        std::string name;
        instances::Instance instance;
        // The version, or "error: " and the refusal.
        std::string expected;
    };
    std::vector<Case> const before_install{
        {"nothing installed", varneth_instance(std::nullopt, instances::Channel::Nightly),
         "error: No version is installed yet. Run `varneth-launcher install latest` to get one."},
        {"java", java,
         "error: Modded plays Minecraft 1.21.4 (Java Edition), not Varneth: Play starts it, without a Varneth "
              "version."},
    };
    for (auto const& each : before_install) {
        SCOPED_TRACE(each.name);
        auto chosen = installed_version_for_instance(each.instance);
        EXPECT_EQ(chosen ? *chosen : "error: " + chosen.error(), each.expected);
    }

    // The marker file is what makes a version count as installed. The newer v0.3.2 is written
    // before v0.3.1, so the stable answer can't come from being written last.
    for (auto const* name : {"v0.3.2", "nightly-2026-10-20", "v0.3.1"}) {
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
    }
    // The recorded v0.2.99 is refused although newer versions are there: a recorded version is
    // never swapped for another. With no version recorded and no settings written by the test, the
    // channel alone decides between v0.3.2 and the nightly.
    std::vector<Case> const after_install{
        {"recorded and installed", varneth_instance("v0.3.1", instances::Channel::Stable), "v0.3.1"},
        {"recorded but gone", varneth_instance("v0.2.99", instances::Channel::Stable),
         "error: Friends plays v0.2.99, which is not installed: install it, or varneth-launcher instance version "
              "\"Friends\" latest"},
        {"stable channel", varneth_instance(std::nullopt, instances::Channel::Stable), "v0.3.2"},
        {"nightly channel", varneth_instance(std::nullopt, instances::Channel::Nightly),
         "nightly-2026-10-20"},
        {"java never looks at versions", java,
         "error: Modded plays Minecraft 1.21.4 (Java Edition), not Varneth: Play starts it, without a Varneth "
              "version."},
    };
    for (auto const& each : after_install) {
        SCOPED_TRACE(each.name);
        auto chosen = installed_version_for_instance(each.instance);
        EXPECT_EQ(chosen ? *chosen : "error: " + chosen.error(), each.expected);
    }

    // A version named for one run answers for itself, whatever the instance records.
    struct Named {
        char const* name;
        instances::Instance instance;
        char const* version;
        std::string expected;
    };
    // The recorded versions would each lead to another outcome. v0.2.99 is gone, yet the named
    // v0.3.1 is taken; v0.3.1 is installed, yet the named v9 is refused rather than replaced by
    // it.
    std::vector<Named> const named{
        {"named and installed", varneth_instance("v0.2.99", instances::Channel::Stable), "v0.3.1", "v0.3.1"},
        {"named but not installed", varneth_instance("v0.3.1", instances::Channel::Stable), "v9", "error: v9 is not installed."},
        {"java refuses any name", java, "v0.3.1",
         "error: Modded plays Minecraft 1.21.4 (Java Edition), not Varneth: Play starts it, without a Varneth "
              "version."},
    };
    for (auto const& each : named) {
        SCOPED_TRACE(each.name);
        auto chosen = installed_version_for_instance(each.instance, each.version);
        EXPECT_EQ(chosen ? *chosen : "error: " + chosen.error(), each.expected);
    }
}

// Needs no root: the installed names and the selection are passed in, so nothing is read from
// disk.
TEST(InstanceVersionTag, PinnedChannelAndJavaInstances) {
    using instances::Channel;
    std::vector<std::string> const mixed{"v0.3.0", "nightly-2025-01-02", "nightly-2025-02-01"};
    // The edge of the stable rule: v0.2.97 itself is not new enough, so an instance on the stable
    // channel gets the nightly beside it.
    std::vector<std::string> const old_stable{"v0.2.97", "nightly-2025-01-02"};
    std::vector<std::string> const newer{"v0.3.1", "nightly-2025-01-02"};
    // Records v0.3.0, which is in `mixed`, so only the filled `java` can explain the empty answer.
    // An empty `JavaGame` is enough, since just its presence is tested.
    auto java = varneth_instance("v0.3.0", Channel::Nightly);
    java.java = instances::JavaGame{};
    struct Case {
        char const* name;
        instances::Instance instance;
        std::vector<std::string> installed;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases{
        {"java, even naming a version", java, mixed, std::nullopt},
        {"pinned and not installed", varneth_instance("v0.3.0", Channel::Nightly), newer, std::nullopt},
        {"pinned and installed", varneth_instance("v0.3.0", Channel::Stable), mixed, "v0.3.0"},
        {"nightly", varneth_instance(std::nullopt, Channel::Nightly), mixed, "nightly-2025-02-01"},
        {"stable", varneth_instance(std::nullopt, Channel::Stable), mixed, "v0.3.0"},
        {"stable not newer than v0.2.97", varneth_instance(std::nullopt, Channel::Stable), old_stable,
         "nightly-2025-01-02"},
        {"nothing installed", varneth_instance(std::nullopt, Channel::Nightly), {}, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same selection in each case. On the nightly channel with `mixed`, v0.3.0 is both
        // installed and selected, and the newest nightly still wins; with the empty list a
        // selection alone yields nothing.
        EXPECT_EQ(instance_version_tag(c.instance, c.installed, "v0.3.0"), c.expected);
    }
}

}  // namespace
}  // namespace varneth::instances
