/*
 * Deletes one file or folder while holding two exclusive locks, first the publication lock and
 * then the record of the guarded folder. Handles carry the work: the parent's handle serves the
 * rename and the deletion, and the guarded folder's handle serves the record, the identity check
 * and the caller's check. Each refusal before the `.installed` step leaves the entry as it was.
 * Errors pass through small helpers into one error type that names the lock that failed.
 */
#include "mod_package/holder/guarded_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/tree_removal.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;

namespace {

using Step = GuardedRemovalError::Step;

// Fills `record` and leaves `refusal` empty; a refusal by the in-use check does the reverse, so
// callers can tell the two apart.
tl::unexpected<GuardedRemovalError> record_failure(RecordError error, Step step = Step::Other) {
    return tl::unexpected(GuardedRemovalError{step, std::move(error), {}});
}

tl::unexpected<GuardedRemovalError> io_failure(int error_number) {
    return record_failure(record_error_from_io(error_number));
}

tl::unexpected<GuardedRemovalError> bad_path(fs::path const& path) {
    return record_failure(RecordError{RecordError::Kind::BadPath, path.string(), 0});
}

std::atomic<std::uint64_t> s_trash_counter{0};

}  // namespace

// `fetch_add` returns the value before the increment, so process 4321 gets ".trash-4321-0" and
// then ".trash-4321-1", and two threads can't draw the same number.
std::string next_trash_name() {
    return ".trash-" + std::to_string(::getpid()) + "-" + std::to_string(s_trash_counter.fetch_add(1));
}

Result<void, GuardedRemovalError> remove_guarded(RunRoot const& root, fs::path const& path,
                                                 InUseCheck const& in_use_check) {
    // The entry is renamed by its last name inside its parent, so that name must be the
    // entry's own: "x/.", "x/.." or "x/" would name x's parent's child or x's own child.
    auto last = path.filename();
    // A bare "v1" has no parent to open, and the parent of "/" is "/" itself, so both are refused
    // along with the odd endings.
    if (!path.has_parent_path() || path.parent_path() == path || last.empty() || last == "." || last == "..") {
        return bad_path(path);
    }
    auto parent = open_dir_handle(path.parent_path());
    if (!parent) {
        return record_failure(parent.error());
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return io_failure(errno);
    }
    // `lstat` describes a link itself and not its target, so a link to a folder gives false here
    // and is looked up as a file, without being followed.
    bool is_folder = S_ISDIR(status.st_mode);
    auto entry = entry_metadata_no_follow(path, is_folder ? EntryWanted::Folder : EntryWanted::File);
    if (!entry) {
        return record_failure(entry.error());
    }
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) {
        return io_failure(error.value());
    }
    // A folder "/d/versions/v1" is guarded by its own record, while the file
    // "/d/versions/loose.txt" is guarded by that of "/d/versions".
    fs::path guarded = is_folder ? canonical : canonical.parent_path();
    if (guarded.empty()) {
        return bad_path(canonical);
    }
    auto publication = open_publication(root, base::LockMode::Exclusive);
    if (!publication) {
        return record_failure(publication.error(), Step::Publication);
    }
    auto folder = open_dir_handle(guarded);
    if (!folder) {
        return record_failure(folder.error());
    }
    auto record = open_path_record(root, folder->get(), base::LockMode::Exclusive);
    if (!record) {
        return record_failure(record.error(), Step::Record);
    }
    // The folder locked must be the folder at the path: one swapped in between the
    // look and the lock is refused.
    {
        auto again = open_dir_handle(guarded);
        if (!again) {
            return record_failure(again.error());
        }
        struct stat first {};
        struct stat second {};
        if (::fstat(folder->get(), &first) != 0 || ::fstat(again->get(), &second) != 0) {
            return io_failure(errno);
        }
        // An inode number is unique only within its device, so both must match.
        if (first.st_dev != second.st_dev || first.st_ino != second.st_ino) {
            return bad_path(canonical);
        }
    }
    if (auto allowed = in_use_check(folder->get(), is_folder); !allowed) {
        return tl::unexpected(GuardedRemovalError{Step::Other, std::nullopt, allowed.error()});
    }
    std::string name = canonical.filename().string();
    if (name.empty()) {
        return bad_path(canonical);
    }
    if (is_folder) {
        // A missing marker is no error: the folder may never have been completed, or an earlier
        // removal may have stopped after this step.
        if (::unlinkat(folder->get(), ".installed", 0) != 0 && errno != ENOENT) {
            return io_failure(errno);
        }
        folder->reset();
    }
    std::string trash = next_trash_name();
    // Renaming inside one parent is a single step, so the old name disappears at once even if the
    // deletion below fails halfway.
    if (::renameat(parent->get(), name.c_str(), parent->get(), trash.c_str()) != 0) {
        return io_failure(errno);
    }
    if (auto removed = base::remove_tree_at(parent->get(), trash, path.parent_path() / trash); !removed) {
        // EIO stands in when errno is 0, so a failure never carries the number that means success.
        return io_failure(errno != 0 ? errno : EIO);
    }
    // For a file the record belongs to the parent folder, which stays, so only a folder's record
    // is dropped.
    if (is_folder) {
        if (auto dropped = remove_path_record(std::move(*record)); !dropped) {
            return record_failure(dropped.error());
        }
    }
    return {};
}

}  // namespace varneth::mod_package::holder
