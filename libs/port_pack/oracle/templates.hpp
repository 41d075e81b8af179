// What the game's facts say a carried block becomes: the game's block closest to it as
// its template, the properties it must state itself and notes on what it loses; and
// whether it drops itself, so the carry knows which loot table it needs.
// Thread rule: pure functions over read-only facts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "port_pack/oracle/facts.hpp"

namespace varneth::port_pack::oracle {

struct BlockTemplateMatch {
    std::string template_id;
    Json properties = Json::object();
    std::vector<std::string> notes{};
};

// The game's block whose class, properties and shapes come closest to the mod's
// block, among those `accepts` takes; none when no block of the game fits (also
// named `block_template`).
std::optional<BlockTemplateMatch> match_block_template(Facts const& facts, std::string const& block_id,
                                                       std::function<bool(std::string_view)> const& accepts);

// Every state drops one of the block.
struct DropsItself {};
// No state drops the block.
struct DropsNothing {};
// The block drops itself exactly where one property has one value.
struct DropsWhen {
    std::string property;
    std::string value;
};
// The drops follow no rule a default table can say; the carry writes none.
struct DropsOtherwise {};
// The two cases the rule calls "always" are kept apart: a block that drops itself
// needs a default table, else a mined block would drop nothing.
using DropCondition = std::variant<DropsItself, DropsNothing, DropsWhen, DropsOtherwise>;

// What breaking the block's states drops, as one condition (also named
// `block_default_drop`).
DropCondition block_drop_condition(Block const& block, std::string_view block_id);

}  // namespace varneth::port_pack::oracle
