// The modpacks view's operations (`pack_jobs.hpp`).
#include "window/mods/mods_state/pack_jobs.hpp"

#include <utility>
#include <vector>

#include "content/mod_browser/install_texts.hpp"
#include "content/port/pipeline/coverage.hpp"
#include "content/port/pipeline/resource_packs.hpp"
#include "content/port/runs/port_runs.hpp"
#include "game/instances/other_launchers.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mods_state {

namespace {

namespace fs = std::filesystem;
namespace pipeline = port::pipeline;

// Its launcher, "Minecraft" and its game version, and its loader, joined by "  ·  ".
std::string import_source_label(instances::OtherInstance const& other) {
    // A launcher "Prism", Minecraft "1.20.1" and loader "fabric" with "0.15.7" give "Prism  ·
    // Minecraft 1.20.1  ·  fabric 0.15.7". The separator goes in only when text already stands
    // before it, so an empty launcher leaves none at the front.
    std::string details = other.launcher;
    auto add = [&](std::string const& part) {
        if (part.empty()) return;
        if (!details.empty()) details += "  ·  ";
        details += part;
    };
    if (other.minecraft) add("Minecraft " + *other.minecraft);
    // A loader with an empty version is shown by its name alone, which avoids a trailing space.
    if (other.loader) add(other.loader->second.empty() ? other.loader->first : other.loader->first + " " + other.loader->second);
    return details;
}

// What an import of it reads: Prism and MultiMC keep the game in a folder of the
// instance, whose own records the import reads; other launchers' game folder itself.
fs::path import_folder(instances::OtherInstance const& other) {
    // The error_code overload keeps an unreadable folder from throwing. A failed check reads as
    // "not there", and the game folder itself is then the answer.
    std::error_code ignored;
    auto parent = other.game.parent_path();
    return fs::exists(parent / "mmc-pack.json", ignored) ? parent : other.game;
}

// The path and the key both come from `import_folder`, so the key belongs to the same folder that
// `import_found_instance` later hands to the import.
FoundInstance found_instance_of(instances::OtherInstance const& other) {
    // The key is the port an import of it makes, to tell one already imported.
    return FoundInstance{other.name, import_source_label(other), import_folder(other),
                         port::runs::folder_stem(import_folder(other))};
}

// The list record of a port folder's summary.
PortedPack ported_pack_of(port::runs::PortSummary const& summary) {
    // This runs on workers, for the listing as well as for a finished import or port, and reads
    // files of the pack's folder. It must therefore stay off `ModsPageState` and work from the
    // summary alone.
    PortedPack pack{.name = summary.id,
                    .title = summary.title(),
                    .files_line = port::runs::count_files_line(summary),
                    .folder = summary.folder,
                    .portable = summary.portable};
    // Partly ported mods count as playable: 30 ported and 5 partial show as 35.
    pack.playable = summary.ported + summary.partial;
    pack.other_content = summary.carried + summary.data_packs;
    pack.jar_summary = mod_browser::modpack_jar_summary(summary.jars);
    pack.loader = summary.loader;
    pack.left_off = summary.left_off;
    // The outcomes are kept past this count, since the rows loop below looks up in them which
    // resource packs were tried.
    auto outcomes = pipeline::load_resource_pack_outcomes(summary.folder);
    for (auto const& [key, outcome] : outcomes) {
        if (outcome.state == port_pack::State::Available) ++pack.resource_packs;
    }
    // A port folder without a coverage report (never ported, or cut short) lists no mods.
    auto text = port_pack::read_port_file(summary.folder / "coverage.json");
    // A missing report becomes a failed result too, so the one check below covers both it and a
    // report that can't be parsed. The empty failure text is dropped there and shown nowhere.
    auto rows = text ? pipeline::read_coverage_json(*text) : Result<std::vector<pipeline::CoverageRow>>(fail(""));
    if (!rows) return pack;
    // The totals must be taken before the loop, which moves the strings out of the rows.
    auto counts = pipeline::coverage_summary(*rows);
    pack.coverage_notes = mod_browser::port_coverage_lines({.total = counts.total, .carried = counts.carried,
                                                            .partial = counts.partial, .ready = counts.ready,
                                                            .blocked = counts.blocked, .later = counts.later});
    // Within a pass, the lookup by `row.key` has to come before the push that moves the key away.
    for (auto& row : *rows) {
        // A resource pack the port hasn't tried yet is one it can still get.
        if (row.mod_class == "resourcepack" && !outcomes.contains(row.key)) ++pack.packs_to_get;
        // The list row's `mod_class` is the coverage status as a number, not the report's own
        // `mod_class` text, which is read just above to spot resource packs.
        pack.rows.push_back(PackModRow{
            .key = std::move(row.key), .name = std::move(row.name), .mod_class = static_cast<std::uint8_t>(row.status),
            .tier = std::move(row.tier), .license = std::move(row.license), .license_kind = std::move(row.license_kind),
            .reason = std::move(row.reason), .plain = std::move(row.plain), .waiting = row.waiting});
    }
    return pack;
}

// The two-step rule of the pack rows: a first press arms the key and removes nothing;
// the second removes, unless a pack job runs. True when this press removes.
bool second_removal_press(ModsPageState& mods, std::string const& key) {
    // One key is armed at a time. Pressing A, then B, arms B and removes nothing; another press on
    // B removes it.
    if (mods.pack_pending_removal != key) {
        mods.pack_pending_removal = key;
        return false;
    }
    // Disarmed before the job check, so a press refused because of a running job has to be
    // followed by two new presses.
    mods.pack_pending_removal.reset();
    if (mods.pack_job_running) {
        mods.page_message = std::string(i18n::tr("Wait for the current operation to finish."));
        return false;
    }
    return true;
}

// Deletes a pack's folder on a worker, so a large removal never stalls the window; the
// answer is `removed` with the outcome.
void remove_pack_folder(ModsPageState& mods, ModsWindow const& window, fs::path const& folder, PackRemoved removed) {
    // The job is joined before the worker starts, so a press that comes in between already finds
    // it running.
    mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
    mods.page_message.reset();
    // Copied because `removed` is moved into the worker's function below, while the failure
    // message still needs the title.
    auto title = removed.title;
    auto started = window.start([send = window.send, folder, removed = std::move(removed)]() mutable {
        removed.removed = port::runs::remove_imported_pack(folder);
        send(std::move(removed));
    });
    // Without a worker no answer will come to end the job, so it is left here; otherwise later
    // pack operations would stay refused.
    if (!started) {
        mods.pack_job_running.leave();
        mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", title}}), started.error());
    }
}

}  // namespace

// Two independent reads, each behind its own flag, set before its worker starts so that repeated
// calls don't start a second one. The ported packs may be read again once `ports_listed` is
// cleared; the instance scan's flag is not tied to that.
void refresh_pack_lists(ModsPageState& mods, ModsWindow const& window) {
    if (!mods.import_scan_started) {
        mods.import_scan_started = true;
        mods.import_scan_running = true;
        auto started = window.start([send = window.send] {
            std::vector<FoundInstance> found;
            if (auto folders = instances::user_folders()) {
                for (auto const& other : port::runs::importable_instances_with_mods(*folders)) {
                    found.push_back(found_instance_of(other));
                }
            }
            // Sent even when there are no user folders or nothing was found, so the scan has an
            // answer in those cases too.
            send(ImportableInstancesFound{std::move(found)});
        });
        if (!started) mods.import_scan_running = false;
    }
    if (mods.ports_listed) return;
    mods.ports_listed = true;
    mods.ports_loading = true;
    // The answer carries this number back, so a late answer to request 4 can be told from that of
    // request 5.
    auto request = ++mods.ports_refresh_request;
    auto started = window.start([send = window.send, request] {
        std::vector<PortedPack> ports;
        auto listed = port::runs::list_ports();
        if (listed) {
            for (auto const& summary : *listed) ports.push_back(ported_pack_of(summary));
        }
        // A failed listing is answered as well, with an empty list and the error text; an empty
        // text means it succeeded.
        send(PortsListed{std::move(ports), request, listed ? std::string() : listed.error()});
    });
    if (!started) {
        mods.ports_loading = false;
        mods_failure(mods, std::string(i18n::tr("Couldn't list the ported packs.")), started.error());
    }
}

void open_ported_pack(ModsPageState& mods, std::string const& name) {
    // The pack is kept by name, not by pointer, and looked up again at use, so it may be gone from
    // the list by then.
    mods.selected_port = name;
    ui::reset_list(mods.packs_list);
}

void choose_pack_filter(ModsPageState& mods, std::uint8_t filter) {
    mods.pack_filter = filter;
    ui::reset_list(mods.packs_list);
}

void import_pack_source(ModsPageState& mods, ModsWindow const& window, fs::path const& path) {
    if (mods.pack_job_running) return;
    mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
    mods.port_log.clear();
    mods.page_message.reset();
    auto started = window.start([send = window.send, path] {
        // A returned failure, a success and a crash all answer with `PortFinished`, so the window
        // has one message to end the job on.
        guard_operation(
            [&] {
                auto summary = port::runs::import_ported_packs(path, [&](std::string const& line) { send(PortLogLine{line}); });
                if (!summary) {
                    send(PortFinished{fail("{}", summary.error()), {}});
                    return;
                }
                auto files = port::runs::count_files_line(*summary);
                send(PortFinished{ported_pack_of(*summary), i18n::tr_with("{pack} is imported as a ported pack: {files}.",
                                                                          {{"pack", summary->title()}, {"files", files}})});
            },
            [&](Result<PortedPack> crashed) { send(PortFinished{std::move(crashed), {}}); });
    });
    if (!started) {
        mods.pack_job_running.leave();
        mods_failure(mods, std::string(i18n::tr("Couldn't import the pack.")), started.error());
    }
}

void import_found_instance(ModsPageState& mods, ModsWindow const& window, std::size_t index) {
    // An index past the end of the current list does nothing.
    if (index >= mods.importable_instances.size()) return;
    auto path = mods.importable_instances[index].import_path;
    import_pack_source(mods, window, path);
}

std::optional<std::string> pack_to_port(ModsPageState& mods, std::optional<std::string> const& starting) {
    if (!mods.selected_port) return std::nullopt;
    auto const* port = listed_port(mods, *mods.selected_port);
    if (!port) return std::nullopt;
    // Asked before the job check: a pack that is itself being ported gets its notice, while a job
    // on something else ends the press silently.
    if (auto notice = port_state_notice(port->folder.string(), starting, mods.porting_pack)) {
        mods.page_message = std::string(i18n::tr(*notice));
        return std::nullopt;
    }
    if (mods.pack_job_running) return std::nullopt;
    return port->name;
}

void start_port(ModsPageState& mods, ModsWindow const& window, std::string const& name,
                std::optional<fs::path> const& own_jars, PortReads const& reads) {
    auto const* port = listed_port(mods, name);
    if (!port) return;
    // The jars dialog stayed open while a game of this pack may have started.
    if (auto notice = port_state_notice(port->folder.string(), reads.starting, mods.porting_pack)) {
        mods.page_message = std::string(i18n::tr(*notice));
        return;
    }
    if (mods.pack_job_running) return;
    // Stays empty when no version is selected or its resources aren't cached; the port still runs
    // then.
    std::optional<fs::path> facts;
    if (reads.selected_version && versions::cached_version_resources(*reads.selected_version)) {
        facts = versions::version_client_dir(*reads.selected_version);
    }
    mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
    // Stored in the same form, the folder as a string, that `port_state_notice` is given to
    // compare with.
    mods.porting_pack = port->folder.string();
    mods.port_log.clear();
    mods.page_message.reset();
    // The worker takes a copy of the folder, not the `port` pointer, because the list belongs to
    // the window's thread and may change while the port runs.
    auto started = window.start([send = window.send, folder = port->folder, own_jars, facts] {
        guard_operation(
            [&] {
                auto summary = port::runs::run_port(folder, {.own_jars = own_jars, .facts = facts},
                                                    [&](std::string const& line) { send(PortLogLine{line}); });
                if (!summary) {
                    send(PortFinished{fail("{}", summary.error()), {}});
                    return;
                }
                auto message = i18n::tr_with("{pack} is ported: {files}.",
                                             {{"pack", summary->title()}, {"files", port::runs::count_files_line(*summary)}});
                if (auto jars = mod_browser::modpack_jar_summary(summary->jars)) message += " " + *jars;
                send(PortFinished{ported_pack_of(*summary), std::move(message)});
            },
            [&](Result<PortedPack> crashed) { send(PortFinished{std::move(crashed), {}}); });
    });
    // Both marks set above are undone. A `porting_pack` left behind would keep naming this folder
    // in the checks of `pack_to_port` and `start_port`.
    if (!started) {
        mods.pack_job_running.leave();
        mods.porting_pack.reset();
        mods_failure(mods, i18n::tr_with("Couldn't port {name}.", {{"name", port->title}}), started.error());
    }
}

void remove_ported_pack_press(ModsPageState& mods, ModsWindow const& window, std::string const& name) {
    if (!second_removal_press(mods, name)) return;
    // Only a pack of the list is removed, by the folder its listing read.
    auto const* port = listed_port(mods, name);
    // The key is already disarmed here, so a pack that left the list between the two presses is
    // simply forgotten.
    if (!port) return;
    remove_pack_folder(mods, window, port->folder, PackRemoved{.name = name, .title = port->title});
}

void remove_installed_pack_press(ModsPageState& mods, ModsWindow const& window, std::string const& name,
                                 fs::path const& folder) {
    // The prefix keeps a ported and an installed pack of the same name apart: with "alpha" armed,
    // a press on the installed one arms "varneth:alpha" instead of removing it.
    if (!second_removal_press(mods, "varneth:" + name)) return;
    remove_pack_folder(mods, window, folder, PackRemoved{.name = name, .title = name, .installed = true});
}

}  // namespace varneth::mods_state
