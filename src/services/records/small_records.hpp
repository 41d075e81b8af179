// Small records other subsystems keep in JSON files of their own or receive from the
// dedicated-server program: the resource-pack `Report` of a ported profile
// (`profile-resourcepacks.json`), and the server program's `Applied` and `Backup`
// answers and the hosted servers of `servers.json`. Each reader accepts the object
// form and the array form in field order, refuses a known key given twice, and takes
// the record whole or not at all.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::records {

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

struct Applied {
    std::vector<std::string> applied;
    std::vector<std::string> restart;
    bool running = false;

    bool operator==(Applied const&) const = default;
};

struct Backup {
    std::string name;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> modified;

    bool operator==(Backup const&) const = default;
};

struct ServerEntry {
    std::string name;
    std::filesystem::path dir;
    std::optional<std::string> host;

    bool operator==(ServerEntry const&) const = default;
};

Result<Report> read_report(std::string_view text);
// Two-space indent, keys of `files` in byte order, no final line feed.
std::string write_report(Report const& report);

Result<Applied> read_applied(std::string_view text);
Result<std::vector<Backup>> read_backups(std::string_view text);
Result<std::vector<ServerEntry>> read_server_entries(std::string_view text);

}  // namespace varneth::records
