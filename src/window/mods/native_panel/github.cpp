// The GitHub section of the Mods page: the link field and add button, the flow card
// (asking, review with the trust button, the pick of a bundle's mods), the notice, and
// the rows of the native mods folder: those installed from GitHub with their update
// check and source, the local files with theirs, each with its switch, permission and
// two-press removal. What a click does is the window's (`NativeWindow`): resolving,
// downloading and installing run off the UI thread and answer through the section's
// channel.
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "base/text.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/notices.hpp"
#include "mod_package/files/package_picks.hpp"
#include "mod_package/files/package_roots.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::native_panel {

namespace github = mod_browser::github;
namespace flow = launcher::github_flow;
using ui::div;
using ui::Element;

namespace {

using parts::on;
using parts::tr;

// Code-host addresses reach the desktop opener as one argument, never through a shell.
void open(std::string const& address, ui::EventContext& c) {
    if (auto opened = desktop::open_link(address); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), c.window().now());
}


bool working(launcher::GithubSection const& section) { return std::holds_alternative<flow::Working>(section.flow); }


std::string source_address(github::GitHubSource const& source) {
    return github::github_source_label(source, github::CodeHostPlace::standard().host.web);
}

Element caption(std::string text, palette::Palette const& palette) {
    return widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text)).id("text"));
}

Element flow_card(palette::Palette const& palette, launcher::GithubSection const& section, NativeWindow const& window) {
    auto const& state = section.flow;
    if (auto const* asking = std::get_if<flow::Working>(&state)) return caption(asking->status, palette).id("github-working");
    if (auto const* choose = std::get_if<flow::Choose>(&state)) {
        auto buttons = div().flex_row().flex_wrap().gap(8);
        for (std::size_t i = 0; i < choose->bundles.size(); ++i) {
            auto const& bundle = choose->bundles[i];
            buttons = std::move(buttons).child(
                widgets::button(fmt::format("github-pick-{}", i), bundle.id + " " + bundle.version,
                                widgets::ButtonKind::Secondary, palette)
                    .on_click(on([pick = window.pick, source = choose->source, bundles = choose->bundles, id = bundle.id] {
                        pick(source, bundles, id);
                    })));
        }
        buttons = std::move(buttons).child(
            widgets::button("github-pick-all", "Install all", widgets::ButtonKind::Primary, palette)
                .on_click(on([pick = window.pick, source = choose->source, bundles = choose->bundles] {
                    pick(source, bundles, std::nullopt);
                })));
        auto name = github::source_repo_label(choose->source);
        return blocks::panel(palette).id("github-choose").flex_col().gap(10).text_size(14)
            .child(ui::text(i18n::tr_with("{name} holds {count} mods. Install which?",
                                          {{"name", name}, {"count", std::to_string(choose->bundles.size())}})))
            .child(std::move(buttons));
    }
    if (auto const* review = std::get_if<flow::Review>(&state)) {
        auto const& source = review->source;
        auto sentence = source.asset ? i18n::tr_with("The release file {file} ({source}).",
                                                     {{"file", source.asset->name}, {"source", github::origin_display(source)}})
                                     : i18n::tr_with("The source at commit {commit}.", {{"commit", source.commit}});
        auto address = source_address(source);
        return blocks::panel(palette).id("github-review").flex_col().gap(10).text_size(14)
            .child(widgets::label(tr("Not reviewed by the Varneth registry")))
            .child(ui::text(sentence).id("github-revision"))
            .child(ui::text(tr("Native mods run with full access to this computer. Read the source before you install it.")))
            .child(caption(address, palette).font_family("Geist Mono"))
            .child(div().flex_row().flex_wrap().gap(8)
                       .child(widgets::button("github-source", "Open the source", widgets::ButtonKind::Secondary, palette)
                                  .on_click([address](ui::ClickEvent const&, ui::EventContext& c) { open(address, c); }))
                       .child(widgets::button("github-trust", "I read it and trust it: install", widgets::ButtonKind::Primary, palette)
                                  .on_click(on([trust = window.trust, source] { trust(source); })))
                       .child(widgets::button("github-cancel", "Cancel", widgets::ButtonKind::Ghost, palette)
                                  .on_click(on(window.cancel))));
    }
    return div();
}


// A package path as one step of an element id: the id path has its own slashes.
std::string path_id(std::string path) {
    std::ranges::replace(path, '/', ':');
    return path;
}

// The row's own controls after its GitHub ones: its switch, what it is, the permission
// it waits for and its two-press removal.
Element mod_row_controls(GithubReads const& reads, native_mods::ModRow const& row, bool busy, NativeWindow const& window) {
    auto const& palette = reads.panel.shared.palette;
    busy = busy || working(reads.section);
    auto controls = row.origin ? github_row_controls(palette, reads.section, *row.origin, busy, window)
                               : div().flex_row().items_center().gap(8);
    auto home = reads.home;
    auto const& key = row.key;
    bool enabled = mod_package::files::read_mods_list(home, key);
    bool in_question = mod_in_worlds_question(reads.panel, key);
    bool native = mod_package::files::is_native_mods_entry(row.path);
    if (row.active) {
        auto toggle = widgets::toggle("native-switch-" + key, enabled, palette);
        if (in_question) {
            toggle = std::move(toggle).opacity(0.4F).no_tab_stop().tooltip(glass_ui::Tip{tr("Choose what to do about your worlds first")});
        } else {
            toggle = std::move(toggle).on_click(on([switch_mod = window.switch_mod, key, home, enabled] { switch_mod(key, home, !enabled); }));
        }
        controls = std::move(controls).child(std::move(toggle));
    }
    if (native) controls = std::move(controls).child(blocks::badge(tr("NATIVE"), palette.ink_muted().rgba(), palette).id("native-" + key));
    if (native && row.active && !reads.panel.shared.settings.native_mods_allowed_at) {
        controls = std::move(controls)
                       .child(blocks::badge(tr("Needs permission"), palette.ink_muted().rgba(), palette).id("needs-permission-" + key))
                       .child(widgets::button("native-allow-" + key, tr("Allow native mods"), widgets::ButtonKind::Secondary, palette)
                                  .on_click(on([allow = window.allow_mod, key, home] { allow(key, home, false); })));
    }
    // A GitHub install goes with its origin record; a local file through the Mods page's
    // own removal, under the install lock, which knows only the files it listed.
    auto const& mods = reads.mods;
    bool armed = row.origin ? reads.section.remove_armed == key : mods.armed_removal == "native:" + row.path;
    auto remove = widgets::button("native-remove-" + row.path, armed ? "Remove for good" : "Remove", widgets::ButtonKind::Ghost, palette);
    if (armed) remove = std::move(remove).text_color(palette.accent.rgba());
    if (in_question) {
        // The open worlds question decides about this mod first.
        remove = std::move(remove).opacity(0.4F).tooltip(glass_ui::Tip{tr("Choose what to do about your worlds first")});
    } else if (busy || (!row.origin && (mods.installing_id || mods.removing))) {
        remove = std::move(remove).opacity(0.4F);
    } else if (row.origin) {
        remove = std::move(remove).on_click(on([remove_github = window.remove_github, key] { remove_github(key); }));
    } else {
        remove = std::move(remove).on_click(on([remove_local = window.remove_local, path = row.path] { remove_local(path); }));
    }
    return std::move(controls).child(std::move(remove));
}

// The blocks look's whole row: the mod's tile, its key, where it came from (or what is
// wrong with it) and its controls.
Element mod_row_blocks(GithubReads const& reads, native_mods::ModRow const& row, bool busy, NativeWindow const& window) {
    auto const& palette = reads.panel.shared.palette;
    std::string description;
    if (auto note = native_mods::legacy_package_note(row)) {
        description = std::move(*note);
    } else if (!row.origin) {
        description = i18n::tr_with("Local file · {file}", {{"file", row.path}});
    } else {
        description = i18n::tr_with("from GitHub: {source}", {{"source", github::github_pin_display(*row.origin)}});
    }
    // Rows are named by their file: two files may carry one mod id.
    return widgets::setting_row(blocks::icon_tile(nullptr, row.key, palette, 40), row.key, std::move(description),
                                mod_row_controls(reads, row, busy, window), palette)
        .id("github-row-" + path_id(row.path));
}

// The packages of the native mods folder: those installed from GitHub by their origin
// records, then the local files the Mods page listed for this same folder (the browser's
// own installs and GitHub's files excepted).
std::vector<native_mods::ModRow> native_mod_rows(GithubReads const& reads) {
    auto const& home = reads.home;
    std::vector<native_mods::ModRow> rows;
    for (auto& origin : github::list_native_origins(home)) {
        native_mods::ModRow row;
        row.path = "varneth-native-mods/" + origin.id + ".vmod";
        row.key = origin.id;
        row.origin = std::move(origin);
        rows.push_back(std::move(row));
    }
    auto const& mods = reads.mods;
    if (!mods.target_home || mods.target_home->lexically_normal() != home.lexically_normal()) return rows;
    for (auto const& record : mods.native_records) {
        if (record.origin || !mod_package::files::is_native_mods_entry(record.key)) continue;
        rows.push_back(github::mod_row(record));
    }
    return rows;
}

Element installed_rows(GithubReads const& reads, NativeWindow const& window) {
    auto rows = div().id("github-rows").flex_col().gap(8);
    for (auto const& row : native_mod_rows(reads)) rows = std::move(rows).child(mod_row_blocks(reads, row, false, window));
    return rows;
}

}  // namespace


// The GitHub controls of a row installed from GitHub: the update it waits for, else the
// update check, and its source. The check and the update go on in the Mods page's
// GitHub section, which the click brings up when another page or kind is shown.
Element github_row_controls(palette::Palette const& palette, launcher::GithubSection const& section,
                            native_mods::Origin const& origin, bool busy, NativeWindow const& window) {
    busy = busy || working(section);
    auto key = origin.id;
    auto controls = div().flex_row().items_center().gap(8);
    if (auto update = section.updates.find(key); update != section.updates.end()) {
        controls = std::move(controls).child(
            widgets::button("github-update-" + key,
                            i18n::tr_with("Update to {version}", {{"version", github::origin_display(update->second)}}),
                            widgets::ButtonKind::Primary, palette)
                .on_click(on([review = window.review_update, source = update->second, key] { review(source, key); })));
    } else {
        auto check = widgets::button("github-check-" + key, "Check for updates", widgets::ButtonKind::Secondary, palette);
        if (busy) {
            check = std::move(check).opacity(0.4F);
        } else {
            check = std::move(check).on_click(on([check_updates = window.check_updates, origin] { check_updates(origin); }));
        }
        controls = std::move(controls).child(std::move(check));
    }
    auto address = github::github_source_label(origin, github::CodeHostPlace::standard().host.web);
    return std::move(controls).child(
        widgets::button("github-src-" + key, "Source", widgets::ButtonKind::Ghost, palette)
            .on_click([address](ui::ClickEvent const&, ui::EventContext& c) { open(address, c); }));
}


Element github_mods_page(GithubReads const& reads, NativeWindow const& window) {
    auto const& section = reads.section;
    auto const& palette = reads.panel.shared.palette;
    auto add = widgets::button("github-add", "Add from GitHub", widgets::ButtonKind::Secondary, palette);
    if (working(section)) {
        add = std::move(add).opacity(0.4F);
    } else {
        add = std::move(add).on_click(on(window.add_link));
    }
    auto field = div().id("github-link").w(460).h(40).border(2).px(12).gap(10).flex_row().items_center().overflow_hidden()
                     .text_size(14).bg(palette.well.rgba()).cursor(ui::Cursor::IBeam)
                     .border_color(section.link_focused ? palette.accent.rgba() : palette.border.rgba())
                     .track_focus(section.link_focus)
                     .on_click([focus = section.link_focus](ui::ClickEvent const&, ui::EventContext& c) { c.window().focus(focus); })
                     .on_key_down([link_key = window.link_key](ui::KeyDownEvent const& key, ui::EventContext& c) {
                         if (!link_key(key)) return;
                         c.stop_propagation();
                         c.window().refresh();
                     })
                     .on_text_input([link_text = window.link_text](ui::TextInputEvent const& typed, ui::EventContext& c) {
                         link_text(typed.text);
                         c.stop_propagation();
                         c.window().refresh();
                     })
                     .child(div().id("github-link-field").flex_1().min_w(0).overflow_hidden()
                                .child(line_edit::field(section.link, palette, section.link_focused, line_edit::SelectAllShown::No,
                                                        line_edit::Secret::No, tr("https://github.com/owner/repo"))));
    auto column = div().id("github-section").flex_col().gap(12)
                      .child(widgets::label(tr("Add a native mod from GitHub")))
                      .child(caption(tr("A link to a repository (its latest release), a release, a branch or tag, or a commit. "
                                        "The launcher installs one exact release file or commit, never a branch that moves."),
                                     palette))
                      .child(div().flex_row().items_center().flex_wrap().gap(12).child(std::move(field)).child(std::move(add)))
                      .child(flow_card(palette, section, window));
    if (section.notice) {
        if (section.notice->failure) {
            column = std::move(column).child(widgets::info_box(section.notice->text, palette).id("github-notice"));
            if (!section.notice->details.empty()) column = std::move(column).child(widgets::details_line(section.notice->details, palette));
        } else {
            column = std::move(column).child(blocks::panel(palette).id("github-notice").py(12).child(ui::text(section.notice->text)));
        }
    }
    return std::move(column).child(installed_rows(reads, window));
}

}  // namespace varneth::native_panel
