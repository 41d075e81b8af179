/*
 * Carries out the instance subcommands: each runner reads its options from the Command, asks the
 * instances, loaders, launch, export or shortcut services to do the work, and prints the outcome
 * as text or JSON. Runners that change one instance mostly end in shown, which passes an error on
 * or hands the instance to show_instance. Values that need parsing or a lookup are settled before
 * the change is asked for, so a bad one stops the command early. JSON for an instance is made in
 * two places, instance_json for one and instance_list_json_text for a list, and the two must keep
 * the same keys in the same order. The text row comes from instance_line in both cases.
 */
#include "cli/instance_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "cli/import_command.hpp"
#include "cli/other_instances_command.hpp"
#include "cli/records.hpp"
#include "cli/values.hpp"
#include "runs/launch/hooks_summary.hpp"
#include "runs/launch/launch_options.hpp"
#include "runs/launch/game_environment.hpp"
#include "game/version_store/version_store.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "content/export/export.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/java/version_paths.hpp"
#include "game/minecraft/version_list.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"
#include "services/shortcut/shortcut.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;
using instances::Instance;
using instances::InstanceKind;

// The word both JSON writers give for a kind, so scripts depend on it. Main is written "default"
// and Folder "own". The switch has no default label, which lets a compiler warn when a new kind
// lacks a case; the return after it only serves a value outside the enum.
std::string_view kind_word(InstanceKind kind) {
    switch (kind) {
        case InstanceKind::Main: return "default";
        case InstanceKind::Folder: return "own";
        case InstanceKind::Port: return "port";
        case InstanceKind::Pack: return "pack";
    }
    return "own";
}

// An absent value becomes JSON null, so the key is still there for a reader to find.
template <class T>
ordered_json or_null(std::optional<T> const& value) {
    // Both arms are spelled as ordered_json because the conditional needs one common type.
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// The shared ending of the runners that change an instance. It takes the whole Result, so a
// setter's return value can be passed straight in: an error goes back unchanged and nothing is
// printed, otherwise the instance is shown as it is after the change.
RunResult shown(bool json, Result<Instance> const& instance) {
    if (!instance) {
        return tl::unexpected(instance.error());
    }
    TRY(show_instance(json, *instance));
    return 0u;
}

// What `instance java` sets, as the instance now has it, under its two-line row.
std::string java_settings_line(instances::JavaGame const& java) {
    // An unset home, memory or window is an empty optional and is printed as what applies instead.
    // The JVM arguments are a plain string, where empty means none.
    auto home = java.home ? one_line_text(java.home->string()) : std::string("the one its version needs");
    auto memory = java.memory_mb ? fmt::format("{} MiB", *java.memory_mb)
                                 : fmt::format("{} MiB (the default)", instances::k_default_java_memory_mb);
    auto args = java.jvm_args.empty() ? std::string("none") : one_line_text(java.jvm_args);
    auto window = java.window ? fmt::format("{}x{}", java.window->first, java.window->second)
                              : std::string("the game's own");
    return fmt::format("    Java: {}; memory: {}; JVM arguments: {}; window: {}\n", home, memory, args, window);
}

}  // namespace

RunResult run_instance_list(Command const&, bool json) {
    // One listing serves both the rows and which of them is selected.
    auto list = instances::all_instances();
    // The id is copied out, so it stays valid whatever selected_instance_in returns, and rows are
    // matched by id rather than by name.
    auto selected = instances::selected_instance_in(list, settings::load_settings()).id;
    if (json) {
        print_json_text(TRY(instance_list_json_text(list, selected)));
        return 0u;
    }
    std::string text;
    for (auto const& entry : list) {
        text += instance_line(entry, entry.id == selected);
    }
    print_text(text);
    return 0u;
}

// Takes one of two roads. With a Minecraft version it makes a Java instance, with a loader if one
// was asked for; without one it makes a new Varneth directory, a copy of another instance's when
// copy is given.
RunResult run_instance_create(Command const& command, bool json) {
    if (auto minecraft = command[instance_args::minecraft]) {
        auto list = TRY(minecraft::fetch_minecraft_versions());
        // From here on entry.id is used, the id as the fetched list has it, not the text the user
        // typed.
        auto entry = TRY(minecraft::resolve_minecraft_version(list, *minecraft));
        std::optional<instances::Loader> loader;
        if (auto loader_text = command[instance_args::loader]) {
            // Resolved before anything is made, so a bad loader leaves no instance behind.
            loader = TRY(resolve_instance_loader(entry.id, *loader_text, command[instance_args::loader_version]));
        }
        auto made = TRY(instances::create_instance_in_roots(command[instance_args::name], entry.id));
        if (!loader) {
            return shown(json, made);
        }
        // The loader is put on in a second step, addressed by the id the creation returned. What
        // is shown is the instance that step returns, so the row includes the loader.
        return shown(json, instances::set_instance_loader(made.id, *loader));
    }
    auto copy = command[instance_args::copy];
    // The string_view made from copy points into the local optional, which outlives this call.
    // Files that aren't copied are reported through print_left_out_line while the call runs.
    return shown(json, instances::instance_new_dir(command[instance_args::name],
                                                   copy ? std::optional<std::string_view>(*copy) : std::nullopt,
                                                   print_left_out_line));
}

RunResult run_instance_versions(Command const& command, bool json) {
    auto list = TRY(minecraft::fetch_minecraft_versions());
    bool snapshots = command[instance_args::snapshots];
    bool old = command[instance_args::old];
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    std::string text;
    for (auto const& version : list.versions) {
        // Releases are kept without any option. Snapshots need the snapshots option, and old betas
        // and alphas share the old option: with snapshots alone, a beta is still dropped.
        bool kept = version.kind == minecraft::VersionKind::Release || (version.kind == minecraft::VersionKind::Snapshot && snapshots) ||
                    ((version.kind == minecraft::VersionKind::OldBeta || version.kind == minecraft::VersionKind::OldAlpha) && old);
        if (!kept) {
            continue;
        }
        // One pass fills either the array or the text, so both outputs list the same versions in
        // the order of the fetched list.
        if (json) {
            nlohmann::ordered_json object;
            object["id"] = version.id;
            object["kind"] = minecraft::version_kind_json(version.kind);
            object["url"] = version.url;
            object["sha1"] = version.sha1;
            object["released"] = version.released;
            array.push_back(std::move(object));
            continue;
        }
        // The date: the first ten bytes, when they end a character.
        std::string date;
        // For "2024-06-13T08:32:38+00:00" byte 10 is T, 0x54, and 0x54 & 0xC0 is 0x40, so the cut
        // is allowed and gives 2024-06-13. A result of 0x80 would mark a UTF-8 continuation byte,
        // and cutting there would split a character. A text under ten bytes leaves the date column
        // empty.
        if (version.released.size() >= 10 &&
            (version.released.size() == 10 || (static_cast<unsigned char>(version.released[10]) & 0xC0) != 0x80)) {
            date = version.released.substr(0, 10);
        }
        text += fmt::format("{}  {}  {}\n", version.id, date, minecraft::version_kind_name(version.kind));
    }
    if (json) {
        TRY(print_json(array));
        return 0u;
    }
    print_text(text);
    return 0u;
}

// Both sets and shows what runs around the game: with no option that changes something it only
// looks the instance up and prints its settings.
RunResult run_instance_launch(Command const& command, bool json) {
    // A field stays empty when its option wasn't typed, which is how an untouched setting is told
    // from one set to off or to an empty text.
    instances::LaunchChange change;
    if (auto env = command[instance_args::env]) {
        change.env = TRY(launch::parse_env_assignments(*env));
    }
    // Pairs each on/off option with the field it fills, so one loop parses all three. A new switch
    // needs a row here, and also a place in the test for changing below.
    std::array<std::pair<TextArg, std::optional<bool>*>, 3> switches{{{instance_args::gamemode, &change.gamemode},
                                                                  {instance_args::mangohud, &change.mangohud},
                                                                  {instance_args::dedicated_gpu, &change.dedicated_gpu}}};
    std::optional<std::string> refusal;
    // The loop goes on after a bad value but keeps only the first refusal, in the table's order
    // and not the typed one. With mangohud and dedicated_gpu both wrong, the user hears about
    // mangohud.
    for (auto const& [arg, slot] : switches) {
        if (auto value = command[arg]) {
            auto parsed = settings::parse_on_off(*value);
            if (parsed) {
                *slot = *parsed;
            } else if (!refusal) {
                refusal = parsed.error();
            }
        }
    }
    // Returned before set_instance_launch is reached, so one bad switch means none of the options
    // given with it are stored.
    if (refusal) {
        return fail(*refusal);
    }
    auto tools = launch::launch_linux_tools();
    // Comparing the optional with true is false for both unset and off, so the notice appears only
    // when this command turns the switch on. It doesn't stop the setting from being stored, and it
    // goes to stderr to stay out of the JSON.
    if (change.gamemode == true && !tools.gamemode) {
        fmt::print(stderr, "GameMode (gamemoderun) isn't on this computer: the switch does nothing until it is.\n");
    }
    if (change.mangohud == true && !tools.mangohud) {
        fmt::print(stderr, "MangoHud isn't on this computer: the switch does nothing until it is.\n");
    }
    if (change.dedicated_gpu == true && !tools.gpu) {
        fmt::print(stderr, "A second graphics card isn't on this computer: the switch does nothing until it is.\n");
    }
    change.pre_launch = command[instance_args::pre_launch];
    change.wrapper = command[instance_args::wrapper];
    change.post_exit = command[instance_args::post_exit];
    // Each operand asks whether a value is present, not what it is: gamemode set to off holds
    // false but still counts as a change, and so does a hook given as an empty text.
    bool changing = change.pre_launch || change.wrapper || change.post_exit || change.env || change.gamemode ||
                    change.mangohud || change.dedicated_gpu;
    auto const& reference = command[instance_args::instance];
    // Either call gives the instance as it stands afterwards, so the printing below needn't know
    // whether anything was changed.
    auto instance = changing ? TRY(instances::set_instance_launch(reference, change)) : TRY(instances::find_instance(reference));
    auto const& launch = instance.launch;
    if (json) {
        nlohmann::ordered_json object;
        object["instance"] = instance.id;
        object["pre_launch"] = launch.pre_launch;
        object["wrapper"] = launch.wrapper;
        object["env"] = nlohmann::ordered_json::object();
        for (auto const& [name, value] : launch.env) {
            object["env"][name] = value;
        }
        object["post_exit"] = launch.post_exit;
        object["gamemode"] = launch.gamemode;
        object["mangohud"] = launch.mangohud;
        object["dedicated_gpu"] = launch.dedicated_gpu;
        // What this computer has, set beside what the instance asks for, so a reader can tell a
        // switch that is on from one that can work. The nvidia value is given in JSON only; the
        // text output leaves it out.
        object["found"] = {{"gamemode", tools.gamemode}, {"mangohud", tools.mangohud}, {"two_gpus", tools.gpu},
                           {"nvidia", tools.nvidia}};
        TRY(print_json(object));
        return 0u;
    }
    auto summary = launch::launch_hooks_summary(launch);
    std::string text = fmt::format("{}: {}\n", one_line_text(instance.name),
                                   summary ? one_line_text(*summary) : std::string("nothing around the game"));
    text += fmt::format("  pre-launch: {}\n  wrapper:    {}\n  env:        {}\n  post-exit:  {}\n",
                        one_line_text(launch.pre_launch), one_line_text(launch.wrapper),
                        one_line_text(instances::format_launch_env(launch.env)), one_line_text(launch.post_exit));
    // Eleven columns is the width of "pre-launch:", so on and off line up under the values printed
    // above. The note about the computer depends only on whether the tool was found, so it also
    // follows a switch that is off.
    auto line = [&](char const* label, bool on, bool found) {
        text += fmt::format("  {:<11} {}{}\n", label, on ? "on" : "off", found ? "" : " (not on this computer)");
    };
    line("gamemode:", launch.gamemode, tools.gamemode);
    line("mangohud:", launch.mangohud, tools.mangohud);
    line("gpu:", launch.dedicated_gpu, tools.gpu);
    print_text(text);
    return 0u;
}

RunResult run_instance_rename(Command const& command, bool json) {
    return shown(json, instances::rename_instance(command[instance_args::instance], command[instance_args::name]));
}

RunResult run_instance_icon(Command const& command, bool json) {
    auto const& value = command[instance_args::icon];
    std::optional<instances::InstanceIcon> icon;
    // Has to be tested before parsing: "none" is all lower-case letters, so parse_instance_icon
    // would accept it as a texture name. Here it leaves the icon empty, and set_instance_icon is
    // given no icon.
    if (value != "none") {
        icon = TRY(parse_instance_icon(value));
    }
    return shown(json, instances::set_instance_icon(command[instance_args::instance], icon));
}

RunResult run_instance_group(Command const& command, bool json) {
    auto group = command[instance_args::group];
    // With no group typed, the call receives no value rather than an empty name.
    return shown(json, instances::set_instance_group(command[instance_args::instance],
                                                     group ? std::optional<std::string_view>(*group) : std::nullopt));
}

RunResult run_instance_select(Command const& command, bool json) {
    return shown(json, instances::select_instance(command[instance_args::instance]));
}

RunResult run_instance_version(Command const& command, bool json) {
    auto const& version = command[instance_args::pinned_version];
    // The word "latest" isn't passed on as a version: it becomes an absent pin. Any other text is
    // handed over as typed for pin_instance_version to judge.
    return shown(json, instances::pin_instance_version(command[instance_args::instance],
                                                       version == "latest" ? std::nullopt
                                                                           : std::optional<std::string_view>(version)));
}

RunResult run_instance_delete(Command const& command, bool json) {
    // The removal record carries the instance's id and name, since a lookup by reference is no use
    // once the instance has been taken away.
    auto removal = TRY(instances::remove_instance_checked(command[instance_args::instance]));
    if (json) {
        ordered_json object;
        object["deleted"] = removal.removed.id;
        // Where it can be had back from: its old folder is gone.
        object["trashed"] = removal.trashed.string();
        TRY(print_json(object));
    } else {
        print_text(fmt::format("{} is in the Trash.\n", one_line_text(removal.removed.name)));
    }
    return 0u;
}

namespace {

// The worlds an export names, each as `find_world` finds it; the first that isn't
// there ends the export before anything is written.
Result<std::vector<std::string>> resolve_export_worlds(std::vector<std::string> const& names,
                                                       instances::Instance const& instance) {
    // Holds one result for each name, in the order given; a world named twice is in it twice.
    std::vector<std::string> worlds;
    for (auto const& name : names) {
        worlds.push_back(TRY(instance_export::find_world(instance.home, one_line_text(instance.name), name)));
    }
    return worlds;
}

}  // namespace

RunResult run_instance_export(Command const& command, bool json) {
    // The instance may be left out, and then the current one is exported; a reference that finds
    // nothing is an error and doesn't fall back to it.
    auto reference = command[instance_args::instance_or_selected];
    auto instance = reference ? TRY(instances::find_instance(*reference)) : instances::current_instance();
    auto worlds = TRY(resolve_export_worlds(command[instance_args::world], instance));
    // Translates the command line's own ExportFormat into the export service's type of the same
    // name. No format given means Mrpack.
    auto format = command[instance_args::format].value_or(ExportFormat::Mrpack) == ExportFormat::Zip
                      ? instance_export::ExportFormat::Zip
                      : instance_export::ExportFormat::Mrpack;
    std::vector<instance_export::ListedFile> listed;
    // Only a .mrpack can list files by their download, so for a zip the list stays empty. A Java
    // instance is asked for its JavaGame entries, another instance for its resource packs alone.
    if (format == instance_export::ExportFormat::Mrpack) {
        listed = instance_export::installed_browser_entries(
            instance.home, instance_export::modrinth_file_for_entry,
            instance.java ? instance_export::Listing::JavaGame : instance_export::Listing::ResourcePacks);
    }
    auto output = command[instance_args::out];
    if (!output) {
        // The error_code overload reports a failure, such as a working directory that has been
        // deleted, as a value instead of throwing.
        std::error_code error;
        auto here = std::filesystem::current_path(error);
        if (error) {
            return fail(error.message());
        }
        output = instance_export::free_export_path(here, instance.name, format);
    }
    auto replace = command[instance_args::replace] ? instance_export::Replace::Yes : instance_export::Replace::No;
    // worlds and listed are moved from here and mustn't be read afterwards; the output below uses
    // the report, which tells what was exported.
    auto report = TRY(instance_export::export_instance(
        {instance.home, instance.name, format, std::move(worlds), std::move(listed), *output, replace, instance.java}));
    for (auto const& note : report.notes) print_warning_line(note);
    if (json) {
        ordered_json object;
        object["path"] = report.path.string();
        object["copied"] = report.copied;
        object["linked"] = report.linked;
        object["worlds"] = report.worlds;
        TRY(print_json(object));
        return 0u;
    }
    std::string world_part;
    // Worlds A and B give ", worlds: A, B"; with none the sentence ends without mentioning worlds.
    if (!report.worlds.empty()) {
        world_part = ", worlds: " + one_line_text(fmt::format("{}", fmt::join(report.worlds, ", ")));
    }
    print_text(fmt::format("Exported {} to {}: {} files, {} listed by their Modrinth download{}.\n",
                           one_line_text(instance.name), one_line_text(report.path.string()), report.copied,
                           report.linked, world_part));
    return 0u;
}

RunResult run_instance_shortcut(Command const& command, bool json) {
    auto reference = command[instance_args::instance_or_selected];
    auto instance = reference ? TRY(instances::find_instance(*reference)) : instances::current_instance();
    bool remove = command[instance_args::remove];
    // Removing and making both return the paths concerned, so the output is shared. Removal needs
    // only the id, while making one also needs the launcher's path and the name.
    auto paths = remove ? TRY(shortcut::remove_instance_shortcuts(instance.id))
                        : TRY(shortcut::install_desktop_entry(base::launcher_exe_path(), instance.id, instance.name));
    if (json) {
        ordered_json object;
        object["instance"] = instance.id;
        auto array = ordered_json::array();
        for (auto const& path : paths) array.push_back(path.string());
        object["paths"] = std::move(array);
        TRY(print_json(object));
        return 0u;
    }
    // Having nothing to remove counts as success, with exit code 0. In JSON the same case shows as
    // an empty paths array, returned above.
    if (remove && paths.empty()) {
        print_text(fmt::format("{} has no shortcut.\n", one_line_text(instance.name)));
        return 0u;
    }
    std::string text;
    for (auto const& path : paths) {
        text += fmt::format("{}: {}\n", remove ? "Moved to the trash" : "Made", one_line_text(path.string()));
    }
    print_text(text);
    return 0u;
}

RunResult run_instance_java(Command const& command, bool json) {
    // The window value is read before the instance is looked up: a bad value fails
    // even for an instance that does not exist.
    std::optional<instances::WindowChoice> window;
    if (auto text = command[instance_args::window]) {
        window = TRY(parse_window_choice(*text));
    }
    auto const& reference = command[instance_args::instance];
    auto instance = TRY(instances::find_instance(reference));
    // Checked before a change is put together, so an instance that isn't Java is refused
    // untouched.
    if (!instance.is_java()) {
        return fail("{} is a Varneth instance: Varneth is not a Java program.", reference);
    }
    instances::JavaChange change;
    change.home = command[instance_args::home];
    change.automatic = command[instance_args::automatic];
    if (auto memory = command[instance_args::memory]) {
        change.memory_mb = static_cast<std::uint32_t>(*memory);
    }
    change.jvm_args = command[instance_args::args];
    // Two levels of absence: no value means the option wasn't given, while a WindowChoice holding
    // no size means "default" was asked for. Merging them would lose the way to go back to the
    // game's own size.
    change.window = window;
    auto changed = TRY(instances::set_instance_java(reference, change));
    TRY(show_instance(json, changed));
    // Only the text needs this extra line: the JSON already has these settings under its java key.
    if (!json && changed.java) {
        print_text(java_settings_line(*changed.java));
    }
    return 0u;
}

RunResult run_instance_loader(Command const& command, bool json) {
    auto const& reference = command[instance_args::instance];
    auto instance = TRY(instances::find_instance(reference));
    // The code below reads instance.java without testing it, so this check has to stay ahead of
    // both the listing and the change.
    if (!instance.is_java()) {
        return fail("{} is a Varneth instance: mod loaders are for Java instances.", reference);
    }
    auto const& loader_text = command[instance_args::new_loader];
    // With list the command only reads: the loader's versions for this instance's Minecraft
    // version are printed and the instance keeps what it has.
    if (command[instance_args::list]) {
        auto kind = TRY(loaders::parse_loader(loader_text));
        auto versions = TRY(loaders::loader_versions(kind, instance.java->minecraft, loaders::loader_fetcher(),
                                                     loaders::forge_install::standard_loader_hosts()));
        if (json) {
            auto array = ordered_json::array();
            for (auto const& version : versions) {
                array.push_back(listed_json(version));
            }
            TRY(print_json(array));
            return 0u;
        }
        std::string text;
        for (auto const& version : versions) {
            text += version.version + (version.stable ? "" : "  (beta)") + "\n";
        }
        print_text(text);
        return 0u;
    }
    std::optional<instances::Loader> choice;
    // "none" leaves choice empty, which asks replace_instance_loader for an instance without a
    // loader. Any other loader is resolved to a version first, so a bad name or version fails
    // before the instance is touched.
    if (base::trim_white_space(loader_text) != "none") {
        choice = TRY(resolve_instance_loader(instance.java->minecraft, std::string(base::trim_white_space(loader_text)),
                                             command[instance_args::version]));
    }
    return shown(json, instances::replace_instance_loader(reference, choice));
}

// Unset settings are left out here, unlike in instance_json, where an absent value is written as
// null. Both JSON writers call this, so a key added here appears in each. A window of 1280 by 720
// becomes the array [1280, 720].
ordered_json java_game_json(instances::JavaGame const& java) {
    ordered_json object;
    object["minecraft"] = java.minecraft;
    if (java.home) object["home"] = java.home->string();
    if (java.memory_mb) object["memory_mb"] = *java.memory_mb;
    if (!java.jvm_args.empty()) object["jvm_args"] = java.jvm_args;
    if (java.loader) object["loader"] = loader_json(*java.loader);
    if (java.window) object["window"] = ordered_json::array({java.window->first, java.window->second});
    return object;
}

ordered_json instance_json(Instance const& instance, bool selected) {
    // Made an object explicitly because get_ref throws on a null value, which is what a
    // default-constructed ordered_json is. Its object type keeps the pairs in a vector, and that
    // is why it can reserve.
    ordered_json object = ordered_json::object();
    // Room for every key below up front: a list of thousands fills thousands of these.
    object.get_ref<ordered_json::object_t&>().reserve(13);
    object["id"] = instance.id;
    object["name"] = instance.name;
    object["kind"] = kind_word(instance.kind);
    object["home"] = instance.home.string();
    if (instance.icon) {
        ordered_json icon;
        // The icon is an object with a single key, and the key itself tells which kind it is.
        icon[instance.icon->kind == instances::InstanceIcon::Kind::Texture ? "texture" : "colour"] =
            instance.icon->value;
        object["icon"] = std::move(icon);
    } else {
        object["icon"] = nullptr;
    }
    object["group"] = or_null(instance.group);
    object["selected"] = selected;
    object["version"] = or_null(instance.version);
    // Null in two cases: the instance has no version, or its version has no developer build label.
    object["version_label"] =
        instance.version ? or_null(version_store::developer_build_label(*instance.version)) : ordered_json(nullptr);
    object["java"] = instance.java ? java_game_json(*instance.java) : ordered_json(nullptr);
    object["played_secs"] = instance.played_secs;
    ordered_json last_played = nullptr;
    if (instance.last_played) {
        auto since = instance.last_played->time_since_epoch();
        // A time before the epoch stays null, since the cast to an unsigned number would turn it
        // into a huge one. A time 1700000000 seconds after the epoch is written as 1700000000000.
        if (since.count() >= 0) {
            last_played = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        }
    }
    object["last_played_ms"] = std::move(last_played);
    return object;
}

namespace {

// The counterpart of or_null for text written directly. It can fail where or_null can't, because
// the string is encoded at once, so callers have to pass the error on.
Result<void> append_json_text_or_null(std::string& out, std::optional<std::string> const& text) {
    if (!text) {
        out += "null";
        return {};
    }
    return base::append_json_string(out, *text);
}

}  // namespace

// Writes the list straight into one string instead of building a tree for each instance. The keys,
// their order and their null cases repeat those of instance_json by hand, so a change to one has
// to be made in the other. If any string can't be encoded, the whole list fails and no partial
// text is returned.
Result<std::string> instance_list_json_text(std::vector<Instance> const& list, std::string_view selected) {
    // Without this an empty list would come out as brackets around a blank line.
    if (list.empty()) {
        return std::string("[]");
    }
    std::string out;
    // About what one plain entry takes, so that the text grows a few times at most.
    out.reserve(list.size() * 400);
    out += "[\n";
    for (std::size_t at = 0; at < list.size(); ++at) {
        auto const& instance = list[at];
        // The comma is written ahead of every entry but the first, so none trails after the last
        // one.
        out += at == 0 ? "  {\n    \"id\": " : ",\n  {\n    \"id\": ";
        TRY(base::append_json_string(out, instance.id));
        out += ",\n    \"name\": ";
        TRY(base::append_json_string(out, instance.name));
        out += ",\n    \"kind\": \"";
        // Added between quotes without escaping, which holds only while kind_word returns plain
        // fixed words.
        out += kind_word(instance.kind);
        out += "\",\n    \"home\": ";
        // native() refers to the path's own string, so no copy is made for each entry as string()
        // would.
        TRY(base::append_json_string(out, instance.home.native()));
        out += ",\n    \"icon\": ";
        if (instance.icon) {
            out += instance.icon->kind == instances::InstanceIcon::Kind::Texture ? "{\n      \"texture\": "
                                                                                   : "{\n      \"colour\": ";
            TRY(base::append_json_string(out, instance.icon->value));
            out += "\n    }";
        } else {
            out += "null";
        }
        out += ",\n    \"group\": ";
        TRY(append_json_text_or_null(out, instance.group));
        out += instance.id == selected ? ",\n    \"selected\": true" : ",\n    \"selected\": false";
        out += ",\n    \"version\": ";
        TRY(append_json_text_or_null(out, instance.version));
        out += ",\n    \"version_label\": ";
        TRY(append_json_text_or_null(
            out, instance.version ? version_store::developer_build_label(*instance.version) : std::nullopt));
        out += ",\n    \"java\": ";
        if (instance.java) {
            // Rare and nested: the tree's own dump, moved in to this depth.
            auto java = TRY(base::try_to_pretty_json(java_game_json(*instance.java)));
            // Four spaces after each line break bring the closing brace level with the "java" key.
            // Strings inside the dump have their line breaks escaped, so a raw newline is always
            // layout and the added spaces never land in a value.
            for (char c : java) {
                out += c;
                if (c == '\n') out += "    ";
            }
        } else {
            out += "null";
        }
        out += ",\n    \"played_secs\": ";
        out += std::to_string(instance.played_secs);
        out += ",\n    \"last_played_ms\": ";
        // An instance without a last_played gets minus one second, so the single test below writes
        // null both for it and for a time before the epoch.
        auto since = instance.last_played ? instance.last_played->time_since_epoch() : std::chrono::seconds(-1);
        if (since.count() >= 0) {
            out += std::to_string(
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        } else {
            out += "null";
        }
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

// Gives a two-line row: mark, name, id and details first, the home folder indented below. Each
// optional part brings its own two leading spaces, so one that is missing leaves no gap.
std::string instance_line(Instance const& instance, bool selected) {
    std::string what;
    if (instance.java) {
        what = fmt::format("  Minecraft {} (Java Edition)", one_line_text(instance.java->minecraft));
        if (auto const& loader = instance.java->loader) {
            what += fmt::format(" with {} {}", java::loader_display_name(loader->kind), one_line_text(loader->version));
        }
    } else if (instance.version) {
        // Reached only when there is no Java game. The developer build label is preferred, and the
        // version's own text is used when it has none.
        what = "  " + one_line_text(version_store::developer_build_label(*instance.version).value_or(*instance.version));
    }
    std::string group = instance.group ? fmt::format("  [{}]", one_line_text(*instance.group)) : std::string();
    std::string played =
        instance.last_played ? fmt::format("  {} played", instances::format_play_duration(instance.played_secs)) : std::string();
    return fmt::format("{} {} ({}){}{}{}\n    {}\n", selected ? "*" : " ", one_line_text(instance.name),
                       one_line_text(instance.id), what, group, played, one_line_text(instance.home.string()));
}

// Recognises a taken name by comparing the whole message with the one instance_name_taken_error
// makes for this name. So name must be the one the failed call used: with another, the message
// comes back as it was, without the hint about the option. Any other error passes through
// unchanged.
std::string with_rename_hint(std::string_view name, std::string message, std::string_view option) {
    if (message == instances::instance_name_taken_error(name)) {
        return instances::instance_name_taken_cli_error(name, option);
    }
    return message;
}

// Shared by creating an instance and changing its loader, so both accept the same names and
// versions. The view of loader_version points into this function's own parameter, which lives
// until the call returns.
Result<instances::Loader> resolve_instance_loader(std::string_view minecraft, std::string loader,
                                                  std::optional<std::string> loader_version) {
    return loaders::resolve_loader_version(
        loader, minecraft, loader_version ? std::optional<std::string_view>(*loader_version) : std::nullopt,
        loaders::loader_fetcher(), loaders::forge_install::standard_loader_hosts());
}

Result<void> show_instance(bool json, Instance const& instance) {
    // The settings are loaded here, after the caller's change, so that following a select the mark
    // is judged by what is stored now.
    bool selected = instances::is_selected_instance(instance, settings::load_settings());
    if (json) {
        return print_json(instance_json(instance, selected));
    }
    print_text(instance_line(instance, selected));
    return {};
}

Result<instances::WindowChoice> parse_window_choice(std::string_view text) {
    std::string_view value = base::trim_white_space(text);
    if (base::equal_ignoring_ascii_case(value, "default")) {
        // A choice with no size in it, which run_instance_java passes on as a real change.
        return instances::WindowChoice{};
    }
    auto refused = [&] { return fail("{} isn't a window size: 1280x720, or default.", value); };
    std::size_t at = std::string_view::npos;
    std::size_t separator = 0;
    // Accepts x, X and the multiplication sign, which is two bytes in UTF-8, and takes whichever
    // stands first. For "1280×720" at is 4 and separator is 2, so the height starts at byte 6;
    // assuming one byte would leave half the sign in front of the number.
    for (std::string_view mark : {std::string_view("x"), std::string_view("X"), std::string_view("\xC3\x97")}) {
        auto found = value.find(mark);
        if (found != std::string_view::npos && (at == std::string_view::npos || found < at)) {
            at = found;
            separator = mark.size();
        }
    }
    if (at == std::string_view::npos) {
        return refused();
    }
    auto width = base::parse_plain_u32(base::trim_white_space(value.substr(0, at)));
    auto height = base::parse_plain_u32(base::trim_white_space(value.substr(at + separator)));
    // The tests for a missing number come first because the later ones dereference. Both ends are
    // allowed: 1 and 16384 pass, 0 and 16385 are refused.
    if (!width || !height || *width < 1 || *width > 16384 || *height < 1 || *height > 16384) {
        return refused();
    }
    return instances::WindowChoice{std::pair{*width, *height}};
}

Result<instances::InstanceIcon> parse_instance_icon(std::string_view text) {
    auto value = base::trim_white_space(text);
    // The test for empty is needed because find_first_not_of finds nothing wrong in an empty text.
    // Only the characters are checked, not whether such a texture exists, so 3fa7d6 without its #
    // is read as a texture name.
    if (!value.empty() && value.find_first_not_of("0123456789_abcdefghijklmnopqrstuvwxyz") == std::string_view::npos) {
        return instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, std::string(value)};
    }
    // Exactly # and six hex digits: #fff is refused. The letters are lowered, so #3FA7D6 and
    // #3fa7d6 are kept as the same value.
    if (value.size() == 7 && value[0] == '#' &&
        value.substr(1).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
        return instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, base::ascii_lower(value)};
    }
    return fail("{}: give a block or item name (grass_block) or a colour (#3fa7d6)", value);
}

}  // namespace varneth::cli
