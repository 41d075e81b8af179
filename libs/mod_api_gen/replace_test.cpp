/*
 * Exercises the replace pass at two levels. The single-source tests go through `rewrite`, which
 * parses a string, indexes it, collects candidates and passes them to
 * `write_replacement_installers`, so the result can be compared as literal text without a
 * workspace. The whole-pass tests copy a fixture workspace into a temporary root, because the pass
 * edits files in place, and read the files back afterwards. The refusal tests also check which
 * files kept their old contents.
 */
#include "mod_api_gen/replace.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/files.hpp"
#include "base/process.hpp"
#include "rust_syntax/tokens.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// `text` has three states: a failure, a success without text when there was nothing to replace,
// and a success with the new source. That is why tests dereference it twice, as in `**out.text`.
struct Rewritten {
    Result<std::optional<std::string>> text;
    std::uint64_t slots = 0;
};

// Collects the candidates of one file the way the pass does and rewrites it.
Rewritten rewrite(std::string const& source, std::set<std::string> traits = {}) {
    auto file = rs::parse_file("m.rs", source).value();
    auto items = rs::items_of(file->root());
    // The index has to be filled before candidates are collected, since `TraitContext` hands it to
    // the collector. The module path `c` given here is the prefix seen in expected messages such
    // as `c::Foo<'_>::m`.
    CrateIndex index;
    index_module(index, "c", items);
    std::vector<ReplaceCandidate> candidates;
    collect_replaceable_candidates("c", items, TraitContext{traits, index}, candidates);
    // The counter starts at 0 and is passed by reference, so the first slot is 0 and the final
    // value is the number of slots handed out.
    Rewritten out{std::optional<std::string>(), 0};
    out.text = write_replacement_installers("m.rs", source, candidates, out.slots);
    return out;
}

TEST(ReplaceInstallers, DispatchAndPlainNames) {
    // A tuple pattern, `_` and `ref c` can't be repeated as call arguments, so each parameter gets
    // a generated name. The number is the position with `self` as 0, which makes the tuple
    // `__fnr_p1`. The patterns are bound again only after the dispatch, because binding first
    // could move values the replacement still has to receive. `_` binds nothing and gets no `let`.
    auto out = rewrite("struct S;\nimpl S { fn f(&self, (a, b): Pair, _: Flag, ref c: Name) {} }\nfn g() { 1 }\n");
    ASSERT_TRUE(out.text) << out.text.error();
    std::string const& text = **out.text;
    EXPECT_NE(text.find("fn f(&self, __fnr_p1: Pair, __fnr_p2: Flag, __fnr_p3: Name) { if let "
                        "::std::option::Option::Some(__fnr) = Self::__fnr_read_slot_0() { #[allow(unreachable_code)] "
                        "return __fnr(self, __fnr_p1, __fnr_p2, __fnr_p3); } let (a, b) = __fnr_p1; let ref c = "
                        "__fnr_p3;}"),
              std::string::npos)
        << text;
    // A free function calls its reader by bare name, where the method above goes through `Self::`.
    EXPECT_NE(text.find("fn g() { if let ::std::option::Option::Some(__fnr) = __fnr_read_slot_1() { "
                        "#[allow(unreachable_code)] return __fnr(); } 1 }"),
              std::string::npos)
        << text;
    // Slots 0 and 1 were used, so the counter stands one past the last.
    EXPECT_EQ(out.slots, 2u);
    // The generated code parses, and the text before the first edit is the source's.
    EXPECT_TRUE(rs::parse_file("m.rs", text)) << text;
    // The prefix stops just before the first renamed parameter, the earliest edit in this source.
    EXPECT_TRUE(text.starts_with("struct S;\nimpl S { fn f(&self, "));
}

TEST(ReplaceInstallers, NamedParametersPassThrough) {
    // `mut x` and a raw name are passed by their own names; `x @ ..` is renamed.
    auto out = rewrite("fn h(mut x: u8, r#type: u8, y @ 1..=3: u8) {}\n");
    ASSERT_TRUE(out.text) << out.text.error();
    std::string const& text = **out.text;
    // Numbering counts every parameter, not just the renamed ones: `y` is the third, so it becomes
    // `__fnr_p2` although no `__fnr_p0` or `__fnr_p1` appears. The call passes `x` without its
    // `mut`, which belongs to the pattern only.
    EXPECT_NE(text.find("fn h(mut x: u8, r#type: u8, __fnr_p2: u8) { if let ::std::option::Option::Some(__fnr) = "
                        "__fnr_read_slot_0() { #[allow(unreachable_code)] return __fnr(x, r#type, __fnr_p2); } "
                        "let y @ 1..=3 = __fnr_p2;}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("pub fn __fnr_h"), std::string::npos) << text;
}

TEST(ReplaceInstallers, Refusals) {
    struct Case {
        char const* source;
        char const* error;
    };
    // In the first case `'a` and `'b` both print as `'_`, so the two methods end up with one path.
    // In the second, `m` matches neither `f` nor `g`. In the third, the call to rewrite lies
    // inside the macro definition that is itself removed, so two edits claim the same bytes.
    Case const cases[] = {
        {"struct Foo<'a>(&'a u8);\nimpl<'a> Foo<'a> { fn m(&self) {} }\nimpl<'b> Foo<'b> { fn m(&self) {} }\n",
         "m.rs: c::Foo<'_>::m is declared twice in one module: one of them can't be replaced"},
        {"fn f() {}\nfn g() -> bool { replaced!(m) }\n",
         "m.rs: replaced!(m): no replaceable free function of that name in this file"},
        {"fn f() {}\nmacro_rules! replaced { () => { replaced!(f) }; }\n", "m.rs: overlapping staging edits"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        auto out = rewrite(c.source);
        ASSERT_FALSE(out.text);
        // Whole messages are compared, including the `m.rs: ` prefix, which comes from the path
        // `rewrite` passes in.
        EXPECT_EQ(out.text.error(), c.error);
    }
}

TEST(ReplaceInstallers, TraitMethodsAndReplacedMacro) {
    // Both traits give `Foo` a method `m`, so installers named after the method alone would clash;
    // the trait name is made part of the identifier. The two methods take slots 0 and 1, which
    // leaves slot 2 for `f`.
    auto out = rewrite(
        "trait A { fn m(&self); }\ntrait B { fn m(&self); }\nstruct Foo;\n"
        "impl A for Foo { fn m(&self) {} }\nimpl B for Foo { fn m(&self) {} }\n"
        "macro_rules! replaced { ($f:ident) => { false }; }\n"
        "fn f() -> bool { /* replaced!(zzz) */ replaced!( f ) }\n",
        {"A", "B"});
    ASSERT_TRUE(out.text) << out.text.error();
    std::string const& text = **out.text;
    EXPECT_NE(text.find("__fnr_as_A_m"), std::string::npos);
    EXPECT_NE(text.find("__fnr_as_B_m"), std::string::npos);
    // Spaces inside `replaced!( f )` don't hinder the rewrite, while the same form in a comment is
    // left alone. Were the comment matched, `zzz` would name no function and the whole rewrite
    // would fail.
    EXPECT_NE(text.find("/* replaced!(zzz) */ __fnr_read_slot_2().is_some() }"), std::string::npos) << text;
    EXPECT_EQ(text.find("macro_rules!"), std::string::npos);
    EXPECT_TRUE(rs::parse_file("m.rs", text)) << text;
}

TEST(ReplaceInstallers, NoCandidatesNoText) {
    // A `const fn` is not eligible, so the file yields no candidate. That must come back as
    // success without text, distinct from a failure.
    auto out = rewrite("const fn f() {}\n");
    ASSERT_TRUE(out.text);
    EXPECT_FALSE(out.text->has_value());
}

TEST(ReplaceInstallers, TextPositions) {
    std::string text = "ab\nçd\n";
    auto starts = line_starts(text);
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 3, 7}));
    EXPECT_EQ(byte_offset_of(text, starts, 2, 1), 5u);
    EXPECT_EQ(byte_offset_of(text, starts, 2, 9), text.size());
    EXPECT_EQ(line_only_text("a\nb\r\nc"), "\n\n");
    EXPECT_EQ(normalize_path("/w/crates/a/../varneth-client/./src"), fs::path("/w/crates/varneth-client/src"));
}

// The workspace is a subfolder of the temporary root, which leaves room beside it for files that
// must count as outside the workspace.
fs::path copy_fixture(testing::TempRoot& root) {
    fs::path workspace = root.path() / "workspace";
    fs::copy(testing::fixture_folder() / "replace_workspace", workspace, fs::copy_options::recursive);
    return workspace;
}

TEST(ReplacePass, FixtureWorkspace) {
    testing::TempRoot root;
    fs::path workspace = copy_fixture(root);
    std::string world_before = base::read_whole_file(workspace / "crates/varneth-client/src/game/world.rs").value();
    std::vector<std::string> lines;
    auto summary = apply_replace_pass(workspace, [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(summary) << summary.error();

    fs::path lib = workspace / "crates/varneth-client/src/lib.rs";
    // An assertion, because the lines are indexed next. The game crate reports its slots and then
    // its exclusions; the marked crate reports slots only.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "replacement slots: " + lib.string() + ": total=9, trait_methods=1");
    // Each function is counted once, under the first rule that excludes it or as eligible. The 9
    // eligible ones match the total in the line before.
    EXPECT_EQ(lines[1],
              "replacement exclusions (first rule, module-scope definitions): "
              "{\"conditional/test module\":1,\"const\":1,\"eligible\":9,\"trait default body\":1}");
    EXPECT_EQ(lines[2], "replacement slots: " + (workspace / "crates/varneth-tools/src/lib.rs").string() +
                            ": total=1, trait_methods=0");
    // The sum over both crates, 9 and 1; each crate still has a table of its own.
    EXPECT_EQ(summary->slots, 10u);
    EXPECT_EQ(summary->crates, 2u);
    EXPECT_EQ(summary->files, 3u);
    EXPECT_TRUE(summary->paths.contains("varneth_client::game::<Clock as Tick>::tick"));
    EXPECT_TRUE(summary->paths.contains("varneth_client::game::world::World::pick"));
    EXPECT_TRUE(summary->paths.contains("varneth_tools::double"));

    std::string lib_text = base::read_whole_file(lib).value();
    // Inner attributes and inner docs must stay at the top of a Rust file, so the slot table goes
    // at the very end. Its length is 9, the game crate's own count, not the 10 of the summary.
    EXPECT_TRUE(lib_text.starts_with("#![deny(unsafe_code)]\n//! The game crate"));
    EXPECT_TRUE(lib_text.ends_with("pub static __REPLACE: [::std::sync::atomic::AtomicPtr<()>; 9] = [const { "
                                   "::std::sync::atomic::AtomicPtr::new(::std::ptr::null_mut()) }; 9];\n"));
    std::string world = base::read_whole_file(workspace / "crates/varneth-client/src/game/world.rs").value();
    std::string untouched = "use super::Clock;\n\npub struct World<'a> {\n    pub name: &'a str,\n}\n\n";
    EXPECT_TRUE(world.starts_with(untouched));
    // Checks the fixture as well, so the prefix is proven to be carried over rather than produced
    // by the pass.
    EXPECT_TRUE(world_before.starts_with(untouched));
    std::string game = base::read_whole_file(workspace / "crates/varneth-client/src/game.rs").value();
    EXPECT_NE(game.find("// The text replaced!(add) in a comment stays as written."), std::string::npos);
    EXPECT_NE(game.find("let _note = \"replaced!(add)\";"), std::string::npos);
    for (auto const& file : {lib, workspace / "crates/varneth-client/src/game.rs",
                             workspace / "crates/varneth-client/src/game/world.rs"}) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(rs::parse_file(file.string(), base::read_whole_file(file).value()));
    }

    // The crate compiles where a compiler new enough for inline `const {}` is at hand.
    auto rustc = base::find_program("rustc");
    // Everything that needs no compiler has been checked by now, so a skip from here on gives up
    // only the compile step.
    if (!rustc) {
        GTEST_SKIP() << "no rustc on PATH to compile the rewritten crate";
    }
    // The tests run in a private home; a rustup proxy finds its toolchains in the user's.
    auto environment = base::current_environment();
    // A `RUSTUP_HOME` already set is kept. Otherwise the home folder comes from the user database,
    // since the environment's home is the private one; with no entry or no `.rustup` folder there,
    // nothing is added.
    if (std::getenv("RUSTUP_HOME") == nullptr) {
        if (passwd const* user = getpwuid(getuid()); user != nullptr && fs::is_directory(fs::path(user->pw_dir) / ".rustup")) {
            environment.push_back("RUSTUP_HOME=" + (fs::path(user->pw_dir) / ".rustup").string());
        }
    }
    auto version = base::run_capture({.program = *rustc, .args = {"--version"}, .env = environment}).value();
    // A rustup proxy can be on PATH without a usable toolchain, so finding the program isn't
    // enough.
    if (!version.status.succeeded()) {
        GTEST_SKIP() << "rustc on PATH does not run here: " << version.stderr_text.substr(0, version.stderr_text.find('\n'));
    }
    int major = 0;
    int minor = 0;
    // Output such as `rustc 1.85.0` gives 1 and 85. If the text doesn't match, both stay 0, the
    // version test below doesn't skip, and the compile is tried.
    std::sscanf(version.stdout_text.c_str(), "rustc %d.%d", &major, &minor);
    if (major == 1 && minor < 85) {
        GTEST_SKIP() << "rustc " << major << "." << minor << " lacks inline const blocks; 1.85 or newer compiles the crate";
    }
    // Emitting metadata type-checks the crate without generating or linking machine code. The
    // output goes to the temporary root, outside the workspace.
    auto built = base::run_capture({.program = *rustc,
                                    .args = {"--edition", "2024", "--crate-type", "lib", "--emit=metadata", "-o",
                                             (root.path() / "client.rmeta").string(), lib.string()},
                                    .env = environment})
                     .value();
    EXPECT_TRUE(built.status.succeeded()) << built.stderr_text;
}

TEST(ReplacePass, RefusesAMarkedCrateOnTheGameCrate) {
    testing::TempRoot root;
    fs::path workspace = copy_fixture(root);
    // The way to the game crate is indirect: tools uses helper, and helper uses the game crate as
    // a build dependency. Helper also depends on tools again, so the search has to end despite a
    // cycle.
    root.write("workspace/crates/varneth-tools/Cargo.toml",
               "[package]\nname = \"varneth-tools\"\n[dependencies]\nhelper = { path = \"../helper\" }\n");
    root.write("workspace/crates/helper/Cargo.toml",
               "[package]\nname = \"helper\"\n[build-dependencies]\nvarneth-client = { path = \"../varneth-client\" }\n"
               "[dependencies]\ntools = { path = \"../varneth-tools\" }\n");
    std::string lib_before = base::read_whole_file(workspace / "crates/varneth-client/src/lib.rs").value();
    auto summary = apply_replace_pass(workspace, [](std::string_view) {});
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(),
              "varneth_tools: it is built on varneth-client; a crate with #[varneth_mod_api_macros::replaceable] must "
              "sit below the game crate");
    // The refusal must come before the first write, so the game crate's root file is unchanged.
    EXPECT_EQ(base::read_whole_file(workspace / "crates/varneth-client/src/lib.rs").value(), lib_before);
}

TEST(ReplacePass, WritesNoFileThroughALink) {
    testing::TempRoot root;
    fs::path workspace = copy_fixture(root);
    fs::path world = workspace / "crates/varneth-client/src/game/world.rs";
    fs::path outside = root.path() / "outside.rs";
    // The real file moves out and a link takes its place, so the module is still readable by path
    // and a write through the link would land outside the workspace.
    fs::rename(world, outside);
    fs::create_symlink(outside, world);
    std::string before = base::read_whole_file(outside).value();
    auto summary = apply_replace_pass(workspace, [](std::string_view) {});
    ASSERT_FALSE(summary);
    EXPECT_NE(summary.error().find("a link"), std::string::npos) << summary.error();
    EXPECT_EQ(base::read_whole_file(outside).value(), before);
}

// Several files at once, as one after the other: everything before the first refused
// file is written, nothing from it on.
TEST(ReplacePass, WritesFilesUpToTheFirstRefusedOne) {
    // `error` also selects the obstacle: "a link" puts a symlink in place of the refused file,
    // another text puts a folder there.
    struct Case {
        char const* name;
        char const* refused;  // the file the checks refuse, or nothing
        char const* error;    // part of the failure
    };
    for (Case const& c : {Case{"all plain", nullptr, ""}, Case{"a link", "b.rs", "a link"},
                          Case{"a folder", "c.rs", "not a regular file"}}) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        fs::path workspace = root.path() / "w";
        std::vector<std::string> names{"a.rs", "b.rs", "c.rs", "d.rs"};
        for (auto const& name : names) {
            root.write("w/" + name, "old");
        }
        fs::path outside = root.path() / "outside.rs";
        root.write("outside.rs", "old");
        if (c.refused != nullptr) {
            fs::remove(workspace / c.refused);
            if (std::string_view(c.error) == "a link") {
                fs::create_symlink(outside, workspace / c.refused);
            } else {
                fs::create_directory(workspace / c.refused);
            }
        }
        // `FileText` holds a pointer, so this string has to outlive the call below.
        std::string const text = "new";
        std::vector<FileText> files;
        for (auto const& name : names) {
            files.push_back({workspace / name, &text});
        }
        auto written = write_files_inside_root(workspace, files);
        EXPECT_EQ(written.has_value(), c.refused == nullptr);
        if (!written) {
            EXPECT_NE(written.error().find(c.error), std::string::npos) << written.error();
        }
        // Turns false at the refused file. With `b.rs` refused, `a.rs` must read "new" while
        // `c.rs` and `d.rs` keep "old". The refused entry itself is skipped, as it is no longer a
        // plain file.
        bool before_refused = true;
        for (auto const& name : names) {
            SCOPED_TRACE(name);
            if (c.refused != nullptr && name == c.refused) {
                before_refused = false;
                continue;
            }
            EXPECT_EQ(base::read_whole_file(workspace / name).value(), before_refused ? "new" : "old");
        }
        EXPECT_EQ(base::read_whole_file(outside).value(), "old");
    }
    // Neither the folder `w` nor `x.rs` is created here; the path alone has to be enough for the
    // refusal.
    testing::TempRoot root;
    std::string const text = "new";
    auto outside = write_files_inside_root(root.path() / "w", {{root.path() / "x.rs", &text}});
    ASSERT_FALSE(outside);
    EXPECT_NE(outside.error().find("not a file inside the workspace"), std::string::npos) << outside.error();
}

}  // namespace
}  // namespace varneth::mod_api_gen
