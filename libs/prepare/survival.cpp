/*
 * Gives blocks a survival rule, written as a short string, in two passes over the class object.
 * The first pass looks a block's own class up in a fixed table; the second handles crops, double
 * plants and vegetation, which also depend on the block's placement class and sometimes on a tag
 * from the support-tag object. A block that matches nothing is left out of the result without an
 * error. A vegetation block with no placement class, or without the tag its placement calls for,
 * ends the whole call with a failure.
 */
#include "prepare/survival.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace varneth::prepare {

namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

// Built on the first call and shared from then on; C++ runs the initialisation of a local static
// once even when several threads arrive together. Keys and values view string literals, which last
// as long as the program. Matching is exact, so a class in another letter case finds nothing.
Table const& class_rules() {
    static Table const table = {
        {"FireBlock", "Fire"},
        {"CactusBlock", "Cactus"},
        {"PathBlock", "Path"},
        {"MushroomBlock", "Mushroom"},
        {"MultifaceBlock", "Multiface"},
        {"VineBlock", "Vine"},
        {"HangingMossBlock", "HangingMoss"},
        {"SeaPickleBlock", "SeaPickle"},
        {"SnowLayerBlock", "SnowLayer"},
        {"BellBlock", "Bell"},
        {"ShelfMushroomBlock", "FullBehind"},
        {"GrowingPlantBlock", "GrowingPlant"},
        {"MangrovePropaguleBlock", "MangrovePropagule"},
        {"SpeleothemBlock", "Speleothem"},
        {"ScaffoldingBlock", "Scaffolding"},
        {"PistonHeadBlock", "PistonHead"},
        {"ChorusPlantBlock", "ChorusPlant"},
        {"ChorusFlowerBlock", "ChorusFlower"},
        {"PitcherCropBlock", "PitcherCrop"},
        {"BigDripleafBlock", "BigDripleaf"},
        {"BigDripleafStemBlock", "BigDripleafStem"},
        {"FarmlandBlock", "Farmland"},
        {"CocoaBlock", "Cocoa"},
        {"SugarCaneBlock", "SugarCane"},
        {"SporeBlossomBlock", "SporeBlossom"},
        {"FrogspawnBlock", "Frogspawn"},
        {"SmallDripleafBlock", "SmallDripleaf"},
        {"TallSeagrassBlock", "TallSeagrass"},
        {"DoorBlock", "Door"},
        {"BaseRailBlock", "RigidBelow"},
        {"LeafLitterBlock", "FullBelow"},
        {"WallSignBlock", "SolidBehind"},
        {"GrindstoneBlock", "Always"},
        {"RedstoneWallTorchBlock", "FullBehind"},
        {"BubbleColumnBlock", "BubbleColumn"},
        {"RedstoneWireBlock", "RedstoneWire"},
        {"SoulFireBlock", "TagBelow:minecraft:soul_fire_base_blocks"},
        {"BlockBehaviour", "Always"},
        {"CakeBlock", "SolidBelow"},
        {"CandleCakeBlock", "SolidBelow"},
        {"BannerBlock", "SolidBelow"},
        {"StandingSignBlock", "SolidBelow"},
        {"WallBannerBlock", "SolidBehind"},
        {"CarpetBlock", "NonAirBelow"},
        {"MossyCarpetBlock", "MossCarpet"},
        {"BaseTorchBlock", "CenterBelow"},
        {"CandleBlock", "CenterBelow"},
        {"LanternBlock", "Lantern"},
        {"HangingRootsBlock", "FullAbove"},
        {"LadderBlock", "FullBehind"},
        {"AmethystClusterBlock", "FullBehind"},
        {"TripWireHookBlock", "FullBehind"},
        {"BaseCoralWallFanBlock", "FullBehind"},
        {"WallTorchBlock", "FullBehind"},
        {"BasePressurePlateBlock", "RigidOrCenterBelow"},
        {"DiodeBlock", "RigidBelow"},
        {"BaseCoralPlantTypeBlock", "FullBelow"},
        {"CeilingHangingSignBlock", "CenterAbove"},
        {"FaceAttachedHorizontalDirectionalBlock", "FaceAttached"},
        {"BambooSaplingBlock", "SupportsBamboo"},
        {"BambooStalkBlock", "SupportsBamboo"},
    };
    return table;
}

// Keyed by placement class and used for blocks whose own class is VegetationBlock. It is asked
// before support_tag_key, so a class listed in both would take its rule from here and its
// per-block tag would go unread.
Table const& placement_rules() {
    static Table const table = {
        {"LilyPadBlock", "LilyPad"},
        {"VegetationBlock", "TagBelow:minecraft:supports_vegetation"},
        {"AzaleaBlock", "TagBelow:minecraft:supports_azalea"},
        {"DryVegetationBlock", "TagBelow:minecraft:supports_dry_vegetation"},
        {"NetherSproutsBlock", "TagBelow:minecraft:supports_nether_sprouts"},
        {"NetherWartBlock", "TagBelow:minecraft:supports_nether_wart"},
        {"WitherRoseBlock", "TagBelow:minecraft:supports_wither_rose"},
        {"CactusFlowerBlock", "CactusFlower"},
        {"SeagrassBlock", "Seagrass"},
    };
    return table;
}

// The support-tag key a placement class takes its tag from; empty when none.
std::string_view support_tag_key(std::string_view placement) {
    // A stem's tag sits under a key of its own: a StemBlock whose entry holds just supportBlocks
    // is a failure, not a fallback.
    if (placement == "StemBlock") {
        return "stemSupportBlocks";
    }
    if (placement == "AttachedStemBlock" || placement == "NetherFungusBlock" || placement == "NetherRootsBlock") {
        return "supportBlocks";
    }
    return {};
}

// The first pair's value for `key` of a non-empty Object.
pyjson::Value const* first_member(pyjson::Value const& object, std::string_view key) {
    // A value that is not an object counts as an empty one, so callers need a single null check
    // for wrong shape and missing key alike.
    auto const* members = object.as_object();
    if (members == nullptr || members->empty()) {
        return nullptr;
    }
    return object.get(key);
}

// Looks up the block, then the key inside its entry: block v and key stemSupportBlocks in {"v":
// {"stemSupportBlocks": "minecraft:farm"}} give minecraft:farm. A missing block, a missing key and
// a tag that is not text share one error.
Result<std::string> support_tag(pyjson::Value const& support_tags, std::string_view block, std::string_view key) {
    auto const* inner = first_member(support_tags, block);
    auto const* tag = inner == nullptr ? nullptr : first_member(*inner, key);
    if (tag == nullptr || tag->as_str() == nullptr) {
        return fail("No {} support tag for {}", key, block);
    }
    return std::string(*tag->as_str());
}

}  // namespace

Result<pyjson::Value> survival_rules(pyjson::Value const& classes, pyjson::Value const& placement,
                                     pyjson::Value const& support_tags) {
    auto const* pairs = classes.as_object();
    // Only the classes must be an object. The other two inputs count as empty when they have
    // another shape, which matters once a vegetation block needs them.
    if (pairs == nullptr) {
        return fail("survival-classes.json is not an object");
    }
    auto result = pyjson::Value::object();
    for (auto const& [block, value] : *pairs) {
        if (auto const* name = value.as_str()) {
            if (auto rule = class_rules().find(*name); rule != class_rules().end()) {
                result.insert(block, pyjson::Value::string(std::string(rule->second)));
            }
        }
    }
    // The three class names handled here are not keys of class_rules, so no block gets a rule from
    // both passes. Keep it so when adding to that table. Rules from this pass come after those of
    // the first: a crop listed before a fire block still ends up behind it.
    for (auto const& [block, value] : *pairs) {
        // A class that is not text becomes an empty name, which matches none of the branches
        // below.
        std::string_view name = value.as_str() != nullptr ? std::string_view(*value.as_str()) : std::string_view();
        auto const* placed = first_member(placement, block);
        // Tells a missing placement from an unlisted one: for vegetation the first is a failure,
        // the second just gives no rule. An empty optional also compares unequal to both names
        // tested below.
        std::optional<std::string_view> place;
        if (placed != nullptr && placed->as_str() != nullptr) {
            place = *placed->as_str();
        }
        // Both classes must agree: a CropBlock placed as VegetationBlock gets no rule.
        if (name == "CropBlock" && place == "CropBlock") {
            result.insert(block, pyjson::Value::string("Crop"));
        } else if (name == "DoublePlantBlock" && place == "VegetationBlock") {
            result.insert(block, pyjson::Value::string("DoublePlant"));
        } else if (name == "VegetationBlock") {
            if (!place) {
                return fail("No placement class for {}", block);
            }
            if (auto rule = placement_rules().find(*place); rule != placement_rules().end()) {
                result.insert(block, pyjson::Value::string(std::string(rule->second)));
            } else if (auto key = support_tag_key(*place); !key.empty()) {
                // TRY returns the failure at once, so rules already gathered for other blocks are
                // dropped with it.
                auto tag = TRY(support_tag(support_tags, block, key));
                result.insert(block, pyjson::Value::string("TagBelow:" + tag));
            }
        }
    }
    return result;
}

}  // namespace varneth::prepare
