// Importing a game program: the version written on a base's game files and reused for
// the same program, the files that are not a game, and the choice of the base.
#include "content/native_imports/import_build.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "game/instances/lookup.hpp"
#include "game/versions/installed_versions.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_imports {
namespace {

namespace fs = std::filesystem;

// The literal is split after `\x7f` because the "E" of "ELF" would otherwise be read as another
// hex digit. The magic takes 4 bytes and the zeros 20, so `rest` starts at offset 24.
std::string elf(std::string_view rest) {
    return std::string("\x7f" "ELF", 4) + std::string(20, '\0') + std::string(rest);
}

// The text up to the semicolon marks a game program; what follows it is free, and the tests vary
// it to get programs with different digests.
std::string const k_program = elf("varneth-game-executable;main");

class ImportBuild : public ::testing::Test {
protected:
    // Writes the least that counts as an installed version. The asset holds the version's own
    // name, so a test can tell which base an import was copied from.
    void install(std::string const& name) {
        root.write(root.launcher_home() / "versions" / name / "assets" / "game.txt", name);
        root.write(root.launcher_home() / "versions" / name / "varneth-client", "base program");
        root.write(root.launcher_home() / "versions" / name / "native-mods.json", "{}");
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
    }

    // With the default name each call overwrites the previous file, so the path stays the same
    // while the bytes change.
    fs::path program(std::string const& bytes, std::string const& name = "varneth-client") {
        return root.write(root.path() / "in" / name, bytes);
    }

    // The current instance is looked up on each call, so a later run sees the version that an
    // earlier one selected.
    Result<std::string> run(fs::path const& file, std::optional<std::string> base = std::nullopt) {
        return import_build(file, base, instances::current_instance());
    }

    testing::TempRoot root;
};

TEST_F(ImportBuild, WritesTheVersionOnceAndSelectsIt) {
    install("v0.5.0");
    auto id = run(program(k_program));
    ASSERT_TRUE(id.has_value()) << id.error();
    auto digest = base::digest_hex(base::DigestKind::Sha256, k_program);
    // The length is 9 for "imported-", 10 for the date, 1 for the dash and 7 for the digits, 27 in
    // all. The date itself is not compared, as it depends on the day of the run.
    EXPECT_TRUE(id->starts_with("imported-") && id->ends_with("-" + digest.substr(0, 7)) && id->size() == 27) << *id;

    auto folder = versions::version_dir(*id);
    EXPECT_EQ(base::read_whole_file(folder / "assets" / "game.txt").value_or(""), "v0.5.0");
    EXPECT_EQ(base::read_whole_file(folder / "varneth-client").value_or(""), k_program);
    struct stat info{};
    ASSERT_EQ(::stat((folder / "varneth-client").c_str(), &info), 0);
    // The mask drops the file type bits that `st_mode` also carries.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The base has this file, but it must not be carried over into the import.
    EXPECT_FALSE(fs::exists(folder / "native-mods.json"));
    EXPECT_EQ(base::read_whole_file(folder / "imported.json").value_or(""),
              R"({"base":"v0.5.0","file":"varneth-client","sha256":")" + digest + "\"}");
    EXPECT_EQ(instances::current_instance().version, *id);
    // The `.importing` folder itself remains; only the staging folder inside it must be gone.
    EXPECT_TRUE(fs::is_empty(versions::versions_dir() / ".importing"));

    // Again, later and asked for no base: the same version, nothing copied.
    fs::remove(folder / "assets" / "game.txt");
    // The file name differs and the bytes do not, so the match must rest on the digest alone. The
    // asset removed just before would reappear if the base were copied again.
    auto again = run(program(k_program, "varneth-client-again"));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *id);
    EXPECT_FALSE(fs::exists(folder / "assets" / "game.txt"));

    // On another base explicitly: refused, since this program is installed on v0.5.0.
    install("v0.6.0");
    // The program is found by its digest first, and its recorded base v0.5.0 is then compared with
    // the requested v0.6.0.
    EXPECT_EQ(run(program(k_program), "v0.6.0").error(),
              *id + " is this program already, on the game files of v0.5.0: remove it to import it on v0.6.0.");
}

TEST_F(ImportBuild, OnlyAWholeInstalledImportOfTheSameProgramIsReused) {
    install("v0.5.0");
    auto digest = base::digest_hex(base::DigestKind::Sha256, k_program);
    // A leftover without its marker, and one whose record holds another digest with the
    // same first seven digits.
    auto unmarked = "imported-2020-01-01-" + digest.substr(0, 7);
    // Both folders carry the right seven digits in their names, so the name tests alone would take
    // either one.
    root.write(root.launcher_home() / "versions" / unmarked / "imported.json", "{}");
    auto other = "imported-2020-01-02-" + digest.substr(0, 7);
    // Seven real digits and 57 zeros make 64 characters, a digest of the right length that differs
    // only after the prefix.
    root.write(root.launcher_home() / "versions" / other / "imported.json",
               R"({"base":"v0.5.0","file":"x","sha256":")" + digest.substr(0, 7) + std::string(57, '0') + "\"}");
    root.write(root.launcher_home() / "versions" / other / ".installed", "");
    auto id = run(program(k_program));
    ASSERT_TRUE(id.has_value()) << id.error();
    // The new id carries today's date, so it cannot collide with the two folders dated 2020.
    EXPECT_NE(*id, unmarked);
    EXPECT_NE(*id, other);
    EXPECT_EQ(base::read_text_member(versions::version_dir(*id) / "imported.json", "sha256"), digest);
}

TEST_F(ImportBuild, FilesThatAreNoGameAreRefused) {
    install("v0.5.0");
    std::string marker = "varneth-game-executable;";
    // Each input lacks one thing: the first has the ELF start but no marker, the second a marker
    // cut off before its end, the third a whole marker in a file that starts as a shell script.
    for (auto const& bytes : {elf("no marker here"), std::string("\x7f" "ELF", 4) + "varneth-game-executab",
                              "#!/bin/sh\n" + marker + std::string(30, ' ')}) {
        auto outcome = run(program(bytes));
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), "varneth-client is not a Varneth game for this computer.");
    }
    // No refused file may have left a version behind.
    EXPECT_EQ(versions::installed_versions(), std::vector<std::string>{"v0.5.0"});
}

TEST_F(ImportBuild, TheBaseIsAnInstalledReleaseNightlyOrChosenDeveloperBuild) {
    // With only a developer build installed and no base requested, the import is refused; the last
    // case below requests the same build and is accepted.
    install("developer-" + std::string(64, 'a'));
    EXPECT_EQ(run(program(k_program)).error(),
              "Install a release or Nightly, or explicitly select a local unsigned developer base first: an imported "
              "build reuses its game files.");
    // Both folders are installed alike, so the different outcomes below come from the names: month
    // 13 passes, letters in the year do not.
    install("nightly-2026-13-01");
    install("nightly-20ab-01-01");
    struct Case {
        std::string requested;
        bool accepted;
    } const cases[] = {{"nightly-2026-13-01", true}, {"nightly-20ab-01-01", false}, {"v", false},
                       {"vx1", false},               {"v9.9.9", false},           {"developer-" + std::string(64, 'a'), true}};
    for (auto const& each : cases) {
        SCOPED_TRACE(each.requested);
        // The requested name is added to the program so that every case has its own digest. With
        // equal bytes the second accepted case would find the first import and be refused for its
        // different base.
        auto outcome = run(program(elf("varneth-game-executable;" + each.requested)), each.requested);
        if (each.accepted) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error();
            EXPECT_EQ(base::read_text_member(versions::version_dir(*outcome) / "imported.json", "base"),
                      each.requested);
        } else {
            EXPECT_EQ(outcome.error(), each.requested +
                                           " is not an installed base. Choose an installed release, Nightly or local "
                                           "unsigned developer build.");
        }
    }
}

}  // namespace
}  // namespace varneth::native_imports
