#include "game/server_list/server_list.hpp"

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::server_list {

Result<std::vector<core::NbtCompound>> read_servers_dat(std::filesystem::path const& file) {
    auto read = TRY(core::read_nbt_file(file, core::k_nbt_limits));
    // Any other root is not a server list: reading it as empty would let the next
    // write-back replace whatever the file holds with an empty list.
    if (!read.document.value.is<core::NbtCompound>()) {
        return fail("{}: the server list's top level is not a compound", file.string());
    }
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

Result<std::vector<core::NbtCompound>> load_server_list(std::filesystem::path const& game_folder) {
    auto file = game_folder / "servers.dat";
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return std::vector<core::NbtCompound>{};
    }
    return read_servers_dat(file);
}

Result<void> add_server_entry(std::vector<core::NbtCompound>& list, std::string_view name, std::string_view address) {
    name = base::trim_white_space(name);
    address = base::trim_white_space(address);
    if (address.empty()) {
        return fail(std::string(i18n::tr("A server needs an address.")));
    }
    core::NbtCompound entry;
    entry.insert_or_assign(u"name", core::NbtValue(core::nbt_string_from_text(name.empty() ? "Minecraft Server" : name)));
    entry.insert_or_assign(u"ip", core::NbtValue(core::nbt_string_from_text(address)));
    auto last_shown = std::find_if(list.rbegin(), list.rend(), [](core::NbtCompound const& e) { return !is_hidden(e); });
    list.insert(last_shown.base(), std::move(entry));
    return {};
}

Result<void> save_server_list(std::vector<core::NbtCompound> const& list, std::filesystem::path const& game_folder) {
    namespace fs = std::filesystem;
    auto bytes = TRY(encode_entries(list, true));
    auto file = game_folder / "servers.dat";
    auto fresh = game_folder / "servers.dat_new";
    auto old = game_folder / "servers.dat_old";
    TRY(base::create_folders(game_folder));
    TRY(base::write_file_atomic(fresh, bytes));
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) {
        fs::remove(old, error);
        fs::rename(file, old, error);
        if (error) {
            return fail("{}: {}", file.string(), error.message());
        }
    }
    fs::rename(fresh, file, error);
    if (error) {
        return fail("{}: {}", file.string(), error.message());
    }
    return {};
}

}  // namespace varneth::server_list
