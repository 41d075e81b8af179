// Relative paths from strangers, and finding a Prism instance by entry names.
#include "port_pack/port_paths.hpp"

#include <gtest/gtest.h>

namespace varneth::port_pack {
namespace {

TEST(PortPaths, RelativePathRules) {
    // "CONSOLE" and "COM10" begin like device names but are longer, and a dot inside a part is
    // allowed.
    for (auto good : {"a", "mods/a.jar", "CONSOLE/x", "COM10", "a.b/c"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(check_relative_path(good).has_value());
    }
    // "Nul.txt" covers mixed case together with an extension; the bytes C2 85 are the single
    // control character U+0085. The message must repeat the path unchanged.
    for (std::string const& bad : std::vector<std::string>{"", "/a", "a//b", "a/./b", "../a", "a/..", "a ", "a.", "a\\b", "c:x", "a?", "con",
                            "Nul.txt", "lpt1.log", "COM9", std::string("a\x01"), std::string("a\xc2\x85")}) {
        SCOPED_TRACE(bad);
        auto refused = check_relative_path(bad);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "unsafe resource-pack path: " + bad);
    }
    // One byte over the limit, without any separator.
    EXPECT_EQ(check_relative_path(std::string(4097, 'a')).error(), "resource-pack path is too deep or long");
    // Ends with 64 separators and 65 parts in only 129 bytes, so it is the depth that gets it
    // refused.
    std::string deep = "a";
    for (int i = 0; i < 64; ++i) deep += "/a";
    EXPECT_EQ(check_relative_path(deep).error(), "resource-pack path is too deep or long");
}

TEST(PortPaths, PrismInstanceInsideAnArchive) {
    using Names = std::vector<std::string>;
    struct Case {
        Names names;
        std::optional<PrismPrefixes> found;
    };
    // The fourth row shows that saves alone don't make `.minecraft` the game folder. In the last
    // two the marker lies two folders deep, or is only the end of a longer file name, so no
    // instance is found.
    for (auto const& c : std::vector<Case>{
             {{"MyPack/mmc-pack.json", "MyPack/instance.cfg", "MyPack/.minecraft/mods/a.jar"},
              PrismPrefixes{"MyPack/", "MyPack/.minecraft/"}},
             {{"mmc-pack.json", "minecraft/resourcepacks/"}, PrismPrefixes{"", "minecraft/"}},
             {{"mmc-pack.json", "mods/a.jar"}, PrismPrefixes{"", ""}},
             {{"P/mmc-pack.json", "P/.minecraft/saves/w/level.dat"}, PrismPrefixes{"P/", "P/"}},
             {{"A/B/mmc-pack.json"}, std::nullopt},
             {{"Ammc-pack.json", "x/old-mmc-pack.json"}, std::nullopt},
         }) {
        SCOPED_TRACE(c.names.front());
        auto found = find_prism_root(c.names);
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_EQ(*found, c.found);
    }
    EXPECT_EQ(find_prism_root(Names{"A/mmc-pack.json", "B/mmc-pack.json"}).error(),
              "the archive contains more than one Prism instance");
    // The refusal names the folder without its final "/", which would otherwise count as an empty
    // part.
    EXPECT_EQ(find_prism_root(Names{"con/mmc-pack.json"}).error(), "unsafe resource-pack path: con");
}

}  // namespace
}  // namespace varneth::port_pack
