// The pieces of the Home page both looks share: the no-version state, the preparing
// block, the preparation notice and the notices under the page.
#include <fmt/format.h>

#include <cmath>

#include "game/versions/sounds_copy.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/data_location/paths.hpp"
#include "services/desktop/opener.hpp"
#include "services/downloads/jobs.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home/play_state.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "window/root/launcher/fetch_failure.hpp"

namespace varneth::blocks_play {

using ui::div;
using ui::Element;

namespace {

// Makes an owned string of the translation, so callers can join it with `+`, as the install
// sentences below do, or move it into an element.
std::string tr_text(std::string_view text) { return std::string(i18n::tr(text)); }

// The error panel of the no-version state: a title, the detail, the facts behind it when
// there are any, the buttons. Its corners are the look's: round in glass, square like
// every blocks panel.
Element error_panel(std::string title, std::string detail, std::string facts, Element buttons, palette::Palette const& palette) {
    // `min_w(0)` lets this column shrink below the width of its text inside the flex row, so a
    // long message wraps beside the icon instead of pushing the panel wider.
    auto words = div().flex_col().gap(4).min_w(0)
                     .child(widgets::type_text("ui").text_color(palette.text.rgba()).child(ui::text(std::move(title))))
                     .child(widgets::type_text("caption").text_color(palette.text_secondary.rgba()).child(ui::text(std::move(detail))));
    // Empty facts add no details line. The release list failure and the install failure both pass
    // whatever details they have, which may be none.
    if (!facts.empty()) words = std::move(words).child(widgets::details_line(std::move(facts), palette));
    return div().id("first-install-error").flex_col().gap(12).max_w(560).p(20).rounded(palette.metrics().panel_radius).border(1)
        .border_color(palette.danger.with_alpha(0.45f)).bg(palette.danger.with_alpha(0.08f))
        .child(div().flex_row().gap(10).child(blocks::icon("info-box", 18, palette.danger.rgba())).child(std::move(words)))
        .child(std::move(buttons));
}

// What went wrong with the last game, its report and where to turn.
std::optional<Element> crash_notice_panel(shared_state::Shared const& shared, play_flow::Play const& playing,
                                          glass_home::HomeWindow const& home_window) {
    // Nothing is drawn for a notice the player has dismissed or for a game the player stopped;
    // past this point `notice` is set and can be read freely.
    auto const& notice = playing.crash_notice();
    if (!notice || notice->dismissed || notice->stopped_by_user) return std::nullopt;
    auto const& palette = shared.palette;
    auto panel = div().id("crash-notice").flex_col().gap(10).p(16).rounded(palette.metrics().panel_radius).border(1)
                     .border_color(palette.danger.with_alpha(0.45f)).bg(palette.danger.with_alpha(0.08f))
                     .child(widgets::type_text("heading").text_color(palette.text.rgba()).child(ui::text(tr_text("Varneth crashed"))));
    // The game's or its exit's own words, as they came: on the details line.
    if (!notice->summary.empty()) panel = std::move(panel).child(widgets::details_line(notice->summary, palette));
    auto buttons = div().flex_row().flex_wrap().gap(8);
    // One hint is shown, picked in this order: the Share log advice, the advice for a crash
    // report, the advice for no report. The later two are taken while `hint` is still empty, so a
    // notice with `share_log` and a report shows the report's path and buttons but keeps the Share
    // log sentence.
    std::string hint;
    if (notice->share_log) {
        hint = i18n::tr_with("If this repeats, open the {tab} tab, press Share log\u2026 and post the link on Discord.",
                             {{"tab", palette.glass ? tr_text("Log") : tr_text("Console")}});
    }
    // The report's path and its two buttons come together: without a report there is nothing to
    // open or copy, and the panel goes straight on to the logs folder button.
    if (auto const& report = notice->crash_report) {
        panel = std::move(panel).child(widgets::type_text("micro").text_color(palette.text_muted.rgba())
                                           .child(ui::text(widgets::display_path(*report))));
        if (hint.empty()) {
            hint = tr_text("When you report it on Discord, attach the crash report file (or paste it with Copy report) and "
                           "say what you were doing.");
        }
        // The click handler takes its own copy of the path, because it runs after this function
        // has returned and the notice may have changed by then. The copy button's caption follows
        // `notice->copied` as it stands when the panel is built.
        buttons = std::move(buttons)
                      .child(widgets::button("crash-open", "Open report", widgets::ButtonKind::Secondary, palette)
                                 .on_click([path = *report](ui::ClickEvent const&) { glass_toast::show_opened_path(path); }))
                      .child(widgets::button("crash-copy", notice->copied ? "Copied" : "Copy report",
                                             widgets::ButtonKind::Secondary, palette)
                                 .on_click(glass_home::press_click(home_window, [](home::PlayPress& press) {
                                     home::on_copy_crash_report(press.playing, press.window.page.ops);
                                 })));
    } else if (hint.empty()) {
        // Reached without a report and without `share_log`. With `share_log` set and no report
        // neither branch runs, and the hint stays as it was.
        hint = tr_text("The game ended without a crash report. When you report it on Discord, attach latest.log from the "
                       "logs folder and say what you were doing.");
    }
    buttons = std::move(buttons)
                  .child(widgets::button("crash-logs", "Open logs folder", widgets::ButtonKind::Secondary, palette)
                             .on_click([](ui::ClickEvent const&) {
                                 // The folder is created first so that there is something to open
                                 // even when no log has been written yet. The `error_code`
                                 // overload reports a failure without throwing; the result is
                                 // dropped and opening is tried regardless.
                                 std::error_code ignored;
                                 std::filesystem::create_directories(data_location::logs_dir(), ignored);
                                 glass_toast::show_opened_path(data_location::logs_dir());
                             }));
    // Only an https page is opened: the links may come from the code host.
    auto discord = shared.links ? shared.links->discord : releases::launcher_links().discord;
    if (discord.starts_with("https://") && discord.size() > 8) {
        buttons = std::move(buttons).child(
            widgets::button("crash-discord", "Report on Discord", widgets::ButtonKind::Secondary, palette)
                .on_click([discord](ui::ClickEvent const&, ui::EventContext& c) {
                    // A link that opens shows nothing here; a failure is told in a toast, stamped
                    // with the window's own clock.
                    if (auto opened = desktop::open_link(discord); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), c.window().now());
                }));
    }
    buttons = std::move(buttons)
                  .child(widgets::button("crash-dismiss", "Dismiss", widgets::ButtonKind::Ghost, palette)
                             .on_click(glass_home::press_click(home_window, [](home::PlayPress& press) {
                                 press.playing.dismiss_crash_notice();
                             })));
    // The hint and the buttons are added last because both are still being filled in above; this
    // puts them under the heading, the details line and the report's path.
    return std::move(panel)
        .child(widgets::type_text("caption").text_color(palette.text_secondary.rgba()).child(ui::text(std::move(hint))))
        .child(std::move(buttons));
}

// The game's graphics API was switched after a crash (or the game file says DirectX
// 12): say so, and offer the earlier setting or keeping the new one.
std::optional<Element> graphics_notice(PlayPageReads const& reads, PlayPageLink const& link) {
    // The panel carries two independent parts, the question about the switched setting and the
    // error of a save that failed. Either one is enough to show it, so an error stays visible when
    // there is no question left to ask.
    auto const& state = reads.home.state;
    auto const& palette = reads.shared().palette;
    auto shown = home::graphics_api_notice(state, reads.shared(), reads.home.play.playing, link.home.home, link.home.page, "linux");
    auto const& error = state.graphics_api_notice_error;
    if (!shown && !error) return std::nullopt;
    auto panel = div().id("api-notice").flex_col().gap(10).p(16).rounded(palette.metrics().panel_radius).border(1)
                     .border_color(palette.border.rgba()).bg(palette.panel.rgba());
    if (shown) {
        // Builds the handler for one of the two answers. `link` is held by reference for the time
        // of this call alone; the inner handler copies the Home handle, the folder and `keep`,
        // since it runs on a later press. The folder travels with the answer, so it applies to the
        // one the notice was drawn for.
        auto answer = [&link, folder = shown->folder](bool keep) {
            return glass_home::press_click(link.home.window, [home = link.home.home, folder, keep](home::PlayPress& press) {
                best_effort(home.update([&](home_state::HomePage& page) {
                    home::answer_graphics_api_notice(press.playing, page, folder, keep);
                }));
            });
        };
        // `answer(false)` goes with the try-again button and `answer(true)` with the keep button;
        // swapping them would save the opposite of what the button says.
        panel = std::move(panel)
                    .child(widgets::type_text("ui").text_color(palette.text.rgba()).child(ui::text(shown->wording.text)))
                    .child(div().flex_row().flex_wrap().gap(8)
                               .child(widgets::button("api-notice-try", shown->wording.try_again,
                                                      widgets::ButtonKind::Secondary, palette)
                                          .on_click(answer(false)))
                               .child(widgets::button("api-notice-keep", shown->wording.keep,
                                                      widgets::ButtonKind::Secondary, palette)
                                          .on_click(answer(true))));
    }
    // The sentence says what failed; the file's own account goes under it.
    if (error) {
        panel = std::move(panel)
                    .child(widgets::info_box(tr_text("Couldn't save the game's graphics setting."), palette).id("api-notice-error"))
                    .child(widgets::details_line(*error, palette));
    }
    return panel;
}

}  // namespace

// Shows exactly one state, tested in this order: an install under way, a failed install, a release
// list that couldn't be fetched, nothing installed. The order matters: while a retry runs its
// progress hides the error of the attempt before it, and a failed install is told before a failed
// list. The prepare notice sits above the state and the memory card, if the caller passes one,
// below it.
Element no_version_page(PlayPageReads const& reads, PlayPageLink const& link, std::optional<Element> memory) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const& operations = reads.home.play.operations;
    auto const& versions_page = reads.home.play.versions_page;
    // Built once and moved into whichever state is drawn. Each branch moves it a single time, and
    // a new branch must do the same or the page loses its way to the versions list.
    auto choose = widgets::button("go-versions", "Choose a version", widgets::ButtonKind::Secondary, palette)
                      .on_click(ask_click([show = link.window.show_page] { show(launcher::Page::Versions); }));
    // The glass page of an instance is titled with the instance's name, as when its
    // version is there.
    auto const* selected = home::selected_entry(shared);
    // The two headers take different input: the glass one gets a name and text that is already
    // translated, the other gets translation keys.
    auto header = palette.glass && selected
                      ? glass_ui::page_header(selected->name, tr_text("Start the game, or run a server for others to join."))
                      : widgets::page_header(i18n::tr_key("Play"), i18n::tr_key("Start the game, or run a server for others to join."),
                                             palette);
    auto page = div().id("home-no-version").flex_col().gap(20).w_full().pt(palette.metrics().page_top).child(std::move(header));
    if (auto notice = prepare_notice_panel(reads, link)) page = std::move(page).child(std::move(*notice));
    // The handler keeps its own copies of the callback and the tag. A failed install retries with
    // its own tag; a failed release list passes none, as no version was reached.
    auto retry = [&](std::optional<std::string> tag) {
        return widgets::button("retry-first", "Try again", widgets::ButtonKind::Primary, palette)
            .on_click(ask_click([retry = link.window.retry_first_version, tag] { retry(tag); }));
    };
    if (operations.running()) {
        // Rounding comes before formatting because `{:.0f}` alone rounds a half to the even
        // number: a progress of 0.125 gives 12.5, which `std::round` makes 13 where the format
        // alone would print 12.
        auto percent = fmt::format("{:.0f}", std::round(operations.progress() * 100));
        page = std::move(page)
                   .child(widgets::notice(tr_text("Installing") + " " + percent + "%", palette).id("first-install"))
                   .child(std::move(choose));
    } else if (shared.install_error) {
        // `retry` goes first as the primary button, with choosing another version as the way out
        // when the same download keeps failing.
        auto buttons = div().flex_row().gap(8).child(retry(shared.install_error->tag)).child(std::move(choose));
        // The sentence says what failed; the service's own words go under it.
        auto const& failed = *shared.install_error;
        page = std::move(page).child(error_panel(tr_text("Couldn't download Varneth."), failed.message, failed.details,
                                                 std::move(buttons), palette));
    } else if (versions_page.release_list_state == home_state::ReleaseList::Failed) {
        // The state is told from `release_list_state`, while the sentence and the details both
        // come from the same `release_error`, so they describe one failure.
        auto buttons = div().flex_row().gap(8).child(retry(std::nullopt)).child(std::move(choose));
        page = std::move(page).child(error_panel(tr_text("Couldn't get the list of Varneth versions."),
                                                 launcher::fetch_failure_text(versions_page.release_error),
                                                 launcher::fetch_failure_details(versions_page.release_error), std::move(buttons), palette));
    } else {
        // Shares the id `first-install` with the progress notice above; the two sit in branches
        // that exclude each other, so the id appears once on the page.
        page = std::move(page)
                   .child(widgets::notice(tr_text("No version installed yet."), palette).id("first-install"))
                   .child(std::move(choose));
    }
    if (memory) page = std::move(page).child(std::move(*memory));
    return page;
}

// Draws one stage by comparing it with the current one: earlier stages get the finished colour and
// a tick, the current one its own colour, later ones the coming colour. With `current` at 2,
// stages 0 and 1 are ticked, 2 is current and 3 is still to come.
Element stage_step(int step, int current, StageColours const& colours) {
    // The table holds keys, not translations, and is translated at each call, so the names follow
    // the language in use at that moment. Its order has to match the stage numbers that
    // `prepare_phase_now` reports.
    static constexpr std::string_view k_stages[] = {i18n::tr_key("Game files"), i18n::tr_key("Java"), i18n::tr_key("Sounds"),
                                                    i18n::tr_key("Prepare")};
    auto colour = step < current ? colours.finished : step == current ? colours.current : colours.coming;
    auto out = div().flex_row().items_center().gap(4);
    if (step < current) out = std::move(out).child(blocks::icon("check", 12, colour));
    // A step outside 0 to 3 gets an empty name instead of reading past the table. The limit is
    // written out here and in the loop of `preparing_block`, so a fifth stage needs the table and
    // both limits changed together.
    auto name = step >= 0 && step < 4 ? tr_text(k_stages[step]) : std::string();
    return std::move(out).child(widgets::type_text("night-caption").text_color(colour).child(ui::text(std::move(name))));
}

// Returns nothing unless a preparation is under way, so the caller can ask for the block on each
// draw. From top to bottom it holds the bar, the progress text with the time left if known, the
// four stages and, when something follows the preparation, the word Play.
std::optional<Element> preparing_block(PlayPageReads const& reads, PlayPageLink const& link, std::string_view minecraft_version) {
    auto const& playing = reads.home.play.playing;
    if (!playing.preparing()) return std::nullopt;
    auto const& palette = reads.shared().palette;
    // Read once and used for both the progress text and the row of stages, so the two agree within
    // a frame even if the preparation moves on while the block is being built.
    int stage = versions::prepare_phase_now();
    auto progress = home::prepare_progress(reads.home.state, playing, link.home.home, link.home.page, downloads::download_progress(),
                                           stage, minecraft_version, reads.first_run.preview.getting_ready);
    // Stays empty when no fraction is known, and the bar is then drawn from an empty value instead
    // of a made-up 0%.
    std::optional<widgets::Progress> bar;
    if (progress.fraction) bar = widgets::Progress{*progress.fraction, *progress.fraction};
    auto line = div().flex_row().flex_wrap().gap(8)
                    .child(widgets::type_text("night-caption").id("prepare-progress-text").text_color(palette.ink().rgba())
                               .child(ui::text(progress.text)));
    if (progress.time_left) {
        line = std::move(line).child(widgets::type_text("night-caption").id("prepare-time-left")
                                         .text_color(palette.ink_muted().rgba()).child(ui::text(*progress.time_left)));
    }
    auto stages = div().flex_row().gap(16);
    // The colours are given by position, so they must keep the field order of `StageColours`.
    StageColours colours{palette.accent_ink().rgba(), palette.ink_muted().rgba(), palette.ink_muted().with_alpha(0.5f)};
    for (int i = 0; i < 4; ++i) stages = std::move(stages).child(stage_step(i, stage, colours));
    // The bar grows along a row: set straight in the column it would take no height.
    auto block = div().id("home-preparing").flex_col().gap(10).w_full().max_w(620)
                     .child(div().id("prepare-bar").flex_row().w_full().child(widgets::progress_bar(bar, palette)))
                     .child(std::move(line))
                     .child(std::move(stages));
    // Tells the player that the preparation leads on to something, here the start of the game,
    // without another press.
    if (playing.after_prepare()) {
        block = std::move(block).child(widgets::type_text("night-caption").id("prepare-then-play")
                                           .text_color(palette.accent_ink().rgba()).child(ui::text(tr_text("Play"))));
    }
    return block;
}

// Picks one of two sources. A selected entry whose version is no longer installed comes first;
// otherwise the notice left by the last preparation is used, and with neither there is no panel.
// `missing` then decides which button, if any, goes under the text.
std::optional<Element> prepare_notice_panel(PlayPageReads const& reads, PlayPageLink const& link) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const& playing = reads.home.play.playing;
    auto const* entry = home::selected_entry(shared);
    std::optional<play_flow::MissingVersion> missing;
    std::string text;
    std::string details;
    auto installing = reads.home.play.operations.running();
    auto gone = entry ? home::missing_version_of(*entry, shared.installed_versions) : std::nullopt;
    // `installing` holds the tag being installed, if any. When that is the very version that is
    // gone, the sentence would be out of date, so the test falls through to the preparation's own
    // notice. When a different tag is installing the sentence is shown, but the tests below
    // withhold the button.
    if (gone && installing != gone) {
        missing = play_flow::MissingVersion{play_flow::MissingVersion::Kind::Gone, *gone};
        text = i18n::tr_with("{version} is no longer on this computer.", {{"version", *gone}});
    } else if (playing.prepare_notice()) {
        // This may be empty, since a preparation can fail for reasons other than a missing
        // version; the notice then has its text and no button.
        missing = playing.missing_version();
        text = *playing.prepare_notice();
        details = playing.prepare_notice_details();
    } else {
        return std::nullopt;
    }
    auto box = div().id("prepare-notice").flex_col().gap(8).child(widgets::info_box(text, palette));
    if (!details.empty()) box = std::move(box).child(widgets::details_line(std::move(details), palette));
    // Both buttons are withheld while an install or a preparation runs, so that a second one can't
    // be started from here. The kind chooses between them: `NeedsMojang` prepares the tag again
    // with `true` as the second argument, which the button words as a download from Mojang.
    if (missing && !installing && !playing.preparing() && missing->kind == play_flow::MissingVersion::Kind::NeedsMojang) {
        box = std::move(box).child(widgets::button("prepare-mojang", "Download from Mojang", widgets::ButtonKind::Secondary, palette)
                                       .on_click(ask_click([prepare = link.window.prepare, tag = missing->tag] { prepare(tag, true); })));
    } else if (missing && !installing && !playing.preparing()) {
        // A version the release list doesn't know can't be fetched again, so there is no button
        // for it and the notice stays as plain text. The handler copies the release because the
        // lookup's result ends with this block.
        if (auto release = link.window.release_for_tag(missing->tag)) {
            box = std::move(box).child(widgets::button("prepare-reinstall", "Reinstall", widgets::ButtonKind::Secondary, palette)
                                           .on_click(ask_click([reinstall = link.window.reinstall, release = *release] {
                                               reinstall(release);
                                           })));
        }
    }
    return box;
}

// Stacks the notices in a fixed order: a failed update, what Play refused, the sign-in request,
// the last crash, the graphics setting. Several can show at once. The column is returned even when
// it is empty, so callers needn't test for it.
Element home_notices(PlayPageReads const& reads, PlayPageLink const& link) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const& playing = reads.home.play.playing;
    auto const& operations = reads.home.play.operations;
    auto column = div().flex_col().gap(12);
    // The install error is shared, so it is shown here when its tag is that of the failed update,
    // and an error of some other install is left out. The first two tests must stay ahead of the
    // comparison, which reads through both values.
    if (shared.install_error && operations.failed_update() && shared.install_error->tag == operations.failed_update()->tag) {
        // The sentence says what failed; the service's own words go under it.
        auto const& error = *shared.install_error;
        // `items_start` would size the box to its content; `self_stretch` makes this one child
        // span the column again.
        auto failed = div().id("update-failed").flex_col().items_start().gap(6).w_full()
                          .child(widgets::info_box(tr_text("Couldn't download Varneth.") + " " + error.message, palette).self_stretch());
        if (!error.details.empty()) {
            failed = std::move(failed).child(widgets::page_note(widgets::details_line(error.details, palette), palette));
        }
        column = std::move(column).child(std::move(failed));
    }
    // What Play refused or asks for sits with the page's notices, before what the last game left.
    if (playing.play_error()) {
        // The reason comes in the words of the play flow and its details, when there are any, go
        // underneath, as with the failed update above.
        column = std::move(column).child(widgets::info_box(*playing.play_error(), palette).id("play-error"));
        if (!playing.play_error_details().empty()) {
            column = std::move(column).child(widgets::page_note(widgets::details_line(playing.play_error_details(), palette), palette));
        }
    }
    if (playing.play_needs_sign_in()) {
        column = std::move(column).child(
            // The notice spans the column (a box sized to its content would be as narrow as
            // its text may shrink: one letter); the button keeps its own width.
            div().id("play-sign-in").flex_col().gap(8)
                .child(widgets::info_box(tr_text("Sign in to play online"), palette))
                .child(widgets::button("play-sign-in-open", "Open Accounts", widgets::ButtonKind::Secondary, palette)
                           .self_start()
                           .on_click(ask_click(link.window.open_accounts))));
    }
    // Both panels return nothing when they have nothing to say, and adding them conditionally
    // keeps an empty child from leaving an extra gap in the column.
    if (auto notice = crash_notice_panel(shared, playing, link.home.window)) column = std::move(column).child(std::move(*notice));
    if (auto notice = graphics_notice(reads, link)) column = std::move(column).child(std::move(*notice));
    return column;
}

}  // namespace varneth::blocks_play
