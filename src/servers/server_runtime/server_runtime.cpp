/*
 * Builds a private copy of a server release in a runtime folder, makes it the one in use, and
 * brings in the prepared game files of one game version. The entry point checks both names, stages
 * a release only while `current` leads nowhere, marks the release in use, then refreshes the game
 * files whether or not anything was staged. Both copies are filled under a side name in the same
 * parent folder as the final name, so a rename can put them in place. Errors travel up as text;
 * those of cleanup are dropped.
 */
#include "servers/server_runtime/server_runtime.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/file_copy.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "servers/hosted_servers/server_folders.hpp"

namespace varneth::server_runtime {

namespace fs = std::filesystem;

namespace {

void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Version names and game versions become folder names here; the game version comes
// from a file of the release, so both are held to one plain name.
Result<void> check_plain_name(std::string const& name) {
    // A name the parser does not give back unchanged is turned away, and the slash test leaves a
    // single path component, so `a/b` fails even if it parses.
    auto parsed = base::RelativePath::parse(name);
    if (!parsed || parsed->text() != name || name.empty() || name.find('/') != std::string::npos) {
        return fail("\"{}\" is not a plain folder name", name);
    }
    return {};
}

// Compares path text only, so both arguments must already be canonical. For the folder `/r/v`,
// `/r/v/a` gives `a` and is inside, while `/r/x` gives `../x` and is not.
bool inside(fs::path const& path, fs::path const& folder) {
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// One top-level entry of the release: folders through `copy_tree`, anything else as
// a plain file copy, which follows a link; a link that leads out of the source is
// skipped, so a release cannot pull files from elsewhere into the server's copy.
Result<void> copy_top_entry(fs::path const& entry, fs::path const& canonical_source, fs::path const& destination) {
    std::error_code error;
    // The link itself is examined, not its target; otherwise a link to a folder would take the
    // directory branch and miss the check below.
    auto status = fs::symlink_status(entry, error);
    if (error) {
        return fail("{}: {}", entry.string(), error.message());
    }
    if (fs::is_directory(status)) {
        return hosted_servers::copy_tree(entry, destination);
    }
    auto from = entry;
    if (fs::is_symlink(status)) {
        // A link that cannot be resolved is skipped as well, without failing the whole copy.
        auto target = base::canonical_path(entry);
        if (!target || !inside(*target, canonical_source)) {
            return {};
        }
        from = *target;
        if (fs::is_directory(from, error)) {
            return hosted_servers::copy_tree(from, destination);
        }
    }
    if (auto copied = base::copy_file_replacing(from, destination); !copied) {
        return fail(std::move(copied.error().text));
    }
    return {};
}

Result<void> copy_release(fs::path const& source, fs::path const& staging) {
    remove_quietly(staging);
    TRY(base::create_folders(staging));
    // Link targets are compared in resolved form, so the source must be resolved too, in case it
    // is itself reached through a link.
    auto canonical_source = base::canonical_path(source);
    if (!canonical_source) {
        return fail(base::path_error(source, canonical_source.error()));
    }
    auto names = base::utf8_entry_names(source);
    if (!names) {
        return fail(base::path_error(source, names.error()));
    }
    for (auto const& name : *names) {
        // The first two are made anew in the runtime, by stage_release and
        // ensure_installed_marker.
        if (name == ".local" || name == ".installed" || name == "Varneth.app") {
            continue;
        }
        TRY(copy_top_entry(source / name, *canonical_source, staging / name));
    }
    return {};
}

Result<void> stage_release(fs::path const& runtime_root, fs::path const& source, std::string const& version,
                           fs::path const& release) {
    struct stat info;
    // A regular `varneth-server` is the sign of a finished release: when it is there, the copy is
    // skipped and only the links are seen to.
    bool has_server = ::stat((release / "varneth-server").c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!has_server) {
        auto staging = runtime_root / "releases" / ("." + version + ".copying");
        if (auto copied = copy_release(source, staging); !copied) {
            // A failed copy leaves no half release behind; the next call would clear it anyway.
            remove_quietly(staging);
            return fail("copying {}: {}", version, copied.error());
        }
        // A rename cannot replace a folder that has entries, so a remnant under the final name has
        // to go first.
        remove_quietly(release);
        if (::rename(staging.c_str(), release.c_str()) != 0) {
            return fail(base::system_error_text(errno));
        }
    }
    auto local = release / ".local";
    // EEXIST is normal here when the release was kept from an earlier run.
    if (::mkdir(local.c_str(), 0777) != 0 && errno != EEXIST) {
        return fail(base::system_error_text(errno));
    }
    auto client_link = local / "varneth-client";
    if (::lstat(client_link.c_str(), &info) != 0) {
        auto shared = runtime_root / "game-files" / "varneth-client";
        TRY(base::create_folders(shared, FailureText::ReasonOnly));
        TRY(hosted_servers::switch_symlink(client_link, shared));
    }
    // This must stay the last step: once `current` resolves, later calls no longer come here, so
    // the release and its client link have to be ready.
    return hosted_servers::switch_symlink(runtime_root / "current", release);
}

Result<void> refresh_game_files(fs::path const& runtime_root, fs::path const& source, std::string const& game_version) {
    auto from = source / ".local" / "varneth-client" / game_version;
    auto shared = runtime_root / "game-files" / "varneth-client";
    auto destination = shared / game_version;
    // For 26.3 the side names are `26.copying` and `26.old`. 1.21.4 and 1.21.5 share theirs, so
    // two refreshes must not overlap.
    auto staging = shared / sibling_name(game_version, "copying");
    auto old_copy = shared / sibling_name(game_version, "old");
    remove_quietly(staging);
    if (auto copied = hosted_servers::copy_tree(from, staging); !copied) {
        remove_quietly(staging);
        return fail("copying the game files: {}", copied.error());
    }
    remove_quietly(old_copy);
    struct stat info;
    // The present copy is moved aside only after the new one is complete, so a failed copy leaves
    // it untouched.
    if (::stat(destination.c_str(), &info) == 0) {
        if (::rename(destination.c_str(), old_copy.c_str()) != 0) {
            return fail(base::system_error_text(errno));
        }
    }
    if (::rename(staging.c_str(), destination.c_str()) != 0) {
        return fail(base::system_error_text(errno));
    }
    remove_quietly(old_copy);
    return {};
}

}  // namespace

Result<void> ensure_installed_marker(fs::path const& folder) {
    auto marker = folder / ".installed";
    struct stat info;
    if (::lstat(marker.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode) && info.st_size == 0) {
            return {};
        }
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            return fail("{} is not a regular file", marker.string());
        }
        // A rename over the entry replaces a link itself, never what it points to.
        return base::write_file_atomic(marker, "", {.sync_folder = base::SyncFolder::No});
    }
    // Only a missing entry leads on to creation; any other lstat error is reported.
    if (errno != ENOENT) {
        return fail(base::path_error(marker, errno));
    }
    // O_EXCL makes creation fail if an entry, even a link, appeared since the lstat, so nothing
    // existing is opened.
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) {
        return fail(base::path_error(marker, errno));
    }
    // Losing that race is fine if the other process left just what was wanted.
    if (::lstat(marker.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) {
        return fail("{} is not an empty regular file", marker.string());
    }
    return {};
}

std::string sibling_name(std::string_view name, std::string_view extension) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(name) + "." + std::string(extension);
    }
    // Keeps the dot: in `1.21.4` it is at index 4, so `1.21.` is joined with `copying`.
    return std::string(name.substr(0, dot + 1)) + std::string(extension);
}

Result<void> install_server_programs(fs::path const& runtime_root, fs::path const& source, std::string const& version,
                                  std::string const& game_version, fs::path const& game_files_source) {
    TRY(check_plain_name(version));
    TRY(check_plain_name(game_version));
    TRY(base::create_folders(runtime_root / "releases"));
    auto release = runtime_root / "releases" / version;
    auto current = runtime_root / "current";
    struct stat info;
    // stat follows the link, so a `current` whose target is gone counts as missing and is staged
    // again.
    if (::stat(current.c_str(), &info) != 0) {
        TRY(stage_release(runtime_root, source, version, release));
    }
    // The marker goes to the release `current` resolves to, which may be a different one than
    // `version`.
    auto in_use = base::canonical_path(current);
    TRY(ensure_installed_marker(in_use ? *in_use : release));
    return refresh_game_files(runtime_root, game_files_source, game_version);
}

}  // namespace varneth::server_runtime
