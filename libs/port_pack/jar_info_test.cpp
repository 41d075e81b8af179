// What a mod's jar says of itself, from each kind of metadata file, and its census.
#include "port_pack/jar_info.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack {
namespace {

using Names = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Four dependencies, each testing a rule of its own: `minecraft` is left out though required,
// `REQUIRED` counts whatever its case, `mandatory = true` counts where no `type` is given, and the
// type `optional` wins over `mandatory = true`. The list that comes out is therefore `lib
// fabric-api`.
std::string const k_toml = R"(license = "MIT"
[[mods]]
modId = "alpha"
displayName = "Alpha"
version = "1.0"
[[dependencies.alpha]]
modId = "minecraft"
type = "required"
[[dependencies.alpha]]
modId = "lib"
type = "REQUIRED"
[[dependencies.alpha]]
modId = "fabric-api"
mandatory = true
[[dependencies.alpha]]
modId = "opt"
type = "optional"
mandatory = true
)";

// Each case is packed into a real archive and read back, and the result is flattened into one
// string. An empty field leaves its separator behind, so `beta` and four spaces before `[]` mean
// an empty name, version and licence; the number of spaces matters when a case is added.
TEST(JarInfo, MetadataSources) {
    testing::TempRoot root;
    struct Case {
        std::string name;
        Entries entries;
        std::string result;  // "id name version licence [depends]" or the failure
    } cases[] = {
        {"both toml", {{"META-INF/neoforge.mods.toml", k_toml}, {"META-INF/mods.toml", "[[mods]]\nmodId=\"beta\""}},
         "alpha Alpha 1.0 MIT [lib fabric-api]"},
        {"neoforge broken", {{"META-INF/neoforge.mods.toml", "[[mods"}, {"META-INF/mods.toml", "[[mods]]\nmodId=\"beta\""}},
         "beta    []"},
        {"empty mods.toml", {{"META-INF/mods.toml", ""}, {"fabric.mod.json", R"({"id": "f"})"}},
         "mods.toml: no [[mods]] modId"},
        {"placeholder id", {{"META-INF/mods.toml", "[[mods]]\nmodId = \"${id}\"\nversion = \"2\"\n[[dependencies.x]]"}},
         "${id}  2  []"},
        {"fabric", {{"fabric.mod.json", R"({"id": "f", "name": "F", "version": "3", "license": ["A", 1, "B"],
            "depends": {"fabricloader": "*", "fabric-api": "*", "other": "*", "minecraft": "1"}})"}},
         "f F 3 A OR B [other]"},
        {"fabric broken", {{"fabric.mod.json", "{"}}, "fabric.mod.json: "},
        {"mcmod with a raw line break", {{"mcmod.info", "[{\"modid\": \"m\", \"name\": \"two\nlines\"}]"}},
         "m two\nlines   []"},
        {"mcmod with a raw CR", {{"mcmod.info", "[{\"modid\": \"m\", \"name\": \"two\rlines\"}]"}}, "mcmod.info: "},
        {"mcmod list", {{"mcmod.info", R"({"modList": [{"modid": "old", "version": "4"}]})"}}, "old  4  []"},
        {"nothing", {{"a.txt", ""}}, "nothing    []"},
        {"manifest version",
         {{"META-INF/mods.toml", "[[mods]]\nmodId=\"v\"\nversion=\"${file.jarVersion}\""},
          {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nImplementation-Version: 1.2\r\n .3\r\n\r\nName: x\r\n"}},
         "v  1.2.3  []"},
        {"manifest version only per entry",
         {{"META-INF/mods.toml", "[[mods]]\nmodId=\"v\"\nversion=\"${x}\""},
          {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n\nImplementation-Version: 9\n"}},
         "v    []"},
        {"oversized", {{"META-INF/mods.toml", std::string((16u << 20) + 1, ' ')}},
         "{jar}: META-INF/mods.toml: an entry unpacks to more than 16 MiB: refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes the file stem, and the case `nothing` relies on it: with no
        // metadata in the jar, the expected id is that stem.
        auto jar = root.path() / (c.name + ".jar");
        testing::make_zip(jar, c.entries);
        auto info = read_jar_info(jar);
        std::string got;
        if (info) {
            std::string depends;
            for (auto const& id : info->depends) depends += (depends.empty() ? "" : " ") + id;
            got = fmt::format("{} {} {} {} [{}]", info->mod_id, info->name, info->version, info->license, depends);
        } else {
            got = info.error();
        }
        auto want = c.result;
        // The temporary folder is known only at run time, so a case writes `{jar}` for the path; 5
        // is the length of that mark.
        if (auto at = want.find("{jar}"); at != std::string::npos) {
            want.replace(at, 5, jar.native());
        }
        // An expected text that ends in `: ` pins only the start of the error, because the rest is
        // the JSON parser's own wording.
        if (want.ends_with(": ")) {
            EXPECT_EQ(got.rfind(want, 0), 0U) << got;
        } else {
            EXPECT_EQ(got, want);
        }
    }
    // A ZIP end record takes at least 22 bytes, so 21 bytes can't hold one.
    EXPECT_EQ(read_jar_info(root.write("bad.jar", std::string(21, 'x'))).error(),
              (root.path() / "bad.jar").native() + ": invalid Zip archive: ZIP end record not found");
}

TEST(JarInfo, Census) {
    Names names = {"assets/m/lang/",         "assets/m/lang/en_us.json",  "assets/m/models/item/a.json",
                   "assets/m/models/block/b.json", "assets/m/textures/a.png", "assets/m/blockstates/a.json",
                   "assets/m/sounds.json",   "data/m/tags/block/a.json",  "data/m/recipe/a.json",
                   "data/m/structures/a.nbt", "data/m/loot_table/a.json", "data/m/worldgen/a.json",
                   "data/m",                 "data/m/",                   "a/B.class",
                   "m.mixins.json",          "META-INF/mixins.txt",       "mixins.cfg",
                   "sub/pack.mcmeta"};
    auto census = count_census(names);
    // The folder entry `assets/m/lang/` counts beside `en_us.json`, hence 2 with a single language
    // file.
    EXPECT_EQ(census.languages, 2U);
    EXPECT_EQ(census.item_models, 1U);
    EXPECT_EQ(census.textures, 1U);
    EXPECT_EQ(census.blockstates, 1U);
    EXPECT_EQ(census.sounds, 1U);
    EXPECT_EQ(census.tags, 1U);
    EXPECT_EQ(census.recipes, 1U);
    EXPECT_EQ(census.structures, 1U);
    EXPECT_EQ(census.loot_tables, 1U);
    EXPECT_EQ(census.worldgen, 1U);
    // Seven names start with `data/`, but `data/m` and `data/m/` name nothing below the namespace
    // and aren't counted.
    EXPECT_EQ(census.data_files, 5U);
    EXPECT_EQ(census.classes, 1U);
    // Three of the names contain `mixins` and two count, so the word alone doesn't make a config.
    EXPECT_EQ(census.mixin_configs, 2U);
    // A `pack.mcmeta` in a subfolder doesn't set the flag; at the root, as in the second list, it
    // does.
    EXPECT_FALSE(census.pack_mcmeta);
    Names top = {"pack.mcmeta"};
    EXPECT_TRUE(count_census(top).pack_mcmeta);
}

}  // namespace
}  // namespace varneth::port_pack
