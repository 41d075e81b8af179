// A loopback code host for the backend tests: the shared canned-reply server, plus the
// code-host parts (the release download targets, release files served from a fixture
// folder, a `CodeHost` whose API, web and raw addresses are all this server, and a
// cache over it). Test-only.
// Thread rule: as the canned server's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/releases/code_host.hpp"
#include "game/release_selection/release_selection.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "support/canned_server.hpp"

namespace varneth::test {

// Where the fake code host answers the product's release list.
inline std::string const k_list = std::string("/repos/varneth-labs/varneth/") + release_selection::k_release_list_rest;

using testing::Reply;

class FakeCodeHost : public testing::CannedServer {
public:
    // Serves one release's files from a fixture folder under the web download path.
    void serve_release_files(std::string const& tag, std::filesystem::path const& folder,
                             std::vector<std::string> const& names) {
        serve_files(download_target(tag, ""), folder, names);
    }

    static std::string download_target(std::string const& tag, std::string const& name) {
        return "/varneth-labs/varneth/releases/download/" + tag + "/" + name;
    }

    // Retry waits are not slept.
    releases::CodeHost host() const {
        return releases::CodeHost{base_url(), base_url(), base_url(), [](std::chrono::seconds) {}};
    }

    // No mirror, a fixed clock.
    code_host_cache::GithubCache cache(std::filesystem::path const& folder) const {
        return code_host_cache::GithubCache{folder, host(), "",
                                        [] { return std::uint64_t{1'800'000'000}; }};
    }
};

}  // namespace varneth::test
