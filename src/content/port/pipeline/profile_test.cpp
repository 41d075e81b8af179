// What a ported profile readies before it is played: which carried packages load
// together, and its resource packs staged into its game home without ever replacing
// or merging a pack that is there.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/port/pipeline/port_mods.hpp"
#include "content/port/pipeline/source_packs.hpp"
#include "content/port/pipeline/staging.hpp"
#include "support/zip_maker.hpp"
#include "support/temp_root.hpp"

namespace varneth::port::pipeline {
namespace {

namespace fs = std::filesystem;
using port_pack::Outcome;
using port_pack::Pack;
using port_pack::State;
using port_pack::load_resource_pack_table;
using port_pack::open_pack_source;

// Writes the manifest as `varneth-mod.toml` in the folder's `carry` subfolder and returns that
// subfolder, since a candidate is the folder holding the manifest and not the manifest itself.
fs::path package(testing::TempRoot& root, std::string const& folder, std::string const& manifest) {
    return root.write(folder + "/carry/varneth-mod.toml", manifest).parent_path();
}

// `namespaces` is pasted as it stands between the brackets, so the caller brings the quotes:
// "\"n\"" gives `namespaces = ["n"]`. The id doubles as the display name.
std::string manifest(std::string const& id, std::string const& namespaces) {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = \"0.2\"\n" +
           "capabilities = [\"registries\"]\nnamespaces = [" + namespaces + "]\n";
}

// Order decides who keeps a contested namespace. alpha comes first and takes n, the second package
// fails in the reader because its id is a number, gamma asks for n again and is left out, and
// delta with m meets nobody.
TEST(PortMods, ABrokenAndAClashingPackageAreLeftOut) {
    testing::TempRoot root;
    auto a = package(root, "mods/a", manifest("alpha", "\"n\""));
    auto b = package(root, "mods/b", "id = 5\n");
    auto c = package(root, "mods/c", manifest("gamma", "\"n\""));
    auto d = package(root, "mods/d", manifest("delta", "\"m\""));
    std::vector<fs::path> candidates{a, b, c, d};
    auto mods = install_port_mods(candidates);
    EXPECT_EQ(mods.accepted, (std::vector<fs::path>{a, d}));
    ASSERT_EQ(mods.problems.size(), 2u);
    // Just the path prefix is held to here; the rest of the sentence is the manifest reader's own
    // wording and may change without breaking this test.
    EXPECT_TRUE(mods.problems[0].starts_with(b.string() + ": ")) << mods.problems[0];
    EXPECT_EQ(mods.problems[1], "gamma not loaded: mods alpha and gamma both use the namespace n; turn one of them off");
    EXPECT_TRUE(install_port_mods({}).accepted.empty());
}

// The game home lies inside the port folder, yet the two `resourcepacks` folders stay apart: one
// is port/resourcepacks, the other port/home/resourcepacks. Staging runs three times over the same
// source, so the later runs meet what the first one left behind.
TEST(PortStaging, PacksAreNeverReplacedOrMerged) {
    testing::TempRoot root;
    auto source = root.path() / "port";
    auto target = root.path() / "port" / "home";
    root.write("port/resourcepacks/faithful.zip", "incoming");
    root.write("port/resourcepacks/Folder/pack.mcmeta", "{}");
    root.write("port/resourcepacks/Folder/assets/x.png", "png");
    // A folder without `pack.mcmeta` is no pack, and neither is `pack.ZIP`, whose extension is
    // compared in exact case. Both are passed over without an outcome, which is why two outcomes
    // are expected from four candidates.
    root.write("port/resourcepacks/nometa/readme.txt", "no pack");
    root.write("port/resourcepacks/pack.ZIP", "upper");
    // Differs from the incoming faithful.zip in one letter's case, so it has to stop that pack
    // even on a file system that could hold both names.
    root.write("port/home/resourcepacks/Faithful.zip", "mine");

    auto first = stage_profile_resource_packs(source, target).value();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(first["resourcepacks/faithful.zip"],
              (Outcome{State::Conflict, "case-conflicting existing pack Faithful.zip preserved"}));
    EXPECT_EQ(first["resourcepacks/Folder"].detail, "staged; enable in Resource Packs (rendering not checked)");
    EXPECT_EQ(base::read_whole_file(target / "resourcepacks/Faithful.zip").value(), "mine");
    EXPECT_EQ(base::read_whole_file(target / "resourcepacks/Folder/assets/x.png").value(), "png");

    // The second run finds the folder it staged before, reads it back and compares names and bytes
    // with the source. Equal content is reported as available and nothing is written.
    EXPECT_EQ(stage_profile_resource_packs(source, target).value()["resourcepacks/Folder"].detail, "already staged");
    // The same file name with other bytes turns the equal pack into a conflict. The player's edit
    // must survive, which the last expectation checks on disk.
    root.write("port/home/resourcepacks/Folder/assets/x.png", "changed");
    EXPECT_EQ(stage_profile_resource_packs(source, target).value()["resourcepacks/Folder"],
              (Outcome{State::Conflict, "existing pack preserved; different incoming content"}));
    EXPECT_EQ(base::read_whole_file(target / "resourcepacks/Folder/assets/x.png").value(), "changed");
}

// `pack.mcmeta` makes the folder a pack, so it is listed and then walked. The walk refuses the
// link by name before reading what it points to.
TEST(PortStaging, ALinkInAFolderPackIsRefused) {
    testing::TempRoot root;
    auto source = root.path() / "port";
    root.write("port/resourcepacks/Folder/pack.mcmeta", "{}");
    root.write("secret.txt", "not the pack's");
    fs::create_symlink(root.path() / "secret.txt", source / "resourcepacks/Folder/x.png");
    auto staged = stage_profile_resource_packs(source, root.path() / "home");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(),
              (source / "resourcepacks/Folder/x.png").string() + ": expected a regular file or directory, not a link");
    // A pack is collected whole before its staging begins, so a refusal during collection leaves
    // no half-made folder in the home.
    EXPECT_FALSE(fs::exists(root.path() / "home/resourcepacks/Folder"));
}

// Walks `create_dirs_inside_root` through one good target and five refused ones, then shows that
// staging inherits the same refusal for a linked `resourcepacks` folder.
TEST(PortStaging, FoldersAreMadeInsideTheRootOnly) {
    testing::TempRoot root;
    auto base = root.path() / "home";
    root.write("home/file", "");
    root.write("elsewhere/keep", "");
    fs::create_directories(base);
    fs::create_directory_symlink(root.path() / "elsewhere", base / "linked");
    struct Case {
        fs::path target;
        std::string error;
    };
    // An empty error stands for success. A refused component is named below the canonical root, so
    // the `linked` and `file` texts match only while the temporary root's own path resolves to
    // itself. The `..` and `.` cases name the whole target instead, as it was passed in.
    Case const cases[] = {
        {base / "resourcepacks/a/b", ""},
        {root.path() / "other", (root.path() / "other").string() + ": not inside " + base.string()},
        {base / "linked/x", (base / "linked").string() + ": not an ordinary directory"},
        {base / "file/x", (base / "file").string() + ": not an ordinary directory"},
        {base / "up/../x", (base / "up/../x").string() + ": not a plain path"},
        {base / "up/./x", (base / "up/./x").string() + ": not a plain path"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target.string());
        auto made = create_dirs_inside_root(base, c.target);
        EXPECT_EQ(made ? std::string() : made.error(), c.error);
    }
    EXPECT_TRUE(fs::is_directory(base / "resourcepacks/a/b"));
    // `linked` points at `elsewhere`, so a walk that followed the link would have made x there.
    EXPECT_FALSE(fs::exists(root.path() / "elsewhere/x"));

    // A game home whose resourcepacks folder is a link gets nothing written through it.
    root.write("port/resourcepacks/p.zip", "zip");
    fs::create_directories(root.path() / "game");
    fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "game/resourcepacks");
    // The game home itself is an ordinary folder; just its `resourcepacks` is a link. The pack is
    // found and collected from the port, and the refusal comes when the destination folder is
    // about to be made.
    auto staged = stage_profile_resource_packs(root.path() / "port", root.path() / "game");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), (root.path() / "game/resourcepacks").string() + ": not an ordinary directory");
    EXPECT_FALSE(fs::exists(root.path() / "elsewhere/p.zip"));
}

TEST(PortStaging, NameChecks) {
    struct Case {
        ResourcePackEntries entries;
        std::string error;
    };
    // Names are met in byte order, so A/y.png comes before a/x.png however a case lists them, and
    // the earlier one is named first. B/z.png sorts between the two and must not take the place of
    // A's file in the message. The P case sets a file p against a folder P, and the \xc3 pair is
    // one accented letter in upper and lower case, which folding ASCII alone would miss.
    std::vector<Case> cases = {
        {{{"a/x.png", ""}, {"A/y.png", ""}}, "case-conflicting resource-pack directories: A/y.png and a/x.png"},
        {{{"a/x.png", ""}, {"A/y.png", ""}, {"B/z.png", ""}},
         "case-conflicting resource-pack directories: A/y.png and a/x.png"},
        {{{"P/pack.mcmeta", ""}, {"p", ""}}, "file is also a resource-pack directory: P"},
        {{{"p/\xc3\x89.png", ""}, {"p/\xc3\xa9.png", ""}}, "case-conflicting resource-pack path: p/\xc3\xa9.png"},
        {{{"p/a.png", ""}, {"p/b/c.png", ""}}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        // An empty error again means the names pass, as in the last case, where a file and a
        // subfolder share a parent.
        auto checked = check_resource_pack_names(c.entries);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
    }
}

// The 512 MiB a game folder's resource packs may take are counted over all of them,
// not per pack, and a file is measured before it is read: a sparse file that fits a
// pack alone but not beside another fails unread. (The case twin B would stop a
// per-pack count before anything is staged.)
TEST(PortStaging, AGameFoldersPacksShareOneByteLimit) {
    testing::TempRoot root;
    root.write("game/resourcepacks/B/pack.mcmeta", "{}");
    root.write("game/resourcepacks/a/pack.mcmeta", "{}");
    root.write("game/resourcepacks/b/pack.mcmeta", "{}");
    auto large = root.write("game/resourcepacks/b/large.bin", "");
    // Together with its own two-byte `pack.mcmeta` this brings b to exactly 512 MiB, which one
    // pack may have. B and a are walked first and have used 4 bytes by then, so 512 MiB - 4 is
    // left for a file of 512 MiB - 2.
    fs::resize_file(large, (512u << 20) - 2);
    // A default `Pack` is enough: a folder source is collected without looking at the format, and
    // an empty file list adds no outcomes.
    auto collected = collect_resource_packs(open_pack_source(root.path() / "game").value(), root.path() / "port", Pack{});
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error(), "resource packs exceed 512 MiB");
    EXPECT_FALSE(fs::exists(root.path() / "port/resourcepacks"));
}

// A.zip sits under both override prefixes, and the client copy is the one to reach the port. The
// listed zip isn't carried in the archive, so it gets a Missing outcome to be filled in by a later
// download.
TEST(PortStaging, ModrinthPackOverridesClientCopyWins) {
    testing::TempRoot root;
    auto source = root.path() / "pack.mrpack";
    testing::make_zip(source, {{"modrinth.index.json",
                                R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "P",
                                    "dependencies": {"minecraft": "26.3"},
                                    "files": [{"path": "resourcepacks/listed.zip", "hashes": {"sha1": "x"},
                                               "downloads": [], "fileSize": 1}]})"},
                               {"overrides/resourcepacks/A.zip", "common"},
                               {"client-overrides/resourcepacks/A.zip", "client"},
                               {"overrides/shaderpacks/", ""}});
    auto port = root.path() / "port";
    std::vector<std::string> lines;
    auto pack = read_pack_into_port(source, port, [&](std::string const& line) { lines.push_back(line); });
    ASSERT_TRUE(pack) << pack.error();
    EXPECT_EQ(base::read_whole_file(port / "resourcepacks/A.zip").value(), "client");
    auto outcomes = load_resource_pack_table(port / "resourcepacks.json").value().files;
    EXPECT_EQ(outcomes["resourcepacks/A.zip"].state, State::Available);
    EXPECT_EQ(outcomes["resourcepacks/listed.zip"], (Outcome{State::Missing, "not obtained yet; run port"}));
    // The archive holds a bare shaderpacks/ folder entry with no file in it, which doesn't count
    // as a carried shader pack.
    EXPECT_FALSE(outcomes.contains("shaderpacks/"));
    // The summary is the last line reported. Both copies of A.zip count among the overrides
    // although one file is staged, and the empty shader folder counts for nothing.
    EXPECT_EQ(lines.back(), R"(P (mrpack): Minecraft 26.3; files {"resourcepacks": 1}; overrides {"resourcepacks": 2})");
}

// A name that one prefix gives twice, once with backslashes, is one pack file named twice.
TEST(PortStaging, AnArchivesPackFileNamedTwiceIsRefused) {
    // The two raw names differ, so the check for repeated archive names lets them through. They
    // become the same key A.zip once backslashes are turned into slashes, and the second is
    // refused there.
    testing::TempRoot root;
    auto source = root.path() / "pack.mrpack";
    testing::make_zip(source, {{"overrides/resourcepacks/A.zip", "one"}, {"overrides\\resourcepacks\\A.zip", "two"}});
    Pack pack;
    // The format is set by hand because no pack is read here, and without it the archive's
    // prefixes would not be searched at all.
    pack.format = "mrpack";
    auto collected = collect_resource_packs(open_pack_source(source).value(), root.path() / "port", pack);
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error(), "duplicate resource-pack entry: A.zip");
    EXPECT_FALSE(fs::exists(root.path() / "port/resourcepacks"));
}

}  // namespace
}  // namespace varneth::port::pipeline
