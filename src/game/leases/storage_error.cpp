/*
 * Builds the refusals of storage work, words them for the user and writes last-used marks without
 * following links. native_cache_error_text picks a sentence by kind and passes the two kinds that
 * depend on a path to helpers, whose advice changes when the path is at or above the launcher's
 * data folder and when an environment variable sets the roots. touch_last_used checks its path
 * first and then reaches the mark's folder through open_folder_beneath_root, which opens one part
 * at a time. Two process-wide flags choose between openat2 and the plain openat walk.
 */
#include "game/leases/storage_error.hpp"

#include <errno.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;

namespace {

// True when `path` is the launcher's data folder or one of the folders above it.
bool at_or_above_launcher_home(fs::path const& path) {
    // The arguments are deliberately this way round: the question is whether home lies inside
    // `path`. With home "/data/launcher", "/data" gives true and "/data/launcher/versions" gives
    // false. Both sides are normalised as text only, so a link is compared by its own name and not
    // by its target.
    auto home = fs::absolute(data_location::launcher_home()).lexically_normal();
    return lies_inside(home, fs::absolute(path).lexically_normal());
}

std::string tr_text(std::string_view text) {
    return std::string(i18n::tr(text));
}

// Either variable is enough to choose the advice about a variable over the one about Settings.
bool roots_set_by_variable() {
    return data_location::launcher_home_variable() || data_location::varneth_home_variable();
}

}  // namespace

NativeCacheError from_record_error(mod_package::holder::RecordError const& error) {
    using Kind = mod_package::holder::RecordError::Kind;
    // The kinds are mapped one by one with no default, so a compiler can warn when a new kind is
    // added. Io leaves the switch for the return below it.
    switch (error.kind) {
        case Kind::Locked:
            return NativeCacheError::busy();
        case Kind::UnsupportedFileSystem:
            return {.kind = NativeCacheError::Kind::UnsupportedFileSystem};
        case Kind::BadPath:
            return {.kind = NativeCacheError::Kind::UnexpectedEntry, .path = fs::path(error.path)};
        case Kind::Io:
            break;
    }
    return NativeCacheError::io(base::system_error_text(error.error_number));
}

// Adding a path twice is not neutral: an Io text gets a second prefix in front of the first, while
// an unsupported file system keeps the path it got first.
NativeCacheError error_with_path(fs::path const& path, NativeCacheError error) {
    if (error.kind == NativeCacheError::Kind::Io) {
        error.text = data_location::simplify_canonical_path(path).string() + ": " + error.text;
    } else if (error.kind == NativeCacheError::Kind::UnsupportedFileSystem && !error.path) {
        error.path = path;
    }
    return error;
}

std::string unsupported_filesystem_text(std::optional<fs::path> const& folder) {
    if (!folder) {
        return tr_text("A folder Varneth uses is on a file system it doesn't support. Keep the launcher's data and "
                        "game folders on a local drive.");
    }
    auto shown = folder->string();
    // Advice about moving the data only helps when the launcher's own data folder is affected; any
    // other folder gets the plain sentence at the end.
    if (at_or_above_launcher_home(*folder)) {
        if (roots_set_by_variable()) {
            return i18n::tr_with("Varneth can't use {folder}: its file system isn't supported. Set "
                                 "{variable} to a folder on a local drive.",
                                 {{"variable", data_location::k_launcher_home_variable}, {"folder", shown}});
        }
        return i18n::tr_with("Varneth can't use {folder}: its file system isn't supported. Move the launcher's data "
                             "to a local drive in Settings > About > Data folder.",
                             {{"folder", shown}});
    }
    return i18n::tr_with("Varneth can't use {folder}: its file system isn't supported. It must be on a local drive.",
                         {{"folder", shown}});
}

std::string unsafe_path_text(fs::path const& path) {
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing. A path that can't be examined
    // counts as no link and gets the general refusal.
    bool link = fs::is_symlink(fs::symlink_status(path, error));
    // Only a link that is the data folder, or a folder above it, gets repair advice. A link
    // elsewhere gets the general refusal, even when it points at the data folder.
    if (link && at_or_above_launcher_home(path)) {
        if (roots_set_by_variable()) {
            return i18n::tr_with("{folder} is a link. Set {variable} to the real folder.",
                                 {{"variable", data_location::k_launcher_home_variable}, {"folder", path.string()}});
        }
        return i18n::tr_with("{folder} is a link. In Settings > About > Data folder, choose Use real folder. Your "
                             "files stay in place.",
                             {{"folder", path.string()}});
    }
    return i18n::tr_with("Refusing native cache cleanup at an unexpected file or link: {path}",
                         {{"path", path.string()}});
}

std::string native_cache_error_text(NativeCacheError const& error) {
    using Kind = NativeCacheError::Kind;
    // `text` means something different per kind: the build for SuppliesBuild, the names for
    // VersionInUse and the system error for Io. Whoever creates the error has to fill it to match.
    switch (error.kind) {
        case Kind::Busy:
            return tr_text("A native build or cache cleanup is running. Try again when it finishes.");
        case Kind::LeaseUnknown:
            return tr_text("An older game build can use this cache without runtime leases.");
        case Kind::OutputsUnproven:
            return tr_text(
                "Native compilation outputs were kept because their executable completeness cannot be proven.");
        case Kind::UnsupportedFileSystem:
            return unsupported_filesystem_text(error.path);
        case Kind::UnexpectedEntry:
            return unsafe_path_text(error.path.value_or(fs::path()));
        case Kind::SuppliesBuild:
            return i18n::tr_with("This version supplies resources to native build {build}. Remove that build first.",
                                 {{"build", error.text}});
        case Kind::VersionInUse:
            return i18n::tr_with("In use by {names}. Pick another version for it first.", {{"names", error.text}});
        case Kind::Io:
            break;
    }
    return i18n::tr_with("Could not access the native build cache: {error}", {{"error", error.text}});
}

bool lies_inside(fs::path const& path, fs::path const& folder) {
    // Comparing whole parts keeps "/a/bc" out of "/a/b", which a string prefix test would let in.
    // `end` is the first part of `folder` that `path` doesn't match, so reaching the folder's end
    // means inside or equal. Nothing is resolved here: callers must normalise "..", and an empty
    // `folder` contains every path.
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing "/" of the folder is an empty last part.
    return end == folder.end() || (std::next(end) == folder.end() && end->empty());
}

StorageResult<fs::path> real_path(fs::path const& path) {
    auto found = base::canonical_path(path);
    if (!found) {
        return tl::unexpected(error_with_path(path, NativeCacheError::io(base::system_error_text(found.error()))));
    }
    return *found;
}

namespace {

// Set by tests: answer as a kernel without openat2 would.
std::atomic<bool> s_pretend_no_openat2{false};
// Learnt at the first ENOSYS and kept for the process.
std::atomic<bool> s_no_openat2{false};

// One folder below `parent`: resolved beneath it, with no link, "..", absolute link or
// special link on the way; without openat2, a folder that is not a link.
Result<base::UniqueFd, int> open_child_folder(int parent, std::string const& name) {
    // The test switch is kept apart from the learnt answer, so turning it off brings openat2 back
    // unless the kernel has really reported ENOSYS.
    if (!s_pretend_no_openat2.load() && !s_no_openat2.load()) {
        // The braces zero the whole struct: openat2 rejects a non-zero mode when no file is being
        // created.
        struct open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how);
        if (fd >= 0) {
            return base::UniqueFd(static_cast<int>(fd));
        }
        // Only a missing system call leads to the fallback. Any other error, such as a refused
        // link, is the answer; retrying it with openat would get round the stricter check.
        if (errno != ENOSYS) {
            return tl::unexpected(errno);
        }
        s_no_openat2.store(true);
    }
    // O_NOFOLLOW guards only the last part of a name, so a "/" could hide a link in the middle and
    // ".." would climb out. EXDEV is also what openat2 reports for a path that leaves its starting
    // folder.
    if (name == ".." || name.find('/') != std::string::npos) {
        return tl::unexpected(EXDEV);
    }
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return tl::unexpected(errno);
    }
    return base::UniqueFd(fd);
}

}  // namespace

void pretend_no_openat2_for_tests(bool pretend) { s_pretend_no_openat2.store(pretend); }

Result<base::UniqueFd, int> open_folder_beneath_root(fs::path const& folder) {
    // The walk starts at "/", so a relative path would silently name a different folder.
    if (!folder.is_absolute()) {
        return tl::unexpected(EINVAL);
    }
    base::UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        return tl::unexpected(errno);
    }
    // For "/a/b" this opens "a" below "/" and then "b" below "a". For "/" itself the loop opens
    // nothing and the root handle is returned. A ".." part is not skipped here, so
    // open_child_folder refuses it.
    for (auto const& part : folder.relative_path()) {
        if (part.empty() || part == ".") {
            continue;
        }
        auto next = open_child_folder(current.get(), part.string());
        if (!next) {
            return tl::unexpected(next.error());
        }
        current = std::move(*next);
    }
    return current;
}

StorageResult<void> touch_last_used(fs::path const& path) {
    struct stat info;
    // lstat looks at the entry itself and not at a link's target. ENOENT counts as success, so a
    // cache entry that is already gone is no error for the caller.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return tl::unexpected(error_with_path(path, NativeCacheError::io(base::system_error_text(errno))));
    }
    auto canonical = base::canonical_path(path);
    if (!canonical) {
        return tl::unexpected(error_with_path(path, NativeCacheError::io(base::system_error_text(canonical.error()))));
    }
    // Any difference from the canonical form is refused. This catches a link at the end or on the
    // way, and also a path that is relative or contains "..".
    if (*canonical != path) {
        return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = path});
    }
    bool folder = S_ISDIR(info.st_mode);
    // Only a cache folder or file carries a mark: a device, a FIFO or a socket is refused.
    if (!folder && !S_ISREG(info.st_mode)) {
        return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = path});
    }
    if (!folder && (!path.has_filename() || !path.has_parent_path())) {
        return tl::unexpected(NativeCacheError{.kind = NativeCacheError::Kind::UnexpectedEntry, .path = path});
    }
    fs::path mark_folder = folder ? path : path.parent_path();
    // The folder "/c/x" gets "/c/x/.last-used", and the file "/c/entry.bin" gets
    // "/c/.entry.bin.last-used" beside it.
    std::string mark_name = folder ? std::string(".last-used") : "." + path.filename().string() + ".last-used";
    fs::path mark = mark_folder / mark_name;
    // Each folder is opened below the one before, from the root, so a folder swapped
    // for a link after the check above can't carry the mark anywhere else.
    auto opened = open_folder_beneath_root(mark_folder);
    if (!opened) {
        return tl::unexpected(error_with_path(mark_folder, NativeCacheError::io(base::system_error_text(opened.error()))));
    }
    // The name is looked up below the opened folder, and O_NOFOLLOW refuses a link in the mark's
    // own place. O_NONBLOCK keeps the open from hanging when a FIFO without a reader sits there.
    base::UniqueFd fd(::openat(opened->get(), mark_name.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd) {
        return tl::unexpected(error_with_path(mark, NativeCacheError::io(base::system_error_text(errno))));
    }
    // A null time pointer sets both access and modification time to now. It acts on the open
    // descriptor, so no path is looked up again.
    if (::futimens(fd.get(), nullptr) != 0) {
        return tl::unexpected(error_with_path(mark, NativeCacheError::io(base::system_error_text(errno))));
    }
    return {};
}

}  // namespace varneth::leases
