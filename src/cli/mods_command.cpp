// The `mods` command: the mod browser from the terminal. It searches a source, installs
// a project with what it needs (checksums checked), lists, updates, switches on and off
// and removes what the browser installed in an instance, the selected one unless
// `--instance` names another; a Minecraft: Java Edition instance takes content as it
// is, Varneth's data folder (and a Varneth instance) takes packs Varneth loads.
// Text on standard output, download progress on standard error when it is a terminal.
// Thread rule: the main thread.
#include "cli/runners.hpp"
#include "cli/args.hpp"
#include "cli/command.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "cli/modpack_command.hpp"
#include "cli/mods_github.hpp"
#include "cli/output.hpp"
#include "cli/progress_line.hpp"
#include "cli/records.hpp"
#include "cli/values.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/downloads/downloads.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_browser/installs/java_carry.hpp"
#include "content/mod_browser/installs/world_datapacks.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "content/native_projects/fit_line.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "game/instances/lookup.hpp"
#include "game/packs/packs.hpp"
#include "game/loaders/loader_versions.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/worlds/worlds.hpp"
#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::cli {

namespace {

namespace fs = std::filesystem;
namespace browser = mod_browser;
using InstalledEntry = browser::Entry;
using browser::installs::Progress;
using browser::sources::ContentSource;
using browser::sources::ProjectKind;
using browser::sources::SearchQuery;
using browser::sources::SourceNumber;
using browser::sources::SourceProject;
using nlohmann::ordered_json;

constexpr std::string_view k_no_curseforge = "CurseForge support is coming soon.";

// Where a run of `mods` works.
struct Target {
    std::optional<instances::Instance> instance;
    fs::path home;
    // Set for a Minecraft: Java Edition instance.
    std::optional<instances::JavaGame> java;
};

// Where a subcommand works: in the instance's game folder; in Varneth's data folder on
// the instance's behalf (a search, whose answers still fit the instance's game); or in
// Varneth's data folder with no instance at all (a check).
enum class Works { InInstance, ForInstance, WithoutInstance };

Result<Target> resolve_target(Command const& command, Works works) {
    Target target;
    if (works != Works::WithoutInstance) {
        if (auto reference = command[common_args::instance]) {
            target.instance = TRY(instances::find_instance(*reference));
        } else {
            target.instance = instances::current_instance();
        }
    }
    if (target.instance && target.instance->java) {
        target.java = target.instance->java;
    }
    target.home = (works == Works::ForInstance || !target.instance) ? data_location::varneth_home() : target.instance->home;
    return target;
}

// Before every subcommand: registry mods the index has taken down are switched off, and
// each is told on standard error. An index that can't be loaded is passed over.
void sweep_taken_down(fs::path const& home) {
    auto entries = browser::read_installed(home);
    if (std::none_of(entries.begin(), entries.end(),
                     [](InstalledEntry const& entry) { return entry.source == browser::SourceId::Varneth; })) {
        return;
    }
    auto index = mod_index::load_mod_index();
    if (!index) {
        return;
    }
    for (auto const& line : browser::installs::apply_index_takedowns(**index, home)) {
        fmt::print(stderr, "{}\n", line);
    }
}

// What every subcommand runs in. The shader-pack checks of the run read the shader API
// of the instance's game, also where the run works in Varneth's data folder (a search):
// the instance still decides which game's shader packs fit.
class ModsRun {
public:
    explicit ModsRun(Target const& target) {
        if (target.instance) {
            auto const& game = target.instance->home;
            m_shader_api.emplace(game, [&] { return game_shader_api::current_shader_api_for(game); });
        }
        sweep_taken_down(target.home);
    }

private:
    std::optional<game_shader_api::ShaderApiScope> m_shader_api;
};

ProjectKind project_kind_of(ContentKind kind) {
    switch (kind) {
        case ContentKind::Mod: return ProjectKind::Mod;
        case ContentKind::Resource: return ProjectKind::ResourcePack;
        case ContentKind::Modpack: return ProjectKind::Modpack;
        case ContentKind::Shader: return ProjectKind::Shader;
        case ContentKind::Datapack: return ProjectKind::DataPack;
    }
    return ProjectKind::ResourcePack;
}

SourceNumber source_of(Command const& command) {
    switch (command[mods_args::source].value_or(ModSource::Modrinth)) {
        case ModSource::Modrinth: return SourceNumber::Modrinth;
        case ModSource::Curseforge: return SourceNumber::CurseForge;
        case ModSource::Varneth: return SourceNumber::Varneth;
    }
    return SourceNumber::Modrinth;
}

Result<std::unique_ptr<ContentSource>> backend(SourceNumber source) {
    auto handler = browser::sources::pick_kind_handler(source);
    if (!handler) {
        return fail("{}", k_no_curseforge);
    }
    return handler;
}

std::string_view source_label(browser::SourceId source) {
    return browser::sources::source_name(static_cast<SourceNumber>(static_cast<int>(source)));
}

// ---- list --------------------------------------------------------------------------------

// Where an installed item stands on the disk now, as the game meets it: "on", "off" or
// "missing", and the name its file has now (none when it is missing).
struct ContentNow {
    std::string_view state;
    std::optional<std::string> file;
};

// Reads what decides on and off once for a whole list: the packs of each kind and the
// selected mods of a Varneth target.
class ContentStates {
public:
    explicit ContentStates(Target const& target) : m_target(target) {}

    ContentNow of(InstalledEntry const& entry) {
        auto const& home = m_target.home;
        if (browser::installed_content_gone(home, entry)) return {"missing", std::nullopt};
        switch (entry.kind) {
            case browser::EntryKind::Mod: return mod(entry);
            case browser::EntryKind::ResourcePack: return pack(entry, packs::PackKind::Resource);
            case browser::EntryKind::Shader: return pack(entry, packs::PackKind::Shader);
            case browser::EntryKind::Modpack:
            case browser::EntryKind::DataPack: break;
        }
        return {"on", entry.file};
    }

private:
    ContentNow mod(InstalledEntry const& entry) {
        if (m_target.java) {
            if (browser::content_enabled(m_target.home, entry)) return {"on", entry.file};
            return {"off", entry.file + ".disabled"};
        }
        if (!m_selected) m_selected = mod_package::files::selected_mod_keys(m_target.home).enabled;
        auto key = browser::mod_key_from_install_path(entry);
        return {key && m_selected->contains(*key) ? "on" : "off", entry.file};
    }

    ContentNow pack(InstalledEntry const& entry, packs::PackKind kind) {
        auto& listed = m_packs[kind == packs::PackKind::Shader ? 1 : 0];
        if (!listed) listed = packs::read_packs(m_target.home, kind);
        auto name = fs::path(entry.file).filename().string();
        bool on = std::any_of(listed->begin(), listed->end(), [&](packs::InstancePack const& pack) {
            return pack.file_name == name && pack.enabled;
        });
        return {on ? "on" : "off", entry.file};
    }

    Target const& m_target;
    std::optional<std::set<std::string>> m_selected;
    std::array<std::optional<std::vector<packs::InstancePack>>, 2> m_packs;
};

// An installed entry as every answer that prints one gives it: the record, which keeps
// the name its file was installed under, then its state and the file as it is now.
ordered_json entry_json(ContentStates& states, InstalledEntry const& entry) {
    auto now = states.of(entry);
    auto row = browser::installed_entry_json(entry);
    row["state"] = now.state;
    row["current_file"] = now.file ? ordered_json(*now.file) : ordered_json();
    return row;
}

// What an install or an update did to each entry it answers with: one recorded before
// at the same version, its file there, was left as it was; any other was fetched.
class WhatChanged {
public:
    explicit WhatChanged(fs::path const& home) {
        for (auto& entry : browser::read_installed(home)) {
            if (!browser::installed_content_gone(home, entry)) m_present.push_back(std::move(entry));
        }
    }

    bool left_as_it_was(InstalledEntry const& entry) const {
        return std::find(m_present.begin(), m_present.end(), entry) != m_present.end();
    }

private:
    std::vector<InstalledEntry> m_present;
};

// The worlds of the target that hold data packs: the browser puts data packs into a
// world, where `worlds datapack-list` shows them, not into this list.
std::string datapacks_line(Target const& target) {
    std::string names;
    for (auto const& world : worlds::list_worlds(target.home)) {
        auto listed = worlds::world_datapacks(world.path);
        if (listed && !listed->empty()) names += (names.empty() ? "" : ", ") + one_line_text(world.name);
    }
    if (names.empty()) return {};
    return fmt::format("Data packs are in their worlds ({}): varneth-launcher worlds datapack-list <world>\n", names);
}

// The second line a native mod package of the target gets: whether it was made for the
// Varneth the instance plays. Empty when the package names no pin or the played
// revision isn't known.
std::string fit_line_of(Target const& target, fs::path const& package) {
    if (!target.instance) return {};
    auto text = mod_package::files::package_manifest_text(package);
    if (!text) return {};
    auto manifest = mod_package::manifest::manifest_from_text(*text);
    if (!manifest || !manifest->native) return {};
    auto line = native_projects::native_fit_line(*target.instance, manifest->native->varneth);
    return line ? fmt::format("  {}\n", one_line_text(*line)) : std::string();
}

}  // namespace

RunResult run_mods_list(Command const& command, bool json) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);

    auto entries = browser::read_installed(target.home);
    ContentStates states(target);
    if (json) {
        // Every element has the one installed-entry shape, so a reader needs no second kind
        // of record; the native mods from GitHub are in the text form only. The record
        // keeps the name a file was installed under; the state and the file as it is now
        // follow it.
        auto array = ordered_json::array();
        for (auto const& entry : entries) array.push_back(entry_json(states, entry));
        TRY(print_json(array));
        return 0u;
    }
    auto origins = target.java ? std::vector<native_mods::Origin>{} : browser::github::list_native_origins(target.home);
    auto datapacks = datapacks_line(target);
    if (entries.empty() && origins.empty()) {
        print_text("Nothing installed from the browser yet: varneth-launcher mods search <text>\n" + datapacks);
        return 0u;
    }
    std::string text;
    for (auto const& origin : origins) {
        text += fmt::format("{} {}  (native mod, from GitHub: {})\n  {}\n", one_line_text(origin.id),
                            one_line_text(origin.version), one_line_text(browser::github::github_pin_display(origin)),
                            one_line_text(browser::github::github_source_label(
                                origin, endpoints::endpoint(endpoints::Endpoint::GithubWeb))));
        text += fit_line_of(target, target.home / "varneth-native-mods" / (origin.id + ".vmod"));
    }
    // The record's texts came from a mod's page and its file: each is one value of a line.
    bool any_missing = false;
    // What came in as another item's requirement is said once, below the rows.
    std::string needed;
    for (auto const& entry : entries) {
        auto state = states.of(entry).state;
        // A Java instance's game meets each item as it is on the disk and in its options:
        // a mod switched off, a pack not chosen. A Varneth target's mods are turned on in
        // its own list, which the text leaves out.
        std::string_view mark = state == "missing"                 ? " (missing)"
                                : state == "off" && target.java ? " (off)"
                                                                 : "";
        any_missing = any_missing || state == "missing";
        if (entry.dependency) needed += (needed.empty() ? "" : ", ") + one_line_text(entry.title);
        text += fmt::format("{}{}  {}  ({}, {})\n  {}  {}\n", one_line_text(entry.title), mark,
                            one_line_text(entry.number), source_label(entry.source), one_line_text(entry.slug),
                            one_line_text(entry.file), one_line_text(entry.checksum));
        if (browser::is_native_mod_package_path(entry.file)) text += fit_line_of(target, target.home / entry.file);
    }
    if (!needed.empty()) {
        text += fmt::format("Needed by another mod or pack: {}.\n", needed);
    }
    if (any_missing) {
        text += "A missing file comes back with varneth-launcher mods install <slug>; varneth-launcher mods remove "
                "<slug> forgets it.\n";
    }
    print_text(text + datapacks);
    return 0u;
}

namespace {

// ---- search ------------------------------------------------------------------------------

enum class Support { Works, Partly, No };

struct HitSupport {
    Support support = Support::Works;
    std::string reason;
};

HitSupport hit_support(SourceProject const& hit) {
    if (hit.note) return {Support::No, *hit.note};
    auto fit = browser::sources::version_fit(hit.kind, hit.game_versions, hit.tags);
    switch (fit.fit) {
        case browser::sources::Fit::Fits: return {};
        case browser::sources::Fit::Note: return {Support::Partly, fit.text};
        case browser::sources::Fit::Refused: return {Support::No, fit.text};
    }
    return {};
}

std::string_view support_word(Support support) {
    switch (support) {
        case Support::Works: return "Works";
        case Support::Partly: return "Partly";
        case Support::No: return "Doesn't run";
    }
    return "";
}

ordered_json hit_json(SourceProject const& hit) {
    return ordered_json{{"id", hit.id},         {"slug", hit.slug},           {"title", hit.title},
                        {"summary", hit.description}, {"author", hit.author}, {"downloads", hit.downloads},
                        {"page", hit.page_url}, {"license", hit.license}};
}

}  // namespace

RunResult run_mods_search(Command const& command, bool json) {
    auto target = TRY(resolve_target(command, Works::ForInstance));
    ModsRun const run(target);

    std::string words;
    for (auto const& word : command[mods_args::text]) {
        words += (words.empty() ? "" : " ") + word;
    }
    auto kind = project_kind_of(command[mods_args::kind].value_or(ContentKind::Resource));
    SearchQuery query;
    if (target.java) {
        query = browser::installs::java_search_query(loaders::content_target(*target.java), words, kind, {});
    } else {
        query.text = std::string(base::trim_white_space(words));
        query.kind = kind;
        query.limit = 20;
        query.show_everything = command[mods_args::everything];
    }
    auto source = TRY(backend(source_of(command)));
    auto hits = TRY(source->search(query));
    if (json) {
        auto array = ordered_json::array();
        for (auto const& hit : hits) {
            auto row = hit_json(hit);
            if (!target.java) {
                auto support = hit_support(hit);
                row["support"] = support_word(support.support);
                row["reason"] = support.support == Support::Works ? ordered_json() : ordered_json(support.reason);
                row["about"] = hit.source == SourceNumber::Varneth ? ordered_json(browser::sources::project_labels(hit.id))
                                                                    : ordered_json::array();
            }
            array.push_back(std::move(row));
        }
        TRY(print_json(array));
        return 0u;
    }
    // A search that finds nothing prints nothing, as a filter does: the exit status says it ran.
    std::string text;
    if (target.java) {
        for (auto const& hit : hits) {
            text += fmt::format("{}  ({})  {} downloads\n  {}\n", one_line_text(hit.title), one_line_text(hit.slug),
                                hit.downloads, one_line_text(hit.description));
        }
        print_text(text);
        return 0u;
    }
    if (kind == ProjectKind::DataPack && !hits.empty()) {
        text += fmt::format("{}\n\n", browser::sources::datapack_support_text());
    }
    for (auto const& hit : hits) {
        auto support = hit_support(hit);
        if (hit.source == SourceNumber::Varneth) {
            text += fmt::format("{}  ({})  {}\n  {}\n", one_line_text(hit.title), one_line_text(hit.slug),
                                one_line_text(hit.author), one_line_text(hit.description));
            for (auto const& note : browser::sources::project_labels(hit.id)) {
                text += fmt::format("  {}\n", one_line_text(note));
            }
            if (support.support != Support::Works) {
                text += fmt::format("  {} · {}\n", support_word(support.support), one_line_text(support.reason));
            }
            continue;
        }
        bool not_checked = hit.kind == ProjectKind::Mod && support.support != Support::No;
        auto label = not_checked ? std::string_view("Not checked") : support_word(support.support);
        text += fmt::format("{}  ({})  {} · {} downloads\n  {}\n", one_line_text(hit.title), one_line_text(hit.slug),
                            label, hit.downloads, one_line_text(hit.description));
        if (not_checked) {
            text += fmt::format("  varneth-launcher mods check {}\n", one_line_text(hit.slug));
        } else if (kind == ProjectKind::DataPack) {
            text += fmt::format("  varneth-launcher mods install {} --world <world>\n", one_line_text(hit.slug));
        } else if (support.support != Support::Works) {
            text += fmt::format("  {}\n", one_line_text(support.reason));
        }
    }
    print_text(text);
    return 0u;
}

namespace {

// ---- check and install -------------------------------------------------------------------

}  // namespace

RunResult run_mods_check(Command const& command, bool json) {
    auto target = TRY(resolve_target(command, Works::WithoutInstance));
    ModsRun const run(target);

    auto source = TRY(backend(source_of(command)));
    auto project = TRY(source->project(command[mods_args::project]));
    if (project.kind != ProjectKind::Mod) {
        return fail("{} isn't a Java mod.", project.title);
    }
    auto home = data_location::varneth_home();
    auto checked = TRY(browser::installs::pick_and_check(*source, project, command[mods_args::everything], home,
                                                         per_file_progress()));
    auto const& check = checked.check;
    auto label = browser::installs::verdict_word(check.verdict);
    if (json) {
        auto value = ordered_json::parse(port_pack::check_json_text(check));
        value["version"] = checked.version.version_number;
        value["label"] = label;
        print_json_text(value.dump());
        return 0u;
    }
    std::string text = fmt::format("{} {} ({} {}): {}. {}\n", one_line_text(project.title),
                                   one_line_text(checked.version.version_number), one_line_text(check.loader),
                                   one_line_text(check.mod_id), label, one_line_text(check.summary));
    for (auto const& line : check.ports) text += fmt::format("  ports: {}\n", one_line_text(line));
    for (auto const& line : check.skipped) text += fmt::format("  doesn't: {}\n", one_line_text(line));
    print_text(text);
    return 0u;
}

namespace {

// One line for each entry an install answers with, saying what became of it.
std::string entry_lines(std::vector<InstalledEntry> const& entries, WhatChanged const& changed) {
    std::string text;
    for (auto const& entry : entries) {
        if (changed.left_as_it_was(entry)) {
            text += fmt::format("{} {}: already installed ({}).\n", one_line_text(entry.title),
                                one_line_text(entry.number), one_line_text(entry.file));
            continue;
        }
        text += fmt::format("{} {}: {} ({})\n", one_line_text(entry.title), one_line_text(entry.number),
                            one_line_text(entry.file), one_line_text(entry.checksum));
        for (auto const& skipped : entry.skipped) text += fmt::format("  not ported: {}\n", one_line_text(skipped));
    }
    return text;
}

}  // namespace

RunResult run_mods_install(Command const& command, bool json) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);

    auto source = TRY(backend(source_of(command)));
    auto project = TRY(source->project(command[mods_args::project]));
    // A registry shader is chosen by the shader API the game serves, so the game must
    // have said which one before a version can be picked.
    if (source_of(command) == SourceNumber::Varneth && project.kind == ProjectKind::Shader) {
        if (auto known = game_shader_api::shader_api_cached(); !known) {
            return fail(i18n::tr_with("{name}: {text}.", {{"name", project.title}, {"text", known.error()}}));
        }
    }
    if (auto world_name = command[mods_args::world]) {
        auto world = TRY(worlds::find_world(target.home, *world_name));
        auto added = TRY(browser::installs::fetch_datapack(*source, project, command[mods_args::everything],
                                                                        world.path, per_file_progress()));
        if (json) {
            auto pairs = [](browser::installs::KindCounts const& counts) {
                auto array = ordered_json::array();
                for (auto const& [kind, count] : counts) array.push_back(ordered_json::array({kind, count}));
                return array;
            };
            TRY(print_json(ordered_json{{"world", world.path.filename().string()},
                                        {"file", added.file},
                                        {"version", added.version},
                                        {"runs", pairs(added.contents.runs)},
                                        {"not_read", pairs(added.contents.not_read)},
                                        {"added", added.added}}));
            return 0u;
        }
        if (!added.added) {
            print_text(fmt::format("{} {} is already in {}'s data packs as {}. {}\n", one_line_text(project.title),
                                   one_line_text(added.version), one_line_text(world.name), one_line_text(added.file),
                                   browser::installs::pack_runs_line(added.contents)));
            return 0u;
        }
        print_text(fmt::format("{} {} is in {}'s data packs as {}: the game turns it on when the world opens. {}\n",
                               one_line_text(project.title), one_line_text(added.version), one_line_text(world.name),
                               one_line_text(added.file), browser::installs::pack_runs_line(added.contents)));
        return 0u;
    }
    if (project.kind == ProjectKind::DataPack) {
        return fail("{} is a data pack: say which world with --world.", project.title);
    }
    std::vector<InstalledEntry> installed;
    if (project.kind == ProjectKind::Modpack && project.source == SourceNumber::Varneth) {
        auto pack = TRY(browser::installs::install_mod_content(project, data_location::varneth_home(),
                                                                per_file_progress()));
        if (json) {
            TRY(print_json(ordered_json{{"pack", pack.pack},
                                        {"version", pack.version},
                                        {"mods", pack.mods},
                                        {"home", (pack.folder / "home").string()}}));
            return 0u;
        }
        std::string mods;
        for (auto const& mod : pack.mods) mods += (mods.empty() ? "" : ", ") + mod;
        print_text(fmt::format("{} {} is installed as its own profile, with {}.\nPlay it: varneth-launcher modpack "
                               "play {}\n",
                               one_line_text(pack.title), one_line_text(pack.version), one_line_text(mods),
                               one_line_text(pack.pack)));
        return 0u;
    }
    if (project.kind == ProjectKind::Modpack) {
        // The pack file is kept in the ports' downloads, beside the ports made from it.
        auto file = TRY(browser::installs::fetch_modpack(
            *source, project, data_location::varneth_home() / "ports" / "downloads", per_file_progress()));
        // Ported at once, as the window's install does, so the pack plays when this ends;
        // a pack installed before is updated in its own port.
        // The port takes the game's tables from the default version when it is prepared;
        // without one it carries without them.
        port::runs::PortOptions options;
        if (auto version = version_store::installed_version_or_hint(std::nullopt);
            version && versions::refresh_prepared_status(*version)) {
            options.facts = versions::version_client_dir(*version);
        }
        auto summary = TRY(port::runs::install_ported_modpack(file, options, stderr_line_sink));
        // The same two lines with --json: this road has no JSON form.
        print_text(fmt::format("{} ({})\nPlay it: varneth-launcher modpack play {}\n",
                               one_line_text(port::runs::ported_summary_text(summary)),
                               one_line_text(port::runs::count_files_line(summary)), one_line_text(summary.id)));
        return 0u;
    }
    WhatChanged const changed(target.home);
    if (target.java) {
        installed = TRY(browser::installs::install_java_content(*source, *target.java, project, target.home,
                                                                per_file_progress()));
    } else {
        installed = TRY(browser::installs::install_pack(*source, project, command[mods_args::everything], target.home,
                                                        per_file_progress()));
    }
    if (json) {
        // The shape `mods list` gives the same entries.
        ContentStates states(target);
        auto array = ordered_json::array();
        for (auto const& entry : installed) array.push_back(entry_json(states, entry));
        TRY(print_json(array));
        return 0u;
    }
    print_text(entry_lines(installed, changed));
    return 0u;
}

namespace {

// ---- update, enable, disable, remove -----------------------------------------------------

}  // namespace

RunResult run_mods_update(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);

    auto project = command[mods_args::project_or_all];
    std::vector<InstalledEntry> kept;
    for (auto const& entry : browser::read_installed(target.home)) {
        if (!project || entry.project == *project || entry.slug == *project) kept.push_back(entry);
    }
    if (kept.empty()) {
        if (project) return fail("{} wasn't installed by the browser.", *project);
        return fail("Nothing installed from the browser yet.");
    }
    // Each entry is told once, by what happened to it first: a dependency an earlier
    // entry's update fetched is not said to be up to date after.
    std::set<std::pair<browser::SourceId, std::string>> told;
    for (auto const& entry : kept) {
        if (told.contains({entry.source, entry.project})) continue;
        auto number = static_cast<SourceNumber>(static_cast<int>(entry.source));
        auto source = browser::sources::pick_kind_handler(number);
        if (!source) {
            print_text(fmt::format("{}: {} isn't available here.\n", one_line_text(entry.title), source_label(entry.source)));
            continue;
        }
        auto newer = target.java ? TRY(browser::installs::find_update(*source, loaders::content_target(*target.java), entry))
                                 : TRY(browser::installs::check_pack_update(*source, entry));
        // A record whose file is gone is no installed item: the update puts it back.
        bool gone = browser::installed_content_gone(target.home, entry);
        if (!newer && !gone) {
            print_text(fmt::format("{} {}: up to date.\n", one_line_text(entry.title), one_line_text(entry.number)));
            continue;
        }
        if (command[mods_args::check]) {
            print_text(newer ? fmt::format("{} {}: {} is available.\n", one_line_text(entry.title),
                                           one_line_text(entry.number), one_line_text(newer->version_number))
                             : fmt::format("{} {}: {} is missing; varneth-launcher mods update {} installs it again.\n",
                                           one_line_text(entry.title), one_line_text(entry.number),
                                           one_line_text(entry.file), one_line_text(entry.slug)));
            continue;
        }
        auto fetched = TRY(source->project(entry.project));
        WhatChanged const changed(target.home);
        auto installed =
            target.java
                ? TRY(browser::installs::install_java_content(*source, *target.java, fetched, target.home,
                                                              per_file_progress()))
                : TRY(browser::installs::install_pack(*source, fetched, true, target.home, per_file_progress()));
        // What the install left as it was (the dependencies already there) has its own
        // line where the list comes to it.
        std::string text;
        for (auto const& one : installed) {
            if (changed.left_as_it_was(one)) continue;
            told.insert({one.source, one.project});
            text += fmt::format("{} {}: {}\n", one_line_text(one.title), one_line_text(one.number),
                                one_line_text(one.file));
        }
        print_text(text);
    }
    return 0u;
}

namespace {

// The mods still installed that need the one just turned off or removed, told on
// standard error: the game refuses to start a mod whose requirement is missing.
void warn_requirers(fs::path const& home, InstalledEntry const& entry, bool removed) {
    auto requirers = browser::installs::installed_requirers(browser::read_installed(home), entry);
    if (requirers.empty()) return;
    std::string names;
    for (auto const& one : requirers) names += (names.empty() ? "" : ", ") + one_line_text(one.title);
    print_warning_line(fmt::format("{} {} {}, which is {} now: put it back with varneth-launcher mods {} {}.",
                                   names, requirers.size() == 1 ? "needs" : "need", one_line_text(entry.title),
                                   removed ? "removed" : "off",
                                   removed ? "install" : "enable", one_line_text(entry.slug)));
}

RunResult mods_switch(Command const& command, Target const& target, bool enable) {
    auto const& name = command[mods_args::project];
    auto entry = browser::find_installed_entry(browser::read_installed(target.home), name);
    if (!entry) {
        return fail("{} wasn't installed by the browser.", name);
    }
    if (entry->kind == browser::EntryKind::Mod && browser::installed_content_gone(target.home, *entry)) {
        return fail("{}'s file {} is gone: varneth-launcher mods install {} puts it back, varneth-launcher mods remove "
                    "{} forgets it.",
                    entry->title, entry->file, entry->slug, entry->slug);
    }
    if (target.java) {
        TRY(browser::installs::set_content_enabled(target.home, *entry, enable));
    } else {
        auto key = browser::mod_key_from_install_path(*entry);
        if (!key || entry->kind != browser::EntryKind::Mod) {
            return fail("{} isn't a mod: only mods turn on and off.", entry->title);
        }
        if (enable && entry->source == browser::SourceId::Varneth) {
            if (auto index = mod_index::load_mod_index()) {
                if (auto revoked = find_revocation(entry->project, entry->checksum, **index)) {
                    return fail("{} was taken down: {}", entry->title, revoked->reason);
                }
            }
        }
        TRY(browser::update_mods_list(target.home, {*key},
                                      enable ? browser::ModsListChange::Add : browser::ModsListChange::Remove));
    }
    print_text(fmt::format("{} is {}.\n", one_line_text(entry->title), enable ? "on" : "off"));
    if (!enable) warn_requirers(target.home, *entry, false);
    return 0u;
}

}  // namespace

RunResult run_mods_remove(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);

    auto const& name = command[mods_args::project];
    if (!target.java && browser::github::read_native_origin(target.home, name)) {
        TRY(browser::github::remove_github_mod(target.home, name));
        print_text(fmt::format("Removed {} (installed from GitHub).\n", one_line_text(name)));
        return 0u;
    }
    auto removed = target.java ? TRY(browser::installs::remove_java_content(target.home, name))
                               : TRY(browser::installs::remove_installed(target.home, name));
    print_text(fmt::format("Removed {} ({}).\n", one_line_text(removed.title), one_line_text(removed.file)));
    warn_requirers(target.home, removed, true);
    return 0u;
}

RunResult run_mods_enable(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);
    return mods_switch(command, target, true);
}

RunResult run_mods_disable(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);
    return mods_switch(command, target, false);
}

RunResult run_mods_add_github(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);
    return mods_add_github(command, target.home, target.java.has_value());
}

RunResult run_mods_update_github(Command const& command, bool) {
    auto target = TRY(resolve_target(command, Works::InInstance));
    ModsRun const run(target);
    return mods_update_github(command, target.home, target.java.has_value());
}

}  // namespace varneth::cli
