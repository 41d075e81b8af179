// The modpacks view's lists and their answers: the ported packs under `ports`, the
// instances of other launchers found on this computer, the pack jobs' log lines and
// their end, and the removal of a ported pack.
#include <algorithm>
#include <utility>

#include "content/port_runs/port_runs.hpp"
#include "game/instances/other_launchers.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/launcher/handlers.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::launcher {

namespace {

namespace fs = std::filesystem;
using mods_state::FoundInstance;
using mods_state::PortedPack;

PortedPack ported_pack_of(port_runs::PortSummary const& summary) {
    return PortedPack{summary.id, summary.title(), port_runs::count_files_line(summary), summary.folder};
}

// Builds the line under an instance's name from the parts that are known. Launcher "Prism",
// Minecraft "1.20.1" and a loader pair of "fabric" and "0.15" give "Prism  ·  1.20.1  ·  fabric
// 0.15"; an empty loader version leaves the loader's name alone.
FoundInstance found_instance_of(instances::OtherInstance const& other) {
    std::string details = other.launcher;
    auto add = [&](std::string const& part) {
        if (part.empty()) return;
        if (!details.empty()) details += "  ·  ";
        details += part;
    };
    if (other.minecraft) add(*other.minecraft);
    if (other.loader) add(other.loader->second.empty() ? other.loader->first : other.loader->first + " " + other.loader->second);
    // Prism and MultiMC keep the game in a folder of the instance, whose own records
    // the import reads.
    std::error_code ignored;
    // With the error code overload a folder that can't be read counts as absent instead of
    // throwing, and the game folder itself becomes the import path.
    auto parent = other.game.parent_path();
    auto path = fs::exists(parent / "mmc-pack.json", ignored) ? parent : other.game;
    return FoundInstance{other.name, std::move(details), path, port_runs::port_name_of(path)};
}

}  // namespace

// Starts up to two independent workers, one for other launchers' instances and one for the ported
// packs. Each flag is set before its worker starts, so a repeated call while one runs starts no
// second. The results come back as messages to the `handle_port_message` overloads below.
void refresh_pack_lists(Launcher& launcher) {
    auto& mods = launcher.mods;
    if (!mods.import_scan_started) {
        mods.import_scan_started = true;
        mods.import_scan_running = true;
        auto started = spawn_detached([sender = launcher.sender()] {
            std::vector<FoundInstance> found;
            // Without user folders the empty list is still sent, because its message is what ends
            // the running state.
            if (auto folders = instances::user_folders()) {
                for (auto const& other : instances::find_importable_instances(*folders)) {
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
    // The number travels with the answer to `take_listed_ports`, so an answer can be told from
    // that of a newer listing.
    auto request = ++mods.ports_request;
    auto started = spawn_detached([sender = launcher.sender(), request] {
        std::vector<PortedPack> ports;
        for (auto const& summary : port_runs::list_ports()) ports.push_back(ported_pack_of(summary));
        sender.send(PortsListed{std::move(ports), request});
    });
    // No message will come from a worker that never started, so the loading state ends here.
    if (!started) {
        mods.ports_loading = false;
        mods.page_message = started.error();
    }
}

void open_ported_pack(Launcher& launcher, std::string const& name) {
    launcher.mods.opened_port = name;
    ui::reset_list(launcher.mods.pack_list);
}

// An index past the end of the current list is ignored.
void import_found_instance(Launcher& launcher, std::size_t index) {
    auto const& found = launcher.mods.found_instances;
    if (index >= found.size()) return;
    import_pack_source(launcher, found[index].import_path);
}

// Removal takes two calls with the same name: the first only marks the pack, the second removes
// it. Another name moves the mark, so calls for A, B, B remove B and leave A.
void remove_ported_pack(Launcher& launcher, std::string const& name) {
    auto& mods = launcher.mods;
    if (mods.pack_pending_removal != name) {
        mods.pack_pending_removal = name;
        return;
    }
    // Cleared before the checks below, so a removal refused because of a running job has to be
    // confirmed anew.
    mods.pack_pending_removal.reset();
    if (mods.pack_job_running) {
        mods.page_message = std::string(i18n::tr("Wait for the current operation to finish."));
        return;
    }
    // Only a pack of the list is removed, by the folder its listing read.
    auto const* port = mods_state::listed_port(mods, name);
    if (!port) return;
    // The same flag is cleared by `PortFinished`, which keeps imports and removals from
    // overlapping.
    mods.pack_job_running = true;
    mods.page_message.reset();
    // Folder, name and title are copied because `port` points into a list that may change while
    // the worker runs. The worker leaves the launcher alone; its changes wait in the task, which
    // is handed the `Launcher`.
    auto started = spawn_detached([sender = launcher.aux_sender(), folder = port->folder, name, title = port->title] {
        auto removed = port_runs::remove_imported_pack(folder);
        sender.send(WindowTask{[removed, name, title](Launcher& l) {
            l.mods.pack_job_running = false;
            if (!removed) {
                l.mods.page_message = removed.error();
                return;
            }
            mods_state::drop_removed_port(l.mods, name);
            glass_toast::show(i18n::tr_with("Removed {name}.", {{"name", title}}));
        }});
    });
    if (!started) {
        mods.pack_job_running = false;
        mods.page_message = started.error();
    }
}

void handle_port_message(Launcher& launcher, PortLogLine& message) {
    mods_state::add_pack_log_line(launcher.mods, std::move(message.text));
}

void handle_port_message(Launcher& launcher, PortFinished& message) {
    auto& mods = launcher.mods;
    mods.pack_job_running = false;
    // A failed job shows its error and leaves the listed packs as they were.
    if (!message.port) {
        mods.page_message = message.port.error();
        return;
    }
    mods.page_message = i18n::tr_with("{pack} is imported as a ported pack: {files}.",
                                      {{"pack", message.port->title}, {"files", message.port->files_line}});
    // Moved out last, since the message above still reads the title and the files line.
    mods_state::take_finished_port(mods, std::move(*message.port));
}

void handle_port_message(Launcher& launcher, PortsListed& message) {
    mods_state::take_listed_ports(launcher.mods, std::move(message.ports), message.request);
}

void handle_port_message(Launcher& launcher, ImportableInstancesFound& message) {
    launcher.mods.import_scan_running = false;
    launcher.mods.found_instances = std::move(message.instances);
}

}  // namespace varneth::launcher
