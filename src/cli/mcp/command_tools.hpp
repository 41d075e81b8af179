// Every leaf command of the command tree offered to AI agents as an MCP tool: which
// commands become tools and under what names (`tools_from_cli`), the declaration an
// agent reads (`cli_tool_description`: a description from the command's help, an input
// schema from its arguments, hints for commands that destroy data or reach outside
// services), and the run of a call (`run_cli_tool`): a child `varneth-launcher --json`
// with the arguments turned back into a command line, so a command behaves exactly as
// it does in a terminal. Commands that cannot be undone run only with `confirm: true`,
// and a command's flag that replaces a file (`instance export --replace`) is offered
// as `confirm` too, so a call that would replace what stands at its path is refused
// until the player agreed.
// The tree is built anew for every request; nothing is held between calls.
// Thread rule: any thread; the MCP server runs calls side by side.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/stop_switch.hpp"

#include "cli/grammar.hpp"

namespace varneth::cli {

// One command offered as a tool: a copy of the command, the tool name and the command
// words below the program ({"mods", "search"} for `mods_search`).
struct CommandTool {
    CommandSpec command;
    std::string name;
    std::vector<std::string> path;
};

// The leaf commands of the tree in a depth-first walk of declared order, without those
// an agent reaches otherwise or never (`mcp`, `play`, `account sign-in`, ...).
std::vector<CommandTool> tools_from_cli();

// The refusal of a call one of whose texts holds a NUL character, naming its argument:
// a command's arguments are C strings, which end at the first NUL, so the command
// would act on what comes before it. Nothing when no text holds one.
std::optional<std::string> nul_refusal(nlohmann::ordered_json const& arguments);

// The tool's declaration: `name`, `description`, `inputSchema`, and `annotations` for
// destructive and open-world commands.
nlohmann::ordered_json cli_tool_description(CommandTool const& tool);

// What a tool call gives the agent: its text, and whether it failed.
struct ToolOutcome {
    std::string text;
    bool failed = false;
};

// The command line a call stands for (the words after `--json`), or the refusal that
// the agent reads instead: a text holding a NUL, a missing required value, a value of
// the wrong kind, a positional value beginning with "-" where no "--" can shield it, a
// path something already stands at for a command that would replace it without
// `confirm: true`. Option values are joined to their option ("--name=value") and
// positionals that begin with "-" follow a "--", so no value is ever read as an option.
struct CommandLine {
    std::vector<std::string> words;
    std::optional<std::string> refusal;
};
CommandLine cli_tool_command_line(CommandTool const& tool, nlohmann::ordered_json const& arguments);

// Runs the call as a child of the running executable and waits for it; the child's
// trimmed standard output and standard error are the text ("Done." when both are
// empty), and it failed unless it exited with status 0. When the session ends first,
// the child's whole process group is killed: nobody is left to hear what it does. A
// wait of the child for another program's lock is told, as it comes, to the calling
// thread's `base::WaitReporter` when it has one.
ToolOutcome run_cli_tool(CommandTool const& tool, nlohmann::ordered_json const& arguments,
                         base::StopSwitch const& session_end);

// What a tool call stopped by the session's end gives, should anyone still read it.
inline constexpr std::string_view k_stopped_by_session_end =
    "Stopped: the MCP client ended the session before this call finished.";

}  // namespace varneth::cli
