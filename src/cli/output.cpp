#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"

namespace varneth::cli {

Result<void> print_json(nlohmann::ordered_json const& value) {
    auto text = TRY(base::try_to_pretty_json(value));
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return {};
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
