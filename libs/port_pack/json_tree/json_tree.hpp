// The JSON tree every rewrite of a ported pack works on: nlohmann's ordered_json,
// whose objects keep the order their keys were set in (setting a key that exists
// replaces its value in place, a new key is appended), plus the few operations the
// game's data files need beyond it. Numbers keep their kind (unsigned, signed,
// floating point) through copies.
//
// Two equalities, named apart because the rewrites need both: `same_json` tells 2
// from 2.0 (a file that says 2.0 meant something else than one that says 2), while
// `json_equal` reads numbers by value, as the oracle's records are compared.
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::port_pack::json_tree {

using Json = nlohmann::ordered_json;

// Removes `key` from an object and moves the object's last key into its place, as the
// game's own maps do; returns the removed value. Nothing for a missing key or a value
// that is no object.
std::optional<Json> swap_remove(Json& object, std::string_view key);

// Sets `key` in place when present, else appends it. `object` must be an object.
void set(Json& object, std::string_view key, Json value);

// Appends `key` only when the object lacks it; true when it was appended.
bool set_if_absent(Json& object, std::string_view key, Json value);

// A member of an object, or nullptr when `value` is no object or lacks it.
Json const* member(Json const& value, std::string_view key);
Json* member(Json& value, std::string_view key);

// The member's value as a copy, or null when absent.
Json field_or_null(Json const& value, std::string_view key);

// Same kind and same content; numbers only when stored alike, so 2 and 2.0 differ.
// Object members compare in any order.
bool same_json(Json const& left, Json const& right);

// As same_json, but numbers compare by value across kinds (1 == 1.0).
bool json_equal(Json const& left, Json const& right);

// A number that is an integer fitting a signed 64-bit value; nothing for a float, a
// larger unsigned number or anything else.
std::optional<std::int64_t> as_i64(Json const& value);

// A `type` text without a leading "minecraft:" ("minecraft:" alone gives the empty
// name); nothing when `value` is no object with a string `type`.
std::optional<std::string_view> plain_type(Json const& value);

// The ids a tag file's `values` list names, in order: a string element itself, an
// object's `id` when it is a string (an optional entry names its member as much as a
// plain string does); other elements name nothing. Empty when `values` is no list.
std::vector<std::string> tag_value_ids(Json const& values);

}  // namespace varneth::port_pack::json_tree
