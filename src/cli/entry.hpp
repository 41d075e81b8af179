// The command line's part of start-up: whether this process runs a command or opens the
// window, and for a command, which runner gets it and what the process exits with.
// `run_cli` parses with a fresh command tree (with `mcp` and `agent-config` hidden from
// help while the No AI switch is on), answers help, version and refusals itself, and
// otherwise hands the command to `run_command`, which finds the runner the command's leaf
// in the tree names; a command whose runner is not built yet still parses and then
// fails with one line saying so.
// Thread rule: the main thread, once per process.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/command.hpp"
#include "cli/grammar.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// What the entry needs from the rest of the launcher, passed in so that tests can run it.
struct CliServices {
    Translate translate = untranslated;
    bool (*no_ai_switch)() = nullptr;
};

// The words after the program name. Nothing when the line names no command and the
// window is to open; else the exit status of the process.
std::optional<int> run_cli(std::span<std::string const> words, CliServices const& services);

// Runs one command parsed over `root`, the tree it was parsed with. A family command
// given alone runs its default subcommand.
RunResult run_command(CommandSpec const& root, Command const& command, bool json);


}  // namespace varneth::cli
