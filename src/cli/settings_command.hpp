// The `settings` command: prints the launcher's settings, or checks one value typed on
// the command line, stores it and saves `settings.json` whole before printing them.
// Thirteen keys are `Settings` fields checked here; `selected-version` changes the
// selected instance instead. Every refusal is one sentence and leaves the file as it was.
// Thread rule: the main thread of a command process.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "services/settings/settings.hpp"

namespace varneth::cli {

// Checks `value` for the setting `key` and stores it in `settings`; never saves. The
// refusal is the sentence the user reads ("No setting {key}." for an unknown key).
// `background` copies the picture into the launcher's data folder.
Result<void> check_setting_value(settings::Settings& settings, std::string_view key, std::string_view value);

// The runner of `settings [KEY VALUE]`.
RunResult run_settings(Command const& command, bool json);

// Shows or sets the extra arguments every Varneth game starts with.
RunResult run_game_args(Command const& command, bool json);

}  // namespace varneth::cli
