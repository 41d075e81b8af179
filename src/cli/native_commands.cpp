#include "cli/native_commands.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "content/native_imports/developer_install.hpp"
#include "content/native_imports/import_build.hpp"
#include "content/native_projects/native_projects.hpp"
#include "game/instances/lookup.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

RunResult run_import_build(Command const& command, bool json) {
    if (!command.flag("trust_unsigned")) {
        return fail(std::string(i18n::tr("An imported build is unsigned: Varneth can't check where it came from. If you "
                                   "trust it, pass --trust-unsigned.")));
    }
    auto instance = instances::selected_instance(settings::load_settings());
    auto version = TRY(native_imports::import_build(*command.path("path"), command.text("version"), instance));
    bool prepared = versions::refresh_prepared_status(version);
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"imported", version}, {"prepared", prepared}}));
        return 0u;
    }
    if (instances::current_instance().is_java()) {
        print_text(i18n::tr_with("Imported {version}.", {{"version", version}}) + "\n");
    } else if (prepared) {
        print_text(i18n::tr_with("Imported {version} and selected it. It is prepared already, from another installed "
                           "version.",
                           {{"version", version}}) +
                   "\n");
    } else {
        print_text(i18n::tr_with("Imported {version} and selected it. Prepare it next: varneth-launcher prepare --version "
                           "{version}",
                           {{"version", version}}) +
                   "\n");
    }
    return 0u;
}

RunResult run_native_lock(Command const& command, bool) {
    TRY(native_projects::native_lock_command(*command.path("folder"), command.flag("update_lock")));
    return 0u;
}

RunResult run_developer_install(Command const& command, bool json) {
    auto version = TRY(native_imports::install_developer_build(
        *command.path("checkout"), *command.path("program"), command.flag("trust_unsigned")));
    auto label = version_store::developer_build_label(version).value_or(version);
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"version", version}, {"label", label}}));
        return 0u;
    }
    print_text(label + "\n");
    return 0u;
}

}  // namespace varneth::cli
