// Unpacking entries of archives from outside: in pieces, refused past the caller's
// limit or past the size the headers declare (never cut short), and the room check
// before anything is written.
#include "archives/zip_archive.hpp"

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "archives/zip_intake.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::archives {
namespace {

using testing::TempRoot;
using testing::ZipEntry;

TEST(ZipEntries, StreamedInPiecesAndNeverPastWhatTheHeadersSay) {
    TempRoot root;
    auto path = root.path() / "hostile.zip";
    std::string honest(200'000, 'h');
    // A megabyte of zeros whose headers claim 4 KiB: it inflates far past its word.
    testing::make_zip_entries(path, {ZipEntry("honest.bin", honest, {}, {}, true),
                                     ZipEntry("liar.bin", std::string(1 << 20, '\0'), {}, 4096, true)});
    auto archive = ZipArchive::open(path).value();

    struct Case {
        char const* what;
        std::size_t index;
        std::uint64_t limit;
        EntryFailure failure;
        std::string message;
    } const cases[] = {
        {"an honest entry", 0, 1 << 20, EntryFailure::Read, ""},
        {"an entry over the caller's limit", 0, 100'000, EntryFailure::OverLimit, "honest.bin is larger than 100000 bytes"},
        {"an entry that inflates past its headers", 1, 1 << 30, EntryFailure::OverDeclared,
         "liar.bin is larger than the archive says: the pack is damaged or hostile"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string taken;
        std::size_t largest_piece = 0;
        auto streamed = archive->stream(c.index, c.limit, [&](std::string_view piece) -> Result<void> {
            taken += piece;
            largest_piece = std::max(largest_piece, piece.size());
            return {};
        });
        EXPECT_LE(largest_piece, 65'536u);
        if (c.message.empty()) {
            ASSERT_TRUE(streamed) << streamed.error().message;
            EXPECT_EQ(*streamed, honest.size());
            EXPECT_EQ(taken, honest);
            continue;
        }
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().kind, c.failure);
        EXPECT_EQ(streamed.error().message, c.message);
        // Nothing past the declared size ever reaches the sink.
        EXPECT_LE(taken.size(), archive->declared_size(c.index));
    }

    // A full sink stops the copy with its own sentence.
    auto copied = archive->stream(0, 1 << 20, [](std::string_view) -> Result<void> { return fail("disk full"); });
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().kind, EntryFailure::Sink);
    EXPECT_EQ(copied.error().message, "disk full");
}

TEST(ZipEntries, RoomIsCheckedAgainstWhatTheHeadersDeclare) {
    TempRoot root;
    struct statvfs status {};
    ASSERT_EQ(::statvfs(root.path().c_str(), &status), 0);
    auto free = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    EXPECT_TRUE(check_unpack_room(root.path(), 1));
    auto refused = check_unpack_room(root.path(), free + (std::uint64_t{4} << 30));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(root.path().string() + " has ")) << refused.error();
    EXPECT_TRUE(refused.error().ends_with(" MiB: make room first.")) << refused.error();
    EXPECT_EQ(check_unpack_room(root.path() / "missing", 1).error(),
              (root.path() / "missing").string() + ": No such file or directory");

    auto path = root.path() / "sizes.zip";
    testing::make_zip_entries(path, {ZipEntry("a", "x", {}, 1000), ZipEntry("b", "y", {}, 24), ZipEntry("c", "z")});
    auto archive = ZipArchive::open(path).value();
    std::size_t const two[] = {0, 1};
    EXPECT_EQ(declared_total(*archive, two), 1024u);
}

TEST(ZipEntries, TheRoomCheckKeepsAMarginFree) {
    TempRoot root;
    struct statvfs status {};
    ASSERT_EQ(::statvfs(root.path().c_str(), &status), 0);
    auto free = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    ASSERT_GT(free, k_unpack_free_margin);
    // What would leave less than the margin: the free space moves a little meanwhile,
    // so the sentence is judged by its parts.
    auto refused = check_unpack_room(root.path(), free - k_unpack_free_margin / 2);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(root.path().string() + " has ")) << refused.error();
    EXPECT_TRUE(refused.error().ends_with(" MiB, which would leave less than 512 MiB: make room first."))
        << refused.error();
}

// Bombs built as they are in the wild, judged by what their headers declare before a
// byte is unpacked: nothing here inflates, so the gibibytes are never written.
TEST(ZipEntries, TheUnpackRuleRefusesBombsByTheirDeclaredSizes) {
    TempRoot root;
    constexpr std::uint64_t k_mib = std::uint64_t{1} << 20;
    auto const noise = testing::incompressible_bytes(8 * k_mib);
    std::vector<testing::BombEntry> many_small;
    for (int i = 0; i < 32; ++i) many_small.push_back({.name = "z" + std::to_string(i), .zeros = k_mib});
    std::vector<testing::BombEntry> declared_large;
    for (int i = 0; i < 5; ++i) {
        // 3.75 GiB each, as the headers tell it, packed as large: no ratio to judge.
        declared_large.push_back({.name = "big" + std::to_string(i), .bytes = "x", .declared = 0xF000'0000u,
                                  .declared_packed = 0xF000'0000u});
    }
    struct Case {
        char const* what;
        std::vector<testing::BombEntry> entries;
        UnpackKind kind;
        std::string prefix;
        std::string suffix;
    };
    std::vector<Case> const cases = {
        {"one entry of 1 GiB of zeros", {{.name = "a.txt", .bytes = "a"}, {.name = "zeros.bin", .zeros = 1024 * k_mib}},
         UnpackKind::Modpack, "bomb.zip unpacks to 1.0 GiB from 1.0 MiB", ": not imported."},
        // Beside enough honest bytes the whole passes, and the entry is named.
        {"the same among honest files", {{.name = "noise.bin", .bytes = noise}, {.name = "zeros.bin", .zeros = 1024 * k_mib}},
         UnpackKind::Modpack, "zeros.bin unpacks to 1.0 GiB from 1.0 MiB", ": not imported."},
        {"32 entries of 1 MiB of zeros", many_small, UnpackKind::Modpack, "bomb.zip unpacks to 32.0 MiB from ",
         " KiB: not imported."},
        {"declared past the modpack cap", declared_large, UnpackKind::Modpack,
         "bomb.zip unpacks to 18.8 GiB, past the 16.0 GiB a modpack may hold: not imported.", ""},
        {"the same within an instance's cap", declared_large, UnpackKind::Instance, "", ""},
        {"a shader pack past its cap", {{.name = "big", .bytes = "x", .declared = 300 << 20, .declared_packed = 300 << 20}},
         UnpackKind::ShaderPack, "bomb.zip unpacks to 300.0 MiB, past the 256.0 MiB a shader pack may hold: not imported.",
         ""},
        {"an honest pack of a few zeros", {{.name = "z", .zeros = 8 * k_mib}}, UnpackKind::Modpack, "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = root.path() / "bomb.zip";
        testing::make_zip_bomb(path, c.entries);
        auto archive = open_zip_checked(path).value();
        auto judged = check_unpack(*archive, every_entry(*archive), {.kind = c.kind, .shown = "bomb.zip"});
        if (c.prefix.empty()) {
            EXPECT_TRUE(judged) << judged.error();
            continue;
        }
        ASSERT_FALSE(judged);
        EXPECT_TRUE(judged.error().starts_with(c.prefix)) << judged.error();
        EXPECT_TRUE(judged.error().ends_with(c.suffix)) << judged.error();
    }

    // The honest zeros are what the headers say: the bomb is real, not a lie of them.
    auto path = root.path() / "real.zip";
    testing::make_zip_bomb(path, {{.name = "z", .zeros = 2 * k_mib}});
    auto archive = open_zip_checked(path).value();
    std::uint64_t zeros = 0;
    auto read = archive->stream(0, 2 * k_mib, [&](std::string_view piece) -> Result<void> {
        zeros += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\0'));
        return {};
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, 2 * k_mib);
    EXPECT_EQ(zeros, 2 * k_mib);
}

std::string file_bytes(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put_bytes(std::filesystem::path const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ZipEntries, LocalHeadersAreHeldAgainstTheCentralDirectory) {
    TempRoot root;
    auto path = root.path() / "pkg.zip";
    // Stored entries: the first local header starts the file, its name at byte 30.
    testing::make_zip_entries(path, {ZipEntry("assets/demo/a.png", "aaaa"), ZipEntry("assets/demo/b.png", "bbbb")});
    auto const made = file_bytes(path);
    std::string const prefix = "invalid Zip archive: \"assets/demo/a.png\": ";

    struct Case {
        char const* what;
        std::function<void(std::string&)> damage;
        std::string message;
    } const cases[] = {
        {"an untouched archive", [](std::string&) {}, ""},
        {"another name in the local header", [](std::string& b) { b[30 + 12] = 'c'; },
         prefix + "its local header names \"assets/demo/c.png\""},
        {"no local header signature", [](std::string& b) { b[2] = b[3] = '\0'; }, prefix + "its local header is missing"},
        {"another method", [](std::string& b) { b[8] = 8; }, prefix + "its local header gives another compression method"},
        {"another CRC-32", [](std::string& b) { b[14] = static_cast<char>(b[14] ^ 1); },
         prefix + "its local header gives other sizes or another CRC-32"},
        {"another size", [](std::string& b) { b[22] = 9; },
         prefix + "its local header gives other sizes or another CRC-32"},
        {"sizes left to a data descriptor",
         [](std::string& b) {
             b[6] = static_cast<char>(b[6] | 0x08);
             std::fill_n(b.begin() + 14, 12, '\0');
         },
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = made;
        c.damage(bytes);
        put_bytes(path, bytes);
        // By path, from memory, and checked with a stub in front of the archive: every
        // road into the reader reads the same local headers.
        put_bytes(root.path() / "stub.zip", std::string(100, 's') + bytes);
        for (auto archive : {ZipArchive::open(path), ZipArchive::open_bytes(bytes),
                             open_zip_checked(root.path() / "stub.zip")}) {
            ASSERT_TRUE(archive) << archive.error();
            auto first = (*archive)->check_local_header(0);
            EXPECT_EQ(first ? "" : first.error(), c.message);
            EXPECT_TRUE((*archive)->check_local_header(1));
        }
    }
}

}  // namespace
}  // namespace varneth::archives
