/*
 * Shows progress as whole percentages, either on one terminal line rewritten in place or as
 * separate lines at least ten points apart. Both forms remember the last percentage printed and
 * drop reports that add nothing.
 */
#include "cli/progress_line.hpp"

#include <unistd.h>

#include <fmt/core.h>

#include <cmath>
#include <limits>
#include <memory>

#include "content/mod_browser/installs/installs.hpp"

namespace varneth::cli {

namespace {

// Converting NaN or an out-of-range double to int is undefined, so those are handled before the
// cast. Truncation turns 0.999 into 99.
int whole_percent(double fraction) {
    double scaled = std::trunc(fraction * 100.0);
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}

}  // namespace

ProgressLine make_progress_line(std::string label) {
    // A last percentage of -1 lets a first report of 0 print.
    return ProgressLine{std::move(label), -1, ::isatty(STDERR_FILENO) == 1};
}

void ProgressLine::report_progress(double fraction, std::FILE* out) {
    int percent = whole_percent(fraction);
    if (!is_terminal || percent == last_percent) {
        return;
    }
    last_percent = percent;
    // The return to the line's start and the fixed width make the new number cover the old one.
    fmt::print(out, "\r{} {:>3}%", label, percent);
    if (fraction >= 1.0) {
        std::fputc('\n', out);
    }
    // A failed flush only loses a progress line.
    (void)std::fflush(out);
}

void TenPercentLines::report(double fraction, std::FILE* out) {
    double scaled = fraction * 100.0;
    constexpr double k_top = std::numeric_limits<std::uint32_t>::max();
    // The negated test sends NaN to 0 along with negative values.
    std::uint64_t percent = !(scaled > 0.0) ? 0 : scaled >= k_top ? std::uint64_t(k_top) : std::uint64_t(scaled);
    // Steps count from the last printed value: after 37, the next line waits for 47.
    if (percent < last_percent + 10) {
        return;
    }
    last_percent = percent;
    printed = true;
    fmt::print(out, "{}%\n", percent);
    (void)std::fflush(out);
}

void TenPercentLines::finish(std::FILE* out) {
    // After 90 this adds 100%; after 100 it adds nothing.
    if (printed && last_percent + 10 <= 100) {
        last_percent = 100;
        fmt::print(out, "100%\n");
        (void)std::fflush(out);
    }
}

void print_progress_once(std::string_view label, double fraction) {
    auto line = make_progress_line(std::string(label));
    line.report_progress(fraction);
}

std::function<void(std::string const& label, float fraction, mod_browser::installs::FilePlace place)>
per_file_progress() {
    if (::isatty(STDERR_FILENO) == 0) {
        return {};
    }
    // Each file has a line of its own, so its place among the others needn't be said.
    return [](std::string const& label, float fraction, mod_browser::installs::FilePlace) {
        print_progress_once(label, fraction);
    };
}

std::function<void(double)> terminal_percent_progress(std::string label) {
    // Copies of the returned function share this line, and with it the last percentage.
    auto line = std::make_shared<ProgressLine>(make_progress_line(std::move(label)));
    return [line](double fraction) { line->report_progress(fraction); };
}

}  // namespace varneth::cli
