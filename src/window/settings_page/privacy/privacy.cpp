#include "window/settings_page/privacy/privacy.hpp"

#include <algorithm>

#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/telemetry/consent.hpp"
#include "services/telemetry/outbox.hpp"
#include "services/telemetry/reports.hpp"
#include "services/telemetry/upload.hpp"
#include "window/launcher/workers.hpp"
#include "window/widgets/small_helpers.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::settings_page::privacy {

using launcher::on_launcher;
using ui::div;
using ui::Element;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Runs `work` on a worker and `apply` with its answer on the UI thread; one job at a time.
template <class Work, class Apply>
void run_job(Launcher& launcher, Work work, Apply apply) {
    if (launcher.data_job_running) return;
    launcher.data_job_running = true;
    auto started = launcher::spawn_detached([sender = launcher.aux_sender(), work, apply] {
        auto folder = data_location::varneth_home();
        auto answer = work(folder);
        auto count = telemetry::waiting_items(folder).size();
        sender.send(launcher::WindowTask{[answer = std::move(answer), count, apply](Launcher& l) mutable {
            l.data_job_running = false;
            l.outbox_count = count;
            apply(l, answer);
            l.context.redraw();
        }});
    });
    if (!started) {
        launcher.data_job_running = false;
        launcher.data_notice = started.error();
    }
    launcher.context.redraw();
}

}  // namespace

std::string data_line(Launcher const& launcher) {
    auto const& install_id = launcher.data_collection.consent.install_id;
    std::string line = install_id.empty()
                           ? tr("No install ID: nothing has been collected")
                           : i18n::tr_with("Install ID {prefix}\u2026{suffix}",
                                           {{"prefix", install_id.substr(0, 4)},
                                            {"suffix", install_id.substr(install_id.size() - std::min<std::size_t>(4, install_id.size()))}});
    if (!telemetry::telemetry_endpoint()) {
        line += "  \u00B7  " + tr("Sending is turned off here (VARNETH_TELEMETRY_URL=off)");
    } else if (launcher.outbox_count) {
        line += "  \u00B7  " + i18n::tr_with("{count} waiting to be sent", {{"count", std::to_string(*launcher.outbox_count)}});
    }
    return line;
}

void toggle_preview(Launcher& launcher) {
    if (launcher.telemetry_preview) {
        launcher.telemetry_preview.reset();
        launcher.context.redraw();
        return;
    }
    run_job(
        launcher, [](std::filesystem::path const& folder) { return telemetry::preview_reports(folder); },
        [](Launcher& l, telemetry::Preview& preview) { l.telemetry_preview = std::pair{tr(preview.heading), std::move(preview.body)}; });
}

void delete_my_data_click(Launcher& launcher) {
    if (!launcher.delete_armed) {
        launcher.delete_armed = true;
        launcher.context.redraw();
        return;
    }
    run_job(
        launcher,
        [](std::filesystem::path const& folder) {
            auto deleted = telemetry::delete_my_data(folder);
            return std::pair{deleted ? tr(*deleted) : tr(deleted.error()), telemetry::read_consent(folder)};
        },
        [](Launcher& l, std::pair<std::string, telemetry::Consent>& answer) {
            l.data_notice = std::move(answer.first);
            l.data_collection.consent = std::move(answer.second);
            l.telemetry_preview.reset();
            l.delete_armed = false;
        });
}

void count_outbox_when_needed(Launcher& launcher) {
    if (!launcher.context.start_workers || launcher.outbox_count || launcher.data_job_running) return;
    run_job(
        launcher, [](std::filesystem::path const&) { return 0; }, [](Launcher&, int) {});
}

Element data_rows(Launcher const& launcher, LauncherHandle const& handle) {
    auto const& palette = launcher.palette;
    bool shown = launcher.telemetry_preview.has_value();
    auto buttons = div().flex_row().gap(8)
                       .child(widgets::button("data-view", shown ? "Hide" : "View what would be sent", ButtonKind::Ghost, palette)
                                  .on_click(on_launcher(handle, [](Launcher& l) { toggle_preview(l); })))
                       .child(widgets::button("data-delete", launcher.delete_armed ? "Delete everything?" : "Delete my data",
                                              ButtonKind::Secondary, palette)
                                  .on_click(on_launcher(handle, [](Launcher& l) { delete_my_data_click(l); })));
    auto rows = div().flex_col().child(widgets::setting_row(tr("Your data"), data_line(launcher), std::move(buttons), palette));
    if (auto preview = preview_view(launcher)) rows = std::move(rows).child(std::move(*preview));
    return rows;
}

std::optional<Element> preview_view(Launcher const& launcher) {
    if (!launcher.telemetry_preview) return std::nullopt;
    auto const& palette = launcher.palette;
    auto const& [caption, json] = *launcher.telemetry_preview;
    auto box = div().id("data-json").flex_col().max_h(260).p(16).overflow_y_scroll().track_scroll(launcher.telemetry_preview_scroll)
                   .bg(palette.well.rgba()).text_color(palette.ink().rgba()).font_family("Geist Mono").text_size(12)
                   .line_height(ui::line_px(18)).scrollbar(palette.ink_muted().rgba());
    box = std::move(box).children(widgets::text_line_blocks(json));
    return div().id("data-preview").flex_col().gap(8)
        .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(caption)))
        .child(std::move(box));
}

}  // namespace varneth::settings_page::privacy
