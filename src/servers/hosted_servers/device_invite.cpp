/*
 * Turns one invite's JSON into a record without failing on odd input: a missing member or one of
 * the wrong type leaves an empty or default value.
 */
#include "servers/hosted_servers/device_invite.hpp"

#include <nlohmann/json.hpp>

namespace varneth::hosted_servers {

namespace {

std::optional<std::string> text_member(nlohmann::json const& object, char const* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

DeviceInvite read_device_invite(nlohmann::json const& invite) {
    DeviceInvite record;
    auto id = invite.is_object() ? invite.find("id") : invite.end();
    // `dump()` keeps the JSON form, so the text ab stays in quotes while the number 7 becomes 7.
    record.identifier_json = invite.is_object() && id != invite.end() ? id->dump() : "null";
    record.invite_link = text_member(invite, "inviteUrl").value_or("");
    record.email = text_member(invite, "email");
    if (record.email && record.email->empty()) {
        record.email.reset();
    }
    record.created = text_member(invite, "created").value_or("");
    if (invite.is_object()) {
        auto accepted = invite.find("accepted");
        // The type check comes first because `get<bool>()` throws on a value that is no boolean.
        record.accepted = accepted != invite.end() && accepted->is_boolean() && accepted->get<bool>();
        auto by = invite.find("acceptedBy");
        if (by != invite.end()) {
            // `acceptedBy` may be null; `text_member` then answers nothing.
            record.accepted_by_login = text_member(*by, "loginName");
        }
    }
    return record;
}

}  // namespace varneth::hosted_servers
