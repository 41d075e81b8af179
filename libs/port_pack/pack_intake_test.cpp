// Reading what the user points at into a Pack, and refusing hostile packs with one
// sentence each.
#include "port_pack/pack_intake.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Names two loaders on purpose. The later one, Quilt 0.26, has to win over Fabric 0.16 wherever
// this text is read.
std::string const k_mmc = R"({"components": [{"uid": "net.minecraft", "version": "1.21.1"},
    {"uid": "net.fabricmc.fabric-loader", "version": "0.16"}, {"uid": "org.quiltmc.quilt-loader", "version": "0.26"}]})";

// Keeps the pack's order, so comparing with a list of names checks the sorting as well as the
// contents.
Names paths_of(Pack const& pack) {
    Names paths;
    for (auto const& file : pack.files) {
        paths.push_back(file.path);
    }
    return paths;
}

// Each input is read without a port folder and has to fail with its own sentence, from the opening
// of the file down to the shape of the JSON inside it.
TEST(PackIntake, RefusedArchives) {
    testing::TempRoot root;
    auto zip = [&](std::string const& name, std::vector<std::pair<std::string, std::string>> const& entries) {
        auto path = root.path() / name;
        testing::make_zip(path, entries);
        return path;
    };
    // An error is a pattern in which "{}" stands for the input's path. Those that end in ": "
    // leave the parser's own wording open. The 21 bytes of bad.zip are one short of the smallest
    // ZIP end record, 22 bytes; pack.JSON shows that the extension is matched exactly; deep.zip
    // has its metadata two folders down, where it isn't looked for.
    struct Case {
        std::filesystem::path input;
        std::string error;
    } cases[] = {
        {root.write("bad.zip", std::string(21, 'x')), "{}: invalid Zip archive: ZIP end record not found"},
        {root.write("pack.JSON", "{}"), "{}: invalid Zip archive: ZIP end record not found"},
        {root.write("list.json", "[1]"), "modlist.json: not an object"},
        {root.write("broken.json", "{"), "{}: "},
        {zip("two.zip", {{"a/mmc-pack.json", k_mmc}, {"b/mmc-pack.json", k_mmc}}),
         "the archive contains more than one Prism instance"},
        {zip("deep.zip", {{"a/b/mmc-pack.json", k_mmc}}), "{}: no Modrinth, CurseForge or Prism pack metadata"},
        {zip("climb.zip", {{"../mmc-pack.json", k_mmc}}), "unsafe resource-pack path: .."},
        {zip("index.zip", {{"modrinth.index.json", "{,}"}}), "modrinth.index.json: "},
        {zip("noversion.zip", {{"mmc-pack.json", R"({"components": [{"uid": "net.minecraft", "version": 1}]})"}}),
         "mmc-pack.json does not name a Minecraft version"},
        {zip("listed.zip", {{"manifest.json", "{}"}, {"overrides/config/crash_assistant/modlist.json", "[]"}}),
         "modlist.json: not an object"},
        {root.path() / "missing.zip", "{}: i/o error: No such file or directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input.native());
        auto read = read_pack(c.input, std::nullopt);
        ASSERT_FALSE(read);
        // `rfind` with position 0 can match only at the start, so this is a prefix test. A pattern
        // without "{}" simply ignores the path it is given.
        EXPECT_EQ(read.error().rfind(fmt::format(fmt::runtime(c.error), c.input.native()), 0), 0U) << read.error();
    }
}

// Goes through the three archive kinds and then the Prism refusals. The later parts share one
// `port` folder, and the count at the end depends on what the earlier reads left in it.
TEST(PackIntake, ArchivesOfEachKind) {
    testing::TempRoot root;
    auto mrpack = root.path() / "p.mrpack";
    // Holds the metadata of two kinds, to pin down that the Modrinth index is asked for before the
    // manifest.
    testing::make_zip(mrpack, {{"modrinth.index.json", R"({"name": "M", "dependencies": {"minecraft": "1.21.1"}})"},
                               {"manifest.json", "{}"}});
    EXPECT_EQ(read_pack(mrpack, std::nullopt)->format, "mrpack");
    // An index of a format this launcher doesn't read is refused, as the import refuses it.
    auto later = root.path() / "later.mrpack";
    testing::make_zip(later, {{"modrinth.index.json", R"({"formatVersion": 2, "files": [{"path": "mods/a.jar"}]})"}});
    EXPECT_EQ(read_pack(later, std::nullopt).error(), "modrinth.index.json: formatVersion 2; this launcher reads 1");

    auto curseforge = root.path() / "c.zip";
    // On its own the manifest would give "mods/curseforge-1-2"; the mod list beside it replaces
    // that with "mods/a.jar" and its hash. The list lies under `overrides/config`, so it is itself
    // the one file counted there.
    testing::make_zip(curseforge, {{"manifest.json", R"({"name": "C", "files": [{"projectID": 1, "fileID": 2}]})"},
                                   {"overrides/config/crash_assistant/modlist.json",
                                    R"({"a": {"jarName": "a.jar", "modrinthHash": "ab"}})"}});
    auto pack = read_pack(curseforge, std::nullopt).value();
    EXPECT_EQ(pack.name, "C");
    EXPECT_EQ(paths_of(pack), Names{"mods/a.jar"});
    EXPECT_EQ(pack.files[0].sha1, "ab");
    EXPECT_EQ(pack.overrides.at("config"), 1U);

    auto prism = root.path() / "Prism.zip";
    // Of the three names below `mods` only a.jar qualifies: b.jar lies a folder deeper and c.JAR
    // has the wrong case. In `config` the folder entry isn't counted, which leaves 2 files.
    testing::make_zip_entries(prism, {
                                         {"Pack/mmc-pack.json", k_mmc},
                                         {"Pack/.minecraft/mods/a.jar", "jar a"},
                                         {"Pack/.minecraft/mods/sub/b.jar", "jar b"},
                                         {"Pack/.minecraft/mods/c.JAR", "jar c"},
                                         {"Pack/.minecraft/config/", ""},
                                         {"Pack/.minecraft/config/x.toml", "x"},
                                         {"Pack/.minecraft/config/y/z.toml", "z"},
                                     });
    pack = read_pack(prism, std::nullopt).value();
    EXPECT_EQ(pack.name, "Pack");
    EXPECT_EQ(pack.loader, "quilt");
    EXPECT_EQ(pack.loader_version, "0.26");
    EXPECT_EQ(paths_of(pack), Names{"mods/a.jar"});
    // Without a port folder a jar is listed, never read: no copy and no digest.
    EXPECT_FALSE(pack.files[0].jar);
    EXPECT_FALSE(pack.files[0].sha1);
    EXPECT_EQ(pack.overrides, (std::map<std::string, std::uint64_t>{{"config", 2}}));

    auto port = root.path() / "port";
    std::filesystem::create_directories(port);
    // The same archive again, now with a port folder: the digest is that of the jar's bytes, and
    // it names the folder the copy lies in.
    pack = read_pack(prism, port).value();
    auto sha1 = base::digest_hex(base::DigestKind::Sha1, "jar a");
    EXPECT_EQ(pack.files[0].sha1, sha1);
    EXPECT_EQ(pack.files[0].jar, port / "jars" / sha1 / "a.jar");
    EXPECT_EQ(base::read_whole_file(port / "jars" / sha1 / "a.jar").value(), "jar a");

    auto linked = root.path() / "linked.zip";
    // 0120777 is the mode of a symbolic link, and the entry's content is the link's target. Here
    // the instance lies at the root of the archive, so the jar's name has no folder in front of
    // `mods/`.
    testing::make_zip_entries(linked, {{"mmc-pack.json", k_mmc}, {"mods/l.jar", "/etc/passwd", 0120777}});
    EXPECT_EQ(read_pack(linked, port).error(), "mods/l.jar: expected a regular mod jar");
    auto doubled = root.path() / "doubled.zip";
    testing::make_zip(doubled, {{"mmc-pack.json", k_mmc}, {"mods/a.jar", "1"}, {"mods/b.jar", "2"}});
    // The archive writer refuses a name twice; a second name of the same length is
    // renamed in place, in both of its headers.
    auto bytes = base::read_whole_file(doubled).value();
    // Searching from the start each time ends because a replaced name no longer matches. Both
    // names are 10 bytes long, so no offset in the archive moves and it still opens.
    for (auto at = bytes.find("mods/b.jar"); at != std::string::npos; at = bytes.find("mods/b.jar")) {
        bytes.replace(at, 10, "mods/a.jar");
    }
    doubled = root.write("doubled.zip", bytes);
    EXPECT_EQ(read_pack(doubled, port).error(), "duplicate ZIP archive entries refused");
    // Without a port folder nothing is written under these names, so both entries are listed.
    EXPECT_EQ(read_pack(doubled, std::nullopt)->files.size(), 2U);

    // A jar whose headers say 4 KiB of a megabyte is stopped at its word, and no part
    // of it is left in the port.
    auto liar = root.path() / "liar.zip";
    // The content is 1 << 20, or 1048576 bytes, against the 4096 declared. Listing the same
    // archive succeeds, since no jar is unpacked for it.
    testing::make_zip_entries(liar, {{"mmc-pack.json", k_mmc},
                                     {"mods/big.jar", std::string(1 << 20, '\0'), std::nullopt, 4096, true}});
    EXPECT_EQ(read_pack(liar, port).error(), "mods/big.jar is larger than the archive says: the pack is damaged or hostile");
    EXPECT_EQ(paths_of(read_pack(liar, std::nullopt).value()), Names{"mods/big.jar"});
    std::size_t in_jars = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(port / "jars")) {
        in_jars += entry.is_regular_file() ? 1 : 0;
    }
    // The one file is a.jar from the Prism pack. The linked and the doubled archive were refused
    // before a copy began, and the oversized jar must not have left its temporary file.
    EXPECT_EQ(in_jars, 1U);
}

// Covers the folder route: which game folder is chosen, where the versions come from, and in what
// form the jar paths are kept.
TEST(PackIntake, InstanceFolders) {
    testing::TempRoot root;
    auto folder = root.path() / "My Pack";
    // b.jar is written before a.jar so that the expected order proves the sorting. other.jar lies
    // under `minecraft`, which must go unread because `.minecraft` has a `mods` folder and is
    // asked first.
    root.write("My Pack/mmc-pack.json", k_mmc);
    root.write("My Pack/.minecraft/mods/b.jar", "b");
    root.write("My Pack/.minecraft/mods/a.jar", "a");
    root.write("My Pack/.minecraft/mods/Example.JAR", "x");
    root.write("My Pack/.minecraft/kubejs/s/x.js", "x");
    root.write("My Pack/minecraft/mods/other.jar", "o");
    auto pack = read_pack(folder, std::nullopt).value();
    EXPECT_EQ(pack.name, "My Pack");
    EXPECT_EQ(pack.format, "instance");
    EXPECT_EQ(pack.minecraft, "1.21.1");
    EXPECT_EQ(paths_of(pack), (Names{"mods/a.jar", "mods/b.jar"}));
    EXPECT_EQ(pack.files[0].sha1, base::digest_hex(base::DigestKind::Sha1, "a"));
    EXPECT_EQ(pack.files[0].jar, folder / ".minecraft/mods/a.jar");
    EXPECT_EQ(pack.overrides, (std::map<std::string, std::uint64_t>{{"kubejs", 1}}));

    root.write("bom/mmc-pack.json", "\xEF\xBB\xBF" + k_mmc);
    EXPECT_EQ(read_pack(root.path() / "bom", std::nullopt).error().rfind("mmc-pack.json: ", 0), 0U);

    // Has neither a `mods` folder nor an mmc-pack.json: the jar is found loose in the folder, and
    // the Minecraft version comes from the CurseForge manifest.
    root.write("loose/x.jar", "x");
    root.write("loose/manifest.json", R"({"minecraft": {"version": "1.20.1"}})");
    pack = read_pack(root.path() / "loose", std::nullopt).value();
    EXPECT_EQ(paths_of(pack), Names{"mods/x.jar"});
    EXPECT_EQ(pack.minecraft, "1.20.1");

    // A folder named from where the user stands: the jars are found again later from
    // anywhere, so they are kept by their full path.
    auto here = fs::current_path();
    fs::current_path(root.path());
    auto relative = read_pack("loose", std::nullopt);
    // The working directory belongs to the whole process. It is put back before the assertion,
    // which would leave the test at once on failure and take the changed directory along.
    fs::current_path(here);
    ASSERT_TRUE(relative) << relative.error();
    EXPECT_EQ(relative->name, "loose");
    EXPECT_EQ(relative->files.at(0).jar, root.path() / "loose/x.jar");

    EXPECT_EQ(find_game_folder(root.path() / "none").error(), (root.path() / "none").native() + ": no game folder");
    // `.minecraft` is there but has neither `mods` nor `resourcepacks`, so the search has to go on
    // to `minecraft`.
    root.write("r/.minecraft/x", "");
    root.write("r/minecraft/resourcepacks/p.zip", "");
    EXPECT_EQ(find_game_folder(root.path() / "r").value(), root.path() / "r" / "minecraft");
}

}  // namespace
}  // namespace varneth::port_pack
