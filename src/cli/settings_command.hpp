// The `settings` command: prints the launcher's settings, or checks one value typed on
// the command line, stores it and saves `settings.json` whole before printing them.
// Thirteen keys are `Settings` fields, checked by the settings module's rules
// (`settings::check_setting_value`); `selected-version` changes the selected instance
// instead. Every refusal is one sentence and leaves the file as it was.
// Thread rule: the main thread of a command process.
#pragma once

#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// The runner of `settings [KEY VALUE]`.
RunResult run_settings(Command const& command, bool json);

// Shows or sets the extra arguments every Varneth game starts with.
RunResult run_game_args(Command const& command, bool json);

}  // namespace varneth::cli
