/*
 * Opens small archives written to a temporary folder and checks either the files loaded or the
 * failure text. One table-driven test covers folder entries, false declared sizes and a package
 * that is not native, followed by a file that is no archive and a missing one. The other test
 * follows a package through to its bundle record.
 */
#include "mod_package/files/package_files.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::files {
namespace {

using testing::ZipEntry;

std::string const s_files_manifest =
    "id = \"my_mod\"\nname = \"Demo\"\nversion = \"1.2.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
// Adds the [native] table to the plain manifest, so the two texts differ only in what makes a
// package native.
std::string const s_files_native = s_files_manifest + "[native]\ngame = \"1.21\"\nvarneth = \"" + std::string(40, 'a') +
                             "\"\nmixins = \"" + std::string(40, 'b') + "\"\n";

TEST(PackageFiles, OpensNativePackagesWithEveryFile) {
    testing::TempRoot temp;
    struct Case {
        char const* label;
        std::vector<ZipEntry> entries;
        std::string expected;  // the file names joined by spaces, or the failure
    };
    ZipEntry manifest{"varneth-mod.toml", s_files_native};
    ZipEntry cargo{"Cargo.toml", "[package]"};
    // The size cases miss by one byte each way: 11 bytes declared as 10, and 10 bytes declared as
    // 11. The folder entry "src/" must not appear among the expected names.
    Case const cases[] = {
        {"folders are passed over", {manifest, cargo, {"src/", ""}, {"src/lib.rs", "fn x() {}"}},
         "Cargo.toml src/lib.rs varneth-mod.toml"},
        {"an entry larger than it says", {manifest, cargo, {"src/lib.rs", "01234567890", {}, 10}},
         "src/lib.rs: invalid expanded size"},
        {"an entry smaller than it says", {manifest, cargo, {"src/lib.rs", "0123456789", {}, 11, true}},
         "src/lib.rs: invalid expanded size"},
        {"a content mod", {{"varneth-mod.toml", s_files_manifest}}, "not a native package"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto path = temp.path() / "package.vmod";
        // The same path is used again for each case, which works because open_package_file keeps
        // no file open.
        testing::make_zip_entries(path, c.entries);
        auto opened = open_package_file(path);
        std::string outcome;
        if (!opened) {
            outcome = opened.error();
        } else {
            // Names come out in the map's byte order, so Cargo.toml precedes varneth-mod.toml
            // although the manifest was written first.
            for (auto const& [name, bytes] : opened->files) {
                outcome += (outcome.empty() ? "" : " ") + name;
            }
        }
        EXPECT_EQ(outcome, c.expected);
    }
    ASSERT_TRUE(base::write_file_atomic(temp.path() / "text.vmod", "not a zip"));
    EXPECT_FALSE(open_package_file(temp.path() / "text.vmod"));
    auto missing = open_package_file(temp.path() / "missing.vmod");
    ASSERT_FALSE(missing);
    // Looks only for the system's reason within the text, so the rest of the message is free to
    // change.
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

TEST(PackageFiles, NamesTheBundleOfANativePackage) {
    testing::TempRoot temp;
    auto path = temp.path() / "package.vmod";
    testing::make_zip_entries(path, {{"varneth-mod.toml", s_files_native}, {"Cargo.toml", "[package]"},
                                     {"src/lib.rs", "fn x() {}"}});
    auto opened = open_package_file(path);
    ASSERT_TRUE(opened) << opened.error();
    NativeBundle bundle = native_bundle_for(opened->package);
    // The prefix joins the manifest's varneth and mixins values in that order; the different
    // letters, a and b, would reveal a swap.
    EXPECT_EQ(bundle.prefix, "native-1/" + std::string(40, 'a') + "/" + std::string(40, 'b'));
    EXPECT_EQ(bundle.id, "my_mod");
    EXPECT_EQ(bundle.version, "1.2.0");
    EXPECT_EQ(bundle.game, "1.21");
    EXPECT_EQ(bundle.status, 255);
}

}  // namespace
}  // namespace varneth::mod_package::files
