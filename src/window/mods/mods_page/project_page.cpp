// The project page of the mods page: the project's head with its verdict and install,
// its links, and the tabs with the description, the gallery and the versions.
#include <fmt/core.h>

#include <algorithm>

#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/markdown/markdown.hpp"
#include "window/mods/mods_page/pieces.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/look_controls.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::mods_page {

namespace {

using detail::act;
using detail::failure_sentence;
using detail::tr;
using mod_browser::sources::ProjectKind;
using mod_browser::sources::SourceVersion;
using mods_state::ProjectView;
using mods_state::Support;
using ui::div;
using ui::Element;
using ui::FontWeight;

// One run of text in the type style named by `token`. The inner text takes the fixed id "text", so
// a caller that needs to find the line sets its own id on the returned element.
Element type_line(std::string_view token, std::string content, ui::Rgba colour) {
    return widgets::type_text(token).text_color(colour).child(ui::text(std::move(content)).id("text"));
}

// The position of a name here is its tab number: tab_content switches on it and the select at the
// foot of the page hands it back as the chosen value. Reordering the names means changing both.
constexpr std::string_view k_tabs[] = {i18n::tr_key("Description"), i18n::tr_key("Gallery"), i18n::tr_key("Versions")};

// True while the details are still loading and after they failed, since nothing is known about the
// pictures then. Only loaded details with an empty gallery take the tab away.
bool gallery_offered(ProjectView const& view) {
    return !(view.details && *view.details && (*view.details)->gallery.empty());
}

// What stands beside the verdict, decided in order: a running install of this project, then an
// installed entry, then no control at all, then the button. The running install comes first, so a
// project that already has an entry still reads as installing while its install runs.
Element install_control(ModsReads const& reads, Link const& link, ProjectView const& view, Support support,
                        bool checking) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    auto const& project = view.project;
    if (mods.installing_id == project.id) {
        return type_line("ui", tr("Installing"), palette.accent.rgba()).id("mods-page-installing");
    }
    if (mods_state::installed_entry_of(mods, project)) {
        return type_line("ui", tr("Installed"), palette.ink_muted().rgba()).id("mods-page-installed");
    }
    // The caller adds the result to its row unconditionally, so "nothing to offer" is an empty
    // div. Until the check has finished there is no button, whatever the support says so far.
    if (support == Support::Blocked || checking) return div();
    auto button = widgets::button("mods-page-install", project.kind == ProjectKind::Modpack ? "Import" : "Install",
                                  widgets::ButtonKind::Primary, palette);
    // Another project's install, or a removal, is under way. The button stays in place but faded,
    // and it gets no click handler, so a second install can't be started from here.
    if (mods.installing_id || mods.removing) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    // The handler holds its own copy of the project, so it does not depend on the page's view
    // still being there when the click comes.
    return std::move(button).on_click(act(link, [project](ModsLink const& l) { l.window.install_item(project); }));
}

// A version's second line: its calendar date (none from a shorter or cut date), every
// loader, the newest four game versions newest first (the list runs oldest first), and
// the size of its primary file (else its first) in megabytes, joined with " · ".
std::string version_line(SourceVersion const& version) {
    auto const& published = version.date_published;
    // The date is cut after ten bytes, so "2024-05-01T10:00:00Z" gives "2024-05-01". With more
    // than ten bytes, the eleventh must not be a UTF-8 continuation byte (binary 10xxxxxx), or the
    // cut would split a character and leave invalid text.
    bool whole_date = published.size() == 10 ||
                      (published.size() > 10 && (static_cast<unsigned char>(published[10]) & 0xC0) != 0x80);
    std::string loaders;
    for (auto const& loader : version.loaders) loaders += (loaders.empty() ? "" : ", ") + loader;
    std::string games;
    auto const& listed = version.game_versions;
    // Walks back from the end of the list: with six entries it takes indices 5, 4, 3 and 2. The
    // bound by the list's size keeps the unsigned index from wrapping when there are fewer than
    // four, and an empty list gives an empty string.
    for (std::size_t back = 0; back < std::min<std::size_t>(4, listed.size()); ++back) {
        games += (games.empty() ? "" : ", ") + listed[listed.size() - 1 - back];
    }
    auto line = fmt::format("{} · {} · {}", whole_date ? published.substr(0, 10) : std::string(), loaders, games);
    // Without a file there is no size to tell, so the line ends at the game versions. Past this
    // point the list has at least one file, which the fallback to the first one relies on.
    if (version.files.empty()) return line;
    auto primary = std::find_if(version.files.begin(), version.files.end(), [](auto const& file) { return file.primary; });
    if (primary == version.files.end()) primary = version.files.begin();
    // Megabytes are decimal here: 2,500,000 bytes read as "2.5 MB".
    return line + fmt::format(" · {:.1f} MB", static_cast<double>(primary->size) / 1'000'000);
}

// A version of the project: its number over its line, as the look draws a row; a
// version that must not be installed says why under it.
Element version_row(ModsReads const& reads, ProjectKind kind, SourceVersion const& version) {
    auto const& palette = reads.shared.palette;
    std::optional<Element> badge;
    // The badge stays unset when version_support has no answer for this version, and the row is
    // then drawn without one.
    if (auto support = mods_state::version_support(reads.mods, kind, version)) {
        badge = widgets::label(tr(mods_state::support_word(*support))).id("mods-v-support").text_color(palette.ink_muted().rgba());
    }
    auto row = div().id("mods-v-" + version.id).flex_col().gap(2)
                   .child(widgets::list_row(version.version_number, version_line(version), std::move(badge), palette));
    // `blocked` holds the reason itself, so its presence both marks the version and supplies the
    // sentence.
    if (version.blocked) {
        row = std::move(row).child(type_line("caption", *version.blocked, palette.warning.rgba()));
    }
    return row;
}

// Shared by the description and the gallery, which both wait for the same details load.
constexpr std::string_view k_details_failed = i18n::tr_key("Couldn't load this page.");

// A load that failed says what, in the player's words, with the source's account beneath.
template <class T>
std::optional<Element> loading_or_failed(ModsReads const& reads, std::optional<Result<T>> const& load,
                                         std::string_view failed) {
    // An unset load has not answered yet. The return value tells the caller what to do: an element
    // is to be shown in place of the content, while nullopt means the load succeeded and its value
    // may be dereferenced.
    if (!load) return widgets::notice(tr("Loading…"), reads.shared.palette).id("mods-page-loading");
    if (*load) return std::nullopt;
    return div().id("mods-page-failed").flex_col().gap(8).w_full()
        .child(widgets::info_box(failure_sentence(load->error(), failed), reads.shared.palette))
        .child(widgets::page_note(widgets::details_line(load->error(), reads.shared.palette), reads.shared.palette));
}

// A click on the gallery that shows picture `index`, while a page is open.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> show_shot(Link const& link, std::uint64_t index) {
    // The index is stored as given, without a check against the number of pictures; gallery()
    // brings it into range when it draws.
    return act(link, [index](ModsLink const& l) {
        l.change([&](mods_state::ModsPageState& m) {
            if (m.project_view) m.project_view->gallery_index = index;
        });
    });
}

Element shot_picture(ModsReads const& reads, std::string const& url, float width, float height) {
    auto picture = reads.picture(url, 960);
    // The box has its full size before the picture is there, so the layout around it doesn't move
    // when the picture arrives. Until then the box is returned empty.
    auto box = div().w(width).h(height).flex_shrink_0().overflow_hidden();
    if (!picture) return box;
    return std::move(box).child(ui::img(std::move(picture)).w(width).h(height).object_fit(ui::ObjectFit::Cover));
}

// Needs loaded details, as it dereferences them without asking; tab_content runs loading_or_failed
// first for that reason.
Element gallery(ModsReads const& reads, Link const& link, ProjectView const& view) {
    auto const& palette = reads.shared.palette;
    auto const& shots = (*view.details)->gallery;
    // Must come before the index arithmetic below: with no pictures, `n - 1` would wrap round to a
    // huge number and `% n` would divide by zero.
    if (shots.empty()) {
        return type_line("ui", tr("No gallery images."), palette.ink_muted().rgba()).id("mods-gallery");
    }
    auto n = shots.size();
    // The stored index may lie beyond this gallery: 7 with three pictures becomes 2. From here on
    // `i` is a valid index into `shots`.
    auto i = std::min<std::uint64_t>(view.gallery_index, n - 1);
        auto column = div().id("mods-gallery").flex_col().gap(10).max_w(760)
                      .child(blocks::panel(palette, palette.metrics().gallery_radius).id("mods-shot").w(760).h(428).p(0).overflow_hidden().cursor_pointer()
                                 .on_click(show_shot(link, (i + 1) % n))
                                 .child(shot_picture(reads, shots[i].url, 760, 428)));
    if (!shots[i].title.empty()) {
        column = std::move(column).child(type_line("caption", shots[i].title, palette.ink_soft().rgba()));
    }
    // A single picture needs no strip, arrows or counter.
    if (n > 1) {
        // Both arrows use the one right-pointing icon, turned half round for the way back. The
        // target index is worked out by the caller, so the arrow itself knows nothing of wrapping.
        auto arrow = [&](std::string id, bool back, std::uint64_t target) {
            auto chevron = blocks::icon("chevron-right", 16, palette.ink_soft().rgba());
            if (back) chevron = std::move(chevron).rotate_180();
            return div().id(std::move(id)).w(32).h(32).flex_shrink_0().flex().items_center().justify_center()
                .rounded(8).bg(palette.control_fill().rgba()).cursor_pointer().on_click(show_shot(link, target))
                .child(std::move(chevron));
        };
        auto strip = div().id("mods-shots").flex_row().flex_wrap().items_center().gap(8)
                         .child(arrow("mods-shot-back", true, (i + n - 1) % n));
        for (std::size_t k = 0; k < n; ++k) {
            // The accent border marks the thumbnail of the picture shown large. The others keep a
            // border of the same width, so choosing one doesn't shift the strip.
            auto border = k == i ? palette.accent.rgba() : palette.edge().rgba();
            strip = std::move(strip).child(div().id("mods-shot-" + std::to_string(k)).rounded(2).border(1)
                                               .border_color(border).cursor_pointer().on_click(show_shot(link, k))
                                               .child(shot_picture(reads, shots[k].url, 120, 68)));
        }
        strip = std::move(strip).child(arrow("mods-shot-next", false, (i + 1) % n))
                    .child(type_line("caption", fmt::format("{} / {}", i + 1, n), palette.ink_muted().rgba())
                               .id("mods-shot-count"));
        column = std::move(column).child(std::move(strip));
    }
    return column;
}

Element tab_content(ModsReads const& reads, Link const& link, ProjectView const& view) {
    // Each case checks only the load it draws from, so failed details leave the versions usable
    // and the other way round. A number without a case of its own falls to the description.
    switch (view.tab) {
        case 1: {
            if (auto waiting = loading_or_failed(reads, view.details, k_details_failed)) return std::move(*waiting);
            return gallery(reads, link, view);
        }
        case mods_state::k_versions_tab: {
            if (auto waiting = loading_or_failed(reads, view.versions, "Couldn't load its versions.")) return std::move(*waiting);
            // The list's row builder shares ownership of this copy, so the rows outlive this call,
            // and copying the builder doesn't copy the versions.
            auto versions = std::make_shared<std::vector<SourceVersion>>(**view.versions);
            // The list is cut before its size is handed on, so the virtual list asks only for
            // indices that exist in the cut vector.
            versions->resize(mods_state::listed_version_count(*versions));
            auto const& shown = reads;
            return div().id("mods-versions").flex_col().w_full().child(ui::virtual_list(
                view.versions_list, reads.nav.content_scroll, versions->size(), {},
                [versions, &shown, kind = view.project.kind](std::size_t i) { return version_row(shown, kind, (*versions)[i]); }, 8));
        }
        default: {
            if (auto waiting = loading_or_failed(reads, view.details, k_details_failed)) return std::move(*waiting);
            return div().id("mods-description").max_w(760).child(markdown::view((*view.details)->body, reads.shared.palette));
        }
    }
}

}  // namespace

// Gives nullopt when no project is open, so the caller can tell there is no page to draw.
// Otherwise the page is built from the top down: each block is appended as soon as its data
// allows, and the order of the appends is the order on the screen.
std::optional<Element> mod_project_page(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    if (!mods.project_view) return std::nullopt;
    auto const& view = *mods.project_view;
    auto const& project = view.project;
    auto const& palette = reads.shared.palette;
    auto check = mods_state::project_page_check(mods, view);
    bool checking = mods_state::project_page_checking(mods, view);

    // The project's own author stands in until the details bring a list of members, which then
    // replaces it whole: "Ann" and "Ben" become "Ann, Ben". An empty list of members leaves the
    // author as it was.
    std::string author = project.author;
    if (view.details && *view.details && !(*view.details)->members.empty()) {
        author.clear();
        for (auto const& member : (*view.details)->members) author += (author.empty() ? "" : ", ") + member;
    }
    // Without an author the line is the description alone, with no "by" and no separator before
    // it.
    auto line = author.empty() ? project.description
                               : i18n::tr_with("by {author}", {{"author", author}}) + " · " + project.description;
    auto texts = div().flex_col().gap(4).flex_1().min_w(0)
                     .child(type_line("title", project.title, palette.ink().rgba()).id("mods-page-title"))
                     .child(type_line("ui", line, palette.ink_soft().rgba()))
                     .child(type_line("caption", mods_state::project_caption(view), palette.ink_muted().rgba())
                                .id("mods-page-caption"));
    if (view.details && *view.details && !(*view.details)->categories.empty()) {
        auto badges = div().flex_row().flex_wrap().gap(6);
        for (auto const& category : (*view.details)->categories) {
            badges = std::move(badges).child(blocks::badge(mods_state::category_label(category), palette.accent.rgba(), palette));
        }
        texts = std::move(texts).child(std::move(badges));
    }
    auto verdict_colour = check.support == Support::Works    ? palette.success.rgba()
                          : check.support == Support::Partly ? palette.warning.rgba()
                                                             : palette.ink_muted().rgba();
    // While the check runs, this word stands in for a verdict, and install_control gets the same
    // flag, so the word and the missing button agree.
    auto verdict = checking ? tr("Checking") : tr(mods_state::support_word(check.support));
    texts = std::move(texts).child(div().flex_row().items_center().gap(12)
                                       .child(type_line("ui", verdict, verdict_colour).id("mods-page-verdict"))
                                       .child(install_control(reads, link, view, check.support, checking)));
    if (!check.text.empty()) {
        texts = std::move(texts).child(type_line("ui", check.text, palette.ink_soft().rgba()).id("mods-page-reason"));
    }
    // Offered only when the project plans a pack check and that check has come back without
    // success. An unset pack_check is still pending and gets no button.
    if (mods_state::plans_pack_check(mods, project) && view.pack_check && !*view.pack_check) {
        // Every load and check of the page runs again.
        texts = std::move(texts).child(
            widgets::button("mods-retry-pack-check", "Try again", widgets::ButtonKind::Secondary, palette)
                .self_start()
                .on_click(act(link, [project](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, l.window.context(), project); }); })));
    }

    // Going back clears project_view, and with it this function returns nullopt on the next draw.
    auto page = div().id("mods-project").flex_col().gap(24).w_full()
                    .child(widgets::button("mods-back", "← " + tr("Back to results"), widgets::ButtonKind::Secondary, palette)
                               .self_start()
                               .on_click(act(link, [](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { m.project_view.reset(); }); })))
                    .child(div().flex_row().gap(20)
                               .child(detail::project_icon(reads, project, 72))
                               .child(std::move(texts)));
    // The rating row belongs to projects of this one source. It doesn't wait for the details,
    // except for its star button, which needs the repository from them.
    if (project.source == mod_browser::sources::SourceNumber::Varneth) {
        // Rating happens on Varneth's site after signing in there; the window only links to it.
        auto open = [](std::string url) {
            // The handler owns its address, so it stays valid after this function has returned.
            return [url = std::move(url)](ModsLink const& l) {
                auto opened = desktop::open_link(url);
                if (opened) {
                    // A link that opened clears the message an earlier failure left; a failure
                    // below replaces it.
                    l.change([&](mods_state::ModsPageState& m) { m.page_message.reset(); });
                } else {
                    l.change([&](mods_state::ModsPageState& m) {
                        m.page_message = glass_toast::opening_failure_text(opened.error());
                    });
                }
            };
        };
        auto row = div().id("mods-page-rating").flex_row().items_center().gap(16);
        if (auto rating = detail::rating_line(reads, project)) row = std::move(row).child(std::move(*rating));
        row = std::move(row).child(widgets::button("mods-rate", "Sign in with GitHub to rate", widgets::ButtonKind::Ghost, palette)
                                       .on_click(act(link, open(mod_browser::sources::rating_sign_in_url(project.id)))));
        if (view.details && *view.details && (*view.details)->repository) {
            row = std::move(row).child(widgets::button("mods-star", "Star on GitHub", widgets::ButtonKind::Ghost, palette)
                                           .on_click(act(link, open(*(*view.details)->repository))));
        }
        page = std::move(page).child(std::move(row));
    }
    // The key joins source and id, so equal ids from two sources stay apart. A check that is
    // missing or not yet done shows nothing here.
    if (auto found = mods.jar_checks.find({static_cast<std::uint8_t>(project.source), project.id});
        found != mods.jar_checks.end() && found->second.state == mods_state::JarCheck::State::Done) {
        // What the carry-over keeps of the Java mod and what it leaves out.
        auto row = div().id("mods-page-ports").flex_row().gap(32);
        // Appends one column to `row`, which it captures by reference, so the calls must come
        // before `row` is moved into the page. An empty list adds no column and therefore no
        // heading without items.
        auto section = [&](std::string id, std::string heading, std::vector<std::string> const& items) {
            if (items.empty()) return;
            auto column = div().id(std::move(id)).flex_col().gap(2)
                              .child(type_line("ui", std::move(heading), palette.ink_muted().rgba()));
            for (auto const& item : items) column = std::move(column).child(type_line("ui", item, palette.ink_soft().rgba()));
            row = std::move(row).child(std::move(column));
        };
        section("mods-page-ports-kept", tr("Ports"), found->second.ports);
        section("mods-page-ports-skipped", tr("Doesn't port"), found->second.skipped);
        page = std::move(page).child(std::move(row));
    }
    // The links, and the message line under them, are drawn only once the details have loaded,
    // even the link to the project's own page, which comes from the project itself.
    if (view.details && *view.details) {
        auto links = div().id("mods-links").flex_row().flex_wrap().gap(8);
        // A link opens in the browser on its press; the opener refuses anything but
        // https, and says so on the page.
        auto add_link = [&](std::string const& id, std::string const& label, std::string const& url) {
            links = std::move(links).child(
                widgets::button(id, label, widgets::ButtonKind::Ghost, palette).on_click(act(link, [url](ModsLink const& l) {
                    auto opened = desktop::open_link(url);
                    if (opened) {
                        l.change([&](mods_state::ModsPageState& m) { m.page_message.reset(); });
                    } else {
                        l.change([&](mods_state::ModsPageState& m) {
                            m.page_message = glass_toast::opening_failure_text(opened.error());
                        });
                    }
                })));
        };
        if (!project.page_url.empty()) {
            add_link("mods-link-page", i18n::tr_with("{source} page",
                                                 {{"source", std::string(mod_browser::sources::source_name(project.source))}}),
                 project.page_url);
        }
        auto const& page_links = (*view.details)->links;
        // The id takes the link's position, so two links with the same label still get different
        // ids, "mods-link-0" and "mods-link-1".
        for (std::size_t i = 0; i < page_links.size(); ++i) {
            add_link("mods-link-" + std::to_string(i), page_links[i].first, page_links[i].second);
        }
        page = std::move(page).child(std::move(links));
        // Shows the page message set by the link handlers above, right under the buttons that
        // cause it.
        if (auto message = detail::page_message(reads)) page = std::move(page).child(std::move(*message));
    }
    std::vector<widgets::SelectOption<std::uint8_t>> choices;
    for (std::uint8_t i = 0; i < std::size(k_tabs); ++i) {
        // Tab 1 is the gallery. Leaving it out doesn't renumber the rest, since each choice
        // carries its own `i` as its value: Versions keeps 2 even as the second choice shown.
        if (i == 1 && !gallery_offered(view)) continue;
        choices.push_back({i, std::string(k_tabs[i])});
    }
    auto tabs = widgets::select<std::uint8_t>("mods-tab", choices, view.tab, palette,
                                              [link](std::uint8_t const& tab, ui::Window& window) {
                                                  // The context is fetched before the state change, as
                                                  // the callback needs it to pass on to
                                                  // choose_project_tab. The refresh comes last, so the
                                                  // window is redrawn with the new tab already chosen.
                                                  auto context = link->window.context();
                                                  link->change([&](mods_state::ModsPageState& m) {
                                                      mods_state::choose_project_tab(m, context, tab);
                                                  });
                                                  window.refresh();
                                              });
    // The tabs and their content close the page whatever the loads have given so far; tab_content
    // puts its own loading or failure notice in place of missing content.
    return std::move(page).child(std::move(tabs)).child(tab_content(reads, link, view));
}

}  // namespace varneth::mods_page
