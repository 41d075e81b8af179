// The internals sync's reading of a check run: which lines are uses of the mod's own
// crate, how uses resolve against the index, and the stage copied once.
#include "content/native_projects/internals_sync.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

std::string warning(std::string const& manifest, std::string const& text, std::string const& spans,
                    std::string const& code = "deprecated") {
    return "{\"reason\":\"compiler-message\",\"manifest_path\":\"" + manifest +
           "\",\"message\":{\"level\":\"warning\",\"message\":\"" + text + "\",\"code\":{\"code\":\"" + code +
           "\"},\"spans\":[" + spans + "],\"rendered\":null}}";
}

TEST(InternalsSync, ChecksTheModsOwnDeprecations) {
    fs::path stage = "/d/stage";
    fs::path crate = "/d/stage/native-api/demo";
    std::string manifest = "/d/stage/native-api/demo/Cargo.toml";
    std::string in_crate = "{\"file_name\":\"native-api/demo/src/lib.rs\"}";
    std::string in_game = "{\"file_name\":\"/d/stage/crates/game/src/lib.rs\"}";
    std::string expanded =
        "{\"file_name\":\"/d/stage/crates/game/src/macros.rs\",\"expansion\":{\"span\":{\"file_name\":"
        "\"/d/stage/native-api/demo/src/lib.rs\"}}}";
    struct Case {
        std::string name;
        std::string line;
        std::string expected;  // "" nothing, "error:{text}", "use:{kind}|{path}"
    };
    std::vector<Case> cases{
        {"a use", warning(manifest, "use of deprecated: varneth-internal:fn:varneth_client::world::tick", in_crate),
         "use:fn|varneth_client::world::tick"},
        {"last marker", warning(manifest, "varneth-internal:fn:a x varneth-internal:struct:b::C", in_crate),
         "use:struct|b::C"},
        {"through a macro", warning(manifest, "varneth-internal:fn:a::b", in_game + "," + expanded), "use:fn|a::b"},
        {"only in the game", warning(manifest, "varneth-internal:fn:a::b", in_game), ""},
        {"a dependency", warning("/d/stage/crates/dep/Cargo.toml", "varneth-internal:fn:a::b", in_crate), ""},
        {"another lint", warning(manifest, "varneth-internal:fn:a::b", in_crate, "unused"), ""},
        {"no kind", warning(manifest, "varneth-internal:tick", in_crate), ""},
        {"an error anywhere",
         "{\"reason\":\"compiler-message\",\"manifest_path\":\"/d/stage/crates/dep/Cargo.toml\",\"message\":{"
         "\"level\":\"error\",\"message\":\"bad\",\"spans\":[],\"rendered\":\"error: bad\\n\"}}",
         "error:error: bad\n"},
        {"not JSON", "   Compiling demo v1.0.0", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = classify_check_message(c.line, crate, stage);
        std::string outcome;
        if (auto const* error = std::get_if<CompileError>(&message)) {
            outcome = "error:" + error->text;
        } else if (auto const* use = std::get_if<UsedInternal>(&message)) {
            outcome = "use:" + use->kind + "|" + use->path;
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(InternalsSync, UsesResolveSortedAndOnlyUnconditionally) {
    mod_package::manifest::ListedInternals index{
        {"a::tick", "fn", "unix", "fn tick()", "h0", false},
        {"a::tick", "fn", "", "fn tick()", "h1", false},
        {"a::World", "struct", "", "struct World", "h2", false},
        {"a::Shape", "struct", "", "struct Shape", "h3", true},
        {"a::Gated", "fn", "unix", "fn gated()", "h4", false},
    };
    std::set<UsedInternal> uses{{"struct", "a::World"}, {"fn", "a::tick"}, {"mod", "a"}};
    auto listed = resolve_internal_uses(index, "demo", uses);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].hash, "h1");
    EXPECT_EQ((*listed)[1].hash, "h2");
    EXPECT_EQ(resolve_internal_uses(index, "demo", {{"struct", "a::Shape"}}).error(),
              "E_INTERNAL_MISSING: demo uses a::Shape, which this game doesn't have; run cargo varneth-mod internals "
              "sync to discover this pin's used internals.");
    EXPECT_EQ(resolve_internal_uses(index, "demo", {{"fn", "a::Gated"}}).error(),
              "E_INTERNAL_GATED: demo uses a::Gated, which exists only under a cfg; target-specific internals aren't "
              "supported.");
}

TEST(InternalsSync, TheStageIsCopiedOnceAndItsGeneratedFoldersGo) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    auto stage = root.path() / "stage";
    root.write(game / "Cargo.toml", "[workspace]\n");
    root.write(game / "internals.json", "{}");
    ASSERT_TRUE(prepare_stage(game, stage));
    EXPECT_TRUE(fs::is_regular_file(stage / "internals.json"));
    root.write(stage / "native-api/demo/src/lib.rs", "old");
    root.write(stage / "kept.txt", "the stage is not copied again");
    root.write(game / "Cargo.toml", "[workspace]\nmembers = []\n");
    ASSERT_TRUE(prepare_stage(game, stage));
    EXPECT_FALSE(fs::exists(stage / "native-api"));
    EXPECT_TRUE(fs::exists(stage / "kept.txt"));
    EXPECT_EQ(base::read_whole_file(stage / "Cargo.toml").value(), "[workspace]\nmembers = []\n");
    EXPECT_FALSE(fs::exists(root.path() / "stage.new"));
}

}  // namespace
}  // namespace varneth::native_projects
