/*
 * Exercises the generator context against small crate trees written to a temporary folder. The
 * tests open a context from the sources or from a hand-built function index, then ask it for
 * modules, macros, crate records and file texts. Some rewrite a file between two reads, because
 * what a context has already read must stay fixed while a fresh read must meet the digest check.
 * The macro name scan is tested apart, on plain strings.
 */
#include "mod_api_gen/source/context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/digest.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

// The trailing slash matters: file names are appended to this as plain text.
std::string const k_src = "crates/varneth-client/src/";

// The tree carries one instance of each case the tests need: `hidden` is unexported in lib.rs but
// exported in other.rs, `a::b` exists only inline, `a::c` is declared without a file, and `m` is a
// `#[macro_use]` child. Changing a file here shifts the expectations of several tests at once.
void write_client(testing::TempRoot& root) {
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_src + "lib.rs", "pub mod game;\npub mod other;\nmacro_rules! hidden { () => {} }\n");
    root.write(k_src + "other.rs", "#[macro_export]\nmacro_rules! hidden { () => {} }\n");
    root.write(k_src + "game.rs",
               "pub mod w;\nmod a { pub mod b { pub fn f() {} } pub mod c; }\n#[macro_use] mod m;\n"
               "macro_rules! local { () => {} }\n#[macro_export] macro_rules! out { () => {} }\n");
    root.write(k_src + "game/w.rs", "pub fn tick() {}\n");
    root.write(k_src + "game/m.rs", "macro_rules! from_m { () => {} }\n");
    root.write(k_src + "game/X.RS", "macro_rules! upper { () => {} }\n");
}

// Keeps the order of the items, so comparing the result checks order as well as names.
std::vector<std::string> names_of(std::vector<rust_syntax::Item> const& items) {
    std::vector<std::string> out;
    for (auto const& item : items) {
        out.emplace_back(item.node.field("name").text());
    }
    return out;
}

TEST(GeneratorContext, OpensTheGameSource) {
    testing::TempRoot root;
    write_client(root);
    auto context = open_game_source(root.path());
    ASSERT_TRUE(context) << context.error();
    std::vector<std::string> modules;
    for (auto const& [module, files] : context->module_files) {
        modules.push_back(module);
    }
    // The game's `game` tree and the library file; `other` is no part of it.
    EXPECT_EQ(modules, (std::vector<std::string>{"varneth_client", "varneth_client::game", "varneth_client::game::m",
                                                 "varneth_client::game::w"}));
    // `hidden` is exported elsewhere under the same name; X.RS is not a Rust file.
    EXPECT_EQ(context->unexported_macros, (std::set<std::string>{"from_m", "local"}));
    // Opening the source makes only the game crate known; others have to be loaded by name.
    EXPECT_EQ(context->known_crates, std::set<std::string>{"varneth_client"});

    // `out` is missing because it is exported, and `from_m` comes last because the module's own
    // definitions precede those of its `#[macro_use]` children.
    EXPECT_EQ(names_of(module_macro_definitions(*context, "varneth_client::game")),
              (std::vector<std::string>{"local", "from_m"}));
}

TEST(GeneratorContext, MacroNamesAsWritten) {
    struct Case {
        std::string text;
        std::set<std::string> unexported, exported;
    };
    // The scan works on raw text, not on parsed Rust. A blank line after the attribute still
    // counts as exported, but a comment or a second attribute in between does not. Names inside
    // comments and string literals are picked up too, non-ASCII letters belong to a name, and a
    // text ending right after the `!` yields an empty name.
    std::vector<Case> const cases{
        {"#[macro_export]\n\nmacro_rules! a {}", {}, {"a"}},
        {"#[macro_export] // why\nmacro_rules! a {}", {"a"}, {}},
        {"#[macro_export] #[doc(hidden)] macro_rules! a {}", {"a"}, {}},
        {"// macro_rules! in_comment\n\"macro_rules!  über\"", {"in_comment", "über"}, {}},
        {"macro_rules!", {""}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        std::set<std::string> unexported;
        std::set<std::string> exported;
        scan_macro_rules_names(c.text, unexported, exported);
        EXPECT_EQ(unexported, c.unexported);
        EXPECT_EQ(exported, c.exported);
    }
}

TEST(GeneratorContext, ModuleItemsFromFilesAndInlineModules) {
    testing::TempRoot root;
    write_client(root);
    auto context = open_game_source(root.path()).value();
    // No file exists for `a::b`, so its items must come out of the nested inline bodies in
    // game.rs.
    auto inline_module = module_items(context, "varneth_client::game::a::b");
    ASSERT_TRUE(inline_module) << inline_module.error();
    EXPECT_EQ(names_of((*inline_module)->items), std::vector<std::string>{"f"});
    // Read once: a later edit of the file is not seen within the generation.
    auto first = module_items(context, "varneth_client::game::w").value();
    root.write(k_src + "game/w.rs", "pub fn other() {}\n");
    // Both values are pointers, so equality shows that the second call returned the same cached
    // entry and not merely equal items.
    EXPECT_EQ(module_items(context, "varneth_client::game::w").value(), first);

    struct Case {
        std::string module, error;
    };
    // The third case reports `game::zz` rather than `game::zz::y`: the parent is looked up for an
    // inline body first, and its own failure is what comes back.
    for (auto const& c : std::vector<Case>{{"varneth_client::game::a::c", "no module varneth_client::game::a::c"},
                                           {"nothing", "no module nothing"},
                                           {"varneth_client::game::zz::y", "no module varneth_client::game::zz"}}) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(module_items(context, c.module).error(), c.error);
    }
    EXPECT_TRUE(game_module_exists(context, "varneth_client::game::w"));
    EXPECT_TRUE(game_module_exists(context, "varneth_client::game::a"));
    EXPECT_FALSE(game_module_exists(context, "varneth_client::game::a::c"));
}

TEST(GeneratorContext, IndexedFilesAreCheckedAgainstTheirDigests) {
    testing::TempRoot root;
    write_client(root);
    FunctionList index;
    // Hashes the file as it stands at the moment of the call, so the index must be filled before
    // the rewrites further down.
    auto digest = [&](std::string const& relative) {
        return base::file_digest_hex(base::DigestKind::Sha256, root.path() / relative).value();
    };
    index.crates["varneth_client"].library = "varneth_client";
    index.crates["varneth_client"].modules["varneth_client::game::w"] = {{k_src + "game/w.rs", digest(k_src + "game/w.rs")}};
    index.crates["varneth_client"].modules["varneth_client::game::m"] = {{k_src + "game/m.rs", digest(k_src + "game/m.rs")}};
    auto context = index_context(root.path(), index);
    ASSERT_TRUE(context) << context.error();
    EXPECT_TRUE(module_items(*context, "varneth_client::game::w"));

    // A single added newline or space leaves the Rust meaning alone but changes the digest, which
    // is taken over the bytes. `m` has not been read yet, whereas `w` has.
    root.write(k_src + "game/m.rs", "macro_rules! from_m { () => {} }\n\n");
    root.write(k_src + "game/w.rs", "pub fn tick() {} \n");
    // Already read and cached: unchanged for this generation.
    EXPECT_TRUE(module_items(*context, "varneth_client::game::w"));
    std::string m = (root.path() / k_src / "game/m.rs").string();
    std::string mismatch = m + " differs from this game build's functions.json: the source is not the build's";
    EXPECT_EQ(module_items(*context, "varneth_client::game::m").error(), mismatch);
    // Asking for the text reads the file again, so the edit that the cached items hid is noticed
    // here.
    EXPECT_EQ(read_game_source(*context, root.path() / k_src / "game/w.rs").error(),
              (root.path() / k_src / "game/w.rs").string() +
                  " differs from this game build's functions.json: the source is not the build's");
    // `m` failed before `w` did, and the later mismatch must not replace the first.
    EXPECT_EQ(context->first_digest_mismatch, mismatch);
    // A file the index does not list is read unchecked.
    EXPECT_TRUE(read_game_source(*context, root.path() / k_src / "other.rs"));

    // One path climbs out of the root, one is absolute and one is empty.
    for (std::string bad : {"../x.rs", "/etc/x.rs", ""}) {
        SCOPED_TRACE(bad);
        FunctionList outside = index;
        // Appended behind a valid entry, so the check has to go through the whole list of a
        // module. The digest plays no part, since the path is refused first.
        outside.crates["varneth_client"].modules["varneth_client::game::w"].push_back({bad, "00"});
        EXPECT_EQ(index_context(root.path(), outside).error(),
                  "functions.json names `" + bad + "`, which is not a path inside the game's source");
    }
}

TEST(GeneratorContext, OtherCratesOfTheSource) {
    testing::TempRoot root;
    write_client(root);
    root.write("crates/varneth-core/Cargo.toml", "[package]\nname = \"varneth-core\"\n[lib]\nname = \"core_lib\"\n");
    root.write("crates/varneth-core/src/lib.rs", "pub mod n;\npub struct Thing;\n");
    root.write("crates/varneth-core/src/n.rs", "macro_rules! core_local { () => {} }\n");
    auto context = open_game_source(root.path()).value();
    // A failed load must leave the context usable, as the next call loads another crate into it.
    EXPECT_FALSE(load_source_crate(context, "varneth_missing"));
    EXPECT_TRUE(load_source_crate(context, "varneth_core"));
    // The `[lib]` name wins over the package name, while modules stay keyed by the crate name, as
    // in `varneth_core::n`.
    EXPECT_EQ(context.crate_paths["varneth_core"], "core_lib");
    EXPECT_TRUE(context.module_files.contains("varneth_core::n"));
    EXPECT_TRUE(context.unexported_macros.contains("core_local"));

    auto record = crate_record(context, "varneth_core");
    ASSERT_TRUE(record) << record.error();
    EXPECT_TRUE((*record)->types.contains("Thing"));
    // Equal pointers again: the record is built once and then handed out from the context.
    EXPECT_EQ(crate_record(context, "varneth_core").value(), *record);
}

}  // namespace
}  // namespace varneth::mod_api_gen
