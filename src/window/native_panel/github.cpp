// The GitHub section of the Mods page: the link field and add button, the flow card
// (asking, review with the trust button, the pick of a bundle's mods), the notice, and
// the rows of the native mods folder: those installed from GitHub with their update
// check and source, the local files with theirs, each with its switch, permission and
// two-press removal. Resolving, downloading and installing run off the UI thread and
// answer through the section's channel.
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
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/blocks/blocks.hpp"
#include "window/launcher/workers.hpp"
#include "window/native_panel/native_panel.hpp"
#include "window/native_panel/panel_parts.hpp"
#include "window/widgets/notices.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::native_panel {

namespace github = mod_browser::github;
namespace flow = launcher::github_flow;
namespace gm = launcher::github_message;
using launcher::GithubNotice;
using ui::div;
using ui::Element;

namespace {

using parts::on;
using parts::tr;

// Code-host addresses reach the desktop opener as one argument, never through a shell.
void open(std::string const& address, ui::EventContext& c) {
    // A refused opening shows up only as a toast with the opener's reason; a successful one
    // changes nothing in the launcher.
    if (auto opened = desktop::open_link(address); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), c.window().now());
}

// Worker threads capture this sender instead of the `Launcher`, so the section's state is changed
// on the UI thread alone and the result travels back as a message.
launcher::Sender<launcher::GithubMessage> github_sender(Launcher const& launcher) {
    return launcher::Sender<launcher::GithubMessage>(launcher.github.channel);
}

// Of the flow's states only `Working` counts as busy. Review and Choose wait for the player, so a
// new link may replace them.
bool working(launcher::GithubSection const& section) { return std::holds_alternative<flow::Working>(section.flow); }

// The Mods page with its mods shown, where the GitHub section stands.
void show_github_section(Launcher& launcher) {
    // The page is switched only when another one is shown, and before the mods kind is selected on
    // it.
    if (launcher.nav.page != launcher::Mods) launcher.switch_page(launcher::Mods);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::select_mods_kind(m, launcher::mods_context(launcher), mod_browser::sources::ProjectKind::Mod);
    });
}

// Installs the chosen bundles (every one with `all`, else the wanted or the only one).
Result<std::string> install_bundles(std::filesystem::path const& home, github::GitHubSource const& source,
                                    std::vector<github::GitHubBundle> const& bundles,
                                    std::optional<std::string> const& chosen, bool all) {
    // When the pick is refused, `TRY` returns its error here, before anything is installed.
    auto picked = TRY(github::pick_github_bundles(bundles, chosen, all));
    std::string mods;
    // Bundles are installed one after another. The first failure ends the loop and becomes the
    // result, so the sentence below is built only when every picked bundle went through.
    for (auto const& bundle : picked) {
        auto origin = TRY(github::install_github_bundle(home, source, bundle));
        // The separator goes in front of every id but the first: `a` and `b` give "a, b".
        mods += (mods.empty() ? "" : ", ") + origin.id;
    }
    return i18n::tr_with("Installed {mods} from GitHub ({source}). Build it on the Mods page.",
                         {{"mods", mods}, {"source", github::origin_display(source)}});
}

// One text serves both as the caption the player reads on the review card and as the address its
// button opens, so the two can't differ.
std::string source_address(github::GitHubSource const& source) {
    return github::github_source_label(source, github::CodeHostPlace::standard().host.web);
}

Element caption(std::string text, palette::Palette const& palette) {
    return widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text)).id("text"));
}

// Draws the one card that belongs to the flow's current state. The branches test the variant's
// alternatives in turn, and a state without a card of its own falls through to the empty `div` at
// the end.
Element flow_card(palette::Palette const& palette, launcher::GithubSection const& section, LauncherHandle const& handle) {
    auto const& state = section.flow;
    // While work runs the card is only its status line: there is no button here that could start a
    // second operation.
    if (auto const* asking = std::get_if<flow::Working>(&state)) return caption(asking->status, palette).id("github-working");
    if (auto const* choose = std::get_if<flow::Choose>(&state)) {
        auto buttons = div().flex_row().flex_wrap().gap(8);
        for (std::size_t i = 0; i < choose->bundles.size(); ++i) {
            auto const& bundle = choose->bundles[i];
            // The handler keeps its own copies of the source and the bundles.
            // `install_github_pick` replaces `flow`, which destroys the `Choose` that `choose`
            // points into, so a reference from here would not outlast the click.
            buttons = std::move(buttons).child(
                widgets::button(fmt::format("github-pick-{}", i), bundle.id + " " + bundle.version,
                                widgets::ButtonKind::Secondary, palette)
                    .on_click(on(handle, [source = choose->source, bundles = choose->bundles, id = bundle.id](Launcher& l) {
                        install_github_pick(l, source, bundles, id);
                    })));
        }
        buttons = std::move(buttons).child(
            widgets::button("github-pick-all", "Install all", widgets::ButtonKind::Primary, palette)
                .on_click(on(handle, [source = choose->source, bundles = choose->bundles](Launcher& l) {
                    // No chosen id means all of them: `install_github_pick` derives its `all`
                    // argument from the missing value.
                    install_github_pick(l, source, bundles, std::nullopt);
                })));
        auto name = github::source_repo_label(choose->source);
        return blocks::panel(palette).id("github-choose").flex_col().gap(10).text_size(14)
            .child(ui::text(i18n::tr_with("{name} holds {count} mods. Install which?",
                                          {{"name", name}, {"count", std::to_string(choose->bundles.size())}})))
            .child(std::move(buttons));
    }
    if (auto const* review = std::get_if<flow::Review>(&state)) {
        auto const& source = review->source;
        // A source with a release asset is named by its file; one without is named by its commit,
        // so the player sees exactly what would be installed.
        auto sentence = source.asset ? i18n::tr_with("The release file {file} ({source}).",
                                                     {{"file", source.asset->name}, {"source", github::origin_display(source)}})
                                     : i18n::tr_with("The source at commit {commit}.", {{"commit", source.commit}});
        // Computed once and copied into the click handler, which runs after this function has
        // returned and the `review` pointer is gone.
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
                                  .on_click(on(handle, [source](Launcher& l) { install_from_github(l, source); })))
                       .child(widgets::button("github-cancel", "Cancel", widgets::ButtonKind::Ghost, palette)
                                  .on_click(on(handle, [](Launcher& l) { l.github.flow = flow::Idle{}; }))));
    }
    return div();
}

// Turning a GitHub mod on waits for the permission to run native code; turning it off
// never does.
void switch_github_mod(Launcher& launcher, std::string const& key, std::filesystem::path const& home, bool on) {
    // Without the permission the request is stored and the mods list stays as it is. The request
    // carries the key and the home, so the switch can be carried out later for the same instance.
    if (on && !launcher.shared.settings.native_mods_allowed_at) {
        launcher.permission.native_prompt = launcher::permission::EnableMod{key, home};
        return;
    }
    auto changed = mod_browser::update_mods_list(home, {key}, on ? mod_browser::ModsListChange::Add
                                                                  : mod_browser::ModsListChange::Remove);
    // Only a failure leaves a notice; on success the redrawn switch is the answer.
    if (!changed) {
        launcher.github.notice = GithubNotice{true, parts::mods_list_not_saved(changed.error())};
    }
    // Dropped after a failed write too, so the status is worked out afresh rather than shown from
    // before the attempt.
    launcher.native.native_status_cache.reset();
}

// A package path as one step of an element id: the id path has its own slashes.
std::string path_id(std::string path) {
    // For example `varneth-native-mods/a.vmod` becomes `varneth-native-mods:a.vmod`, which stays a
    // single step.
    std::ranges::replace(path, '/', ':');
    return path;
}

// The row's own controls after its GitHub ones: its switch, what it is, the permission
// it waits for and its two-press removal.
Element mod_row_controls(GithubReads const& reads, native_mods::ModRow const& row, bool busy, LauncherHandle const& handle) {
    auto const& palette = reads.panel.shared.palette;
    // Work in the GitHub section blocks the rows as well, whatever the caller passed, so a removal
    // can't be started from here while a download or install is under way.
    busy = busy || working(reads.section);
    auto controls = row.origin ? github_row_controls(palette, reads.section, *row.origin, busy, handle)
                               : div().flex_row().items_center().gap(8);
    auto home = reads.home;
    // A reference into the row, which lives only as long as this draw. The handlers below capture
    // `key` by value and so hold their own string.
    auto const& key = row.key;
    // The switch shows what the mods list of this home says. The handler captures the same value,
    // so a click asks for the opposite of what the player saw.
    bool enabled = mod_package::files::read_mods_list(home, key);
    bool in_question = mod_in_worlds_question(reads.panel, key);
    bool native = mod_package::files::is_native_mods_entry(row.path);
    // Rows that aren't active get no switch at all, and no permission badge either.
    if (row.active) {
        auto toggle = widgets::toggle("native-switch-" + key, enabled, palette);
        // While the worlds question is open the switch is dimmed and gets no click handler: the
        // opacity only shows it, the missing handler is what blocks it.
        if (in_question) {
            toggle = std::move(toggle).opacity(0.4F).tooltip(glass_ui::Tip{tr("Choose what to do about your worlds first")});
        } else {
            toggle = std::move(toggle).on_click(on(handle, [key, home, enabled](Launcher& l) { switch_github_mod(l, key, home, !enabled); }));
        }
        controls = std::move(controls).child(std::move(toggle));
    }
    if (native) controls = std::move(controls).child(blocks::badge(tr("NATIVE"), palette.ink_muted().rgba(), palette).id("native-" + key));
    // Shown for an active native package as long as the settings hold no permission, whether the
    // mod is switched on or off.
    if (native && row.active && !reads.panel.shared.settings.native_mods_allowed_at) {
        controls = std::move(controls)
                       .child(blocks::badge(tr("Needs permission"), palette.ink_muted().rgba(), palette).id("needs-permission-" + key))
                       .child(widgets::button("native-allow-" + key, tr("Allow native mods"), widgets::ButtonKind::Secondary, palette)
                                  .on_click(on(handle, [key, home](Launcher& l) {
                                      // The same request that `switch_github_mod` stores when the
                                      // permission is missing, so both ways lead to one dialog and
                                      // one outcome.
                                      l.permission.native_prompt = launcher::permission::EnableMod{key, home};
                                  })));
    }
    // A GitHub install goes with its origin record; a local file through the Mods page's
    // own removal, under the install lock, which knows only the files it listed.
    auto const& mods = reads.mods;
    // The two kinds of row keep their armed removal in different places. A GitHub row compares its
    // key with the section's `remove_armed`; a local file compares the Mods page's `armed_removal`
    // with a prefixed path, such as `native:varneth-native-mods/a.vmod`.
    bool armed = row.origin ? reads.section.remove_armed == key : mods.armed_removal == "native:" + row.path;
    // The label follows the armed state, so the second press is made on a button that says it is
    // final.
    auto remove = widgets::button("native-remove-" + row.path, armed ? "Remove for good" : "Remove", widgets::ButtonKind::Ghost, palette);
    if (armed) remove = std::move(remove).text_color(palette.accent.rgba());
    if (in_question) {
        // The open worlds question decides about this mod first.
        remove = std::move(remove).opacity(0.4F).tooltip(glass_ui::Tip{tr("Choose what to do about your worlds first")});
    } else if (busy || (!row.origin && (mods.installing_id || mods.removing))) {
        // A local file also waits for the Mods page's own install or removal to end; a GitHub row
        // waits only for `busy`. As above, the button is left without a handler.
        remove = std::move(remove).opacity(0.4F);
    } else if (row.origin) {
        // Both presses come here; `press_remove` decides whether this one arms or removes.
        remove = std::move(remove).on_click(on(handle, [key](Launcher& l) { press_remove(l, key); }));
    } else {
        remove = std::move(remove).on_click(on(handle, [path = row.path](Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::confirm_remove_native(m, launcher::mods_context(l), path); }); }));
    }
    return std::move(controls).child(std::move(remove));
}

// The blocks look's whole row: the mod's tile, its key, where it came from (or what is
// wrong with it) and its controls.
Element mod_row_blocks(GithubReads const& reads, native_mods::ModRow const& row, bool busy, LauncherHandle const& handle) {
    // The description is chosen in order: a note about a legacy package comes first, even for a
    // mod from GitHub, then the file of a local package, then the pinned GitHub source.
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
                                mod_row_controls(reads, row, busy, handle), palette)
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
        // The path and the key are read from `origin` before it is moved into the row below; the
        // other way round they would be built from a moved-from id.
        row.path = "varneth-native-mods/" + origin.id + ".vmod";
        row.key = origin.id;
        row.origin = std::move(origin);
        rows.push_back(std::move(row));
    }
    auto const& mods = reads.mods;
    // The Mods page may not have listed anything yet, or may have listed another instance. Its
    // records are used only when its folder is this one, compared in normal form so that `a/./b`
    // and `a/b` match. Otherwise the GitHub rows stand alone.
    if (!mods.target_home || mods.target_home->lexically_normal() != home.lexically_normal()) return rows;
    for (auto const& record : mods.native_records) {
        if (record.origin || !mod_package::files::is_native_mods_entry(record.key)) continue;
        rows.push_back(github::mod_row(record));
    }
    return rows;
}

// Passes `busy` as false because each row adds the section's working state, and for local files
// the Mods page's, by itself.
Element installed_rows(GithubReads const& reads, LauncherHandle const& handle) {
    auto rows = div().id("github-rows").flex_col().gap(8);
    for (auto const& row : native_mod_rows(reads)) rows = std::move(rows).child(mod_row_blocks(reads, row, false, handle));
    return rows;
}

}  // namespace

// Reads the field's text as a GitHub reference. A readable one goes on to `ask_github` with no
// key, as it belongs to no installed mod; the text stays in the field either way.
void add_github_link(Launcher& launcher) {
    auto place = github::CodeHostPlace::standard();
    auto ref = github::parse_github_url(launcher.github.link.text, place.host.web);
    if (!ref) {
        // Every refusal of the reader is a text that names no GitHub place: the player's
        // own words come back with the forms a link may take.
        launcher.github.notice = GithubNotice{
            true, i18n::tr_with("{link} is not a GitHub link. Use {web}/<owner>/<repo>, or a link to one of its releases, "
                                "branches, tags or commits.",
                                {{"link", base::trim_white_space(launcher.github.link.text)}, {"web", place.host.web}})};
        return;
    }
    ask_github(launcher, *ref, std::nullopt);
}

// Starts resolving a reference and returns at once. `key` names the installed mod whose update is
// being checked and is empty for a link typed in; it comes back unchanged in the `Resolved`
// message, so the answer can be matched to its row.
void ask_github(Launcher& launcher, github::GitHubRef const& ref, std::optional<std::string> key) {
    auto& section = launcher.github;
    // One operation at a time: a second request is dropped without a notice, since the card
    // already shows the first one's status.
    if (working(section)) return;
    // An older notice would otherwise stand beside the new status as if it belonged to it.
    section.notice.reset();
    section.flow = flow::Working{i18n::tr_with("Asking GitHub about {owner}/{repo}…", {{"owner", ref.owner}, {"repo", ref.repo}})};
    // The sender is made here on the UI thread, and everything else is captured by value, so the
    // worker holds nothing that points into the `Launcher`.
    auto started = launcher::spawn_detached([sender = github_sender(launcher), ref, key = std::move(key)] {
        sender.send(gm::Resolved{github::resolve_github_ref(ref, github::CodeHostPlace::standard()), key});
    });
    // With no thread started no message will come, so the flow must be taken out of `Working`
    // here. Left as it was, it would block every later request.
    if (!started) {
        section.flow = flow::Idle{};
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        section.notice = GithubNotice{true, std::string(tr("Varneth couldn't start the work: the computer has no thread to spare. Try again."))};
    }
}

void install_from_github(Launcher& launcher, github::GitHubSource const& source) {
    // Checked before anything is downloaded. The stored request carries a closure that calls this
    // function again, and by then the recorded permission lets it pass.
    if (!launcher.shared.settings.native_mods_allowed_at) {
        launcher.permission.native_prompt = launcher::permission::InstallFromSource{
            github::origin_display(source), [source](Launcher& l) { install_from_github(l, source); }};
        return;
    }
    auto& section = launcher.github;
    // Replaces the review card, and with it the trust button, before the worker starts.
    section.flow = flow::Working{i18n::tr_with("Downloading {source}…", {{"source", github::origin_display(source)}})};
    // The download, the checks and the install all run here, off the UI thread; the
    // bundle's listed digest is checked by the download and kept in its origin record.
    auto started = launcher::spawn_detached([sender = github_sender(launcher), home = launcher::github_home(launcher), source] {
        auto place = github::CodeHostPlace::standard();
        auto bundles = github::fetch_github_bundles(source, place);
        if (!bundles) {
            sender.send(gm::DownloadFailed{bundles.error()});
            return;
        }
        // Several mods and nothing saying which: the staged bundles wait for the pick.
        if (bundles->size() > 1) {
            sender.send(gm::BundleReady{source, std::move(*bundles)});
            return;
        }
        // Called with no chosen id and `all` false, so the bundle is taken without a question to
        // the player.
        auto installed = install_bundles(home, source, *bundles, std::nullopt, false);
        // The staged files go after the install has ended, whether it succeeded or failed, and
        // before the answer is sent.
        github::remove_github_staging(source, place);
        sender.send(gm::InstallDone{std::move(installed)});
    });
    // As in `ask_github`, no worker means no answer, so the flow is reset here and the reason goes
    // to standard error.
    if (!started) {
        section.flow = flow::Idle{};
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        section.notice = GithubNotice{true, std::string(tr("Varneth couldn't start the work: the computer has no thread to spare. Try again."))};
    }
}

// Installs one staged bundle by its id, or all of them when `chosen` is empty. `source` and
// `bundles` must not refer into `launcher.github.flow`, which is overwritten at the end; the flow
// card passes copies.
void install_github_pick(Launcher& launcher, github::GitHubSource const& source,
                         std::vector<github::GitHubBundle> const& bundles, std::optional<std::string> const& chosen) {
    // The bundles were downloaded and checked when they were staged; the pick only copies
    // them into place, so it runs here and its answer comes on the next frame.
    auto installed = install_bundles(launcher::github_home(launcher), source, bundles, chosen, !chosen);
    // Must follow the install, which reads the staged files. It ends the pick as well: after a
    // failure the bundles have to be downloaded again.
    github::remove_github_staging(source, github::CodeHostPlace::standard());
    github_sender(launcher).send(gm::InstallDone{std::move(installed)});
    // The queued `InstallDone` is taken up later, so this status fills the time until then and
    // keeps the section busy, as after a download.
    launcher.github.flow = flow::Working{tr("Installing…")};
}

// The first press arms the removal of this id, the second carries it out. Only one id is armed at
// a time: with `a` armed, a press on `b` arms `b` and removes nothing.
void press_remove(Launcher& launcher, std::string const& id) {
    auto& section = launcher.github;
    if (section.remove_armed != id) {
        section.remove_armed = id;
        return;
    }
    // Disarmed before the attempt, so a removal that fails needs two presses again.
    section.remove_armed.reset();
    auto removed = github::remove_github_bundle(launcher::github_home(launcher), id, true);
    if (!removed) {
        std::fprintf(stderr, "Varneth: %s\n", removed.error().c_str());
        section.notice = GithubNotice{true, i18n::tr_with("Couldn't remove {name}.", {{"name", id}})};
    } else {
        section.notice = GithubNotice{false, i18n::tr_with("Removed {name}.", {{"name", id}})};
        // The update offer goes only with a mod that was really removed; after a failure the row
        // is still there and keeps its offer.
        section.updates.erase(id);
    }
    // The list and the status cache are reset after a failure as well, so what is shown next is
    // read anew instead of assumed.
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
    launcher.native.native_status_cache.reset();
}

// The GitHub controls of a row installed from GitHub: the update it waits for, else the
// update check, and its source. The check and the update go on in the Mods page's
// GitHub section, which the click brings up when another page or kind is shown.
Element github_row_controls(palette::Palette const& palette, launcher::GithubSection const& section,
                            native_mods::Origin const& origin, bool busy, LauncherHandle const& handle) {
    busy = busy || working(section);
    auto key = origin.id;
    auto controls = div().flex_row().items_center().gap(8);
    // A known update takes the place of the check button, so a row shows one or the other.
    if (auto update = section.updates.find(key); update != section.updates.end()) {
        controls = std::move(controls).child(
            widgets::button("github-update-" + key,
                            i18n::tr_with("Update to {version}", {{"version", github::origin_display(update->second)}}),
                            widgets::ButtonKind::Primary, palette)
                .on_click(on(handle, [source = update->second, key](Launcher& l) {
                    // The click downloads nothing. It opens the same review card a new link gets,
                    // so an update needs the trust button too; the key tells the flow which
                    // installed mod it belongs to.
                    show_github_section(l);
                    l.github.flow = flow::Review{source, key};
                })));
    } else {
        auto check = widgets::button("github-check-" + key, "Check for updates", widgets::ButtonKind::Secondary, palette);
        if (busy) {
            check = std::move(check).opacity(0.4F);
        } else {
            // Captures the whole origin by value. The reference asked about is the one
            // `origin_follow_ref` derives from it, and its id is passed along as the key of the
            // check.
            check = std::move(check).on_click(on(handle, [origin](Launcher& l) {
                show_github_section(l);
                ask_github(l, github::origin_follow_ref(origin), origin.id);
            }));
        }
        controls = std::move(controls).child(std::move(check));
    }
    // The address comes from the origin record, so the button opens the source of what is
    // installed, not of a waiting update.
    auto address = github::github_source_label(origin, github::CodeHostPlace::standard().host.web);
    return std::move(controls).child(
        widgets::button("github-src-" + key, "Source", widgets::ButtonKind::Ghost, palette)
            .on_click([address](ui::ClickEvent const&, ui::EventContext& c) { open(address, c); }));
}

// Brings the section up to date while the `Launcher` can still be changed; `github_mods_page` gets
// only const reads and relies on what is set here.
void prepare_github(Launcher& launcher, ui::Window const& window) {
    auto& section = launcher.github;
    auto home = launcher::github_home(launcher);
    // Updates are kept by mod id alone. After a change of instance the same id could show an offer
    // found for another folder, so the map is emptied whenever the home differs.
    if (!section.updates_home || section.updates_home->lexically_normal() != home.lexically_normal()) {
        section.updates_home = home;
        section.updates.clear();
    }
    // Kept in the section because the page has no window to ask when it draws the field's border
    // and caret.
    section.link_focused = window.focused() == section.link_focus;
}

Element github_mods_page(GithubReads const& reads, LauncherHandle const& handle) {
    auto const& section = reads.section;
    auto const& palette = reads.panel.shared.palette;
    auto add = widgets::button("github-add", "Add from GitHub", widgets::ButtonKind::Secondary, palette);
    // The dimmed button has no handler; Enter in the field still reaches `add_github_link`, where
    // `ask_github` turns the request away.
    if (working(section)) {
        add = std::move(add).opacity(0.4F);
    } else {
        add = std::move(add).on_click(on(handle, add_github_link));
    }
    // May be null. The key handler keeps the bare pointer, so the object behind it has to outlive
    // the drawn page.
    auto* ops = reads.ops;
    auto field = div().id("github-link").w(460).h(40).border(2).px(12).gap(10).flex_row().items_center().overflow_hidden()
                     .text_size(14).bg(palette.well.rgba()).cursor(ui::Cursor::IBeam)
                     .border_color(section.link_focused ? palette.accent.rgba() : palette.border.rgba())
                     .track_focus(section.link_focus)
                     .on_click([focus = section.link_focus](ui::ClickEvent const&, ui::EventContext& c) { c.window().focus(focus); })
                     .on_key_down([handle, ops](ui::KeyDownEvent const& key, ui::EventContext& c) {
                         // `handle_key` needs a window operations object by reference, so this
                         // local one stands in when `ops` is null.
                         ui::RecordingWindowOps fallback;
                         // The result has two layers: empty when the update couldn't reach the
                         // `Launcher`, otherwise whether the field used the key.
                         auto taken = handle.update([&](Launcher& l) {
                             auto outcome = l.github.link.handle_key(key, ops ? *ops : fallback);
                             // Enter does what the add button does.
                             if (outcome == line_edit::KeyOutcome::Submit) add_github_link(l);
                             return outcome != line_edit::KeyOutcome::Ignored;
                         });
                         // An unused key is left to travel on to other handlers; only a used one
                         // is stopped and redrawn.
                         if (!taken || !*taken) return;
                         c.stop_propagation();
                         c.window().refresh();
                     })
                     .on_text_input([handle](ui::TextInputEvent const& typed, ui::EventContext& c) {
                         // Typed text arrives here apart from key presses and, unlike them, is
                         // always stopped from going further.
                         best_effort(handle.update([&](Launcher& l) { l.github.link.handle_text(typed.text); }));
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
                      .child(flow_card(palette, section, handle));
    // A failure is drawn as an info box, with its details below when there are any; a success is a
    // plain panel. Both use one id, as only one notice exists at a time.
    if (section.notice) {
        if (section.notice->failure) {
            column = std::move(column).child(widgets::info_box(section.notice->text, palette).id("github-notice"));
            if (!section.notice->details.empty()) column = std::move(column).child(widgets::details_line(section.notice->details, palette));
        } else {
            column = std::move(column).child(blocks::panel(palette).id("github-notice").py(12).child(ui::text(section.notice->text)));
        }
    }
    // The rows come last, below the notice, so the outcome of an operation stands next to the
    // field and card that started it.
    return std::move(column).child(installed_rows(reads, handle));
}

}  // namespace varneth::native_panel
