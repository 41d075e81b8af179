#include "content/native_mods/notices.hpp"

#include "base/files.hpp"
#include "mod_package/native/sdk_index.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "content/native_mods/build_labels.hpp"

namespace varneth::native_mods {

namespace {

// The native-mod build never keeps an `sdk.json` larger than this.
constexpr std::uint64_t k_sdk_description_limit = 1u << 20;

}  // namespace

Result<SdkDescription> read_sdk_description(std::string_view revision) {
    if (!is_full_commit(revision)) {
        return fail("{} is not a build id", revision);
    }
    auto path = data_location::launcher_home() / "native" / "sdk" / std::string(revision) / "sdk.json";
    auto bytes = TRY(base::read_whole_file(path, k_sdk_description_limit));
    auto build = mod_package::native::read_sdk_build(bytes);
    if (!build) {
        return fail("{}: {}", path.string(), build.error().text());
    }
    if (build->commit != revision) {
        return fail("{}: sdk.json is for build {}, not {}", path.string(), build->commit, revision);
    }
    return SdkDescription{.revision = std::string(revision), .version = build->nightly};
}

std::string native_pin_notice(std::optional<std::string> const& pin, std::string_view played) {
    if (!pin) {
        return std::string(i18n::tr("Made for the Varneth you play"));
    }
    auto pin_label = other_build_label(*pin);
    if (auto version = release_tag_of_build(played)) {
        return i18n::tr_with("Made for {pin}; you play {yours}. Building checks whether it fits your game: it does "
                             "when nothing it uses changed.",
                             {{"pin", pin_label}, {"yours", game_build_label(played, version)}});
    }
    return i18n::tr_with("Made for {pin}, not the Varneth you play. Building checks whether it fits your game: it "
                         "does when nothing it uses changed.",
                         {{"pin", pin_label}});
}

std::string native_refusal_text(NativeRefusal const& refusal) {
    if (auto const* tools = std::get_if<ModToolsError>(&refusal)) {
        return mod_tools_error_text(*tools);
    }
    auto const& mod = std::get<PrebuiltRouteError>(refusal);
    auto text = mod.kind == PrebuiltRouteError::Kind::BuildScript
                    ? i18n::tr_with("{mod} can't be built here: it brings build steps of its own, which Varneth "
                                    "doesn't run.",
                                    {{"mod", mod.mod}})
                    : i18n::tr_with("{mod} can't be built here: it asks for build options Varneth's game doesn't offer.",
                                    {{"mod", mod.mod}});
    return text + " " +
           std::string(i18n::tr("The problem is in the mod, not in your game. Switch it off to play, or send the log "
                                "to its author."));
}

std::string native_build_step_label(int step) {
    switch (step) {
        case 0: return std::string(i18n::tr("Prepare"));
        case 1: return std::string(i18n::tr("Build"));
        default: return std::string(i18n::tr("Install"));
    }
}

std::string i18n_your_version(std::optional<SdkDescription> const& description, std::string_view game_revision) {
    if (description) {
        return game_build_label(description->revision, description->version);
    }
    return game_build_label(game_revision, std::nullopt);
}

std::optional<std::string> legacy_package_note(ModRow const& row) {
    if (row.path.ends_with(".vnmod")) {
        return std::string(i18n::tr("Old format (.vnmod): ask its author to republish it as .vmod"));
    }
    if (row.uses_inject && !row.active) {
        return std::string(
            i18n::tr("Uses the removed [[inject]] and shares its id with another mod: remove this file."));
    }
    if (row.old_native_format) {
        return std::string(
            i18n::tr("Made for the old native mod format: Play leaves it out. It needs a version made for the new "
                     "SDK."));
    }
    return std::nullopt;
}

std::optional<std::string> installed_package_note(mod_package::files::ListedPackageEntry const& entry) {
    ModRow row;
    row.path = entry.install_path;
    row.active = !entry.shares_id;
    row.uses_inject = entry.uses_removed_inject;
    row.old_native_format = entry.old_native_format;
    return legacy_package_note(row);
}

}  // namespace varneth::native_mods
