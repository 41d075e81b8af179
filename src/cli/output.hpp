// How every command reports: answers on standard output, as text lines or, with the
// global `--json`, as one pretty-printed JSON document whose keys keep the order the
// command inserted them in; progress, notices and warnings on standard error; a
// failure as one error line on standard error, printed by the entry, never by the
// command itself. Exit status 0 after success, 1 after a failure, 2 after a refusal
// of the grammar, or a foreground program's own status.
// Thread rule: the main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/runner.hpp"

namespace varneth::cli {

// Writes the value as one JSON document and a newline: two-space indent, keys in their
// order, non-ASCII as UTF-8 but for the controls a terminal obeys (DEL, U+0080 to
// U+009F, the bidirectional controls, the line and paragraph separators, the byte order
// mark), written as JSON escapes ("\u007f"). A text that
// is not valid UTF-8 (a path from the system) cannot be written as JSON and fails the command
// instead of being changed.
Result<void> print_json(nlohmann::ordered_json const& value);

// A JSON document already written (a list written straight rather than through a
// tree), printed as print_json prints one: its newline added, the controls a terminal
// obeys written as JSON escapes.
void print_json_text(std::string text);

// The text with its control characters escaped ("\x1b", "\u{9b}", "\u{202e}",
// "\u{2028}", "\u{feff}"), so that a name read from a file (a server's, a folder's, a
// world's) can neither clear the screen, retitle the window, reorder what the line shows
// nor break it where a reader takes U+2028 or U+2029 for a line's end. Line feeds, tabs and a
// carriage return before a line feed stay as they are. Every text below is printed
// through it.
std::string terminal_text(std::string_view text);

// A value as a line of the program's shows it: as terminal_text, with its line feeds,
// tabs and carriage returns escaped too ("\x0a"), so that a name can't start a line of
// its own. Every name, path or typed word put into a text line goes through it.
std::string one_line_text(std::string_view value);

// An answer's text on standard output, flushed.
void print_text(std::string_view text);

// One report line handed over by a long operation, ended with a line feed and flushed at
// once so it shows while the work goes on: progress and notices on standard error, the
// steps of an answer on standard output.
void stderr_line_sink(std::string const& line);
void stdout_line_sink(std::string const& line);

// stderr_line_sink for the progress of work on files the user named: each line with the
// words given cut short as with_long_words_shortened cuts a failure's, so a path of
// thousands of characters is not echoed whole by every step.
std::function<void(std::string const&)> stderr_line_sink_shortening(std::vector<std::string> words);

// The stop check of a wait that only the user ends, with Control+C.
bool never_stop();

// "error: {text}" on standard error.
void print_error_line(std::string_view text);

// A failure's sentence with each of the command line's words that is longer than a
// quote may be (base::shortened) cut short wherever the sentence holds it, as given,
// trimmed of white space, or escaped as a quoted text: the runners quote names, paths,
// ids and addresses whole, and the one place they all pass through cuts them. A word
// with a line break or another control is put back as one_line_text shows it.
std::string with_long_words_shortened(std::string sentence, std::span<std::string const> words);

// "warning: {text}" on standard error.
void print_warning_line(std::string_view text);

// The warning line of an entry a copy or a backup left out, a FIFO, a socket or a
// device, which has no contents to copy: "{path} is not a file or a folder: left out.",
// as an export says it.
void print_left_out_line(std::filesystem::path const& path);

// The process's exit status for a command's result; a failure prints its error line.
int exit_status_of(RunResult const& result);

}  // namespace varneth::cli
