// An instance's packs: what lists as a pack, the game's options rewritten only where a
// pack is switched, copying in, and the trash.
#include "game/packs/packs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/staging.hpp"
#include "base/write_steps.hpp"
#include "support/cut_writes.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::packs {
namespace {

// Gives the content for exact comparison, line ends included. Use it only on a file that must
// exist, since a failed read isn't reported on its own.
std::string read(fs::path const& file) {
    return base::read_whole_file(file).value();
}

// Builds the pack by hand instead of through find_pack, so a test can switch names that have no
// file in the folder, even ones that must be refused. `enabled` stays false in these calls
// although options.txt may have the pack on: the switch goes by its `on` argument and the options
// file.
InstancePack pack_named(PackKind kind, std::string file, bool enabled = false) {
    InstancePack pack;
    pack.file_name = file;
    pack.name = file;
    pack.kind = kind;
    pack.enabled = enabled;
    return pack;
}

TEST(Packs, SwitchingRewritesOnlyThePackLines) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    // Other settings with CRLF ends, a line without a colon and a last line without an end.
    auto const head = std::string("version:3955\r\nfov:0.5\nnot a setting\n");
    // Starts with a.zip on and b.zip only in the incompatible list, so the cases below can tell
    // the two lines apart.
    root.write("game/options.txt", head + "resourcePacks:[\"vanilla\",\"file/a.zip\"]\n"
                                          "incompatibleResourcePacks:[\"file/b.zip\"]\nlang:en_us");
    struct Case {
        std::string file;
        bool on;
        std::string packs, incompatible;
    };
    // The rows run in order on one file, each starting from what the row before left. Turning
    // a.zip on again takes it from the middle to the end, as the last entry is the top one.
    // Turning b.zip on leaves the incompatible list alone, while turning it off takes it out of
    // both lists.
    for (auto const& each : std::vector<Case>{
             {"b.zip", true, R"(["vanilla","file/a.zip","file/b.zip"])", R"(["file/b.zip"])"},
             {"a.zip", true, R"(["vanilla","file/b.zip","file/a.zip"])", R"(["file/b.zip"])"},  // moved on top
             {"c.zip", false, R"(["vanilla","file/b.zip","file/a.zip"])", R"(["file/b.zip"])"},  // nothing to do
             {"b.zip", false, R"(["vanilla","file/a.zip"])", "[]"},
             {"a.zip", false, R"(["vanilla"])", "[]"},
         }) {
        SCOPED_TRACE(each.file);
        ASSERT_TRUE(write_pack_selection(game, pack_named(PackKind::Resource, each.file), each.on));
        // Compares the whole file, so a CRLF turned into LF in the head, or a line feed added
        // after `lang:en_us`, fails here too.
        EXPECT_EQ(read(game / "options.txt"), head + "resourcePacks:" + each.packs +
                                                  "\nincompatibleResourcePacks:" + each.incompatible + "\nlang:en_us");
    }

    // No options yet: turning off writes nothing, turning on writes the one line.
    auto fresh = root.path() / "fresh";
    ASSERT_TRUE(write_pack_selection(fresh, pack_named(PackKind::Resource, "a.zip"), false));
    EXPECT_FALSE(fs::exists(fresh / "options.txt"));
    // Nothing in this test made the `fresh` folder, so turning on has to cope with a missing
    // folder as well as a missing file. The new line begins with "vanilla", the entry that stands
    // below the pack.
    ASSERT_TRUE(write_pack_selection(fresh, pack_named(PackKind::Resource, "a.zip"), true));
    EXPECT_EQ(read(fresh / "options.txt"), "resourcePacks:[\"vanilla\",\"file/a.zip\"]\n");

    root.write("game/varneth-graphics.txt", "graphicsApi:auto\npickedShaderPack:glow.vshader\n");
    // Turning off a pack that isn't the picked one must not clear the pick of another.
    ASSERT_TRUE(write_pack_selection(game, pack_named(PackKind::Shader, "other.zip"), false));
    EXPECT_EQ(read(game / "varneth-graphics.txt"), "graphicsApi:auto\npickedShaderPack:glow.vshader\n");
    ASSERT_TRUE(write_pack_selection(game, pack_named(PackKind::Shader, "other.zip"), true));
    EXPECT_EQ(read(game / "varneth-graphics.txt"), "graphicsApi:auto\npickedShaderPack:other.zip\n");
    // Off keeps the key with an empty value; the line isn't removed.
    ASSERT_TRUE(write_pack_selection(game, pack_named(PackKind::Shader, "other.zip"), false));
    EXPECT_EQ(read(game / "varneth-graphics.txt"), "graphicsApi:auto\npickedShaderPack:\n");

    // Written as it stands, this name would end the pickedShaderPack line and add a
    // `graphicsApi:x` line of its own. A name that isn't one plain entry, such as "..", is refused
    // as well.
    EXPECT_FALSE(write_pack_selection(game, pack_named(PackKind::Shader, "evil\ngraphicsApi:x"), true));
    EXPECT_FALSE(write_pack_selection(game, pack_named(PackKind::Resource, ".."), true));
    EXPECT_EQ(read(game / "varneth-graphics.txt"), "graphicsApi:auto\npickedShaderPack:\n");
}

TEST(Packs, ListsWhatTheGameReadsSortedWithTheirState) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    fs::create_directories(game / "resourcepacks");
    fs::create_directories(game / "shaderpacks");
    // The description is a text component: "Soft" followed by its extra part " light" reads as
    // "Soft light". The icon's bytes are returned as stored, so they needn't be a real image here.
    testing::make_zip(game / "resourcepacks/Zeta.zip", {{"pack.mcmeta", R"({"pack":{"description":{"text":"Soft","extra":[" light"]}}})"}, {"pack.png", "PNG"}});
    root.write("game/resourcepacks/alpha/pack.mcmeta", R"({"pack":{"description":"Folder pack"}})");
    // Without a pack.mcmeta this zip isn't a resource pack. The next one has the file and is left
    // out only for its leading dot.
    testing::make_zip(game / "resourcepacks/nometa.zip", {{"assets/a.txt", ""}});
    testing::make_zip(game / "resourcepacks/.hidden.zip", {{"pack.mcmeta", "{}"}});
    root.write("game/resourcepacks/notes.txt", "");
    root.write("game/options.txt", "resourcePacks:[\"vanilla\",\"file/Zeta.zip\"]\n");
    testing::make_zip(game / "shaderpacks/Classic.zip", {{"shaders/final.fsh", ""}});
    root.write("game/shaderpacks/loose/shaders/a.fsh", "");
    root.write("game/shaderpacks/readme.txt", "");
    // A Varneth pack is a folder with its manifest or a file ending exactly in .vshader.
    root.write("game/shaderpacks/glow.vshader", "");
    root.write("game/shaderpacks/Loud.VSHADER", "");
    root.write("game/varneth-graphics.txt", "pickedShaderPack:loose\n");

    // One row per pack, as file name, description and state. The icon field is added only when
    // there is an icon, so an unexpected one shows up as well.
    auto describe = [](std::vector<InstancePack> const& list) {
        std::vector<std::string> rows;
        for (auto const& pack : list) {
            rows.push_back(pack.file_name + "|" + pack.description + "|" + (pack.enabled ? "on" : "off") +
                           (pack.icon ? "|" + *pack.icon : ""));
        }
        return rows;
    };
    // In byte order "Zeta.zip" would come before "alpha", so this order holds only when case is
    // ignored.
    EXPECT_EQ(describe(read_packs(game, PackKind::Resource)),
              (std::vector<std::string>{"alpha|Folder pack|off", "Zeta.zip|Soft light|on|PNG"}));
    // glow.vshader is an empty file and still lists: a manifest that can't be read doesn't keep a
    // pack out.
    EXPECT_EQ(describe(read_packs(game, PackKind::Shader)),
              (std::vector<std::string>{"Classic.zip|shaders/ format|off", "glow.vshader|Varneth shader pack|off",
                                        "loose|shaders/ format|on"}));
    EXPECT_TRUE(read_packs(root.path() / "nowhere", PackKind::Shader).empty());

    // The typed name differs in case, and the result carries the spelling on disk.
    EXPECT_EQ(find_pack(game, "ZETA.zip", PackKind::Resource).value().file_name, "Zeta.zip");
    // The file is there, but the search covers only what lists as a pack.
    EXPECT_EQ(find_pack(game, "nometa.zip", PackKind::Resource).error(),
              "No pack nometa.zip in " + (game / "resourcepacks").string());
}

TEST(Packs, CopiesInPackFilesAndRefusesTheRest) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    testing::make_zip(root.path() / "Soft.zip", {{"pack.mcmeta", R"({"pack":{}})"}});
    testing::make_zip(root.path() / "Sky.zip", {{"shaders/sky.fsh", ""}});
    testing::make_zip(root.path() / "plain.zip", {{"readme.txt", ""}});
    root.write("notes.txt", "");
    root.write("broken.zip", "not a zip");
    testing::make_zip(root.path() / "Old.vshader",
                      {{"varneth-shaders.toml", "schema = 2\napi = \"0.2\"\nid = \"old\"\nname = \"Old\"\nversion = \"1\"\n"}});
    testing::make_zip(root.path() / "Bare.vshader", {{"readme.txt", ""}});
    struct Case {
        std::string file;
        std::string result;  // the copy's path in the game folder, or the refusal
    };
    // The order matters: the second Soft.zip becomes "Soft (2).zip" only because the first row
    // took the plain name. A zip's content decides its folder, pack.mcmeta for resourcepacks and
    // shaders/ for shaderpacks.
    for (auto const& each : std::vector<Case>{
             {"Soft.zip", "resourcepacks/Soft.zip"},
             {"Soft.zip", "resourcepacks/Soft (2).zip"},
             {"Sky.zip", "shaderpacks/Sky.zip"},
             {"notes.txt", "notes.txt is not a pack: packs are .zip or .vshader files."},
             {"plain.zip", "plain.zip has neither a pack.mcmeta (a resource pack) nor a shaders folder (a shader pack)."},
             {"broken.zip", "broken.zip: invalid Zip archive: ZIP end record not found"},
             {"Old.vshader", "varneth-shaders.toml: schema 2; this Varneth reads 1"},
             {"Bare.vshader", "Bare.vshader: varneth-shaders.toml: missing at the pack's root"},
         }) {
        SCOPED_TRACE(each.file);
        auto added = add_pack_file(game, root.path() / each.file);
        // Checks both outcomes as one text, so an add that wrongly succeeds or fails shows its
        // path or its message in the mismatch.
        EXPECT_EQ(added ? added->path.lexically_relative(game).string() : added.error(), each.result);
        if (added) { EXPECT_FALSE(added->enabled); }
    }
    EXPECT_FALSE(fs::exists(game / "resourcepacks/plain.zip"));
    EXPECT_FALSE(fs::exists(game / "shaderpacks/Old.vshader"));

    // A full disk is said as such, of the folder the pack was going to and not of the
    // pack, and the part copied goes again; a copy that can't be made says why without
    // the hidden name it was to have.
    base::set_file_step_hook([](std::string_view step, fs::path const&) { return step == "create" ? EACCES : 0; });
    auto refused = add_pack_file(game, root.path() / "Sky.zip");
    // Here creating the staged file works and writing to it fails, so there is a partial copy to
    // clean up, unlike in the refused add before.
    base::set_file_step_hook([](std::string_view step, fs::path const&) { return step == "write" ? ENOSPC : 0; });
    auto full = add_pack_file(game, root.path() / "Sky.zip");
    // Taken off before the checks, because an ASSERT that fails leaves the test at once and the
    // hook would stay set for later ones.
    base::set_file_step_hook(nullptr);
    auto shaders = (game / "shaderpacks").string();
    EXPECT_EQ(refused.error(), "Could not copy Sky.zip: " + shaders + ": Permission denied");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Could not copy Sky.zip: " + shaders + ": No space left on device");
    // Sky.zip was placed by the table above, so this is the name the failed copies would have
    // taken.
    EXPECT_FALSE(fs::exists(game / "shaderpacks/Sky (2).zip"));
    for (auto const& entry : fs::directory_iterator(game / "shaderpacks")) {
        EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
    }
}

// A kill at any step of an add leaves the pack whole under its name or not there at all;
// what the cut-off one staged has a name no reader of the folder takes, and the next
// look sweeps it.
TEST(Packs, AKilledAddLeavesThePackWholeOrAbsent) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    // Stored, not deflated, and large enough that its copy takes several writes.
    std::string noise(256 * 1024, '\0');
    // A fixed pattern, the same on each run. `i * 7919` alone would repeat every 256 bytes; `i /
    // 13` shifts it, so that i = 13 gives 36 instead of 35.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    testing::make_zip(root.path() / "Soft.zip", {{"pack.mcmeta", R"({"pack":{}})"}, {"big.bin", noise}});
    auto const source = read(root.path() / "Soft.zip");
    auto const folder = game / "resourcepacks";
    int left_staged = 0;
    // Each round cuts an add one step later, until one runs to its end, so the number of steps
    // needn't be known here.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        bool finished = testing::run_killed_at_step(step, [&] { best_effort(add_pack_file(game, root.path() / "Soft.zip")); });
        bool placed = fs::exists(folder / "Soft.zip");
        if (placed) {
            EXPECT_EQ(read(folder / "Soft.zip"), source);
        }
        // A kill at an early step can come before the folder exists; with the error code the loop
        // then runs over nothing instead of throwing.
        std::error_code none;
        for (auto const& entry : fs::directory_iterator(folder, none)) {
            auto name = entry.path().filename().string();
            if (!base::is_staging_name(name)) continue;
            ++left_staged;
            EXPECT_TRUE(name.ends_with(".part")) << name;
        }
        // This look is also what sweeps the staged files, so it has to come after they are counted
        // and before the folder is checked for leftovers.
        ASSERT_EQ(read_packs(game, PackKind::Resource).size(), placed ? 1u : 0u);
        for (auto const& entry : fs::directory_iterator(folder, none)) {
            EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
        }
        // When the cut-off add had already placed the pack, this one gets "Soft (2).zip", which is
        // why its content is read through the returned path.
        auto again = add_pack_file(game, root.path() / "Soft.zip");
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(read(again->path), source);
        for (auto const& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(base::is_staging_name(entry.path().filename().string())) << entry.path();
        }
        // The next round needs an empty folder, or `placed` would be true from this round's pack.
        fs::remove_all(folder);
        if (finished) break;
        // Ends the test should no round ever finish.
        ASSERT_LT(step, 40);
    }
    EXPECT_GT(left_staged, 0);  // some kills fell while the copy was still staged
}

TEST(Packs, ATrashedPackIsOffEvenWhenTheMoveFails) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    fs::create_directories(game / "resourcepacks");
    testing::make_zip(game / "resourcepacks/a.zip", {{"pack.mcmeta", "{}"}});
    root.write("game/options.txt", "resourcePacks:[\"vanilla\",\"file/a.zip\"]\n");
    root.write("trash-is-a-file", "");
    // Points the trash at a plain file, which can't hold entries, so the move has to fail.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash-is-a-file").string());
    auto pack = find_pack(game, "a.zip", PackKind::Resource).value();
    ASSERT_TRUE(pack.enabled);
    auto failed = trash_pack(game, pack);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Could not move a.zip to the trash: ")) << failed.error();
    // The pack is switched off before the move is tried, and the failed move doesn't turn it on
    // again.
    EXPECT_EQ(read(game / "options.txt"), "resourcePacks:[\"vanilla\"]\n");

    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // `pack` was read before the first try and still says enabled, though the options no longer
    // name it. Turning off what is already off must not stop the move.
    ASSERT_TRUE(trash_pack(game, pack));
    EXPECT_TRUE(fs::exists(root.path() / "trash/a.zip"));
    EXPECT_TRUE(read_packs(game, PackKind::Resource).empty());
}

}  // namespace
}  // namespace varneth::packs
