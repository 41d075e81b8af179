// Loading the content files of a mod package: the JSON files under
// data/{namespace}/varneth/{kind}/ of the mod's own namespaces are found among the
// package's entries, each read by the reader of its kind, checked, and returned in one
// LoadedContent; a fluid with a world part also yields its source block and bucket.
// The first refusal ends the load as one line, which begins with the file's path
// except for refusals that name their files themselves. A mod whose side is `server`
// has no content files.
// Thread rule: the caller's thread; `read_entry` is called on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "mod_package/content/content_entity.hpp"
#include "mod_package/content/content_records.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::mod_package::content {

struct LoadedContent {
    // The package's paths under assets/ and data/, sorted, each once.
    std::vector<std::string> entries;
    // By identifier (namespace:name from the file's place), in entry order; the
    // blocks and items that fluids yield follow in the order of their fluids.
    std::vector<std::pair<std::string, BlockFile>> blocks;
    std::vector<std::pair<std::string, ItemFile>> items;
    std::vector<std::pair<std::string, MobEffect>> mob_effects;
    std::vector<std::pair<std::string, CreativeTabFile>> creative_tabs;
    std::vector<std::pair<std::string, FluidFile>> fluids;
    std::vector<std::pair<std::string, EntityType>> entity_types;
    std::vector<std::pair<std::string, MenuType>> menus;
    std::vector<VanillaBlockShapes> vanilla_block_shapes;
};

// The bytes of one entry of the package, or its refusal (which names the entry).
using ReadEntry = std::function<Result<std::string>(std::string_view name)>;

// Fills the lists of `content` from its entries. `extra_items` are further item
// identifiers a crafting remainder may name. On a refusal `content` is to be dropped.
Result<void> load_content_files(manifest::Manifest const& manifest, LoadedContent& content, ReadEntry const& read_entry,
                                std::vector<std::string> const& extra_items = {});

// Appends one label per content record, "{kind} {id}", kind by kind in the order block,
// item, entity, effect, menu, creative tab, each kind in declared order; not translated
// (the labels name what an update would take from a world).
void content_labels(LoadedContent const& content, std::vector<std::string>& labels);

// m:oil gives m:flowing_oil; a text without `:` gets "flowing_" in front.
std::string flowing_fluid_id(std::string_view identifier);

}  // namespace varneth::mod_package::content
