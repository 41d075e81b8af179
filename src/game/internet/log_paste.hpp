// The client of the paste service game logs are shared through: uploading a log (the
// caller has already made it fit to share) and deleting a shared log with its token.
// Guarantees: the token is never put into a failure text; the paste's id is
// percent-encoded before it joins the address, so a typed id cannot reach another path
// of the service; an address from VARNETH_LAUNCHER_PASTE_URL is used only when it is
// https, or http on this computer.
// Thread rule: blocking calls; never from the window's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::internet {

// The service's name at the start of its failure texts.
inline constexpr std::string_view k_paste_service_name = "mclo.gs";

struct LogPaste {
    std::string url;
    std::string id;
    std::string token;
};

// VARNETH_LAUNCHER_PASTE_URL as given (a trailing "/" kept), else the built-in base;
// a refused variable is the failure.
Result<std::string> paste_base_url();

Result<LogPaste> upload_log_paste(std::string_view log);

Result<void> delete_log_paste(LogPaste const& paste);

// The names a shared log must not show, longest first: every account's name, the
// player file (`varneth-player.txt`) of each game folder, USER and USERNAME, and the
// home folder's last component; names under three characters are dropped.
std::vector<std::string> log_names_to_hide(std::vector<std::filesystem::path> const& game_folders);

}  // namespace varneth::internet
