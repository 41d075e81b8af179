/*
 * Builds the Home page, mainly its blocks look, out of state it only reads, and wires the buttons
 * to callbacks held in the link. home_facts condenses the selected instance into a few values, and
 * these decide which rows appear, with a missing result leading to the no-version page.
 * render_home draws the header, then the overview, then the notices, while the glass look hands
 * its main part to glass_home. prepare_home and prepare_overview change the sheet and memory state
 * that drawing reads, so they belong before render_home.
 */
#include "window/home/blocks_play/blocks_play.hpp"

#include <algorithm>
#include <cmath>

#include "game/instances/change_losses.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/version_tags.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/sounds_copy.hpp"
#include "services/account/accounts.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "services/i18n/time_labels.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/home/glass_home/glass_home.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/play_state.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::blocks_play {

using ui::div;
using ui::Element;

namespace {

// Home's memory card, drawn from what the page reads.
std::optional<Element> memory_card(PlayPageReads const& reads, PlayPageLink const& link, ui::Window& window) {
    return memory_setting(reads.shared(), reads.instance_dialog_open, reads.home.state, reads.home.fields, link.home.home,
                          link.home.page, window);
}

// Returns an owned string, so that callers can join it to other text with + and keep it in
// elements.
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// "install-update": the offer of the release list as an update of the instance, else
// the launcher-wide newest release.
void on_install_offer(home::PlayPress& press, std::optional<release_selection::ReleaseRecord> const& release, bool update) {
    // All three conditions must hold. An update whose release has no asset goes to queue_install,
    // as does an offer that didn't come from the release list.
    if (release && release->asset && update) return press.window.start_update(*release);
    press.window.queue_install();
}

// The strip's offer of a newer release: its progress while it installs, else its
// Install button, which an update holds back while another download runs or waits.
std::optional<Element> offer_row(home::PlayReads const& reads, glass_home::HomeWindow const& home_window, std::string_view version) {
    auto offer = home::play_offer(reads, version);
    if (!offer) return std::nullopt;
    auto const& palette = reads.shared.palette;
    auto const& operations = reads.operations;
    auto const& release = offer->release;
    // A release without a title is shown by its tag, so the offer doesn't read as a blank name.
    auto name = release.title.empty() ? release.tag : release.title;
    auto row = div().id("home-update-offer").flex_row().items_center().justify_center().gap(8)
                   .child(div().w(6).h(6).bg(palette.accent.rgba()))
                   .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba())
                              .child(ui::text(i18n::tr_with("{version} available", {{"version", name}}))));
    // Matched by tag, so a download of some other release doesn't show its progress here; that
    // case falls through to the checks below.
    if (operations.running() && *operations.running() == release.tag) {
        // Clamped before scaling, so the label stays within 0 and 100: 0.456 gives 46 and 1.2
        // gives 100. The bar beside it takes the previous and current fractions instead of this
        // number.
        auto percent = static_cast<int>(std::lround(std::clamp(operations.progress(), 0.0f, 1.0f) * 100));
        return std::move(row)
            .child(div().w(120).child(widgets::progress_bar(
                       widgets::Progress{operations.fractions().previous, operations.fractions().current}, palette)))
            .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba())
                       .child(ui::text(std::to_string(percent) + "%")));
    }
    // An offer from outside the release list keeps its button whatever else is downloading. One
    // from the list needs both an idle downloader and an empty queue; otherwise the row ends in
    // the waiting text.
    if (!offer->from_release_list || (!operations.running() && operations.waiting().empty())) {
        // The click holds its own copies of the release and the flag, because offer is local and
        // gone by the time the button is pressed.
        return std::move(row).child(
            widgets::button("install-update", "Install", widgets::ButtonKind::Primary, palette)
                .on_click(glass_home::press_click(home_window, [release, update = offer->from_release_list](home::PlayPress& press) {
                    on_install_offer(press, release, update);
                })));
    }
    return std::move(row).child(widgets::type_text("caption").text_color(palette.ink_muted().rgba())
                                    .child(ui::text(tr("Waiting for another download"))));
}

// The one-time notice of what the "I'm playing" ping sends, once the data-collection
// question has been answered; "Got it" puts it away for good.
// Hidden for this run even when the settings can't be written; the banner tells why.
std::optional<Element> ping_notice(PlayPageReads const& reads, PlayPageLink const& link) {
    // A consent version of 0 or 1 counts as unanswered, so the notice waits even when
    // ping_notice_seen is still false.
    if (reads.shared().settings.ping_notice_seen || reads.first_run.data_collection.consent.version <= 1) return std::nullopt;
    auto const& palette = reads.shared().palette;
    return blocks::plate(palette.control_fill().rgba(), palette.border_ink().rgba(), 2, 0)
        .id("ping-notice").flex_col().gap(6).p(16).w_full().max_w(560)
        .child(widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(tr("\"I'm playing\" ping"))))
        .child(widgets::type_text("caption").text_color(palette.ink_muted().rgba())
                   .child(ui::text(tr("While you play, the game sends an anonymous \"I'm playing\" ping once a minute, so the "
                                      "launcher can show how many people play Varneth right now. It holds: a random number made "
                                      "when the game starts and forgotten when it closes, the Varneth version, your OS (Linux, "
                                      "macOS or Windows), and whether you have a world open to LAN or friends. It doesn't hold: "
                                      "your account, your install ID, world or server names, or anything you do in the game, and "
                                      "the server doesn't keep your IP address. It is on unless you turn it off."))))
        .child(div().flex_row().child(
            widgets::button("ping-notice-ok", "Got it", widgets::ButtonKind::Primary, palette)
                .on_click(ask_click(link.window.ping_notice_seen))));
}

// The strip under the header: the instance's name over its facts (the game, the
// Varneth version, whether it is prepared, the people playing now and on the official
// server) and its time played; then the offer of a newer release and the ping notice.
Element status_strip(PlayPageReads const& reads, PlayPageLink const& link, HomeFacts const& facts) {
    auto const& state = reads.home.state;
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const* entry = home::selected_entry(shared);
    // A Java game names its loader after the game version, as its chooser does.
    std::string game = facts.java && entry ? home::version_choice_label(*entry) : facts.minecraft_version;
    // Grows in parts joined by a middle dot. A prepared Varneth instance on 1.21.4 gives
    // "Minecraft: Java Edition 1.21.4 · Varneth", its version title and then "· Ready".
    std::string line = "Minecraft: Java Edition " + game;
    // home_facts leaves version empty for a Java game, which is how the Varneth part drops out of
    // its line.
    if (!facts.version.empty()) line += " \u00B7 Varneth " + widgets::version_title_text(facts.version);
    // A Java game starts only with an account, which a copy that can't sign in never has.
    bool startable = !facts.java || account::find_account(shared.accounts) || launcher::can_sign_in();
    // The sign-in text is tested first because home_facts marks every Java game ready; the other
    // order would show "Ready" for one that can't be started.
    line += " \u00B7 " + tr(!startable ? launcher::k_no_sign_in_short : facts.ready ? "Ready" : "Needs preparing");
    auto caption = [&](std::string text) {
        return widgets::type_text("caption").font_weight(ui::FontWeight::Medium).text_color(palette.ink_muted().rgba())
            .child(ui::text(std::move(text)));
    };
    // The line is a wrapping row, not one string, so the player counts added below can carry their
    // own ids and clicks.
    auto caption_line = div().flex_row().flex_wrap().items_center().gap(4).child(
        widgets::type_text("caption").font_weight(ui::FontWeight::Medium).text_color(palette.ink_muted().rgba())
            .child(ui::text(std::move(line)).id("home-version")));
    // An absent count leaves the text out altogether, while a count of 0 is still shown, since the
    // optional itself is tested.
    if (state.players_now) {
        auto count = caption("\u00B7 " + i18n::tr_with("{count} playing now", {{"count", widgets::group_digits(*state.players_now)}}))
                         .id("playing-now");
        // Only the click depends on the link. With no links loaded an empty address is passed, and
        // if no page comes back the count stays as plain text.
        if (auto page = home::stats_page_link(shared.links ? shared.links->website : std::string())) {
            // The page address is copied into the handler, which runs after this function has
            // returned. A failure to open it is reported in a toast.
            count = std::move(count).cursor_pointer().on_click([page = *page](ui::ClickEvent const&, ui::EventContext& context) {
                if (auto opened = desktop::open_link(page); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), context.window().now());
            });
        }
        caption_line = std::move(caption_line).child(std::move(count));
    }
    if (state.official_players) {
        caption_line = std::move(caption_line).child(
            caption("\u00B7 " + i18n::tr_with("{count} on the official SMP", {{"count", widgets::group_digits(*state.official_players)}}))
                .id("official-players").cursor_pointer()
                .on_click(ask_click(link.home.window.show_servers)));
    }
    auto dot = facts.ready ? palette.accent.rgba() : palette.ink_muted().rgba();
    // The zero minimum width lets the column shrink below its text's natural width; without it a
    // long instance name would push the row wider instead of being truncated.
    auto column = div().flex_col().gap(4).min_w(0)
        .child(blocks::text(36, ui::FontWeight::Semibold).id("home-instance-title").text_color(palette.ink().rgba()).truncate()
                   .child(ui::text(entry ? entry->name : std::string(facts.version.empty() ? "Minecraft" : "Varneth"))))
        .child(div().flex_row().items_center().gap(8).child(div().id("home-ready-dot").w(6).h(6).flex_shrink_0().bg(dot))
                   .child(std::move(caption_line)));
    // Played time belongs to an instance, so with none selected the strip keeps only the title and
    // the facts line, and below it the heading goes without a badge.
    if (entry) {
        column = std::move(column).child(widgets::type_text("ui").id("home-summary").text_color(palette.ink_muted().rgba())
                                             .child(ui::text(glass_home::played_line(reads.home.play.playing, shared, link.home.page.now()))));
    }
    auto heading = div().flex_row().items_center().gap(16);
    if (entry) heading = std::move(heading).child(instances_page::instance_badge(reads.views, *entry, 56));
    auto strip = div().id("home-status-strip").flex_col().gap(12).child(std::move(heading).child(std::move(column)));
    // Offer and notice are each optional and come after the heading, so the strip grows downwards
    // and the title keeps its place.
    if (auto offer = offer_row(reads.home.play, link.home.window, facts.version)) strip = std::move(strip).child(std::move(*offer));
    if (auto notice = ping_notice(reads, link)) strip = std::move(strip).child(std::move(*notice));
    return strip;
}

// The blocks look's header over the status strip.
Element blocks_header(PlayPageReads const& reads, PlayPageLink const& link, HomeFacts const& facts) {
    return div().id("home-header").flex_col().gap(12)
        .child(home_header(reads, link, facts.ready, facts.java))
        .child(status_strip(reads, link, facts));
}

// The Resources and Minecraft folder rows of a Varneth instance.
// Its Prepare buttons prepare the version the selected instance plays when pressed.
Element resources_rows(PlayPageReads const& reads, PlayPageLink const& link, HomeFacts const& facts) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto const& playing = reads.home.play.playing;
    bool has_folder = shared.settings.minecraft_dir.has_value();
    // This outer lambda is used only inside the function, so it may hold link by reference. The
    // click it returns lives longer and therefore copies the callback, the tag and the flag.
    // Without a tag the press does nothing.
    auto prepare = [&link, tag = home::selected_version(shared)](bool download) {
        return ask_click([prepare = link.window.prepare, tag, download] {
            if (tag) prepare(*tag, download);
        });
    };
    auto buttons = div().flex_row().gap(8);
    // One button is enough while a preparation runs or once one exists. Only an unprepared, idle
    // version gets the choice of where Minecraft should come from.
    if (playing.preparing() || facts.prepared) {
        // Ghost is the quieter style, used when both resources and sounds are there. Prepared
        // resources without sounds keep the Secondary style, since preparing again still has
        // something to add.
        auto kind = facts.prepared && facts.sounds ? widgets::ButtonKind::Ghost : widgets::ButtonKind::Secondary;
        auto button = widgets::button("prepare", facts.prepared ? "Prepare again" : "Prepare", kind, palette);
        // While preparing, the button is dimmed and gets no click handler at all, so a second
        // preparation can't be started from it.
        button = playing.preparing() ? std::move(button).opacity(0.4f) : std::move(button).on_click(prepare(false));
        buttons = std::move(buttons).child(std::move(button));
    } else {
        // Needs a chosen folder to read from. It passes false for download, where the button after
        // it passes true and is offered with or without a folder.
        if (has_folder) {
            buttons = std::move(buttons).child(widgets::button("prepare-install", "From my install", widgets::ButtonKind::Ghost, palette)
                                                   .on_click(prepare(false)));
        }
        buttons = std::move(buttons).child(widgets::button("prepare-download", "Download and prepare", widgets::ButtonKind::Secondary, palette)
                                               .on_click(prepare(true)));
    }
    // A chosen folder reads as a path, in the monospaced face.
    auto folder = has_folder ? div().id("home-minecraft-folder").font_family("Geist Mono")
                                   .child(ui::text(widgets::display_path(*shared.settings.minecraft_dir)))
                             : div().child(ui::text(tr("None needed: Varneth downloads Minecraft from Mojang for your account.")));
    return div().flex_col().gap(12)
        .child(widgets::setting_row(tr("Resources"),
                                    resources_text(bool(playing.preparing()), facts.prepared, facts.sounds, has_folder, facts.minecraft_version),
                                    std::move(buttons), palette)
                   .id("home-resources"))
        .child(widgets::setting_row(tr("Minecraft folder"), std::move(folder),
                                    widgets::button("choose-mc", "Choose\u2026", widgets::ButtonKind::Ghost, palette)
                                        .on_click(ask_click(link.home.window.choose_minecraft_folder)),
                                    palette));
}

// Drops the launch panel when it is loaded, else has it loaded for the instance.
void toggle_launch_panel(PlayPageLink const& link, instances::Instance const& entry) {
    // The callback reports whether it closed a panel: true when one was open, false when there was
    // none to close.
    auto loaded = link.sheet.update([](instance_form::SheetState& sheet) {
        if (!sheet.launch_panel) return false;
        sheet.launch_panel.reset();
        return true;
    });
    // Loads only when the update went through and found no panel. If the sheet couldn't be
    // updated, loaded is empty and nothing is loaded; if a panel was just closed, it stays closed.
    if (loaded && !*loaded) link.window.load_launch_panel(entry);
}

// One launch field of the blocks panel: its label, the field and its help line.
Element blocks_field_row(ui::Rgba label_colour, PlayPageReads const& reads, PlayPageLink const& link, ui::Window& window,
                         std::string_view label, line_edit::Field field, std::string_view placeholder, std::string_view help) {
    auto const& palette = reads.shared().palette;
    return div().flex_col().gap(6)
        .child(widgets::label(tr(label)).text_color(label_colour))
        .child(launcher::text_input(reads.home.fields, palette, link.home.page, field, std::string(placeholder), window, 520))
        .child(widgets::type_text("caption").text_color(palette.text_secondary.rgba()).child(ui::text(tr(help))));
}

// The instance's launch commands, its Linux tools and Save, loaded for this instance.
Element launch_panel(PlayPageReads const& reads, PlayPageLink const& link, ui::Window& window, instances::Instance const& entry) {
    auto const& palette = reads.shared().palette;
    // Dereferenced without a check, so the caller must have seen that a panel is loaded, as
    // instance_section does.
    auto const& panel = *reads.sheet.launch_panel;
    // Padded as the export page above it, so the fields keep clear of the bevel.
    auto out = blocks::panel(palette).id("home-launch-panel").flex_col().gap(14).py(12).px(14)
                   .child(widgets::label(tr("When it starts")));
    for (auto const& text : instances_page::launch_field_texts()) {
        out = std::move(out).child(blocks_field_row(palette.text_secondary.rgba(), reads, link, window, text.label, text.field,
                                                    text.placeholder, text.help));
    }
    // Holds one switch state per tool in the same order as tools, so both are read with the same
    // index below.
    auto switches = instances_page::launch_switches(panel, entry);
    auto const tools = instances_page::launch_tools(panel.tools);
    // Puts the heading in front of the first available tool and only there. When no tool is
    // available the heading is left out too.
    bool any = false;
    // The counter is the tool's position in the full list and is also what the click passes on.
    // Unavailable tools are skipped without renumbering: if tool 0 is missing, the first row shown
    // still toggles tool 1.
    for (std::uint8_t kind = 0; kind < tools.size(); ++kind) {
        auto const& tool = tools[kind];
        if (!tool.available) continue;
        if (!any) out = std::move(out).child(widgets::label(tr("On this computer")));
        any = true;
        // Built from the untranslated title, so the element keeps its id when the language
        // changes.
        auto id = "launch-switch-" + std::string(tool.title);
        out = std::move(out).child(
            div().id(id).flex_row().items_center().justify_between().gap(12)
                .child(div().flex_col().gap(2)
                           .child(widgets::type_text("label").text_color(palette.ink().rgba()).child(ui::text(tr(tool.title))))
                           .child(widgets::type_text("caption").text_color(palette.text_secondary.rgba())
                                      .child(ui::text(tr(tool.description)))))
                .child(div().cursor_pointer().child(widgets::toggle(id + "-s", switches[kind], palette))
                           .on_click(ask_click([sheet = link.sheet, shared = &reads.shared(), kind] {
                               // The records outlive the sheet, which the window holds.
                               best_effort(sheet.update([&](instance_form::SheetState& state) {
                                   instances_page::on_toggle_launch_tool(*shared, state, kind);
                               }));
                           }))));
    }
    auto save = div().flex_row().items_center().gap(10)
                    .child(widgets::button("launch-save", "Save", widgets::ButtonKind::Secondary, palette)
                               .on_click(ask_click(link.window.save_launch_options)));
    // Present once there is a result to report; until then only the button stands in the row. A
    // failure differs from a success in colour as well as text.
    if (panel.outcome) {
        save = std::move(save).child(
            widgets::type_text("caption").id("launch-outcome")
                .text_color(panel.outcome->failed ? palette.danger.rgba() : palette.text_secondary.rgba())
                .child(ui::text(panel.outcome->text)));
    }
    return std::move(out).child(std::move(save));
}

// The blocks look's "Instance" row: the play summary and the instance's actions, then
// what they open: the removal question, the export page, the launch panel.
Element instance_section(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    // With no instance in the settings the main one is looked up, so the row normally has
    // something to show before any choice is made.
    auto const* entry = home::find_instance_entry(shared.instances, shared.settings.instance.value_or(std::string(instances::k_main_id)));
    // The caller adds the result without checking, so a missing instance yields an empty element,
    // not an absent one.
    if (!entry) return div();
    bool shortcut = instances_page::has_desktop_entry(reads.views, entry->id);
    // Handlers that need the instance take copies of it or of its id, name and folder, because
    // entry points into the shared list, which may have changed by the time of a click.
    auto actions = div().flex_row().flex_wrap().justify_end().gap(6)
                       .child(widgets::button("instance-edit", "Edit\u2026", widgets::ButtonKind::Ghost, palette)
                                  .on_click(ask_click([open = link.window.open_instance_form, instance = *entry] { open(instance); })))
                       .child(widgets::button("instance-copy", "Copy…", widgets::ButtonKind::Ghost, palette)
                                  .on_click(ask_click(link.window.open_copy_form)))
                       .child(widgets::button("instance-export", reads.sheet.export_state ? "Close export" : "Export\u2026",
                                              widgets::ButtonKind::Ghost, palette)
                                  .on_click(ask_click([sheet = link.sheet, shared = &shared] {
                                      // The records outlive the sheet, which the window holds.
                                      best_effort(sheet.update([&](instance_form::SheetState& state) {
                                          instances_page::toggle_export_page(*shared, state);
                                      }));
                                  })))
                       .child(widgets::button("instance-launch", reads.sheet.launch_panel ? "Close launch" : "Launch\u2026",
                                              widgets::ButtonKind::Ghost, palette)
                                  .on_click(ask_click([link, instance = *entry] { toggle_launch_panel(link, instance); })))
                       .child(widgets::button("instance-shortcut", shortcut ? "Remove shortcut" : "Shortcut",
                                              widgets::ButtonKind::Ghost, palette)
                                  .on_click(glass_home::press_click(link.home.window, [id = entry->id, name = entry->name](home::PlayPress& press) {
                                      press.window.toggle_desktop_shortcut(id, name);
                                  })))
                       .child(widgets::button("instance-folder", "Open folder", widgets::ButtonKind::Ghost, palette)
                                  .on_click([folder = entry->folder](ui::ClickEvent const&) {
                                      glass_toast::show_opened_path(folder);
                                  }));
    // The main instance gets no delete button, which fits its role as the fallback when the
    // settings name none.
    if (entry->kind != instances::InstanceKind::Main) {
        actions = std::move(actions).child(
            instances_page::instance_delete_button(shared, reads.home.play.playing, link.instances, *entry, widgets::ButtonKind::Ghost));
    }
    // The row's text column: the play summary, and under it how the last shortcut change went.
    auto text = div().flex_col().gap(2).child(ui::text(instance_summary_line(*entry)));
    // The notice is a single record shared by all instances, so its id is compared; otherwise the
    // result for one instance's shortcut would appear under another.
    if (auto const& notice = reads.views.caches.shortcut_notice; notice && notice->instance == entry->id) {
        text = std::move(text).child(
            widgets::type_text("caption").id("instance-shortcut-notice")
                .text_color(notice->failed ? palette.danger.rgba() : palette.text_secondary.rgba())
                .child(ui::text(notice->text)));
    }
    auto out = div().id("home-instance").flex_col().gap(8)
        .child(widgets::setting_row(tr("Instance"), std::move(text), std::move(actions), palette));
    // Gives an element only while there is a removal to confirm for this instance, and it comes
    // first among what can open under the row.
    if (auto prompt = instances_page::remove_instance_prompt(shared, reads.instances, link.instances, link.removal, *entry)) {
        out = std::move(out).child(std::move(*prompt));
    }
    if (reads.sheet.export_state) {
        // Set in under the row it belongs to; the instance sheet draws it flush.
        out = std::move(out).child(instances_page::export_page(shared, reads.sheet, link.sheet, link.home.page).ml(40));
    }
    // The panel's text fields need a window to draw in, so without one the panel is left out even
    // when loaded.
    if (reads.sheet.launch_panel && window) out = std::move(out).child(launch_panel(reads, link, *window, *entry));
    return std::move(out).child(widgets::page_note(
        div().id("home-launch-options").flex_row().items_center().gap(8)
            .child(widgets::type_text("caption").text_color(palette.text_secondary.rgba())
                       .child(ui::text(tr("Commands before and after the game, a wrapper and its environment are in the editor."))))
            .child(widgets::button("home-launch-commands", "Launch commands\u2026", widgets::ButtonKind::Ghost, palette)
                       .on_click(ask_click([sheet = link.sheet, open = link.window.open_instance_form, instance = *entry] {
                           // The editor's Launch commands section.
                           best_effort(sheet.update([](instance_form::SheetState& state) { state.sheet_section = instances_page::k_commands_section; }));
                           // Comes after the section is set, so the form opens with that choice
                           // already made.
                           open(instance);
                       }))),
        palette));
}

}  // namespace

std::string instance_summary_line(instances::Instance const& entry) {
    // The total is left out as well when there is no last-played day, since the line below needs
    // both values.
    if (!entry.last_played) return tr("Not played yet");
    return i18n::tr_with("{time} in total \u00B7 last played {when}",
                         {{"time", instances::format_play_duration(entry.played_secs)},
                          {"when", i18n::relative_day_label(*entry.last_played)}});
}

// Has three outcomes: a Java instance is ready at once, a Varneth version gets its facts looked
// up, and anything else gives no value. Callers take the empty result as "no version" and draw a
// different page.
std::optional<HomeFacts> home_facts(shared_state::Shared const& shared) {
    auto const* entry = home::selected_entry(shared);
    HomeFacts facts;
    facts.java = entry && entry->java;
    auto version = home::selected_version(shared);
    // Checked before the missing version below, because a Java instance needs no Varneth version.
    // The other order would send a Java instance without one to the no-version page.
    if (facts.java) {
        facts.minecraft_version = entry->java->minecraft;
        facts.ready = true;
        return facts;
    }
    if (!version) return std::nullopt;
    facts.version = *version;
    facts.prepared = versions::cached_version_resources(*version);
    // Reports missing sounds only for resources that exist. An unprepared version gets true, so it
    // isn't described as lacking sounds when it lacks everything; a prepared one gets the real
    // answer.
    facts.sounds = !facts.prepared || versions::version_has_sounds(*version);
    facts.minecraft_version = version_store::version_lock_of(*version);
    facts.ready = facts.prepared;
    return facts;
}

// The cases are ordered and the first match wins: a running preparation hides what was there
// before, then come the two unprepared texts, and sounds matter only at the end.
std::string resources_text(bool preparing, bool prepared, bool sounds, bool has_minecraft_folder,
                           std::string_view minecraft_version) {
    std::string version(minecraft_version);
    if (preparing) return tr("Preparing\u2026");
    // Without a folder the only source is a download, so the text says Play will do it. With one,
    // the next case names both ways, matching the two buttons in resources_rows.
    if (!prepared && !has_minecraft_folder) {
        return i18n::tr_with("Not prepared. Play downloads Minecraft {version} from Mojang for your account and prepares it.",
                             {{"version", version}});
    }
    if (!prepared) {
        return i18n::tr_with("Not prepared. Varneth can download Minecraft {version} from Mojang for your account, or use "
                             "your own install.",
                             {{"version", version}});
    }
    // The earlier returns leave only prepared versions here, hence the fixed true.
    return versions::preparation_label(true, sounds, version);
}

namespace {

// The blocks look's "Join a friend": the invite field and its "Join".
Element join_friend(PlayPageReads const& reads, PlayPageLink const& link, std::string_view version, ui::Window& window) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto join = widgets::button("join-friend", "Join", widgets::ButtonKind::Secondary, palette);
    // The decision uses the typed code, the playing state and the version together. When it says
    // no, the button is dimmed and has no handler, so a click on it does nothing.
    join = home::invite_join_enabled(reads.home.fields.text(line_edit::Field::InviteCode), shared, reads.home.play.playing, version)
               ? std::move(join).on_click(ask_click(link.home.window.join_with_invite_code))
               : std::move(join).opacity(0.4f);
    return div().id("home-join-friend").flex_col().gap(10)
        .child(widgets::type_text("heading").text_color(palette.text.rgba()).child(ui::text(tr("Join a friend"))))
        .child(div().flex_row().items_center().gap(8)
                   .child(div().id("friend-code").font_family("Geist Mono")
                              .child(launcher::text_input(reads.home.fields, palette, link.home.page, line_edit::Field::InviteCode, "Paste an invite code", window, 320)))
                   .child(std::move(join)));
}

// The blocks look's "What's new": the headline of the playing version's notes, when the
// release list names that version as its own (a Nightly kept under another tag on the
// code host carries notes of that tag, not of this one).
std::optional<Element> whats_new(home::PlayReads const& reads, std::string_view version) {
    // Until the list has loaded, a missing release proves nothing, so the block is left out, not
    // shown empty.
    if (reads.versions_page.release_list_state != home_state::ReleaseList::Loaded || version.empty()) return std::nullopt;
    auto const& releases = reads.shared.releases;
    auto release = std::find_if(releases.begin(), releases.end(),
                                [&](release_selection::ReleaseRecord const& r) { return r.tag == version; });
    if (release == releases.end()) return std::nullopt;
    // A release without a source tag passes. One with tag "nightly-5" and source tag "nightly" is
    // left out, because its notes were written for "nightly".
    if (release->source_tag && *release->source_tag != release->tag) return std::nullopt;
    auto headline = home::release_headline(release->notes);
    // Notes that yield no headline drop the whole block, so its heading doesn't stand over
    // nothing.
    if (!headline) return std::nullopt;
    auto const& palette = reads.shared.palette;
    return div().id("home-whats-new").flex_col().gap(6)
        .child(widgets::type_text("heading").text_color(palette.text.rgba()).child(ui::text(tr("What's new"))))
        .child(widgets::type_text("night-ui").id("home-whats-new-version").text_color(palette.ink().rgba())
                   .child(ui::text(widgets::version_title_text(version))))
        .child(widgets::type_text("night-caption").id("home-whats-new-headline").text_color(palette.ink_muted().rgba())
                   .child(ui::text(std::move(*headline))));
}

}  // namespace

// Stacks the rows top to bottom: instance, memory, resources or game, offline hint, news, invite.
// Text inputs need a window, so a null one leaves out the memory and invite rows and keeps the
// rest.
Element home_overview(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto out = div().id("home-overview").flex_col().gap(20).w_full();
    auto facts = home_facts(shared);
    // The glass look gets the bare container, as home_page_body draws its content through
    // glass_home.
    if (palette.glass) return out;
    // Makes a click handler for a given page. The callback is copied in, so the handler stays
    // valid after this function returns.
    auto show = [show = link.window.show_page](launcher::Page page) { return ask_click([show, page] { show(page); }); };
    if (!facts) {
        // Without its version an instance keeps its own card here, as when it plays; the
        // notice above says what is missing, and this row leads to a version.
        return std::move(out).child(instance_section(reads, link, window)).child(
            widgets::setting_row(tr("Version"), tr("No version installed yet."),
                                 widgets::button("overview-versions", "Choose a version", widgets::ButtonKind::Secondary, palette)
                                     .on_click(show(launcher::Page::Versions)),
                                 palette)
                .id("home-version"));
    }
    out = std::move(out).child(instance_section(reads, link, window));
    if (window) {
        if (auto memory = memory_card(reads, link, *window)) out = std::move(out).child(std::move(*memory));
    }
    // Resources are prepared for Varneth versions only, so a Java game gets a plain row without
    // buttons instead.
    if (!facts->java) {
        out = std::move(out).child(resources_rows(reads, link, *facts));
    } else {
        out = std::move(out).child(
            widgets::setting_row(tr("Game"),
                                 i18n::tr_with("Minecraft {version} (Java Edition). Play downloads it from Mojang for your "
                                               "account the first time, with the Java it needs.",
                                               {{"version", facts->minecraft_version}}),
                                 std::nullopt, palette)
                .id("home-game"));
    }
    // With no account chosen the game plays offline; a build that can sign in says where.
    if (!account::find_account(shared.accounts) && launcher::can_sign_in()) {
        // Both conditions are needed: with an account there is nothing to explain, and in a build
        // that can't sign in the button would lead nowhere useful.
        out = std::move(out).child(
            widgets::setting_row(tr("Playing offline"), tr("Online servers need a Microsoft account."),
                                 widgets::button("accounts", "Accounts\u2026", widgets::ButtonKind::Ghost, palette)
                                     .on_click(show(launcher::Page::Settings)),
                                 palette)
                .id("home-offline"));
    }
    // Notes are matched by Varneth version, which a Java game doesn't have. The invite field below
    // is held back for the same reason.
    if (!facts->java) {
        if (auto notes = whats_new(reads.home.play, facts->version)) out = std::move(out).child(std::move(*notes));
    }
    if (!facts->java && window) out = std::move(out).child(join_friend(reads, link, facts->version, *window));
    return out;
}

namespace {

// The blocks top bar ends in a rule with the page right under it; the home page keeps
// its play row off that rule, as the glass page keeps its distance from its top bar.
constexpr float k_blocks_home_top = 24;

Element home_page_body(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window, bool with_overview) {
    auto const& shared = reads.shared();
    auto facts = home_facts(shared);
    if (!facts) {
        // The getting-ready preview shows its figures from the first frame, also over a
        // data folder that holds no version yet.
        std::optional<Element> memory;
        // Built here because the overview, which otherwise shows the memory card, isn't drawn on
        // this page.
        if (window) memory = memory_card(reads, link, *window);
        auto page = no_version_page(reads, link, std::move(memory));
        // Outside the preview the page is complete at this point. In the preview the progress
        // block is added with an empty Minecraft version, as there are no facts to take one from.
        if (!reads.first_run.preview.getting_ready) return page;
        if (auto block = preparing_block(reads, link, {})) page = std::move(page).child(std::move(*block));
        return page;
    }
    auto page = div().id("home").flex_col().gap(20).w_full();
    if (shared.palette.glass) {
        std::optional<Element> invite;
        // The flag turns true at a viewport width of 1280: 1279 gives false, 1280 gives true.
        // Without a window there is no invite field, and the body receives an empty optional.
        if (window) invite = glass_home::invite_code(reads.home, link.home, facts->version, shared.viewport_width >= 1280, *window);
        std::optional<Element> badge;
        if (auto const* entry = home::selected_entry(shared)) badge = instances_page::instance_badge(reads.views, *entry, 56);
        page = std::move(page).child(glass_home::body(reads.home, link.home, facts->version, facts->ready, facts->prepared,
                                                      std::move(badge), std::move(invite), window));
    } else {
        page = std::move(page).child(blocks_header(reads, link, *facts));
    }
    // Sits between the header and the overview in both looks, so progress shows above the long
    // list of rows.
    if (auto block = preparing_block(reads, link, facts->minecraft_version)) page = std::move(page).child(std::move(*block));
    // The caller can leave the overview out; the header, progress and notices don't depend on it.
    if (!shared.palette.glass && with_overview) page = std::move(page).child(home_overview(reads, link, window));
    if (auto notice = prepare_notice_panel(reads, link)) page = std::move(page).child(std::move(*notice));
    return std::move(page).child(home_notices(reads, link));
}

}  // namespace

// The dialog values are read at the moment of the call and don't follow later changes, so the
// parts are built afresh for each use, as both callers do.
MemoryCardParts memory_card_parts(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home) {
    return {.shared = parts.shared,
            .home = home,
            .fields = parts.fields,
            .dialog_open = parts.form.read().has_value(),
            .dialog_memory_for = parts.instances_state.read().memory_shown_for,
            .instances_written = parts.instances_written};
}

void prepare_overview(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home,
                      ui::Window const* window) {
    auto const& shared = parts.shared;
    if (shared.palette.glass) return;
    // The same lookup as in instance_section, fallback included, so the panels are checked against
    // the instance whose row will be drawn.
    auto const* entry = home::find_instance_entry(shared.instances, shared.settings.instance.value_or(std::string(instances::k_main_id)));
    // A panel loaded for an instance no longer selected closes; so does an export page.
    auto const& sheet = parts.sheet.read();
    // Also closes the panel when no instance is found, which is why it stands before the early
    // return. Example: a panel loaded for "a" with "b" selected is dropped, so its commands can't
    // be shown or saved under "b".
    if (sheet.launch_panel && (!entry || sheet.launch_panel->instance != entry->id)) {
        parts.sheet.update([](instance_form::SheetState& state) { state.launch_panel.reset(); });
    }
    if (!entry) return;
    // Runs on each call while the export page is open, handing over the current records so the
    // page can be checked against the selected instance.
    if (sheet.export_state) {
        parts.sheet.update([&](instance_form::SheetState& state) { instances_page::export_page_current(shared, state); });
    }
    // Settles memory only when there are facts to show. The case without a version is handled in
    // prepare_home, which returns before it gets here.
    if (window && home_facts(shared)) settle_memory_setting(memory_card_parts(parts, home), *window);
}

void prepare_home(instances_page::InstancesParts parts, ui::Entity<home_state::HomePage>& home,
                  ui::Window const* window, bool with_overview) {
    // The no-version page shows the memory card in either look and whatever with_overview says, so
    // its state is settled here before those are looked at.
    if (!home_facts(parts.shared)) {
        if (window) settle_memory_setting(memory_card_parts(parts, home), *window);
        return;
    }
    // The glass test is repeated in prepare_overview, which can also be called directly.
    if (!parts.shared.palette.glass && with_overview) prepare_overview(parts, home, window);
}

Element render_home(PlayPageReads const& reads, PlayPageLink const& link, ui::Window* window, bool with_overview) {
    auto page = home_page_body(reads, link, window, with_overview);
    if (reads.shared().palette.glass) return page;
    // Added outside home_page_body, so the no-version page, which returns early there, gets the
    // same distance from the bar as the full one.
    return std::move(page).pt(k_blocks_home_top);
}

}  // namespace varneth::blocks_play
