#include "content/native_mods/native_rules.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "base/toml.hpp"
#include "services/i18n/i18n.hpp"
#include "content/native_mods/native_trust.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::native_mods {

namespace {

std::string toml_string(std::string_view text) { return base::toml::basic_string(text); }

}  // namespace

Result<void> require_native_trust(bool trust_native_code) {
    if (trust_native_code) {
        auto lock = TRY(settings::lock_settings());
        auto settings = settings::load_settings();
        TRY(settings::allow_native_mods_now(settings));
    }
    if (native_mods::native_trust_setting()) {
        return {};
    }
    return fail(std::string(i18n::tr(
        "Native mods run inside your game with your rights; mixins compile code into the game. Allow native mods in "
        "Settings, Storage, or pass --trust-native-code.")));
}

bool is_build_output_line(std::string_view piece) {
    auto trimmed = base::trim_white_space(piece);
    return !trimmed.empty() && !trimmed.starts_with("Building [");
}

std::string mixin_entry_table(MixinEntry const& entry) {
    auto table = fmt::format("id = {}\nfile = {}\nname = {}\nsource = {}\n", toml_string(entry.id),
                             toml_string(entry.file), toml_string(entry.name), toml_string(entry.source));
    if (entry.visibility) {
        table += fmt::format("visibility = {}\n", toml_string(*entry.visibility));
    }
    return table;
}

bool lock_package_matches(DependencyReference const& reference, LockPackage const& package) {
    return package.name == reference.name && (!reference.version || *reference.version == package.version) &&
           (!reference.source || *reference.source == package.source);
}

std::vector<LockPackage> lock_packages_outside(std::vector<LockPackage> const& packages,
                                               std::set<std::string> const& names) {
    std::vector<LockPackage> kept;
    for (auto const& package : packages) {
        if (!package.source.empty() || !names.contains(package.name)) {
            kept.push_back(package);
        }
    }
    return kept;
}

bool is_project_search_folder(std::filesystem::path const& folder) {
    auto name = folder.filename().string();
    return !(name.starts_with('.') || name == "node_modules" || name == "target");
}

}  // namespace varneth::native_mods
