#include "cli/import_command.hpp"
#include "cli/args.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/instance_command.hpp"
#include "cli/progress_line.hpp"
#include "base/text.hpp"
#include "cli/modpack_command.hpp"
#include "content/mod_browser/installs/pack_import.hpp"
#include "content/mod_browser/installs/shared_import.hpp"
#include "content/native_imports/import_build.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/packs/packs.hpp"
#include "game/loaders/loader_versions.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "game/minecraft/version_list.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace {

using mod_browser::installs::ImportKind;

// A shared instance (a .mrpack without loaders, or a zip of a game folder) becomes a new
// instance; an import that fails leaves no instance behind.
RunResult import_shared_instance(mod_browser::installs::ImportFile const& file, std::optional<std::string> const& name,
                                 bool json) {
    auto imported = TRY(mod_browser::installs::import_shared_file(file, per_file_progress(), name));
    for (auto const& note : imported.notes) print_warning_line(note);
    auto const& made = imported.instance;
    if (json) {
        TRY(print_json(instance_json(made, false)));
        return 0u;
    }
    print_text(fmt::format("Made the instance {} in {}: varneth-launcher instance select \"{}\"\n",
                           one_line_text(made.name), one_line_text(made.home.string()), one_line_text(made.name)));
    return 0u;
}

// The index's keys for the loaders a Java instance can play, in the order they are tried.
constexpr std::pair<char const*, char const*> k_pack_loaders[] = {
    {"fabric-loader", "fabric"}, {"quilt-loader", "quilt"}, {"forge", "forge"}, {"neoforge", "neoforge"}};

}  // namespace

Result<MrpackRequirements> mrpack_requirements(nlohmann::ordered_json const& index) {
    auto dependencies = index.find("dependencies");
    if (dependencies == index.end() || !dependencies->is_object()) {
        return fail("modrinth.index.json names no dependencies: it doesn't say which Minecraft version it plays.");
    }
    auto text_of = [&](char const* key) -> std::optional<std::string> {
        auto found = dependencies->find(key);
        if (found == dependencies->end() || !found->is_string()) return std::nullopt;
        auto const& whole = found->get_ref<std::string const&>();
        auto text = base::trim_white_space(whole);
        if (text.empty()) return std::nullopt;
        return std::string(text);
    };
    MrpackRequirements needs;
    auto minecraft = text_of("minecraft");
    if (!minecraft) {
        return fail("modrinth.index.json doesn't say which Minecraft version the pack plays.");
    }
    needs.minecraft = *minecraft;
    for (auto const& [key, loader] : k_pack_loaders) {
        if (auto version = text_of(key)) {
            if (needs.loader) {
                return fail("The pack names two mod loaders, {} and {}: one instance plays one.", needs.loader->first,
                            loader);
            }
            needs.loader = std::pair<std::string, std::string>{loader, *version};
        }
    }
    return needs;
}

Result<JavaPackImport> import_mrpack_command(std::filesystem::path const& path,
                                             mod_browser::installs::Progress const& progress,
                                             std::optional<std::string> const& name) {
    // Opened once: the requirements, the checks and the import all read this open file.
    auto pack = TRY(mod_browser::installs::open_mrpack_archive(path));
    auto needs = TRY(mrpack_requirements(*pack.index));
    // The pack is judged whole before the network is asked: a bomb or a pack that
    // writes outside the instance is refused at once, online or not.
    auto plan = TRY(mod_browser::installs::check_pack_archive(pack, mod_browser::AnyPath::Yes));
    auto list = TRY(minecraft::fetch_minecraft_versions());
    // Found before anything is made, so a version Mojang doesn't list leaves nothing behind.
    auto version = TRY(minecraft::resolve_minecraft_version(list, needs.minecraft));
    std::optional<instances::Loader> loader;
    if (needs.loader) {
        // The pack names its loader's exact version; the instance installs that one.
        auto kind = TRY(loaders::parse_loader(needs.loader->first));
        loader = instances::Loader{kind, needs.loader->second};
    }
    // Ports and packs are listed as instances too: a pack installed from the browser is
    // one already, under the pack's own name.
    // A name the user gave is theirs: taken, it is refused rather than numbered.
    auto made_name = name ? *name
                          : instances::free_instance_name(instances::all_instances(),
                                                          mod_browser::installs::mrpack_pack_name(*pack.index, path));
    // Listed only once the pack is in it whole: a kill part-way leaves no half instance.
    std::vector<std::string> notes;
    auto made = TRY(instances::create_filled_instance(
        made_name, version.id, std::move(loader), [&](std::filesystem::path const& home) -> Result<void> {
            notes = TRY(mod_browser::installs::import_pack_archive(pack, plan, home, progress))
                        .notes;
            return {};
        }));
    return JavaPackImport{std::move(made), std::move(notes)};
}

namespace {

RunResult import_java_pack(std::filesystem::path const& path, std::optional<std::string> const& name, bool json) {
    auto imported = TRY(import_mrpack_command(path, per_file_progress(), name));
    for (auto const& note : imported.notes) print_warning_line(note);
    auto const& made = imported.instance;
    if (json) {
        TRY(print_json(instance_json(made, false)));
        return 0u;
    }
    print_text(fmt::format("Made the Java instance {} in {}: varneth-launcher play --instance \"{}\"\n",
                           one_line_text(made.name), one_line_text(made.home.string()), one_line_text(made.name)));
    return 0u;
}

// A game build is installed as a version of the selected instance and selected there.
// It is a program the game will run, signed by nobody: as `import-build` does, it is
// taken only once the user has said they trust it.
RunResult import_game_build(std::filesystem::path const& path, bool trusted, bool json) {
    if (!trusted) {
        return fail(std::string(i18n::tr("An imported build is unsigned: Varneth can't check where it came from. If you "
                                         "trust it, pass --trust-unsigned.")));
    }
    auto instance = instances::selected_instance(settings::load_settings());
    auto version = TRY(native_imports::import_build(path, std::nullopt, instance));
    if (json) {
        TRY(print_json(nlohmann::ordered_json{{"version", version}}));
        return 0u;
    }
    print_text(fmt::format("Imported the build as {}, and selected it.\n", version));
    return 0u;
}

}  // namespace

RunResult run_import(Command const& command, bool json) {
    auto path = *command[import_args::file];
    // Named as typed: the sentences below tell the user which of their files it was.
    auto file = path.string();
    auto name = command[import_args::name];
    if (command[import_args::java]) {
        // The user said what the file is for: it isn't classified on this road.
        auto run = import_java_pack(path, name, json);
        if (run || !name) return run;
        return fail(with_rename_hint(*name, run.error(), "--name"));
    }
    auto classified = TRY(mod_browser::installs::classify_import_file(path));
    auto kind = classified.kind;
    if (name && kind != ImportKind::SharedInstance) {
        return fail("{} doesn't become an instance of its own, so it takes no --name.", file);
    }
    if (kind == ImportKind::DataPack) {
        return fail("{} is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> <file>",
                    file);
    }
    if (kind == ImportKind::ResourcePack || kind == ImportKind::ShaderPack) {
        auto reference = command[common_args::instance];
        auto instance = reference ? TRY(instances::find_instance(*reference)) : instances::current_instance();
        // As `packs add`: held against a delete of the instance and any other change of
        // its content.
        auto hold = TRY(instances::hold_instance_content(instance.home));
        auto pack = TRY(packs::add_pack_file(instance.home, path));
        // The same line with --json: the pack's record is what `packs list` prints.
        print_text(fmt::format("Added {} to {}: turn it on with varneth-launcher packs on\n", one_line_text(pack.name),
                               one_line_text(instance.name)));
        return 0u;
    }
    if (kind == ImportKind::SharedInstance) {
        auto run = import_shared_instance(classified, name, json);
        if (run) return run;
        // A taken name is refused with the option that gives the instance another.
        auto wanted = name ? *name : mod_browser::installs::shared_instance_name(classified);
        return fail(with_rename_hint(wanted, run.error(), "--name"));
    }
    if (kind == ImportKind::GameBuild) {
        return import_game_build(path, command[import_args::trust_unsigned], json);
    }
    // A Java modpack goes to the Modpacks import, as a dropped one does; the same two
    // lines with --json, the second naming the command that plays it.
    auto summary = TRY(port::runs::import_ported_packs(path, stderr_line_sink_shortening({file})));
    print_text(fmt::format("{} ({})\nPort and play it: varneth-launcher modpack port {}\n",
                           one_line_text(port::runs::ported_summary_text(summary)),
                           one_line_text(port::runs::count_files_line(summary)), one_line_text(summary.id)));
    return 0u;
}

}  // namespace varneth::cli
