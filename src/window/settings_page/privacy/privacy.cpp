/*
 * Builds the settings section where reports are switched on or off and where the data waiting here
 * can be previewed or deleted. Slow work goes through run_job, which runs it on a worker over the
 * data folder and posts the answer back to the UI thread as a window task. PrivacyState links the
 * two: clicks and finished jobs write it through update_part, and the row builders read it when
 * they draw. Its data_job_running flag is shared by preview, deletion and counting, so a job asked
 * for while another runs is dropped. A report toggle doesn't store its choice here but passes it
 * to the window's callback.
 */
#include "window/settings_page/privacy/privacy.hpp"

#include <algorithm>

#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"
#include "game/telemetry/consent.hpp"
#include "game/telemetry/outbox.hpp"
#include "game/telemetry/reports.hpp"
#include "game/telemetry/upload.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::privacy {

using ui::div;
using ui::Element;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The host of Varneth's pages, where the privacy page and the community results live.
std::string pages_host() {
    std::string_view host = endpoints::endpoint(endpoints::Endpoint::VarnethPages);
    if (auto scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
    // With no slash left, find returns npos and substr keeps the whole rest, so a bare host passes
    // through unchanged.
    return std::string(host.substr(0, host.find('/')));
}

// What the section says of a deletion: the kind in its own sentence, and for a failure
// the service's words, for under it.
std::pair<std::string, std::optional<std::string>> deletion_words(
    Result<telemetry::DataDeletion, telemetry::DataDeletion> const& deleted) {
    using Kind = telemetry::DataDeletion::Kind;
    // Both sides of the Result carry a DataDeletion, so success and failure go through the same
    // switch on its kind.
    auto const& outcome = deleted ? *deleted : deleted.error();
    switch (outcome.kind) {
        case Kind::Deleted:
            return {tr("The server deleted everything sent from here. Nothing is waiting, and this install has a new ID."), std::nullopt};
        case Kind::NothingSent:
            return {tr("Nothing was ever sent from here. Nothing is waiting, and this install has a new ID."), std::nullopt};
        case Kind::SendingOff:
            return {tr("Sending is turned off here (VARNETH_TELEMETRY_URL=off), so the server can't be asked to delete what was "
                       "sent. Nothing is waiting, and this install keeps its ID so you can ask again with sending on."),
                    std::nullopt};
        case Kind::Unreachable: return {tr("The server could not be reached. Try again later."), outcome.text};
        // Leaves the switch for the general failure sentence below; a kind added without its own
        // case would end there too.
        case Kind::Other: break;
    }
    return {tr("Couldn't delete your data."), outcome.text};
}

std::string benchmark_detail() {
    return tr("The results of benchmarks you run, for the community results on ") + pages_host() + ".";
}

// Runs `work` on a worker and `apply` with its answer on the UI thread, lent the window
// as the answer is; one job at a time.
template <class Work, class Apply>
void run_job(PrivacyHandles const& handles, Work work, Apply apply) {
    // The check and the claim of data_job_running happen in one update, before the worker starts,
    // so a second click can't start a second job. The visit is marked here as well, which keeps
    // count_outbox_when_needed from asking for a count this job will already bring.
    auto idle = update_part(handles.state, &SettingsState::privacy, [&](PrivacyState& privacy) {
        if (privacy.data_job_running) return false;
        privacy.data_job_running = true;
        // Every job lists the outbox as it ends.
        privacy.outbox_count_visit = handles.page_requests;
        return true;
    });
    // An empty result means the update gave no answer, false that another job holds the flag;
    // either way the request is dropped without a notice.
    if (!idle || !*idle) return;
    // The worker outlives this call, so it captures copies of the state handle, the context and
    // both callables, never the `handles` reference.
    auto started = launcher::spawn_detached([state = handles.state, context = handles.context, work, apply] {
        auto folder = data_location::varneth_home();
        auto answer = work(folder);
        // Counted after the work, so that after a deletion the number describes what is left.
        auto count = telemetry::waiting_items(folder).size();
        // The task owns the answer and is mutable, which lets `apply` take it by non-const
        // reference and move its parts out.
        context.aux.send(launcher::WindowTask{[state, context, answer = std::move(answer), count, apply](launcher::Launcher& l) mutable {
            // The flag is cleared before `apply` runs, so `apply` sees the page idle. A failed
            // update is ignored and `apply` still runs, so what it has for the window, such as the
            // consent after a deletion, is delivered regardless.
            best_effort(update_part(state, &SettingsState::privacy, [count](PrivacyState& privacy) {
                privacy.data_job_running = false;
                privacy.outbox_count = count;
            }));
            apply(l, answer);
            context.redraw();
        }});
    });
    // Without a worker no window task will come to clear the flag, and every later job would be
    // refused, so it is cleared here. Old details are dropped too, since they belonged to an
    // earlier notice.
    if (!started) {
        best_effort(update_part(handles.state, &SettingsState::privacy, [&](PrivacyState& privacy) {
            privacy.data_job_running = false;
            privacy.data_notice = started.error();
            privacy.data_notice_details.reset();
        }));
    }
    handles.context.redraw();
}

}  // namespace

std::string data_line(PrivacyState const& privacy, DataCollectionState const& data_collection) {
    auto const& install_id = data_collection.consent.install_id;
    // Shows only the ends of the ID: "abcdef123456" reads "abcd…3456". The min keeps size() - 4
    // from wrapping below zero for an ID shorter than four characters, which shows whole on both
    // sides.
    std::string line = install_id.empty()
                           ? tr("No install ID: nothing has been collected")
                           : i18n::tr_with("Install ID {prefix}\u2026{suffix}",
                                           {{"prefix", install_id.substr(0, 4)},
                                            {"suffix", install_id.substr(install_id.size() - std::min<std::size_t>(4, install_id.size()))}});
    // Sending turned off takes precedence over the count, even when one is known. Until a first
    // count has come in, nothing is appended.
    if (!telemetry::telemetry_endpoint()) {
        line += "  \u00B7  " + tr("Sending is turned off here (VARNETH_TELEMETRY_URL=off)");
    } else if (privacy.outbox_count) {
        line += "  \u00B7  " + i18n::tr_with("{count} waiting to be sent", {{"count", std::to_string(*privacy.outbox_count)}});
    }
    return line;
}

void toggle_preview(PrivacyHandles const& handles) {
    // The exchange reads and clears the preview in one update: true means one was showing and is
    // now hidden, false that one has to be made.
    auto hidden = update_part(handles.state, &SettingsState::privacy, [](PrivacyState& privacy) {
        return std::exchange(privacy.telemetry_preview, std::nullopt).has_value();
    });
    if (!hidden) return;
    if (*hidden) {
        handles.context.redraw();
        return;
    }
    run_job(
        handles, [](std::filesystem::path const& folder) { return telemetry::preview_reports(folder); },
        [state = handles.state](launcher::Launcher&, telemetry::Preview& preview) {
            // The heading is translated and the body moved in only here, on the UI thread; until
            // then the button keeps offering to show the preview.
            best_effort(update_part(state, &SettingsState::privacy, [&](PrivacyState& privacy) {
                privacy.telemetry_preview = std::pair{tr(preview.heading), std::move(preview.body)};
            }));
        });
}

void delete_my_data_click(PrivacyHandles const& handles, PrivacyWindow const& window) {
    // The exchange returns the value from before this click. The first click gets false and only
    // arms the button, whose label then asks for confirmation; the second gets true and goes on to
    // delete. If another job is running at that moment, run_job drops the request and the button
    // stays armed for the next click.
    auto armed = update_part(handles.state, &SettingsState::privacy,
                             [](PrivacyState& privacy) { return std::exchange(privacy.delete_armed, true); });
    if (!armed) return;
    if (!*armed) {
        handles.context.redraw();
        return;
    }
    run_job(
        handles,
        [](std::filesystem::path const& folder) {
            // A braced initialiser evaluates left to right, so the consent is read after the
            // deletion and holds the install ID as the deletion left it. Swapping the two would
            // hand the window the old consent.
            return std::pair{deletion_words(telemetry::delete_my_data(folder)), telemetry::read_consent(folder)};
        },
        [state = handles.state, adopt = window.adopt_consent](
            launcher::Launcher& l, std::pair<std::pair<std::string, std::optional<std::string>>, telemetry::Consent>& answer) {
            // The preview goes because it described data from before the deletion, and the button
            // is disarmed whatever the outcome, so another try needs two clicks again.
            best_effort(update_part(state, &SettingsState::privacy, [&](PrivacyState& privacy) {
                privacy.data_notice = std::move(answer.first.first);
                privacy.data_notice_details = std::move(answer.first.second);
                privacy.telemetry_preview.reset();
                privacy.delete_armed = false;
            }));
            if (adopt) adopt(l, std::move(answer.second));
        });
}

void count_outbox_when_needed(SettingsEntity& state, PageContext const& context, std::uint32_t page_requests) {
    auto const& privacy = state.read().privacy;
    if (!context.start_workers || privacy.data_job_running) return;
    // One count serves a whole visit: a count made when page_requests was 3 stands until it
    // becomes 4. With no count yet, as after a worker that couldn't start, the next call tries
    // again.
    if (privacy.outbox_count && privacy.outbox_count_visit == page_requests) return;
    // The work returns a dummy 0 and `apply` does nothing, because run_job itself lists the outbox
    // and stores the count after any job.
    run_job(
        PrivacyHandles{state.downgrade(), context, page_requests}, [](std::filesystem::path const&) { return 0; },
        [](launcher::Launcher&, int) {});
}

Element data_rows(PrivacyState const& privacy, palette::Palette const& palette, DataCollectionState const& data_collection,
                  PrivacyHandles const& handles, PrivacyWindow const& window) {
    bool shown = privacy.telemetry_preview.has_value();
    // The click handlers run after this call has returned, so they hold `handles` and `window` by
    // value.
    auto buttons = div().flex_row().gap(8)
                       .child(widgets::button("data-view", shown ? "Hide" : "View what would be sent", ButtonKind::Ghost, palette)
                                  .on_click([handles](ui::ClickEvent const&) { toggle_preview(handles); }))
                       .child(widgets::button("data-delete", privacy.delete_armed ? "Delete everything?" : "Delete my data",
                                              ButtonKind::Secondary, palette)
                                  .on_click([handles, window](ui::ClickEvent const&) { delete_my_data_click(handles, window); }));
    auto line = div().font_family("Geist Mono").child(ui::text(data_line(privacy, data_collection)).id("data-line"));
    return widgets::setting_row(tr("Your data"), std::move(line), std::move(buttons), palette);
}

std::optional<Element> collection_details(PrivacyState const& privacy, palette::Palette const& palette) {
    if (!privacy.telemetry_preview) return std::nullopt;
    auto const& [caption, json] = *privacy.telemetry_preview;
    // The box stops growing at a height of 260 and scrolls beyond that; its scroll position is
    // kept in the page's state, as the elements are built anew.
    auto box = div().id("data-json").flex_col().max_h(260).p(16).bg(palette.well.rgba()).text_color(palette.ink().rgba())
                   .font_family("Geist Mono").text_size(12).line_height(ui::line_px(18));
    box = std::move(box).children(widgets::text_line_blocks(json));
    return div().id("data-preview").flex_col().gap(8)
        .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(caption)))
        .child(scrollbar::scrollbar(std::move(box), privacy.telemetry_preview_scroll, palette));
}

std::array<ReportKind, 4> const& report_kinds() {
    // The table is built once, so it holds untranslated keys that go through tr at drawing. Each
    // title also serves as the key of its row in sent_detail_keys, so titles must differ from each
    // other and from k_ping_key. The member pointer ties a row to its flag in Choices.
    static std::array<ReportKind, 4> const kinds{{
        {"data-perf", i18n::tr_key("Performance statistics"),
         i18n::tr_key("How smoothly Varneth runs on your computer, so slowdowns can be found and fixed."),
         i18n::tr_key("After each session: frame-time percentiles and a 14-bucket histogram, tick times, peak memory and startup "
                      "times, with your machine (OS, CPU and its cores and clocks, memory size, GPU, its memory and driver, drive "
                      "type, screen size and refresh rate, laptop or desktop, on battery or not) and the settings that change "
                      "performance."),
         &telemetry::Choices::performance},
        {"data-crash", i18n::tr_key("Crash reports"), i18n::tr_key("A short report when the game crashes, so the crash can be fixed."),
         i18n::tr_key("When the game crashes: the error, where in Varneth's code it happened, your graphics adapter and settings. "
                      "No log, no world or server, no user name in paths."),
         &telemetry::Choices::crashes},
        {"data-bug", i18n::tr_key("Bug reports"), i18n::tr_key("Only the bug reports you write and send yourself."),
         i18n::tr_key("Only the reports you write and send yourself, with the game's log if you add it after reading it."),
         &telemetry::Choices::bugs},
        {"data-benchmark", i18n::tr_key("Benchmark uploads"), i18n::tr_key("Your benchmark results, for the community results page."),
         "", &telemetry::Choices::benchmarks},
    }};
    return kinds;
}

std::string report_detail(ReportKind const& kind) {
    // An empty detail marks the benchmark row, whose text names the pages host and so has to be
    // put together at run time.
    return kind.detail.empty() ? benchmark_detail() : tr(kind.detail);
}

void toggle_sent_detail(PrivacyState& privacy, std::string_view key) {
    // A key in the list means its row's detail is open. Adding only after a failed search keeps
    // each key there at most once, so a single erase closes it.
    auto& keys = privacy.sent_detail_keys;
    if (auto found = std::find(keys.begin(), keys.end(), key); found != keys.end()) {
        keys.erase(found);
    } else {
        keys.emplace_back(key);
    }
}

CollectionDescription collection_description(PrivacyState const& privacy, palette::Palette const& palette,
                                             SettingsHandle const& state, PageContext const& context, std::string_view key,
                                             std::string description, std::string detail) {
    auto const& keys = privacy.sent_detail_keys;
    bool open = std::find(keys.begin(), keys.end(), key) != keys.end();
    // The key is both the link's element id and the entry in sent_detail_keys. The handler stores
    // it as its own string, because the view passed in may be gone by the time of a click.
    auto sent = div().flex_col().gap(4)
                    .child(div().id(std::string(key)).self_start().cursor_pointer().text_color(palette.accent_ink().rgba())
                               .child(ui::text(tr(open ? "Hide what's sent" : "What's sent?")).id("label"))
                               .on_click([state, context, key = std::string(key)](ui::ClickEvent const&) {
                                   auto toggled = update_part(state, &SettingsState::privacy,
                                                              [&](PrivacyState& part) { toggle_sent_detail(part, key); });
                                   if (toggled) context.redraw();
                               }));
    if (open) sent = std::move(sent).child(ui::text(std::move(detail)).id(std::string(key) + " detail"));
    return {ui::text(std::move(description)), std::move(sent)};
}

telemetry::Choices report_choices(telemetry::Consent const& consent, bool shown, bool telemetry::Choices::*flag) {
    // An unanswered consent's stored flags never counted: the first choice starts from all off.
    auto choices = consent.is_answered() ? consent.choices : telemetry::Choices{};
    // `shown` is what the toggle displayed when clicked, so the new value is its opposite and the
    // other flags stay. For an unanswered consent with crashes stored as true, a click on
    // performance gives performance alone.
    choices.*flag = !shown;
    return choices;
}

Element data_collection_section(PrivacyState const& privacy, shared_state::Shared const& shared,
                                DataCollectionState const& data_collection, PrivacyHandles const& handles,
                                PrivacyWindow const& window, Element ping_switch) {
    auto const& palette = shared.palette;
    auto const& consent = data_collection.consent;
    auto intro = i18n::tr_with(
        "{opening} What each one sends is below it; the privacy page on {host} says how long it is kept.",
        {{"opening", std::string(tr("These reports are off until you turn them on. The \"I'm playing\" ping is on until you turn it off."))},
         {"host", pages_host()}});
    auto rows = div().flex_col().border_t(1).border_color(palette.border_ink().rgba());
    for (auto const& kind : report_kinds()) {
        // Follows the same rule as report_choices: until the consent is answered, stored flags
        // draw as off.
        bool on = consent.is_answered() && consent.choices.*kind.flag;
        auto flag = kind.flag;
        auto described =
            collection_description(privacy, palette, handles.state, handles.context, kind.title, tr(kind.description), report_detail(kind));
        rows = std::move(rows).child(widgets::setting_row(
            tr(kind.title), std::move(described.text),
            widgets::toggle(kind.id, on, palette).on_click([choose = window.set_report_choice, on, flag](ui::ClickEvent const&) {
                if (choose) choose(on, flag);
            }),
            palette, std::move(described.sent)));
    }
    // The ping has no entry in report_kinds: its switch comes ready-made from the caller, and only
    // the "What's sent?" part is shared with the report rows.
    auto ping = collection_description(privacy, palette, handles.state, handles.context, k_ping_key, tr(k_ping_description), tr(k_ping_detail));
    rows = std::move(rows).child(
        widgets::setting_row(tr(k_ping_key), std::move(ping.text), std::move(ping_switch), palette, std::move(ping.sent)));
    rows = std::move(rows).child(data_rows(privacy, palette, data_collection, handles, window));
    // Its heading is its frame's: the glass panel's header, the blocks page's own line.
    auto column = div().flex_col().gap(16)
                      .child(widgets::page_note(widgets::type_text("ui").max_w(600).px(palette.metrics().note_inset)
                                                    .text_color(palette.ink_muted().rgba())
                                                    .child(ui::text(std::move(intro)).id("data-intro")),
                                                palette))
                      .child(std::move(rows))
                      .child(widgets::page_note(widgets::type_text("caption").max_w(600).px(palette.metrics().note_inset)
                                                    .text_color(palette.ink_muted().rgba())
                                                    .child(ui::text(tr(k_never_sent)).id("data-never-sent")),
                                                palette));
    auto note = [&](std::string text, char const* id) {
        return widgets::type_text("ui").text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text))).id(id);
    };
    if (data_collection.error) column = std::move(column).child(note(*data_collection.error, "data-error"));
    if (privacy.data_notice) column = std::move(column).child(note(*privacy.data_notice, "data-notice"));
    // Details appear only beneath a notice, since they are the service's words for that failure
    // and would mean nothing alone.
    if (privacy.data_notice && privacy.data_notice_details) {
        column = std::move(column).child(widgets::details_line(*privacy.data_notice_details, palette));
    }
    if (auto preview = collection_details(privacy, palette)) column = std::move(column).child(std::move(*preview));
    return column;
}

}  // namespace varneth::settings_page::privacy
