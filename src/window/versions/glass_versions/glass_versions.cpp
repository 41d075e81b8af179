/*
 * Builds the Versions page in the glass or the blocks look, as the palette says. render_versions
 * asks for the installed sizes, then passes the view and a size lookup to one of two page
 * builders. Both lay out the sponsor panel, the total size beside the import control, import
 * notices and the groups of local builds, and end with the release list or a notice in its place.
 * Release rows are built through a virtual list while the view is still valid. Most state is only
 * read here: handlers made by asking call the window, then request a redraw.
 */
#include "window/versions/glass_versions/glass_versions.hpp"

#include "ui/virtual_list.hpp"
#include "content/native_projects/build_ids.hpp"
#include "game/releases/launcher_links.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/versions/blocks_versions/blocks_versions.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/instances/instance_form/instance_form.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "window/root/launcher/fetch_failure.hpp"

namespace varneth::glass_versions {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// A click that asks the window: its answer, then a frame.
template <class Ask>
auto asking(VersionsLinks const& links, Ask ask) {
    // The handler keeps copies of the window links and the redraw call, because it can outlive the
    // view it was made from. The question goes first, so that the frame drawn next can show its
    // effect.
    return [window = links.window, redraw = links.rows.context.redraw, ask](ui::ClickEvent const&, ui::EventContext&) {
        ask(window);
        redraw();
    };
}

// The import control: the button, or while an import runs a moving bar.
Element import_control(VersionsView const& view) {
    auto const& palette = view.shared.palette;
    // The button is gone while an import runs, so a second one can't be started from here. The bar
    // has no progress value because the view only says that an import is running.
    if (view.importing) {
        auto label = palette.glass
                         ? glass_ui::text(tr("Importing\u2026"), 13, FontWeight::Normal, 0.55f)
                         : widgets::type_text("micro").text_color(palette.text_muted.rgba()).child(ui::text(tr("Importing\u2026")));
        return div().id("import-busy").flex_row().items_center().gap(10).w(180)
            .child(widgets::progress_bar(std::nullopt, palette))
            .child(std::move(label));
    }
    // The click only passes the request on. The question about trust is drawn by import_notices,
    // from the page's state.
    auto ask = asking(view.links, [](VersionsWindow const& window) { window.ask_build_import(); });
    return widgets::secondary_action("import-build", tr("Import a game build\u2026"), palette).on_click(std::move(ask));
}

// Under the import control: the question whether the user trusts the unsigned program,
// and the last import's failure.
std::optional<Element> import_notices(VersionsView const& view) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto out = div().id("import-notices").flex_col().gap(10);
    bool any = false;
    if (auto const& question = page.build_import_question) {
        // The question comes in two forms. With a file already known, the text names it by its
        // file name alone, without the folders; without one, it speaks of imported builds in
        // general.
        auto text = question->file
                        ? i18n::tr_with("{file} is an unsigned game build: Varneth can't check where it came from. Import it "
                                        "only if you trust it.",
                                        {{"file", question->file->filename().string()}})
                        : tr("An imported build is unsigned: Varneth can't check where it came from. Import one only if you "
                             "trust it.");
        // The label says what comes next: a known file is imported, otherwise the user still has
        // to choose one. Both forms send the same answer, true, and Cancel sends false.
        auto yes = question->file ? i18n::tr_key("I trust it: import it") : i18n::tr_key("I trust it: choose the file\u2026");
        out = std::move(out).child(
            div().id("import-question").flex_col().gap(10)
                .child(widgets::info_box(std::move(text), palette))
                .child(div().flex_row().gap(8)
                           .child(widgets::button("import-build-trust", yes, widgets::ButtonKind::Primary, palette)
                                      .on_click(asking(view.links, [](VersionsWindow const& window) { window.answer_build_import(true); })))
                           .child(widgets::button("import-build-cancel", "Cancel", widgets::ButtonKind::Ghost, palette)
                                      .on_click(asking(view.links, [](VersionsWindow const& window) { window.answer_build_import(false); })))));
        any = true;
    }
    // Checked apart from the question, so the failure of an earlier import can stand below a new
    // question.
    if (page.import_error) {
        out = std::move(out).child(widgets::info_box(*page.import_error, palette).id("import-error"));
        if (!page.import_error_details.empty()) {
            out = std::move(out).child(widgets::details_line(page.import_error_details, palette));
        }
        any = true;
    }
    // An empty column would still take up a gap on the page, so nothing is returned when neither
    // part was added.
    if (!any) return std::nullopt;
    return out;
}

// The sponsor panel, while the launcher's links name a sponsor page it may open.
std::optional<Element> sponsor_panel(shared_state::Shared const& shared) {
    // Until the fetched links arrive, the built-in ones (read once: they never change).
    static releases::Links const built_in = releases::launcher_links();
    // The address is copied out, so the click handler below doesn't depend on the shared links,
    // which may be replaced later.
    auto url = (shared.links ? *shared.links : built_in).sponsor;
    if (!url.starts_with("https://") || url.size() <= 8) return std::nullopt;
    auto const& palette = shared.palette;
    auto open = [url](ui::ClickEvent const&, ui::EventContext& c) {
        // A link that can't be opened is reported in a toast, since nothing else on the page would
        // change to tell the user.
        if (auto opened = desktop::open_link(url); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), c.window().now());
    };
    auto text = palette.glass
                    ? div().flex_col().gap(4)
                          .child(glass_ui::text(tr("Support the work below"), 16, FontWeight::Semibold, 1))
                          .child(glass_ui::text(tr("Varneth is built in the open. Sponsors fund the next release."), 14,
                                                FontWeight::Normal, 0.7f))
                    : div().flex_col().gap(4)
                          .child(widgets::type_text("heading").text_color(palette.text.rgba()).child(ui::text(tr("Support the work below"))))
                          .child(widgets::type_text("ui").text_color(palette.text_muted.rgba())
                                     .child(ui::text(tr("Varneth is built in the open. Sponsors fund the next release."))));
    auto button = widgets::secondary_action("sponsor", tr("Sponsor"), palette);
    auto row = div().flex_row().items_center().justify_between().gap(16).child(std::move(text)).child(std::move(button).on_click(open));
    // The glass panel brings its own bottom margin because the glass page sets no gap between its
    // children. The blocks page does, so the panel below has none.
    if (palette.glass) return scenery::glass::panel(20).id("versions-sponsor").relative().p(24).mb(24).child(std::move(row));
    return blocks::panel(palette).id("versions-sponsor").child(std::move(row).p(24));
}

Element list_notice(VersionsLinks const& links, std::string text, bool retry, palette::Palette const& palette,
                    std::string facts = {}) {
    auto column = div().relative().flex_col().items_start().gap(12)
                      .child(glass_ui::text(std::move(text), 14, FontWeight::Normal, 0.6f).id("versions-notice"));
    if (!facts.empty()) column = std::move(column).child(widgets::details_line(std::move(facts), palette));
    if (retry) {
        column = std::move(column).child(widgets::button("retry", "Try again", widgets::ButtonKind::Secondary, palette)
                                             .on_click(asking(links, [](VersionsWindow const& window) { window.retry_release_list(); })));
    }
    return scenery::glass::panel(20).relative().p(20).child(std::move(column));
}

// The releases built wherever they are in the list: the one installing, the one whose
// install failed (it offers "Try again"), the one asking whether to remove it, and those
// being removed.
std::vector<std::size_t> kept_releases(VersionsView const& view) {
    auto const& shared = view.shared;
    auto const& operations = view.operations;
    std::vector<std::size_t> out;
    // Gives positions in shared.releases, in rising order and each once, even when several reasons
    // hold. With the first release installing and the fourth asking for confirmation, the result
    // is {0, 3}. It is worked out anew for each page built, so positions follow the list when it
    // changes.
    for (std::size_t i = 0; i < shared.releases.size(); ++i) {
        auto const& tag = shared.releases[i].tag;
        bool kept = (operations.running() && *operations.running() == tag) ||
                    (shared.install_error && shared.install_error->tag == tag) || view.page.remove_confirm_tag == tag ||
                    operations.removing(tag);
        if (kept) out.push_back(i);
    }
    return out;
}

Element glass_page(VersionsView const& view, SizeOf const& size_of) {
    auto const& versions = view.page;
    auto const& shared = view.shared;
    auto const& palette = shared.palette;
    auto header = glass_ui::page_header(tr("Versions"),
                                        tr("Varneth's Nightly builds, newest first. Your worlds live in the game folder, "
                                           "so removing a version never touches them."));
    // While the setting has no stored value, the toggle shows as on.
    auto automatic = div().flex_row().items_center().gap(12)
                         .child(glass_ui::text(tr("Install new versions automatically"), 14, FontWeight::Normal, 0.85f))
                         .child(widgets::toggle("versions-auto-install", shared.settings.install_new_versions.value_or(true), palette)
                                    .on_click(asking(view.links, [](VersionsWindow const& window) {
                                        window.toggle_install_new_versions();
                                    })));
    // At 1200 or wider the heading and the toggle share a row; at 1199 they stack.
    bool wide = shared.viewport_width >= 1200;
    auto top = wide ? div().flex_row().justify_between().items_end().gap(20) : div().flex_col().items_start().gap(16);
    auto page = div().id("versions").flex_col().w_full().pt(24)
                    .child(std::move(top).mb(28).child(std::move(header)).child(std::move(automatic)));
    // Takes an optional group so that empty ones leave no trace, not even a gap.
    auto add = [&](std::optional<Element> group) {
        if (group) page = std::move(page).child(std::move(*group));
    };
    add(sponsor_panel(shared));
    // The size sentence is empty when nothing is counted, but its element stays as the first
    // child, which keeps the import control at the right end of the row.
    page = std::move(page).child(div().flex_row().items_center().justify_between().gap(16).mb(10)
                                     .child(glass_ui::text(size_sentence(home_state::installed_total(versions, shared.installed_versions)), 13, FontWeight::Normal, 0.55f)
                                                .id("versions-size"))
                                     .child(import_control(view)));
    // The margin is added only when there are notices, so their absence leaves no blank space.
    if (auto notices = import_notices(view)) add(std::move(*notices).mb(10));
    add(installed_group(view, "Native mod builds", native_projects::is_native_build_id, std::nullopt, size_of));
    add(installed_group(view, "Imported builds", native_projects::is_imported_build_id,
                    tr("Unsigned: you picked these programs yourself, and Varneth can't check where they came from. "
                       "Updates never replace them."),
                    size_of));
    // While the list is loading, every installed release would look absent from it, so the group
    // waits. With v1 and v2 installed and a loaded list of v2 and v3, only v1 belongs here. After
    // a failure the tag list stays empty and both do, as no release rows are drawn that could
    // offer them.
    if (versions.release_list_state != home_state::ReleaseList::Waiting) {
        std::vector<std::string> release_tags;
        if (versions.release_list_state == home_state::ReleaseList::Loaded) {
            for (auto const& r : shared.releases) release_tags.push_back(r.tag);
        }
        auto here = [release_tags](std::string const& tag) { return keep_installed_here(tag, release_tags); };
        add(installed_group(view, "Installed here", here,
                        tr("Not in Varneth's version list right now. You can still play or remove them."), size_of));
    }
    if (versions.release_list_state == home_state::ReleaseList::Waiting) return std::move(page).child(list_notice(view.links, tr("Loading versions\u2026"), false, palette));
    if (versions.release_list_state == home_state::ReleaseList::Failed) {
        return std::move(page).child(list_notice(view.links, failed_list_text(versions.release_error), true, palette,
                                                 launcher::fetch_failure_details(versions.release_error)));
    }
    // Reached only after the Waiting and Failed cases have returned, so an empty list here isn't
    // one still on its way.
    if (shared.releases.empty()) {
        return std::move(page).child(list_notice(view.links, tr("Varneth's version list came back empty."), true, palette));
    }
    // The rows are built inside this call, while the frame's state stands still.
    auto row = [&view, &size_of](std::size_t i) {
        auto const& releases = view.shared.releases;
        // Guards the index, giving an empty element instead of reading past the end of the
        // releases.
        if (i >= releases.size()) return div();
        auto const& release = releases[i];
        auto name = release_name(release);
        // A release without a usable title falls back to the name made from its tag. The list is
        // newest first, so i == 0 marks the newest release, both for the line and for its notes.
        auto line = version_line(view, release.tag, name.empty() ? home::version_name(release.tag) : std::move(name),
                                 format_date_time(release.date, release.time), i == 0, size_of, release_actions(view, release));
        if (auto notes = whats_new(view, release, i == 0)) line = std::move(line).child(std::move(*notes));
        // The first release stands alone above the heading. A list of one has no index 1, so
        // "Older versions" doesn't appear.
        if (i != 1) return line;
        // The heading goes with the second row, so that it comes and goes with it.
        return div().flex_col().gap(10).child(glass_ui::text(tr("Older versions"), 13, FontWeight::Normal, 0.55f)).child(std::move(line));
    };
    // The list's state is kept in the page and so lasts from frame to frame, and it works with the
    // scroll position of the page's content. The row function borrows view and size_of, so it must
    // not be kept beyond this call.
    auto list = ui::virtual_list(versions.releases_list, view.nav.content_scroll, shared.releases.size(), kept_releases(view), row, 10);
    return std::move(page).child(div().id("release-list").flex_col().child(std::move(list)));
}

// Follows the order of glass_page, but without the automatic install toggle and the "Installed
// here" group. Spacing comes from the column's gap, so the parts need no margins of their own.
Element blocks_page(VersionsView const& view, SizeOf const& size_of) {
    auto const& versions = view.page;
    auto const& shared = view.shared;
    auto const& palette = shared.palette;
    auto page = div().id("versions").flex_col().gap(32).w_full()
                    .child(widgets::page_header(i18n::tr_key("Versions"), i18n::tr_key("Builds from GitHub. Each one installs into its own folder."), palette));
    auto add = [&](std::optional<Element> group) {
        if (group) page = std::move(page).child(std::move(*group));
    };
    add(sponsor_panel(shared));
    page = std::move(page).child(div().flex_row().items_center().justify_between().gap(16)
                                     .child(widgets::type_text("ui").id("versions-size").text_color(palette.text_muted.rgba())
                                                .child(ui::text(size_sentence(home_state::installed_total(versions, shared.installed_versions)))))
                                     .child(import_control(view)));
    add(import_notices(view));
    // Kept in a local because the controls callback below refers to it while the list builds its
    // rows; a temporary would be gone by then.
    auto rows = view.rows();
    add(blocks_versions::installed_group(rows, "Native mod builds", native_projects::is_native_build_id, std::nullopt, size_of));
    add(blocks_versions::installed_group(rows, "Imported builds", native_projects::is_imported_build_id,
                                         tr("Unsigned: you picked these programs yourself, and Varneth can't check where "
                                            "they came from. Updates never replace them."),
                                         size_of));
    if (versions.release_list_state == home_state::ReleaseList::Waiting) return std::move(page).child(widgets::notice(tr("Loading releases\u2026"), palette));
    if (versions.release_list_state == home_state::ReleaseList::Failed) {
        // The button stands in the notice, under its sentence and the facts behind it, as
        // wide as its label.
        auto notice = widgets::notice(i18n::tr_with("Couldn't load releases. {error}",
                                                    {{"error", launcher::fetch_failure_text(versions.release_error)}}),
                                      palette);
        // The facts are added only when the failure has some, so the button otherwise follows the
        // sentence directly.
        if (auto facts = launcher::fetch_failure_details(versions.release_error); !facts.empty()) {
            notice = std::move(notice).child(widgets::page_note(widgets::details_line(std::move(facts), palette), palette));
        }
        return std::move(page).child(std::move(notice).child(
            widgets::button("retry", "Try again", widgets::ButtonKind::Secondary, palette)
                .on_click(asking(view.links, [](VersionsWindow const& window) { window.retry_release_list(); }))));
    }
    // Unlike the glass page, this one offers no retry for an empty list.
    if (shared.releases.empty()) return std::move(page).child(widgets::notice(tr("No releases yet."), palette));
    // Both parts are needed: a release's line shows its size on disk only when its tag is among
    // the installed ones, so a size alone isn't enough.
    blocks_versions::SizeTable sizes;
    sizes.installed = shared.installed_versions;
    sizes.sizes = versions.version_sizes;
    blocks_versions::ListContext context{shared.releases, rows, sizes, palette, {}, {}};
    // An installed release gets the same Use and Remove buttons as the rows of the local groups,
    // including the two-press removal. Both callbacks hold references into this call, which is
    // enough because the rows are built before it returns.
    context.installed_controls = [&rows](std::string const& tag) { return blocks_versions::version_actions(rows, tag); };
    context.patch_notes = [&view](ReleaseRecord const& release) { return patch_notes(view, release); };
    // The rows are built inside this call, while the frame's state stands still.
    auto list = ui::virtual_list(versions.releases_list, view.nav.content_scroll, shared.releases.size(), kept_releases(view),
                                 [&context](std::size_t i) {
                                     return i < context.releases.size() ? blocks_versions::render(context, i) : div();
                                 },
                                 8);
    return std::move(page).child(div().id("release-list").flex_col().child(std::move(list)));
}

}  // namespace

// Native and imported builds have groups of their own, so they are turned away first and never
// appear twice. Otherwise a tag stays if the list lacks it: "v1" is kept against {"v2"}, dropped
// against {"v1"}, and kept when the list is empty.
bool keep_installed_here(std::string const& tag, std::span<std::string const> release_tags) {
    if (native_projects::is_native_build_id(tag) || native_projects::is_imported_build_id(tag)) return false;
    return std::find(release_tags.begin(), release_tags.end(), tag) == release_tags.end();
}

// The glass counterpart of the blocks look's group, choosing its tags through the same
// home::group_tags. It returns nothing when no tag passes. The message must arrive translated,
// while the title is translated here.
std::optional<Element> installed_group(VersionsView const& view, std::string_view title,
                                       std::function<bool(std::string const&)> const& keep,
                                       std::optional<std::string> const& message, SizeOf const& size_of) {
    auto tags = home::group_tags(view.shared, view.operations, keep);
    if (tags.empty()) return std::nullopt;
    auto group = div().flex_col().gap(10).mb(24).child(glass_ui::section_label(tr(title)));
    if (message) group = std::move(group).child(widgets::info_box(*message, view.shared.palette));
    for (auto const& tag : tags) {
        std::string detail;
        for (auto const& part : home::build_details(tag, true)) detail += (detail.empty() ? "" : " \u00B7 ") + part;
        bool removing = view.operations.removing(tag);
        // A version being removed shows a busy row instead of its actions, so it can't be used or
        // removed again meanwhile.
        auto actions = removing ? busy_row(view, std::nullopt, tr("Removing\u2026")) : version_actions(view, tag);
        // Passes false where the release rows pass i == 0: a local build is never marked as the
        // newest release.
        group = std::move(group).child(version_line(view, tag, home::version_name(tag), detail, false, size_of, std::move(actions)));
    }
    return group;
}

// A total of zero gives an empty text, so the page doesn't claim that versions use 0 MB.
std::string size_sentence(std::uint64_t total) {
    if (total == 0) return {};
    return i18n::tr_with("Installed versions use {size}.", {{"size", widgets::megabytes(total)}});
}

// Being offline gets a plain sentence without the error in it; the glass page shows the technical
// details on a line of their own. Other failures carry their text inside the sentence.
std::string failed_list_text(home_state::FetchFailure const& failure) {
    if (launcher::fetch_failure_offline(failure)) {
        return std::string(tr("Varneth couldn't reach the internet. Check your connection, then try again."));
    }
    return i18n::tr_with("Couldn't load Varneth's versions. {error}", {{"error", launcher::fetch_failure_text(failure)}});
}

// Drops what stands before the first colon and space, so "Varneth: Autumn" becomes "Autumn". The
// result can be empty, which glass_page checks before using it.
std::string release_name(ReleaseRecord const& release) { return std::string(blocks_versions::title_of(release.title)); }

// A release without a time shows its day alone. The time is put in as it stands and labelled UTC,
// with no conversion to the user's zone.
std::string format_date_time(std::string const& date, std::string const& time) {
    auto day = instance_form::format_month_day(date);
    if (time.empty()) return day;
    return i18n::tr_with("{day}, {time} UTC", {{"day", day}, {"time", time}});
}

Element render_versions(VersionsView const& view) {
    home::ask_version_sizes(view.shared, view.page, view.links.rows.page, view.links.rows.context);
    // Borrows the view, so it is good only while this page is being built and must not be captured
    // by a click handler. The installed versions are passed along with the tag, so the lookup can
    // take into account what is installed now.
    SizeOf size_of = [&view](std::string const& tag) {
        return home_state::installed_size_of(view.page, view.shared.installed_versions, tag);
    };
    return view.shared.palette.glass ? glass_page(view, size_of) : blocks_page(view, size_of);
}

}  // namespace varneth::glass_versions
