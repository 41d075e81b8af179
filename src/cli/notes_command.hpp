// The `notes` command: a release's patch notes, the newest release's by default, as
// terminal text or, with `--json`, as the release's tag, name, date and Markdown.
// Thread rule: the main thread only.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// `notes [TAG]`.
RunResult run_notes(Command const& command, bool json);

}  // namespace varneth::cli
