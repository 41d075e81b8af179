#include "runs/relocation/verified_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "services/data_location/path_rules.hpp"

namespace varneth::relocation {

namespace {

constexpr std::size_t k_block = 64 * 1024;
// The copy's threads read and write in larger blocks: fewer calls for the same bytes.
constexpr std::size_t k_copy_block = 1 << 20;

// Files are copied in batches of about this many bytes (or files): each batch is copied
// on the workers, flushed, read back and compared, then reported in listing order. A
// batch bounds how long progress and a cancelled move wait, and how much the disk holds
// unflushed.
constexpr std::uint64_t k_batch_bytes = 256ull << 20;
constexpr std::size_t k_batch_files = 4096;

struct CopyRun {
    fs::path const& source_root;
    std::span<fs::path const> skips;
    std::vector<fs::path> bootstrap;
    Reporter const& report;
    CopyHook const& before_verify;
};

bool left_out(CopyRun const& run, fs::path const& path) {
    for (auto const& skip : run.skips) {
        if (skip == path) return true;
    }
    for (auto const& file : run.bootstrap) {
        if (file == path) return true;
    }
    return false;
}

// One regular file of the tree: where it goes, what it looked like when listed, and the
// outcome of its copy and of its verification.
struct FileJob {
    fs::path source;
    fs::path destination;
    struct stat first {};
    std::array<std::uint8_t, 32> source_digest{};
    Result<void> outcome{};
};

// A folder whose permission bits and flush wait until everything inside it is in.
struct FolderJob {
    fs::path destination;
    mode_t mode = 0;
};

// The tree as listed: folders and internal links are made while listing; files and the
// folders' last steps wait in listing order (folders after their entries). A listing
// failure ends the listing; it is the copy's failure unless a file listed before it fails.
struct Plan {
    std::vector<FileJob> files;
    std::vector<FolderJob> folders;
    std::optional<std::string> stopped;
};

std::size_t worker_count() {
    unsigned available = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(available == 0 ? 2 : available, 2, 8);
}

// Runs `job` on each index of [begin, end) on a few threads at once, each thread with
// one block buffer of its own for all its files.
template <class Job>
void on_workers(std::size_t begin, std::size_t end, Job const& job) {
    std::atomic<std::size_t> next{begin};
    auto work = [&] {
        std::vector<char> buffer;
        for (std::size_t at = next++; at < end; at = next++) {
            if (buffer.empty()) buffer.resize(k_copy_block);
            job(at, std::span<char>(buffer));
        }
    };
    std::size_t count = std::min(worker_count(), end - begin);
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back(work);
    work();
}

// Reads the open file `from` to its end through SHA-256 and, when `to` is open, writes
// every block read into it as well, so a copy and its source's digest cost one read.
Result<std::array<std::uint8_t, 32>> stream_digest(std::span<char> buffer, int from, fs::path const& from_path,
                                                   int to = -1, fs::path const& to_path = {}) {
    base::Hasher hasher(base::DigestKind::Sha256);
    while (true) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(base::path_error(from_path, errno));
        }
        if (got == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        for (ssize_t done = 0; to >= 0 && done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail(base::path_error(to_path, errno));
            }
            done += put;
        }
    }
    auto digest = hasher.finish();
    std::array<std::uint8_t, 32> out{};
    std::copy_n(digest.begin(), std::min(digest.size(), out.size()), out.begin());
    return out;
}

Result<void> copy_and_hash(FileJob& job, std::span<char> buffer) {
    base::UniqueFd from(::open(job.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!from) return fail(base::path_error(job.source, errno));
    auto to = TRY(base::create_new_file(job.destination, 0600));
    job.source_digest = TRY(stream_digest(buffer, from.get(), job.source, to.get(), job.destination));
    return {};
}

bool same_time(struct stat const& a, struct stat const& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The copy on disk (flushed here; after the batch's flush this costs little), read back
// and compared with the source's digest; the permission bits only once it matched.
Result<void> flush_and_verify(FileJob const& job, CopyRun const& run, std::span<char> buffer) {
    base::UniqueFd copy(::open(job.destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!copy) return fail(base::path_error(job.destination, errno));
    if (::fsync(copy.get()) != 0) return fail(base::path_error(job.destination, errno));
    if (run.before_verify) run.before_verify(job.source);
    auto copy_digest = TRY(stream_digest(buffer, copy.get(), job.destination));
    struct stat again {};
    if (::lstat(job.source.c_str(), &again) != 0) return fail(base::path_error(job.source, errno));
    if (S_ISLNK(again.st_mode)) {
        return fail("Symbolic links and reparse points cannot be relocated: {}", job.source.string());
    }
    // A source that changed explains a digest that differs: say so rather than blame
    // the copy, so the user stops the writer instead of suspecting the disk.
    if (again.st_size != job.first.st_size || !same_time(again, job.first)) {
        return fail("Source changed during copying: {}; stop all writers and retry", job.source.string());
    }
    if (job.source_digest != copy_digest) {
        return fail("Copy verification failed for {}", job.source.string());
    }
    // The bits come only now, so a copy that failed verification never looks finished.
    if (::fchmod(copy.get(), job.first.st_mode & 07777) != 0) return fail(base::path_error(job.destination, errno));
    return {};
}

Result<void> list_entry(fs::path const& source, fs::path const& destination, CopyRun const& run, Plan& plan);

Result<void> list_folder(fs::path const& source, fs::path const& destination, struct stat const& first,
                         CopyRun const& run, Plan& plan) {
    TRY(create_copy_folder(destination));
    std::vector<std::string> names;
    {
        DIR* folder = ::opendir(source.c_str());
        if (folder == nullptr) return fail(base::path_error(source, errno));
        while (true) {
            errno = 0;
            dirent* entry = ::readdir(folder);
            if (entry == nullptr) {
                int error = errno;
                ::closedir(folder);
                if (error != 0) return fail(base::path_error(source, error));
                break;
            }
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }
    for (auto const& name : names) {
        fs::path inner = source / name;
        if (left_out(run, inner)) continue;
        TRY(list_entry(inner, destination / name, run, plan));
    }
    plan.folders.push_back({destination, first.st_mode});
    return {};
}

Result<void> list_entry(fs::path const& source, fs::path const& destination, CopyRun const& run, Plan& plan) {
    struct stat first {};
    if (::lstat(source.c_str(), &first) != 0) {
        if (errno == ENOENT) return create_copy_folder(destination);
        return fail(base::path_error(source, errno));
    }
    if (S_ISLNK(first.st_mode)) {
        auto text = internal_link_target(run.source_root, source);
        if (!text) return fail("{}: {}", source.string(), text.error());
        if (!*text) return fail("Symbolic links and reparse points cannot be relocated: {}", source.string());
        if (::symlink((**text).c_str(), destination.c_str()) != 0) return fail(base::path_error(destination, errno));
        return {};
    }
    if (S_ISDIR(first.st_mode)) return list_folder(source, destination, first, run, plan);
    if (S_ISREG(first.st_mode)) {
        plan.files.push_back({.source = source, .destination = destination, .first = first});
        return {};
    }
    return fail("Unsupported special file: {}", source.string());
}

// Flushes the file system the copy lands on in one pass, so the per-file flushes after
// it find little left to write. Its failure is only a lost shortcut: each file's own
// flush still stands behind its verification.
void flush_destination(fs::path const& destination) {
    base::UniqueFd folder(::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!folder) folder = base::UniqueFd(::open(destination.parent_path().c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (folder) (void)::syncfs(folder.get());
}

// Lowers `first` to `at` unless it is lower already.
void lower_to(std::atomic<std::size_t>& first, std::size_t at) {
    std::size_t seen = first.load();
    while (at < seen && !first.compare_exchange_weak(seen, at)) {
    }
}

// Copies, flushes and verifies the files of [begin, end), then reports them in listing
// order. The first failure in listing order is the batch's: a failure spares only the
// files after it, so every file before it is still verified and reported first.
Result<void> copy_batch(std::vector<FileJob>& files, std::size_t begin, std::size_t end, fs::path const& destination,
                        CopyRun const& run) {
    std::atomic<std::size_t> first_failure{end};
    on_workers(begin, end, [&](std::size_t at, std::span<char> buffer) {
        if (at > first_failure) return;
        files[at].outcome = copy_and_hash(files[at], buffer);
        if (!files[at].outcome) lower_to(first_failure, at);
    });
    flush_destination(destination);
    std::size_t copied_end = first_failure;
    on_workers(begin, copied_end, [&](std::size_t at, std::span<char> buffer) {
        if (at > first_failure) return;
        files[at].outcome = flush_and_verify(files[at], run, buffer);
        if (!files[at].outcome) lower_to(first_failure, at);
    });
    for (std::size_t at = begin; at < first_failure; ++at) {
        TRY(run.report("Verified file"));
    }
    if (first_failure < end) return std::move(files[first_failure].outcome);
    return {};
}

}  // namespace


Result<void> create_copy_folder(fs::path const& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return fail(base::path_error(path, errno));
    return {};
}

Result<std::optional<std::string>> internal_link_target(fs::path const& source_root, fs::path const& link) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (error) return fail(error.message());
    std::string const& text = target.native();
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
            if (names > 0) return std::optional<std::string>();
            ++climbs;
        } else {
            ++names;
        }
        start = end + 1;
    }
    if (names == 0) return std::optional<std::string>();
    fs::path folder = link.parent_path();
    if (!data_location::path_starts_with(folder, source_root)) return std::optional<std::string>();
    std::size_t depth = 0;
    for (auto const& part : folder.lexically_relative(source_root)) {
        if (part != ".") ++depth;
    }
    if (climbs > depth) return std::optional<std::string>();
    return std::optional<std::string>(text);
}

Result<void> copy_verified_tree(fs::path const& source_root, fs::path const& source, fs::path const& destination,
                                fs::path const& location_file, std::span<fs::path const> skips,
                                Reporter const& report, CopyHook const& before_verify) {
    CopyRun run{
        .source_root = source_root, .skips = skips, .bootstrap = {}, .report = report, .before_verify = before_verify};
    // A bootstrap path that cannot be resolved matches nothing.
    for (auto const& file : {location_file, location_file.parent_path() / "migration.lock",
                             location_file.parent_path() / "location.json.new"}) {
        if (auto resolved = data_location::resolve_absolute_path(file)) run.bootstrap.push_back(*resolved);
    }
    Plan plan;
    if (auto listed = list_entry(source, destination, run, plan); !listed) plan.stopped = listed.error();
    for (std::size_t begin = 0; begin < plan.files.size();) {
        std::size_t end = begin;
        std::uint64_t bytes = 0;
        while (end < plan.files.size() && end - begin < k_batch_files && bytes < k_batch_bytes) {
            bytes += static_cast<std::uint64_t>(plan.files[end++].first.st_size);
        }
        TRY(copy_batch(plan.files, begin, end, destination, run));
        begin = end;
    }
    if (plan.stopped) return fail(std::move(*plan.stopped));
    // Every entry is in: the folders get their bits and are flushed, on the workers too.
    std::vector<Result<void>> finished(plan.folders.size());
    on_workers(0, plan.folders.size(), [&](std::size_t at, std::span<char>) {
        auto const& folder = plan.folders[at];
        if (::chmod(folder.destination.c_str(), folder.mode & 07777) != 0) {
            finished[at] = fail(base::path_error(folder.destination, errno));
            return;
        }
        finished[at] = base::sync_folder(folder.destination);
    });
    for (auto& outcome : finished) TRY(std::move(outcome));
    return {};
}

}  // namespace varneth::relocation
