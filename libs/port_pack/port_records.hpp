// The records of a pack's port that other subsystems keep as JSON: the port
// inventory's `PortStatus` of a mod, and the resource-pack `Report` of a ported profile
// (`profile-resourcepacks.json`). The report's reader accepts the object form and the
// array form in field order, refuses a known key given twice, and takes the record
// whole or not at all.
// Thread rule: pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::port_pack {

enum class PortStatus { Ported, Partial, NotYet, NotNeeded };

Result<PortStatus> read_port_status(std::string_view text);

enum class OutcomeState { Available, Missing, Failed, Conflict, Unsupported };

struct Outcome {
    OutcomeState state = OutcomeState::Available;
    // A sentence for the user; may be empty.
    std::string detail;

    bool operator==(Outcome const&) const = default;
};

struct Report {
    // By pack name, in byte order; a name given twice keeps the later outcome.
    std::map<std::string, Outcome> files;

    bool operator==(Report const&) const = default;
};

Result<Report> read_report(std::string_view text);
// Two-space indent, keys of `files` in byte order, no final line feed.
std::string write_report(Report const& report);

}  // namespace varneth::port_pack
