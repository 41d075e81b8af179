/*
 * Recognises the data-move command line by position, checking the argument count before each
 * element is read.
 */
#include "runs/relocation/relocate_args.hpp"

#include <string_view>

namespace varneth::relocation {

std::optional<RelocateArgs> relocate_data_args(std::span<char const* const> args) {
    if (args.size() < 2 || std::string_view(args[1]) != "--relocate-data") {
        return std::nullopt;
    }
    RelocateArgs relocate;
    // A missing target still yields a result, with the optional left empty for the caller to
    // check.
    if (args.size() > 2) {
        relocate.target = std::filesystem::path(args[2]);
    }
    relocate.restart = args.size() > 3 && std::string_view(args[3]) == "--restart";
    return relocate;
}

}  // namespace varneth::relocation
