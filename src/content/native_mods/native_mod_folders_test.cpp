// An instance's native mods judged as one set before a build: the refusals come in the
// order a user mends them, and a set that passes is gathered as before.
#include "content/native_mods/native_mod_folders.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/files.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "mod_package/files/wasm_check.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

std::string set_native_manifest(std::string const& id, std::string const& before_native = "",
                            std::string const& in_native = "") {
    return "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.2.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n" +
           before_native + "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" +
           std::string(40, 'b') + "\"\n" + in_native;
}

void set_native_package(fs::path const& path, std::string const& manifest, std::string const& layouts = "") {
    std::vector<std::pair<std::string, std::string>> entries{{"varneth-mod.toml", manifest},
                                                             {"Cargo.toml", "[package]\nname = \"n\"\n"},
                                                             {"src/lib.rs", "pub fn hooks() {}\n"}};
    if (!layouts.empty()) entries.emplace_back("layouts.json", layouts);
    testing::make_zip(path, entries);
}

void set_wasm_package(fs::path const& path, std::string const& id, std::string const& layouts = "") {
    auto module = base::read_whole_file(testing::source_folder() / "libs/mod_package/files/fixtures/wasm/member.wasm").value();
    std::vector<std::pair<std::string, std::string>> entries{
        {"varneth-mod.toml", "id = \"" + id + "\"\nname = \"W\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = "
                                              "[\"registries\"]\n[wasm]\nsha512 = '" +
                                 mod_package::files::wasm_sha512_hex(module) + "'\ntoolchain = 't'\nbuilt_with = 'x'\n"},
        {"mod.wasm", module}};
    if (!layouts.empty()) entries.emplace_back("layouts.json", layouts);
    testing::make_zip(path, entries);
}

TEST(NativeModFolders, TheSetIsJudgedBeforeAnythingIsGathered) {
    testing::TempRoot root;
    auto instance = root.path() / "instance";
    auto natives = instance / "varneth-native-mods";
    fs::create_directories(natives);
    fs::create_directories(instance / "varneth-mods");
    root.write(instance / "varneth-mods.txt", "mod.lamp:true\n");
    auto staging = root.path() / "staging";
    auto const needs_w = std::string("dependencies = { wmod = '1.0.0' }\n");
    struct Case {
        char const* name;
        std::function<void()> arrange;
        std::string error;
    } const cases[] = {
        {"native state",
         [&] { set_native_package(natives / "lamp.vmod", set_native_manifest("lamp", "", "[[native.state]]\nid = 'glow'\n[[native.state]]\nid = 'dim'\n")); },
         "E_MIXIN_STATE_LAYOUT: lamp:glow: native state changes the prebuilt game's layout; use an attachment instead"},
        {"a broken package among the plain mods",
         [&] {
             set_native_package(natives / "lamp.vmod", set_native_manifest("lamp"));
             testing::make_zip(instance / "varneth-mods/bad.vmod", {{"varneth-mod.toml", "id = \"bad\"\n"}});
         },
         "bad: "},
        {"a WebAssembly library",
         [&] {
             fs::remove(instance / "varneth-mods/bad.vmod");
             set_native_package(natives / "lamp.vmod", set_native_manifest("lamp", needs_w));
             set_wasm_package(instance / "varneth-mods/wmod.vmod", "wmod");
         },
         "wmod is a wasm mod; native mod lamp depends on it: mixed native and wasm dependencies aren't supported yet"},
        {"a WebAssembly library of another layout",
         [&] {
             set_native_package(natives / "lamp.vmod", set_native_manifest("lamp", needs_w),
                            R"({"wmod": {"Glow": "0123456789abcdef", "Lamp": "0123456789abcdef"}})");
             set_wasm_package(instance / "varneth-mods/wmod.vmod", "wmod", R"({"wmod": {"Glow": "0123456789abcdef"}})");
         },
         "lamp: layout mismatch in library wmod for type Lamp"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto gathered = gather_instance_native_mods(instance, staging);
        ASSERT_FALSE(gathered);
        EXPECT_TRUE(gathered.error().starts_with(c.error)) << gathered.error();
        EXPECT_FALSE(fs::exists(staging / "lamp"));
    }
    fs::remove(instance / "varneth-mods/wmod.vmod");
    auto gathered = gather_instance_native_mods(instance, staging);
    ASSERT_TRUE(gathered) << gathered.error();
    EXPECT_TRUE(fs::is_regular_file(staging / "lamp/src/lib.rs"));
    auto mods = check_native_mod_folders(natives).value();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].package.manifest.id, "lamp");
}

TEST(NativeModFolders, OldLayoutsAreRefusedByName) {
    testing::TempRoot root;
    auto folder = root.path() / "mod";
    root.write(folder / "rust/lib.rs", "");
    root.write(folder / "varneth-mixin.toml", "");
    EXPECT_EQ(read_native_mod(folder).error(), folder.string() + ": unsupported package path varneth-mixin.toml");
    fs::remove(folder / "varneth-mixin.toml");
    EXPECT_EQ(read_native_mod(folder).error(), folder.string() + ": unsupported package path rust");
    fs::remove_all(folder / "rust");
    EXPECT_FALSE(read_native_mod(folder).value());
}

// A mod project folder is read as a package; its copy for an installed build holds the
// package's files and the uses.json a build wrote, not what else the folder holds.
TEST(NativeModFolders, AFolderModIsCopiedAsItsPackage) {
    testing::TempRoot root;
    auto folder = root.path() / "lamp";
    root.write(folder / "varneth-mod.toml", set_native_manifest("lamp"));
    root.write(folder / "Cargo.toml", "[package]\nname = \"n\"\n");
    root.write(folder / "src/lib.rs", "pub fn hooks() {}\n");
    root.write(folder / "uses.json", "{}");
    root.write(folder / "target/debug/liblamp.so", "built");
    root.write(folder / ".git/HEAD", "ref");
    auto mod = read_native_mod(folder);
    ASSERT_TRUE(mod) << mod.error();
    ASSERT_TRUE(*mod);
    EXPECT_EQ((*mod)->package.manifest.id, "lamp");

    auto copy = root.path() / "copy";
    ASSERT_TRUE(mod_uses_entries(folder, copy));
    EXPECT_EQ(base::read_whole_file(copy / "src/lib.rs").value(), "pub fn hooks() {}\n");
    EXPECT_EQ(base::read_whole_file(copy / "uses.json").value(), "{}");
    EXPECT_TRUE(fs::is_regular_file(copy / "varneth-mod.toml"));
    EXPECT_FALSE(fs::exists(copy / "target"));
    EXPECT_FALSE(fs::exists(copy / ".git"));

    fs::remove(folder / "uses.json");
    auto files = read_uses_file(folder).value();
    EXPECT_FALSE(files.contains("uses.json"));
    EXPECT_TRUE(files.contains("Cargo.toml"));
}

}  // namespace
}  // namespace varneth::native_mods
