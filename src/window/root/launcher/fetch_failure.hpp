// How the window words a failed fetch of the release list or of the update check: the
// sentence in the reader's language, the facts for the details line under it, and
// whether the code host was out of reach. The pages that show such a failure need
// nothing else of the window.
// Thread rule: any thread (pure over the failure given).
#pragma once

#include <string>

#include "window/home/home_state/home_state.hpp"

namespace varneth::launcher {

using home_state::FetchFailure;

// The failure as the window shows it, in the reader's language: what failed (offline,
// the code host's answer, its rate limit), never the transport's own words or a host name.
std::string fetch_failure_text(FetchFailure const& failure);

// The addresses asked and the transport's own account, for a details line under the
// sentence; empty when the sentence says all.
std::string fetch_failure_details(FetchFailure const& failure);

// True when the code host could not be reached at all.
bool fetch_failure_offline(FetchFailure const& failure);

}  // namespace varneth::launcher
