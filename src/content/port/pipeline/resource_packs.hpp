// The resource-pack step of a port: each zip the pack's file list names under
// `resourcepacks/` is kept when the port folder already holds it with the listed
// SHA-1, downloaded from an allowed HTTPS address and checked otherwise, and what
// became of it is added to `resourcepacks.json`. A pack is never rendered, unpacked,
// replaced or removed: a file of that name with other bytes is kept as a conflict.
// Thread rule: runs on the calling thread; `progress` is called on it, in order.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "content/port/downloads/fetch.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

struct ResourcePackRequest {
    std::filesystem::path port;
    // Every host a download may reach, and the hosts behind the allowed addresses.
    std::vector<std::string> allowed_hosts{};
    downloads::PortHosts hosts{};
    downloads::Progress progress;
    downloads::Fetch fetch{};
};

// Every outcome of `resourcepacks.json` after the step; fails only when `pack.json`
// can't be read or `resourcepacks.json` can't be written ("{path}: {error}").
Result<std::map<std::string, port_pack::Outcome>> obtain_resource_packs(ResourcePackRequest const& request);

// "Available", "Missing", "Failed", "Conflict", "Unsupported", as progress lines and
// coverage reasons name a state.
std::string_view outcome_state_name(port_pack::State state);

// `resourcepacks.json` of the port folder; empty when missing or unreadable.
std::map<std::string, port_pack::Outcome> load_resource_pack_outcomes(std::filesystem::path const& port);

}  // namespace varneth::port::pipeline
