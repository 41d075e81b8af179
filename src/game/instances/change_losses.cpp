/*
 * Compares the game an instance records with a new choice, and looks into its mods and saves
 * folders to tell what the change leaves behind. The folder checks only answer yes or no, and a
 * folder that is missing or can't be read counts as empty. The resulting warnings hold a kind and
 * plain names; a separate step turns them into translated sentences, one each and in the same
 * order.
 */
#include "game/instances/change_losses.hpp"

#include <system_error>

#include "services/i18n/i18n.hpp"

namespace varneth::instances {

namespace {

// A jar directly in the folder: what the loaders read.
bool holds_jars(fs::path const& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A mod switched off as "a.jar.disabled" has the extension ".disabled", so it does not
        // count.
        if (it->path().extension() == ".jar" && it->is_regular_file(error)) return true;
    }
    return false;
}

bool holds_worlds(fs::path const& saves) {
    std::error_code error;
    // A folder without level.dat may set `error`, but the increment writes it afresh before the
    // loop tests it, so the walk goes on to the next entry.
    for (fs::directory_iterator it(saves, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && fs::is_regular_file(it->path() / "level.dat", error)) return true;
    }
    return false;
}

}  // namespace

std::string_view loader_display_name(LoaderKind kind) {
    switch (kind) {
        case LoaderKind::Fabric: return "Fabric";
        case LoaderKind::Quilt: return "Quilt";
        case LoaderKind::Forge: return "Forge";
        case LoaderKind::Neoforge: return "NeoForge";
    }
    // Reached only by a value outside the four cases.
    return "Fabric";
}

std::vector<ChangeWarning> instance_change_losses(Instance const& instance, std::optional<JavaGame> const& choice) {
    std::vector<ChangeWarning> warnings;
    if (!instance.java) return warnings;
    auto const& before = *instance.java;
    std::string to = choice ? choice->minecraft : std::string();
    bool version_changes = !choice || choice->minecraft != before.minecraft;
    auto const* old_loader = before.loader ? &*before.loader : nullptr;
    auto const* new_loader = choice && choice->loader ? &*choice->loader : nullptr;
    bool mods = holds_jars(instance.home / "mods");
    // Only the kind is compared, so another version of the same loader gives no warning. A choice
    // without a loader counts as leaving it.
    if (old_loader && mods && (!new_loader || new_loader->kind != old_loader->kind)) {
        warnings.push_back({ChangeWarning::Kind::LoaderMods, std::string(loader_display_name(old_loader->kind)), {}, {}});
    }
    // Can join the warning above: Fabric on 1.20.1 to Quilt on 1.21.1, with jars, gives LoaderMods
    // and then VersionMods.
    if (choice && version_changes && old_loader && new_loader && mods) {
        warnings.push_back({ChangeWarning::Kind::VersionMods, {}, before.minecraft, to});
    }
    // The version is tested first, so `saves` is read only when it changes.
    if (choice && version_changes && holds_worlds(instance.home / "saves")) {
        warnings.push_back({ChangeWarning::Kind::WorldsUpgrade, {}, before.minecraft, to});
    }
    return warnings;
}

std::vector<std::string> change_warning_texts(std::vector<ChangeWarning> warnings) {
    std::vector<std::string> texts;
    texts.reserve(warnings.size());
    for (auto& warning : warnings) {
        switch (warning.kind) {
            case ChangeWarning::Kind::LoaderMods:
                texts.push_back(i18n::tr_with("Its mods made for {loader} stay in its folder but won't load.",
                                              {{"loader", warning.loader}}));
                break;
            case ChangeWarning::Kind::VersionMods:
                texts.push_back(i18n::tr_with("Its mods made for Minecraft {from} stay in its folder; some may not load in {to}.",
                                              {{"from", warning.from}, {"to", warning.to}}));
                break;
            case ChangeWarning::Kind::WorldsUpgrade:
                texts.push_back(i18n::tr_with(
                    "Its worlds were saved by Minecraft {from}: {to} upgrades them for good, and can't open them if it is older.",
                    {{"from", warning.from}, {"to", warning.to}}));
                break;
        }
    }
    return texts;
}

}  // namespace varneth::instances
