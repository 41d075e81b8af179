// An archive a user hands in is checked before anything reads it, on every road that
// takes one: a pack for an instance, a data pack for a world, a game build. One that
// lies about itself, or holds more entries than any pack does, is refused with the
// check's own sentence and nothing is copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "level_file.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

// The ZIP64 end record, its locator and the plain end record of an archive that states
// `entries` entries of 46 bytes each in its central directory, and holds nothing else.
std::string zip64_end_records(std::uint64_t entries) {
    std::string bytes;
    auto put = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0x06064b50, 4);     // ZIP64 end record, at 0
    put(44, 8);             // its size past this field
    put(45, 2);             // made by
    put(45, 2);             // needed
    put(0, 4);              // this disk
    put(0, 4);              // the directory's disk
    put(entries, 8);        // entries on this disk
    put(entries, 8);        // entries
    put(entries * 46, 8);   // directory size
    put(0, 8);              // directory offset
    put(0x07064b50, 4);     // locator
    put(0, 4);
    put(0, 8);              // where the ZIP64 end record is
    put(1, 4);              // disks
    put(0x06054b50, 4);     // plain end record, every field pointing to the ZIP64 one
    put(0, 2);
    put(0, 2);
    put(0xFFFF, 2);
    put(0xFFFF, 2);
    put(0xFFFFFFFF, 4);
    put(0xFFFFFFFF, 4);
    put(0, 2);
    return bytes;
}

TEST(ArchiveIntake, AnArchiveOverTheLimitsIsRefusedOnEveryRoad) {
    testing::TempRoot root;
    auto game = root.varneth_home();
    write_level(game / "saves/castle", "Castle", 1'000);
    // Only the end records of an archive of 100,001 entries: each reader refuses from the
    // count they state, before any entry, as it would a real one (slow to make).
    auto many = root.write("many.zip", zip64_end_records(100'001));
    auto broken = root.write("broken.zip", "not a zip");
    auto over = std::string("invalid Zip archive: ZIP entry count exceeds the 100000-entry limit");
    auto no_end = std::string("invalid Zip archive: ZIP end record not found");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {{"packs", "add", many.string()}, "error: many.zip: " + over + "\n"},
             {{"packs", "add", broken.string()}, "error: broken.zip: " + no_end + "\n"},
             {{"worlds", "datapack-add", "castle", many.string()}, "error: many.zip: " + over + "\n"},
             // A build file's archive errors name its path, as the game program is read from there.
             {{"import-build", many.string(), "--trust-unsigned"}, "error: " + many.string() + ": " + over + "\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, each.err);
    }
    EXPECT_FALSE(fs::exists(game / "resourcepacks/many.zip"));
    EXPECT_FALSE(fs::exists(game / "saves/castle/datapacks/many.zip"));
}

}  // namespace
}  // namespace varneth
