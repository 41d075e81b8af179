// What of a Java mod lives only in its classes, for the check of one mod jar: how many
// classes extend each kind of game object (blocks and items with behaviour, block
// entities, entities, menus, screens, renderers, world generation ...), the mixins,
// the gameplay events the mod refers to, its use of the command library, and for
// block and item classes the methods that carry behaviour. Class files are read as far
// as the methods; one that doesn't parse is left out without a word.
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "port_pack/jar_records.hpp"

namespace varneth::port_pack {

// The summary of the class files given, each the whole content of one file.
Code scan_classes(std::span<std::string const> class_files);

// The feature a game class (internal name, "net/minecraft/...") stands for.
std::optional<FeatureKind> feature_of_minecraft_class(std::string_view name);

// Registration, set-up and lifecycle events, which say nothing about gameplay.
bool is_setup_event(std::string_view name);

// False for the methods every block (or item) class may override to declare itself
// (shapes, codecs, names ...), true for any other, the empty name included.
bool is_block_behaviour_method(std::string_view name);
bool is_item_behaviour_method(std::string_view name);

}  // namespace varneth::port_pack
