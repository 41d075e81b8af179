// The export page of the selected instance: its worlds and format, the export run on
// a worker, the file shown in its folder, and the page as the Storage section shows it.
#include <array>
#include <variant>

#include "content/export/export.hpp"
#include "game/instances/lookup.hpp"
#include "game/worlds/worlds.hpp"
#include "services/desktop/file_manager.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page {

namespace {

}  // namespace

// Keeps an export page for one instance in the sheet state and turns its choices into an export
// run on a worker. Opening the page copies the instance's id and its worlds into the sheet;
// drawing reads that copy, and clicks write back through a weak handle. A press on Export numbers
// the run and hands copies of the choices to the worker, whose answer returns as a window task and
// is matched by run number before it is stored. The page must be checked against the selected
// instance before it is drawn, because drawing dereferences the page state without a test.
std::optional<instances::Instance> selected_instance(shared_state::Shared const& shared) {
    if (shared.instances.empty()) return std::nullopt;
    return instances::selected_instance_in(shared.instances, shared.settings);
}

// The linked part is built first as a phrase of its own, so with nothing linked its slot gets
// empty text: 12 files and 0 linked end in "12 files.", while 3 linked give "12 files, 3 listed by
// their Modrinth download."
std::string export_message(std::string const& file, std::size_t count, std::size_t linked) {
    std::string listed;
    if (linked > 0) {
        listed = i18n::tr_with(", {count} listed by their Modrinth download", {{"count", std::to_string(linked)}});
    }
    return i18n::tr_with("Exported {file}: {count} files{linked}.",
                         {{"file", file}, {"count", std::to_string(count)}, {"linked", listed}});
}

// Closing throws away the choices, the result and the run number together. With no instance
// selected the page stays closed, so an open page always starts from a found instance's id.
void toggle_export_page(shared_state::Shared const& shared, instance_form::SheetState& sheet) {
    if (sheet.export_state) {
        sheet.export_state.reset();
        return;
    }
    auto instance = selected_instance(shared);
    if (!instance) return;
    instance_form::ExportState state;
    state.instance = instance->id;
    // The worlds are read once, on opening, and each starts switched off; a world made later shows
    // up only after the page is closed and opened again.
    for (auto const& world : worlds::list_worlds(instance->home)) {
        state.worlds.push_back(instance_form::ExportWorld{world.folder, world.name, false});
    }
    sheet.export_state = std::move(state);
}

// True only while an open page belongs to the instance selected now. Every other case, also that
// of no selected instance, leaves the page closed, so a caller may draw on true and must not draw
// on false.
bool export_page_current(shared_state::Shared const& shared, instance_form::SheetState& sheet) {
    auto instance = selected_instance(shared);
    if (!instance || !sheet.export_state || sheet.export_state->instance != instance->id) {
        // Another instance was selected: the page closes, and a running export's answer
        // is dropped.
        sheet.export_state.reset();
        return false;
    }
    return true;
}

namespace {

using ExportResult = std::variant<std::string, instance_form::ExportDone>;

// Works on the worker's own copies and touches neither the sheet nor the shared state. A string in
// the result is the exporter's error; ExportDone holds the finished message and the path.
ExportResult export_job(instances::Instance const& instance, instance_export::ExportFormat format,
                        std::vector<std::string> worlds) {
    std::vector<instance_export::ListedFile> listed;
    // Only the mrpack format asks for files listed by their download; for a zip the list stays
    // empty and the linked count has nothing to draw on from here.
    if (format == instance_export::ExportFormat::Mrpack) {
        listed = instance_export::installed_browser_entries(
            instance.home, instance_export::modrinth_file_for_entry,
            instance.java ? instance_export::Listing::JavaGame : instance_export::Listing::ResourcePacks);
    }
    auto folder = instance_export::exports_folder();
    // An error here is left to surface in the export itself, which fails and returns its own text
    // when the folder can't be written, as when a plain file stands at that path.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // A free name of the exports folder, so nothing is there to replace: no dialog asked.
    auto output = instance_export::free_export_path(folder, instance.name, format);
    auto report = instance_export::export_instance({instance.home, instance.name, format, std::move(worlds),
                                                    std::move(listed), output, instance_export::Replace::No,
                                                    instance.java});
    if (!report) return report.error();
    // What was passed over (a FIFO in a world, say) is said beside the count.
    auto message = export_message(report->path.filename().string(), report->copied, report->linked);
    for (auto const& note : report->notes) message += " " + note;
    return instance_form::ExportDone{std::move(message), report->path};
}

// An answer finds only the page that started its run.
void on_export_done(instance_form::SheetState& sheet, std::uint64_t run, ExportResult result) {
    // The number is compared, not just the page's presence: if run 1 belonged to a closed page and
    // run 2 to the one now open, answer 1 is dropped and exporting stays true until answer 2.
    if (!sheet.export_state || sheet.export_state->run != run) return;
    sheet.export_state->exporting = false;
    sheet.export_state->result = std::move(result);
}

}  // namespace

// Runs inside an update of the sheet, which is why it changes the sheet by reference and keeps the
// handle only for the answer that comes later.
void on_export(std::optional<instances::Instance> const& instance, instance_form::SheetState& sheet,
               ui::WeakEntity<instance_form::SheetState> const& handle, launcher::PageContext const& ctx) {
    // A press during a run does nothing, so one page has at most one run going.
    if (!instance || !sheet.export_state || sheet.export_state->exporting) return;
    // Each run is numbered, so an answer finds only the page that started it: a page
    // closed and opened again (for another instance, say) is a new page.
    static std::uint64_t runs = 0;
    // The counter is plain and shared by all calls, so this must be called from one thread only.
    // It is raised before use: the first run is 1.
    auto& state = *sheet.export_state;
    state.run = ++runs;
    state.exporting = true;
    // The earlier answer goes at once, or an old error would stand beside the running export.
    state.result.reset();
    std::vector<std::string> worlds;
    for (auto const& world : state.worlds) {
        if (world.include) worlds.push_back(world.folder);
    }
    // The 1 is the position of the zip button in export_page's k_formats; any other value means
    // mrpack.
    auto format = state.format == 1 ? instance_export::ExportFormat::Zip : instance_export::ExportFormat::Mrpack;
    // Everything is captured by value, the instance too, because the page and the selection may
    // change while the worker runs.
    auto started = launcher::spawn_detached([sender = ctx.aux, redraw = ctx.redraw, handle, run = state.run,
                                             instance = *instance, format, worlds = std::move(worlds)]() mutable {
        auto result = export_job(instance, format, std::move(worlds));
        // The result travels back as a window task, so the sheet is changed there and not on the
        // worker.
        sender.send(launcher::WindowTask{[handle, redraw, run, result = std::move(result)](launcher::Launcher&) mutable {
            best_effort(handle.update(
                [&](instance_form::SheetState& sheet) { on_export_done(sheet, run, std::move(result)); }));
            redraw();
        }});
    });
    // Without a worker no answer will come, so the flag is cleared here; otherwise the page would
    // stay at "Exporting…" and refuse further presses.
    if (!started) {
        state.exporting = false;
        state.result = ExportResult(started.error());
    }
}

using detail::tr;
using detail::div;
using detail::Element;
using detail::ButtonKind;
using detail::caption;

namespace {

using SheetHandle = ui::WeakEntity<instance_form::SheetState>;

// A change of the sheet through its handle, then a frame.
template <class F>
auto on_sheet(SheetHandle const& handle, launcher::PageContext const& ctx, F f) {
    // The handler owns copies of the handle, the redraw call and f, since it is called after the
    // function that built it has returned.
    return [handle, redraw = ctx.redraw, f](auto const&) {
        best_effort(handle.update([&](instance_form::SheetState& sheet) { f(sheet); }));
        redraw();
    };
}

}  // namespace

// Builds the page anew from the state on each call and needs sheet.export_state to be set. It only
// reads the state; changes are left to the click handlers.
Element export_page(shared_state::Shared const& shared, instance_form::SheetState const& sheet,
                    SheetHandle const& handle, launcher::PageContext const& ctx) {
    auto const& palette = shared.palette;
    auto const& state = *sheet.export_state;
    auto label = [&](std::string_view text) {
        return widgets::label(std::string(tr(text))).text_color(palette.ink_soft().rgba());
    };
    auto formats = div().flex_row().items_center().gap(6);
    // The position in this array is the number stored in state.format: 0 for mrpack, 1 for zip.
    // The description below and on_export rely on the same numbers, so moving or adding an entry
    // means changing them too.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> k_formats{
        {{"mrpack", i18n::tr_key("For Modrinth (.mrpack)")}, {"zip", i18n::tr_key("Plain zip (.zip)")}}};
    for (std::uint8_t format = 0; format < k_formats.size(); ++format) {
        bool chosen = state.format == format;
        auto button = widgets::button("export-" + std::string(k_formats[format].first), k_formats[format].second,
                                      chosen ? ButtonKind::Secondary : ButtonKind::Ghost, palette)
            .on_click(on_sheet(handle, ctx, [format](instance_form::SheetState& sheet) {
                if (sheet.export_state) sheet.export_state->format = format;
            }));
        if (chosen) button = std::move(button).border(1).border_color(palette.accent.rgba());
        formats = std::move(formats).child(std::move(button));
    }
    auto description = state.format == 0 ? tr("Opens in Modrinth and the launchers that read its format. Packs from "
                                              "Modrinth are fetched again from there; everything else travels inside the file.")
                                          : tr("The instance's folder as it is, in one zip file.");
    auto worlds = div().flex_col().gap(6);
    if (state.worlds.empty()) {
        worlds = std::move(worlds).child(caption(std::string(tr("No worlds to put in.")), palette.ink_soft().rgba()));
    }
    for (std::size_t index = 0; index < state.worlds.size(); ++index) {
        auto const& world = state.worlds[index];
        // The ids use the index, so two worlds with the same name still get separate rows. The
        // press is handled by the whole row, not by the switch alone.
        auto row = div().id("export-world-" + std::to_string(index)).flex_row().items_center().gap(10).cursor_pointer()
            .child(widgets::toggle("export-world-switch-" + std::to_string(index), world.include, palette))
            .child(widgets::type_text("label").child(ui::text(world.name)))
            .on_mouse_down(ui::MouseButton::Left, [handle, index](ui::MouseDownEvent const&, ui::EventContext& context) {
                best_effort(handle.update([&](instance_form::SheetState& sheet) {
                    // The index dates from an earlier draw, and the page may since have closed or
                    // opened again with fewer worlds, so both are tested before the switch is
                    // flipped.
                    if (sheet.export_state && index < sheet.export_state->worlds.size()) {
                        sheet.export_state->worlds[index].include ^= true;
                    }
                }));
                context.window().refresh();
            });
        worlds = std::move(worlds).child(glass_ui::hover_glow(std::move(row)));
    }
    auto run = widgets::button("export-run", "Export", ButtonKind::Secondary, palette);
    auto run_row = div().flex_row().items_center().gap(10);
    if (state.exporting) {
        // The faded button gets no click handler; a second press that arrives before this is drawn
        // is stopped in on_export.
        run_row = std::move(run_row).child(std::move(run).opacity(0.4f).pointer_transparent())
                      .child(caption(std::string(tr("Exporting…")), palette.ink_soft().rgba()));
    } else {
        // The instance is copied when the page is drawn, so the export is of the instance this
        // page was drawn for.
        run_row = std::move(run_row).child(
            std::move(run).on_click([handle, ctx, instance = selected_instance(shared)](ui::ClickEvent const&) {
                best_effort(handle.update(
                    [&](instance_form::SheetState& sheet) { on_export(instance, sheet, handle, ctx); }));
                ctx.redraw();
            }));
    }
    auto page = blocks::panel(palette).id("export-page").flex_col().gap(12).py(12).px(14)
        .child(label("Export to share"))
        .child(std::move(formats))
        .child(caption(std::string(description), palette.ink_soft().rgba()))
        .child(label("Worlds"))
        .child(std::move(worlds))
        .child(caption(std::string(tr("Settings, packs and Varneth mods go in; logs, screenshots, backups and your "
                                      "account never do. Worlds go without their per-player files.")),
                       palette.ink_soft().rgba()))
        .child(std::move(run_row));
    // A result stands from the end of one run to the start of the next, and the type it holds
    // decides between the error box and the done line.
    if (state.result) {
        if (auto const* failure = std::get_if<std::string>(&*state.result)) {
            // The exporter's own account goes under the sentence.
            page = std::move(page)
                       .child(widgets::info_box(std::string(tr("Couldn't export the instance.")), palette).id("export-failure"))
                       .child(widgets::details_line(*failure, palette));
        } else {
            // The button below copies the path, because a new run or a closed page discards this
            // result.
            auto const& done = std::get<instance_form::ExportDone>(*state.result);
            page = std::move(page).child(
                div().flex_row().items_center().gap(10)
                    .child(caption(done.message, palette.ink_soft().rgba()).id("export-done"))
                    .child(widgets::button("export-show", "Show in folder", ButtonKind::Ghost, palette)
                               .on_click([file = done.file](ui::ClickEvent const&, ui::EventContext&) {
                                   desktop::reveal_file(file);
                               })));
        }
    }
    return page;
}

}  // namespace varneth::instances_page
