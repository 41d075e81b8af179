/*
 * Writes report lines to standard error or standard output through one shared helper.
 */
#include "cli/line_sinks.hpp"

#include <cstdio>

namespace varneth::cli {

namespace {

void write_line(std::FILE* out, std::string const& line) {
    // Joined first, the text and its line feed go out in a single fwrite.
    auto text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace

void stderr_line_sink(std::string const& line) {
    write_line(stderr, line);
}

void stdout_line_sink(std::string const& line) {
    write_line(stdout, line);
}

}  // namespace varneth::cli
