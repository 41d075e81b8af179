/*
 * Finds the module files of a game crate and reads source files without leaving the source root.
 * Two checks work together: a textual one on the path's components, and one by the kernel while
 * the file is opened, which also covers symbolic links. A caller with a full path goes through
 * read_path_beneath, which makes it relative, applies the textual check and hands it to
 * read_beneath; read_beneath itself relies on the opening step alone.
 */
#include "mod_api_gen/source/game_source.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

// Modules are walked from the crate's library file, with the folder of that file as the base, so a
// library file in an unusual place still works.
Result<std::vector<mod_source::WalkedModule>> crate_module_tree(fs::path const& root, std::string_view crate_name) {
    auto located = TRY(locate_game_crate(root, crate_name));
    return mod_source::walk_crate_modules(std::string(crate_name), located.library_file,
                                          located.library_file.parent_path(), mod_source::CfgGated::Skip);
}

// Compares whole components from the end: `a/src/game.rs` ends with `src/game.rs`, but
// `a/mysrc/game.rs` doesn't. An empty suffix matches nothing.
bool path_ends_with(fs::path const& path, fs::path const& suffix) {
    std::vector<fs::path> whole(path.begin(), path.end());
    std::vector<fs::path> tail(suffix.begin(), suffix.end());
    if (tail.empty() || tail.size() > whole.size()) {
        return false;
    }
    return std::equal(tail.rbegin(), tail.rend(), whole.rbegin());
}

bool is_plain_source_path(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    bool first = true;
    // The `<=` lets a trailing slash yield one last empty part, which is accepted, as is the empty
    // part in `a//b`. For `a/../b` the parts are `a` and `..`, and the second refuses the path.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(start, end - start);
        // `a/./b` has no `.` component for the path reader; a leading `.` is one.
        if (part == ".." || (part == "." && first) || part.find('\0') != std::string_view::npos) {
            return false;
        }
        first = false;
        start = end + 1;
    }
    return true;
}

namespace {

int open_below(int folder, char const* relative) {
    // Zeroed as a whole, because the kernel rejects a call with unknown fields set.
    struct open_how how {};
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Links are still followed as long as they stay below the folder.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, folder, relative, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) {
        return static_cast<int>(fd);
    }
    // Without openat2 the listed paths are plain names (checked before any read), so
    // the only way out is a link: refuse every link on the way.
    std::string rest(relative);
    // Works on a duplicate, since the loop closes `current` at every step and the caller keeps its
    // own `folder`.
    int current = ::dup(folder);
    std::size_t start = 0;
    while (current >= 0) {
        auto end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Folders on the way are opened just as handles to continue from; the last part is opened
        // for reading.
        int flags = O_NOFOLLOW | O_CLOEXEC | (end == std::string::npos ? O_RDONLY | O_NOCTTY | O_NONBLOCK : O_PATH | O_DIRECTORY);
        int next = part.empty() || part == "." ? ::dup(current) : ::openat(current, part.c_str(), flags);
        int saved = errno;
        ::close(current);
        // close may change errno, and the caller words its failure from the value openat left.
        errno = saved;
        current = next;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return current;
}

}  // namespace

Result<std::string> read_beneath(fs::path const& root, std::string_view relative) {
    base::UniqueFd folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return fail(base::system_error_text(errno));
    }
    std::string name(relative);
    base::UniqueFd file(open_below(folder.get(), name.c_str()));
    if (!file) {
        // EXDEV is how openat2 reports a path that leaves the folder; ELOOP stands for a refused
        // link, or for too many of them.
        if (errno == EXDEV || errno == ELOOP) {
            return fail("it leads out of the game's source");
        }
        return fail(base::system_error_text(errno));
    }
    return base::read_open_file(std::move(file), fs::path(name), base::k_whole_file_limit, FailureText::ReasonOnly);
}

Result<std::string> read_path_beneath(fs::path const& root, fs::path const& path) {
    // Both sides are normalised first, so `root/a/../b` becomes `b`. A path outside the root comes
    // out with a leading `..`, the root itself as `.`, and paths that can't be related as empty;
    // the test below refuses all three.
    fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || !is_plain_source_path(relative.generic_string())) {
        return fail("it leads out of the game's source");
    }
    return read_beneath(root, relative.generic_string());
}

}  // namespace varneth::mod_api_gen
