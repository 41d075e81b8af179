// The terminal's form of a native build's progress: each step's sentence on standard
// error, a line that repeats the one before dropped, and, when standard error is not a
// terminal (a log file or a pipe), each download shown by its first and its completing
// tick only.
// Thread rule: one printer per build, used from the build's thread only.
#pragma once

#include <optional>
#include <string>

#include "content/native_mods/build_progress.hpp"

namespace varneth::native_build {

class BuildPrinter {
public:
    explicit BuildPrinter(bool stderr_is_terminal) : m_terminal(stderr_is_terminal) {}
    // Whether descriptor 2 is a terminal.
    static BuildPrinter for_stderr();

    // The line to print for the step, or nothing; remembers the step either way.
    std::optional<std::string> line_for(native_mods::NativeBuildProgress const& step);
    // `line_for`, written to standard error with a line feed.
    void print(native_mods::NativeBuildProgress const& step);

private:
    bool skipped_tick(native_mods::NativeBuildProgress const& step) const;

    bool m_terminal = false;
    std::optional<native_mods::NativeBuildProgress> m_last_step;
    std::string m_last_text;
};

}  // namespace varneth::native_build
