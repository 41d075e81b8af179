#include "game/server_list/server_list.hpp"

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

Result<std::string> encode_server_list(std::vector<core::NbtCompound> const& entries) {
    core::NbtList list;
    for (auto const& entry : entries) {
        if (!is_hidden(entry)) {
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

}  // namespace varneth::server_list
