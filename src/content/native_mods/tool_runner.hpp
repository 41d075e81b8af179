// The one way a native build runs a program (cargo, rustc through cargo, the mixins
// tool): the program gets a process group of its own at the lowest CPU and I/O
// priority, its standard output goes straight into the build log (or a file the caller
// gives), its standard error is cleaned into the log and kept in part for the failure
// text, and a watcher ends the whole group within about 100 ms of a stop. A step that
// succeeds writes "{step}: {ms} ms" into the log. The launcher's secrets never reach
// the program (`base::spawn` takes them out).
// Thread rule: any thread; a run blocks its caller until the program is reaped and
// starts one watcher thread of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::native_mods {

enum class ToolPriority { Lowest, Unchanged };

// A prepared command: the program, its arguments and folder, and the changes to the
// launcher's environment it runs with, which the log line shows.
struct ToolCommand {
    std::filesystem::path program;
    std::vector<std::string> args{};
    std::optional<std::filesystem::path> cwd{};
    // In order; a value sets the variable, nothing removes it. Names of removed
    // variables are shown with "env -u".
    std::vector<std::pair<std::string, std::optional<std::string>>> env_changes{};
    ToolPriority priority = ToolPriority::Lowest;

    void set(std::string name, std::string value);
    void remove(std::string name);
};

// Starts a child at the priority given, for a caller that reads its output itself;
// the failure is the reason alone.
Result<base::Child> spawn_tool(base::ChildSpec const& spec, ToolPriority priority);

// The launcher's environment with the command's changes made.
std::vector<std::string> tool_environment(ToolCommand const& command);

// The command as the log shows it: `cd "{folder}" && env -u NAME NAME="value" "program"
// "arg"`, with the user name and password of a URL value left out.
std::string tool_log_text(ToolCommand const& command);

// Runs the command to its end as the step `step` (shown in the timing line and the
// failure). Failures: the cancel text "Build cancelled" (also when the program
// succeeded while the stop came), "Could not start {step}: {why}", or the failure
// summary of its output.
Result<void> run_build_tool(ToolCommand command, std::string_view step);

// The same with standard output into `output` instead of the log; the file is closed
// when the run ends.
Result<void> run_build_tool_into(ToolCommand command, std::string_view step, base::UniqueFd output);

// A run whose log lines are held back, for a step that runs beside another one: the
// caller writes them with `append_held_log` where the step would have written them
// had it run alone, or drops them when it runs the step again.
struct HeldRun {
    Result<void> result;
    std::string log;
};

HeldRun run_build_tool_held(ToolCommand command, std::string_view step, base::UniqueFd output);

Result<void> append_held_log(std::string_view lines);

// Appends the message as a line to the build log, then runs the command as a step of
// that name.
Result<void> run_build_command(ToolCommand command, std::string_view message);

}  // namespace varneth::native_mods
