/*
 * Compares the entries of a uses table with a surface and reports each difference that concerns
 * the user of an item. The surface is first turned into lookup maps by id, then every entry is
 * checked on its own against them, and the findings are sorted and stripped of repeats at the end.
 * The maps hold views and pointers into the surface, and the cache of walked references holds
 * views into the entries too, so both inputs must stay alive and unchanged during a check. Nothing
 * is kept between calls.
 */
#include "content/native_mods/surface/uses_check.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace varneth::native_mods::surface {

namespace {

// The surface by id, for one check.
struct SurfaceIndexes {
    std::map<std::string_view, std::string_view> hashes;
    std::map<std::string_view, Strings const*> paths;
    std::map<std::string_view, Type const*> types;
    // Filled from hooks only, so an entry with any other id gets no version check.
    std::map<std::string_view, std::uint64_t> versions;
    std::map<std::string_view, Strings const*> refs;
};

SurfaceIndexes index_surface(Surface const& surface) {
    SurfaceIndexes index;
    // Stores views into the strings of keys, so the argument must belong to the surface and not be
    // a temporary. A null refs makes the id known but a dead end for the reference walk.
    auto item = [&](ItemKeys const& keys, Strings const* refs) {
        index.hashes.emplace(keys.id, keys.hash);
        if (refs) {
            index.refs.emplace(keys.id, refs);
        }
    };
    for (auto const& hook : surface.hooks) {
        item(hook, &hook.contract.refs);
        index.versions.emplace(hook.id, hook.contract.version);
        for (auto const& field : hook.fields) {
            item(field, &field.contract.refs);
        }
    }
    for (auto const& trait : surface.traits) {
        item(trait, &trait.contract.refs);
        index.paths.emplace(trait.id, &trait.paths);
        for (auto const& method : trait.methods) {
            item(method, &method.contract.refs);
        }
        for (auto const& associated : trait.associated) {
            item(associated, &associated.contract.refs);
        }
    }
    for (auto const& handle : surface.handles) {
        item(handle, &handle.contract.refs);
    }
    for (auto const& function : surface.functions) {
        item(function, &function.contract.refs);
        index.paths.emplace(function.id, &function.paths);
    }
    for (auto const& macro : surface.macros) {
        item(macro, nullptr);
        index.paths.emplace(macro.id, &macro.paths);
    }
    for (auto const& type : surface.types) {
        item(type, &type.contract.refs);
        index.paths.emplace(type.id, &type.paths);
        index.types.emplace(type.id, &type);
        for (auto const& field : type.fields) {
            item(field, &field.contract.refs);
        }
        for (auto const& variant : type.variants) {
            item(variant, &variant.contract.refs);
        }
    }
    for (auto const& part : surface.parts) {
        item(part, nullptr);
    }
    for (auto const& capability : surface.capabilities) {
        item(capability, &capability.contract.refs);
    }
    for (auto const& behaviour : surface.behaviours) {
        item(behaviour, nullptr);
    }
    return index;
}

bool holds(Strings const& list, std::string_view text) { return std::ranges::find(list, text) != list.end(); }

// Every id reached from `from` through `refs`, transitively.
std::set<std::string_view> reached_through_refs(SurfaceIndexes const& index, std::string_view from) {
    // The start is not put in here; it appears only if some reference leads back to it.
    std::set<std::string_view> reached;
    std::vector<std::string_view> work{from};
    while (!work.empty()) {
        auto id = work.back();
        work.pop_back();
        auto refs = index.refs.find(id);
        // An id without a list of references ends its branch, but it still counts as reached
        // because it was inserted before it was queued.
        if (refs == index.refs.end()) {
            continue;
        }
        for (auto const& next : *refs->second) {
            // Only an id seen for the first time is queued, which ends the walk on cycles: with a
            // to b and b to a, starting at a gives b and a and then stops.
            if (reached.insert(next).second) {
                work.push_back(next);
            }
        }
    }
    return reached;
}

// A field's name: its id after the last `.`, as the surface's ids put a type's members
// behind the type's own name.
std::string_view member_name(std::string_view id) {
    auto dot = id.rfind('.');
    return dot == std::string_view::npos ? id : id.substr(dot + 1);
}

}  // namespace

std::optional<std::vector<UseDrift>> check_uses(std::span<Entry const> entries, Surface const& surface) {
    auto index = index_surface(surface);
    // Many entries can share the same starting id, so its walk is done once per call.
    std::map<std::string_view, std::set<std::string_view>> reached_from_cache;
    std::vector<UseDrift> findings;
    auto add = [&](Entry const& entry, UseDriftKind kind) { findings.push_back({entry.id, std::move(kind)}); };
    for (auto const& entry : entries) {
        auto hash = index.hashes.find(entry.id);
        // With no item to compare against, the remaining checks would only repeat the loss, so
        // Removed is the entry's single finding.
        if (hash == index.hashes.end()) {
            add(entry, Removed{});
            continue;
        }
        // No continue here: the later checks tell what the change means for the user, so one entry
        // can give several findings.
        if (hash->second != entry.hash) {
            add(entry, Changed{});
        }
        auto paths = index.paths.find(entry.id);
        for (auto const& path : entry.paths) {
            // An item of a kind that has no path list counts as having none, so each path the
            // entry names is reported.
            if (paths == index.paths.end() || !holds(*paths->second, path)) {
                add(entry, PathGone{path});
            }
        }
        if (auto type = index.types.find(entry.id); type != index.types.end()) {
            auto const& item = *type->second;
            for (auto const& trait : entry.impls) {
                if (!holds(item.impls, trait)) {
                    add(entry, NoLongerImplements{trait});
                }
            }
            // Both an absent value and BuiltForm::None count as not built.
            bool built = entry.built == BuiltForm::Base || entry.built == BuiltForm::Full;
            if (built && !item.contract.constructible) {
                add(entry, NoLiteral{entry.built_at});
            }
            if (entry.built == BuiltForm::Full && entry.fields_hash != item.fields_hash) {
                // Can stay empty when the hashes differ without a new name, and the finding is
                // still added. If the entry knows x and the surface has type:Pos.x and type:Pos.y,
                // gained is y.
                Strings gained;
                for (auto const& field : item.fields) {
                    auto name = member_name(field.id);
                    if (!holds(entry.fields, name)) {
                        gained.emplace_back(name);
                    }
                }
                add(entry, FieldsChanged{std::move(gained), entry.built_at});
            }
        }
        auto is_known = [&](std::string_view id) { return index.hashes.contains(id); };
        if (auto owner = contract_owner_id(entry.id, is_known)) {
            for (auto const& from : entry.reached_from) {
                bool included = false;
                // A starting id the surface has must reach the owner through references. One it
                // lacks cannot be walked, so it passes only if it is the owner's own id.
                if (index.hashes.contains(from)) {
                    auto cached = reached_from_cache.find(from);
                    if (cached == reached_from_cache.end()) {
                        cached = reached_from_cache.emplace(from, reached_through_refs(index, from)).first;
                    }
                    included = cached->second.contains(*owner);
                } else {
                    included = from == *owner;
                }
                if (!included) {
                    add(entry, NoLongerIncluded{from, *owner});
                }
            }
        }
        if (auto version = index.versions.find(entry.id);
            entry.version && version != index.versions.end() && version->second != *entry.version) {
            add(entry, VersionChanged{version->second, *entry.version});
        }
    }
    if (findings.empty()) {
        return std::nullopt;
    }
    // unique drops only neighbours that are equal, so the sort must come first. A repeat arises,
    // for example, when an entry lists the same lost path twice.
    std::ranges::sort(findings);
    auto repeats = std::ranges::unique(findings);
    findings.erase(repeats.begin(), repeats.end());
    return findings;
}

}  // namespace varneth::native_mods::surface
