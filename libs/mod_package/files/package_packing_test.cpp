/*
 * Packs a native mod twice to compare the bytes, then checks the refusal of two names that differ
 * only in case and of bad files passed straight to build_package_archive.
 */
#include "mod_package/files/package_packing.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

// Parentheses matter: braces would build a string from the two characters 40 and 'a' instead of
// forty letters.
std::string const s_packing_revision(40, 'a');
std::string const s_packing_manifest =
    "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
std::string const s_packing_native = s_packing_manifest + "[native]\ngame = \"1.21\"\nvarneth = \"" + s_packing_revision + "\"\nmixins = \"" +
                             s_packing_revision + "\"\n";

TEST(PackagePacking, SameFolderSameBytes) {
    testing::TempRoot temp;
    temp.write("mod/varneth-mod.toml", s_packing_native);
    temp.write("mod/Cargo.toml", "[package]\nname = \"demo\"\n");
    temp.write("mod/src/lib.rs", "pub fn a() {}\n");
    temp.write("mod/layouts.json", "{}");
    auto first = pack_package_folder(temp.path() / "mod");
    ASSERT_TRUE(first) << first.error();
    auto second = pack_package_folder(temp.path() / "mod");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);

    // Differs from src/lib.rs only in case. Capital L sorts before small l, and the expected
    // message names the lower-case path.
    temp.write("mod/src/Lib.rs", "pub fn b() {}\n");
    EXPECT_EQ(pack_package_folder(temp.path() / "mod").error(), "duplicate package path, ignoring case: src/lib.rs");
}

TEST(PackagePacking, BuildRefusesWhatReadingWould) {
    // The upper-case name fails the path rule, which runs before the test for executables; the
    // lower-case name below gets past it and fails that test.
    EXPECT_EQ(build_package_archive(s_packing_manifest, {{"assets/demo/A.CLASS", "x"}}).error(),
              "\"assets/demo/A.CLASS\" is not a plain assets/ or data/ path");
    EXPECT_EQ(build_package_archive(s_packing_manifest, {{"assets/demo/a.class", "x"}}).error(),
              "assets/demo/a.class: unsupported executable file in a content mod");
    EXPECT_EQ(build_package_archive(s_packing_manifest, {{"assets/demo/run.sh", "#!/bin/sh"}}).error(),
              "assets/demo/run.sh: unsupported executable file in a content mod");
    EXPECT_EQ(build_package_archive(s_packing_manifest, {{"layouts.json", "[]"}}).error(),
              "layouts.json is malformed: invalid type: sequence, expected a map");
    EXPECT_TRUE(build_package_archive(s_packing_manifest, {{"assets/demo/a.txt", "text"}}));
    // Only the first 37 characters, up to "at", are compared, so the position the parser reports
    // stays open.
    EXPECT_EQ(build_package_archive("id = 1", {}).error().substr(0, 37), "varneth-mod.toml: TOML parse error at");
}

}  // namespace
}  // namespace varneth::mod_package::files
