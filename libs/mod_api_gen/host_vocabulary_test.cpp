/*
 * Runs read_host_vocabulary against source files written under a temporary root and checks both
 * its result and the lines it hands to the sink. One test goes from an empty folder to a single
 * accepted file; the other feeds refused sources one at a time and compares the full error text.
 */
#include "mod_api_gen/host_vocabulary.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;

TEST(HostVocabulary, ReadsAreasAndRoles) {
    testing::TempRoot root;
    fs::path folder = root.path() / "crates/varneth-mod-vocab/src/host";
    fs::create_directories(folder);
    std::vector<std::string> lines;
    auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    // An empty folder is a success with no areas, and its line is still reported, so cargo runs
    // again once a file appears in it.
    EXPECT_TRUE(read_host_vocabulary(root.path(), sink).value().empty());
    EXPECT_EQ(lines, std::vector<std::string>{"cargo:rerun-if-changed=" + folder.string()});

    // `DrawContext` is accepted here but adds no role, `N` is not counted among the methods of
    // `DrawHost`, and the empty `DrawBackendMut` still gets its own entry.
    root.write("crates/varneth-mod-vocab/src/host/draw.rs",
               "use crate::x;\ntrait DrawContext {}\ntrait DrawHost { const N: u8; fn frame(&self) -> u64; }\n"
               "trait DrawBackendMut {}\n");
    // The sink appends, so the first read's line has to go before the second read is counted.
    lines.clear();
    auto areas = read_host_vocabulary(root.path(), sink).value();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].name, "Draw");
    ASSERT_EQ(areas[0].roles.size(), 2u);
    ASSERT_EQ(areas[0].roles.at(HostRole::Host).size(), 1u);
    EXPECT_EQ(areas[0].roles.at(HostRole::Host)[0].name, "frame");
    EXPECT_TRUE(areas[0].roles.at(HostRole::BackendMut).empty());
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(upper_camel_case("block_entity"), "BlockEntity");
    EXPECT_EQ(upper_camel_case("services"), "Services");
}

TEST(HostVocabulary, Refusals) {
    struct Case {
        char const* text;
        char const* message;
    };
    // The file stem `world` gives the area name `World` in the messages, and the offending item is
    // quoted with spaces between its tokens.
    Case const cases[] = {
        {"trait DrawContext {}",
         "unrecognised trait `DrawContext`: expected `World<Host|ServerHost|ClientHost|Backend|ClientBackend|"
         "BackendMut|ClientBackendMut>` or an explicitly listed draw context or service"},
        {"const N: u8 = 1;",
         "unsupported item in host area `World`: only imports and declared traits are allowed, found `const N : u8 = 1 ;`"},
        {"macro_rules! m { () => {} }",
         "unsupported macro in host area `World`: only imports and declared traits are allowed, found `macro_rules ! m "
         "{ () => { } }`"},
        {"mod inner;",
         "unsupported module in host area `World`: only imports and declared traits are allowed, found `mod inner ;`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        testing::TempRoot root;
        auto file = root.write("crates/varneth-mod-vocab/src/host/world.rs", c.text);
        std::vector<std::string> lines;
        auto read = read_host_vocabulary(root.path(), [&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), file.string() + ": " + c.message);
        // After a refusal the sink holds the file's line without the folder's.
        EXPECT_EQ(lines, std::vector<std::string>{"cargo:rerun-if-changed=" + file.string()});
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
