// The export page of the selected instance: its worlds and format, the export run on
// a worker, and the file shown in its folder.
#include "game/export/export.hpp"
#include "game/instances/lookup.hpp"
#include "game/worlds/worlds.hpp"
#include "services/data_location/paths.hpp"
#include "services/desktop/file_manager.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::instances_page {

namespace {

// The empty list is ruled out before the lookup runs. The three callers each treat nullopt as
// having nothing to work on: opening and exporting do nothing, and the page check closes the page.
std::optional<instances::Instance> selected(Launcher const& launcher) {
    if (launcher.instances.empty()) return std::nullopt;
    return instances::selected_instance_in(launcher.instances, launcher.settings);
}

}  // namespace

// The linked clause is built first and slotted into the outer sentence, bringing its own leading
// comma. With 12 files and 3 linked the result ends "12 files, 3 listed by their Modrinth
// download."; with 0 linked the slot is empty and it ends "12 files."
std::string export_message(std::string const& file, std::size_t count, std::size_t linked) {
    std::string listed;
    if (linked > 0) {
        listed = i18n::tr_with(", {count} listed by their Modrinth download", {{"count", std::to_string(linked)}});
    }
    return i18n::tr_with("Exported {file}: {count} files{linked}.",
                         {{"file", file}, {"count", std::to_string(count)}, {"linked", listed}});
}

// Closing destroys the whole state, run number included, so ticks and results do not outlive the
// page. Opening fills a local state and moves it in at the end, so the launcher doesn't hold a
// half-filled page.
void toggle_export_page(Launcher& launcher) {
    if (launcher.export_state) {
        launcher.export_state.reset();
        return;
    }
    auto instance = selected(launcher);
    if (!instance) return;
    Launcher::ExportState state;
    state.instance = instance->id;
    for (auto const& world : worlds::list_worlds(instance->home)) {
        // A world starts left out; on_export passes on just the ones whose include flag has been
        // set since.
        state.worlds.push_back(Launcher::ExportWorld{world.folder, world.name, false});
    }
    launcher.export_state = std::move(state);
}

// This is a check with a side effect: when it returns false the export state is gone, so
// references into it must not be kept across the call.
bool export_page_current(Launcher& launcher) {
    auto instance = selected(launcher);
    if (!instance || !launcher.export_state || launcher.export_state->instance != instance->id) {
        // Another instance was selected: the page closes, and a running export's answer
        // is dropped.
        launcher.export_state.reset();
        return false;
    }
    return true;
}

namespace {

using ExportResult = std::variant<std::string, Launcher::ExportDone>;

// Runs on the worker, so it works on its own copies and takes no Launcher. A failure comes back as
// the string alternative, a success as ExportDone.
ExportResult export_job(instances::Instance const& instance, instance_export::ExportFormat format,
                        std::vector<std::string> worlds) {
    std::vector<instance_export::ListedFile> listed;
    // Zip skips this lookup and exports with an empty list.
    if (format == instance_export::ExportFormat::Mrpack) {
        listed = instance_export::installed_browser_entries(instance.home, instance_export::modrinth_file_for_entry);
    }
    auto folder = data_location::launcher_home() / "exports";
    // The error_code overload keeps a failure from being thrown on the worker, and a folder that
    // already exists is no error.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto output = instance_export::free_export_path(folder, instance.name, format);
    auto report = instance_export::export_instance(
        {instance.home, instance.name, format, std::move(worlds), std::move(listed), output});
    if (!report) return report.error();
    return Launcher::ExportDone{export_message(report->path.filename().string(), report->copied, report->linked),
                                report->path};
}

// An answer finds only the page that started its run.
void on_export_done(Launcher& l, std::uint64_t run, ExportResult result) {
    // If run 1's page was closed and a new page started run 2, the answer of run 1 finds a 2 here
    // and is dropped.
    if (!l.export_state || l.export_state->run != run) return;
    l.export_state->exporting = false;
    l.export_state->result = std::move(result);
    l.context.redraw();
}

}  // namespace

void on_export(Launcher& launcher) {
    auto instance = selected(launcher);
    if (!instance || !launcher.export_state || launcher.export_state->exporting) return;
    auto& state = *launcher.export_state;
    // Each run is numbered, so an answer finds only the page that started it: a page
    // closed and opened again (for another instance, say) is a new page.
    static std::uint64_t runs = 0;
    // The counter is static, so the numbers go on across pages, starting at 1.
    state.run = ++runs;
    state.exporting = true;
    // Clears the previous outcome, so an old message can't pass for the new run's.
    state.result.reset();
    std::vector<std::string> worlds;
    for (auto const& world : state.worlds) {
        if (world.include) worlds.push_back(world.folder);
    }
    // Format 1 is Zip; any other value falls to Mrpack.
    auto format = state.format == 1 ? instance_export::ExportFormat::Zip : instance_export::ExportFormat::Mrpack;
    // Everything is captured by value, because the page state that `state` refers to may be
    // destroyed while the worker runs. The lambda is mutable so that the captured worlds can be
    // moved on.
    auto started = launcher::spawn_detached([sender = launcher.aux_sender(), run = state.run, instance = *instance, format,
                                             worlds = std::move(worlds)]() mutable {
        auto result = export_job(instance, format, std::move(worlds));
        // The worker doesn't touch the page itself: it sends a task that is later handed the
        // Launcher and applies the result there.
        sender.send(launcher::WindowTask{
            [run, result = std::move(result)](Launcher& l) mutable { on_export_done(l, run, std::move(result)); }});
    });
    // Without a worker no answer will arrive, so the flag is cleared here; left set, it would make
    // on_export refuse every later press on this page.
    if (!started) {
        state.exporting = false;
        state.result = ExportResult(started.error());
    }
}

// The returned action owns its path, so it can be called after the export state it came from is
// gone.
std::function<void()> reveal_path_action(std::filesystem::path path) {
    return [path = std::move(path)] { desktop::reveal_file(path); };
}

}  // namespace varneth::instances_page
