/*
 * Checks the parser that gives a ModpackManifest by a table of TOML texts, each with the number of
 * mods or the exact message it must give. Values are not judged at this level, so a digest of 'x'
 * or the same mod twice is read without complaint.
 */
#include "mod_package/modpack_manifest.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package {
namespace {

TEST(ModpackManifest, ReadsKeysAndTypesOnly) {
    // All the required keys and no table header, so that a case can add `mods` in either form
    // after it, or a `[mods]` table that is refused for its type.
    std::string base = "format = 1\nid = 'p'\nname = 'P'\nversion = '1'\ngame = '1.21'\n";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {base, "ok 0"},
        {"name = 'x'", "missing field `format`"},
        {"format = 1\nid = 'p'\nname = 'P'\nversion = '1'", "missing field `game`"},
        {"format = '1'", "invalid type: string \"1\", expected u32"},
        {"format = -1", "invalid value: integer `-1`, expected u32"},
        {"license = 'MIT'", "unknown field `license`, expected one of `format`, `id`, `name`, `version`, "
                            "`description`, `authors`, `game`, `mods`"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'", "ok 1"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'\nsha256 = 'x'\non = 'false'", "invalid type: string \"false\", expected a boolean"},
        {base + "[[mods]]\nid = 'a'\nversion = '1'", "missing field `sha256`"},
        {base + "[[mods]]\nurl = 'x'", "unknown field `url`, expected one of `id`, `version`, `sha256`, `on`"},
        {base + "mods = [['a', '1', 'x'], ['a', '1', 'x']]", "ok 2"},
        {base + "mods = [['a', '1']]", "invalid length 2, expected struct PackMod with 4 elements"},
        {base + "[mods]", "invalid type: map, expected a sequence"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto manifest = parse_modpack_manifest(c.text);
        // A good text is shown as "ok " and its number of mods, which lets one string stand for
        // both outcomes.
        EXPECT_EQ(manifest ? "ok " + std::to_string(manifest->mods.size()) : manifest.error().message, c.expected);
    }
    // The array form gives the fields by position, and the fourth, `on`, may be left out and is
    // then true. A missing `description` reads as an empty string.
    auto manifest = parse_modpack_manifest(base + "mods = [['a', '1', 'x']]");
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->mods[0].on);
    EXPECT_EQ(manifest->description, "");
}

}  // namespace
}  // namespace varneth::mod_package
