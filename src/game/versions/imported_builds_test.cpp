/*
 * Builds small tar and ZIP archives, writes them under a temporary root and checks what the
 * readers of imported builds make of them. The first test runs a table of files through
 * `detail::read_game_program` with a tiny size limit, then gives the public overload a damaged
 * file and a missing one. The second puts `imported.json` records into version folders and checks
 * which are accepted, then checks the labels, which come from the version name alone.
 */
#include "game/versions/imported_builds.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::versions {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

struct TarEntry {
    std::string name;
    std::string bytes;
    // Left out of a brace list, this makes the entry a regular file, the one kind the tar reader
    // accepts as the program.
    unsigned type = AE_IFREG;
};

// A gzip tar archive in memory with the given entries, in order.
std::string make_tar_gz(std::vector<TarEntry> const& files) {
    // libarchive writes into this buffer without growing it, so a finished archive has to fit in 1
    // MiB.
    std::vector<char> buffer(1 << 20);
    std::size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    EXPECT_EQ(archive_write_open_memory(writer, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
    for (auto const& [name, bytes, type] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, type);
        archive_entry_set_perm(entry, 0755);
        if (type == AE_IFLNK) archive_entry_set_symlink(entry, "/bin/sh");
        // The tar header carries the size ahead of the data, so it is set before the header is
        // written; links and folders have no body and get 0.
        archive_entry_set_size(entry, static_cast<la_int64_t>(type == AE_IFREG ? bytes.size() : 0));
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes out what the gzip filter still holds and the end of the archive, so `used` is
    // the full length only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// The ZIP maker writes to a path, so the bytes go through a scratch file. Nested calls can share
// its name: an inner archive is an argument, finished and removed before the outer call writes its
// own.
std::string zip_bytes(TempRoot& root, std::vector<testing::ZipEntry> const& entries) {
    auto path = root.path() / "scratch.zip";
    testing::make_zip_entries(path, entries);
    auto bytes = base::read_whole_file(path).value();
    fs::remove(path);
    return bytes;
}

TEST(ImportedBuilds, GameProgramOutOfABuildFile) {
    TempRoot root;
    // The program below is exactly 8 bytes and passes, since only a size above the limit is
    // refused; the 9-byte one is the smallest that fails.
    constexpr std::uint64_t limit = 8;
    std::string const program = "ELF-8byt";
    std::string const too_big = "ELF-9byte";
    // README comes first, so the reader has to pass over an entry, and the `dist/` folder shows
    // that only the last path component is compared.
    auto in_tar = make_tar_gz({{"README", "hi"}, {"dist/varneth-client", program}});

    struct Case {
        std::string name;
        std::string bytes;
        // The program's bytes, or the refusal ("{path}" the build file's path).
        std::string expected;
        // Tells whether `expected` is compared with the returned bytes or with the error text.
        bool accepted;
    };
    // The name picks the tar reader, but content picks the ZIP one: `build.bin` is searched
    // because it opens as a ZIP archive. In `deep.zip` the search enters `inner.zip` with
    // `InnerArchives::Skip`, so `deeper.zip` stays unopened and the answer is "holds no".
    // `inner-broken.zip` reports the outer file's path, because the same `BuildFile` is handed
    // down to the inner search. `notes.txt` has the same bytes as the accepted plain files and is
    // refused for its name alone.
    std::vector<Case> cases{
        {"Varneth-Client", program, program, true},
        {"varneth-client-x86_64", program, program, true},
        {"build.TGZ", in_tar, program, true},
        {"build.tar.gz", make_tar_gz({{"README", "no program"}}), "build.tar.gz holds no varneth-client.", false},
        {"build.tgz", "not gzip at all", "{path}: Unrecognized archive format", false},
        {"build.bin", zip_bytes(root, {{"docs/", ""}, {"bin/varneth-client", program}}), program, true},
        {"folder-named-like-it.zip", zip_bytes(root, {{"varneth-client/", ""}, {"varneth-client/readme", "x"}}),
         "folder-named-like-it.zip holds no varneth-client.", false},
        {"outer.zip", zip_bytes(root, {{"notes.txt", "x"}, {"game.tar.gz", in_tar}}), program, true},
        {"nested.zip", zip_bytes(root, {{"inner.zip", zip_bytes(root, {{"varneth-client", program}})}}), program,
         true},
        {"deep.zip",
         zip_bytes(root, {{"inner.zip", zip_bytes(root, {{"deeper.zip",
                                                          zip_bytes(root, {{"varneth-client", program}})}})}}),
         "deep.zip holds no varneth-client.", false},
        {"broken.zip", "PK but no archive", "{path}: invalid Zip archive: ZIP end record not found", false},
        {"inner-broken.zip", zip_bytes(root, {{"inner.zip", "PK but no archive"}}),
         "{path}: invalid Zip archive: ZIP end record not found", false},
        {"notes.txt", program, "notes.txt is not a Varneth game for this computer.", false},
        {"varneth-client", too_big, "varneth-client is not a Varneth game for this computer.", false},
        {"big.zip", zip_bytes(root, {{"varneth-client", too_big}}), "big.zip is not a Varneth game for this computer.",
         false},
        {"big.tgz", make_tar_gz({{"varneth-client", too_big}}), "big.tgz is not a Varneth game for this computer.",
         false},
        // Only a regular file, under a name that stays inside the archive and matches
        // in case, is the program; the first of two wins.
        {"deep.tar.gz", make_tar_gz({{"a/b/varneth-client", program}}), program, true},
        {"others.tgz",
         make_tar_gz({{"varneth-client", "", AE_IFLNK}, {"x/varneth-client", "", AE_IFDIR}, {"VARNETH-CLIENT", program}}),
         "others.tgz holds no varneth-client.", false},
        {"two.tgz", make_tar_gz({{"a/varneth-client", program}, {"b/varneth-client", "second!!"}}), program, true},
        {"others.zip",
         zip_bytes(root, {{"varneth-client", "", 0120777}, {"../varneth-client", program},
                          {"/abs/varneth-client", program}, {"C:/varneth-client", program},
                          {"Varneth-client", program}}),
         "others.zip holds no varneth-client.", false},
        {"two.zip", zip_bytes(root, {{"a/varneth-client", program}, {"b/varneth-client", "second!!"}}), program, true},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.name);
        auto path = root.write(fs::path("builds") / each.name, each.bytes);
        auto read = detail::read_game_program(path, each.name, limit);
        if (each.accepted) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, each.expected);
        } else {
            ASSERT_FALSE(read);
            auto expected = each.expected;
            // The path is known only once the file is written, so the 6 characters of the
            // placeholder are swapped here.
            if (expected.starts_with("{path}")) expected.replace(0, 6, path.string());
            EXPECT_EQ(read.error(), expected);
        }
    }

    // A gzip stream broken past its header names the file's path and the decoder's complaint.
    auto corrupt = make_tar_gz({{"varneth-client", std::string(4096, 'x')}});
    // The fixed gzip header is 10 bytes and the trailer 8; both stay intact, so the file is still
    // recognised as gzip and the failure comes from decoding.
    for (std::size_t at = 12; at < corrupt.size() - 8; ++at) corrupt[at] = static_cast<char>(corrupt[at] ^ 0x5a);
    auto corrupt_path = root.write("corrupt.tgz", corrupt);
    auto broken = read_game_program(corrupt_path, "corrupt.tgz");
    ASSERT_FALSE(broken);
    auto prefix = corrupt_path.string() + ": ";
    // The wording after the prefix belongs to the library, so it only has to be non-empty.
    EXPECT_TRUE(broken.error().starts_with(prefix) && broken.error().size() > prefix.size()) << broken.error();

    // The file is opened before any ZIP attempt, so the system's error is reported, with the path
    // and not the display name.
    auto missing = read_game_program(root.path() / "gone", "varneth-client");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (root.path() / "gone").string() + ": No such file or directory");
}

TEST(ImportedBuilds, RecordAndLabel) {
    TempRoot root;
    // `read_imported_version` takes just a name and looks in the launcher home's `versions`
    // folder, so the records must lie there.
    auto versions = root.launcher_home() / "versions";
    // The extra `sha256` member is ignored, as only `base` and `file` are looked up.
    root.write(versions / "imported-2026-03-01-abc1234" / "imported.json",
               R"({"base": "v2026.2.1", "file": "build.zip", "sha256": "00"})");
    // This record and the next three each miss one condition: `file` is absent, `base` is no text,
    // the JSON does not parse, and a valid record sits under a name without the "imported-"
    // prefix.
    root.write(versions / "imported-2026-03-02-abc1234" / "imported.json", R"({"base": "v2026.2.1"})");
    root.write(versions / "imported-2026-03-03-abc1234" / "imported.json", R"({"base": 1, "file": "x"})");
    root.write(versions / "imported-2026-03-04-abc1234" / "imported.json", "not json");
    root.write(versions / "v2026.2.1" / "imported.json", R"({"base": "a", "file": "b"})");

    auto read = read_imported_version("imported-2026-03-01-abc1234");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->base, "v2026.2.1");
    EXPECT_EQ(read->file, "build.zip");
    // The name ending in 03-05 has no folder at all, which gives nothing, like an unusable record.
    for (auto const* name : {"imported-2026-03-02-abc1234", "imported-2026-03-03-abc1234",
                             "imported-2026-03-04-abc1234", "imported-2026-03-05-abc1234", "v2026.2.1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read_imported_version(name));
    }

    struct Label {
        std::string_view name;
        std::optional<std::string> label;
    };
    // The prefix is 9 bytes and the date 10, so a label needs 19. In the name ending in \xC3\xA9
    // the cut after byte 19 would split that character: byte 20 is 0xA9, a UTF-8 continuation
    // byte, so there is no label. The ten characters are not checked to be a date, as `abcdefghij`
    // shows.
    for (auto const& each : std::initializer_list<Label>{
             {"imported-2026-03-01", "Imported · 2026-03-01"},
             {"imported-2026-03-01-2", "Imported · 2026-03-01"},
             {"imported-2026-03-01-abc1234", "Imported · 2026-03-01"},
             {"imported-2026", std::nullopt},
             {"imported-2026-03-0\xC3\xA9", std::nullopt},
             {"imported-abcdefghij", "Imported · abcdefghij"},
             {"v2026.3.1", std::nullopt},
         }) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(imported_version_label(each.name), each.label);
    }
}

}  // namespace
}  // namespace varneth::versions
