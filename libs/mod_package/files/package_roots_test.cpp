/*
 * Writes small mod homes into a temporary folder and runs the package functions on those real
 * files, so path rules, text parsing and archive reading are exercised without mocks. Each test
 * makes its own TempRoot and shares no state with the others, so they can run in any order.
 * Expected values are spelled out in full, which pins the order of lists as well as their
 * contents.
 */
#include "mod_package/files/package_roots.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

TEST(PackageRoots, ListsPackagesOfAHome) {
    testing::TempRoot temp;
    auto home = temp.path() / "home";
    // An empty archive is enough here, because listing goes by the path. `a.VMOD` fails on the
    // case of its extension, and `.vmod` fails because std::filesystem treats the whole name as a
    // stem with no extension.
    temp.write("home/varneth-mods/b.vmod", "");
    temp.write("home/varneth-mods/a.VMOD", "");
    temp.write("home/varneth-mods/.vmod", "");
    fs::create_directories(home / "varneth-mods/folder.vmod");
    temp.write("home/varneth-mods/plain/varneth-mod.toml", "");
    temp.write("home/real.toml", "");
    fs::create_directories(home / "varneth-mods/linked");
    fs::create_symlink(home / "real.toml", home / "varneth-mods/linked/varneth-mod.toml");
    temp.write("home/varneth-native-mods/n.vmod", "");
    std::vector<fs::path> extra{home / "varneth-mods/b.vmod", temp.path() / "extra.vmod"};
    ModsFile choices;
    choices.enabled.insert("example");
    auto roots = mod_package_roots(home, choices, extra);
    // The order is part of the contract: the first folder by path, then the native folder, then
    // the extras as given. `b.vmod` is in both the home and the extras, so it appears once, at the
    // end.
    std::vector<fs::path> expected{home / "varneth-mods/folder.vmod", home / "varneth-mods/linked",
                                   home / "varneth-mods/plain", home / "varneth-native-mods/n.vmod",
                                   home / "varneth-mods/b.vmod", temp.path() / "extra.vmod"};
    EXPECT_EQ(roots.paths, expected);
    // The caller's context and extra paths come back unchanged beside the list.
    EXPECT_EQ(roots.context.enabled, choices.enabled);
    EXPECT_EQ(roots.extra, extra);
    // A home that doesn't exist adds no paths and is no error, leaving just the extra one.
    auto none = mod_package_roots(temp.path() / "none", 0, {temp.path() / "only.vmod"});
    EXPECT_EQ(none.paths, std::vector<fs::path>{temp.path() / "only.vmod"});
}

TEST(PackageRoots, ReadsTheModsFile) {
    testing::TempRoot temp;
    // Covers spaces round the colon, a carriage return, a repeated cap and a line without a colon.
    // `TRUE` must not enable a mod, `+512` must read as 512, and `key.example` without an action
    // must add no binding.
    temp.write("home/varneth-mods.txt",
               "mod.example : true\r\nmod.upper:TRUE\nmod.off:false\nwasm.memory_cap_mib:0\nwasm.memory_cap_mib:+512\n"
               "key.example:x\nkey.example.jump:space\nno colon here\n");
    auto file = selected_mod_keys(temp.path() / "home");
    EXPECT_EQ(file.enabled, std::set<std::string>{"example"});
    EXPECT_EQ(file.disabled, std::set<std::string>{"off"});
    EXPECT_EQ(file.wasm_memory_cap_mib, 512u);
    EXPECT_EQ(file.key_bindings.at("example").at("jump"), "space");
    EXPECT_EQ(file.key_bindings.at("example").size(), 1u);
    EXPECT_TRUE(read_mods_list(temp.path() / "home", "example"));
    EXPECT_FALSE(read_mods_list(temp.path() / "home", "upper"));
    EXPECT_FALSE(read_mods_list(temp.path() / "nowhere", "example"));
}

TEST(PackageRoots, OpensCodeModsAndFindsInject) {
    testing::TempRoot temp;
    auto home = temp.path() / "home";
    temp.write("home/varneth-native-mods/content/varneth-mod.toml",
               "id = \"content\"\nname = \"C\"\nversion = \"1\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n");
    // This manifest has no [native] table, so the error carries the id and `text()` words it from
    // that instead of from `message`.
    auto opened = open_code_mod(home / "varneth-native-mods/content");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), (home / "varneth-native-mods/content").string() + ": content is not a code mod");

    std::string const native = "id = \"glow\"\nname = \"G\"\nversion = \"1\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
                               "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" +
                               std::string(40, 'b') + "\"\n";
    temp.write("home/varneth-native-mods/a-glow/varneth-mod.toml", native);
    temp.write("home/varneth-native-mods/a-glow/Cargo.toml", "[package]\nname = \"glow\"\n");
    temp.write("home/varneth-native-mods/a-glow/src/lib.rs", "pub fn glow() {}\n");
    auto glow = open_code_mod(home / "varneth-native-mods/a-glow");
    ASSERT_TRUE(glow) << glow.error().text();
    EXPECT_EQ(glow->path, home / "varneth-native-mods/a-glow");
    EXPECT_EQ(glow->package.manifest.id, "glow");
    EXPECT_FALSE(glow->has_icon);

    auto archive = temp.path() / "old.vmod";
    testing::make_zip(archive, {{"varneth-mod.toml", "id = \"old_mod\"\n[[inject]]\nx = 1\n"}});
    EXPECT_EQ(legacy_inject_mod_id(archive), std::optional<std::string>("old_mod"));
    // The archive is written again with an id of 65 characters: the [[inject]] table alone is not
    // enough, the id must be acceptable too.
    testing::make_zip(archive, {{"varneth-mod.toml", "id = \"" + std::string(65, 'a') + "\"\n[[inject]]\n"}});
    EXPECT_FALSE(legacy_inject_mod_id(archive));
    EXPECT_FALSE(legacy_inject_mod_id(temp.path() / "missing.vmod"));
}

}  // namespace
}  // namespace varneth::mod_package::files
