// The command line's progress: a fraction of a long operation (an install, a download,
// a pack import) shown as one percentage line on standard error, rewritten in place.
// Only a terminal gets it: a redirected standard error receives no progress text, so
// logs and pipes stay clean.
// Thread rule: one line belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace varneth::mod_browser::installs {
struct FilePlace;
}  // namespace varneth::mod_browser::installs

namespace varneth::cli {

struct ProgressLine {
    std::string label;
    // The percent last printed; -1 before the first.
    int last_percent = -1;
    // Standard error is a terminal, looked at once, when the line is made.
    bool is_terminal = false;

    // Prints "\r{label} {percent:>3}%" to `out` and flushes it, only on a terminal and
    // only when the whole percent (the fraction times 100 cut toward zero; not a number
    // reads as 0, a value past the integer range as the nearest end) differs from the
    // last one printed; a fraction of 1 or more then ends the line.
    void report_progress(double fraction, std::FILE* out = stderr);
};

// A download's percentage as lines of their own, for pipes and logs too: "{percent}%"
// each time the whole percent (negative reads as 0, past the 32-bit range as its end)
// has risen by 10 since the last line printed (from 0).
struct TenPercentLines {
    std::uint64_t last_percent = 0;
    bool printed = false;

    void report(double fraction, std::FILE* out = stderr);
    // Ends a run of lines that stopped short of the end with "100%"; nothing when no
    // line was printed or the last was already past 90.
    void finish(std::FILE* out = stderr);
};

// A line labelled `label`, with standard error looked at now.
ProgressLine make_progress_line(std::string label);

// One report on a line made on the spot: for operations whose label changes from one
// report to the next (each file of a download).
void print_progress_once(std::string_view label, double fraction);

// A callback for operations that name the file each report is about (downloads of a
// pack's files): each report gets a line made on the spot. Empty when standard error
// isn't a terminal, so the operation needn't report at all.
std::function<void(std::string const& label, float fraction, mod_browser::installs::FilePlace place)>
per_file_progress();

// A progress callback over a line of its own, for operations that report a fraction.
std::function<void(double)> terminal_percent_progress(std::string label);

}  // namespace varneth::cli
