// The commands around native mods and unsigned game builds: `import-build` installs a
// game program the user has as its own version and selects it, `native-lock` writes one
// mod project's registry-only Cargo.lock without running its code, `developer-install`
// installs a build packaged from a local checkout, `native-build` compiles an
// instance's native mods (or copies a project's catalogs, or prints its internals). The unsigned builds need
// --trust-unsigned before anything is read.
// Thread rule: the main thread.
#include "cli/runners.hpp"
#include "cli/args.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/records.hpp"
#include "cli/values.hpp"
#include "runs/native_build/build_printer.hpp"
#include "runs/native_build/runners.hpp"
#include "content/native_imports/build_base.hpp"
#include "content/native_imports/developer_install.hpp"
#include "content/native_imports/import_build.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_mods/registry_approval.hpp"
#include "content/native_projects/discovery.hpp"
#include "content/native_projects/internals_sync.hpp"
#include "content/native_projects/mixin_services.hpp"
#include "content/native_registry/registry_build.hpp"
#include "content/native_projects/native_projects.hpp"
#include "game/instances/edit.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/instances/lookup.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace {

RunResult run_catalog_road(Command const& command) {
    auto folder = *command[native_args::folder];
    auto project = TRY(native_projects::discover_native_project(folder));
    auto output = command[native_args::catalog_output];
    if (!output) {
        return fail("--catalog requires --catalog-output");
    }
    TRY(native_projects::export_native_catalog(project.game, *output));
    print_text(output->string() + "\n");
    return 0u;
}

RunResult run_internals_road(Command const& command) {
    auto uses = native_projects::internals_sync(*command[native_args::folder]);
    if (!uses) {
        return fail("{}", uses.error().text());
    }
    print_json_text(TRY(internal_uses_json(*uses)));
    return 0u;
}

// The version the build rests on: the one named, else the one the instance plays (the
// newest installed release or Nightly with --update, or when that one is gone).
Result<std::string> native_build_base(Command const& command, instances::Instance const* instance) {
    if (auto named = command[native_args::version]) {
        return version_store::installed_version_or_hint(*named);
    }
    std::optional<std::string> played;
    if (instance != nullptr) {
        // A rebuild stands where the last build stood, never on that build itself.
        if (auto rests_on = native_imports::native_build_of_instance(*instance); !rests_on.empty()) {
            played = std::move(rests_on);
        }
    }
    auto installed = versions::installed_versions();
    auto base = native_mods::native_build_for(
        played, installed, command[native_args::update] ? native_mods::IgnoreGiven::Yes : native_mods::IgnoreGiven::No);
    if (!base) {
        return fail(version_store::no_version_message());
    }
    return *base;
}

struct DeveloperInstallArgs {
    std::filesystem::path checkout;
    std::filesystem::path program;
    bool trust_unsigned = false;
};

// The grammar requires both paths; a command built another way is refused as the
// parser refuses a missing argument rather than read as an empty path.
Result<DeveloperInstallArgs> read_developer_install_args(Command const& command) {
    auto checkout = command[developer_install_args::checkout];
    if (!checkout) return fail("the following required argument was not provided: checkout");
    auto program = command[developer_install_args::program];
    if (!program) return fail("the following required argument was not provided: program");
    return DeveloperInstallArgs{*checkout, *program, command[developer_install_args::trust_unsigned]};
}

}  // namespace

RunResult run_import_build(Command const& command, bool json) {
    if (!command[import_build_args::trust_unsigned]) {
        return fail(std::string(i18n::tr("An imported build is unsigned: Varneth can't check where it came from. If you "
                                   "trust it, pass --trust-unsigned.")));
    }
    auto instance = instances::selected_instance(settings::load_settings());
    auto version = TRY(native_imports::import_build(*command[import_build_args::path], command[import_build_args::version], instance));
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
    TRY(native_projects::native_lock_command(*command[native_args::folder], command[native_args::update_lock]));
    return 0u;
}

RunResult run_developer_install(Command const& command, bool json) {
    auto args = TRY(read_developer_install_args(command));
    auto version = TRY(native_imports::install_developer_build(args.checkout, args.program, args.trust_unsigned));
    auto label = version_store::developer_build_label(version).value_or(version);
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"version", version}, {"label", label}}));
        return 0u;
    }
    print_text(label + "\n");
    return 0u;
}

RunResult run_native_build(Command const& command, bool) {
    TRY(native_mods::require_native_trust(command[native_args::trust_native_code]));
    // Before the road is chosen: the server export compiles mixins as an instance's build does.
    native_projects::set_mixins_from_source(command[native_args::mixins_from_source]);
    if (command[native_args::catalog]) {
        return run_catalog_road(command);
    }
    if (command[native_args::sync_internals]) {
        return run_internals_road(command);
    }
    auto printer = native_build::BuildPrinter::for_stderr();
    auto progress = [&printer](native_mods::NativeBuildProgress const& event) { printer.print(event); };
    // The terminal asks no one: it prints what will be compiled and goes on.
    native_projects::RegistryConsent consent = native_registry::terminal_registry_approval();

    if (auto output = command[native_args::server_output]) {
        auto version = TRY(native_build_base(command, nullptr));
        auto engine = native_build::export_server_build(version, *command[native_args::folder], *output,
                                                        command[native_args::profile].has_value(),
                                                        command[native_args::allow_jar_downloads], consent, progress);
        if (!engine) {
            // The build's own sentence: the ways out added for an instance's build don't apply to an export.
            return fail("{}", engine.error().text());
        }
        print_text(i18n::tr_with("Built the server engine: {path}", {{"path", *engine}}) + "\n" +
                   std::string(i18n::tr("Point the server at it: set engine.path to this file in the server's "
                                        "server.toml (docs/hosting.md); the launcher writes nothing itself.")) +
                   "\n");
        return 0u;
    }

    auto instance = instances::current_instance();
    if (auto named = command[common_args::instance]) {
        instance = TRY(instances::find_instance(*named));
    }
    bool profile = command[native_args::profile].has_value();
    if (profile) {
        // Kept even when the build below fails: the choice is the player's, not the build's.
        instance = TRY(instances::select_native_profile(instance.id));
    }
    auto base = TRY(native_build_base(command, &instance));
    native_build::RunnerOptions options{.skip_plan_check = profile,
                                        .command_line = true,
                                        .back_up_worlds = command[native_args::back_up_worlds],
                                        .consent = consent};
    auto built = command[native_args::folder]
                     ? native_build::build_native_mod_folder(base, *command[native_args::folder], instance, options, progress)
                     : native_build::build_installed_native_mods(base, instance, options, progress);
    if (!built) {
        return fail("{}", native_build::native_build_error_text(base, built.error()));
    }
    if (built->switched_to) {
        print_text(i18n::tr_with("{build} is built; {instance} now plays {version}, so it was not selected.",
                                 {{"build", built->build_id}, {"instance", instance.name}, {"version", *built->switched_to}}) +
                   "\n");
        return 0u;
    }
    print_text(i18n::tr_with("{build} built and selected for its instance.", {{"build", built->build_id}}) + "\n");
    return 0u;
}

}  // namespace varneth::cli
