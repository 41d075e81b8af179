/*
 * Turns JSON into the records of the dedicated servers in two ways. Whole texts are parsed, opened
 * through a RecordReader and read field by field, and the first failure ends the read with an
 * error. Single player elements go through text_member, where a member of the wrong type counts as
 * absent and no error is given.
 */
#include "servers/hosted_servers/server_records.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::hosted_servers {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Allowing the positional form is what lets a record be written as an array instead of an object.
constexpr base::RecordOptions record(std::string_view description) {
    return {.positional = base::Positional::Allowed, .description = description};
}

// A JSON array whose every element is read as one record.
template <class Read>
auto read_list(std::string_view text, Read read) -> Result<std::vector<typename decltype(read(Json()))::value_type>> {
    auto document = TRY(base::parse_json(text));
    if (!document.is_array()) {
        return fail("invalid type: expected a sequence");
    }
    std::vector<typename decltype(read(Json()))::value_type> list;
    for (auto const& element : document) {
        // One bad element fails the whole list; the elements read before it are dropped with
        // `list`.
        list.push_back(TRY(read(element)));
    }
    return list;
}

// The pointer leads into `value` itself, so it holds only while that element lives unchanged. A
// value that isn't an object gives null before any lookup.
std::string const* text_member(nlohmann::ordered_json const& value, char const* key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? &found->get_ref<std::string const&>() : nullptr;
}

}  // namespace

Result<Applied> read_applied(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(document, {"applied", "restart", "running"}, record("struct Applied")));
    Applied applied;
    applied.applied = TRY(base::text_list_or_empty(reader, "applied"));
    applied.restart = TRY(base::text_list_or_empty(reader, "restart"));
    // An absent `running` stays false, but a present one has to be a bool, so null fails the read.
    if (reader.raw("running")) {
        applied.running = TRY(reader.required<bool>("running"));
    }
    return applied;
}

Result<std::vector<Backup>> read_backups(std::string_view text) {
    return read_list(text, [](Json const& value) -> Result<Backup> {
        // The key list sets the order of the array form, not the order of the reads below: ["c",
        // 3, 7] gives 3 bytes and the time 7, though `modified` is read first.
        auto reader = TRY(RecordReader::open(value, {"name", "bytes", "modified"}, record("struct Backup")));
        Backup backup;
        backup.name = TRY(reader.required<std::string>("name"));
        backup.modified = TRY(reader.optional<std::uint64_t>("modified"));
        backup.bytes = TRY(reader.required<std::uint64_t>("bytes"));
        return backup;
    });
}

Result<std::vector<ServerEntry>> read_server_entries(std::string_view text) {
    return read_list(text, [](Json const& value) -> Result<ServerEntry> {
        auto reader = TRY(RecordReader::open(value, {"name", "dir", "host"}, record("struct ServerEntry")));
        return ServerEntry{TRY(reader.required<std::string>("name")),
                           std::filesystem::path(TRY(reader.required<std::string>("dir"))),
                           TRY(reader.optional<std::string>("host"))};
    });
}

std::optional<ListedPlayer> listed_player(nlohmann::ordered_json const& element) {
    auto const* name = text_member(element, "name");
    if (!name) {
        return std::nullopt;
    }
    auto const* uuid = text_member(element, "uuid");
    return ListedPlayer{*name, uuid ? *uuid : std::string()};
}

StatusPlayer status_player(nlohmann::ordered_json const& element) {
    StatusPlayer player;
    if (auto const* name = text_member(element, "name")) player.name = *name;
    if (auto const* uuid = text_member(element, "uuid")) player.uuid = *uuid;
    if (element.is_object()) {
        auto ping = element.find("ping");
        // The parser stores 12 as unsigned and -1 as signed. A signed value that isn't negative
        // can still come from JSON built in code, which the second branch takes; 12.5 is a float
        // and matches neither.
        if (ping != element.end() && ping->is_number_unsigned()) {
            player.ping = ping->get<std::uint64_t>();
        } else if (ping != element.end() && ping->is_number_integer() && ping->get<std::int64_t>() >= 0) {
            player.ping = static_cast<std::uint64_t>(ping->get<std::int64_t>());
        }
    }
    return player;
}

}  // namespace varneth::hosted_servers
