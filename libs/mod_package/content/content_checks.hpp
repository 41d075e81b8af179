// The value rules of content files, applied after a file has been read: shapes and
// vanilla block shapes, blocks, items and their components, the pairs of standing and
// wall blocks across one mod. Each check stops at the first failure and gives it as one
// line; nothing is collected or repaired. The block and item checks' lines get the
// file's path in front from the loader; the wall-block check names its blocks itself.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mod_package/content/content_records.hpp"

namespace varneth::mod_package::content {

// "minecraft:" then one or more of a-z, 0-9, `_`, `-`, `.`, `/`.
bool is_vanilla_id(std::string_view text);
// namespace:path, the namespace of a-z, 0-9, `_`, `-`, `.`, the path of those and `/`.
bool is_namespaced_id(std::string_view text);
// Non-empty a-z, 0-9 and `_`.
bool is_lower_case_name(std::string_view text);

// "false" then "true" for a boolean property, else its own values.
std::vector<std::string> state_value_names(StateProperty const& property);

std::optional<std::string> check_shape_values(StateValues<Shape> const& values);
std::optional<std::string> check_vanilla_block_shapes(VanillaBlockShapes const& shapes);

std::optional<std::string> check_components(std::map<std::string, nlohmann::ordered_json> const& components,
                                            std::vector<std::string_view> const& reserved);
std::optional<std::string> check_block_file(std::string_view identifier, BlockFile const& block);
std::optional<std::string> check_item_file(std::string_view identifier, ItemFile const& item);

// The blocks of one mod in load order, each with its identifier.
std::optional<std::string> check_wall_blocks(std::vector<std::pair<std::string, BlockFile>> const& blocks);

}  // namespace varneth::mod_package::content
