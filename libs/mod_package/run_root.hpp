// A data folder opened as a directory handle, through which later file operations work
// relative to the open folder, and the no-follow look at one path's kind of entry.
// Thread rule: any thread; a `RunRoot` has one owner thread.
#pragma once

#include <filesystem>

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

}  // namespace varneth::mod_package
