// The checks before an archive from outside is opened: the end record search, the
// limits and the central directory walk, on hand-made bytes and on real archives.
#include "archives/zip_intake.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::archives {
namespace {

// Takes the low `width` bytes of `value`, lowest first, the byte order of ZIP records: le(3, 2)
// gives 03 00. Higher bytes are dropped silently, so the width has to fit the value.
std::string le(std::uint64_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// The end record's fields after its signature, in the order they are written. The defaults
// describe an archive with no entries, so a case names only the fields it is about. The two entry
// counts are separate because a record in which they differ has to be skipped by the search.
struct End {
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t entries_here = 0;
    std::uint16_t entries = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint16_t comment_length = 0;
};

// Always 22 bytes: 4 of signature, four 2-byte fields, two 4-byte fields and the 2-byte comment
// length. The comment itself is not written, so a case appends as many bytes as it likes and the
// length can be made to lie.
std::string end_record(End const& end) {
    return le(0x06054b50, 4) + le(end.disk, 2) + le(end.directory_disk, 2) + le(end.entries_here, 2) +
           le(end.entries, 2) + le(end.size, 4) + le(end.offset, 4) + le(end.comment_length, 2);
}

// A central directory header of 46 fixed bytes and the name, so header("a") is 47 bytes. The name
// length sits at byte 28 and the extra and comment lengths are zero. No local header or data
// stands behind it, which is enough for the directory walk but not for reading an entry.
std::string header(std::string const& name) {
    return le(0x02014b50, 4) + std::string(24, '\0') + le(name.size(), 2) + le(0, 2) + le(0, 2) + std::string(12, '\0') +
           name;
}

// Only a view: `text` must outlive the span, so a temporary string may be used just within the
// same expression.
std::span<std::uint8_t const> bytes_of(std::string const& text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// The bytes as a file, opened the one way an archive from outside is; the same bytes
// already in memory open, or are refused, the same way.
std::string opened(std::string const& bytes) {
    testing::TempRoot root;
    auto shown = [](auto const& archive) {
        return archive ? "open " + std::to_string((*archive)->size()) : archive.error();
    };
    // Both ways in must give the same text, so each case that goes through here covers the file
    // and the in-memory path, and a difference between them fails the calling test.
    auto from_file = shown(open_zip_checked(root.write("input.zip", bytes)));
    EXPECT_EQ(shown(open_zip_checked_bytes(bytes)), from_file);
    return from_file;
}

TEST(ZipIntake, EndRecordSearchAndChecks) {
    std::string one_header = header("a");
    // An empty `result` means that only the checks have a fixed outcome; any other text must match
    // in full. The sizes are chosen to reach one check each. The second header cut short has 47 +
    // 45 = 92 bytes, exactly 2 * 46, so it passes the size check and fails in the walk with 45
    // bytes left. The signature cases leave 9 bytes after the header: a length of 3 fits, as 3 + 6
    // = 9, and a length of 4 does not.
    struct Case {
        std::string name;
        std::string source;
        std::string result;
    } cases[] = {
        {"empty", "", "invalid Zip archive: ZIP end record not found"},
        {"21 bytes", std::string(21, '\0'), "invalid Zip archive: ZIP end record not found"},
        {"22-byte empty archive", end_record({}), "open 0"},
        {"bytes after the comment", end_record({.comment_length = 2}) + "hi and more", "open 0"},
        {"comment running past the end", end_record({.comment_length = 40}) + "x",
         "invalid Zip archive: ZIP end record not found"},
        {"a record inside the comment that runs past the end is skipped",
         end_record({.comment_length = 22}) + end_record({.comment_length = 9}), "open 0"},
        {"disk 1 is skipped", end_record({.disk = 1}), "invalid Zip archive: ZIP end record not found"},
        {"counts that differ are skipped", end_record({.entries_here = 1}),
         "invalid Zip archive: ZIP end record not found"},
        {"0xFFFF entries without a locator", end_record({.entries_here = 0xFFFF, .entries = 0xFFFF}),
         "invalid Zip archive: ZIP central directory size does not match its entry count"},
        {"0xFFFFFFFF size without a locator", end_record({.size = 0xFFFFFFFF}),
         "invalid Zip archive: ZIP central directory size exceeds the 64 MiB limit"},
        {"directory before the start", end_record({.size = 46 * 0, .offset = 5}),
         "invalid Zip archive: invalid ZIP central directory offset"},
        {"a header without its signature", std::string(46, 'x') + end_record({.entries_here = 1, .entries = 1, .size = 46}),
         "invalid Zip archive: invalid ZIP central directory header"},
        {"a name past the directory", header("abcde").substr(0, 47) + end_record({.entries_here = 1, .entries = 1, .size = 47}),
         "invalid Zip archive: ZIP entry exceeds the central directory size"},
        {"a second header cut short", one_header + std::string(45, 'x') + end_record({.entries_here = 2, .entries = 2, .size = 92}),
         "invalid Zip archive: truncated ZIP central directory header"},
        {"a digital signature after the headers",
         one_header + le(0x05054b50, 4) + le(3, 2) + "sig" +
             end_record({.entries_here = 1, .entries = 1, .size = static_cast<std::uint32_t>(one_header.size() + 9)}),
         ""},
        {"a digital signature one byte short",
         one_header + le(0x05054b50, 4) + le(4, 2) + "sig" +
             end_record({.entries_here = 1, .entries = 1, .size = static_cast<std::uint32_t>(one_header.size() + 9)}),
         "invalid Zip archive: ZIP central directory size does not match its entries"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.result.empty()) {
            // Checks pass; whether the archive reader then reads the hand-made header is its own affair.
            auto record = find_end_record(bytes_of(c.source), 0).value();
            // The search was told that the bytes begin at position 0, so `place.start` can be used
            // directly as an index into the source. Here the directory is 47 + 9 = 56 bytes and
            // starts at 0.
            auto place = check_end_record(record).value();
            // This asks whether the walk succeeded, not how large a signature record it found.
            EXPECT_TRUE(walk_central_directory(bytes_of(c.source).subspan(place.start, record.directory_size),
                                               record.entries));
            // Whatever the archive reader makes of it, a refusal reads as every other.
            auto text = opened(c.source);
            EXPECT_TRUE(text.starts_with("open ") || text.starts_with("invalid Zip archive: ")) << text;
            continue;
        }
        EXPECT_EQ(opened(c.source), c.result);
    }
}

TEST(ZipIntake, LimitsAndThePrefixInFront) {
    EndRecord record;
    // At 100 MiB the end record lies beyond every directory size tried below, so no row is refused
    // for a directory larger than the space in front of it.
    record.end_position = 100ull << 20;
    struct Case {
        std::uint64_t entries;
        std::uint64_t size;
        std::string error;
    } cases[] = {{100'000, 100'000 * 46, ""},
                 {100'001, 100'001 * 46, "invalid Zip archive: ZIP entry count exceeds the 100000-entry limit"},
                 {1, 64ull << 20, ""},
                 {1, (64ull << 20) + 1, "invalid Zip archive: ZIP central directory size exceeds the 64 MiB limit"}};
    // Each limit is tried at its last allowed value and one past it. The first row also sits on
    // the smallest size its count allows, 100,000 * 46 = 4,600,000 bytes.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entries);
        record.entries = c.entries;
        record.directory_size = c.size;
        // Makes the computed start equal the recorded offset, so the prefix is 0 and only the
        // limits can refuse the record.
        record.directory_offset = record.end_position - c.size;
        auto checked = check_end_record(record);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
    }

    testing::TempRoot root;
    auto path = root.path() / "pack.zip";
    testing::make_zip(path, {{"pack.mcmeta", "{}"}, {"assets/a.png", "png"}});
    auto zip = base::read_whole_file(path).value();
    auto archive = open_zip_checked(path);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ((*archive)->names(), (std::vector<std::string>{"pack.mcmeta", "assets/a.png"}));
    EXPECT_EQ(opened(zip), "open 2");

    // A stub in front: the end record's offset no longer counts from the file's start.
    std::string stub = "#!/bin/sh\nexit 0\n";
    auto shifted = stub + zip;
    auto found = find_end_record(bytes_of(shifted), 0).value();
    // The stub moves the end record by 17 bytes while the recorded offset stays as it was, so the
    // computed start exceeds the offset by exactly the stub's length.
    EXPECT_EQ(check_end_record(found).value().prefix, stub.size());

    // The failure comes from opening the file, before any check, so it carries the i/o prefix and
    // not the one of a refused archive.
    EXPECT_EQ(open_zip_checked(root.path() / "missing.zip").error(), "i/o error: No such file or directory");
}

// A signed archive: a digital signature record between the last header and the end
// record. It opens, and its entries read.
TEST(ZipIntake, ASignedArchiveOpens) {
    testing::TempRoot root;
    auto path = root.path() / "plain.zip";
    testing::make_zip(path, {{"a.txt", "hello"}, {"b/c.txt", "world"}});
    auto zip = base::read_whole_file(path).value();
    auto end = zip.size() - 22;  // no comment: the end record is the last 22 bytes
    // 4 + 2 + 5 = 11 bytes, the stored length counting only the five bytes of "sig!!".
    std::string signature = le(0x05054b50, 4) + le(5, 2) + "sig!!";
    std::uint64_t size = 0;
    // Reads the directory size from bytes 12 to 15 of the end record, highest byte first. The cast
    // to an unsigned byte keeps a value of 0x80 or more from being sign-extended over the bytes
    // already gathered.
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<std::uint8_t>(zip[end + 12 + i]);
    auto end_record = zip.substr(end);
    // The directory must end at the end record, so its size grows by the 11 signature bytes. The
    // end record moves by the same 11, which leaves the computed start, and with it the recorded
    // offset, correct.
    end_record.replace(12, 4, le(size + signature.size(), 4));
    auto signed_zip = zip.substr(0, end) + signature + end_record;
    auto file = root.write("signed.zip", signed_zip);
    auto archive = open_zip_checked(file);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ((*archive)->names(), (std::vector<std::string>{"a.txt", "b/c.txt"}));
    // Names alone come from the directory; reading shows that the entry data is still found after
    // the directory size was patched.
    EXPECT_EQ((*archive)->read(0, 100).value(), "hello");
    EXPECT_EQ((*archive)->read(1, 100).value(), "world");
    auto in_memory = open_zip_checked_bytes(signed_zip);
    ASSERT_TRUE(in_memory) << in_memory.error();
    EXPECT_EQ((*in_memory)->read(1, 100).value(), "world");
}

TEST(ZipIntake, ReadsThroughTheCheckedBytes) {
    testing::TempRoot root;
    // Entries past the tail's reach, so the central directory starts before the tail.
    std::string big(300'000, '\0');
    // Neighbouring bytes differ and the pattern repeats every 251 bytes, so data read from a
    // slightly wrong position does not compare equal.
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) % 251);
    }
    std::vector<std::pair<std::string, std::string>> entries = {{"big.bin", big}};
    // 3000 headers of at least 46 + 7 bytes make 159,000 bytes or more, above the 131,114-byte
    // tail. That forces the second read, which puts the front of the directory before the tail.
    for (int i = 0; i < 3000; ++i) {
        entries.emplace_back("names/" + std::to_string(i), "x");
    }
    auto plain = root.path() / "plain.zip";
    testing::make_zip(plain, entries);
    auto zip = base::read_whole_file(plain).value();
    // The offsets stored in the archive do not count these 70,000 bytes, so every read has to be
    // shifted by the prefix.
    std::string stub(70'000, '#');
    auto stubbed = root.write("stubbed.zip", stub + zip);

    for (auto const& [name, archive] :
         {std::pair{"file", open_zip_checked(plain)}, {"stub in front", open_zip_checked(stubbed)},
          {"stub in front, in memory", open_zip_checked_bytes(stub + zip)}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ((*archive)->size(), 3001U);
        // This data lies before the central directory, so for the two files it comes through the
        // descriptor and not from the checked bytes.
        EXPECT_EQ((*archive)->read(0, big.size()).value(), big);
        // Index 3000 is the last entry, "names/2999", whose header is at the far end of the
        // directory.
        EXPECT_EQ((*archive)->read(3000, 10).value(), "x");
    }

    // The archive reads the file it checked, whatever now lies at the path.
    auto archive = open_zip_checked(stubbed).value();
    testing::make_zip(root.path() / "other.zip", {{"big.bin", "other"}});
    // The rename puts another file at the path, while the open descriptor keeps the first one
    // alive. Opening the path again for entry data would return "other" here.
    std::filesystem::rename(root.path() / "other.zip", stubbed);
    EXPECT_EQ(archive->read(0, big.size()).value(), big);

    // The parts are joined as they are, so the error keeps its own "i/o error: " prefix.
    EXPECT_EQ(entry_error_text("/p/a.zip", "mods/a.jar", "i/o error: gone"), "/p/a.zip: mods/a.jar: i/o error: gone");
    // A path that is no UTF-8 is shown with its stray bytes replaced, never passed raw.
    EXPECT_EQ(entry_error_text("/p/\xff.zip", "a", "e"), "/p/\xef\xbf\xbd.zip: a: e");
}

}  // namespace
}  // namespace varneth::archives
