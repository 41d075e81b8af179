// The report lines long operations hand to the command line: a line on standard error
// (progress and notices) or on standard output (the steps of an answer), each ended
// with a line feed and flushed at once so a line shows while the work goes on.
// Thread rule: any thread; one line is one write.
#pragma once

#include <string>

namespace varneth::cli {

void stderr_line_sink(std::string const& line);
void stdout_line_sink(std::string const& line);

}  // namespace varneth::cli
