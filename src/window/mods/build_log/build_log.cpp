/*
 * Reads the end of a build log and draws it in an overlay with its buttons. Opening raises
 * `reload`, `begin_load` turns that into one running load, and `finish_load` stores the result,
 * which `viewer` draws according to its kind. Each load that `begin_load` grants must be handed
 * back to `finish_load`, even when it failed, because `loading` holds off the next one until then.
 */
#include "window/mods/build_log/build_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::build_log {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

// The most that one step backwards reads. A file of 150000 bytes with few lines is read as 65536,
// 65536 and then 18928 bytes, the last piece being the file's start.
constexpr std::size_t k_chunk = 64 * 1024;

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Closes the descriptor on every way out of the reader, errors included; the -1 of a failed open
// is left alone.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The lines of `text`, which starts at a line's start; a final line feed ends the last
// line. A carriage return before a line feed goes with it.
std::vector<std::string> split_lines(std::string_view text) {
    // For example, "a\r\n\nb" gives "a", an empty line and "b", while "a\n" gives only "a",
    // because the loop ends once nothing is left after the line feed.
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

BuildLog read_build_log_tail(std::filesystem::path const& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        // A file that does not exist is the normal state before the first build, so it gets its
        // own kind; other errors are shown with the system's words.
        if (errno == ENOENT) return log_state::Missing{};
        return log_state::Failed{std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return log_state::Failed{std::strerror(errno)};
    // The size is taken once. Lines that a running build adds after this point are left for the
    // next load.
    auto end = static_cast<std::uint64_t>(info.st_size);
    // Chunks from the end backwards, until the line feed before the last `k_shown_lines`
    // lines turns up or the file's start is reached.
    std::string tail;
    std::uint64_t position = end;
    std::size_t breaks = 0;
    std::optional<std::size_t> start;  // in `tail`: where the shown lines begin
    // True until the last byte has been looked at, so that only a line feed at the very end is not
    // counted as a break. With a limit of 2, "a\nb\nc\n" skips the last feed, counts those after
    // "b" and "a", and starts at index 2, leaving "b" and "c".
    bool skip_final = true;
    while (position > 0 && !start) {
        auto size = static_cast<std::size_t>(std::min<std::uint64_t>(k_chunk, position));
        position -= size;
        std::string chunk(size, '\0');
        std::size_t got = 0;
        while (got < size) {
            // A read may return fewer bytes than asked for, so the loop goes on from `got` until
            // the chunk is full. An interrupted call is simply repeated.
            auto n = ::pread(file.fd, chunk.data() + got, size - got, static_cast<off_t>(position + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return log_state::Failed{std::strerror(errno)};
            if (n == 0) break;  // the file shrank under us: read what is there
            got += static_cast<std::size_t>(n);
        }
        // Drops the zero bytes of the part that was not read, so they are not shown as text.
        chunk.resize(got);
        for (std::size_t i = chunk.size(); i-- > 0;) {
            if (chunk[i] != '\n') {
                skip_final = false;
                continue;
            }
            if (std::exchange(skip_final, false)) continue;  // the last line's own end
            if (++breaks == k_shown_lines) {
                // This index counts within the chunk, yet it holds for `tail` too, because the
                // chunk is put at the front below and the loop then ends.
                start = i + 1;
                break;
            }
        }
        tail.insert(0, chunk);
    }
    log_state::Loaded loaded;
    // `start` is set only when an earlier line exists. A file of exactly 2000 lines has 1999
    // breaks besides its final feed and is not cut; one of 2001 lines reaches the 2000th break and
    // is.
    loaded.cut = start.has_value();
    loaded.lines = split_lines(std::string_view(tail).substr(start.value_or(0)));
    return loaded;
}

BuildLog read_build_log(std::optional<std::string> const& preset, std::filesystem::path const& path) {
    if (preset) return log_state::Failed{*preset};
    return read_build_log_tail(path);
}

void open_viewer(BuildLogState& state) {
    // Opening again (the overlay may be open already) starts from a fresh read, without
    // the last read's notice.
    state.open = true;
    state.notice.reset();
    // This may be set while a load is still running. `begin_load` then waits, and `finish_load`
    // drops the older result.
    state.reload = true;
}

void close_viewer(BuildLogState& state) {
    state.notice.reset();
    state.open = false;
}

// At most one load runs at a time, and none starts while the viewer is closed; a pending `reload`
// is kept until it can be served.
bool begin_load(BuildLogState& state) {
    if (!state.open || !state.reload || state.loading) return false;
    state.reload = false;
    state.loading = true;
    // The old lines go at once, so the viewer shows the loading notice and the copy button is off
    // until the result is in.
    state.log = log_state::Loading{};
    state.notice.reset();
    return true;
}

void finish_load(BuildLogState& state, BuildLog log) {
    // Cleared even when the result is dropped; otherwise `begin_load` could never start the load
    // that `reload` asks for.
    state.loading = false;
    if (state.reload) return;
    state.log = std::move(log);
    state.scroll.scroll_to_bottom();
}

namespace {

Element caption(std::string text, palette::Palette const& palette) {
    return widgets::type_text("caption").min_w(0).text_color(palette.ink_muted().rgba()).child(ui::text(std::move(text)).id("text"));
}

Element action_button(std::string const& id, std::string_view label, bool enabled, palette::Palette const& palette,
                      std::function<void()> act) {
    auto button = widgets::button(id, label, widgets::ButtonKind::Secondary, palette);
    // A disabled button gets no click handler at all, so being off does not rest on its look
    // alone.
    if (!enabled) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    return std::move(button).on_click([act = std::move(act)](ui::ClickEvent const&, ui::EventContext& context) {
        act();
        // The actions change state outside the drawing, so a new frame is asked for after each
        // click.
        context.window().refresh();
    });
}

Element body(BuildLogState const& state, palette::Palette const& palette) {
    auto area = div().relative().flex_col().flex_1().min_w(0).min_h(0);
    if (std::holds_alternative<log_state::Loading>(state.log)) {
        return std::move(area).child(widgets::notice(tr("Loading build log…"), palette).id("native-log-loading"));
    }
    if (std::holds_alternative<log_state::Missing>(state.log)) {
        return std::move(area).child(
            widgets::notice(tr("No mod has been built yet. The log appears here after the first build."), palette)
                .id("native-log-missing"));
    }
    if (auto const* failed = std::get_if<log_state::Failed>(&state.log)) {
        return std::move(area).child(
            widgets::info_box(i18n::tr_with("Could not read the build log: {error}", {{"error", failed->error}}), palette)
                .id("native-log-failed"));
    }
    // The three other kinds have returned above, so this `get` cannot throw. A new kind in
    // `BuildLog` needs its own branch before this line.
    auto const& loaded = std::get<log_state::Loaded>(state.log);
    auto column = std::move(area).gap(8);
    if (loaded.cut) {
        column = std::move(column).child(
            widgets::note_panel(i18n::tr_with("Only the last {lines} lines are shown. Copy or open the full log for all details.",
                                     {{"lines", std::to_string(k_shown_lines)}}),
                       palette)
                .id("native-log-cut"));
    }
    // The zero basis and zero minimum height let the box take the space left over and scroll,
    // instead of growing with up to 2000 lines. The tracked handle is the one `finish_load` moves
    // to the end.
    auto lines = div().id("native-log-lines").flex_col().flex_1().basis(0).min_h(0).overflow_scroll().track_scroll(state.scroll)
                     .p(12).rounded(10).border(1).border_color(glass_ui::ink(0.3f)).bg(ui::Rgba{0, 0, 0, 0.25f})
                     .font_family("Geist Mono").text_size(12).text_color(glass_ui::ink(0.75f));
    // One row for each log line, without wrapping; long lines run on to the side.
    for (auto const& line : loaded.lines) lines = std::move(lines).child(div().whitespace_nowrap().child(ui::text(line)));
    return std::move(column).child(std::move(lines));
}

}  // namespace

Element viewer(BuildLogState const& state, std::string const& shown_path, palette::Palette const& palette,
               ViewerActions const& actions, ui::WindowOps* ops) {
    bool loaded = std::holds_alternative<log_state::Loaded>(state.log);
    // The file buttons need a file, not a successful read: they stay on while loading and after a
    // failed read, and go off when the log is missing or a preset stands in for it. Copying needs
    // loaded lines.
    bool file_buttons = !state.preset && !std::holds_alternative<log_state::Missing>(state.log);
    auto title = div().flex_col().flex_1().basis(0).min_w(0).gap(4)
                     .child(div().font_family("Bricolage Grotesque Display").text_size(18).font_weight(FontWeight::Semibold)
                                .text_color(palette.ink().rgba()).child(ui::text(tr("Mod build log"))))
                     .child(glass_ui::text(12, FontWeight::Normal, 0.45f).font_family("Geist Mono").line_height(ui::line_px(18))
                                .min_w(0).child(ui::text(shown_path)));
    auto close = actions.close;
    // Without a window the copy goes to a recorder that ends with the call. The closure keeps the
    // bare `ops` pointer, so the window must outlive the element.
    auto copy = [copy = actions.copy, ops] {
        ui::RecordingWindowOps fallback;
        copy(ops ? *ops : fallback);
    };
    auto buttons = div().flex_row().flex_wrap().items_center().gap(8)
                       .child(action_button("native-log-copy", "Copy log", loaded, palette, copy))
                       .child(action_button("native-log-file", "Open full log", file_buttons, palette, actions.open_file))
                       .child(action_button("native-log-reveal", "Show in folder", file_buttons, palette, actions.reveal))
                       .child(action_button("native-log-refresh", "Refresh", true, palette, actions.refresh));
    if (state.notice) buttons = std::move(buttons).child(caption(*state.notice, palette).id("native-log-notice"));
    auto card = glass_ui::dialog_panel(28).id("native-log-card").relative().flex_col().gap(14).w_full().max_w(960).h_full()
                    .max_h(720).min_w(0).overflow_hidden().p(24)
                    .child(div().relative().flex_row().flex_wrap().items_center().gap(12).child(std::move(title))
                               .child(action_button("native-log-close", "Close", true, palette, close)));
    if (state.build_failure) {
        card = std::move(card).child(glass_ui::text(*state.build_failure, 13, FontWeight::Normal, 1).relative()
                                         .text_color(glass_ui::danger_ink()));
    }
    card = std::move(card).child(std::move(buttons).relative());
    if (state.build_status) card = std::move(card).child(widgets::note_panel(*state.build_status, palette).relative());
    card = std::move(card).child(body(state, palette));
    auto scrim = glass_ui::scrim_colour();
    scrim.a = palette.dark ? 0.5f : 0.2f;
    // The outer layer stops presses and scrolling so that they do not reach the pages beneath. The
    // scrim is the card's sibling and lies under it; a press of any button on the scrim closes the
    // viewer.
    return div().id("native-log").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .on_scroll_wheel([](ui::ScrollWheelEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(div().absolute().top(0).left(0).size_full().child(scenery::glass::backdrop_layer(0)))
        .child(div().id("native-log-scrim").absolute().top(0).left(0).size_full().bg(scrim)
                   .on_any_mouse_down([close](ui::MouseDownEvent const&, ui::EventContext& c) {
                       close();
                       c.window().refresh();
                   }))
        .child(std::move(card));
}

}  // namespace varneth::build_log
