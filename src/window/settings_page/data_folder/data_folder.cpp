/*
 * Shows where the launcher's data lives and takes the player through moving it. A move passes
 * through three clicks: the chooser, whose answer `take_choice` checks for an empty folder and
 * stores as `data_move_target`; the question `render` draws while that target is set; and
 * `confirm_move`, which starts a separate process for the copy and quits this one. The steps of a
 * move and "Use real folder" begin with `blocked_now`, since a job may have started after the
 * button was drawn. Outcomes meet in one field, `data_folder_notice`. The repairs of a linked or
 * unusable folder end in a restart of the launcher instead.
 */
#include "window/settings_page/data_folder/data_folder.hpp"

#include "base/process.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_apply.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::location_page {

using ui::div;
using ui::Element;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The blocker into the notice, as every action starts; true when it blocks.
bool blocked_now(DataFolderHandles const& handles) {
    auto blocker = move_blocker(handles.jobs);
    // Noted before `blocker` is moved into the section, so the return value doesn't depend on a
    // moved-from object.
    bool blocked = blocker.has_value();
    best_effort(update_part(handles.state, &SettingsState::data_folder, [&](DataFolderState& section) {
        // With no blocker this stores an empty notice, so each action that starts here also clears
        // the message of the one before.
        section.data_folder_notice = std::move(blocker);
    }));
    return blocked;
}

// The section's notice: its sentence carries what the service said.
void say(DataFolderHandles const& handles, std::optional<std::string> notice) {
    best_effort(update_part(handles.state, &SettingsState::data_folder,
                            [&](DataFolderState& section) { section.data_folder_notice = std::move(notice); }));
}

// After a repair took effect: a fresh launcher on the repaired folder, or the reason
// it couldn't start.
void restart_or_say(DataFolderHandles const& handles, Result<void> repaired) {
    // A failed repair stops here: the launcher keeps running on what it has, and the buttons stay
    // for another try.
    if (!repaired) {
        say(handles, i18n::tr_with("Could not open the data folder: {error}", {{"error", repaired.error()}}));
        return;
    }
    say(handles, self_update::restart_launcher());
}

Element caption(std::string text, ui::Rgba colour, float inset, std::string_view id = {}) {
    auto line = ui::text(std::move(text));
    if (!id.empty()) line = std::move(line).id(std::string(id));
    return widgets::type_text("caption").px(inset).text_color(colour).child(std::move(line));
}

// A button that does nothing while `dimmed`; a click runs `run`, then a frame.
Element action(std::string const& id, std::string_view label, ButtonKind kind, bool dimmed, palette::Palette const& palette,
               launcher::PageContext const& context, std::function<void()> run) {
    auto button = widgets::button(id, label, kind, palette);
    // Greyed while a job holds the data folder: nothing to press, nor to reach by Tab.
    if (dimmed) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop();
    // The frame is asked for after `run`, so it shows what `run` changed, and the functions given
    // to `action` needn't redraw themselves.
    return std::move(button).on_click([run = std::move(run), redraw = context.redraw](ui::ClickEvent const&) {
        run();
        redraw();
    });
}

void use_real_folder(DataFolderHandles const& handles) {
    if (blocked_now(handles)) return;
    // The repair's result goes straight on: the launcher restarts only if the linked folder was
    // adopted.
    restart_or_say(handles, data_location::adopt_linked_launcher_folder());
}

// The chooser's answer, on the UI thread.
void take_choice(DataFolderHandles const& handles, ChosenPaths const& answer) {
    // Checked a second time because the chooser may have been open for long: a download begun
    // meanwhile stops the choice here, before any target is stored.
    if (blocked_now(handles)) return;
    if (!answer) {
        best_effort(update_part(handles.state, &SettingsState::data_folder,
                                [&](DataFolderState& section) { show_choose_error(section, answer.error()); }));
        return;
    }
    // An answer without a path changes nothing more: the earlier target was dropped before the
    // chooser opened, and the notice was cleared just above.
    if (answer->empty()) return;
    auto const& folder = answer->back();
    // Three outcomes: the check itself failed and its error is shown, the folder is empty and
    // becomes the target, or it holds something and the player is asked for another.
    auto empty = data_location::check_move_target_empty(folder);
    best_effort(update_part(handles.state, &SettingsState::data_folder, [&](DataFolderState& section) {
        if (!empty) {
            show_choose_error(section, empty.error());
        } else if (*empty) {
            // Storing the target is what makes `render` draw the "Move all data to" question;
            // nothing is moved yet.
            section.data_move_target = folder;
        } else {
            section.data_folder_notice = i18n::tr_key("Choose an empty folder for Varneth's data.");
        }
    }));
}

}  // namespace

// Gives the reason a move can't start now, or nothing when it can. It is asked afresh at each
// click and each `render`, because jobs come and go. The environment is looked at first, so when
// both reasons hold the player reads about the variables, which waiting won't change.
std::optional<std::string> move_blocker(long_jobs::LongJobs const& jobs) {
    // Either variable alone is enough to block: it fixes where the data is, whatever folder the
    // player would choose.
    if (data_location::launcher_home_variable() || data_location::varneth_home_variable()) {
        return tr("Data folders are set by VARNETH_LAUNCHER_HOME or VARNETH_HOME. Remove these environment overrides "
                  "and restart the launcher before moving data here.");
    }
    // Every long job of the window (an install, the game, an import, a sign-in, a server's
    // work...) holds a ticket in the registry while it runs.
    if (jobs.any_touching(long_jobs::Touches::DataFolder)) {
        return tr("Close the game and servers, and wait for downloads, builds, imports and sign-in to finish before "
                  "moving data.");
    }
    return std::nullopt;
}

// Shared by the two failures of a choice, the chooser's own and the emptiness check's. It takes
// the section itself, as it is called from inside an update.
void show_choose_error(DataFolderState& section, std::string const& error) {
    section.data_folder_notice = i18n::tr_with("Could not choose data folder: {error}", {{"error", error}});
}

void choose_move_target(DataFolderHandles const& handles, DataFolderWindow const& window) {
    if (blocked_now(handles)) return;
    // The old target goes before the chooser opens, so closing the chooser without a choice can't
    // leave an earlier folder waiting for confirmation.
    best_effort(update_part(handles.state, &SettingsState::data_folder,
                            [](DataFolderState& section) { section.data_move_target.reset(); }));
    // The callback holds its own copy of `handles`, as the answer may come after this function has
    // returned.
    window.choose(ui::PathChoice{tr("Choose data folder"), true, false},
                  [handles](ChosenPaths const& answer) { take_choice(handles, answer); });
}

void confirm_move(DataFolderHandles const& handles, DataFolderWindow const& window) {
    if (blocked_now(handles)) return;
    // The copy is made from what is on disk, so the settings have to be written first. If they are
    // not, nothing starts and the target stays, ready for another click.
    if (!window.settings_saved()) return;
    // Copied out of the section, so the path used below no longer depends on it. The test that
    // follows covers both an update that gave no answer and a section without a target.
    auto target = update_part(handles.state, &SettingsState::data_folder,
                              [](DataFolderState& section) { return section.data_move_target; });
    if (!target || !*target) return;
    base::ChildSpec spec;
    // `move_program` replaces the program to run when it is set; left empty, the launcher's own
    // executable does the move.
    spec.program = handles.move_program.empty() ? base::launcher_exe_path() : handles.move_program;
    spec.args = {"--relocate-data", (*target)->string(), "--restart"};
    spec.launcher_itself = true;
    // Starting the child comes before dropping the update and quitting, so a failure here costs
    // nothing: the launcher stays open with its pending update, and the target is still there to
    // confirm again.
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        say(handles, i18n::tr_with("Could not start data move: {error}", {{"error", child.error()}}));
        return;
    }
    // An update waiting to be applied lives in the data folder that is about to move: it
    // is dropped and fetched again later, rather than applied under the move's feet.
    self_update::discard_pending_update();
    // The child goes on alone; it starts the launcher again when the move ends.
    window.quit();
}

// Forgetting the target is all a cancel needs, as no process has been started at this point. It
// takes the section so that `update_part` can call it directly.
void cancel_move(DataFolderState& section) {
    section.data_move_target.reset();
    section.data_folder_notice.reset();
}

Element render(DataFolderState const& section, shared_state::Shared const& shared, DataFolderHandles const& handles,
               DataFolderWindow const& window) {
    auto const& palette = shared.palette;
    auto const& context = handles.context;
    float inset = palette.metrics().caption_inset;
    auto muted = palette.ink_muted().rgba();
    // Asked once for the row's buttons and the caption, so "Move…" is greyed in the same frame
    // that gives the reason below it.
    auto blocker = move_blocker(handles.jobs);
    bool dimmed = blocker.has_value();

    auto home = data_location::launcher_home();
    // "Open" is never dimmed, since looking at the folder doesn't disturb a job that uses it. Its
    // handler asks for the folder again at the click and doesn't rely on the path drawn here.
    auto controls = div().flex_row().gap(8)
                        .child(action("about-open-data", "Open", ButtonKind::Secondary, false, palette, context, [context] {
                            glass_toast::show_opened_path(data_location::launcher_home(), context.now());
                        }))
                        .child(action("move-data", "Move…", ButtonKind::Secondary, dimmed, palette, context,
                                      [handles, window] { choose_move_target(handles, window); }));
    // Offered only while the data folder is a link; the caption further down names the folder it
    // leads to.
    if (section.data_folder_link) {
        controls = std::move(controls).child(
            action("use-real-data-folder", "Use real folder", ButtonKind::Secondary, dimmed, palette, context,
                   [handles] { use_real_folder(handles); }));
    }
    // The folder itself is the row's description, in the face paths are read in.
    auto path = div().font_family("Geist Mono").child(ui::text(glass_toast::shorten_home_path(home)).id("data-folder-path"));
    auto path_row = widgets::setting_row(tr("Data folder"), std::move(path), std::move(controls), palette);
    auto column = div().id("data-folder").flex_col().gap(8).child(std::move(path_row));

    auto captions = div().flex_col().gap(8);
    if (section.data_folder_link) {
        captions = std::move(captions).child(caption(
            i18n::tr_with("This data folder links to {path}. Use the real folder to keep files in place; nothing is copied.",
                          {{"path", section.data_folder_link->string()}}),
            muted, inset));
    }
    captions = std::move(captions)
                   .child(caption(tr("Moves all launcher, game and build data, including settings, worlds, instances and "
                                     "installed versions. Choose an empty folder with enough free space."),
                                  muted, inset))
                   .child(caption(tr("The launcher closes while your data is copied and verified, then reopens. Old folders "
                                     "are kept and still use disk space until you verify the move and remove them yourself."),
                                  muted, inset));
    // The blocker is drawn in the warning colour as a standing condition, and goes by itself once
    // the job ends and a frame is drawn. The notice below, in the danger colour, stays until an
    // action replaces or clears it.
    if (blocker) captions = std::move(captions).child(caption(*blocker, palette.warning.rgba(), inset, "data-move-blocker"));
    if (section.data_move_result) {
        captions = std::move(captions).child(caption(*section.data_move_result, palette.ink().rgba(), inset, "data-move-result"));
    }
    if (section.data_folder_notice) {
        captions = std::move(captions).child(
            // Kept in English where the section words it, and translated here, so that it
            // follows a change of language.
            caption(tr(*section.data_folder_notice), palette.danger.rgba(), inset, "data-folder-notice"));
    }
    captions = std::move(captions).child(caption(
        i18n::tr_with("Build data: {path}", {{"path", data_location::build_home().string()}}), muted, inset));
    column = std::move(column).child(widgets::page_note(std::move(captions), palette));

    // Shown only while the stored location has a problem. "Retry" tries that location again and
    // "Use the default folder" gives it up; both restart the launcher on success. Neither is
    // dimmed by a running job, so the way out of a bad location stays open.
    if (data_location::data_location_problem()) {
        column = std::move(column).child(
            div().flex_row().gap(8)
                .child(action("retry-data-location", "Retry", ButtonKind::Primary, false, palette, context,
                              [handles] { restart_or_say(handles, data_location::retry_data_location()); }))
                .child(action("use-default-data-location", "Use the default folder", ButtonKind::Secondary, false, palette,
                              context, [handles] { restart_or_say(handles, data_location::forget_data_location()); })));
    }
    // The question lasts as long as the target does. "Move and restart" is greyed while something
    // blocks the move, whereas "Cancel" always works, so a player who doesn't want to wait for a
    // job can still back out.
    if (section.data_move_target) {
        column = std::move(column).child(
            div().id("data-move-confirm").flex_col().gap(8).p(12).bg(palette.ink().with_alpha(0.07f))
                .child(widgets::type_text("ui").text_color(palette.ink().rgba())
                           .child(ui::text(i18n::tr_with("Move all data to {path}?",
                                                         {{"path", section.data_move_target->string()}}))
                                      .id("data-move-question")))
                .child(div().flex_row().gap(8)
                           .child(action("confirm-move-data", "Move and restart", ButtonKind::Primary, move_blocker(handles.jobs).has_value(),
                                         palette, context, [handles, window] { confirm_move(handles, window); }))
                           .child(action("cancel-move-data", "Cancel", ButtonKind::Secondary, false, palette, context, [state = handles.state] {
                               best_effort(update_part(state, &SettingsState::data_folder, cancel_move));
                           }))));
    }
    return column;
}

}  // namespace varneth::settings_page::location_page
