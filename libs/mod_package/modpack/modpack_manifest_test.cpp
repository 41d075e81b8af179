/*
 * Feeds TOML texts to parse_modpack_manifest and compares its answer word for word, then sends
 * filled records through the test support's writer and back. The first test runs a table of texts
 * in which a good one gives the number of mods and a bad one the reader's message. The second
 * relies on the writer and the parser agreeing on keys, defaults and escapes, so a change to one
 * of them shows up there.
 */
#include "mod_package/modpack/modpack_manifest.hpp"

#include <gtest/gtest.h>

#include "support/modpack_text.hpp"

namespace varneth::mod_package::modpack {
namespace {

TEST(ModpackManifest, ReadsKeysAndTypesOnly) {
    // Holds just the required keys, so the cases built on it show that `description`, `authors`
    // and `mods` may be missing. It opens no table, so a line such as `mods = [...]` added after
    // it still lands at the top level.
    std::string base = "format = 1\nid = 'p'\nname = 'P'\nversion = '1'\ngame = '1.21'\n";
    struct Case {
        std::string text;
        // Either "ok " and the number of mods read, or the exact error message.
        std::string expected;
    } cases[] = {
        {base, "ok 0"},
        {"name = 'x'", "missing field `format`"},
        {"format = 1\nid = 'p'\nname = 'P'\nversion = '1'", "missing field `game`"},
        {"format = '1'", "invalid type: string \"1\", expected u32"},
        {"format = -1", "invalid value: integer `-1`, expected u32"},
        {"format = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"license = 'MIT'", "unknown field `license`, expected one of `format`, `id`, `name`, `version`, "
                            "`description`, `authors`, `game`, `mods`"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'", "ok 1"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'\non = 'false'", "invalid type: string \"false\", expected a boolean"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'", "missing field `sha256`"},
        {base + "[[mods]]\nurl = 'x'", "unknown field `url`, expected one of `id`, `version`, `sha256`, `on`"},
        {base + "mods = [['a', '1', 'x'], ['a', '1', 'x']]", "ok 2"},
        {base + "mods = [['a', '1']]", "invalid length 2, expected struct PackMod with 4 elements"},
        {base + "[mods]", "invalid type: map, expected a sequence"},
        {base + "mods = ['x']", "invalid type: string \"x\", expected struct PackMod"},
        {base + "mods = [['a', '1', 'x', false, 'fifth']]", "ok 1"},
        {base + "mods = [[]]", "invalid length 0, expected struct PackMod with 4 elements"},
        {base + "Format = 1", "unknown field `Format`, expected one of `format`, `id`, `name`, `version`, "
                              "`description`, `authors`, `game`, `mods`"},
        {base + "authors = 'Ann'", "invalid type: string \"Ann\", expected a sequence"},
        {base + "authors = [1]", "invalid type: integer `1`, expected a string"},
        {base + "description = 1979-05-27", "invalid type: map, expected a string"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'\nenabled = true",
         "unknown field `enabled`, expected one of `id`, `version`, `sha256`, `on`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto manifest = parse_modpack_manifest(c.text);
        EXPECT_EQ(manifest ? "ok " + std::to_string(manifest->mods.size()) : manifest.error().message, c.expected);
    }
    // A mod written as an array is read by position: id, version, sha256, on. Three elements are
    // enough because `on` keeps its default of true, while two are refused above with "invalid
    // length 2".
    auto manifest = parse_modpack_manifest(base + "mods = [['a', '1', 'x']]");
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->mods[0].on);
    EXPECT_EQ(manifest->description, "");
    auto off = parse_modpack_manifest(base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'\non = false");
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->mods[0].on);
}

TEST(ModpackManifest, WritesWhatItReadsBack) {
    Manifest pack;
    // The greatest value a u32 holds; 4294967296, one more, is refused in the table above.
    pack.format = 4294967295u;
    pack.id = "pack";
    // Quotes, a backslash, a newline, a tab and two control characters have to be escaped to
    // survive in a TOML string, and the accented letter has to come back as the same UTF-8 bytes.
    pack.name = "A \"quoted\" \\ name\n\t\x01\x7f é";
    pack.version = "1.0";
    pack.authors = {"a", "b"};
    pack.game = "26.3";
    pack.mods = {{"m", "1", "ab", false}, {"n", "2", "cd", true}};
    // Format 0 and empty strings: the parser insists on keys such as `game`, so the writer has to
    // write them even when their value is empty.
    Manifest bare;
    bare.description = "d";
    for (auto const& variant : {pack, bare}) {
        auto text = testing::modpack_manifest_text(variant).value();
        SCOPED_TRACE(text);
        auto back = parse_modpack_manifest(text);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->format, variant.format);
        EXPECT_EQ(back->id, variant.id);
        EXPECT_EQ(back->name, variant.name);
        EXPECT_EQ(back->description, variant.description);
        EXPECT_EQ(back->authors, variant.authors);
        EXPECT_EQ(back->game, variant.game);
        // Stops the test on a differing count, since the loop below indexes both lists.
        ASSERT_EQ(back->mods.size(), variant.mods.size());
        for (std::size_t i = 0; i < variant.mods.size(); ++i) {
            EXPECT_EQ(back->mods[i].id, variant.mods[i].id);
            EXPECT_EQ(back->mods[i].sha256, variant.mods[i].sha256);
            EXPECT_EQ(back->mods[i].on, variant.mods[i].on);
        }
    }
    // The byte 0xff occurs nowhere in valid UTF-8, and one such author makes the whole text an
    // error.
    bare.authors = {"a\xff"};
    EXPECT_EQ(testing::modpack_manifest_text(bare).error(), "invalid UTF-8 in a text value");
}

}  // namespace
}  // namespace varneth::mod_package::modpack
