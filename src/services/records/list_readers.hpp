// Per-element rules of the lists the window and the command line show: screenshots of
// an instance, players of a dedicated server's JSON lists and of the server panel's
// status, mod origin files, and the resources folder named on a game's command line.
// Each turns one folder entry or JSON element into a small record, or leaves it out
// without a word.
// Thread rule: any thread; the entry readers look at the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/records/link_records.hpp"

namespace varneth::records {

struct Screenshot {
    std::filesystem::path path;
    std::string name;
    // Since the Unix epoch; both zero when the system gives no time.
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    std::uint64_t size = 0;

    bool operator==(Screenshot const&) const = default;
};

struct ListedPlayer {
    std::string name;
    std::string uuid;

    bool operator==(ListedPlayer const&) const = default;
};

struct StatusPlayer {
    std::string name;
    std::string uuid;
    std::optional<std::uint64_t> ping;

    bool operator==(StatusPlayer const&) const = default;
};

// A regular file ending in .png, .jpg or .jpeg (any letter case).
std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry);

// Nothing when "name" is not a text; "uuid" empty when it is not one.
std::optional<ListedPlayer> listed_player(nlohmann::ordered_json const& element);

// Every element gives a player; "ping" only when a non-negative integer.
StatusPlayer status_player(nlohmann::ordered_json const& element);

// The entry's file read whole as an `Origin`; nothing when it can't be read or parsed.
std::optional<Origin> origin_file(std::filesystem::directory_entry const& entry);

// For the option exactly "--resources": the value under `base` (an absolute value
// stands for itself); nothing for any other option.
std::optional<std::filesystem::path> resources_argument(std::filesystem::path const& base, std::string_view option,
                                                        std::string_view value);

}  // namespace varneth::records
