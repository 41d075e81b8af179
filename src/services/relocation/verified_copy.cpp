/*
 * Copies a tree entry by entry and gives a regular file its final permission bits only after its
 * SHA-256 digest matches the source. The entry point gathers the paths to leave out; each entry is
 * then examined without following links and is recreated as a link, copied as a file, or walked as
 * a folder whose children go through the same steps. One read-only run record travels down the
 * recursion. The first error ends the copy, and nothing here removes what was already written.
 */
#include "services/relocation/verified_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "services/data_location/path_rules.hpp"

namespace varneth::relocation {

namespace {

constexpr std::size_t k_block = 64 * 1024;

// Apart from the bootstrap list, the members refer to the caller's arguments, so a run must not
// outlive the call that made it.
struct CopyRun {
    fs::path const& source_root;
    std::span<fs::path const> skips;
    std::vector<fs::path> bootstrap;
    Reporter const& report;
    CopyHook const& before_verify;
};

// Paths are compared by their parts, not by the files they lead to: "/a/./b" does not match
// "/a/b". The source must therefore be spelled in the same form as the skips.
bool left_out(CopyRun const& run, fs::path const& path) {
    for (auto const& skip : run.skips) {
        if (skip == path) return true;
    }
    for (auto const& file : run.bootstrap) {
        if (file == path) return true;
    }
    return false;
}

// Copies every byte from one open file to another: the kernel's copy where the file
// systems allow it, plain reads and writes otherwise.
Result<void> copy_bytes(int from, int to, fs::path const& destination) {
    bool kernel_copy = true;
    std::vector<char> buffer;
    while (true) {
        if (kernel_copy) {
            // Null offsets make the kernel use and advance both files' own positions, so a later
            // fallback to read and write carries on where this stopped. The length only caps one
            // call; zero means the end of the source.
            ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (copied > 0) continue;
            if (copied == 0) return {};
            if (errno == EINTR) continue;
            // These errors say that the kernel copy is not available for this pair of files.
            // Others, such as a full disk, would hit plain writes too and end the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                return fail(io_error_at(destination, errno));
            }
            kernel_copy = false;
            buffer.resize(1 << 20);
        }
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(io_error_at(destination, errno));
        }
        if (got == 0) return {};
        // A write may take less than it was given: of 1000 bytes read, 600 may go first and the
        // other 400 follow from offset 600.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail(io_error_at(destination, errno));
            }
            done += put;
        }
    }
}

// Nanoseconds count, so a rewrite within the same second can still be noticed.
bool same_time(struct stat const& a, struct stat const& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// FIXME: files are flushed one after another, and each flush waits for the disk; on a
// busy disk these waits dominate the move. Overlapping the flushes and digests of several
// files (reports kept in listing order, the first failure in listing order reported,
// permission bits still set after verification) is the way to close the gap to a plain
// copy followed by one sync.
Result<void> copy_file(fs::path const& source, fs::path const& destination, struct stat const& first,
                       CopyRun const& run) {
    // The entry may have been replaced since it was examined: O_NOFOLLOW refuses a link, and
    // O_NONBLOCK keeps a pipe from blocking the open.
    base::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!from) return fail(io_error_at(source, errno));
    auto to = TRY(base::create_new_file(destination, 0600));
    TRY(copy_bytes(from.get(), to.get(), destination));
    // Flushing first brings out delayed write errors before the copy can count as verified.
    if (::fsync(to.get()) != 0) return fail(io_error_at(destination, errno));
    // The hook runs after the bytes are copied and before the digests, so a change it makes to the
    // source is there for the checks below.
    if (run.before_verify) run.before_verify(source);
    auto source_digest = TRY(sha256_file(source));
    auto copy_digest = TRY(sha256_file(destination));
    // This second look comes after both digests, so it also covers changes made while they were
    // computed.
    struct stat again {};
    if (::lstat(source.c_str(), &again) != 0) return fail(io_error_at(source, errno));
    if (S_ISLNK(again.st_mode)) {
        return fail("Symbolic links and reparse points cannot be relocated: {}", source.string());
    }
    // A source that changed explains a digest that differs: say so rather than blame
    // the copy, so the user stops the writer instead of suspecting the disk.
    if (again.st_size != first.st_size || !same_time(again, first)) {
        return fail("Source changed during copying: {}; stop all writers and retry", source.string());
    }
    if (source_digest != copy_digest) {
        return fail("Copy verification failed for {}", source.string());
    }
    // The bits come only now, so a copy that failed verification never looks finished.
    if (::fchmod(to.get(), first.st_mode & 07777) != 0) return fail(io_error_at(destination, errno));
    // The reporter's result is passed on, so a failing reporter stops the whole copy.
    return run.report("Verified file");
}

// Declared ahead because folders and entries call each other.
Result<void> copy_entry(fs::path const& source, fs::path const& destination, CopyRun const& run);

Result<void> copy_folder(fs::path const& source, fs::path const& destination, struct stat const& first,
                         CopyRun const& run) {
    TRY(create_copy_folder(destination));
    // All names are gathered and the handle closed before going deeper, so a deep tree does not
    // hold one open folder per level.
    std::vector<std::string> names;
    {
        DIR* folder = ::opendir(source.c_str());
        if (folder == nullptr) return fail(io_error_at(source, errno));
        while (true) {
            // readdir gives null both at the end and on failure; only an errno cleared beforehand
            // tells them apart.
            errno = 0;
            dirent* entry = ::readdir(folder);
            if (entry == nullptr) {
                // Saved at once, because closedir may overwrite errno.
                int error = errno;
                ::closedir(folder);
                if (error != 0) return fail(io_error_at(source, error));
                break;
            }
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }
    for (auto const& name : names) {
        fs::path inner = source / name;
        if (left_out(run, inner)) continue;
        TRY(copy_entry(inner, destination / name, run));
    }
    // The source's bits wait until the children are in place: a folder with mode 0555 would refuse
    // new entries to an ordinary user. The sync follows so that it covers the finished folder.
    if (::chmod(destination.c_str(), first.st_mode & 07777) != 0) return fail(io_error_at(destination, errno));
    return base::sync_folder(destination);
}

Result<void> copy_entry(fs::path const& source, fs::path const& destination, CopyRun const& run) {
    struct stat first {};
    if (::lstat(source.c_str(), &first) != 0) {
        // A source that does not exist gives an empty folder instead of an error.
        if (errno == ENOENT) return create_copy_folder(destination);
        return fail(io_error_at(source, errno));
    }
    if (S_ISLNK(first.st_mode)) {
        // There are three outcomes: an error when the link cannot be read, an empty optional when
        // its target is not allowed, and otherwise the text to recreate unchanged.
        auto text = internal_link_target(run.source_root, source);
        if (!text) return fail("{}: {}", source.string(), text.error());
        if (!*text) return fail("Symbolic links and reparse points cannot be relocated: {}", source.string());
        if (::symlink((**text).c_str(), destination.c_str()) != 0) return fail(io_error_at(destination, errno));
        return {};
    }
    if (S_ISDIR(first.st_mode)) return copy_folder(source, destination, first, run);
    if (S_ISREG(first.st_mode)) return copy_file(source, destination, first, run);
    // Sockets, pipes and devices stop the copy rather than being skipped silently.
    return fail("Unsupported special file: {}", source.string());
}

}  // namespace

std::string io_error_at(fs::path const& path, int error_number) {
    return base::path_error(path, error_number);
}

// An existing path is an error too, so a copy never merges into a folder already there. Mode 0700
// keeps others out while it is being filled.
Result<void> create_copy_folder(fs::path const& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return fail(io_error_at(path, errno));
    return {};
}

// Judges a link by its text alone, without looking at what it leads to. An allowed target is
// relative, has any ".." pieces at the front, ends in a name and climbs no higher than the source
// root. For a link in root/a/b the depth is 2, so "../../c" is allowed and "../../../c" is not.
Result<std::optional<std::string>> internal_link_target(fs::path const& source_root, fs::path const& link) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (error) return fail(error.message());
    std::string const& text = target.native();
    // An absolute target would still point at the old place after the move. Doubled or trailing
    // slashes would give empty pieces, which the loop below would count as names.
    if (text.empty() || text.front() == '/' || text.back() == '/' || text.find("//") != std::string::npos) {
        return std::optional<std::string>();
    }
    std::size_t climbs = 0;
    std::size_t names = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string_view piece(text.data() + start, end - start);
        if (piece == ".") return std::optional<std::string>();
        if (piece == "..") {
            // In "a/../b" the piece "a" may itself be a link, so the text alone cannot tell where
            // ".." leads.
            if (names > 0) return std::optional<std::string>();
            ++climbs;
        } else {
            ++names;
        }
        start = end + 1;
    }
    // A target made only of ".." pieces names a folder above the link and is refused.
    if (names == 0) return std::optional<std::string>();
    fs::path folder = link.parent_path();
    if (!data_location::path_starts_with(folder, source_root)) return std::optional<std::string>();
    std::size_t depth = 0;
    for (auto const& part : folder.lexically_relative(source_root)) {
        // A link directly in the root has the relative folder ".", which must count as depth 0.
        if (part != ".") ++depth;
    }
    if (climbs > depth) return std::optional<std::string>();
    return std::optional<std::string>(text);
}

Result<std::array<std::uint8_t, 32>> sha256_file(fs::path const& path) {
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return fail(io_error_at(path, errno));
    base::Hasher hasher(base::DigestKind::Sha256);
    std::vector<std::uint8_t> block(k_block);
    while (true) {
        ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(io_error_at(path, errno));
        }
        if (got == 0) break;
        hasher.update(std::span<std::uint8_t const>(block.data(), static_cast<std::size_t>(got)));
    }
    auto digest = hasher.finish();
    std::array<std::uint8_t, 32> out{};
    // The smaller length bounds the copy on both sides.
    std::copy_n(digest.begin(), std::min(digest.size(), out.size()), out.begin());
    return out;
}

Result<void> copy_verified_tree(fs::path const& source_root, fs::path const& source, fs::path const& destination,
                                fs::path const& location_file, std::span<fs::path const> skips,
                                Reporter const& report, CopyHook const& before_verify) {
    CopyRun run{
        .source_root = source_root, .skips = skips, .bootstrap = {}, .report = report, .before_verify = before_verify};
    // A bootstrap path that cannot be resolved matches nothing.
    for (auto const& file : {location_file, location_file.parent_path() / "migration.lock",
                             location_file.parent_path() / "location.json.new"}) {
        // Resolved because the comparison goes by spelling.
        if (auto resolved = data_location::resolve_absolute_path(file)) run.bootstrap.push_back(*resolved);
    }
    // Skips are tested on the children of folders, so `source` itself is copied even if it is
    // listed.
    return copy_entry(source, destination, run);
}

}  // namespace varneth::relocation
