// The `storage` command: the disposable storage of the data folder by category as
// JSON, and with `--clear` the clean-up of one category or of all.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `storage [--clear CATEGORY|all]`. The output is JSON with or without `--json`.
RunResult run_storage(Command const& command, bool json);

}  // namespace varneth::cli
