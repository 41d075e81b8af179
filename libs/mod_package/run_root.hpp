// The launcher's data folder opened as a directory handle, and the removal of an
// installed version's folder through that handle. Every step below the handle works
// relative to an open folder and refuses to follow links, so a link planted inside a
// version folder (or a folder swapped for a link while the removal runs) is deleted as
// a link and never leads the removal out of the versions folder.
//
// Guarantees: a removal first deletes the version's `.installed` marker, so a removal
// that fails half-way leaves a folder that no listing counts as installed (the next
// install of the tag replaces it whole). A version that a native build among the
// installed versions uses as its base is refused before anything is touched.
// Thread rule: any thread; a `RunRoot` has one owner thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::mod_package {

// An open folder, with the path it was opened at.
class RunRoot {
public:
    int fd() const { return m_fd.get(); }
    std::filesystem::path const& path() const { return m_path; }

private:
    friend Result<RunRoot> open_run_root(std::filesystem::path const& folder);
    RunRoot(base::UniqueFd fd, std::filesystem::path path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    base::UniqueFd m_fd;
    std::filesystem::path m_path;
};

// Opens the folder itself, refusing a final link. "Could not access {folder}: {error}".
Result<RunRoot> open_run_root(std::filesystem::path const& folder);

enum class EntryKind { Folder, File };

// What lies at the path, links not followed: a folder or a regular file. A link is
// "{path} is a link; Varneth doesn't follow links here.", any other kind of entry
// "{path} is on a file system or of a kind Varneth doesn't support.", a failure to
// read it "Could not access {path}: {error}".
Result<EntryKind> entry_metadata_no_follow(std::filesystem::path const& path);

// Removes `version_folder`, which must be <root>/versions/<name>, through the handle.
// Refuses with "This version supplies resources to native build {build}. Remove that
// build first." when an installed name beginning "native-" records `name` as its
// base in its `native-mods.json`. A failure part-way is "Could not remove {path}:
// {error}"; an entry that is already gone is not a failure.
Result<void> remove_installed_version_tree(RunRoot const& root, std::filesystem::path const& version_folder,
                                           std::span<std::string const> installed, std::string_view name);

// The first installed native build whose recorded base is `name`, or nothing.
std::optional<std::string> native_build_using(std::filesystem::path const& versions_folder,
                                              std::span<std::string const> installed, std::string_view name);

}  // namespace varneth::mod_package
