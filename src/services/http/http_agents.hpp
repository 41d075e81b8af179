// Network plumbing shared across the launcher: the cache of blocking HTTP agents (one
// per client name and proxy, so a client's requests share settings and open
// connections), the download runtime on which every download of the process runs, and
// whether a process number belongs to a running process.
// Guarantees: the runtime is built once and lives for the process; a runtime that
// cannot be built stops the process with "download runtime: {why}". Agents are never
// removed from the cache.
// Thread rule: any thread; the agent cache and the runtime each have a process-wide
// lock or once-flag.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "services/http/json_request.hpp"
#include "services/http/transfer_runtime.hpp"

namespace varneth::http {

// The user agent of cached agents: the repository, the launcher's version and the
// repository's web address.
std::string agent_user_agent();

// The agent for a client name and proxy text; a text the proxy parser refuses counts
// as none (with the one warning line of the process).
std::shared_ptr<http::Agent const> cached_agent(std::string_view name, std::optional<std::string> const& proxy);

// The agent of a client name for a URL, with the proxy the launcher's rule chooses for
// it: none for a URL without a scheme, a loopback or NO_PROXY host, else the proxy
// setting, else the environment's proxy for the URL's scheme. "browser" is the mod
// browser's, "port-pack" the pack port's.
std::shared_ptr<http::Agent const> agent_for_url(std::string_view name, std::string_view url);

// The one download runtime of the process, started on first use.
http::TransferRuntime& download_runtime();


}  // namespace varneth::http
