// The `java` command: lists the Java runtimes Minecraft: Java Edition instances can use
// (Mojang's that Varneth downloaded, then the computer's own), and `java install`
// downloads one of Mojang's runtimes, printing its progress on standard error.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

// Runs "java list" or "java install".
RunResult run_java_command(Command const& command, bool json);

}  // namespace varneth::cli
