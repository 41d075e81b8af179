// Folders and files built whole before they take their names. A copy goes under a
// hidden staging name beside its final one, ".varneth-staging.{pid}.{final name}", and
// is renamed into place once complete, so a kill part-way leaves nothing under a name
// that a list takes; whoever next looks in that folder removes what a gone process
// left staged.
// Thread rule: any thread; a `StagedFile` belongs to one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_copy.hpp"
#include "base/result.hpp"

namespace varneth::base {

class RemovedOnSignal;

// The staging name of this process for a folder that will be called `final_name`.
std::string staging_name(std::string_view final_name);

// Whether an entry's name is a staging name (of any process).
bool is_staging_name(std::string_view name);

// Whether an entry's name is a staging name of a process that is gone: one that
// `remove_stale_staging` removes.
bool is_stale_staging_name(std::string_view name);

// Removes the staged folders and files in `parent` whose process is gone, never
// following a link. Best effort: what can't be removed stays, to be tried again next time.
void remove_stale_staging(std::filesystem::path const& parent);

// A copy of a file the user named, made whole under a staging name of this process in
// `folder` before it takes a name there. Removed again when it is let go unplaced, and
// by a signal that ends the process meanwhile; a kill leaves it to `remove_stale_staging`.
// The staging name ends in ".part", which no reader of a pack folder takes (the game
// takes a ".zip", a ".vshader" or a folder): a copy cut off by a kill is never offered
// as a pack. A reader that tells a file's kind by its extension asks the source's name.
class StagedFile {
public:
    // The regular file `source` (anything else is refused without waiting on it)
    // copied and flushed, as `copy_file_contents` copies it and says which side failed.
    static Result<StagedFile, CopyFailure> copy_of(std::filesystem::path const& source,
                                                   std::filesystem::path const& folder);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(StagedFile const&) = delete;
    ~StagedFile();

    std::filesystem::path const& path() const { return m_path; }

    // Gives the copy the name `target` while nothing stands there (`rename_no_replace`);
    // the errno value on failure (EEXIST when the name is taken), the copy staying staged.
    Result<void, int> place_at(std::filesystem::path const& target);

private:
    explicit StagedFile(std::filesystem::path path);

    std::filesystem::path m_path;
    std::unique_ptr<RemovedOnSignal> m_removed_on_signal;
};

}  // namespace varneth::base
