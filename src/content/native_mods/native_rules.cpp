#include "content/native_mods/native_rules.hpp"

#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "content/native_mods/native_trust.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::native_mods {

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

bool is_project_search_folder(std::filesystem::path const& folder) {
    auto name = folder.filename().string();
    return !(name.starts_with('.') || name == "node_modules" || name == "target");
}

}  // namespace varneth::native_mods
