/*
 * Builds the Versions page in either of two looks, chosen by the palette once the installed
 * versions' sizes are measured. Both looks put the total size and the groups of installed builds
 * first, then let `release_list_state` decide the rest: 0 gives a loading notice, 2 a failure with
 * a retry, and otherwise the releases follow, or a notice that there are none. A size lookup is
 * handed down to the lines, and presses go through `home::click_handler`, which gives the handler
 * the launcher to change.
 */
#include "window/glass_versions/glass_versions.hpp"

#include "services/i18n/i18n.hpp"
#include "window/blocks_versions/blocks_versions.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/home/click.hpp"
#include "window/home/version_lines.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/widgets/notices.hpp"
#include "window/widgets/small_helpers.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::glass_versions {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// These prefixes sort the installed tags into groups. `glass_page` also excludes both from its
// "Installed here" group, so a tag doesn't turn up twice.
bool is_native_build(std::string const& tag) { return tag.starts_with("native-"); }
bool is_imported_build(std::string const& tag) { return tag.starts_with("imported-"); }

// An unset choice counts as on, so the first press on a fresh setting stores false. The press
// after it finds false, stores and saves true, and then queues an install at once; turning it off
// queues nothing.
void toggle_install_new_versions(Launcher& l) {
    bool on = l.settings.install_new_versions.value_or(true);
    l.settings.install_new_versions = !on;
    l.persist_settings();
    if (!on) l.queue_install();
}

// The import control: importing a game build is not reachable from here yet.
Element import_row(palette::Palette const& palette) {
    return widgets::type_text("ui").id("import-build").text_color(palette.text_muted.rgba())
        .child(ui::text(tr("Importing a game build isn't built yet.")));
}

Element list_notice(LauncherHandle const& handle, std::string text, bool retry, palette::Palette const& palette) {
    auto column = div().relative().flex_col().items_start().gap(12)
                      .child(glass_ui::text(std::move(text), 14, FontWeight::Normal, 0.6f).id("versions-notice"));
    // Retry is offered once a load has ended, in failure or with an empty list, and left out while
    // one is still running.
    if (retry) {
        column = std::move(column).child(widgets::button("retry", "Try again", widgets::ButtonKind::Secondary, palette)
                                             .on_click(home::click_handler(handle, [](Launcher& l) { l.refresh_releases(); })));
    }
    return scenery::glass::panel(20).relative().p(20).child(std::move(column));
}

// A glass group of installed builds: each a version line.
std::optional<Element> glass_group(Launcher const& launcher, LauncherHandle const& handle, std::string_view title,
                                   std::function<bool(std::string const&)> const& keep,
                                   std::optional<std::string> const& message, SizeOf const& size_of) {
    auto tags = home::group_tags(launcher, keep);
    // No matching build means no group at all, so the title and message don't stand over an empty
    // list.
    if (tags.empty()) return std::nullopt;
    auto group = div().flex_col().gap(10).mb(24).child(glass_ui::section_label(tr(title)));
    if (message) group = std::move(group).child(widgets::info_box(*message, launcher.palette));
    for (auto const& tag : tags) {
        std::string detail;
        // The dot goes in only once something stands before it: parts "a" and "b" give "a · b",
        // with no dot at either end.
        for (auto const& part : home::build_details(tag)) detail += (detail.empty() ? "" : " \u00B7 ") + part;
        // While a removal runs, a bar without a fraction takes the place of the buttons, so this
        // line offers no second removal of the same tag.
        bool removing = std::find(launcher.removing_tags.begin(), launcher.removing_tags.end(), tag) != launcher.removing_tags.end();
        auto actions = removing ? div().flex_row().items_center().gap(10).w(180)
                                      .child(widgets::progress_bar(std::nullopt, launcher.palette))
                                      .child(glass_ui::text(tr("Removing\u2026"), 13, FontWeight::Normal, 0.55f))
                                : version_actions(launcher, handle, tag);
        group = std::move(group).child(version_line(launcher, tag, home::version_name(tag), detail, false, size_of,
                                                    std::move(actions)));
    }
    return group;
}

Element glass_page(Launcher& launcher, LauncherHandle const& handle, SizeOf const& size_of) {
    auto const& palette = launcher.palette;
    auto header = glass_ui::page_header(tr("Versions"),
                                        tr("Varneth's Nightly builds, newest first. Your worlds live in the game folder, "
                                           "so removing a version never touches them."));
    // The switch reads an unset choice as on, the same default `toggle_install_new_versions` uses;
    // with different defaults the first press would seem to do nothing.
    auto automatic = div().flex_row().items_center().gap(12)
                         .child(glass_ui::text(tr("Install new versions automatically"), 14, FontWeight::Normal, 0.85f))
                         .child(widgets::toggle("versions-auto-install", launcher.settings.install_new_versions.value_or(true), palette)
                                    .on_click(home::click_handler(handle, toggle_install_new_versions)));
    // At 1200 the switch sits beside the header; at 1199 it drops below it.
    bool wide = launcher.viewport_width >= 1200;
    auto top = wide ? div().flex_row().justify_between().items_end().gap(20) : div().flex_col().items_start().gap(16);
    auto page = div().id("versions").flex_col().w_full().pt(24)
                    .child(std::move(top).mb(28).child(std::move(header)).child(std::move(automatic)))
                    .child(div().flex_row().items_center().justify_between().gap(16).mb(10)
                               .child(glass_ui::text(size_sentence(home::installed_total(launcher)), 13, FontWeight::Normal, 0.55f)
                                          .id("versions-size"))
                               .child(import_row(palette)));
    // The page is moved into `child` and assigned back, so it stays the one element being built; a
    // group that came back as none leaves it untouched.
    auto add = [&](std::optional<Element> group) {
        if (group) page = std::move(page).child(std::move(*group));
    };
    // The groups are added ahead of the returns below, so installed builds stay on the page while
    // the list is loading or after it failed.
    add(glass_group(launcher, handle, "Native mod builds", is_native_build, std::nullopt, size_of));
    add(glass_group(launcher, handle, "Imported builds", is_imported_build,
                    tr("Unsigned: you picked these programs yourself, and Varneth can't check where they came from. "
                       "Updates never replace them."),
                    size_of));
    // Which builds the list lacks is unknown until it has loaded or failed; without this test the
    // installed releases would sit in this group during loading.
    if (launcher.release_list_state != 0) {
        std::vector<std::string> release_tags;
        // After a failure (state 2) the tags stay empty, so every installed build that is neither
        // native nor imported lands in this group. With a loaded list holding v0.4.0, and both
        // v0.3.0 and v0.4.0 installed, just v0.3.0 does.
        if (launcher.release_list_state == 1) {
            for (auto const& r : launcher.releases) release_tags.push_back(r.tag);
        }
        auto here = [release_tags](std::string const& tag) {
            return !is_native_build(tag) && !is_imported_build(tag) &&
                   std::find(release_tags.begin(), release_tags.end(), tag) == release_tags.end();
        };
        add(glass_group(launcher, handle, "Installed here", here,
                        tr("Not in Varneth's version list right now. You can still play or remove them."), size_of));
    }
    if (launcher.release_list_state == 0) return std::move(page).child(list_notice(handle, tr("Loading versions\u2026"), false, palette));
    if (launcher.release_list_state == 2) {
        return std::move(page).child(list_notice(handle, failed_list_text(launcher.release_error), true, palette));
    }
    if (launcher.releases.empty()) {
        return std::move(page).child(list_notice(handle, tr("Varneth's version list came back empty."), true, palette));
    }
    auto list = div().id("release-list").flex_col().gap(10);
    // The first entry is passed on as the newest, for its line and for its What's new, so
    // `releases` must be ordered newest first.
    for (std::size_t i = 0; i < launcher.releases.size(); ++i) {
        auto const& release = launcher.releases[i];
        auto line = version_line(launcher, release.tag, home::version_name(release.tag), release.date, i == 0, size_of,
                                 release_actions(launcher, handle, release));
        if (auto notes = whats_new(launcher, handle, release, i == 0)) line = std::move(line).child(std::move(*notes));
        list = std::move(list).child(std::move(line));
    }
    return std::move(page).child(std::move(list));
}

// Lays out the same state through the `blocks_versions` parts: each release is drawn by `render`
// from its index and one shared context, where the glass look puts its lines together itself.
Element blocks_page(Launcher& launcher, LauncherHandle const& handle, SizeOf const& size_of) {
    auto const& palette = launcher.palette;
    auto page = div().id("versions").flex_col().gap(32).w_full()
                    .child(widgets::page_header("Versions", "Builds from GitHub. Each one installs into its own folder.", palette))
                    .child(div().flex_row().items_center().justify_between().gap(16)
                               .child(widgets::type_text("ui").id("versions-size").text_color(palette.text_muted.rgba())
                                          .child(ui::text(size_sentence(home::installed_total(launcher)))))
                               .child(import_row(palette)));
    auto add = [&](std::optional<Element> group) {
        if (group) page = std::move(page).child(std::move(*group));
    };
    add(blocks_versions::installed_group(launcher, handle, "Native mod builds", is_native_build, std::nullopt, size_of));
    add(blocks_versions::installed_group(launcher, handle, "Imported builds", is_imported_build,
                                         tr("Unsigned: you picked these programs yourself, and Varneth can't check where "
                                            "they came from. Updates never replace them."),
                                         size_of));
    if (launcher.release_list_state == 0) return std::move(page).child(widgets::notice(tr("Loading releases\u2026"), palette));
    if (launcher.release_list_state == 2) {
        return std::move(page).child(
            div().flex_col().gap(12)
                .child(widgets::notice(i18n::tr_with("Couldn't load releases. {error}", {{"error", launcher.release_error}}), palette))
                .child(widgets::button("retry", "Try again", widgets::ButtonKind::Secondary, palette)
                           .on_click(home::click_handler(handle, [](Launcher& l) { l.refresh_releases(); }))));
    }
    if (launcher.releases.empty()) return std::move(page).child(widgets::notice(tr("No releases yet."), palette));
    blocks_versions::SizeTable sizes;
    sizes.installed = launcher.installed_tags;
    sizes.sizes = launcher.version_sizes;
    blocks_versions::ListContext context{launcher.releases, launcher, handle, sizes, palette, {}, {}};
    // The callbacks keep `launcher` by reference and the handle as a copy, so they must not be
    // called after that launcher is gone.
    context.installed_controls = [&launcher, handle](std::string const& tag) {
        return blocks_versions::version_actions(launcher, handle, tag);
    };
    context.patch_notes = [&launcher, handle](ReleaseRecord const& release) { return patch_notes(launcher, handle, release); };
    auto list = div().id("release-list").flex_col().gap(8);
    for (std::size_t i = 0; i < launcher.releases.size(); ++i) list = std::move(list).child(blocks_versions::render(context, i));
    return std::move(page).child(std::move(list));
}

}  // namespace

// Empty for a total of 0, though both pages still place the text element with its id. 400,000
// bytes read as "under 1 MB".
std::string size_sentence(std::uint64_t total) {
    if (total == 0) return {};
    return i18n::tr_with("Installed versions use {size}.", {{"size", widgets::megabytes(total)}});
}

// Matches on the start of the error, so "No connection: timed out" gets the offline notice as
// well, while "HTTP 500" is put into the general sentence. The test is on the literal English
// prefix: rewording it where the error is made would lose the offline notice.
std::string failed_list_text(std::string const& error) {
    if (error.starts_with("No connection")) return widgets::offline_notice(error);
    return i18n::tr_with("Couldn't load Varneth's versions. {error}", {{"error", error}});
}

// Sizes are measured first, since both pages read the total and the size of each tag while they
// are built. `size_of` refers to the launcher rather than holding it, so it must not outlive it.
Element render_versions(Launcher& launcher, LauncherHandle const& handle) {
    home::measure_version_sizes(launcher);
    SizeOf size_of = [&launcher](std::string const& tag) { return home::installed_size_of(launcher, tag); };
    return launcher.palette.glass ? glass_page(launcher, handle, size_of) : blocks_page(launcher, handle, size_of);
}

}  // namespace varneth::glass_versions
