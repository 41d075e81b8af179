#include "game/server_list/server_list.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/write_steps.hpp"
#include "game/instances/removal.hpp"
#include "base/minisign.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::server_list {

namespace {

constexpr std::size_t k_longest_address = 259;

}  // namespace

Result<std::vector<core::NbtCompound>> read_servers_dat(std::filesystem::path const& file) {
    // The reader refuses a top level other than a compound: read as an empty list, it
    // would let the next write-back replace whatever the file holds.
    auto read = TRY(core::read_nbt_file(file, core::k_nbt_limits));
    std::vector<core::NbtCompound> entries;
    auto const* list = core::nbt_get(read.document.value, "servers");
    if (!list) {
        return entries;
    }
    auto const* items = list->get_if<core::NbtList>();
    if (!items) {
        return fail("{}: `servers` is not a list", file.string());
    }
    for (auto const& item : *items) {
        if (auto const* compound = item.get_if<core::NbtCompound>()) {
            entries.push_back(*compound);
        }
    }
    return entries;
}

bool is_hidden(core::NbtCompound const& entry) {
    auto const* hidden = entry.find(u"hidden");
    if (!hidden) return false;
    if (auto const* v = hidden->get_if<std::int8_t>()) return *v != 0;
    if (auto const* v = hidden->get_if<std::int16_t>()) return *v != 0;
    if (auto const* v = hidden->get_if<std::int32_t>()) return *v != 0;
    if (auto const* v = hidden->get_if<std::int64_t>()) return *v != 0;
    return false;
}

namespace {

std::string text_member(core::NbtCompound const& entry, std::u16string_view key) {
    auto const* value = entry.find(key);
    auto const* text = value ? value->get_if<core::NbtString>() : nullptr;
    return text ? core::nbt_string_to_text(*text) : std::string();
}

ServerInfo server_row(core::NbtCompound const& entry) {
    ServerInfo row{text_member(entry, u"name"), text_member(entry, u"ip"), std::nullopt};
    if (auto const* icon = entry.find(u"icon"); icon && icon->is<core::NbtString>()) {
        if (auto bytes = base::base64_decode(base::trim_white_space(text_member(entry, u"icon")))) {
            row.icon = std::string(bytes->begin(), bytes->end());
        }
    }
    return row;
}

// The index in the whole list of the shown entry at `position`.
std::optional<std::size_t> index_of_visible(std::vector<core::NbtCompound> const& list, std::size_t position) {
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (is_hidden(list[index])) continue;
        if (position == 0) return index;
        --position;
    }
    return std::nullopt;
}

// A position as typed: ASCII digits with at most one "+" before them.
std::optional<std::uint64_t> position_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An address as the game connects to it: the host with its ASCII letters in lower case
// (an IPv6 one without its brackets) and the port, the game's own 25565 when none is
// given, so "127.0.0.1" and "127.0.0.1:25565" are one server. A port that is no number
// stays as written.
std::pair<std::string, std::string> connection_of(std::string_view address) {
    auto text = base::trim_white_space(address);
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[') && text.find(']') != std::string_view::npos) {
        auto close = text.find(']');
        host = text.substr(1, close - 1);
        if (text.substr(close + 1).starts_with(':')) port = text.substr(close + 2);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        auto colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    std::string shown_port = port.empty() ? "25565" : std::string(port);
    if (std::uint32_t number = 0; !port.empty()) {
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error == std::errc() && end == port.data() + port.size()) shown_port = std::to_string(number);
    }
    return {base::ascii_lower(host), shown_port};
}

Result<std::string> encode_entries(std::vector<core::NbtCompound> const& entries, bool with_hidden) {
    core::NbtList list;
    for (auto const& entry : entries) {
        if (with_hidden || !is_hidden(entry)) {
            list.emplace_back(entry);
        }
    }
    core::NbtCompound root;
    root.insert_or_assign(u"servers", core::NbtValue(std::move(list)));
    auto bytes = core::nbt_write(core::NbtDocument{u"", core::NbtValue(std::move(root))}, core::k_nbt_limits);
    if (!bytes) {
        return fail(bytes.error().text());
    }
    return std::move(*bytes);
}

}  // namespace

Result<std::string> encode_server_list(std::vector<core::NbtCompound> const& entries) {
    return encode_entries(entries, false);
}

std::vector<ServerInfo> visible_servers(std::vector<core::NbtCompound> const& list) {
    std::vector<ServerInfo> rows;
    for (auto const& entry : list) {
        if (!is_hidden(entry)) rows.push_back(server_row(entry));
    }
    return rows;
}

Result<FoundServer> find_server_entry(std::vector<core::NbtCompound> const& list, std::string_view given) {
    auto text = base::trim_white_space(given);
    auto rows = visible_servers(list);
    if (auto number = position_number(text); number && *number >= 1 && *number <= rows.size()) {
        auto position = static_cast<std::size_t>(*number - 1);
        return FoundServer{position, rows[position]};
    }
    for (auto member : {&ServerInfo::name, &ServerInfo::address}) {
        for (std::size_t position = 0; position < rows.size(); ++position) {
            if (base::equal_ignoring_ascii_case(rows[position].*member, text)) {
                return FoundServer{position, rows[position]};
            }
        }
    }
    return fail("No server {} in the list", text);
}

Result<ServerInfo> remove_server_entry(std::vector<core::NbtCompound>& list, std::size_t position) {
    auto index = index_of_visible(list, position);
    if (!index) {
        return fail("There is no server {}.", position + 1);
    }
    auto row = server_row(list[*index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
    return row;
}

Result<std::vector<core::NbtCompound>> load_server_list(std::filesystem::path const& game_folder) {
    auto file = game_folder / "servers.dat";
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return read_servers_dat(file);
    }
    // A save ended between its renames leaves no `servers.dat`, but a whole list under
    // one of the other two names: the new one is only ever renamed into place complete,
    // so it is the later of the two.
    for (auto const* other : {"servers.dat_new", "servers.dat_old"}) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(game_folder / other, error))) continue;
        if (auto read = read_servers_dat(game_folder / other)) return read;
    }
    return std::vector<core::NbtCompound>{};
}

Result<void> add_server_entry(std::vector<core::NbtCompound>& list, std::string_view name, std::string_view address) {
    name = base::trim_white_space(name);
    address = base::trim_white_space(address);
    if (address.empty()) {
        return fail(std::string(i18n::tr("A server needs an address.")));
    }
    // A host name has at most 253 characters and a port six with its colon; anything
    // longer is no address, and the game's own list would not take it either.
    if (address.size() > k_longest_address) {
        return fail(i18n::tr_with("A server address has at most {count} characters: the address is too long.",
                                  {{"count", std::to_string(k_longest_address)}}));
    }
    // The list's format keeps at most 65,535 bytes of a text (Java's modified UTF-8: one
    // to three a UTF-16 unit); a longer name would be refused by the writer in its words.
    auto shown_name = core::nbt_string_from_text(name.empty() ? "Minecraft Server" : name);
    std::uint64_t encoded = 0;
    for (char16_t unit : shown_name) encoded += unit >= 0x01 && unit <= 0x7F ? 1 : unit <= 0x7FF ? 2 : 3;
    if (encoded > 65'535) {
        return fail("A server name has at most 65,535 bytes in the game's server list: the name is too long.");
    }
    // A second entry of one server would only show it twice, however its address is written.
    for (auto const& shown : visible_servers(list)) {
        if (connection_of(shown.address) == connection_of(address)) {
            return fail(i18n::tr_with("{address} is already in the server list, as {name}.",
                                      {{"address", std::string(address)}, {"name", shown.name}}));
        }
    }
    core::NbtCompound entry;
    entry.insert_or_assign(u"name", core::NbtValue(std::move(shown_name)));
    entry.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(address)));
    entry.insert_or_assign(u"hidden", core::NbtValue(std::int8_t{0}));
    auto last_shown = std::find_if(list.rbegin(), list.rend(), [](core::NbtCompound const& e) { return !is_hidden(e); });
    list.insert(last_shown.base(), std::move(entry));
    return {};
}

namespace {

// Every step leaves one whole list under a name `load_server_list` takes: the new list
// is complete under `servers.dat_new` before the current one steps aside to
// `servers.dat_old` (replacing the older copy in the same rename), and only then does
// it take the file's name.
Result<void> write_server_list(std::vector<core::NbtCompound> const& list, std::filesystem::path const& game_folder) {
    namespace fs = std::filesystem;
    auto bytes = TRY(encode_entries(list, true));
    auto file = game_folder / "servers.dat";
    auto fresh = game_folder / "servers.dat_new";
    auto old = game_folder / "servers.dat_old";
    // Writes hold the list's lock, so a temporary of another process that is gone, or
    // an old one of ours, is left over from a save that was cut off.
    base::remove_stale_temporaries(
        game_folder, [](std::string_view name) { return base::atomic_write_temporary("servers.dat_new", name); },
        std::chrono::minutes(5));
    TRY(base::write_file_atomic(fresh, bytes, {.sync_folder = base::SyncFolder::No}));
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) {
        TRY(base::rename_file(file, old));
    }
    TRY(base::rename_file(fresh, file));
    best_effort(base::sync_folder(game_folder));
    return {};
}

// The list's own lock, taken inside the hold against the instance's removal: a list is
// never written into a folder that a delete has moved away, nor the folder made again.
struct ListLock {
    instances::InstanceHold hold;
    base::FileLock lock;
};

Result<ListLock> lock_server_list(std::filesystem::path const& game_folder) {
    auto hold = TRY(instances::hold_instance_home(game_folder));
    auto lock = TRY(base::FileLock::open(game_folder / "servers.dat.lock"));
    if (auto locked = lock.lock(base::LockMode::Exclusive); !locked) {
        return fail("{}: {}", lock.path().string(), locked.error().text);
    }
    return ListLock{std::move(hold), std::move(lock)};
}

}  // namespace

Result<void> save_server_list(std::vector<core::NbtCompound> const& list, std::filesystem::path const& game_folder) {
    auto lock = lock_server_list(game_folder);
    if (!lock) {
        return fail("Could not save the server list: {}", lock.error());
    }
    if (auto written = write_server_list(list, game_folder); !written) {
        return fail("Could not save the server list: {}", written.error());
    }
    return {};
}

namespace {

enum class Saved { No, Yes };

// The list read, changed and saved under its lock; `change` answers whether it changed
// anything worth a save.
Result<void> change_locked(std::filesystem::path const& game_folder,
                           std::function<std::string(std::string const& error)> const& unreadable,
                           std::function<Result<Saved>(std::vector<core::NbtCompound>&)> const& change) {
    auto lock = lock_server_list(game_folder);
    if (!lock) {
        return fail("Could not save the server list: {}", lock.error());
    }
    // A file that stands but does not read is refused rather than replaced: the save
    // would push it out as `servers.dat_old` and lose it at the next one.
    auto list = load_server_list(game_folder);
    if (!list) {
        return fail(unreadable(list.error()));
    }
    if (TRY(change(*list)) == Saved::No) {
        return {};
    }
    if (auto written = write_server_list(*list, game_folder); !written) {
        return fail("Could not save the server list: {}", written.error());
    }
    return {};
}

}  // namespace

Result<void> change_server_list(std::filesystem::path const& game_folder,
                                std::function<Result<void>(std::vector<core::NbtCompound>&)> const& change) {
    auto unreadable = [](std::string const& error) {
        return i18n::tr_with("Could not read the server list: {error}", {{"error", error}});
    };
    return change_locked(game_folder, unreadable,
                         [&](std::vector<core::NbtCompound>& list) -> Result<Saved> {
                             TRY(change(list));
                             return Saved::Yes;
                         });
}

Result<void> ensure_official_server_entry(std::filesystem::path const& game_folder, std::string_view address,
                                          std::vector<std::string> const& previous) {
    address = base::trim_white_space(address);
    if (address.empty()) return {};
    auto marker = game_folder / "varneth_official_server.txt";
    auto recorded = base::read_whole_file(marker);
    if (recorded && base::trim_white_space(*recorded) == address) return {};
    auto unreadable = [](std::string const&) { return std::string(i18n::tr("The server list can't be read.")); };
    TRY(change_locked(game_folder, unreadable,
                      [&](std::vector<core::NbtCompound>& list) -> Result<Saved> {
        bool changed = false;
        bool moved_one = false;
        for (auto entry = list.begin(); entry != list.end();) {
            auto ip = text_member(*entry, u"ip");
            if (is_hidden(*entry) || std::find(previous.begin(), previous.end(), ip) == previous.end()) {
                ++entry;
                continue;
            }
            changed = true;
            if (moved_one) {
                entry = list.erase(entry);
                continue;
            }
            entry->insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(address)));
            moved_one = true;
            ++entry;
        }
        bool listed = std::any_of(list.begin(), list.end(),
                                  [&](core::NbtCompound const& e) { return text_member(e, u"ip") == address; });
        if (!recorded && !listed) {
            std::vector<core::NbtCompound> official;
            TRY(add_server_entry(official, "Varneth Official", address));
            list.insert(list.begin(), std::move(official.front()));
            changed = true;
        }
        return changed ? Saved::Yes : Saved::No;
    }));
    return base::write_file_atomic(marker, std::string(address));
}

}  // namespace varneth::server_list
