/*
 * Recognises and rewrites a Tailscale access policy held as JSON, so that people a computer is
 * shared with reach one host and port only. A policy is judged by its single rule list: one rule
 * open to everyone is Open, the pair of rules built here is Limited, and the rest is Custom.
 * Sharing turns Open into Limited and unsharing turns it back; both return a changed copy, or
 * nothing when the state does not fit, so hand-written policies are never rewritten.
 */
#include "servers/tailscale/acl_sharing.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace varneth::tailscale {

using Json = nlohmann::ordered_json;

namespace {

struct ChosenList {
    AclForm form;
    char const* key;
};

// Picks the one list that decides. An empty `acls` counts as absent, and an empty `grants` gives
// way to a filled `acls`; with rules in both, or no usable list, there is no choice.
std::optional<ChosenList> chosen_list(Json const& document) {
    if (!document.is_object()) return std::nullopt;
    auto grants = document.find("grants");
    auto acls = document.find("acls");
    bool grants_array = grants != document.end() && grants->is_array();
    bool acls_count = acls != document.end() && acls->is_array() && !acls->empty();
    if (grants_array && !acls_count) return ChosenList{AclForm::Grants, "grants"};
    if (acls_count && (!grants_array || grants->empty())) return ChosenList{AclForm::Acls, "acls"};
    return std::nullopt;
}

// The result points into `rule` and lives no longer than it. `otherwise` is tried only when `key`
// is absent, not when its value is unexpected.
Json const* member(Json const& rule, char const* key, char const* otherwise = nullptr) {
    if (!rule.is_object()) return nullptr;
    if (auto found = rule.find(key); found != rule.end()) return &*found;
    if (otherwise) {
        if (auto found = rule.find(otherwise); found != rule.end()) return &*found;
    }
    return nullptr;
}

bool exactly(Json const* value, Json const& wanted) {
    return value && *value == wanted;
}

Json open_rule(AclForm form) {
    if (form == AclForm::Grants) return Json{{"src", {"*"}}, {"dst", {"*"}}, {"ip", {"*"}}};
    return Json{{"action", "accept"}, {"src", {"*"}}, {"dst", {"*:*"}}};
}

// Naming these two groups in place of `*` keeps `autogroup:shared` out of the wide rule, leaving
// it only what share_rule grants.
Json members_rule(AclForm form) {
    Json members = {"autogroup:member", "autogroup:tagged"};
    if (form == AclForm::Grants) return Json{{"src", members}, {"dst", {"*"}}, {"ip", {"*"}}};
    return Json{{"action", "accept"}, {"src", members}, {"dst", {"*:*"}}};
}

bool is_open(Json const& rule, AclForm form) {
    if (form == AclForm::Grants) {
        return exactly(member(rule, "src"), {"*"}) && exactly(member(rule, "dst"), {"*"}) &&
               exactly(member(rule, "ip"), {"*"});
    }
    // Rules of this form may also use the key names `users` and `ports`.
    return exactly(member(rule, "action"), "accept") && exactly(member(rule, "src", "users"), {"*"}) &&
           exactly(member(rule, "dst", "ports"), {"*:*"});
}

bool keeps_members(Json const& rule, AclForm form) {
    auto const* source = member(rule, "src");
    // JSON arrays compare in order, so both orders are spelled out.
    bool members = source && (*source == Json{"autogroup:member", "autogroup:tagged"} ||
                              *source == Json{"autogroup:tagged", "autogroup:member"});
    if (form == AclForm::Grants) {
        return members && exactly(member(rule, "dst"), {"*"}) && exactly(member(rule, "ip"), {"*"});
    }
    return members && exactly(member(rule, "action"), "accept") && exactly(member(rule, "dst"), {"*:*"});
}

// Key order aside: an ordered JSON compares its keys in order, so both sides are
// compared as plain JSON.
bool same_value(Json const& a, Json const& b) {
    return nlohmann::json(a) == nlohmann::json(b);
}

// `document` is taken by value, so the caller's policy stays as it was; replacing the value keeps
// the key's place among the others.
Json with_list(Json document, char const* key, Json list) {
    document[key] = std::move(list);
    return document;
}

}  // namespace

// For host `box` and port 25565, grants carry `box` and `tcp:25565` apart, while acls join them as
// `box:25565`.
Json share_rule(std::string_view host, std::uint16_t port, AclForm form) {
    if (form == AclForm::Grants) {
        return Json{{"src", {"autogroup:shared"}},
                    {"dst", {std::string(host)}},
                    {"ip", {fmt::format("tcp:{}", port)}}};
    }
    return Json{{"action", "accept"}, {"src", {"autogroup:shared"}}, {"dst", {fmt::format("{}:{}", host, port)}}};
}

AclState acl_sharing_state(Json const& document, std::string_view host, std::uint16_t port) {
    auto chosen = chosen_list(document);
    if (!chosen) return AclState::Custom;
    auto const& list = document.at(chosen->key);
    if (list.size() == 1 && is_open(list[0], chosen->form)) return AclState::Open;
    // Host and port must match too: a policy limited to port 25565 is Custom when asked about
    // 25566.
    if (list.size() == 2 && keeps_members(list[0], chosen->form) &&
        same_value(list[1], share_rule(host, port, chosen->form))) {
        return AclState::Limited;
    }
    return AclState::Custom;
}

std::optional<Json> share_server_in_acl(Json const& document, std::string_view host, std::uint16_t port) {
    if (acl_sharing_state(document, host, port) != AclState::Open) return std::nullopt;
    // Open implies that a list was chosen, so the optional holds a value.
    auto chosen = *chosen_list(document);
    return with_list(document, chosen.key,
                     Json::array({members_rule(chosen.form), share_rule(host, port, chosen.form)}));
}

std::optional<Json> unshare_server_in_acl(Json const& document, std::string_view host, std::uint16_t port) {
    if (acl_sharing_state(document, host, port) != AclState::Limited) return std::nullopt;
    auto chosen = *chosen_list(document);
    // Writes the standard open rule, so one that first used `users` and `ports` comes back with
    // `src` and `dst`.
    return with_list(document, chosen.key, Json::array({open_rule(chosen.form)}));
}

std::string acl_snippet(std::string_view host, std::uint16_t port) {
    // Doubled braces print as single ones; only the last two placeholders are filled in.
    return fmt::format(
        "// Friends this computer is shared with reach only the Minecraft server.\n"
        "// Replace \"*\" with these two in the rule that lets everyone reach everything:\n"
        "//   \"src\": [\"autogroup:member\", \"autogroup:tagged\"]\n"
        "{{\"action\": \"accept\", \"src\": [\"autogroup:shared\"], \"dst\": [\"{}:{}\"]}},",
        host, port);
}

}  // namespace varneth::tailscale
