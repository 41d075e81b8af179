/*
 * Builds small source trees in a temporary folder and checks the expanded text, the rewritten
 * files and the error messages. The folder layout matters as much as the text: lists come from the
 * files present, and host and hook sources must lie six levels below their workspace root.
 */
#include "mod_api_gen/game_modules.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "rust_syntax/syntax.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;

std::string base_text(std::filesystem::path const& file) { return base::read_whole_file(file).value(); }

// `b.rs` is created before `a.rs`, yet the list has them in name order; `mod.rs`, `shared.rs` and
// `fire.rs` are in the folder but do not appear in it.
TEST(GameModuleLists, NativeHookListReplacesItsLineWhole) {
    testing::TempRoot root;
    std::string const hooks = "workspace/crates/varneth-client/src/game/native_hooks/";
    auto mod = root.write(hooks + "mod.rs", "");
    root.write(hooks + "b.rs", "");
    root.write(hooks + "a.rs", "");
    root.write(hooks + "shared.rs", "");
    root.write(hooks + "fire.rs", "");
    std::string text =
        "//! Hooks.\r\ninclude!(concat!(env!(\"OUT_DIR\"), \"/native_hook_modules.rs\"));\r\nfn after() {}\r\n";
    auto expanded = write_game_module_lists(mod, text);
    ASSERT_TRUE(expanded) << expanded.error();
    // The include line's CR LF goes with it, so `fn after` follows the list directly, while the
    // other lines keep theirs.
    EXPECT_EQ(*expanded, "//! Hooks.\r\n# [path = \"a.rs\"] mod a ; # [path = \"b.rs\"] mod b ;fn after() {}\r\n");
    EXPECT_TRUE(parse_game_source_file(mod, text));

    // Not alone on its line, nested, or absent: left as written.
    for (std::string other : {std::string("fn f() {}\n"),
                              std::string("mod m { include!(concat!(env!(\"OUT_DIR\"), \"/native_hook_modules.rs\")); }\n"),
                              std::string(" include!(concat!(env!(\"OUT_DIR\"), \"/native_hook_modules.rs\"));\n")}) {
        SCOPED_TRACE(other);
        // The second text does contain the include, so it passes the quick search and is parsed;
        // the include sits inside `mod m` and is not a top-level item. In the third, the leading
        // space prevents the match.
        EXPECT_EQ(write_game_module_lists(mod, other).value(), other);
    }
}

// The including file lies beside its module folder, not in it, so the relative paths begin with
// `game/`.
TEST(GameModuleLists, GameModuleListWithRelativePaths) {
    testing::TempRoot root;
    auto game = root.write("src/game.rs", "pub mod x;\ninclude!(concat!(env!(\"OUT_DIR\"), \"/game_modules.rs\"));\n");
    root.write("src/game/world/.game-area", "");
    // This marker comment is what makes the module `pub` in the list; the test module beside it
    // has none and stays private.
    root.write("src/game/world/chunk.rs", "// game-module-visibility: pub\n");
    root.write("src/game/world/chunk_tests.rs", "");
    auto expanded = write_game_module_lists(game, base_text(game));
    ASSERT_TRUE(expanded) << expanded.error();
    EXPECT_EQ(*expanded,
              "pub mod x;\n# [path = \"game/world/chunk.rs\"] pub mod chunk ; # [cfg (test)] # [path = "
              "\"game/world/chunk_tests.rs\"] mod chunk_tests ;");
}

// `w` plays the workspace root: six steps up from `host/mod.rs` lead to it, and the vocabulary is
// read from below it.
TEST(GameModuleLists, GameHostListWithGlue) {
    testing::TempRoot root;
    std::string const game = "w/crates/varneth-client/src/game/";
    root.write(game + "host/draw.rs", "");
    root.write(game + "host/services.rs", "");
    auto holder = root.write(game + "host/mod.rs", "include!(concat!(env!(\"OUT_DIR\"), \"/game_host_modules.rs\"));\n");
    root.write("w/crates/varneth-mod-vocab/src/host/sky.rs", "trait SkyHost { #[access(WorldOnly)] fn light(&self) -> u8; }\n");
    auto expanded = write_game_module_lists(holder, base_text(holder));
    ASSERT_TRUE(expanded) << expanded.error();
    // Checks only the start, up to the first line of the glue, so the rest of the generated block
    // can change without breaking this test.
    EXPECT_TRUE(expanded->starts_with("# [path = \"draw.rs\"] pub (crate) mod draw ; # [path = \"services.rs\"] pub "
                                      "(crate) mod services ; mod generated { use crate :: game :: Game ;"))
        << *expanded;
    EXPECT_NE(expanded->find("impl mod_api :: prelude :: SkyHost for Game < '_ >"), std::string::npos);
    // The list and the glue together must still parse as one Rust source.
    EXPECT_TRUE(rust_syntax::parse_file("mod.rs", *expanded)) << *expanded;
}

// Reaches the hook file through `game.rs`, which declares `native_hooks`, and not by a search of
// the folders.
TEST(GameModuleLists, ExpandsTheGameModuleFilesOnDisk) {
    testing::TempRoot root;
    std::string const src = "w/crates/varneth-client/src/";
    root.write(src + "game.rs", "mod native_hooks;\n");
    auto hooks = root.write(src + "game/native_hooks/mod.rs",
                            "include!(concat!(env!(\"OUT_DIR\"), \"/native_hook_modules.rs\"));\n");
    root.write(src + "game/native_hooks/jump.rs", "");
    ASSERT_TRUE(expand_game_module_files(root.path() / "w"));
    EXPECT_EQ(base_text(hooks), "# [path = \"jump.rs\"] mod jump ;");
    // Taken after the first run, so the comparison below shows that a second run does not write
    // the file again.
    auto before = fs::last_write_time(hooks);
    ASSERT_TRUE(expand_game_module_files(root.path() / "w"));
    EXPECT_EQ(fs::last_write_time(hooks), before);
}

// Each step fails for a different reason, apart from the one success that shows the LAN folder is
// accepted once `mod.rs` is emptied.
TEST(GameModuleLists, Refusals) {
    testing::TempRoot root;
    auto shallow = root.write("a/b.rs", "");
    std::string host = "include!(concat!(env!(\"OUT_DIR\"), \"/game_host_modules.rs\"));\n";
    // The path is resolved before its folders are counted, so a missing file gives the system's
    // message and not the one about the game tree.
    EXPECT_EQ(write_game_module_lists("/b.rs", host).error(), "/b.rs: No such file or directory");
    auto lan = root.write("lan/mod.rs", "impl Game { fn run(&self) {} }\n");
    root.write("lan/shared.rs", "impl Game { fn __fnr_x() {} }\n");
    root.write("lan/walk.rs", "// catalog-order: 1\n");
    std::string lan_line = "include!(concat!(env!(\"OUT_DIR\"), \"/lan_action_modules.rs\"));\n";
    // The message names `mod.rs`, whose content on disk holds the method; the text passed in is
    // only the include line.
    EXPECT_EQ(write_game_module_lists(lan, lan_line).error(), lan.string() + ": put Game methods in an action area");
    root.write("lan/mod.rs", "");
    // `shared.rs` still has an `impl Game` block but is neither refused nor listed.
    EXPECT_EQ(write_game_module_lists(lan, lan_line).value(), "# [path = \"walk.rs\"] mod walk ;");
    // The include line is present, so the text gets parsed, and the unclosed `fn f(` fails it
    // before a list is built.
    EXPECT_FALSE(write_game_module_lists(shallow, "fn f(\n" + host));
}

}  // namespace
}  // namespace varneth::mod_api_gen
