// The server runtime's links: which count as the launcher's, and making them again.
#include "runs/relocation/runtime_links.hpp"

#include "support/move_fixture.hpp"

namespace varneth::relocation {
namespace {

// Both arguments name the same folder, once directly and once through a symbolic link, so a
// `current` link written in either spelling must be accepted. The refused rows show that resolving
// is not enough: the relative `releases/r1` would lead to the right release from `sr`, yet the
// plan turns it down.
TEST(RuntimeLinks, PlanAcceptsOnlyTheLaunchersOwnLinks) {
    testing::TempRoot root;
    fs::path const real = root.path() / "real";
    fs::path const through = root.path() / "through";
    fs::path const sr = real / "server-runtime";
    fs::create_directories(sr / "releases/r1/.local");
    // r2 has a real folder where r1 gets a link, so the plan must list r1 alone and leave r2 out
    // without failing.
    fs::create_directories(sr / "releases/r2/.local/varneth-client");
    fs::create_directories(sr / "game-files/varneth-client");
    fs::create_symlink(real, through);
    fs::create_symlink(sr / "game-files/varneth-client", sr / "releases/r1/.local/varneth-client");
    struct Case {
        char const* name;
        std::optional<fs::path> current;
        std::string error;
    } const cases[] = {
        {"no current", std::nullopt, ""},
        {"current as validated", sr / "releases/r1", ""},
        {"current through the driver's form", through / "server-runtime/releases/r1", ""},
        {"relative current", fs::path("releases/r1"), (sr / "current").string()},
        {"current into another folder", root.path() / "target/server-runtime/releases/r1", (sr / "current").string()},
        {"current to a missing release", sr / "releases/r9", (sr / "current").string()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the link of the one before; `fs::remove` takes away the link
        // itself, not the release it points to, and does not fail when there is none.
        fs::remove(sr / "current");
        if (c.current) fs::create_symlink(*c.current, sr / "current");
        auto plan = server_runtime_link_plan(real, through);
        // One foreign `current` refuses the whole plan, even though r1's own client link is still
        // good.
        if (!c.error.empty()) {
            ASSERT_FALSE(plan);
            EXPECT_EQ(plan.error(), c.error + " is a link Varneth did not make; remove it, or set the servers up "
                                              "again, before moving data");
            continue;
        }
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->current.has_value(), c.current.has_value());
        EXPECT_EQ(plan->releases, std::vector<std::string>{"r1"});
        std::vector<fs::path> expected{sr / "releases/r1/.local/varneth-client"};
        if (c.current) expected.push_back(sr / "current");
        EXPECT_EQ(server_runtime_copy_list(*plan, real), expected);
    }
    // The folder `empty` was never made: a root with no server runtime gives an empty plan, not an
    // error.
    EXPECT_TRUE(server_runtime_link_plan(root.path() / "empty", root.path() / "empty").value().releases.empty());

    // Two releases and a current one: both client folders in tag order, then `current`.
    fs::create_directories(sr / "releases/r0/.local");
    // r0 is made after r1 but expected before it, so the order cannot come from the order of
    // creation.
    fs::create_symlink(sr / "game-files/varneth-client", sr / "releases/r0/.local/varneth-client");
    fs::remove(sr / "current");
    fs::create_symlink(sr / "releases/r1", sr / "current");
    auto plan = server_runtime_link_plan(real, through);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(server_runtime_copy_list(*plan, real),
              (std::vector<fs::path>{sr / "releases/r0/.local/varneth-client", sr / "releases/r1/.local/varneth-client",
                                     sr / "current"}));
}

// The plan carries release tags, not paths, so the same plan can be applied below a new root. Only
// real folders exist at the start, and both links are made as absolute paths into `new`.
TEST(RuntimeLinks, RelinkPointsIntoTheNewFolder) {
    testing::TempRoot root;
    fs::path const sr = root.path() / "new/server-runtime";
    fs::create_directories(sr / "releases/r1/.local");
    fs::create_directories(sr / "game-files/varneth-client");
    ServerRuntimeLinks plan{.current = "r1", .releases = {"r1"}};
    ASSERT_TRUE(relink_server_runtimes(plan, root.path() / "new"));
    EXPECT_EQ(fs::read_symlink(sr / "current"), sr / "releases/r1");
    EXPECT_EQ(fs::read_symlink(sr / "releases/r1/.local/varneth-client"), sr / "game-files/varneth-client");
    // A second run meets its own links and must fail rather than replace them. Both links exist by
    // now, and the error names the client folder's link, not `current`.
    auto again = relink_server_runtimes(plan, root.path() / "new");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), (sr / "releases/r1/.local/varneth-client").string() + " \u2192 " +
                                 (sr / "game-files/varneth-client").string() + ": File exists");
}

}  // namespace
}  // namespace varneth::relocation
