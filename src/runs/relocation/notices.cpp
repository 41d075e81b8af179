/*
 * Turns the outcome of a data move into text for the user. Both notice functions read the process
 * environment through env_text, but the failure notice first asks the data location for its own
 * stored problem. Each decides without the other, so a caller has to ask both, and an empty
 * optional means there is nothing to show.
 */
#include "runs/relocation/notices.hpp"

#include "base/env.hpp"
#include "base/text.hpp"
#include "services/data_location/data_location.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::relocation {

std::optional<std::string> env_text(char const* name) {
    auto value = base::env_value(name);
    if (!value) return std::nullopt;
    return base::utf8_lossy(*value);
}

std::optional<std::string> relocation_failure_notice() {
    // The data folder's own problem wins: a move's outcome means little beside it.
    if (auto problem = data_location::data_location_problem()) {
        return i18n::tr_with("Could not open the data folder: {error}", {{"error", *problem}});
    }
    if (auto error = env_text("VARNETH_RELOCATION_ERROR")) {
        return i18n::tr_with("Data move failed: {error}", {{"error", *error}});
    }
    return std::nullopt;
}

std::optional<std::string> relocation_success_notice() {
    auto backup = env_text("VARNETH_RELOCATION_BACKUP");
    if (!backup) return std::nullopt;
    auto text = i18n::tr_with("Data moved. Old folders still use disk space: {paths}. Verify your worlds and "
                              "instances before removing them yourself.",
                              {{"paths", *backup}});
    // The kept sentence is added only after a backup was named. It gets its full stop here:
    // "Varneth left x" is appended as " Varneth left x."
    if (auto kept = env_text("VARNETH_RELOCATION_KEPT")) text += " " + *kept + ".";
    return text;
}

}  // namespace varneth::relocation
