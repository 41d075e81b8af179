#include "base/env.hpp"

#include <cstdlib>

namespace varneth::base {

std::optional<std::string> env_value(char const* name) {
    char const* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> env_raw(char const* name) {
    char const* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace varneth::base
