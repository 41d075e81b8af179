#include "startup/entry.hpp"

#include <fmt/core.h>

#include <string_view>

namespace varneth::startup {

int run_entry(int argc, char** argv) {
    if (argc > 1 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V")) {
        fmt::print("varneth-launcher {}\n", VARNETH_VERSION);
        return 0;
    }
    return 0;
}

}  // namespace varneth::startup
