// The registry build's workspace checks: sources, paths and siblings of the native
// crates, their registry requirements, and the lock graph kept away from the game.
#include "content/native_registry/api_workspace/native_api_workspace.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_registry::api_workspace {
namespace {

// Builds a minimal manifest. The dependency text goes in last, right under the [dependencies]
// header, so it must be whole TOML lines; empty text leaves that table empty.
std::string crate(std::string const& name, std::string const& dependencies) {
    return "[package]\nname = \"" + name + "\"\n[dependencies]\n" + dependencies;
}

// Only the manifest of crate a changes from case to case. Each case is a full check of the
// workspace, so a refusal in a has to surface even though b and c are well formed.
TEST(NativeApiWorkspace, ManifestsAndRequirements) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        std::string dependencies;
        std::string expected;  // "" passes
    };
    std::string manifest_of_a;
    std::vector<Case> cases{
        {"fixed places and a sibling",
         "varneth-mod-api = { path = \"../../crates/varneth-mod-api\" }\n"
         "varneth-internals-a = { path = \"../../native-internals/a\" }\nb = { path = \"../b\" }\nserde = \"1\"\n",
         ""},
        {"path and git", "x = { path = \"inner\", git = \"g\" }\n", "dependency x has conflicting source selectors"},
        {"api one level short", "varneth-mod-api = { path = \"../crates/varneth-mod-api\" }\n",
         "dependency path \"../crates/varneth-mod-api\" is not a declared sibling crate"},
        {"undeclared sibling", "c = { path = \"../c\" }\n", "dependency path \"../c\" is not a declared sibling crate"},
        {"git source", "x = { git = \"g\" }\n", "dependency x: git sources are not allowed; use crates.io with Cargo.lock"},
        {"features only", "x = { features = [\"a\"] }\n", "registry dependency x must declare a version"},
        {"the game", "g = { package = \"varneth-client\", version = \"1\" }\n",
         "E_GAME_DEPENDENCY: a: Cargo.toml depends on the game (g). Declare game internals through varneth-internals "
         "instead."},
    };
    // Crate b supplies the second requirement of the passing case. Crate c exists on disk but is
    // missing from the siblings of a, so its refusal comes from the missing declaration and not
    // from a missing folder.
    root.write("ws/native-api/b/Cargo.toml", crate("b", "log = \"0.4\"\n"));
    root.write("ws/native-api/c/Cargo.toml", crate("c", ""));
    DeclaredSiblings siblings{{"a", {"b"}}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = root.write("ws/native-api/a/Cargo.toml", crate("a", c.dependencies));
        auto checked = check_native_api_manifests(root.path() / "ws", siblings);
        if (c.expected.empty()) {
            ASSERT_TRUE(checked) << checked.error();
            // The path dependencies of a add no requirement of their own. What remains is serde
            // from folder a and log from folder b, in folder order.
            ASSERT_EQ(checked->size(), 2u);
            EXPECT_EQ((*checked)[0].name, "serde");
            EXPECT_EQ((*checked)[1].crate_folder, "b");
            EXPECT_EQ((*checked)[1].version, "0.4");
        } else {
            ASSERT_FALSE(checked);
            // Messages that open with an error code name the crate folder themselves; the others
            // are expected behind the path of the manifest of a.
            auto expected = c.expected.starts_with("E_") ? c.expected : manifest.string() + ": " + c.expected;
            EXPECT_EQ(checked.error(), expected);
        }
    }
}

// The chain is a to inner to other. The path "../other" counts from a/crates/inner and so lands on
// a/crates/other, still inside a.
TEST(NativeApiWorkspace, LinkedCratesAreReadOnceAndResolvedInside) {
    testing::TempRoot root;
    root.write("ws/native-api/a/Cargo.toml", crate("a", "inner = { path = \"crates/inner\" }\n"));
    root.write("ws/native-api/a/crates/inner/Cargo.toml", crate("inner", "other = { path = \"../other\" }\n"));
    root.write("ws/native-api/a/crates/other/Cargo.toml", crate("other", "rand = \"0.8\"\n"));
    auto checked = check_native_api_manifests(root.path() / "ws", {});
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_EQ(checked->size(), 1u);
    EXPECT_EQ((*checked)[0].name, "rand");

    // From a linked crate a path is resolved inside the crate folder, never as a sibling.
    root.write("ws/native-api/a/crates/inner/Cargo.toml", crate("inner", "b = { path = \"../../../b\" }\n"));
    // Three steps up from a/crates/inner reach native-api, so the path names native-api/b, outside
    // a. No such folder is written here, yet the refusal is about the path leaving the crate.
    EXPECT_EQ(check_native_api_manifests(root.path() / "ws", {}).error(), "path outside the mod is refused");
}

TEST(NativeApiWorkspace, TheLockGraphKeepsAwayFromTheGame) {
    testing::TempRoot root;
    root.write("ws/native-api/a/Cargo.toml", crate("a", ""));
    // The table of log comes last and has no dependencies, so a line appended to this text becomes
    // part of log. The game package has no table of its own and is known only by the name in the
    // dependency lists.
    std::string through_api =
        "version = 4\n[[package]]\nname = \"a\"\ndependencies = [\"varneth-mod-api\", \"log 0.4.1\"]\n"
        "[[package]]\nname = \"varneth-mod-api\"\ndependencies = [\"varneth-client\"]\n"
        "[[package]]\nname = \"log\"\n";
    // The game is reachable here only by way of varneth-mod-api, the one route that is allowed.
    EXPECT_TRUE(check_native_lock_graph(root.path() / "ws", through_api, {"varneth-client"}));
    std::string through_log = through_api + "dependencies = [\"varneth-client\"]\n";
    // The appended line opens a second route, a to log to varneth-client, and the message shows
    // the chain below a. The reference "log 0.4.1" still leads to the table of log, which carries
    // no version.
    EXPECT_EQ(check_native_lock_graph(root.path() / "ws", through_log, {"varneth-client"}).error(),
              "E_GAME_DEPENDENCY: a: Cargo.toml depends on the game (log -> varneth-client). Declare game internals "
              "through varneth-internals instead.");
    // A lock without a package array is an error even when there are no game packages to look for.
    EXPECT_EQ(check_native_lock_graph(root.path() / "ws", "version = 4\n", {}).error(), "Cargo.lock: missing packages");
}

}  // namespace
}  // namespace varneth::native_registry::api_workspace
