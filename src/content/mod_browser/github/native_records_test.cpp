/*
 * Runs the record builder against real files in a temporary home. The first test builds one set of
 * archives, plain files, a folder and a symlink, then checks installed_mod_entry row by row, so
 * its rows share the files and the listed vector but change neither. The second checks the order
 * of native_mod_records and then edits the same home step by step, where each comparison of
 * collect_instance_mods relies on the state the step before it left.
 */
#include "content/mod_browser/github/native_records.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_browser::github {
namespace {

namespace fs = std::filesystem;

std::string const k_plain_manifest = "id = \"tools\"\nname = \"Tools\"\nversion = \"1.2.0\"\nauthors = [\"Ann\"]\napi = \"0.2\"\ncapabilities = [\"registries\"]\n";
// The old manifest has an inject table; the cases below expect it to fail as a package yet still
// give its id, oldie.
std::string const k_legacy_manifest = "id = \"oldie\"\nname = \"Oldie\"\nversion = \"0.1.0\"\napi = \"0.1\"\n[[inject]]\nat = \"x\"\n";

void write(fs::path const& path, std::string const& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(base::write_file_atomic(path, bytes));
}

TEST(NativeRecords, InstalledModEntryTable) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    auto mods = home / "varneth-mods";
    auto native = home / "varneth-native-mods";
    write(mods / "readme.txt", "hello");
    fs::create_directories(mods / "folder.vmod");
    fs::create_directories(native);
    testing::make_zip(mods / "tools.vmod", {{"varneth-mod.toml", k_plain_manifest}});
    testing::make_zip(mods / "legacy.vmod", {{"varneth-mod.toml", k_legacy_manifest}});
    testing::make_zip(native / "raw.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    // The same archive as in the native folder, so the folder alone accounts for the different
    // has_native_code.
    testing::make_zip(mods / "raw.vmod", {{"rust/src/lib.rs", "fn x() {}\n"}});
    testing::make_zip(native / "oldie.vmod", {{"varneth-mod.toml", k_legacy_manifest}});
    // Named after the id and placed beside oldie.vmod. legacy.vmod has the same id but lies in the
    // other folder, so it must get no origin.
    write(native / "oldie.origin.json",
          R"({"id":"oldie","version":"0.1.0","owner":"o","repo":"r","tag":null,"commit":")" + std::string(40, 'c') +
              R"(","asset":null,"sha256":")" + std::string(64, 'a') + R"("})");
    write(mods / "listed.vmod", "x");
    write(mods / "real.vmod", "x");
    fs::create_symlink(mods / "real.vmod", mods / "link.vmod");
    // One entry has a key and no path, the other a path under a key no file here bears, so
    // listed.vmod can be skipped by key only and link.vmod by path only.
    std::vector<BrowserFile> listed{{"varneth-mods/listed.vmod", std::nullopt},
                                    {"varneth-mods/other.vmod", fs::canonical(mods / "real.vmod")}};

    struct Case {
        std::string folder;
        std::string file;
        std::optional<std::string> id;  // nothing: skipped
        bool is_mod_package = false;
        bool has_native_code = false;
        bool uses_legacy_inject = false;
        bool has_origin = false;
        bool has_package = false;
    };
    std::vector<Case> const cases{
        {"varneth-mods", "readme.txt", "readme"},
        {"varneth-mods", "folder.vmod", std::nullopt},
        {"varneth-mods", "listed.vmod", std::nullopt},
        {"varneth-mods", "link.vmod", std::nullopt},
        {"varneth-mods", "tools.vmod", "tools", true, false, false, false, true},
        {"varneth-mods", "legacy.vmod", "oldie", true, false, true},
        // A file that fails the check is named by its file name without its extension;
        // native code is looked for only in the native folder.
        {"varneth-native-mods", "raw.vmod", "raw", false, true},
        {"varneth-mods", "raw.vmod", "raw", false, false},
        // The origin is read only when the file is named after the id.
        {"varneth-native-mods", "oldie.vmod", "oldie", true, false, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.file);
        auto entry = installed_mod_entry(listed, home, c.folder, home / c.folder / c.file);
        ASSERT_EQ(entry.has_value(), c.id.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->key, c.folder + "/" + c.file);
        EXPECT_EQ(entry->id, *c.id);
        EXPECT_EQ(entry->is_mod_package, c.is_mod_package);
        EXPECT_EQ(entry->has_native_code, c.has_native_code);
        EXPECT_EQ(entry->uses_legacy_inject, c.uses_legacy_inject);
        EXPECT_EQ(entry->origin.has_value(), c.has_origin);
        EXPECT_EQ(entry->package.has_value(), c.has_package);
    }
    auto tools = installed_mod_entry(listed, home, "varneth-mods", mods / "tools.vmod");
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->name, "Tools");
    EXPECT_EQ(tools->authors, std::vector<std::string>{"Ann"});
    EXPECT_EQ(tools->package->version, "1.2.0");
}

TEST(NativeRecords, RecordsListNativeFolderFirstAndKeyFollowsChanges) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    write(home / "varneth-mods" / "a.vmod", "x");
    write(home / "varneth-native-mods" / "z.vmod", "x");
    write(home / "varneth-native-mods" / "z.origin.json", "{}");
    write(home / "varneth-native-mods" / "b.vmod", "x");
    Entry browsed;
    // b.vmod is on disk and in the browser's list, so it gives no record, and z.origin.json is
    // passed over as an origin record.
    browsed.file = "varneth-native-mods/b.vmod";
    std::vector<std::string> keys;
    for (auto const& record : native_mod_records(home, {browsed})) keys.push_back(record.key);
    // Folder order beats name order: z.vmod comes before a.vmod. Their content, x, is no archive,
    // yet a file that fails the layout check is still listed.
    EXPECT_EQ(keys, (std::vector<std::string>{"varneth-native-mods/z.vmod", "varneth-mods/a.vmod"}));

    auto before = collect_instance_mods(home);
    EXPECT_EQ(collect_instance_mods(home), before);
    write(home / "varneth-mods.txt", "mod.a:true\n");
    auto listed = collect_instance_mods(home);
    EXPECT_NE(listed, before);
    write(home / "varneth-mods" / "c.vmod", "x");
    EXPECT_NE(collect_instance_mods(home), listed);
    // Even without a home the two file names are written, so the text isn't empty.
    EXPECT_FALSE(collect_instance_mods(root.path() / "missing").empty());
}

}  // namespace
}  // namespace varneth::mod_browser::github
