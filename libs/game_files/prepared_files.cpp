/*
 * Builds the bundle in three stages: collect, read, write. write_prepared_bundle walks three
 * subfolders into one list of BundleFile and sorts it, and write_body lays out header, index,
 * paths and contents from that list through a BufferedFile. The sizes noted during the walk fix
 * the index before any content is read, so read_bundle_file refuses a file whose size has since
 * changed. Output goes to a temporary in the same folder, which takes the bundle's name only after
 * it has been written, synced and closed.
 */
#include "game_files/prepared_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::core {

namespace fs = std::filesystem;

namespace {

// Bounds how many files' contents are held in memory at once: write_body writes out one batch
// before it reads the next.
constexpr std::size_t k_batch = 512;
constexpr std::uint64_t k_u32_limit = std::numeric_limits<std::uint32_t>::max();

using FolderId = std::pair<dev_t, ino_t>;

// Rounds up to a multiple of 8: 0 stays 0, 13 gives 16, 16 stays 16.
std::uint64_t padded(std::uint64_t length) {
    return (length + 7) / 8 * 8;
}

// Depth-first walk that carries two names for each entry: `folder` to open it on disk and `name`
// for its place in the bundle. `ancestors` holds the identities of the folders from the top down
// to this one, and is left as it was found on return.
Result<void> walk(fs::path const& folder, std::string const& name, std::vector<FolderId>& ancestors,
                  std::vector<BundleFile>& files) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        // Only the top folder may be missing, which is when `ancestors` holds a single id. A
        // folder that vanishes deeper in the walk is an error.
        if (error == std::errc::no_such_file_or_directory && ancestors.size() == 1) {
            return {};
        }
        return fail("{}: {}", folder.string(), error.message());
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return fail("{}: {}", folder.string(), error.message());
        }
        fs::path path = it->path();
        auto entry_name = path.filename().string();
        if (!base::is_valid_utf8(entry_name)) {
            return fail("{} is not UTF-8", path.string());
        }
        std::string rel_path = name + "/" + entry_name;
        struct stat info {};
        // stat, not lstat: a link is seen as what it points to, so linked folders are entered and
        // linked files get their target's size.
        if (::stat(path.c_str(), &info) != 0) {
            return fail(base::path_error(path, errno));
        }
        if (S_ISDIR(info.st_mode)) {
            FolderId id{info.st_dev, info.st_ino};
            // Compared by device and inode, since a loop gives a new path at every turn. Only
            // folders on the current path count, so two sibling links to one folder are both
            // walked and its files listed under both names.
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
                return fail("{}: symbolic link loop", path.string());
            }
            ancestors.push_back(id);
            auto nested = walk(path, rel_path, ancestors, files);
            // Popped before the result is looked at, so a failed nested walk leaves the list
            // balanced too.
            ancestors.pop_back();
            TRY(std::move(nested));
            continue;
        }
        // The test is on the ending alone: "s.ogg" is left out, "x.ogg.json" is packed.
        bool packed = (rel_path.starts_with("data/") || rel_path.starts_with("assets/") ||
                       rel_path.starts_with("worldgen/structure/")) &&
                      !rel_path.ends_with(".ogg");
        if (packed) {
            files.push_back({std::move(rel_path), std::move(path), static_cast<std::uint64_t>(info.st_size)});
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // running its body again and the error is caught here.
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return {};
}

// Writes through an 8 KiB buffer; every failure is "{path}: {error}".
class BufferedFile {
public:
    // Takes ownership of the descriptor; the path serves only for messages. Bytes still buffered
    // are lost unless finish() is called.
    BufferedFile(base::UniqueFd fd, fs::path path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    Result<void> append(std::string_view bytes) {
        // The buffer is flushed before new bytes go anywhere, which keeps the order. With 8000
        // bytes held, a piece of 200 causes a flush and is then buffered; a piece of 10000 causes
        // a flush and is written directly.
        if (m_buffer.size() + bytes.size() > k_capacity) {
            TRY(flush());
            if (bytes.size() >= k_capacity) {
                return write_through(bytes);
            }
        }
        m_buffer.append(bytes);
        return {};
    }
    // Takes the length of the block just written, not the file position, and adds 0 to 7 zero
    // bytes: 13 gives 3. This aligns the file only because each padded block starts at a multiple
    // of 8.
    Result<void> pad(std::uint64_t length) { return append(std::string(padded(length) - length, '\0')); }
    template <class Number>
    Result<void> number(Number value) {
        char bytes[sizeof(Number)];
        // Shifts pick the bytes lowest first, so the result is little-endian whatever the host's
        // byte order: a 32-bit 2 becomes 02 00 00 00.
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            bytes[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
        }
        return append(std::string_view(bytes, sizeof bytes));
    }
    Result<void> flush() {
        auto written = write_through(m_buffer);
        m_buffer.clear();
        return written;
    }
    // Must come last, and before the rename: fsync pushes the contents to disk before the final
    // name can refer to them.
    Result<void> finish() {
        TRY(flush());
        if (::fsync(m_fd.get()) != 0) {
            return fail(base::path_error(m_path, errno));
        }
        // release() gives up ownership first, so the destructor does not close the descriptor a
        // second time, and an error reported by close still reaches the caller.
        if (::close(m_fd.release()) != 0) {
            return fail(base::path_error(m_path, errno));
        }
        return {};
    }

private:
    static constexpr std::size_t k_capacity = 8192;

    Result<void> write_through(std::string_view bytes) {
        // write may take only part of the bytes, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated.
        while (!bytes.empty()) {
            ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(base::path_error(m_path, errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    base::UniqueFd m_fd;
    fs::path m_path;
    std::string m_buffer;
};

// Clears temporaries left by earlier runs under whatever process id. The bundle itself has no dot
// after its name and does not match. Failures are ignored, as this is only tidying.
void remove_stale_temporaries(fs::path const& folder) {
    std::error_code error;
    std::string const prefix = std::string(k_bundle_name) + ".";
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if (base::is_valid_utf8(name) && name.starts_with(prefix) && name.ends_with(".tmp")) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

Result<void> write_body(BufferedFile& out, std::string const& root, std::string const& resources,
                        std::vector<BundleFile> const& files, std::size_t threads) {
    std::uint64_t path_total = 0;
    for (auto const& file : files) {
        path_total += file.rel_path.size();
    }
    if (files.size() > k_u32_limit) {
        return fail("Too many files to pack into {}", k_bundle_name);
    }
    // Path offsets are 32-bit: a longer path block could not be indexed.
    if (path_total > k_u32_limit) {
        return fail("The file names are too long to pack into {}", k_bundle_name);
    }
    // Also the file offset of the first content byte. The 40 is 8 bytes of magic, two 32-bit and
    // three 64-bit numbers. With a 13-byte root, 16 bytes of resources, 6 files and 100 bytes of
    // paths: 40 + 16 + 16 + 144 + 104 = 320.
    std::uint64_t header = 40 + padded(root.size()) + padded(resources.size()) + 24 * files.size() + padded(path_total);
    // The length is given because the literal holds zero bytes, at the first of which a plain
    // conversion would stop.
    TRY(out.append(std::string_view("VNDATA\0\0", 8)));
    TRY(out.number(std::uint32_t{2}));
    TRY(out.number(static_cast<std::uint32_t>(files.size())));
    TRY(out.number(static_cast<std::uint64_t>(root.size())));
    TRY(out.number(static_cast<std::uint64_t>(resources.size())));
    TRY(out.number(path_total));
    TRY(out.append(root));
    TRY(out.pad(root.size()));
    TRY(out.append(resources));
    TRY(out.pad(resources.size()));
    // Path offsets count from the start of the path block, data offsets from the start of the
    // file. Contents follow each other without padding.
    std::uint64_t path_offset = 0;
    std::uint64_t data_offset = header;
    for (auto const& file : files) {
        TRY(out.number(static_cast<std::uint32_t>(path_offset)));
        TRY(out.number(static_cast<std::uint32_t>(file.rel_path.size())));
        TRY(out.number(data_offset));
        TRY(out.number(file.size));
        path_offset += file.rel_path.size();
        data_offset += file.size;
    }
    for (auto const& file : files) {
        TRY(out.append(file.rel_path));
    }
    TRY(out.pad(path_total));
    for (std::size_t start = 0; start < files.size(); start += k_batch) {
        std::vector<BundleFile> batch(files.begin() + static_cast<std::ptrdiff_t>(start),
                                      files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), start + k_batch)));
        std::vector<std::string> contents;
        if (threads >= 2) {
            contents = TRY(read_bundle_batch(batch, threads));
        } else {
            for (auto const& file : batch) {
                contents.push_back(TRY(read_bundle_file(file)));
            }
        }
        for (auto const& bytes : contents) {
            TRY(out.append(bytes));
        }
    }
    return out.finish();
}

}  // namespace

Result<void> collect_bundle_files(fs::path const& folder, std::string const& name, std::vector<BundleFile>& files) {
    std::vector<FolderId> ancestors;
    struct stat info {};
    // The top folder's own id goes in first, so a link back to it is found. If stat fails, a
    // placeholder keeps the count at one, which walk needs to recognise a missing top folder.
    ancestors.emplace_back(::stat(folder.c_str(), &info) == 0 ? FolderId{info.st_dev, info.st_ino} : FolderId{});
    return walk(folder, name, ancestors, files);
}

Result<std::string> read_bundle_file(BundleFile const& file) {
    auto bytes = TRY(base::read_whole_file(file.path, std::numeric_limits<std::uint64_t>::max()));
    // The index already states this length; a different one would shift every later file away from
    // its offset.
    if (bytes.size() != file.size) {
        return fail("{} changed", file.path.string());
    }
    return bytes;
}

Result<std::vector<std::string>> read_bundle_batch(std::vector<BundleFile> const& files, std::size_t threads) {
    std::atomic<std::size_t> next{0};
    using Read = std::vector<std::pair<std::size_t, std::string>>;
    // One slot per thread, so results need no lock. Each path out of a reader fills its slot,
    // which the loop below relies on when it dereferences them.
    std::vector<std::optional<Result<Read>>> outcomes(threads);
    {
        // The inner block ends by joining the readers, so the outcomes are complete before they
        // are looked at.
        std::vector<std::jthread> readers;
        for (std::size_t t = 0; t < threads; ++t) {
            readers.emplace_back([&, t] {
                try {
                    Read read;
                    // Each index goes to exactly one reader. With two readers and three files, 0,
                    // 1 and 2 are read, and drawing 3 and 4 ends the loops.
                    for (std::size_t index = next++; index < files.size(); index = next++) {
                        auto bytes = read_bundle_file(files[index]);
                        if (!bytes) {
                            outcomes[t].emplace(tl::unexpected(std::move(bytes).error()));
                            return;
                        }
                        read.emplace_back(index, std::move(*bytes));
                    }
                    outcomes[t].emplace(std::move(read));
                } catch (...) {
                    outcomes[t].emplace(fail("a reader stopped"));
                }
            });
        }
    }
    std::vector<std::string> contents(files.size());
    for (auto& outcome : outcomes) {
        for (auto& [index, bytes] : TRY(std::move(*outcome))) {
            // Readers finish in no fixed order; the stored index puts each content back in its
            // file's place.
            contents[index] = std::move(bytes);
        }
    }
    return contents;
}

Result<void> write_prepared_bundle(fs::path const& folder, std::size_t threads) {
    auto resources = TRY(base::read_whole_file(folder / "varneth-resources.json"));
    auto canonical = base::canonical_path(folder);
    if (!canonical) {
        return fail(base::path_error(folder, canonical.error()));
    }
    std::vector<BundleFile> files;
    for (auto name : {"data", "assets", "worldgen/structure"}) {
        TRY(collect_bundle_files(folder / name, name, files));
    }
    // Directory order is unspecified, so sorting makes the layout repeatable. Bytes are compared:
    // "data/a.json" precedes "data/a/b.json" because '.' sorts before '/'.
    std::stable_sort(files.begin(), files.end(),
                     [](BundleFile const& a, BundleFile const& b) { return a.rel_path < b.rel_path; });

    remove_stale_temporaries(folder);
    fs::path temporary = folder / fmt::format("{}.{}.tmp", k_bundle_name, ::getpid());
    // O_EXCL refuses an existing file, so leftovers are removed first: one could bear this same
    // process id.
    base::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        return fail(base::path_error(temporary, errno));
    }
    BufferedFile out(std::move(fd), temporary);
    auto written = write_body(out, canonical->string(), resources, files, threads);
    if (written) {
        std::error_code error;
        // Both names are in one folder, so the rename replaces the old bundle in a single step.
        fs::rename(temporary, folder / k_bundle_name, error);
        if (error) {
            written = fail("{}: {}", (folder / k_bundle_name).string(), error.message());
        }
    }
    // Reached by a failed write and a failed rename alike. The removal's own error is dropped so
    // that the first failure is the one reported.
    if (!written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return written;
}

}  // namespace varneth::core
