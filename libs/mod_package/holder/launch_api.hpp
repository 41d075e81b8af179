// What a Varneth game program says of itself when run with "--launch-api": one JSON
// object, read in two views that pass over each other's keys. The shader view takes
// the shader API the game serves (`content.shader.api`); the options view takes the
// command-line options the program accepts. Both read the whole output as exactly one
// JSON value with only white space after it, so an answer still being written reads
// as not yet complete. The launcher never writes these records.
// Thread rule: plain functions of their text; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package::holder {

// One option of the game program, as written on a command line.
struct OptionFlag {
    std::string name;
    // The option's value, when it takes one.
    std::optional<std::string> value;

    bool operator==(OptionFlag const&) const = default;
};

// The shader API versions the game serves, in the game's order.
Result<std::vector<std::string>> read_launch_api_shader(std::string_view output);

// The options the game program accepts.
Result<std::vector<OptionFlag>> read_launch_api_options(std::string_view output);

}  // namespace varneth::mod_package::holder
