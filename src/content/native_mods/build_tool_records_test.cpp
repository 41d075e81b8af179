/*
 * Feeds short JSON texts to the readers of the build tool's records and to the plan writer, and
 * checks both what is kept and what is refused. The cargo readers are shown passing over unknown
 * keys, the plan reader refusing them. The plan is also written, compared with its exact text and
 * read back. The message file tests go through a real file in a temporary root, because splitting
 * it into lines is part of what they check.
 */
#include "content/native_mods/build_tool_records.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

TEST(BuildToolRecords, Expansion) {
    // The inner expansion comes in the list form, its one element being the span, inside an outer
    // one in the object form: the two may be mixed from level to level.
    auto expansion = read_expansion(R"({"span": {"file_name": "a.rs", "expansion": [{"file_name": "b.rs"}]}})");
    ASSERT_TRUE(expansion) << expansion.error();
    EXPECT_EQ((*expansion)->span.expansion->span.file_name, "b.rs");
    EXPECT_FALSE((*expansion)->span.expansion->span.expansion);
    // An expansion without its span is an error, not an empty expansion.
    EXPECT_FALSE(read_expansion("{}"));
}

TEST(BuildToolRecords, ThePlanReadsStrictlyAndWritesInItsOrder) {
    // Left without braces and without "crates", so each case below can add its own crates, extra
    // keys or ending.
    std::string const base = R"("rustc": "/r/bin/rustc", "target": "x86_64-unknown-linux-gnu",
        "search": ["/p/deps", "/p/host"], "native": "/p/native")";
    // The space after the closing brace is meant: white space may follow the document, while the
    // "x" in a case below may not.
    auto bare = read_rustc_plan("{" + base + R"(, "crates": {}} )");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->crates.empty());
    EXPECT_EQ(bare->search, (std::vector<std::filesystem::path>{"/p/deps", "/p/host"}));
    // No wrappers whether the keys are left out or null.
    EXPECT_EQ(read_rustc_plan("{" + base + R"(, "crates": {}, "cache_wrapper": null, "workspace_wrapper": null})").value(),
              *bare);

    // Both folders reduce to "/m/a", so the second replaces the first whole and old.rlib is gone.
    // Within the second, "x" is given twice and the later libx.rlib wins.
    auto twice = read_rustc_plan("{" + base + R"(, "crates": {
        "/m/a/": {"externs": {"x": "/l/old.rlib"}, "link_args": []},
        "/m/./a": {"externs": {"x": "/l/x.rlib", "y": "/l/y.rlib", "x": "/l/libx.rlib"}, "link_args": ["-lz"]}}})");
    ASSERT_TRUE(twice) << twice.error();
    ASSERT_EQ(twice->crates.size(), 1u);
    CratePlan const& bindings = twice->crates.begin()->second;
    EXPECT_EQ(twice->crates.begin()->first, std::filesystem::path("/m/a"));
    EXPECT_EQ(bindings.externs.at("x"), std::filesystem::path("/l/libx.rlib"));
    EXPECT_EQ(bindings.link_args, std::vector<std::string>{"-lz"});

    // Refused in turn for an unknown key in the plan, an unknown key in a crate, a null search
    // list, a target given twice, text after the document, and a crate without link_args.
    for (std::string const& refused : std::vector<std::string>{
             "{" + base + R"(, "crates": {}, "extra": 1})",
             "{" + base + R"(, "crates": {"/m": {"externs": {}, "link_args": [], "extra": 1}}})",
             R"({"rustc": "/r", "target": "t", "search": null, "native": "/n", "crates": {}})",
             "{" + base + R"(, "crates": {}, "target": "t"})",
             "{" + base + R"(, "crates": {}} x)",
             "{" + base + R"(, "crates": {"/m": {"externs": {}}}})",
         }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(read_rustc_plan(refused));
    }

    // One wrapper set and one unset, so that the written text shows both a path and a null.
    Plan plan = *bare;
    plan.workspace_wrapper = "/w/wrap";
    plan.crates[plan_crate_key("/m/b")] = {{{"serde", "/l/libserde.rlib"}, {"anyhow", "/l/libanyhow.rlib"}}, {"-lz"}};
    auto written = write_rustc_plan(plan);
    ASSERT_TRUE(written) << written.error();
    // Compared as a whole to fix the key order and the missing white space. "anyhow" comes before
    // "serde", though the plan was given them the other way round, because the map sorts its keys.
    EXPECT_EQ(*written, R"({"rustc":"/r/bin/rustc","target":"x86_64-unknown-linux-gnu","cache_wrapper":null,)"
                        R"("workspace_wrapper":"/w/wrap","search":["/p/deps","/p/host"],"native":"/p/native",)"
                        R"("crates":{"/m/b":{"externs":{"anyhow":"/l/libanyhow.rlib","serde":"/l/libserde.rlib"},)"
                        R"("link_args":["-lz"]}}})");
    // Equal only because the crate's folder went in through plan_crate_key, as the reader does
    // with its keys.
    EXPECT_EQ(read_rustc_plan(*written).value(), plan);
    // The byte 0xff never occurs in UTF-8; one such library path fails the whole write.
    plan.crates.begin()->second.externs["bad"] = std::filesystem::path("/l/\xff");
    EXPECT_FALSE(write_rustc_plan(plan));
}

TEST(BuildToolRecords, TheResolvedGraphAsTheRegistryBuildReadsIt) {
    // Holds keys that the reader passes over at several levels, such as "features", "edition" and
    // "root". The second package has no "source" key, while the first has a null "links".
    std::string const output = R"json({"packages": [
        {"name": "serde", "version": "1.0.0", "id": "registry+x#serde@1.0.0", "source": "registry+x",
         "links": null, "targets": [{"kind": ["lib"], "edition": "2021"}], "manifest_path": "/c/serde/Cargo.toml",
         "features": {"std": []}, "dependencies": []},
        {"name": "gen", "version": "0.0.0", "id": "path+file:///g#0.0.0", "links": "z",
         "targets": [], "manifest_path": "/g/Cargo.toml"}],
      "workspace_members": ["path+file:///g#0.0.0"],
      "resolve": {"root": null, "nodes": [{"id": "path+file:///g#0.0.0", "deps": [{"name": "serde",
         "pkg": "registry+x#serde@1.0.0", "dep_kinds": [{"kind": null, "target": "cfg(unix)"}, {"kind": "build"}]}]}]},
      "version": 1})json";
    auto metadata = read_cargo_metadata(output);
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_EQ(metadata->packages.size(), 2u);
    EXPECT_EQ(metadata->packages[0].source, "registry+x");
    EXPECT_EQ(metadata->packages[0].targets[0].kind, std::vector<std::string>{"lib"});
    EXPECT_EQ(metadata->packages[1].source, std::nullopt);
    EXPECT_EQ(metadata->packages[1].links, "z");
    EXPECT_TRUE(metadata->packages[1].targets.empty());
    EXPECT_EQ(metadata->workspace_members, std::vector<std::string>{"path+file:///g#0.0.0"});
    // The null kind is the normal dependency and stays unset; the "target" beside it is passed
    // over.
    ASSERT_EQ(metadata->resolve.nodes.at(0).deps.at(0).dep_kinds.size(), 2u);
    EXPECT_EQ(metadata->resolve.nodes[0].deps[0].dep_kinds[0].kind, std::nullopt);
    EXPECT_EQ(metadata->resolve.nodes[0].deps[0].dep_kinds[1].kind, "build");

    // Swaps the first match of `from` for `to` and tells whether the result is refused. `from` has
    // to occur in the text, else replace throws because find gave no position.
    auto refused = [&](std::string_view from, std::string_view to) {
        std::string changed = output;
        changed.replace(changed.find(from), from.size(), to);
        return !read_cargo_metadata(changed);
    };
    EXPECT_TRUE(refused(R"("resolve": {"root": null, "nodes": [)", R"("resolve": null, "x": [)"));
    // Takes the empty list away altogether: targets may be empty but not missing.
    EXPECT_TRUE(refused(R"("targets": [], )", ""));
    // An optional field may be missing or null, but a value of another type is still an error.
    EXPECT_TRUE(refused(R"("links": "z")", R"("links": 3)"));
    // A second JSON document after the first is refused, even an empty one.
    EXPECT_TRUE(refused(R"("version": 1})", R"("version": 1} {})"));
}

TEST(BuildToolRecords, CheckRunLines) {
    auto plain = read_cargo_message(R"({"reason":"build-finished","success":true})");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->message);
    // Three file names, one inside the other: src/a.rs expands from b.rs, and that from /c.rs, so
    // two expansions lead to the innermost span. Keys such as "explanation" and "line_start" are
    // passed over.
    auto deep = read_cargo_message(
        R"({"package_id":"x","reason":"compiler-message","manifest_path":"/m/Cargo.toml","message":{"level":"warning",)"
        R"("message":"old","code":{"code":"deprecated","explanation":null},"spans":[{"file_name":"src/a.rs","line_start":1,)"
        R"("expansion":{"span":{"file_name":"b.rs","expansion":{"span":{"file_name":"/c.rs"}}}}}]}})");
    ASSERT_TRUE(deep) << deep.error();
    EXPECT_EQ(deep->message->code->code, "deprecated");
    EXPECT_EQ(deep->message->spans[0].expansion->span.expansion->span.file_name, "/c.rs");
    // The code and the rendered text are missing too, but only the spans are required.
    EXPECT_EQ(read_cargo_message(R"({"reason":"compiler-message","message":{"level":"error","message":"m"}})").error(),
              "missing field `spans`");
    // A null code reads like a missing one, and an empty span list is enough.
    EXPECT_TRUE(read_cargo_message(R"({"reason":"r","message":{"level":"e","message":"m","code":null,"spans":[]}})"));
}

TEST(BuildToolRecords, RegistryBuildMessages) {
    testing::TempRoot root;
    // In turn: a build script, an empty line, an artifact whose "reason" comes last and whose line
    // ends in a carriage return, a proc-macro, a null rendered text, a rendered text, a diagnostic
    // in the list form, and a reason that differs from a known one only in case.
    auto file = root.write("cargo-messages.jsonl",
                           R"({"reason":"build-script-executed","package_id":"p1","linked_paths":["native=/x"]})"
                           "\n\n"
                           R"({"package_id":"p2","filenames":["/t/libp2.so"],"target":{"kind":["cdylib"],"name":"p2"},"reason":"compiler-artifact"})"
                           "\r\n"
                           R"({"reason":"compiler-artifact","package_id":"m","filenames":["/t/libm.so"],"target":{"kind":["proc-macro"]}})"
                           "\n"
                           R"({"reason":"compiler-message","message":{"rendered":null}})"
                           "\n"
                           R"({"reason":"compiler-message","message":{"rendered":"error[E0308]: mismatched types"}})"
                           "\n"
                           R"({"reason":"compiler-message","message":["error[E0277]: not satisfied"]})"
                           "\n"
                           R"({"reason":"Compiler-Message","anything":1})"
                           "\n");
    auto kept = read_build_messages(file);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_EQ(kept->build_scripts.size(), 1u);
    EXPECT_EQ(kept->build_scripts[0].linked_paths, std::vector<std::string>{"native=/x"});
    // Two artifacts were in the file; "m" is a proc-macro and was left out.
    ASSERT_EQ(kept->artifacts.size(), 1u);
    EXPECT_EQ(kept->artifacts[0].package_id, "p2");
    // The null text left no entry, and the list form gave its first value as the rendered text.
    EXPECT_EQ(kept->rendered_messages,
              (std::vector<std::string>{"error[E0308]: mismatched types", "error[E0277]: not satisfied"}));

    root.write("cargo-messages.jsonl", R"({"reason":3})");
    EXPECT_FALSE(read_build_messages(file));
    root.write("cargo-messages.jsonl", R"({"package_id":"p"})");
    // The line is an object without a tag; the whole text is compared, so the prefix is checked as
    // well.
    EXPECT_EQ(read_build_messages(file).error(), "Cargo build messages: missing field `reason`");

    // Lines longer than a read, and a last line without its line feed, read whole; an
    // empty file keeps nothing.
    std::string rendered(5000, 'r');
    std::string many;
    for (int line = 0; line < 5; ++line) {
        // The first four lines get a line feed and the fifth none, so the last one has to be
        // delivered at the end of the file.
        many += R"({"reason":"compiler-message","message":{"rendered":")" + rendered + "\"}}" + (line < 4 ? "\n" : "");
    }
    root.write("cargo-messages.jsonl", many);
    auto long_lines = read_build_messages(file);
    ASSERT_TRUE(long_lines) << long_lines.error();
    EXPECT_EQ(long_lines->rendered_messages, std::vector<std::string>(5, rendered));
    root.write("cargo-messages.jsonl", "");
    auto empty = read_build_messages(file);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->build_scripts.empty() && empty->artifacts.empty() && empty->rendered_messages.empty());

    // A field given twice is refused, even with equal values; an unknown key twice is not.
    struct Case {
        std::string line, error;
    };
    // An empty error marks a line that has to be accepted. The fourth case repeats a key inside
    // the nested target, so the rule holds below the top level too.
    std::vector<Case> const twice{
        {R"({"reason":"build-script-executed","package_id":"p","linked_paths":[],"package_id":"p"})",
         "duplicate field `package_id`"},
        {R"({"package_id":"p","filenames":[],"reason":"compiler-artifact","target":{"kind":[]},"filenames":[]})",
         "duplicate field `filenames`"},
        {R"({"reason":"compiler-message","message":{"rendered":null},"message":{"rendered":"x"}})",
         "duplicate field `message`"},
        {R"({"reason":"compiler-artifact","package_id":"p","filenames":[],"target":{"kind":[],"kind":[]}})",
         "duplicate field `kind`"},
        {R"({"reason":"compiler-message","message":{"rendered":null},"extra":1,"extra":2})", ""},
    };
    for (auto const& c : twice) {
        SCOPED_TRACE(c.line);
        auto event = parse_cargo_event(c.line);
        if (c.error.empty()) {
            EXPECT_TRUE(event) << event.error();
        } else {
            ASSERT_FALSE(event);
            // Only the start is compared, which leaves open what the error says after the field's
            // name.
            EXPECT_TRUE(event.error().starts_with(c.error)) << event.error();
        }
    }
}

}  // namespace
}  // namespace varneth::native_mods
