// The mods page's side in the root. First the window's side of the page's operations,
// whose jobs and answers are the page's own (`window/mods_state/mods_jobs.hpp`): what
// the jobs are lent (the message channel, the thread start, the prompts, the followed
// instance), and the steps that reach beyond the page: the page switch, the native-code
// question, the desktop's file dialog, the pack imports and the command palette's mod
// search. Then the modpacks view's lists and the answers of its pack jobs: the ported
// packs under `ports`, the instances of other launchers found on this computer, the
// removal of a pack, its play and its port, and the drain's handling of the jobs' log
// lines and their end, which lands the imports' answers too.
#include <algorithm>
#include <utility>
#include <variant>

#include "content/mod_browser/install_texts.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/port/pipeline/coverage.hpp"
#include "content/port/pipeline/resource_packs.hpp"
#include "content/port/runs/port_runs.hpp"
#include "game/instances/installed_version.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/other_launchers.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/launcher/handlers.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/prompts.hpp"
#include "window/launcher/threads.hpp"

namespace varneth::launcher {

namespace fs = std::filesystem;
namespace browser = mod_browser;
using browser::sources::ProjectKind;
using browser::sources::SearchQuery;
using browser::sources::SourceNumber;

std::string mods_instance_name(Launcher const& launcher) {
    auto id = launcher.shared.settings.instance.value_or("varneth");
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id == id) return entry.name;
    }
    return "Varneth";
}

mods_state::ModsContext mods_context(Launcher const& launcher) {
    mods_state::ModsContext context;
    auto sender = launcher.message_sender();
    context.window.send = [sender](mods_state::ModsMessage message) {
        return std::visit([&](auto& kind) { return sender.send(std::move(kind)); }, message);
    };
    context.window.start = [](std::function<void()> body) { return spawn_detached(std::move(body)); };
    context.window.confirm_install = [sender](std::string const& pack, std::string const& version,
                                              std::string const& instance, std::string detail) {
        return confirm_install(sender, pack, version, instance, std::move(detail));
    };
    context.window.confirm_pack_update = [sender](std::string pack, std::string instance) {
        return std::function<bool(std::string const&, std::string const&)>(
            confirm_pack_update(std::move(pack), std::move(instance), sender));
    };
    auto& target = context.target;
    target.id = selected_instance_id(launcher);
    target.name = mods_instance_name(launcher);
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id != target.id) continue;
        target.home = entry.home;
        target.java = entry.java;
        return context;
    }
    target.home = data_location::varneth_home();
    return context;
}

std::shared_ptr<ui::ImageData const> mods_picture(Launcher const& launcher, std::string const& url, std::uint32_t size) {
    if (auto const* found = launcher.mods.read().pictures.find({url, size})) return *found;
    launcher.message_sender().send(ModsPictureWanted{url, size});
    return nullptr;
}

void show_mods_for(Launcher& launcher, std::optional<std::string> const& pack) {
    launcher.switch_page(Page::Mods);
    if (pack) open_ported_pack(launcher, *pack);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::show_modpacks(m, mods_context(launcher));
    });
}

bool working_on_port(Launcher const& launcher) {
    auto const& mods = launcher.mods.read();
    return launcher.nav.page == Page::Mods && mods.kind == ProjectKind::Modpack && mods.selected_port.has_value();
}

void install_item(Launcher& launcher, mod_browser::sources::SourceProject const& result) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::install_item(mods, context, result, allowed); });
    if (asked != mods_state::Asked::Permission) return;
    // Native code runs with the player's full rights: its install waits for the permission,
    // which the prompt at the top of the page asks for.
    launcher.permission.native_prompt = permission::InstallPack{result};
    launcher.nav.content_scroll.set_offset({0, 0});
}

void toggle_content(Launcher& launcher, mod_browser::Entry const& entry) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::toggle_content(mods, context, entry, allowed); });
    // Allow switches it on through here again, Cancel takes the key out.
    if (asked == mods_state::Asked::Permission) launcher.permission.native_prompt = permission::ToggleContent{entry, context.target.home};
}

void import_pack_dialog(Launcher& launcher, bool folder) {
    if (launcher.mods.read().pack_job_running) return;
    choose_paths(launcher, ui::PathChoice{std::string(i18n::tr("Import")), folder, false},
                 [](Launcher& l, Result<std::vector<fs::path>> chosen) {
                     // A chooser that could not be shown has said so in its toast; of
                     // several chosen items the last one is imported.
                     if (chosen && !chosen->empty()) import_pack_source(l, chosen->back());
                 });
}

void import_pack_source(Launcher& launcher, fs::path const& path) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        if (mods.pack_job_running) return;
        mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
        mods.port_log.clear();
        mods.page_message.reset();
        auto started = spawn_detached([sender = launcher.message_sender(), path] {
            guard_operation(
                [&] {
                    auto summary =
                        port::runs::import_ported_packs(path, [&](std::string const& line) { sender.send(PortLogLine{line}); });
                    if (!summary) {
                        sender.send(PortFinished{fail("{}", summary.error()), {}});
                        return;
                    }
                    auto files = port::runs::count_files_line(*summary);
                    sender.send(PortFinished{ported_pack_of(*summary),
                                             i18n::tr_with("{pack} is imported as a ported pack: {files}.",
                                                           {{"pack", summary->title()}, {"files", files}})});
                },
                [&](Result<mods_state::PortedPack> crashed) { sender.send(PortFinished{std::move(crashed), {}}); });
        });
        if (!started) {
            mods.pack_job_running.leave();
            mods_failure(mods, std::string(i18n::tr("Couldn't import the pack.")), started.error());
        }
    });
}

void search_palette(std::string const& query, std::uint64_t generation, MessageSender const& sender) {
    best_effort(spawn_detached([query, generation, sender] {
        // The palette offers mods only for a Varneth instance, whose mods come from
        // Varneth's own index, the source the mods page searches for them too.
        PaletteResults found{generation, {}};
        SearchQuery search;
        search.text = query;
        search.kind = ProjectKind::Mod;
        search.limit = 20;
        if (auto handler = browser::sources::pick_kind_handler(SourceNumber::Varneth)) {
            if (auto hits = handler->search(search)) {
                for (auto const& hit : *hits) found.mods.push_back({"mod", hit.id, hit.title, hit});
            }
        }
        sender.send(std::move(found));
    }));
}

namespace {

using mods_state::FoundInstance;
using mods_state::PortedPack;
namespace pipeline = port::pipeline;

// Its launcher, "Minecraft" and its game version, and its loader, joined by "  ·  ".
std::string import_source_label(instances::OtherInstance const& other) {
    std::string details = other.launcher;
    auto add = [&](std::string const& part) {
        if (part.empty()) return;
        if (!details.empty()) details += "  ·  ";
        details += part;
    };
    if (other.minecraft) add("Minecraft " + *other.minecraft);
    if (other.loader) add(other.loader->second.empty() ? other.loader->first : other.loader->first + " " + other.loader->second);
    return details;
}

// What an import of it reads: Prism and MultiMC keep the game in a folder of the
// instance, whose own records the import reads; other launchers' game folder itself.
fs::path import_folder(instances::OtherInstance const& other) {
    std::error_code ignored;
    auto parent = other.game.parent_path();
    return fs::exists(parent / "mmc-pack.json", ignored) ? parent : other.game;
}

FoundInstance found_instance_of(instances::OtherInstance const& other) {
    // The key is the port an import of it makes, to tell one already imported.
    return FoundInstance{other.name, import_source_label(other), import_folder(other),
                         port::runs::folder_stem(import_folder(other))};
}

}  // namespace

PortedPack ported_pack_of(port::runs::PortSummary const& summary) {
    PortedPack pack{.name = summary.id,
                    .title = summary.title(),
                    .files_line = port::runs::count_files_line(summary),
                    .folder = summary.folder,
                    .portable = summary.portable};
    pack.playable = summary.ported + summary.partial;
    pack.other_content = summary.carried + summary.data_packs;
    pack.jar_summary = mod_browser::modpack_jar_summary(summary.jars);
    pack.loader = summary.loader;
    pack.left_off = summary.left_off;
    auto outcomes = pipeline::load_resource_pack_outcomes(summary.folder);
    for (auto const& [key, outcome] : outcomes) {
        if (outcome.state == port_pack::State::Available) ++pack.resource_packs;
    }
    // A port folder without a coverage report (never ported, or cut short) lists no mods.
    auto text = port_pack::read_port_file(summary.folder / "coverage.json");
    auto rows = text ? pipeline::read_coverage_json(*text) : Result<std::vector<pipeline::CoverageRow>>(fail(""));
    if (!rows) return pack;
    auto counts = pipeline::coverage_summary(*rows);
    pack.coverage_notes = mod_browser::port_coverage_lines({.total = counts.total, .carried = counts.carried,
                                                            .partial = counts.partial, .ready = counts.ready,
                                                            .blocked = counts.blocked, .later = counts.later});
    for (auto& row : *rows) {
        // A resource pack the port hasn't tried yet is one it can still get.
        if (row.mod_class == "resourcepack" && !outcomes.contains(row.key)) ++pack.packs_to_get;
        pack.rows.push_back(mods_state::PackModRow{
            .key = std::move(row.key), .name = std::move(row.name), .mod_class = static_cast<std::uint8_t>(row.status),
            .tier = std::move(row.tier), .license = std::move(row.license), .license_kind = std::move(row.license_kind),
            .reason = std::move(row.reason), .plain = std::move(row.plain), .waiting = row.waiting});
    }
    return pack;
}

void refresh_pack_lists(Launcher& launcher) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        if (!mods.import_scan_started) {
            mods.import_scan_started = true;
            mods.import_scan_running = true;
            auto started = spawn_detached([sender = launcher.message_sender()] {
                std::vector<FoundInstance> found;
                if (auto folders = instances::user_folders()) {
                    for (auto const& other : port::runs::importable_instances_with_mods(*folders)) {
                        found.push_back(found_instance_of(other));
                    }
                }
                sender.send(ImportableInstancesFound{std::move(found)});
            });
            if (!started) mods.import_scan_running = false;
        }
        if (mods.ports_listed) return;
        mods.ports_listed = true;
        mods.ports_loading = true;
        auto request = ++mods.ports_refresh_request;
        auto started = spawn_detached([sender = launcher.message_sender(), request] {
            std::vector<PortedPack> ports;
            auto listed = port::runs::list_ports();
            if (listed) {
                for (auto const& summary : *listed) ports.push_back(ported_pack_of(summary));
            }
            sender.send(PortsListed{std::move(ports), request, listed ? std::string() : listed.error()});
        });
        if (!started) {
            mods.ports_loading = false;
            mods_failure(mods, std::string(i18n::tr("Couldn't list the ported packs.")), started.error());
        }
    });
}

void open_ported_pack(Launcher& launcher, std::string const& name) {
    launcher.mods.update([&](mods_state::ModsPageState& m) { m.selected_port = name; });
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.packs_list); });
}

void import_found_instance(Launcher& launcher, std::size_t index) {
    auto const& found = launcher.mods.read().importable_instances;
    if (index >= found.size()) return;
    import_pack_source(launcher, found[index].import_path);
}

namespace {

// The two-step rule of the pack rows: a first press arms the key and removes nothing;
// the second removes, unless a pack job runs. True when this press removes.
bool second_removal_press(mods_state::ModsPageState& mods, std::string const& key) {
    if (mods.pack_pending_removal != key) {
        mods.pack_pending_removal = key;
        return false;
    }
    mods.pack_pending_removal.reset();
    if (mods.pack_job_running) {
        mods.page_message = std::string(i18n::tr("Wait for the current operation to finish."));
        return false;
    }
    return true;
}

}  // namespace

void remove_ported_pack_press(Launcher& launcher, std::string const& name) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        if (!second_removal_press(mods, name)) return;
        // Only a pack of the list is removed, by the folder its listing read.
        auto const* port = mods_state::listed_port(mods, name);
        if (!port) return;
        mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
        mods.page_message.reset();
        // The port's folder goes on a worker, so a large removal never stalls the window.
        auto started = spawn_detached([sender = launcher.aux_sender(), folder = port->folder, name, title = port->title] {
            auto removed = port::runs::remove_imported_pack(folder);
            sender.send(WindowTask{[removed, name, title](Launcher& l) {
                l.mods.update([&](mods_state::ModsPageState& m) { m.pack_job_running.leave(); });
                if (!removed) {
                    l.mods.update([&](mods_state::ModsPageState& m) {
                        mods_state::mods_failure(m, i18n::tr_with("Couldn't remove {name}.", {{"name", title}}), removed.error());
                    });
                    return;
                }
                l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::drop_removed_port(m, name); });
                glass_toast::show(i18n::tr_with("Removed {name}.", {{"name", title}}), l.now());
            }});
        });
        if (!started) {
            mods.pack_job_running.leave();
            mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", port->title}}), started.error());
        }
    });
}

void remove_installed_pack_press(Launcher& launcher, std::string const& name, fs::path const& folder) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        if (!second_removal_press(mods, "varneth:" + name)) return;
        mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
        mods.page_message.reset();
        auto started = spawn_detached([sender = launcher.aux_sender(), folder, name] {
            auto removed = port::runs::remove_imported_pack(folder);
            sender.send(WindowTask{[removed, name](Launcher& l) {
                l.mods.update([&](mods_state::ModsPageState& m) { m.pack_job_running.leave(); });
                if (!removed) {
                    l.mods.update([&](mods_state::ModsPageState& m) {
                        mods_state::mods_failure(m, i18n::tr_with("Couldn't remove {name}.", {{"name", name}}), removed.error());
                    });
                    return;
                }
                // The lists are read again on the next frame: the instances without the
                // pack, and the ports, which may have listed it too.
                l.caches.side_lists_loaded_at.reset();
                glass_toast::show(i18n::tr_with("Removed {name}.", {{"name", name}}), l.now());
            }});
        });
        if (!started) {
            mods.pack_job_running.leave();
            mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", name}}), started.error());
        }
    });
}

bool can_play_pack_now(Launcher const& launcher) {
    if (launcher.playing.busy()) return false;
    if (!launcher.shared.settings.instance_versions_migrated || !launcher.shared.selected_version) return false;
    return versions::cached_version_resources(*launcher.shared.selected_version);
}

void play_pack(Launcher& launcher, fs::path const& path) {
    auto say = [&](std::optional<std::string> text) {
        launcher.mods.update([&](mods_state::ModsPageState& mods) { mods.page_message = std::move(text); });
    };
    launcher.context.redraw();
    if (auto notice = mods_state::port_state_notice(path.string(), std::nullopt, launcher.mods.read().porting_pack)) {
        say(std::string(i18n::tr(*notice)));
        return;
    }
    auto instance = instances::instance_for_pack_folder(path);
    if (!instance) {
        say(instance.error());
        return;
    }
    auto version = instances::installed_version_for_instance(*instance);
    if (!version) {
        say(version.error());
        return;
    }
    if (!launcher.check_version_installed(*version)) {
        say(launcher.playing.prepare_notice());
        return;
    }
    if (launcher.playing.busy() || !launcher.shared.settings.instance_versions_migrated ||
        !versions::cached_version_resources(*version)) {
        return;
    }
    launcher.playing.ask_port(path.string());
    launcher.spawn_play_worker(*version, instance->id);
}

void choose_pack_filter(Launcher& launcher, std::uint8_t filter) {
    launcher.mods.update([&](mods_state::ModsPageState& m) { m.pack_filter = filter; });
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.packs_list); });
}

void port_ported_pack(Launcher& launcher, bool own_jars) {
    auto starting = launcher.playing.starting_port();
    // The pack to port, once its checks have passed.
    auto name = launcher.mods.update([&](mods_state::ModsPageState& mods) -> std::optional<std::string> {
        if (!mods.selected_port) return std::nullopt;
        auto const* port = mods_state::listed_port(mods, *mods.selected_port);
        if (!port) return std::nullopt;
        if (auto notice = mods_state::port_state_notice(port->folder.string(), starting, mods.porting_pack)) {
            mods.page_message = std::string(i18n::tr(*notice));
            return std::nullopt;
        }
        if (mods.pack_job_running) return std::nullopt;
        return port->name;
    });
    if (!name) return;
    if (own_jars) {
        choose_paths(launcher, ui::PathChoice{std::string(i18n::tr("Use these jars")), true, false},
                     [name = *name](Launcher& l, Result<std::vector<fs::path>> chosen) {
                         // A chooser that could not be shown has said so in its toast.
                         if (chosen && !chosen->empty()) start_port(l, name, chosen->back());
                     });
        return;
    }
    start_port(launcher, *name, std::nullopt);
}

void start_port(Launcher& launcher, std::string const& name, std::optional<fs::path> const& own_jars) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        auto const* port = mods_state::listed_port(mods, name);
        if (!port) return;
        // The jars dialog stayed open while a game of this pack may have started.
        if (auto notice = mods_state::port_state_notice(port->folder.string(), launcher.playing.starting_port(), mods.porting_pack)) {
            mods.page_message = std::string(i18n::tr(*notice));
            return;
        }
        if (mods.pack_job_running) return;
        // The port reads the game's tables from the version the selected instance plays when
        // that version is prepared, as the terminal's port does; without one it carries
        // without them.
        std::optional<fs::path> facts;
        if (launcher.shared.selected_version && versions::cached_version_resources(*launcher.shared.selected_version)) {
            facts = versions::version_client_dir(*launcher.shared.selected_version);
        }
        mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
        mods.porting_pack = port->folder.string();
        mods.port_log.clear();
        mods.page_message.reset();
        auto started = spawn_detached([sender = launcher.message_sender(), folder = port->folder, own_jars, facts] {
            guard_operation(
                [&] {
                    auto summary = port::runs::run_port(folder, {.own_jars = own_jars, .facts = facts}, [&](std::string const& line) {
                        sender.send(PortLogLine{line});
                    });
                    if (!summary) {
                        sender.send(PortFinished{fail("{}", summary.error()), {}});
                        return;
                    }
                    auto message = i18n::tr_with("{pack} is ported: {files}.",
                                                 {{"pack", summary->title()}, {"files", port::runs::count_files_line(*summary)}});
                    if (auto jars = mod_browser::modpack_jar_summary(summary->jars)) message += " " + *jars;
                    sender.send(PortFinished{ported_pack_of(*summary), std::move(message)});
                },
                [&](Result<mods_state::PortedPack> crashed) { sender.send(PortFinished{std::move(crashed), {}}); });
        });
        if (!started) {
            mods.pack_job_running.leave();
            mods.porting_pack.reset();
            mods_failure(mods, i18n::tr_with("Couldn't port {name}.", {{"name", port->title}}), started.error());
        }
    });
}

void handle_port_message(Launcher& launcher, PortLogLine& message) {
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::add_pack_log_line(m, std::move(message.text));
    });
}

void handle_port_message(Launcher& launcher, PortFinished& message) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        mods.pack_job_running.leave();
        // A port names the pack it ran on; an import took its pack from outside.
        bool ported = std::exchange(mods.porting_pack, std::nullopt).has_value();
        if (!message.port) {
            auto sentence = ported ? std::string(i18n::tr("Couldn't port the pack.")) : std::string(i18n::tr("Couldn't import the pack."));
            mods_failure(mods, std::move(sentence), message.port.error());
            return;
        }
        if (!message.message.empty()) mods.page_message = std::move(message.message);
        mods_state::take_finished_port(mods, std::move(*message.port));
    });
}

void handle_port_message(Launcher& launcher, PortsListed& message) {
    if (!message.error.empty() && message.request == launcher.mods.read().ports_refresh_request) {
        launcher.mods.update([&](mods_state::ModsPageState& m) {
            mods_state::mods_failure(m, std::string(i18n::tr("Couldn't list the ported packs.")), message.error);
        });
    }
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::take_listed_ports(m, std::move(message.ports), message.request);
    });
}

void handle_port_message(Launcher& launcher, ImportableInstancesFound& message) {
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        m.import_scan_running = false;
        m.importable_instances = std::move(message.instances);
    });
}

}  // namespace varneth::launcher
