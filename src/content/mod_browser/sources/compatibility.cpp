/*
 * Judges how well a project's or version's listed game versions and loaders suit Varneth, and
 * picks which version to install. Version texts are first parsed into number lists, so that
 * comparisons are numeric and snapshots drop out. `version_fit` turns the lists into a verdict
 * with a text for the player, and `pick_version` applies similar rules, partly through
 * `version_fit` itself, to a list of versions. It takes the first acceptable one, so the order of
 * that list matters.
 */
#include <fmt/core.h>

#include <algorithm>

#include "base/text.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::sources {

namespace {

// The numbers of a release version ("1.21.4"), or nothing for snapshots and the like.
std::optional<std::vector<std::uint64_t>> release_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    while (true) {
        auto dot = version.find('.');
        auto part = version.substr(0, dot);
        // Nine digits at most keep `std::stoull` from overflowing and throwing. An empty part, as
        // in "1..2" or "1.21.", rejects the whole version.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        numbers.push_back(std::stoull(std::string(part)));
        // No dot left means this was the last part: "1.21.4" has become {1, 21, 4}.
        if (dot == std::string_view::npos) return numbers;
        version.remove_prefix(dot + 1);
    }
}

// Whole items are compared, with case: "Fabric" does not match "fabric".
bool lists_any(std::vector<std::string> const& list, std::initializer_list<std::string_view> words) {
    return std::any_of(list.begin(), list.end(), [&](std::string const& item) {
        return std::find(words.begin(), words.end(), item) != words.end();
    });
}

bool lists_java_loader(std::vector<std::string> const& loaders) {
    return lists_any(loaders, {"forge", "quilt", "fabric", "neoforge"});
}

bool lists_played(std::vector<std::string> const& versions) {
    return std::find(versions.begin(), versions.end(), k_played_version) != versions.end();
}

}  // namespace

std::optional<std::string> newest_release_version(std::vector<std::string> const& versions) {
    std::optional<std::string> newest;
    std::vector<std::uint64_t> newest_numbers;
    for (auto const& version : versions) {
        auto numbers = release_numbers(version);
        // Vectors compare number by number, so "1.21" beats "1.9", where text order would say the
        // opposite, and "1.21.4" beats "1.21" for being longer. On a tie the earlier entry stays.
        // Versions that don't parse are passed over, so a list of snapshots gives nothing.
        if (numbers && (!newest || *numbers > newest_numbers)) {
            newest = version;
            newest_numbers = *numbers;
        }
    }
    return newest;
}

bool is_portable_java_version(std::string_view version) {
    auto numbers = release_numbers(version);
    if (!numbers) return false;
    // True for "1.21", "1.21.4" and "26.1", false for "1.20.6" and "2.0". The size test must come
    // before reading the second number, since a plain "1" has none.
    return ((*numbers)[0] == 1 && numbers->size() > 1 && (*numbers)[1] > 20) || (*numbers)[0] >= 26;
}

std::string_view datapack_support_text() {
    return i18n::tr(
        "Varneth runs a data pack's functions, function tags, predicates, item modifiers, recipes, loot tables, "
        "advancements, villager trades, damage types, most tags and most worldgen (biomes, features, structures, "
        "dimensions). Other files, such as world presets, are not read yet.");
}

VersionFit version_fit(ProjectKind kind, std::vector<std::string> const& game_versions,
                       std::vector<std::string> const& loaders) {
    auto newest = newest_release_version(game_versions);
    // Comes before the switch, so a project for the varneth loader is judged by game version
    // alone, whatever its kind.
    if (lists_any(loaders, {"varneth"})) {
        // Without a release number there is nothing to refuse by; this check also guarantees that
        // `*newest` below holds a value.
        if (!newest || lists_played(game_versions)) return {};
        return {Fit::Refused, fmt::format("Made for Varneth on {}.", *newest)};
    }
    switch (kind) {
        case ProjectKind::ResourcePack: {
            // Both notes can apply to one pack, so they are collected and then joined with a
            // space.
            std::vector<std::string> notes;
            if (!lists_played(game_versions)) {
                notes.push_back(newest ? i18n::tr_with("Made for {newest}: it loads with vanilla's compatibility "
                                                       "warning, and what changed since may look wrong.",
                                                       {{"newest", *newest}})
                                       : std::string(i18n::tr("Lists no Minecraft version.")));
            }
            if (lists_any(loaders, {"core-shaders", "modded"})) {
                notes.emplace_back(i18n::tr("Core shaders or modded features in this pack may not work in Varneth."));
            }
            if (notes.empty()) return {};
            std::string text = notes[0];
            for (std::size_t i = 1; i < notes.size(); ++i) text += " " + notes[i];
            return {Fit::Note, text};
        }
        case ProjectKind::Modpack:
            return {Fit::Note, "Varneth runs the mods it can port, from your own downloads."};
        case ProjectKind::Mod:
            // The loader is checked first, so a mod for another platform is told that and not that
            // its version is too old.
            if (!lists_java_loader(loaders)) {
                return {Fit::Refused, "Not a Fabric, NeoForge or Forge mod."};
            }
            // One portable version is enough: a mod listing "1.20.1" and "1.21.1" gets the note,
            // not the refusal.
            if (std::any_of(game_versions.begin(), game_versions.end(),
                            [](std::string const& version) { return is_portable_java_version(version); })) {
                return {Fit::Note, "Not checked yet: the launcher reads its jar to say what of it ports."};
            }
            // The list may be empty or hold only snapshots, hence the fallback words.
            return {Fit::Refused, fmt::format("Made for {}: Varneth ports mods made for 1.21 and later.",
                                              newest.value_or("an unknown version"))};
        case ProjectKind::Shader:
            return {Fit::Note,
                    std::string(i18n::tr("Varneth's shader loader can open Iris and OptiFine packs. Some effects may "
                                         "differ."))};
        case ProjectKind::DataPack: {
            // The first two sentences that can stand here end in a space because the support text
            // is appended directly.
            std::string first = lists_played(game_versions) ? std::string()
                                : newest ? fmt::format("Made for {}: the game may refuse it. ", *newest)
                                         : std::string("Lists no Minecraft version. ");
            return {Fit::Note, first + std::string(datapack_support_text())};
        }
    }
    return {};
}

// Versions are tried in the order given, so the caller should pass the newest first, as
// `ModrinthSource::versions` does. With `wide`, some kinds get a second, looser pass, but only
// after the strict one found nothing: an older version for the played game wins over a newer one
// for another game.
std::optional<SourceVersion> pick_version(ProjectKind kind, std::vector<SourceVersion> const& versions, bool wide) {
    auto first = [&](auto&& accepts) -> std::optional<SourceVersion> {
        for (auto const& version : versions) {
            // Applies to each rule below: a blocked version or one without files is not picked.
            if (!version.blocked && !version.files.empty() && accepts(version)) return version;
        }
        return std::nullopt;
    };
    // One version listing the varneth loader moves the whole project to this branch, where neither
    // the kind's rules nor `wide` count.
    bool for_varneth = std::any_of(versions.begin(), versions.end(),
                                   [](SourceVersion const& version) { return lists_any(version.loaders, {"varneth"}); });
    if (for_varneth) {
        return first([](SourceVersion const& version) { return lists_played(version.game_versions); });
    }
    switch (kind) {
        case ProjectKind::Mod: {
            auto picked = first([](SourceVersion const& version) {
                return lists_java_loader(version.loaders) && lists_played(version.game_versions);
            });
            if (picked || !wide) return picked;
            return first([](SourceVersion const& version) {
                return lists_java_loader(version.loaders) &&
                       std::any_of(version.game_versions.begin(), version.game_versions.end(),
                                   [](std::string const& game) { return is_portable_java_version(game); });
            });
        }
        case ProjectKind::Shader:
            // Game versions are not looked at for shaders, so `wide` would change nothing.
            return first([](SourceVersion const& version) { return lists_any(version.loaders, {"optifine", "iris"}); });
        case ProjectKind::DataPack: {
            auto picked = first([](SourceVersion const& version) {
                return lists_any(version.loaders, {"datapack"}) && lists_played(version.game_versions);
            });
            if (picked || !wide) return picked;
            // The loader must still match, but any game version will do, unlike mods, whose wide
            // pass still asks for a portable one.
            return first([](SourceVersion const& version) { return lists_any(version.loaders, {"datapack"}); });
        }
        case ProjectKind::ResourcePack: {
            auto picked = first([](SourceVersion const& version) {
                // The strict pass wants a verdict without a note, so a core-shaders pack fails it
                // even when its game version matches.
                return version_fit(ProjectKind::ResourcePack, version.game_versions, version.loaders).fit == Fit::Fits;
            });
            if (picked || !wide) return picked;
            return first([](SourceVersion const& version) {
                // A resource pack is refused only through the varneth loader, which the branch
                // above has already handled, so this takes the first version that has files and
                // isn't blocked.
                return version_fit(ProjectKind::ResourcePack, version.game_versions, version.loaders).fit != Fit::Refused;
            });
        }
        case ProjectKind::Modpack:
            return first([](SourceVersion const& version) {
                return version_fit(ProjectKind::Modpack, version.game_versions, version.loaders).fit != Fit::Refused;
            });
    }
    return std::nullopt;
}

}  // namespace varneth::mod_browser::sources
