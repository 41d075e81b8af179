// The loopback code host of the end-to-end tests: the canned-reply server, the targets
// the launcher asks it for, and the environment that points a launcher run at it.
// Thread rule: as the canned server's.
#pragma once

#include <string>

#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::e2e {

// Where every command reads the release list.
inline constexpr char const* k_release_list = "/repos/varneth-labs/varneth/releases?per_page=100";

class FakeCodeHost : public testing::CannedServer {
public:
    static std::string download_target(std::string const& tag, std::string const& name) {
        return "/varneth-labs/varneth/releases/download/" + tag + "/" + name;
    }

    // Serves one release's files from a fixture folder under the web download path.
    void serve_release_files(std::string const& tag, std::filesystem::path const& folder,
                             std::vector<std::string> const& names) {
        serve_files(download_target(tag, ""), folder, names);
    }

    // Every code-host address at this server, no mirror and no token.
    void point(testing::TempRoot& root) const {
        for (auto const* name : {"VARNETH_ENDPOINT_GITHUB_API", "VARNETH_ENDPOINT_GITHUB_WEB",
                                 "VARNETH_ENDPOINT_GITHUB_RAW", "VARNETH_ENDPOINT_GITHUB_CODELOAD"}) {
            root.env().set(name, base_url());
        }
        root.env().set("VARNETH_GITHUB_MIRROR", "");
        root.env().unset("VARNETH_GITHUB_TOKEN");
    }
};

}  // namespace varneth::e2e
