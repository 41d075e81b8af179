/*
 * Builds small modpack archives in a temporary folder and checks what becomes of them: which
 * entries and sizes check_modpack accepts, which manifest values read_modpack_manifest accepts,
 * and what apply_modpack_overrides writes into a home folder. Refusals are mostly compared by
 * their full text, so a reworded message has to be changed here too. The later tests make an apply
 * fail on purpose and then look at the home folder, where the user's files must be as they were.
 */
#include "mod_package/modpack/modpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files.hpp"
#include "mod_package/download_checks/downloaded_file_check.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::modpack {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Has the form of a SHA-256 digest, 64 lowercase hex digits; no mod file with this digest is
// needed by these tests.
std::string const k_digest(64, 'a');
// Lists the one mod `alpha`, which is why override data for `alpha` is accepted below and data for
// `beta` is refused. It is built from k_digest, which has to stay defined above it, as these
// constants are initialised in order.
std::string const k_manifest = "format = 1\nid = \"pack\"\nname = \"Pack\"\nversion = \"1.0\"\ngame = \"26.3\"\n"
                               "[[mods]]\nid = \"alpha\"\nversion = \"2.0\"\nsha256 = \"" +
                               k_digest + "\"\n";

// Turns both outcomes into one string, so that a case can expect "ok" or the message in the same
// comparison.
std::string error_of(Result<ModpackArchive> const& result) { return result ? "ok" : result.error(); }

TEST(Modpack, ArchiveEntryRules) {
    testing::TempRoot root;
    struct Case {
        Entries entries;
        std::string result;
    };
    auto manifest = std::pair<std::string, std::string>{"varneth-modpack.toml", k_manifest};
    // The tail shared by the refusals of a file that is under overrides/ but not at an allowed
    // place; the entry's own path goes in front.
    std::string const only = ": only options.txt, varneth-graphics.txt, varneth-extras.txt, resourcepacks/<name>.zip "
                             "and varneth-mods/.varneth-mod-data/<a listed mod>/ may be overridden";
    // Folder entries, whose names end in a slash, pass even outside overrides/, while a file there
    // is refused. A resource pack has to lie directly in its folder, must not start with a dot and
    // must end in lowercase `.zip`. Mod data needs a file below the listed mod's folder, so the
    // bare name `alpha` is refused, and so is a path with `..` in it.
    std::vector<Case> cases = {
        {{manifest}, "ok"},
        {{manifest, {"overrides/", ""}, {"extra/", ""}, {"overrides/options.txt", "x"}}, "ok"},
        {{manifest, {"readme.txt", ""}}, "readme.txt: a modpack holds only varneth-modpack.toml and overrides/"},
        {{manifest, {"pack/varneth-modpack.toml", ""}},
         "pack/varneth-modpack.toml: a modpack holds only varneth-modpack.toml and overrides/"},
        {{{"pack/varneth-modpack.toml", k_manifest}}, "varneth-modpack.toml: missing"},
        {{manifest, {"overrides/config/x.toml", ""}}, "overrides/config/x.toml" + only},
        {{manifest, {"overrides/resourcepacks/My Pack+1.zip", ""}}, "ok"},
        {{manifest, {"overrides/resourcepacks/.hidden.zip", ""}}, "overrides/resourcepacks/.hidden.zip" + only},
        {{manifest, {"overrides/resourcepacks/pack.ZIP", ""}}, "overrides/resourcepacks/pack.ZIP" + only},
        {{manifest, {"overrides/resourcepacks/a/b.zip", ""}}, "overrides/resourcepacks/a/b.zip" + only},
        {{manifest, {"overrides/varneth-mods/.varneth-mod-data/alpha/cfg.json", ""}}, "ok"},
        {{manifest, {"overrides/varneth-mods/.varneth-mod-data/beta/cfg.json", ""}},
         "overrides/varneth-mods/.varneth-mod-data/beta/cfg.json" + only},
        {{manifest, {"overrides/varneth-mods/.varneth-mod-data/alpha", ""}},
         "overrides/varneth-mods/.varneth-mod-data/alpha" + only},
        {{manifest, {"overrides/varneth-mods/.varneth-mod-data/alpha/../x", ""}},
         "overrides/varneth-mods/.varneth-mod-data/alpha/../x" + only},
    };
    // The index names both the archive and the trace, so a failing case can be found by its place
    // in the list.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto path = root.path() / fmt::format("{}.vpack", i);
        testing::make_zip(path, cases[i].entries);
        EXPECT_EQ(error_of(check_modpack(path)), cases[i].result);
    }
}

TEST(Modpack, DeclaredSizes) {
    testing::TempRoot root;
    // Makes an archive with one override for each size given and returns the result of its check.
    // The names are taken in order from a list of five, so more than five sizes would read past
    // its end.
    auto check = [&](std::vector<std::uint32_t> sizes) {
        std::vector<testing::ZipEntry> entries{{"varneth-modpack.toml", k_manifest}};
        std::vector<std::string> names = {"options.txt", "varneth-graphics.txt", "varneth-extras.txt",
                                          "resourcepacks/a.zip", "resourcepacks/b.zip"};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // The entry holds one byte while its stated size is the given one, so the limits can
            // be reached without writing hundreds of megabytes.
            entries.push_back({"overrides/" + names[i], "x", std::nullopt, sizes[i]});
        }
        auto path = root.path() / "sizes.vpack";
        testing::make_zip_entries(path, entries);
        return error_of(check_modpack(path));
    };
    // 64 << 20 is 67108864 bytes, or 64 MiB.
    std::uint32_t const limit = 64u << 20;
    // Both limits include their own value: 64 MiB passes for one file and one byte more doesn't.
    // Four files of 64 MiB come to exactly 256 MiB and pass, although the manifest is in the
    // archive as well, so it isn't counted. A fifth file of one byte is far below its own limit
    // but takes the sum over.
    EXPECT_EQ(check({limit}), "ok");
    EXPECT_EQ(check({limit + 1}), "overrides/options.txt is over 64 MiB");
    EXPECT_EQ(check({limit, limit, limit, limit}), "ok");
    EXPECT_EQ(check({limit, limit, limit, limit, 1}), "overrides are over 256 MiB");
}

TEST(Modpack, ManifestValues) {
    // Leaves out `format`, which each case puts in front, so that a case can choose its value.
    std::string const head = "id = \"pack\"\nname = \"P\"\nversion = \"1\"\ngame = \"26.3\"\n";
    auto mod = [](std::string id, std::string sha) {
        return "[[mods]]\nid = \"" + id + "\"\nversion = \"1\"\nsha256 = \"" + sha + "\"\n";
    };
    struct Case {
        std::string text;
        std::string error;
    };
    // Each text is good TOML with the right keys and types, so what is refused here is a value:
    // another format number, a capital letter in the id, a mod listed twice, a digest in capitals.
    // The last case is the accepted one and expects an empty error.
    std::vector<Case> cases = {
        {"format = 2\n" + head, "varneth-modpack.toml: format 2; this Varneth reads 1"},
        {"format = 1\nid = \"Pack\"\nname = \"P\"\nversion = \"1\"\ngame = \"x\"\n",
         "varneth-modpack.toml: id \"Pack\" is not [a-z0-9_]{1,64}"},
        {"format = 1\n" + head + mod("alpha", k_digest) + mod("alpha", k_digest),
         "varneth-modpack.toml: mod alpha is listed twice"},
        {"format = 1\n" + head + mod("alpha", std::string(64, 'A')),
         "varneth-modpack.toml: mod \"alpha\" needs an id, a version and a lowercase hex sha256"},
        {"format = 1\n" + head + mod("alpha", k_digest), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto manifest = read_modpack_manifest(c.text);
        EXPECT_EQ(manifest ? std::string() : manifest.error(), c.error);
    }
    auto manifest = read_modpack_manifest("format = 1\n" + head + mod("alpha", k_digest)).value();
    EXPECT_TRUE(manifest.mods.at(0).on);
    // A syntax error carries the manifest's name too. Only that prefix is compared, as the rest is
    // the TOML reader's own wording.
    EXPECT_TRUE(read_modpack_manifest("format = [").error().starts_with("varneth-modpack.toml: "));
}

TEST(Modpack, AppliesOverridesAndFactsForTheIndex) {
    testing::TempRoot root;
    auto path = root.path() / "pack.vpack";
    // The archive names the mod's data before options.txt, while the list of written paths below
    // has options.txt first: the result doesn't follow the archive's order.
    testing::make_zip(path, {{"varneth-modpack.toml", k_manifest},
                             {"overrides/varneth-mods/.varneth-mod-data/alpha/cfg.json", "{}"},
                             {"overrides/options.txt", "fov:90"}});
    auto home = root.path() / "home";
    fs::create_directories(home);
    // An older file is already in the place of an override, so the apply has to replace it and not
    // just add files.
    root.write("home/options.txt", "old");
    auto written = apply_modpack_overrides(path, home).value();
    EXPECT_EQ(written, (std::vector<fs::path>{home / "options.txt", home / "varneth-mods/.varneth-mod-data/alpha/cfg.json"}));
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "fov:90");
    // Just options.txt and varneth-mods: neither the manifest nor a temporary file is left in the
    // home folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);

    // The check of a downloaded file takes its facts from the manifest in the archive: the game,
    // and each listed mod as a requirement with its id, version and digest.
    auto facts = download_checks::check_downloaded_file(index::PackageKind::from_text("modpack"), path).value();
    EXPECT_EQ(facts.api, "1");
    EXPECT_EQ(facts.game, std::optional<std::string>("26.3"));
    EXPECT_EQ(facts.requirements, (std::vector<index::Requirement>{{"alpha", "2.0", k_digest}}));

    auto empty = root.path() / "empty.vpack";
    testing::make_zip(empty, {{"varneth-modpack.toml", k_manifest}});
    // A pack without overrides is a success with an empty list, not an error.
    EXPECT_TRUE(apply_modpack_overrides(empty, home).value().empty());
}

TEST(Modpack, FailedOverrideLeavesTheHomeAsItWas) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    // Present from the start and empty, so that anything found in it after the failure was left
    // there by the apply.
    fs::create_directories(home / "resourcepacks");
    root.write("home/options.txt", "mine");
    // The third override's folder is a file, so it cannot be written.
    root.write("home/varneth-mods", "");
    auto path = root.path() / "pack.vpack";
    testing::make_zip(path, {{"varneth-modpack.toml", k_manifest},
                             {"overrides/options.txt", "theirs"},
                             {"overrides/resourcepacks/a.zip", "zip"},
                             {"overrides/varneth-mods/.varneth-mod-data/alpha/cfg.json", "{}"}});
    auto applied = apply_modpack_overrides(path, home);
    ASSERT_FALSE(applied);
    // Names the folder that couldn't be used, followed by the system's reason.
    EXPECT_EQ(applied.error(), (home / "varneth-mods").string() + ": Not a directory");
    // The first two overrides can be written, so this and the next checks show that a failure on
    // the third leaves neither of them in place.
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "mine");
    EXPECT_FALSE(fs::exists(home / "resourcepacks/a.zip"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "resourcepacks"), fs::directory_iterator()), 0);
    // options.txt, resourcepacks and the varneth-mods file, as set up above; a leftover temporary
    // file or folder would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 3);

    // A folder where an override goes is found before anything is replaced.
    fs::remove(home / "varneth-mods");
    // A file can't take the place of this folder. options.txt could be replaced, yet it has to
    // stay "mine".
    fs::create_directories(home / "varneth-graphics.txt");
    testing::make_zip(path, {{"varneth-modpack.toml", k_manifest},
                             {"overrides/options.txt", "theirs"},
                             {"overrides/varneth-graphics.txt", "g"}});
    ASSERT_FALSE(apply_modpack_overrides(path, home));
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "mine");
    EXPECT_TRUE(fs::is_empty(home / "varneth-graphics.txt"));
}

// An override whose headers say less than it holds is stopped where it passes its
// word, before it replaces anything, and is never held whole.
TEST(Modpack, AnOverrideThatLiesAboutItsSizeIsRefused) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    root.write("home/options.txt", "mine");
    auto path = root.path() / "pack.vpack";
    // The resource pack holds 1 << 20, or 1048576, zero bytes but states a size of 4096.
    testing::make_zip_entries(path, {{"varneth-modpack.toml", k_manifest},
                                     {"overrides/options.txt", "theirs"},
                                     {"overrides/resourcepacks/a.zip", std::string(1 << 20, '\0'), std::nullopt, 4096, true}});
    // The check goes by the stated sizes and 4096 is within the limits, so the difference shows
    // only when the data is unpacked.
    ASSERT_EQ(error_of(check_modpack(path)), "ok");
    auto applied = apply_modpack_overrides(path, home);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "overrides/resourcepacks/a.zip is larger than the archive says: the pack is damaged or hostile");
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "mine");
    // The home folder had no resourcepacks before. is_empty throws for a missing path, so this
    // expects the folder to have been made and to stay, with no partial file in it.
    EXPECT_TRUE(fs::is_empty(home / "resourcepacks"));
}

TEST(Modpack, PlantedLinkIsNotFollowed) {
    testing::TempRoot root;
    auto home = root.path() / "home";
    auto elsewhere = root.path() / "elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere);
    // The link stands where the apply would expect a plain folder; following it would put a.zip
    // outside the home folder.
    fs::create_directory_symlink(elsewhere, home / "resourcepacks");
    auto path = root.path() / "pack.vpack";
    testing::make_zip(path, {{"varneth-modpack.toml", k_manifest}, {"overrides/resourcepacks/a.zip", "zip"}});
    auto applied = apply_modpack_overrides(path, home);
    ASSERT_FALSE(applied);
    // Only the path in front is compared, as the reason after it isn't fixed here.
    EXPECT_TRUE(applied.error().starts_with((home / "resourcepacks").string() + ": ")) << applied.error();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace varneth::mod_package::modpack
