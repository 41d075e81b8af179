// What the native build makes of a build tool's output: each standard-error line
// cleaned for the build log (colours and cargo's progress bars dropped), and a failed
// tool's summary from its first error lines and the end of its output, or from the
// error record the mixins tool prints last.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::native_mods {

// The text without terminal escape sequences: ESC "[" up to and including the first
// ASCII letter goes; an ESC before anything else goes alone.
std::string strip_terminal_escapes(std::string_view text);

// The pieces of a line between carriage returns that are not blank and not a progress
// bar, trimmed and joined by line feeds; nothing when none is left.
std::optional<std::string> clean_tool_output(std::string_view line);

// "{step} failed ({status}). {heading}, the whole of it in {log}:\n{errors}{tail}", the
// errors being the first error lines not already in the tail.
std::string tool_failure_text(std::string_view step, std::string_view status, std::vector<std::string> const& errors,
                              std::vector<std::string> const& last_lines);

// Windows' Smart App Control refusal explained, then the detail.
std::string smart_app_control_text(std::string_view detail);

// The text with the hint to declare game internals when the compiler could not find one.
std::string add_internals_hint(std::string text);

}  // namespace varneth::native_mods
