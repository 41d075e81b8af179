// The one ZIP writer: the fixed entry options, in memory and in a file alike.
#include "archives/zip_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "support/temp_root.hpp"

namespace varneth::archives {
namespace {

namespace fs = std::filesystem;

// One archive entry as read back through libzip, so a test can compare what was stored rather than
// what was asked for.
struct Entry {
    std::string name;
    std::string bytes;
    zip_uint32_t mode = 0;
    zip_uint16_t method = 0;
};

// Reads out the whole archive and then closes it, so the caller must not use the handle
// afterwards. Entries come back in archive order, which lets a test check them by index.
std::vector<Entry> entries_of(zip_t* archive) {
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        auto at = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, at, 0, &stat);
        // The buffer gets the uncompressed size up front, so the one read below fills it in place.
        Entry entry{.name = stat.name, .bytes = std::string(stat.size, '\0'), .method = stat.comp_method};
        zip_file_t* file = zip_fopen_index(archive, at, 0);
        zip_fread(file, entry.bytes.data(), stat.size);
        zip_fclose(file);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, at, 0, &system, &attributes);
        // A Unix entry keeps its file mode in the upper 16 bits of the external attributes:
        // 0x81A40000 shifted right by 16 is 0x81A4, which is octal 0100644, a regular file with
        // mode 0644.
        entry.mode = attributes >> 16;
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

std::vector<Entry> entries_in(std::string const& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes: it reads them where they lie, so the string has to
    // outlive the archive. It does, because entries_of closes the archive before this function
    // returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    return archive ? entries_of(archive) : std::vector<Entry>{};
}

std::string read_file(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ZipWriter, FileAndMemoryArchivesAreTheSameBytes) {
    testing::TempRoot root;
    auto script = root.write("in/run.sh", "#!/bin/sh\necho hello\n");
    // Mode 0700 differs from the fixed 0644, so a writer that carried the file's own mode would
    // break the byte comparison below.
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    auto world = root.write("in/level.dat", std::string(100'000, 'w'));

    auto memory = ZipWriter::create().value();
    ASSERT_TRUE(memory->add("a/run.sh", "#!/bin/sh\necho hello\n").has_value());
    ASSERT_TRUE(memory->add("level.dat", std::string(100'000, 'w')).has_value());
    auto in_memory = memory->finish().value();

    auto output = root.path() / "out.zip";
    auto file = ZipWriter::create_file(output).value();
    ASSERT_TRUE(file->add_file("a/run.sh", script).has_value());
    ASSERT_TRUE(file->add_file("level.dat", world).has_value());
    // A writer made over a file finishes with an empty string, its bytes being in the file, while
    // the one in memory hands its bytes back.
    EXPECT_EQ(file->finish().value(), "");

    // The file's own mode and time are not carried: mode 0644, Deflate, the same bytes.
    EXPECT_EQ(read_file(output), in_memory);
    auto entries = entries_in(in_memory);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a/run.sh");
    EXPECT_EQ(entries[0].bytes, "#!/bin/sh\necho hello\n");
    EXPECT_EQ(entries[0].mode, 0100644u);
    EXPECT_EQ(entries[1].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[1].bytes.size(), 100'000u);
    // Both entries' local headers carry 1980-01-01 00:00:00 (time 0, date 0x21).
    EXPECT_EQ(in_memory.substr(10, 4), std::string("\0\0\x21\0", 4));
}

TEST(ZipWriter, FailuresNameWhatFailed) {
    testing::TempRoot root;
    auto missing = root.path() / "missing.txt";
    auto writer = ZipWriter::create_file(root.path() / "out.zip").value();
    EXPECT_EQ(writer->add_file("x", missing).error(), missing.string() + ": No such file or directory");
    // A FIFO is refused at once rather than waited on for a writer that never comes;
    // one put in a file's place after it was added fails the finish with its name.
    auto pipe = root.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(writer->add_file("pipe", pipe).error(), pipe.string() + " is not a regular file.");
    auto swapped = root.write("swapped", "bytes");
    // Adding succeeds because the path is still a regular file here. The swap comes afterwards, so
    // only finish can notice it, and its error has to name the source file rather than the
    // archive.
    ASSERT_TRUE(writer->add_file("swapped", swapped).has_value());
    fs::remove(swapped);
    ASSERT_EQ(::mkfifo(swapped.c_str(), 0644), 0);
    EXPECT_EQ(writer->finish().error(), swapped.string() + " is not a regular file.");
    EXPECT_EQ(ZipWriter::create_file(root.path() / "no/such/folder/out.zip").error(),
              (root.path() / "no/such/folder/out.zip").string() + ": No such file or directory");
    // An archive that can't be written fails when it finishes, naming its file.
    base::UniqueFd read_only(::open(root.write("read-only.zip", "").c_str(), O_RDONLY | O_CLOEXEC));
    // The descriptor is open for reading only, yet creating the writer and adding to it both
    // succeed; the failure shows up in finish. The path passed beside the descriptor is the one
    // that the error names.
    auto nowhere = ZipWriter::create_in(std::move(read_only), root.path() / "read-only.zip").value();
    ASSERT_TRUE(nowhere->add("x", "y").has_value());
    auto unwritten = nowhere->finish();
    ASSERT_FALSE(unwritten.has_value());
    // Only the path and the separator are compared; the reason after them is left open and printed
    // if the check fails.
    EXPECT_TRUE(unwritten.error().starts_with((root.path() / "read-only.zip").string() + ": ")) << unwritten.error();
    // Finishing is final: a later add gives an error instead of starting a second archive.
    auto spent = ZipWriter::create().value();
    ASSERT_TRUE(spent->add("x", "y").has_value());
    ASSERT_TRUE(spent->finish().has_value());
    EXPECT_EQ(spent->add("x", "y").error(), "the archive is already finished");
}

}  // namespace
}  // namespace varneth::archives
