// The record of an imported game ("prepared.json" and the two jar inventories in the
// version's local folder), and the reuse of a game already imported, in the root's
// own local folder or in a sibling root that pins the same version, so the user's
// files are not imported twice.
// Thread rule: any thread; the two inventories are made on the worker pool.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "prepare/files.hpp"
#include "prepare/prepared_state.hpp"
#include "prepare/research_lock.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct PreparedGame {
    PreparedJars jars;
};

struct PreparedRecord {
    fs::path client_jar;
    fs::path server_jar;
    std::vector<fs::path> client_libraries;
    std::vector<fs::path> server_libraries;
    bool prism = false;
    bool server_from_client = false;
};

// Writes reports/{client,server}-inventory.json and "prepared.json" (paths relative
// to `root`; "{path} is outside {root}").
Result<void> write_prepared_record(fs::path const& root, ResearchLock const& lock, PreparedRecord const& record,
                                   LogCallback const& log);

// The import in `local`, checked against the lock; the failure says why it is not one.
Result<PreparedGame> load_prepared_game(ResearchLock const& lock, fs::path const& local);

// The root's own import, else a copy of a sibling root's; nothing when neither exists.
Result<std::optional<PreparedGame>> reuse_imported_game(fs::path const& root, LogCallback const& log);

// Whether the root's own import is in place and recorded ("prepared.json" and both
// inventories), without writing anything; the lock's failure is passed on.
Result<bool> prepared_artifacts_current(fs::path const& root);

}  // namespace varneth::prepare
