// Running Varneth's server program, `varneth-server` of the shared server programs, on
// a server folder: "--dir", the folder, then a subcommand. The launcher never runs or
// supervises a hosted server itself; the program does, and the launcher either
// captures a short query's output or streams a long action's lines as progress. A
// failed run is turned into one problem with a fix the user can act on, read from
// what the program printed and what its supervisor log gained during the run.
// Thread rule: every run blocks its calling thread; call from a worker, never from
// the window's thread. The progress callback runs on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::hosting {

enum class ProblemKind { PortInUse, GameFiles, Eula, DidNotStart, Other };

struct StartProblem {
    ProblemKind kind = ProblemKind::Other;
    std::string message;
    // For a port in use: a free port to suggest instead.
    std::optional<std::uint16_t> suggested_port{};

    bool operator==(StartProblem const&) const = default;
};

StartProblem other_problem(std::string message);

template <class T>
using ServerResult = Result<T, StartProblem>;

using Progress = std::function<void(std::string const& step)>;

inline constexpr std::string_view k_programs_missing =
    "The server programs aren't set up yet: create a server, or press Prepare on its page.";

// The program's command on `folder`, or the set-up sentence when there is none.
ServerResult<base::ChildSpec> server_tool_command(std::filesystem::path const& folder,
                                                  std::vector<std::string> const& args);

// Runs a short query with its output captured; the standard output on success. A
// query still running after two minutes is stopped with everything it started:
// "varneth-server {subcommand} didn't answer within 2 minutes, so it was stopped."
ServerResult<std::string> run_server_tool(std::filesystem::path const& folder, std::vector<std::string> const& args);

// Runs a prepared command to its end, each output line that says something passed
// to `progress` as it comes.
ServerResult<void> run_server_tool_streaming(std::filesystem::path const& folder, base::ChildSpec command,
                                             Progress const& progress);

// `server_tool_command`, then `run_server_tool_streaming`.
ServerResult<void> run_server_action(std::filesystem::path const& folder, std::vector<std::string> const& args,
                                     Progress const& progress);

// What a progress line shows: leading dots and spaces, "Starting" said once or more
// in a row, and dots cut; white space trimmed. Empty when nothing is left.
std::string progress_text(std::string_view line);

// The problem a failed run shows, from its printed `text` and the part of the folder's
// logs/supervisor.log from `log_position` on.
StartProblem classify_start_problem(std::string_view text, std::filesystem::path const& folder,
                                    std::uint64_t log_position);

// The size of the folder's supervisor log now: where a run's own log lines begin.
std::uint64_t supervisor_log_position(std::filesystem::path const& folder);

// The first port from `first` up that is not excluded and can be listened on
// (127.0.0.1 under VARNETH_TEST_LOOPBACK=1, else every address); `first` when none is.
std::uint16_t free_port(std::uint16_t first, std::vector<std::uint16_t> const& excluded);

}  // namespace varneth::hosting
