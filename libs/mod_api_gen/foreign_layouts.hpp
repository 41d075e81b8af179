// The layouts of eight types of the winit windowing package that game signatures name
// but the game source does not declare: key codes, key locations, modifier state,
// mouse buttons, button state and the event loop's control flow. They become entries
// of the internals list, hashed like the game's own declarations.
// Thread rule: plain functions.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "mod_api_gen/internals/records.hpp"

namespace varneth::mod_api_gen {

// The built-in table as function list entries, in table order.
std::vector<InternalEntry> builtin_foreign_layouts();

enum class ForeignKind { Enum, Struct };
// The kind of a built-in foreign type named by its whole path, or none.
std::optional<ForeignKind> foreign_layout_kind(std::string_view path);

}  // namespace varneth::mod_api_gen
