/*
 * Runs resolve_internal_path over a small client crate written to a temporary folder and checks
 * which entries and files end up in the builder. The first test covers the ways a path can end, in
 * success or in an error. The second resolves two paths with one builder to show that they share
 * opened files.
 */
#include "mod_api_gen/internals/resolution.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

std::string const k_src = "crates/varneth-client/src/";

// The layout covers each way to find a module's content: `chunk` by the default file name, `net`
// through a `path` attribute and `extra` through an `include!`. The second `include!` holds no
// plain literal and must be skipped without an error.
void write_client(testing::TempRoot& root) {
    root.write("crates/varneth-client/Cargo.toml", "[package]\nname = \"varneth-client\"\n");
    root.write(k_src + "lib.rs", "pub mod world;\n#[cfg(test)] mod tests;\n");
    root.write(k_src + "tests.rs", "fn x() {}\n");
    root.write(k_src + "world.rs",
               "mod chunk;\n#[path = \"net_impl.rs\"] mod net;\npub struct World;\nimpl World { fn tick(&self) {} }\n"
               "impl Clone for World { fn clone(&self) -> World { World } }\nmacro_rules! m { () => {} }\n"
               "use std::fmt;\n");
    root.write(k_src + "world/chunk.rs",
               "struct Chunk { cells: u8 }\nfn helper() {}\ninclude!(\"parts/extra.rs\");\ninclude!(concat!(\"a\", \"b\"));\n");
    root.write(k_src + "world/parts/extra.rs", "fn extra() {}\n");
    root.write(k_src + "net_impl.rs", "fn send() {}\n");
}

// Follows the iteration order of builder.entries, not the order of collection: `World::tick` is
// collected before its struct, yet is listed after it.
std::vector<std::string> keys(InternalsBuilder const& builder) {
    std::vector<std::string> out;
    for (auto const& [key, entry] : builder.entries) {
        out.push_back(entry.path + " " + entry.kind);
    }
    return out;
}

TEST(InternalsResolution, PathsLeadToModulesItemsAndMembers) {
    struct Case {
        std::string path;
        bool whole;
        std::string error;  // empty for success
        std::vector<std::string> entries;
    };
    std::string const w = "varneth_client::world";
    // Failing rows may still list entries, because `world` is recorded before the search for the
    // next segment fails. Paths through `tests` list none: the module is test-only, so it is never
    // entered.
    std::vector<Case> const cases{
        {w + "::chunk", false, "", {w + " mod", w + "::chunk mod"}},
        {w + "::chunk", true, "",
         {w + " mod", w + "::chunk mod", w + "::chunk::Chunk struct", w + "::chunk::Chunk::cells field",
          w + "::chunk::extra fn", w + "::chunk::helper fn"}},
        {w + "::World::tick", false, "", {w + " mod", w + "::World struct", w + "::World::tick method"}},
        {w + "::net::send", false, "", {w + " mod", w + "::net mod", w + "::net::send fn"}},
        {w + "::m", false, "item not found", {w + " mod"}},
        {w + "::fmt", false, "item not found", {w + " mod"}},
        {w + "::World::clone", false, "item not found", {w + " mod"}},
        {"varneth_client::tests::x", false, "item not found", {}},
        {"varneth_client::tests", true, "module not found", {}},
        {"varneth_client", false, "path names a crate, not an item", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        testing::TempRoot root;
        write_client(root);
        InternalsBuilder builder;
        auto resolved = resolve_internal_path(builder, root.path(), c.path, c.whole);
        // Success is turned into an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(resolved ? std::string() : resolved.error(), c.error);
        EXPECT_EQ(keys(builder), c.entries);
    }
}

TEST(InternalsResolution, EachFileOpensOnce) {
    testing::TempRoot root;
    write_client(root);
    InternalsBuilder builder;
    // Opens lib.rs, world.rs and chunk.rs as positions 0, 1 and 2. The next call finds these again
    // and adds only the included file.
    ASSERT_TRUE(resolve_internal_path(builder, root.path(), "varneth_client::world::chunk::Chunk", false));
    ASSERT_TRUE(resolve_internal_path(builder, root.path(), "varneth_client::world::chunk", true));
    // lib.rs, world.rs, chunk.rs and the included file, once each.
    ASSERT_EQ(builder.files.size(), 4u);
    // Position 2 relies on files being listed in the order they were opened.
    EXPECT_EQ(builder.files[2].path, root.path() / (k_src + "world/chunk.rs"));
    // The walk and both collections landed in the one record.
    EXPECT_EQ(builder.files[2].widenings.size(), 3u);  // Chunk, cells, helper
}

}  // namespace
}  // namespace varneth::mod_api_gen
