/*
 * Fixes the text format of the two cosmetics files and the exact words their readers accept.
 * Expected files are compared as whole strings, so line order, spacing and line endings are
 * covered as well. The write tests start from text with foreign lines in it, to show what a
 * rewrite keeps and what it drops.
 */
#include "cosmetic_items/game_side.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::cosmetic_items {
namespace {

std::string file_text(std::filesystem::path const& path) { return base::read_whole_file(path).value(); }

TEST(GameSide, ExtrasReadTheLastWordOfEachKey) {
    struct Case {
        std::string text;
        CosmeticsExtras expected;
    };
    // Words are case-sensitive, so False and TRUE leave the defaults, while blanks and a carriage
    // return around a key or value are ignored. When a key is repeated the last word counts,
    // unless it is unknown.
    std::vector<Case> const cases = {
        {"", {true, std::nullopt, false}},
        {"cosmeticsMine:False\ncosmeticsHideFx:TRUE\n", {true, std::nullopt, false}},
        {"  cosmeticsHideFx  :  true\r\n", {true, std::nullopt, true}},
        {"cosmeticsOthers:false", {true, OthersCosmetics::Hidden, false}},
        {"cosmeticsOthers:name_tags\ncosmeticsOthers:maybe\n", {true, OthersCosmetics::NameTags, false}},
        {"cosmeticsMine:false\ncosmeticsMine:true\n", {true, std::nullopt, false}},
        {"cosmeticsMine:false\n", {false, std::nullopt, false}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_cosmetics_extras(c.text), c.expected);
    }
}

TEST(GameSide, WritingKeepsOtherWritersLines) {
    varneth::testing::TempRoot dir;
    auto folder = dir.path() / "varneth";
    // The folder doesn't exist yet, so this also covers its creation. An unset others writes no
    // line.
    ASSERT_TRUE(write_cosmetics_extras({false, std::nullopt, true}, folder));
    EXPECT_EQ(file_text(folder / "varneth-extras.txt"), "cosmeticsMine:false\ncosmeticsHideFx:true\n");

    ASSERT_TRUE(base::write_file_atomic(folder / "varneth-extras.txt",
                                        "noAi:true\r\nfree text\ncosmeticsMine:false\ncosmeticsAuras:true\n"));
    // The foreign lines keep their order but lose the carriage return. The old cosmetics lines,
    // including cosmeticsAuras, go, and the new ones follow at the end.
    ASSERT_TRUE(write_cosmetics_extras({true, OthersCosmetics::Hidden, false}, folder));
    EXPECT_EQ(file_text(folder / "varneth-extras.txt"),
              "noAi:true\nfree text\ncosmeticsMine:true\ncosmeticsOthers:hidden\ncosmeticsHideFx:false\n");

    // The byte 0xff can't occur in UTF-8. Reading then gives the defaults, but writing must fail
    // and leave the file untouched, or the other writers' lines would be lost.
    ASSERT_TRUE(base::write_file_atomic(folder / "varneth-extras.txt", "noAi:true\n\xff\n"));
    EXPECT_EQ(read_cosmetics_extras(folder), CosmeticsExtras{});
    EXPECT_FALSE(write_cosmetics_extras({false, std::nullopt, false}, folder));
    EXPECT_EQ(file_text(folder / "varneth-extras.txt"), "noAi:true\n\xff\n");
}

TEST(GameSide, VisibleFileAndSwitches) {
    varneth::testing::TempRoot dir;
    // The other accounts' lines stay as they were written; a line without a colon goes.
    ASSERT_TRUE(base::write_file_atomic(dir.path() / "cosmetics-visible.txt", "a:true\n c : false \r\nnote\nb:true"));
    // The line for a moves to the end with its new value, and b:true gains the line break it
    // lacked, without which the two would run together.
    ASSERT_TRUE(write_cosmetics_visible(dir.path(), "a", false));
    EXPECT_EQ(file_text(dir.path() / "cosmetics-visible.txt"), " c : false \nb:true\na:false\n");

    // No extras file exists at this point, so this checks the default.
    EXPECT_TRUE(read_varneth_listed(dir.path()));
    ASSERT_TRUE(base::write_file_atomic(dir.path() / "varneth-extras.txt", "varnethListed:false\n"));
    EXPECT_FALSE(read_varneth_listed(dir.path()));

    for (auto [value, on] : std::vector<std::pair<char const*, bool>>{{"1", true}, {"true", false}, {"1 ", false}, {"", false}}) {
        varneth::testing::ScopedEnv env;
        env.set("VARNETH_COSMETICS", value);
        EXPECT_EQ(cosmetics_enabled(), on) << value;
    }
}

}  // namespace
}  // namespace varneth::cosmetic_items
