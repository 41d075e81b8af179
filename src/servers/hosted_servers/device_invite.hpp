// One element of a device's invite list from the Tailscale API, read leniently: a
// member that is missing or of another JSON type never fails the read.
// Thread rule: pure function.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace varneth::hosted_servers {

struct DeviceInvite {
    // The `id` member in compact JSON form ("\"abc\"", "17", "null" when absent).
    std::string identifier_json;
    std::string invite_link{};
    std::optional<std::string> email{};
    std::string created{};
    bool accepted = false;
    std::optional<std::string> accepted_by_login{};
    bool operator==(DeviceInvite const&) const = default;
};

DeviceInvite read_device_invite(nlohmann::json const& invite);

}  // namespace varneth::hosted_servers
