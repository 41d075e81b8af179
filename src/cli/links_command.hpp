// The `links` command (the launcher's outside links, fetched fresh or the built-in
// ones) and the `no-ai` command (shows or sets the switch that hides and turns off
// every AI feature). Their texts are English only.
// Thread rule: the main thread only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::releases {
struct Links;
}

namespace varneth::cli {

// The `Links` record as JSON: seven members in their fixed order, and `min_launcher`
// last only when it is set.
nlohmann::ordered_json links_json(releases::Links const& links);

// The five lines of `links`: each label padded to 8 characters (a longer one gets no
// padding), one space, the link or "(none)".
std::string links_text(releases::Links const& links);



}  // namespace varneth::cli
