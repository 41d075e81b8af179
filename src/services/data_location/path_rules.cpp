/*
 * Decides which folders may hold data and where a move may go, by comparing paths name by name
 * after their links are resolved. Two resolvers feed the checks: one walks up from the full path
 * and accepts a link anywhere, the other walks down and refuses a link at the end.
 * `validate_roots` and `check_move_destination` resolve first and compare afterwards, because the
 * comparisons look at names alone and would miss two spellings of one folder. The file system is
 * read but not locked, so an answer holds for the moment of the call.
 */
#include "services/data_location/path_rules.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/files.hpp"

namespace varneth::data_location {

namespace {

// The components that name places: the root, then each name. Empty and `.` parts
// (trailing slashes, "/a/./b") name nothing and are dropped.
std::vector<fs::path> components_of(fs::path const& path) {
    std::vector<fs::path> parts;
    for (auto const& part : path) {
        // "/a/./b/" iterates as "/", "a", ".", "b" and an empty part; what stays is "/", "a", "b".
        if (part.empty() || part == ".") {
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

fs::path join(std::vector<fs::path> const& parts, std::size_t count) {
    fs::path joined;
    for (std::size_t i = 0; i < count; ++i) {
        joined /= parts[i];
    }
    return joined;
}

Result<void> check_absolute(fs::path const& path) {
    bool climbs = false;
    for (auto const& part : path) {
        // Compares whole components, so a name such as "a..b" passes.
        climbs = climbs || part == "..";
    }
    if (!path.is_absolute() || climbs) {
        return fail("Use an absolute path without '..': {}", path.string());
    }
    return {};
}

}  // namespace

bool path_starts_with(fs::path const& path, fs::path const& prefix) {
    auto whole = components_of(path);
    auto head = components_of(prefix);
    // A longer prefix cannot match, and leaving here keeps `whole[i]` in range below. For
    // /data/gamer and /data/game the sizes are equal and the third component differs.
    if (head.size() > whole.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (whole[i] != head[i]) {
            return false;
        }
    }
    return true;
}

bool paths_overlap(fs::path const& a, fs::path const& b) {
    return path_starts_with(a, b) || path_starts_with(b, a);
}

// Tries the whole path first and drops one name per round. With /r/link pointing to /r/real,
// "/r/link/new/x.json" fails twice with ENOENT, resolves at /r/link, and gets "new" and "x.json"
// back: /r/real/new/x.json. Another error, such as a file used as a folder, ends the walk.
Result<fs::path> resolve_absolute_path(fs::path const& path) {
    TRY(check_absolute(path));
    auto parts = components_of(path);
    // Walk up until an ancestor exists, then put the missing tail back as typed.
    for (std::size_t count = parts.size(); count > 0; --count) {
        fs::path ancestor = join(parts, count);
        auto canonical = base::canonical_path(ancestor);
        if (canonical) {
            for (std::size_t i = count; i < parts.size(); ++i) {
                *canonical /= parts[i];
            }
            return *canonical;
        }
        if (canonical.error() != ENOENT) {
            return fail(base::path_error(ancestor, canonical.error()));
        }
    }
    return path;
}

// Walks down from the root and swaps `built` for its canonical form after each existing name, so
// the next name is appended to a path free of links. Once a name is missing, it and the names
// below it are kept as typed.
Result<fs::path> resolve_root_path(fs::path const& path) {
    TRY(check_absolute(path));
    auto parts = components_of(path);
    fs::path built;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        built /= parts[i];
        struct stat info {};
        if (::lstat(built.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return fail(base::path_error(built, errno));
        }
        // `lstat` sees the link itself, and this test must come before `canonical_path`, which
        // would follow it. A trailing slash does not hide the link, since `components_of` has
        // dropped it.
        if (i + 1 == parts.size() && S_ISLNK(info.st_mode)) {
            return fail("Symbolic links and reparse points cannot be relocated: {}", built.string());
        }
        auto canonical = base::canonical_path(built);
        if (!canonical) {
            return fail(base::path_error(built, canonical.error()));
        }
        built = *canonical;
    }
    return built;
}

Result<Roots> validate_roots(Roots const& roots) {
    Roots resolved{
        .launcher = TRY(resolve_root_path(roots.launcher)),
        .game = TRY(resolve_root_path(roots.game)),
        .build = TRY(resolve_root_path(roots.build)),
    };
    for (auto const* root : {&resolved.launcher, &resolved.game, &resolved.build}) {
        struct stat info {};
        if (::stat(root->c_str(), &info) != 0) {
            // A root that does not exist yet is accepted; the overlap check below still covers it.
            if (errno == ENOENT) {
                continue;
            }
            return fail(base::path_error(*root, errno));
        }
        if (!S_ISDIR(info.st_mode)) {
            return fail("Data root must be a folder: {}", root->string());
        }
    }
    auto const& [launcher, game, build] = resolved;
    // Game must be apart from both others in either direction. Launcher and build may touch only
    // when build starts with launcher: /l with /l/native passes, /b/l with build /b is refused.
    bool overlap = path_starts_with(launcher, game) || path_starts_with(game, launcher) ||
                   path_starts_with(build, game) || path_starts_with(game, build) ||
                   (paths_overlap(launcher, build) && !path_starts_with(build, launcher));
    if (overlap) {
        return fail("Source data roots overlap; only a build folder inside/equal to launcher is supported");
    }
    return resolved;
}

Result<bool> is_empty_move_target(fs::path const& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return fail(base::system_error_text(error.value()));
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            return fail(base::system_error_text(error.value()));
        }
        // Looks at the entry without following links, so a link named `.relocation.lock` is not a
        // regular file and makes the folder count as occupied.
        auto status = entries->symlink_status(error);
        if (error) {
            return fail(base::system_error_text(error.value()));
        }
        std::string name = entries->path().filename().string();
        if (name == ".relocation.lock" && fs::is_regular_file(status)) {
            continue;
        }
        if (name.starts_with(".relocation-staging") && fs::is_directory(status)) {
            continue;
        }
        // The temporary of the marker a move writes before its renames: one left by a
        // move killed while writing it stands beside nothing but its staging folder.
        if (name.starts_with(".relocation-unfinished.") && name.ends_with(".tmp") && fs::is_regular_file(status)) {
            continue;
        }
        return false;
    }
    // A failed `increment` turns the iterator into the end iterator, which leaves the loop before
    // the check inside it runs. Without this one, a folder read halfway would be reported as
    // empty.
    if (error) {
        return fail(base::system_error_text(error.value()));
    }
    return true;
}

Result<bool> check_move_target_empty(fs::path const& folder) {
    auto empty = is_empty_move_target(folder);
    if (!empty) {
        return fail("{}: {}", folder.string(), empty.error());
    }
    return empty;
}

// The roots are compared as given, so the caller should pass them already resolved. Names and
// overlaps are judged before the folder's contents, which fixes the message a target gets when it
// breaks several rules.
Result<fs::path> check_move_destination(fs::path const& target, Roots const& roots,
                                        fs::path const& location_file) {
    fs::path resolved = TRY(resolve_root_path(target));
    for (auto const& part : resolved) {
        if (part.string().starts_with(".relocation-staging")) {
            return fail("Destination {} has a {} folder in its path; choose another folder",
                        resolved.string(), ".relocation-staging");
        }
    }
    // The file itself may not exist yet, hence the resolver that accepts a missing tail.
    fs::path const location = TRY(resolve_absolute_path(location_file));
    for (fs::path const* taken : {&roots.launcher, &roots.game, &roots.build, &location}) {
        if (paths_overlap(resolved, *taken)) {
            return fail("Destination {} overlaps existing data or its bootstrap {}", resolved.string(),
                        taken->string());
        }
    }
    struct stat info {};
    if (::stat(resolved.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return fail("Destination {} must be an empty folder", resolved.string());
        }
        auto empty = is_empty_move_target(resolved);
        if (!empty) {
            return fail("{}: {}", resolved.string(), empty.error());
        }
        if (!*empty) {
            return fail("Destination {} must be an empty folder", resolved.string());
        }
    }
    return resolved;
}

}  // namespace varneth::data_location
