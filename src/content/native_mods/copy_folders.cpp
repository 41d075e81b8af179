/*
 * Makes one folder tree a copy of another while touching as few files as possible. mirror_folder
 * drives it: it lists both trees as sorted relative paths, compares file contents, hands differing
 * files to clone_or_copy_file, then deletes what the source no longer has. The sorted order is
 * shared state of a kind, because the deletion step looks names up by binary search. Both listings
 * finish before the first write, so a link or special file found in either tree fails the call
 * with the destination unchanged.
 */
#include "content/native_mods/copy_folders.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

// Walks depth first and appends to the caller's list, leaving the order to sorted_folder_files.
// The root is passed down unchanged so that names stay relative to the top: with root /s, the file
// /s/a/one.txt is stored as "a/one.txt". Empty folders leave no trace in the list.
Result<void> collect_tree_files(fs::path const& root, fs::path const& folder,
                     std::vector<std::pair<std::string, fs::path>>& files) {
    for (auto const& entry : TRY(folder_entries(folder))) {
        std::error_code error;
        // Asks about the entry itself, not what a link points to, so a link to a folder is refused
        // instead of entered and can't cause an endless walk. If the status can't be read, none of
        // the three tests match and the entry ends as an unsupported type.
        auto status = fs::symlink_status(entry, error);
        if (fs::is_symlink(status)) {
            return fail("{} is a link: copy the file instead.", entry.string());
        }
        if (fs::is_directory(status)) {
            TRY(collect_tree_files(root, entry, files));
        } else if (fs::is_regular_file(status)) {
            files.emplace_back(fs::relative(entry, root).generic_string(), entry);
        } else {
            return fail("{}: unsupported file type", entry.string());
        }
    }
    return {};
}

}  // namespace

Result<std::vector<fs::path>> folder_entries(fs::path const& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    // Checked after the loop because an error ends the loop early too; a partly read listing is
    // thus never returned as complete.
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return entries;
}

Result<std::vector<std::pair<std::string, fs::path>>> sorted_folder_files(fs::path const& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    TRY(collect_tree_files(folder, folder, files));
    // Orders by the whole path's bytes, not folder by folder: "a-b" comes before "a/x" because '-'
    // is less than '/'. mirror_folder's binary search depends on this same order.
    std::ranges::stable_sort(files, {}, &std::pair<std::string, fs::path>::first);
    return files;
}

Result<void> clone_or_copy_file(fs::path const& from, fs::path const& to) {
    // O_NOFOLLOW makes the open fail if the last path part has become a link since the tree was
    // listed.
    base::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) {
        return fail(base::system_error_text(errno));
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        return fail(base::system_error_text(errno));
    }
    // An existing target is emptied here, so a failure further down leaves it incomplete.
    base::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (out.get() < 0) {
        return fail(base::system_error_text(errno));
    }
    // Whatever the reason for a failed clone, the byte copy takes over. The clone call moves
    // neither file position, so reading and writing start at byte 0.
    if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
        // No shared blocks on this file system: the bytes themselves.
        char buffer[65536];
        while (true) {
            auto got = ::read(in.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return fail(base::system_error_text(errno));
            }
            if (got == 0) {
                break;
            }
            // Writes just the bytes this read returned: a 70,000-byte file read in full chunks
            // goes out as 65,536 and then 4,464 bytes.
            TRY(base::write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(got))));
        }
    }
    // The mask drops the file type and keeps the permission bits, so 0100755 becomes 0755. Unlike
    // the mode given to open, this one isn't narrowed by the umask.
    if (::fchmod(out.get(), info.st_mode & 07777) != 0) {
        return fail(base::system_error_text(errno));
    }
    return {};
}

Result<void> mirror_folder(fs::path const& source, fs::path const& destination) {
    auto files = TRY(sorted_folder_files(source));
    std::vector<std::pair<std::string, fs::path>> present;
    std::error_code error;
    // A destination that doesn't exist yet leaves the list empty, so there is nothing to delete
    // later.
    if (fs::is_directory(fs::symlink_status(destination, error))) {
        present = TRY(sorted_folder_files(destination));
    }
    for (auto const& [relative, path] : files) {
        auto target = destination / relative;
        auto theirs = base::read_whole_file(path, UINT64_MAX);
        if (!theirs) {
            // A source file that can't be read must not leave a copy that merely lacks it.
            return fail(theirs.error());
        }
        auto ours = base::read_whole_file(target, UINT64_MAX);
        // A target that can't be read, a missing one included, counts as different. Equal files
        // are skipped before any write, which keeps their modification time.
        if (ours && *theirs == *ours) {
            continue;
        }
        fs::create_directories(target.parent_path(), error);
        if (error) {
            return fail(error.message());
        }
        if (auto copied = clone_or_copy_file(path, target); !copied) {
            return fail("{}: {}", target.string(), copied.error());
        }
        fs::last_write_time(target, fs::file_time_type::clock::now(), error);
        if (error) {
            return fail("{}: {}", target.string(), error.message());
        }
    }
    for (auto const& [relative, path] : present) {
        // With "a/one.txt" and "a/three.txt" in the source, a "two.txt" in the destination isn't
        // found and goes.
        auto kept = std::ranges::binary_search(files, relative, {}, &std::pair<std::string, fs::path>::first);
        if (!kept) {
            fs::remove(path, error);
        }
    }
    return {};
}

}  // namespace varneth::native_mods
