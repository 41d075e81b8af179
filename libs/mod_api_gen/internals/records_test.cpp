/*
 * Exercises recording and the JSON output of the lists. The first test parses a few Rust
 * functions, runs a collector over each and checks which keys survive; it then switches the same
 * builder to widening, so those checks depend on the counts left before. The second builds entries
 * by hand and compares the whole printed text, key order and indentation included.
 */
#include "mod_api_gen/internals/records.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "mod_api_gen/source/function_lists.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

TEST(InternalsRecords, OneEntryPerPathKindAndCfg) {
    auto file = rs::parse_file("w.rs", "#[cfg(unix)] fn a(x: u8) {}\n#[cfg(unix)] fn a(x: u16) {}\n"
                                       "#[cfg(windows)] fn a(x: u32) {}\n#[cfg(test)] #[cfg(feature = \"f\")] fn b() {}\n")
                    .value();
    auto items = rs::items_of(file->root());
    InternalsBuilder builder;
    builder.cfg_stack = {"not (miri)"};
    for (auto const& item : items) {
        ReferenceCollector references;
        references.walk_item(item.node);
        record_internal(builder, "varneth_client::w", "varneth_client::w::" + std::string(item.node.field("name").text()),
                        "fn", item.attributes, rs::tokens_of(item.node.field("parameters")), std::move(references));
    }
    // The second unix definition replaced the first; the windows one stays apart.
    ASSERT_EQ(builder.entries.size(), 3u);
    auto const& gated = builder.entries.at({"varneth_client::w::a", "fn", "all(not (miri), unix)"});
    EXPECT_EQ(gated.signature, "(x : u16)");
    EXPECT_EQ(gated.hash, base::digest_hex(base::DigestKind::Sha256, "(x : u16)"));
    // The set holds `u16` and no `u8`: replacing an entry swaps its references whole rather than
    // merging them.
    EXPECT_EQ(builder.references.at({"varneth_client::w::a", "fn", "all(not (miri), unix)"}),
              (InternalReferences{"varneth_client::w", {"u16"}, {}}));
    EXPECT_TRUE(builder.entries.contains({"varneth_client::w::a", "fn", "all(not (miri), windows)"}));
    // Of the two attributes on `b`, just the `feature` one reaches the key; `test` adds nothing to
    // the cfg text.
    EXPECT_TRUE(builder.entries.contains({"varneth_client::w::b", "fn", "all(not (miri), feature = \"f\")"}));

    // While only widening, nothing is recorded.
    builder.widen_only = true;
    // Empty attributes, tokens and references are enough here, since the call returns before it
    // reads them.
    record_internal(builder, "m", "m::c", "fn", {}, {}, {});
    EXPECT_EQ(builder.entries.size(), 3u);
    EXPECT_EQ(builder.references.size(), 3u);

    EXPECT_EQ(item_cfg_text({}, {}), "");
    EXPECT_EQ(item_cfg_text({"unix"}, {}), "unix");
}

TEST(InternalsRecords, EntriesWrittenWithTheirOptionalKeys) {
    // Positional initialisers follow the field order of the struct, so a field added in the middle
    // would shift these values.
    InternalEntry plain{"varneth_client::w::a", "", "fn a ()", "ab", "fn", std::nullopt, {}, false};
    InternalEntry shape{"winit::X", "unix", "struct X", "cd", "struct", "not an unconditional game dependency",
                        {{"b::Y", "winit::b::Y"}, {"A", "winit::A"}}, true};
    // The first entry prints no `cfg`, `shape_only`, `opaque_reason` or `refs`, as its values are
    // empty or false. The references come out as `A` before `b::Y`, the sorted order of the map,
    // not the order written above.
    EXPECT_EQ(internals_list_json({"c0ffee"}, {plain, shape}),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"internals\": [\n"
              "    {\n      \"path\": \"varneth_client::w::a\",\n      \"kind\": \"fn\",\n"
              "      \"signature\": \"fn a ()\",\n      \"hash\": \"ab\"\n    },\n"
              "    {\n      \"path\": \"winit::X\",\n      \"kind\": \"struct\",\n      \"cfg\": \"unix\",\n"
              "      \"signature\": \"struct X\",\n      \"hash\": \"cd\",\n      \"shape_only\": true,\n"
              "      \"opaque_reason\": \"not an unconditional game dependency\",\n"
              "      \"refs\": {\n        \"A\": \"winit::A\",\n        \"b::Y\": \"winit::b::Y\"\n      }\n    }\n  ]\n}\n");
    EXPECT_EQ(points_list_json({"c0ffee"}),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"points\": []\n}\n");
}

}  // namespace
}  // namespace varneth::mod_api_gen
