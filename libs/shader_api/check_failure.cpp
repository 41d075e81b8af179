/*
 * Formats a check failure as one line; a line of 0 alone drops the position, whatever the column.
 */
#include "shader_api/check_failure.hpp"

#include <fmt/core.h>

namespace varneth::shader_api {

std::string CheckFailure::text() const {
    if (line == 0) {
        return fmt::format("{}: {}", file, message);
    }
    return fmt::format("{}:{}:{}: {}", file, line, column, message);
}

}  // namespace varneth::shader_api
