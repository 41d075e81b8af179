// The MCP server's seven tools of its own, which stand in for the commands an agent
// can't run as a child `varneth-launcher` (a game that must outlive the call, a server
// held for the session, a sign-in that waits for the player): their declarations as
// `tools/list` shows them, and the readers through which every own tool takes its
// arguments. A text is a non-empty JSON string, a flag only the JSON true, a number a
// non-negative JSON integer; anything else counts as not given.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace varneth::cli {

// The declarations of `play`, `server`, `server_command`, `server_log`, `server_stop`,
// `account_list` and `account_sign_in`, in that order.
nlohmann::ordered_json own_tools();

std::optional<std::string> text_arg(nlohmann::ordered_json const& arguments, std::string_view key);
bool flag_arg(nlohmann::ordered_json const& arguments, std::string_view key);
std::optional<std::uint64_t> number_arg(nlohmann::ordered_json const& arguments, std::string_view key);

}  // namespace varneth::cli
