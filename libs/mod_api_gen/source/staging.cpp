#include "mod_api_gen/source/staging.hpp"

#include <system_error>

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;

Result<void> stage_game_source(fs::path const& root, fs::path const& /*points_json*/,
                               fs::path const& /*internals_json*/, bool /*index_all_internals*/,
                               std::string const& /*commit*/) {
    std::error_code error;
    // Anything at the marker's name counts, a link included.
    if (fs::symlink_status(root / k_staged_marker, error).type() != fs::file_type::not_found && !error) {
        return fail("source tree is already staged; use a fresh copy of the source");
    }
    return fail("Staging a game source needs the function list and the internals index, which this launcher doesn't "
                "have yet.");
}

}  // namespace varneth::mod_api_gen
