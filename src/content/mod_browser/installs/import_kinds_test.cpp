// What a dropped or named file is, and which entries of a shared instance are copied.
#include "content/mod_browser/installs/import_kinds.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_browser::installs {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Folds a classification into one text, so that a single table column can expect either a kind or
// the exact refusal sentence. An error is returned as it stands, before the kind is looked at.
std::string kind_text(Result<ImportFile> const& file) {
    if (!file) {
        return file.error();
    }
    switch (file->kind) {
    case ImportKind::ResourcePack:
        return "resource pack";
    case ImportKind::ShaderPack:
        return "shader pack";
    case ImportKind::SharedInstance:
        return "shared instance";
    case ImportKind::JavaModpack:
        return "Java modpack";
    case ImportKind::DataPack:
        return "data pack";
    case ImportKind::GameBuild:
        return "game build";
    }
    // Reached only by a kind that has no case above. The text matches no expected value in the
    // tables, so such a result fails its row.
    return "?";
}

// Each row makes a real archive and pins which content wins when several signs are present. A
// pack.mcmeta outranks a manifest.json beside it, an added data/ entry turns the same archive into
// a data pack, and a .vshader that holds a pack.mcmeta is a resource pack. An .mrpack whose index
// names no loader counts as a shared instance.
TEST(ImportKinds, ArchivesByWhatTheyHold) {
    testing::TempRoot root;
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF is one. The length of 4 covers 0x7f and the three letters; after 20 zero bytes the
    // marker text starts at byte 24.
    std::string program = std::string("\x7f" "ELF", 4) + std::string(20, '\0') + "varneth-game-executable;";
    struct Case {
        std::string file;
        Entries entries;
        std::string kind;
    } cases[] = {
        {"both.zip", {{"manifest.json", "{}"}, {"pack.mcmeta", "{}"}}, "resource pack"},
        {"both-data.zip", {{"manifest.json", "{}"}, {"pack.mcmeta", "{}"}, {"data/x/tags/a.json", "{}"}}, "data pack"},
        {"curseforge.zip", {{"manifest.json", "{}"}, {"overrides/options.txt", ""}}, "Java modpack"},
        {"prism.zip", {{"Inst/mmc-pack.json", "{}"}, {"Inst/instance.cfg", ""}}, "Java modpack"},
        {"SHADERS.ZIP", {{"shaders/final.fsh", ""}}, "shader pack"},
        {"world.zip", {{"saves/w/level.dat", "nbt"}}, "shared instance"},
        {"config.zip", {{"config/a.toml", ""}}, "shared instance"},
        {"options.zip", {{"options.txt", ""}}, "shared instance"},
        {"build.zip", {{"varneth-client", program}}, "game build"},
        {"other.zip", {{"readme.txt", "hi"}},
         "other.zip is neither a pack, a shared instance nor a game build: nothing in it that Varneth reads."},
        {"fabric.mrpack", {{"modrinth.index.json", R"({"dependencies":{"minecraft":"1.21","fabric-loader":"0.16"}})"}},
         "Java modpack"},
        {"vanilla.mrpack", {{"modrinth.index.json", R"({"dependencies":{"minecraft":"1.21"}})"}}, "shared instance"},
        {"bare.mrpack", {{"modrinth.index.json", R"({"name":"x"})"}}, "shared instance"},
        {"nested.mrpack", {{"pack/modrinth.index.json", "{}"}}, "It has no modrinth.index.json: not a .mrpack."},
        {"looks.vshader", {{"pack.mcmeta", "{}"}}, "resource pack"},
    };
    for (auto const& c : cases) {
        // Adds the row's file name to a failure message, since the expectation below is the same
        // line for each row.
        SCOPED_TRACE(c.file);
        auto path = root.path() / c.file;
        testing::make_zip(path, c.entries);
        EXPECT_EQ(kind_text(classify_import_file(path)), c.kind);
    }
}

// These rows are loose files. The .tgz and .VNMOD rows are settled by their extension, whatever
// the bytes hold, while varneth-client has no extension and is recognised by its content.
TEST(ImportKinds, FilesByExtensionAndContent) {
    testing::TempRoot root;
    std::string program = std::string("\x7f" "ELF", 4) + std::string(20, '\0') + "varneth-game-executable;";
    struct Case {
        std::string file;
        std::string bytes;
        std::string kind;
    } cases[] = {
        {"build.tgz", "not even a tar", "game build"},
        {"OLD.VNMOD", "x",
         "OLD.VNMOD is a native mod in the old .vnmod format, which this Varneth no longer loads. Install its current "
         "version from the Mods page, or ask its author to republish it as .vmod."},
        {"varneth-client", program, "game build"},
        {"notes", "hello", "notes can't be imported: drop a .mrpack, a .zip, a .vshader or a Varneth game build."},
        {"broken.zip", "not a zip at all, but long enough to search",
         "broken.zip: invalid Zip archive: ZIP end record not found"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        // The bytes are written under the row's name in the temporary root, and the returned path
        // is what gets classified.
        EXPECT_EQ(kind_text(classify_import_file(root.write(c.file, c.bytes))), c.kind);
    }
}

TEST(ImportKinds, SharedInstanceEntries) {
    // Nothing is created under this path: the test compares the computed targets and copies no
    // file.
    std::filesystem::path home = "/dest";
    struct Case {
        std::string name;
        TakeEvery every;
        // Empty means that the entry is not copied. The same mods/a.jar is left out with
        // TakeEvery::No and taken with Yes, but a path that climbs out, an absolute path, a bare
        // folder and mod-browser.json stay out even with Yes.
        std::optional<std::filesystem::path> target;
    } cases[] = {
        {"saves/w/level.dat", TakeEvery::No, home / "saves/w/level.dat"},
        {"varneth-mods.txt", TakeEvery::No, home / "varneth-mods.txt"},
        {"mods/a.jar", TakeEvery::No, std::nullopt},
        {"mods/a.jar", TakeEvery::Yes, home / "mods/a.jar"},
        {"../options.txt", TakeEvery::Yes, std::nullopt},
        {"/options.txt", TakeEvery::Yes, std::nullopt},
        {"saves/", TakeEvery::Yes, std::nullopt},
        {"mod-browser.json", TakeEvery::Yes, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shared_instance_entry_target(home, c.name, c.every), c.target);
    }
}

}  // namespace
}  // namespace varneth::mod_browser::installs

namespace varneth::mod_browser::installs {
namespace {

// Neither file is ever created. Both entry points must put the bare file name, without the
// temporary folder's path, ahead of the system's text.
TEST(ImportKinds, AnArchiveThatCannotBeOpenedIsNamed) {
    testing::TempRoot root;
    EXPECT_EQ(open_pack_archive(root.path() / "gone.mrpack").error(), "gone.mrpack: No such file or directory");
    EXPECT_EQ(classify_import_file(root.path() / "gone.zip").error(), "gone.zip: No such file or directory");
}

}  // namespace
}  // namespace varneth::mod_browser::installs
