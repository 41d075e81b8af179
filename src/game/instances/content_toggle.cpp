#include "game/instances/content_toggle.hpp"

#include <fmt/core.h>

#include <system_error>

#include "base/relative_path.hpp"
#include "base/text.hpp"

namespace varneth::instances {

std::optional<std::string> set_file_enabled(std::filesystem::path const& folder, std::string_view name, bool enabled) {
    auto on = folder / std::string(name);
    auto off = folder / (std::string(name) + ".disabled");
    auto const& from = enabled ? off : on;
    auto const& to = enabled ? on : off;
    // The name comes from a folder listing or a record: it must stay one entry here.
    if (!base::is_single_folder_name(name)) {
        return fmt::format("{}: {}", base::utf8_lossy(from.string()), std::make_error_code(std::errc::invalid_argument).message());
    }
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) return fmt::format("{}: {}", base::utf8_lossy(from.string()), error.message());
    return std::nullopt;
}

}  // namespace varneth::instances
