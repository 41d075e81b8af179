/*
 * Tallies which Minecraft features a mod's classes touch, judging by class, method and reference
 * names. `scan_classes` first parses the class files into a map by name, because the next step
 * looks up superclasses in it. It then follows each class that is not a mixin up to the first
 * ancestor outside the map and lets `feature_of_minecraft_class` turn that ancestor's package into
 * a feature. A last pass over the references adds events and commands. Class files that can't be
 * parsed are left out of the count.
 */
#include "port_pack/class_scan.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "prepare/inventory.hpp"

namespace varneth::port_pack {

namespace {

// Bounds the walk up the superclasses, which would not end if two classes in the jar named each
// other as parent.
constexpr int k_most_ancestors = 64;

// Methods that describe a block rather than make it act. A name missing here counts as behaviour,
// the mod's own helper methods included, so adding one lowers the tally.
constexpr std::array<std::string_view, 24> k_declarative_block_methods = {
    "codec",
    "rotate",
    "mirror",
    "getShape",
    "updateShape",
    "animateTick",
    "skipRendering",
    "getFluidState",
    "canBeReplaced",
    "getLightBlock",
    "getRenderShape",
    "isPathfindable",
    "getVisualShape",
    "getDescriptionId",
    "getCloneItemStack",
    "getCollisionShape",
    "getOcclusionShape",
    "getShadeBrightness",
    "getInteractionShape",
    "getStateForPlacement",
    "getBlockSupportShape",
    "propagatesSkylightDown",
    "useShapeForLightOcclusion",
    "createBlockStateDefinition",
};

constexpr std::array<std::string_view, 6> k_declarative_item_methods = {
    "isFoil", "getName", "getBarColor", "getBarWidth", "appendHoverText", "getDescriptionId"};

// These names also stand in the block list above. One listed here alone would count as behaviour,
// and the block would not reach the BlockShape test.
constexpr std::array<std::string_view, 6> k_shape_methods = {"getShape",          "getVisualShape",
                                                             "getCollisionShape", "getOcclusionShape",
                                                             "getInteractionShape", "getBlockSupportShape"};

constexpr std::array<std::string_view, 4> k_event_prefixes = {
    "net/neoforged/neoforge/event/", "net/minecraftforge/event/", "net/fabricmc/fabric/api/event/",
    "net/fabricmc/fabric/api/entity/event/"};

struct ParsedClass {
    std::string name;
    std::string super_name;
    std::vector<std::string> interfaces;
    std::vector<std::string> methods;
    std::set<std::string> references;
    bool mixin = false;
};

std::optional<ParsedClass> parse_class(std::string const& bytes) {
    auto facts = prepare::parse_class_file(bytes, prepare::ClassAttributes::Unread);
    if (!facts) {
        return std::nullopt;
    }
    ParsedClass parsed{std::move(facts->name), std::move(facts->super_name), std::move(facts->interfaces), {}, {},
                       has_mixin_annotation(facts->texts)};
    for (auto& method : facts->method_names) {
        // Constructors, static initialisers ("<init>", "<clinit>") and lambda bodies override
        // nothing; kept, they would make nearly every block look as if it had behaviour.
        if (!method.starts_with('<') && !method.starts_with("lambda$")) {
            parsed.methods.push_back(std::move(method));
        }
    }
    for (auto& reference : facts->class_names) {
        // Array types such as "[I" are no class names of their own.
        if (!reference.starts_with('[')) {
            parsed.references.insert(std::move(reference));
        }
    }
    return parsed;
}

std::string short_name(std::string_view name) {
    auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool name_part_is_number(std::string_view text) {
    // all_of is true for empty text, so without the first test a bare "method_" would pass as
    // numbered.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Intermediary ("method_1234") and SRG ("m_5678_") names: the mod was built against
// names this port can't read.
bool looks_obfuscated(std::string_view name) {
    if (name.starts_with("method_")) {
        return name_part_is_number(name.substr(7));
    }
    // For "m_5678_", 7 characters long, substr(2, 4) gives "5678". The size test comes first
    // because size() - 3 would wrap for "m_", which passes both the prefix and the suffix test.
    return name.starts_with("m_") && name.size() > 3 && name.ends_with('_') &&
           name_part_is_number(name.substr(2, name.size() - 3));
}

void count(Code& code, FeatureKind feature) {
    ++code.features[feature];
}

}  // namespace

bool is_block_behaviour_method(std::string_view name) {
    return std::ranges::find(k_declarative_block_methods, name) == k_declarative_block_methods.end();
}

bool is_item_behaviour_method(std::string_view name) {
    return std::ranges::find(k_declarative_item_methods, name) == k_declarative_item_methods.end();
}

std::optional<FeatureKind> feature_of_minecraft_class(std::string_view name) {
    constexpr std::string_view prefix = "net/minecraft/";
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    auto rest = name.substr(prefix.size());
    // Intermediary class names carry no package to judge by, so the feature stays unread.
    if (rest.starts_with("class_")) {
        return FeatureKind::Unread;
    }
    auto slash = rest.rfind('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    auto package = rest.substr(0, slash);
    // Must come before the block prefix below, which would claim block entities as well.
    if (package == "world/level/block/entity") {
        return FeatureKind::BlockEntity;
    }
    struct Row {
        std::string_view package;
        FeatureKind feature;
    };
    if (package.starts_with("world/level/block")) {
        return FeatureKind::BlockBehaviour;
    }
    if (package == "world/inventory" && name.ends_with("Menu")) {
        return FeatureKind::Menu;
    }
    // The first match wins, so crafting and enchantment stand before world/item:
    // "world/item/crafting" also starts with "world/item" and would otherwise become
    // ItemBehaviour.
    constexpr std::array<Row, 12> rows = {{
        {"world/entity", FeatureKind::Entity},
        {"world/item/crafting", FeatureKind::Recipe},
        {"world/item/enchantment", FeatureKind::Enchantment},
        {"world/item", FeatureKind::ItemBehaviour},
        {"world/level/levelgen", FeatureKind::Worldgen},
        {"world/effect", FeatureKind::Effect},
        {"client/model", FeatureKind::Renderer},
        {"client/gui/screens", FeatureKind::Screen},
        {"client/gui/components", FeatureKind::Screen},
        {"client/renderer", FeatureKind::Renderer},
        {"client/particle", FeatureKind::Particle},
        {"core/particles", FeatureKind::Particle},
    }};
    for (auto const& row : rows) {
        // The effect package is matched whole; the others cover their sub-packages.
        if (row.feature == FeatureKind::Effect ? package == row.package : package.starts_with(row.package)) {
            return row.feature;
        }
    }
    return std::nullopt;
}

// Matches words anywhere in the last part of the name, so RegisterCommandsEvent is setup through
// "Register". The folder test looks at the whole path, which makes Fabric's
// event/lifecycle/v1/ServerTickEvents setup too.
bool is_setup_event(std::string_view name) {
    auto slash = name.rfind('/');
    auto last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    constexpr std::array<std::string_view, 9> words = {
        "BuildCreativeModeTabContentsEvent", "RegisterEvent",         "Register",
        "Lifecycle",                         "ModConfigEvent",        "AddPackFindersEvent",
        "ItemGroupEvents",                   "ClientLifecycleEvents", "ServerLifecycleEvents"};
    for (auto word : words) {
        if (last.find(word) != std::string_view::npos) {
            return true;
        }
    }
    for (auto folder : {"/lifecycle/", "/registries/", "/registry/"}) {
        if (name.find(folder) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

Code scan_classes(std::span<std::string const> class_files) {
    std::map<std::string, ParsedClass> classes;
    for (auto const& bytes : class_files) {
        if (auto parsed = parse_class(bytes)) {
            auto name = parsed->name;
            // When two class files hold the same name the later one wins, and `classes` counts the
            // name once.
            classes.insert_or_assign(std::move(name), std::move(*parsed));
        }
    }
    Code code;
    code.classes = classes.size();
    for (auto const& [name, parsed] : classes) {
        // A mixin is tallied as that alone, whatever it extends; its references still count in the
        // last pass.
        if (parsed.mixin) {
            count(code, FeatureKind::Mixin);
            continue;
        }
        // Inherited methods from the jar's own ancestors are merged in, so a subclass that adds
        // nothing still counts with its base class's behaviour.
        std::set<std::string> methods(parsed.methods.begin(), parsed.methods.end());
        auto ancestor = parsed.super_name;
        for (int added = 0; added < k_most_ancestors; ++added) {
            auto found = classes.find(ancestor);
            if (found == classes.end()) {
                break;
            }
            methods.insert(found->second.methods.begin(), found->second.methods.end());
            ancestor = found->second.super_name;
        }
        // `ancestor` is now normally the first class outside the jar. If m/Ore extends m/Base and
        // that extends net/minecraft/world/level/block/Block, the package is "world/level/block"
        // and Ore is a block.
        auto feature = feature_of_minecraft_class(ancestor);
        if (feature == FeatureKind::BlockBehaviour || feature == FeatureKind::ItemBehaviour) {
            bool block = feature == FeatureKind::BlockBehaviour;
            std::vector<std::string> behaviour;
            for (auto const& method : methods) {
                if (block ? is_block_behaviour_method(method) : is_item_behaviour_method(method)) {
                    behaviour.push_back(method);
                }
            }
            if (!behaviour.empty()) {
                bool unread = block && std::ranges::any_of(behaviour, [](auto const& m) { return looks_obfuscated(m); });
                code.examples[short_name(name)] = behaviour;
                count(code, unread ? FeatureKind::Unread : *feature);
            } else if (block && std::ranges::any_of(k_shape_methods, [&](auto m) { return methods.contains(std::string(m)); })) {
                count(code, FeatureKind::BlockShape);
            }
        } else if (feature == FeatureKind::Unread) {
            // The superclass can't be told, so a class with nothing but constructors and lambdas
            // adds nothing.
            if (!methods.empty()) {
                count(code, FeatureKind::Unread);
            }
        } else if (!feature) {
            // Reached when the superclass tells nothing, as with Object or Record. Only interfaces
            // the class names itself are looked at, and the first match ends the search.
            for (auto const& interface : parsed.interfaces) {
                if (interface == "net/minecraft/world/MenuProvider") {
                    count(code, FeatureKind::Menu);
                    break;
                }
                if (interface == "net/minecraft/network/protocol/common/custom/CustomPacketPayload") {
                    count(code, FeatureKind::Network);
                    break;
                }
            }
        } else {
            // For the remaining features the superclass alone decides, whatever methods the class
            // has.
            count(code, *feature);
        }
    }
    for (auto const& [name, parsed] : classes) {
        for (auto const& reference : parsed.references) {
            bool event = std::ranges::any_of(k_event_prefixes, [&](auto prefix) { return reference.starts_with(prefix); });
            if (event && !is_setup_event(reference)) {
                auto last = short_name(reference);
                // Nested events fold into their outer class: PlayerInteractEvent$RightClickBlock
                // becomes PlayerInteractEvent. Without a '$', find gives npos and the whole name
                // stays.
                code.events.insert(last.substr(0, last.find('$')));
            }
            if (reference.starts_with("com/mojang/brigadier/") && !code.features.contains(FeatureKind::Command)) {
                // A mark that commands exist, not a tally: it stays 1 however many classes use
                // Brigadier.
                code.features[FeatureKind::Command] = 1;
            }
        }
    }
    if (!code.events.empty()) {
        // Counts distinct outer event names, not the classes that refer to them.
        code.features[FeatureKind::Events] = code.events.size();
    }
    return code;
}

}  // namespace varneth::port_pack
