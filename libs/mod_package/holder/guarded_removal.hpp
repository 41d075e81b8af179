// Removes an entry of a run-records root (an installed version, an entry of the data
// folder) without pulling a folder out from under a running game, following a link
// swapped in, or leaving a half-deleted folder that still looks installed: the
// `publication` lock and the folder's record are taken exclusively, the locked folder
// is proved to be the one at the path, the caller's in-use check is asked, `.installed`
// goes first, and the entry is renamed to a hidden trash name before it is deleted.
// Thread rule: any thread; nothing waits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::mod_package::holder {

struct GuardedRemovalError {
    // Which lock or step failed, so callers can word a busy data folder apart from a
    // folder in use.
    enum class Step { Publication, Record, Other };

    Step step = Step::Other;
    std::optional<RecordError> record;
    // The in-use check's refusal, as it gave it.
    std::string refusal;
};

// Asked with the guarded folder's handle and whether the entry is a folder; a failure
// refuses the removal with that sentence.
using InUseCheck = std::function<Result<void>(int folder, bool is_folder)>;

// Removes the folder or file at `path` (for a file its parent folder's record guards
// it). Nothing is touched before the locks are held and the check has passed.
Result<void, GuardedRemovalError> remove_guarded(RunRoot const& root, std::filesystem::path const& path,
                                                 InUseCheck const& in_use_check);

// ".trash-{pid}-{n}" with a process-wide counter.
std::string next_trash_name();

}  // namespace varneth::mod_package::holder
