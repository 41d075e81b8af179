/*
 * Runs the pack readers on real folders and ZIP archives built in a temporary root, and
 * open_pack_files on maps built in memory. Most cases sit on both sides of a limit or change one
 * thing in a pack that is known to open. Refusals are mostly compared as whole sentences, so
 * rewording a message in the code under test breaks these tests. good_pack supplies the shared
 * starting point, and each test makes its own temporary root.
 */
#include "shader_api/pack_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::shader_api {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ShaderPackFiles, ArchiveEntryCountIsRefusedFolderEntriesIncluded) {
    testing::TempRoot root;
    // Two folder entries and 511 files make 513 entries, one too many. With the last file removed
    // there are exactly 512, which is allowed, and 510 files come back because folder entries are
    // counted but not kept.
    Entries entries{{"a/", ""}, {"b/", ""}};
    for (int i = 0; i < 511; ++i) {
        entries.emplace_back("f" + std::to_string(i) + ".wgsl", "x");
    }
    auto path = root.path() / "many.vshader";
    testing::make_zip(path, entries);
    EXPECT_EQ(read_pack_archive(path).error(), "over 512 files in the package");
    entries.pop_back();
    testing::make_zip(path, entries);
    auto files = read_pack_archive(path);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(files->size(), 510u);
}

TEST(ShaderPackFiles, ArchiveSizeLimits) {
    testing::TempRoot root;
    std::string const mebibyte(1 << 20, 'x');
    struct Case {
        char const* what;
        Entries entries;
        char const* error;  // nullptr: read
    };
    std::vector<Case> cases;
    cases.push_back({"an entry of 1 MiB", {{"a.png", mebibyte}}, nullptr});
    cases.push_back({"an entry one byte over", {{"a.png", mebibyte + "x"}}, "a.png is over 1024 KiB"});
    // Seven entries of 1 MiB and one that is 10 bytes short leave room for 10 bytes. The 11 bytes
    // of h overrun that, and since less than 1 MiB was left, the message speaks of the pack and
    // not of h.
    Entries nearly_full;
    for (int i = 0; i < 7; ++i) {
        nearly_full.emplace_back("f" + std::to_string(i), mebibyte);
    }
    nearly_full.emplace_back("g", std::string((1 << 20) - 10, 'y'));
    nearly_full.emplace_back("h", std::string(11, 'z'));
    cases.push_back({"less than 1 MiB left", nearly_full, "the pack is over 8 MiB"});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = root.path() / "pack.vshader";
        testing::make_zip(path, c.entries);
        auto files = read_pack_archive(path);
        if (c.error == nullptr) {
            EXPECT_TRUE(files) << files.error();
        } else {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error(), c.error);
        }
    }
}

TEST(ShaderPackFiles, ArchiveThatIsNoZip) {
    testing::TempRoot root;
    auto path = root.write("pack.vshader", "not a zip");
    // Just the start is compared, as the rest of the sentence comes from the archive code. For the
    // absent file the system's own text follows the path.
    EXPECT_TRUE(read_pack_archive(path).error().starts_with(path.string() + ": not a .vshader (zip): "));
    EXPECT_TRUE(read_pack_archive(root.path() / "absent.vshader").error().starts_with((root.path() / "absent.vshader").string() + ": "));
    // An end record that claims more entries than its central directory can hold is
    // refused before the archive reader parses anything.
    std::string lying(22, '\0');
    // A ZIP end record without a comment is 22 bytes long. Bytes 8 and 10 begin its two entry
    // counts, set here to 2, while the directory size stays 0, so two entries would have to fit in
    // no bytes at all.
    lying.replace(0, 4, "PK\x05\x06");
    lying[8] = lying[10] = 2;
    auto claimed = root.write("lying.vshader", lying);
    EXPECT_EQ(read_pack_archive(claimed).error(),
              claimed.string() + ": not a .vshader (zip): invalid Zip archive: "
                                 "ZIP central directory size does not match its entry count");
    // The same refusal without the path and the "not a .vshader" part, which read_pack_archive
    // puts in front and read_pack_manifest leaves out.
    EXPECT_EQ(read_pack_manifest(claimed).error(),
              "invalid Zip archive: ZIP central directory size does not match its entry count");
}

TEST(ShaderPackFiles, FolderSkipsHiddenNamesAndKeepsLinksInside) {
    testing::TempRoot root;
    auto pack = root.path() / "pack";
    root.write("pack/varneth-shaders.toml", "schema = 1");
    root.write("pack/.DS_Store", "x");
    // The folder's own name is not hidden, so it is entered, but its one file is. Folders get no
    // entry of their own, so nothing of it shows in the result.
    root.write("pack/__MACOSX/._sky.wgsl", "x");
    root.write("pack/lib/noise.wgsl", "fn noise() {}");
    // Resolves to the pack folder itself, which the walk has already visited. Without that record
    // the walk would go on through lib/up/lib/up.
    fs::create_directory_symlink("..", pack / "lib" / "up");  // leads back into the pack
    auto files = read_pack_folder(pack);
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> names;
    for (auto const& [name, bytes] : *files) names.push_back(name);
    // The map orders names by their bytes, so this order does not depend on how the file system
    // lists the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"lib/noise.wgsl", "varneth-shaders.toml"}));

    // Added after the first read because one link leading outside refuses the whole folder. The
    // secret lies beside the pack, not in it.
    root.write("secret.txt", "outside");
    fs::create_symlink(root.path() / "secret.txt", pack / "lib" / "leak.wgsl");
    EXPECT_EQ(read_pack_folder(pack).error(), "lib/leak.wgsl links outside the pack");
}

TEST(ShaderPackFiles, FolderLimits) {
    testing::TempRoot root;
    // The files are empty, so the byte limits play no part and the count alone refuses the folder.
    for (int i = 0; i < 513; ++i) {
        root.write("many/f" + std::to_string(i), "");
    }
    EXPECT_EQ(read_pack_folder(root.path() / "many").error(), "over 512 files in the package");
    // One byte over both the file limit and the pack limit. The file limit is tested first, which
    // is why the message names a.
    root.write("big/a", std::string((8 << 20) + 1, 'x'));
    EXPECT_EQ(read_pack_folder(root.path() / "big").error(), "a is over 8 MiB");
}

TEST(ShaderPackFiles, TellsAPackFromOtherFiles) {
    testing::TempRoot root;
    fs::create_directories(root.path() / "x.vshader");
    // The extension counts for regular files only: this folder has the right name but no manifest.
    EXPECT_FALSE(is_shader_pack(root.path() / "x.vshader"));
    EXPECT_TRUE(is_shader_pack(root.write("y.vshader", "anything")));
    EXPECT_FALSE(is_shader_pack(root.write("Pack.VSHADER", "")));
    EXPECT_FALSE(is_shader_pack(root.write("vshader", "")));
    // An empty manifest is enough, since is_shader_pack looks for the file and does not read it.
    root.write("folder/varneth-shaders.toml", "");
    EXPECT_TRUE(is_shader_pack(root.path() / "folder"));
}

std::string const k_manifest =
    "schema = 1\nid = \"pack\"\nname = \"Pack\"\nversion = \"1.0\"\napi = \"0.2\"\n"
    "shared = [\"lib/common.wgsl\"]\n"
    "[sky]\nfile = \"sky.wgsl\"\n"
    "[[textures]]\nid = \"noise\"\nfile = \"tex/noise.png\"\n";

// One file for each rule: the manifest, a stage's WGSL, a shared WGSL, a texture and a root file.
// It returns a new map on each call, so a case can alter its copy without touching the next.
PackFiles good_pack() {
    return PackFiles{{"varneth-shaders.toml", k_manifest},
                     {"sky.wgsl", "fn sky() {}"},
                     {"lib/common.wgsl", ""},
                     {"tex/noise.png", "png"},
                     {"README.md", "read me"}};
}

TEST(ShaderPackFiles, OpeningHoldsEveryFileToItsRule) {
    struct Case {
        char const* what;
        std::function<void(PackFiles&)> change;
        std::string error;  // empty: opens
    };
    // The names with odd characters expect the path message even where they end in .wgsl, because
    // the path test runs before the file's kind is looked at. The README one byte over 256 KiB
    // opens, as that limit is for WGSL.
    Case const cases[] = {
        {"a good pack", [](PackFiles&) {}, ""},
        {"no manifest at the root",
         [](PackFiles& f) {
             f["sub/varneth-shaders.toml"] = f["varneth-shaders.toml"];
             f.erase("varneth-shaders.toml");
         },
         "varneth-shaders.toml: missing at the pack's root"},
        {"a manifest that is not UTF-8", [](PackFiles& f) { f["varneth-shaders.toml"] = "\xff"; },
         "varneth-shaders.toml: not UTF-8"},
        {"a manifest that fails", [](PackFiles& f) { f["varneth-shaders.toml"] += "schema = 2\n"; },
         "varneth-shaders.toml: TOML parse error at line 12, column 1\n   |\n12 | schema = 2\n   | ^^^^^^\n"
         "unknown field `schema`, expected one of `id`, `file`, `filter`, `wrap`"},
        {"a hidden file", [](PackFiles& f) { f[".DS_Store"] = ""; }, "\".DS_Store\" is not a plain path"},
        {"an empty name", [](PackFiles& f) { f[""] = ""; }, "\"\" is not a plain path"},
        {"a name that turns the text around", [](PackFiles& f) { f["a\u202eb.wgsl"] = ""; },
         "\"a\\u{202e}b.wgsl\" is not a plain path"},
        {"a name with a no-break space", [](PackFiles& f) { f["a\u00a0b"] = ""; }, "\"a\\u{a0}b\" is not a plain path"},
        {"a name with an accent", [](PackFiles& f) { f["\u00e9t\u00e9.wgsl"] = ""; },
         "\"\u00e9t\u00e9.wgsl\" is not a plain path"},
        {"an unused WGSL file", [](PackFiles& f) { f["extra.wgsl"] = ""; },
         "extra.wgsl is not used by any stage or in shared"},
        {"a WGSL file of 256 KiB and one byte", [](PackFiles& f) { f["sky.wgsl"] = std::string((256 << 10) + 1, ' '); },
         "sky.wgsl is over 256 KiB"},
        {"a README of 256 KiB and one byte", [](PackFiles& f) { f["README.md"] = std::string((256 << 10) + 1, ' '); },
         ""},
        {"a file of another name", [](PackFiles& f) { f["notes.txt"] = ""; },
         "notes.txt: a pack holds only varneth-shaders.toml, .wgsl files, its [[textures]] and README.md, LICENSE, "
         "LICENSE.md, LICENSE.txt, icon.png"},
        {"a missing texture", [](PackFiles& f) { f.erase("tex/noise.png"); },
         "tex/noise.png: named in varneth-shaders.toml but missing"},
        {"a missing WGSL file", [](PackFiles& f) { f.erase("lib/common.wgsl"); },
         "lib/common.wgsl: named in varneth-shaders.toml but missing"},
        {"a WGSL file that is not UTF-8", [](PackFiles& f) { f["sky.wgsl"] = "\xfe"; }, "sky.wgsl: not UTF-8"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = good_pack();
        c.change(files);
        auto pack = open_pack_files(std::move(files));
        if (c.error.empty()) {
            EXPECT_TRUE(pack) << pack.error();
        } else {
            ASSERT_FALSE(pack);
            EXPECT_EQ(pack.error(), c.error);
        }
    }
}

TEST(ShaderPackFiles, LoadFindAndReadFromDisk) {
    testing::TempRoot root;
    Entries entries;
    for (auto const& [name, bytes] : good_pack()) entries.emplace_back(name, bytes);
    auto archive = root.path() / "pack.vshader";
    testing::make_zip(archive, entries);
    auto pack = load_shader_pack(archive);
    ASSERT_TRUE(pack) << pack.error();
    EXPECT_EQ(pack->manifest.id, "pack");
    for (auto const& [name, bytes] : good_pack()) root.write("folder/" + name, bytes);
    auto folder_pack = load_shader_pack(root.path() / "folder");
    ASSERT_TRUE(folder_pack) << folder_pack.error();
    EXPECT_EQ(folder_pack->files.size(), 5u);

    // The identity alone: unused files and a later schema do not matter.
    entries.emplace_back("notes.txt", "");
    auto manifest = std::find_if(entries.begin(), entries.end(), [](auto const& e) { return e.first == "varneth-shaders.toml"; });
    // This text lacks the name and every file list, so nothing in the archive is named by it.
    // find_pack_manifest still succeeds, as it asks for the identity alone.
    manifest->second = "schema = 2\nid = \"pack\"\nversion = \"1\"\napi = \"0.2\"\n";
    testing::make_zip(archive, entries);
    auto declared = find_pack_manifest(archive);
    ASSERT_TRUE(declared) << declared.error();
    EXPECT_EQ(declared->version, "1");

    EXPECT_TRUE(read_pack_manifest(root.path() / "folder"));
    std::filesystem::create_directories(root.path() / "empty");
    // The same words by two routes: here the folder lacks a manifest, below the archive itself
    // cannot be opened.
    EXPECT_EQ(read_pack_manifest(root.path() / "empty").error(), "No such file or directory");
    EXPECT_EQ(read_pack_manifest(root.path() / "absent.vshader").error(), "No such file or directory");
    root.write("big/varneth-shaders.toml", std::string((1 << 20) + 1, ' '));
    EXPECT_EQ(read_pack_manifest(root.path() / "big").error(), "shader manifest is too large");
    // Far past the read limit, so the read fails and the message comes from looking up the file's
    // size. The file above, one byte over the cap, can still be read and is refused afterwards.
    root.write("bigger/varneth-shaders.toml", std::string(2 << 20, ' '));
    EXPECT_EQ(read_pack_manifest(root.path() / "bigger").error(), "shader manifest is too large");
}

}  // namespace
}  // namespace varneth::shader_api
