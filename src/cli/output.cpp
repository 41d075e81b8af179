#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"

namespace varneth::cli {

Result<void> print_json(nlohmann::ordered_json const& value) {
    auto text = TRY(base::try_to_pretty_json(value));
    text += '\n';
    print_text(text);
    return {};
}

namespace {

void write_text(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace

void print_text(std::string_view text) {
    write_text(stdout, text);
}

void stderr_line_sink(std::string const& line) {
    write_text(stderr, line + "\n");
}

void stdout_line_sink(std::string const& line) {
    write_text(stdout, line + "\n");
}

bool never_stop() {
    return false;
}

void print_error_line(std::string_view text) {
    fmt::print(stderr, "error: {}\n", text);
}

void print_warning_line(std::string_view text) {
    fmt::print(stderr, "warning: {}\n", text);
}

int exit_status_of(RunResult const& result) {
    if (!result) {
        print_error_line(result.error());
        return 1;
    }
    return static_cast<int>(*result);
}

}  // namespace varneth::cli
