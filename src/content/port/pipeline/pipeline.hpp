// The port pipeline: a port folder whose `pack.json` the intake wrote becomes a ported
// pack in one call. Its steps run in a fixed order, each stopping the run with its own
// failure text unchanged: the inventory (online, only when no `inventory.json` reads),
// the resource packs, the jars of the portable mods, the inventory again (offline),
// the data packs for new worlds, the carry of content-only mods and the coverage
// reports. The steps hand their results to each other through the port folder's files.
// Guarantees: one run at a time per port folder (an advisory lock on `port.lock`
// inside it); a second run is refused with a sentence, never interleaved.
// Thread rule: runs on the calling thread; `progress` is called on it, in order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "content/port/pipeline/carry.hpp"
#include "content/port/pipeline/coverage.hpp"
#include "content/port/pipeline/inventory.hpp"

namespace varneth::port::pipeline {

struct PortRequest {
    std::filesystem::path port;
    // The game facts of the installed version the ports are for, for the carry.
    std::optional<std::filesystem::path> facts{};
    // The user's own jars (an installed instance, a downloads folder), for the fetch.
    std::optional<std::filesystem::path> own_jars{};
    // Every host a download may reach, and the hosts behind the allowed addresses.
    std::vector<std::string> allowed_hosts{};
    downloads::PortHosts hosts{};
    // The online inventory's Modrinth lookups; empty runs it offline.
    ModrinthLookup modrinth{};
    downloads::Progress progress;
    // Every download of the port goes through it.
    downloads::Fetch fetch{};
    // The carry of one mod into a package; without one the carry step only reports
    // what it would carry.
    CarryMod carry{};
};

struct PortOutcome {
    std::vector<port_pack::FetchOutcome> fetched;
    std::vector<CoverageRow> coverage;
};

// Class "content" and tier "data": the mods the port can carry over.
bool is_portable_row(port_pack::Record const& row);

// The keys of the rows the carry takes: portable, with a jar, and not a plain data
// pack that the data-pack step installs instead.
std::vector<std::string> carry_list(std::span<port_pack::Record const> rows, std::string_view minecraft);

Result<PortOutcome> run_port_pipeline(PortRequest const& request);

}  // namespace varneth::port::pipeline
