// The log tab: the game's live output, else its last log, the end of it drawn, kept
// by the search's words (and in the glass look by the level chosen), following new
// lines while Follow is on; Copy, the folder, and "Share log…" with its link.
#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "game/internet/log_paste.hpp"
#include "services/desktop/opener.hpp"
#include "window/kit/blocks/quiet_card.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// The log tab draws the end of what it holds; the rest is one search away.
constexpr std::size_t k_log_rows = 2000;

// How loud a console line is, by the markers the game and its loaders print: 2 for an
// error, 1 for a warning, 0 for the rest.
int console_log_level(std::string_view line) {
    if (line.find("/ERROR]") != line.npos || line.find("ERROR:") != line.npos || line.find(" ERROR ") != line.npos) return 2;
    if (line.find("/WARN]") != line.npos || line.find(" WARN ") != line.npos || line.find("WARN:") != line.npos) return 1;
    return 0;
}

// One line of the log in its monospaced face, wrapped onto as many rows as it needs so
// it reads whole (a stack trace's long lines, a path). A line never gives up its height
// to the list: a long log scrolls instead of squeezing its lines.
Element log_line(std::string const& line, ui::Rgba colour) {
    return div().flex_shrink_0().min_w(0).text_size(12).font_family("Geist Mono").text_color(colour).child(ui::text(line));
}

Element glass_log_line(std::string const& line, palette::Palette const& palette) {
    auto level = console_log_level(line);
    return log_line(line, level == 2 ? glass_ui::danger_ink() : level == 1 ? palette.warning.rgba() : glass_ui::ink(0.75f));
}

// The blocks look marks only the game's own bracketed levels and "ERROR:".
Element blocks_log_line(std::string const& line, ui::Rgba plain, ui::Rgba error, ui::Rgba warning) {
    if (line.find("/ERROR]") != line.npos || line.find("ERROR:") != line.npos) return log_line(line, error);
    return log_line(line, line.find("/WARN]") != line.npos ? warning : plain);
}

// Every white-space-separated word of the search, lower-cased, is in the lower-cased
// line (Unicode's lower case and white space, so "ÉCHEC" finds "échec"); an empty
// search matches every line.
bool search_words_match(std::string const& lowered_line, std::vector<std::string> const& words) {
    return std::all_of(words.begin(), words.end(), [&](auto const& word) { return lowered_line.find(word) != std::string::npos; });
}

// "Share log…" asks first; it rests while there is nothing to share or a sending runs.
Element share_log_button(TabLook const& look, bool has_lines) {
    bool can_share = has_lines && !look.tabs.console.share.sending;
    auto service = std::string(internet::k_paste_service_name);
    return look.button("console-share", "Share log…", false, !can_share, [](TabsState& tabs) { tabs.console.share.confirm = true; })
        .tooltip(glass_ui::Tip{std::string(tr("Uploads the log to ")) + service + std::string(tr(", after you confirm"))});
}

// After "Share log…": the question, then the upload; the shared link can be copied,
// opened and deleted again.
Element log_sharing(TabLook const& look, fs::path const& game_folder) {
    auto const& share = look.tabs.console.share;
    auto service = std::string(internet::k_paste_service_name);
    auto column = div().id("console-sharing").flex_col().gap(look.palette.metrics().section_gap).w_full();
    if (share.confirm) {
        auto question = i18n::tr_with("Upload this log to {service}, a paste service for Minecraft logs? Anyone with the link "
                                      "can read it, until it is deleted or unread for 90 days. Your home folder, user name "
                                      "and account names are taken out first.",
                                      {{"service", service}});
        auto const& metrics = look.palette.metrics();
        auto panel = blocks::quiet_card(look.palette, 12).gap(metrics.question_gap).py(metrics.question_inset_y)
                         .px(metrics.question_inset_x);
        column = std::move(column).child(
            std::move(panel).id("console-share-confirm").flex_row().items_center()
                // The whole question wraps: it is what the player agrees to.
                .child(div().flex_1().min_w(0).child(look.prose(std::move(question))))
                .child(look.button("console-share-no", "Cancel", false, false, [](TabsState& tabs) { tabs.console.share.confirm = false; }))
                .child(look.accept_button("console-share-yes", "Upload", 32,
                                          [upload = look.tabs_window.upload_log, game_folder] { upload(game_folder); })));
    }
    if (share.sending) return std::move(column).child(look.caption(tr("Sending…")));
    if (share.problem) {
        // What failed, in the player's words: a link still held is a deletion that failed.
        // The paste service's own account goes beneath.
        auto sentence = tr(share.shared ? "Couldn't delete the shared log. Its link still works." : "Couldn't share the log.");
        auto problem = look.glass ? look.danger(std::move(sentence)) : widgets::info_box(std::move(sentence), look.palette);
        column = std::move(column).child(std::move(problem).id("console-share-problem"))
                     .child(widgets::details_line(*share.problem, look.palette));
    }
    if (share.shared) {
        auto url = share.shared->url;
        column = std::move(column).child(
            div().flex_row().items_center().gap(look.palette.metrics().inline_gap)
                .child(look.outcome(i18n::tr_with("Shared: {url}", {{"url", url}})))
                .child(look.button("console-link-copy", "Copy link", false, false, [url, ops = look.link.page.ops] {
                    if (ops) glass_toast::copy_to_clipboard(*ops, {url});
                }))
                .child(look.button("console-link-open", "Open", false, false,
                                   [url] { best_effort(desktop::open_link(url)); }))
                .child(look.button("console-unshare", "Delete it", false, false, [](TabsState& tabs, Answers const& answers) { unshare_log(tabs, answers); })));
    }
    return column;
}

// The lines, in order, at `level` or above that match every word of the search; the
// lines are pointed at, not copied, as the log holds thousands.
template <class Lines>
std::vector<std::string const*> filter_console_lines(Lines const& all, int level, std::string_view search) {
    using base::unicode::LowerRules;
    std::vector<std::string> words;
    for (auto word : base::split_white_space(search)) {
        if (!word.empty()) words.push_back(base::unicode::lower(word, LowerRules::Root));
    }
    std::vector<std::string const*> lines;
    for (auto const& line : all) {
        if (console_log_level(line) >= level &&
            (words.empty() || search_words_match(base::unicode::lower(line, LowerRules::Root), words))) {
            lines.push_back(&line);
        }
    }
    return lines;
}

// Copy takes the lines as shown; a shared link is forgotten, not deleted.
auto copy_shown_lines(TabLook const& look) {
    return [link = look.link, copy = look.tabs_window.copy_log] {
        copy();
        // A shared link stays: it holds the only way to delete that public paste again.
        best_effort(link.tabs.update([](TabsState& tabs) { tabs.console.share.problem.reset(); }));
    };
}

// The glass console's line when nothing is shown: why, and a retry after a failed read.
Element empty_log_line(TabLook const& look, std::size_t held) {
    auto const& tail = look.tabs.console.log;
    bool file_mode = !look.playing.running_game() && look.playing.launch_log().empty();
    auto message = [&](std::string text) {
        return glass_ui::text(std::move(text), 12, FontWeight::Normal, 0.45f).id("console-empty");
    };
    if (held > 0) return message(tr("No line matches. Clear the search or pick All."));
    if (file_mode && tail.error) {
        return div().flex_col().gap(8).items_start()
            .child(message(i18n::tr_with("Could not read the last game log: {error}", {{"error", *tail.error}})))
            .child(look.button("console-retry", "Retry", false, false, [](TabsState& tabs) {
                auto generation = tabs.console.log.generation;
                tabs.console.log = {};
                tabs.console.log.generation = generation + 1;
            }));
    }
    if (file_mode && tail.loading && !tail.loaded) return message(tr("Reading the last game log\u2026"));
    if (file_mode && tail.loaded) return message(tr("No game log yet. It shows here as soon as the game starts."));
    return message(tr("The game's log shows here as soon as it starts."));
}

}  // namespace

Element log_content(TabLook const& look, fs::path const& game_folder, LogSearch search_field) {
    auto const& playing = look.playing;
    auto const& console = look.tabs.console;
    auto const& tail = console.log;
    bool file_mode = !playing.running_game() && playing.launch_log().empty();
    auto held = playing.launch_log().empty() ? tail.lines.size() : playing.launch_log().size();
    bool has_lines = !playing.launch_log().empty() || !tail.lines.empty();
    auto column = div().id("console").flex_col().gap(8).w_full();
    auto search = std::move(search_field.field);
    auto count = std::to_string(held);
    auto caption = playing.running_game() ? i18n::tr_with("{count} lines, the game is running", {{"count", count}})
                   : look.glass && file_mode && held == 0 ? std::string(tr("Game log"))
                                                          : i18n::tr_with("{count} lines from the last run", {{"count", count}});
    // On the blocks look's panel fill, as the bar under it: the page is the bright sky.
    column = std::move(column).child(widgets::page_note(look.caption(std::move(caption)).id("console-count"), look.palette));
    auto logs = game_folder / "logs";
    // Flipped, Follow forgets what it saw, so turning it on goes to the end at once.
    auto flip_follow = tabs_click(look.link, [](TabsState& tabs) {
        tabs.console.follow = !tabs.console.follow;
        tabs.console.follow_marks.pushed = std::numeric_limits<std::uint64_t>::max();
    });
    // The looks lay the tools out otherwise: the glass line holds the level and an icon for
    // the folder, the blocks bar puts Follow on a line of its own above the tools.
    if (look.glass) {
        auto dim = [&](Element element) {
            return held == 0 ? std::move(element).opacity(0.4f).inert() : std::move(element);
        };
        std::vector<widgets::SelectOption<std::uint8_t>> levels{
            {0, std::string(i18n::tr_key("All"))}, {1, std::string(i18n::tr_key("Warnings"))}, {2, std::string(i18n::tr_key("Errors"))}};
        auto level = widgets::select<std::uint8_t>("console-level", levels, console.level, look.palette,
                                                   [link = look.link](std::uint8_t const& value, ui::Window& window) {
                                                       best_effort(link.tabs.update([&](TabsState& tabs) {
                                                           tabs.console.level = value;
                                                           tabs.console.follow_marks.pushed = std::numeric_limits<std::uint64_t>::max();
                                                       }));
                                                       link.page.redraw();
                                                       window.refresh();
                                                   });
        auto follow = div().id("console-follow").flex_row().items_center().gap(8).ml(8).cursor_pointer()
            .child(glass_ui::switch_("console-follow-switch", console.follow, look.palette.accent.rgb,
                                     look.palette.on_accent.rgb))
            .child(glass_ui::text(std::string(tr("Follow")), 14, FontWeight::Normal, 0.7f))
            .on_click(flip_follow);
        auto folder = glass_ui::icon_button("console-folder", "folder-01", false, look.palette, 32, 16, 16)
                          .tooltip(glass_ui::Tip{std::string(tr("Open the logs folder"))})
                          .on_click(tabs_click(look.link, open_folder_action(logs)));
        // Tools that don't fit beside each other (longer words in some languages) wrap.
        auto tools = div().id("console-tools").flex_row().flex_wrap().items_center().gap(8).w_full()
            .child(dim(std::move(search)))
            .child(dim(std::move(level)))
            .child(dim(std::move(follow)))
            .child(div().flex_1())
            .child(dim(look.button("console-copy", "Copy", false, false, copy_shown_lines(look))))
            .child(share_log_button(look, has_lines))
            .child(std::move(folder));
        std::error_code ignored;
        if (fs::is_regular_file(logs / "latest.log", ignored)) {
            tools = std::move(tools).child(look.button("console-open-file", "Open file", false, false, open_path_action(logs / "latest.log", look.link.page)));
        }
        column = std::move(column).child(std::move(tools));
    } else {
        auto follow = div().id("console-follow").flex_row().items_center().gap(8).cursor_pointer()
            .child(widgets::toggle("console-follow-switch", console.follow, look.palette))
            .child(widgets::type_text("label").text_color(look.palette.ink().rgba()).child(ui::text(tr("Follow"))))
            .on_click(flip_follow);
        // The page is the sky itself, bright under a low sun or moon: Follow and the tools
        // stand on the look's panel fill, so their words read over it.
        column = std::move(column).child(
            div().id("console-bar").flex_col().gap(10).w_full().p(8).bg(look.palette.panel_fill().rgba())
                .child(std::move(follow))
                // Tools that don't fit beside each other (longer words in some languages) wrap.
                .child(div().id("console-tools").flex_row().flex_wrap().items_center().gap(10).w_full()
                           .child(std::move(search))
                           .child(div().flex_1())
                           .child(look.button("console-copy", "Copy", false, false, copy_shown_lines(look)))
                           .child(share_log_button(look, has_lines))
                           .child(look.button("console-folder", "Open logs folder", false, false, open_folder_action(logs)))));
        // The system's words alone would say nothing of what failed: the sentence says it.
        if (tail.error) {
            column = std::move(column).child(
                look.danger(i18n::tr_with("Could not read the last game log: {error}", {{"error", *tail.error}})));
        }
    }
    auto lines = shown_log_lines(playing.launch_log(), look.tabs, look.glass, search_field.text);
    float box_height = console.box_height;
    // Turning the wheel up is reading back through the log: Follow lets go, so the next
    // line doesn't pull the view away from what the player reads.
    auto list = div().id("console-lines").flex_col().gap(1).w_full().overflow_y_scroll().track_scroll(console.scroll)
                    .on_scroll_wheel([link = look.link](ui::ScrollWheelEvent const& event, ui::EventContext& cx) {
                        if (event.delta.y <= 0) return;
                        best_effort(link.tabs.update([](TabsState& tabs) { tabs.console.follow = false; }));
                        link.page.redraw();
                        cx.window().refresh();
                    });
    list = look.glass ? std::move(list).flex_1().min_h(0).pt(10).pb(10).px(14)
                      : std::move(list).h(box_height).p(10).rounded(2).bg(look.palette.well.rgba());
    std::size_t first = lines.size() > k_log_rows ? lines.size() - k_log_rows : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        list = std::move(list).child(look.glass ? glass_log_line(*lines[i], look.palette)
                                                : blocks_log_line(*lines[i], look.palette.ink_soft().rgba(),
                                                                  look.palette.danger.rgba(), look.palette.warning.rgba()));
    }
    if (look.glass && lines.empty()) list = std::move(list).child(empty_log_line(look, held));
    if (look.glass && playing.running_game()) list = std::move(list).child(div().w(7).h(14).bg(look.palette.accent.rgba()));
    Element panel = std::move(list);
    // The glass lines stand in a dark panel under a title bar naming the log; the blocks
    // lines stand in the well as they are.
    if (look.glass) {
        panel = div().id("console-panel").flex_col().h(box_height).w_full().rounded(12).border(1).border_color(glass_ui::ink(0.12f))
                    .bg(ui::Rgba{0, 0, 0, 0.42f}).overflow_hidden()
                    .child(div().h(32).flex_shrink_0().px(12).flex_row().items_center().border_b(1)
                               .border_color(glass_ui::ink(0.08f))
                               .child(glass_ui::text(file_mode ? std::string("latest.log") : std::string("varneth"), 11.5f,
                                                     FontWeight::Normal, 0.55f)
                                          .font_family("Geist Mono")))
                    .child(std::move(panel));
    }
    return std::move(column).child(log_sharing(look, game_folder)).child(std::move(panel));
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

std::vector<std::string const*> shown_log_lines(std::deque<std::string> const& launch_log, TabsState const& tabs, bool glass,
                                                std::string_view search) {
    int level = glass ? tabs.console.level : 0;
    if (!launch_log.empty()) return detail::filter_console_lines(launch_log, level, search);
    return detail::filter_console_lines(tabs.console.log.lines, level, search);
}

}  // namespace varneth::instance_tabs
