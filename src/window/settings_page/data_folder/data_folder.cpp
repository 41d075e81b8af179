#include "window/settings_page/data_folder/data_folder.hpp"

#include "base/process.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_apply.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/palette/palette.hpp"
#include "window/widgets/notices.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::settings_page::location_page {

using launcher::on_launcher;
using ui::div;
using ui::Element;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// The blocker into the notice, as every action starts; true when it blocks.
bool blocked_now(Launcher& launcher) {
    auto blocker = move_blocker(launcher);
    return update_part(launcher.settings_state, &SettingsState::data_folder, [&](DataFolderState& section) {
        section.data_folder_notice = std::move(blocker);
        section.data_folder_details.reset();
        return section.data_folder_notice.has_value();
    });
}

// The section's notice, and what the service said of it for its details line.
void say(Launcher& launcher, std::optional<std::string> notice, std::optional<std::string> details = std::nullopt) {
    update_part(launcher.settings_state, &SettingsState::data_folder, [&](DataFolderState& section) {
        section.data_folder_notice = std::move(notice);
        section.data_folder_details = std::move(details);
    });
}

// After a repair took effect: a fresh launcher on the repaired folder, or the reason
// it couldn't start.
void restart_or_say(Launcher& launcher, Result<void> repaired) {
    if (!repaired) {
        say(launcher, i18n::tr_key("Could not open the data folder."), repaired.error());
        return;
    }
    auto restarted = self_update::restart_launcher();
    update_part(launcher.settings_state, &SettingsState::data_folder,
                [&](DataFolderState& section) { section.data_folder_notice = std::move(restarted); });
}

Element caption(std::string text, ui::Rgba colour, bool glass, std::string_view id = {}) {
    auto line = ui::text(std::move(text));
    if (!id.empty()) line = std::move(line).id(std::string(id));
    return widgets::type_text("caption").px(glass ? 14 : 0).text_color(colour).child(std::move(line));
}

// A button that does nothing while `dimmed`.
Element action(std::string const& id, std::string_view label, ButtonKind kind, bool dimmed, palette::Palette const& palette,
               LauncherHandle const& handle, void (*run)(Launcher&)) {
    auto button = widgets::button(id, label, kind, palette);
    if (dimmed) return std::move(button).opacity(0.4f);
    return std::move(button).on_click(on_launcher(handle, [run](Launcher& l) {
        run(l);
        l.context.redraw();
    }));
}

void use_real_folder(Launcher& launcher) {
    if (blocked_now(launcher)) return;
    restart_or_say(launcher, data_location::adopt_linked_launcher_folder());
}

// The chooser's answer, on the UI thread.
void take_choice(Launcher& launcher, Result<std::vector<std::filesystem::path>> const& answer) {
    if (blocked_now(launcher)) return;
    if (!answer) {
        show_choose_error(launcher, answer.error());
        return;
    }
    if (answer->empty()) return;
    auto const& folder = answer->back();
    auto empty = data_location::check_move_target_empty(folder);
    if (!empty) {
        show_choose_error(launcher, empty.error());
    } else if (*empty) {
        update_part(launcher.settings_state, &SettingsState::data_folder,
                    [&](DataFolderState& section) { section.data_move_target = folder; });
    } else {
        update_part(launcher.settings_state, &SettingsState::data_folder, [](DataFolderState& section) {
            section.data_folder_notice = i18n::tr_key("Choose an empty folder for Varneth's data.");
        });
    }
}

}  // namespace

std::optional<std::string> move_blocker(Launcher const& launcher) {
    if (data_location::launcher_home_variable() || data_location::varneth_home_variable()) {
        return tr("Data folders are set by VARNETH_LAUNCHER_HOME or VARNETH_HOME. Remove these environment overrides "
                  "and restart the launcher before moving data here.");
    }
    // Every long job of the window (an install, the game, an import, a sign-in, a server's
    // work...) holds a ticket in the registry while it runs.
    if (launcher.jobs.any_touching(long_jobs::Touches::DataFolder)) {
        return tr("Close the game and servers, and wait for downloads, builds, imports and sign-in to finish before "
                  "moving data.");
    }
    return std::nullopt;
}

void show_choose_error(Launcher& launcher, std::string const& error) {
    say(launcher, i18n::tr_key("Could not choose data folder."), error);
}

void choose_move_target(Launcher& launcher) {
    if (blocked_now(launcher)) return;
    update_part(launcher.settings_state, &SettingsState::data_folder, [](DataFolderState& section) { section.data_move_target.reset(); });
    launcher::choose_paths(launcher, ui::PathChoice{tr("Choose data folder"), true, false}, take_choice);
}

void confirm_move(Launcher& launcher) {
    if (blocked_now(launcher)) return;
    if (launcher.shared.settings_error && !launcher.commit_settings()) return;
    auto const& target = launcher.settings_state.read().data_folder.data_move_target;
    if (!target) return;
    auto const& services = launcher.context.services;
    base::ChildSpec spec;
    spec.program = services.data_move_program.empty() ? base::launcher_exe_path() : services.data_move_program;
    spec.args = {"--relocate-data", target->string(), "--restart"};
    spec.launcher_itself = true;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        // The sentence carries the system's reason itself, so it has no details line.
        say(launcher, i18n::tr_with("Could not start data move: {error}", {{"error", child.error()}}));
        return;
    }
    // An update waiting to be applied lives in the data folder that is about to move: it
    // is dropped and fetched again later, rather than applied under the move's feet.
    self_update::discard_pending_update();
    // The child goes on alone; it starts the launcher again when the move ends.
    if (launcher.context.quit) launcher.context.quit();
}

void cancel_move(Launcher& launcher) {
    update_part(launcher.settings_state, &SettingsState::data_folder, [](DataFolderState& section) {
        section.data_move_target.reset();
        section.data_folder_notice.reset();
        section.data_folder_details.reset();
    });
}

Element render(DataFolderState const& section, Launcher const& launcher, LauncherHandle const& handle) {
    auto const& palette = launcher.shared.palette;
    bool glass = palette.glass;
    auto muted = palette.ink_muted().rgba();
    auto blocker = move_blocker(launcher);
    bool dimmed = blocker.has_value();

    auto home = data_location::launcher_home();
    auto controls = div().flex_row().gap(8)
                        .child(action("about-open-data", "Open", ButtonKind::Secondary, false, palette, handle, [](Launcher& l) {
                            glass_toast::show_opened_path(data_location::launcher_home(), l.now());
                        }))
                        .child(action("move-data", "Move…", ButtonKind::Secondary, dimmed, palette, handle, choose_move_target));
    if (section.data_folder_link) {
        controls = std::move(controls).child(
            action("use-real-data-folder", "Use real folder", ButtonKind::Secondary, dimmed, palette, handle, use_real_folder));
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
            muted, glass));
    }
    captions = std::move(captions)
                   .child(caption(tr("Moves all launcher, game and build data, including settings, worlds, instances and "
                                     "installed versions. Choose an empty folder with enough free space."),
                                  muted, glass))
                   .child(caption(tr("The launcher closes while your data is copied and verified, then reopens. Old folders "
                                     "are kept and still use disk space until you verify the move and remove them yourself."),
                                  muted, glass));
    if (blocker) captions = std::move(captions).child(caption(*blocker, palette.warning.rgba(), glass, "data-move-blocker"));
    if (section.data_move_result) {
        captions = std::move(captions).child(caption(*section.data_move_result, palette.ink().rgba(), glass, "data-move-result"));
    }
    if (section.data_folder_notice) {
        captions = std::move(captions).child(
            // Kept in English where the section words it, and translated here, so that it
            // follows a change of language.
            caption(tr(*section.data_folder_notice), palette.danger.rgba(), glass, "data-folder-notice"));
        if (section.data_folder_details) {
            captions = std::move(captions).child(widgets::details_line(*section.data_folder_details, palette).px(glass ? 14 : 0));
        }
    }
    captions = std::move(captions).child(caption(
        i18n::tr_with("Build data: {path}", {{"path", data_location::build_home().string()}}), muted, glass));
    column = std::move(column).child(widgets::page_note(std::move(captions), palette));

    if (data_location::data_location_problem()) {
        column = std::move(column).child(
            div().flex_row().gap(8)
                .child(action("retry-data-location", "Retry", ButtonKind::Primary, false, palette, handle,
                              [](Launcher& l) { restart_or_say(l, data_location::retry_data_location()); }))
                .child(action("use-default-data-location", "Use the default folder", ButtonKind::Secondary, false, palette,
                              handle, [](Launcher& l) { restart_or_say(l, data_location::forget_data_location()); })));
    }
    if (section.data_move_target) {
        column = std::move(column).child(
            div().id("data-move-confirm").flex_col().gap(8).p(12).bg(palette.ink().with_alpha(0.07f))
                .child(widgets::type_text("ui").text_color(palette.ink().rgba())
                           .child(ui::text(i18n::tr_with("Move all data to {path}?",
                                                         {{"path", section.data_move_target->string()}}))
                                      .id("data-move-question")))
                .child(div().flex_row().gap(8)
                           .child(action("confirm-move-data", "Move and restart", ButtonKind::Primary, move_blocker(launcher).has_value(),
                                         palette, handle, confirm_move))
                           .child(action("cancel-move-data", "Cancel", ButtonKind::Secondary, false, palette, handle, cancel_move))));
    }
    return column;
}

}  // namespace varneth::settings_page::location_page
