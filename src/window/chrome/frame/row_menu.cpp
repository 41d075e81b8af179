/*
 * Opens, closes and builds the small menu that belongs to one instance row. The open menu is a
 * single optional in the chrome state, holding the row's id and whether Delete is armed, so at
 * most one row has a menu. Building reads that state together with the row bounds recorded at
 * layout, and yields nothing when either is missing. The click handlers run later than the build,
 * so they carry their own copies and reach the state again through the chrome handle. A press
 * outside also leaves a note in the navigation state, which the next toggle consumes.
 */
#include <algorithm>
#include <filesystem>

#include "services/i18n/i18n.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

constexpr std::string_view k_row_menu = "row-menu";

// Runs `action` with the menu closed first, then redraws.
template <class F>
auto entry_action(ChromeHandle const& chrome, F action) {
    return [chrome, action](ui::ClickEvent const&, ui::EventContext& c) {
        // The menu goes first, so an action that opens a form or shows a toast already finds it
        // closed.
        best_effort(chrome.update([](ChromeState& state) { state.row_menu.reset(); }));
        action();
        c.window().refresh();
    };
}

}  // namespace

// Flips the menu for `id`: open on this row closes it, open on another row moves it here.
// `pointer` is where the press landed, or empty when the toggle came without one.
void toggle_row_menu(launcher::Navigation& nav, ChromeEntity& chrome_entity, std::string const& id,
                     std::optional<ui::Point> pointer) {
    // Taken out whatever happens next, so a recorded dismissal can swallow one toggle at most.
    auto dismissed = std::exchange(nav.menu_dismiss, std::nullopt);
    // A press on a row's button while the menu is open counts as a press outside and has closed it
    // already. The toggle from that same press carries the same position and stops here; otherwise
    // it would open the menu again. Without a pointer the toggle goes ahead.
    if (dismissed && dismissed->first == k_row_menu && pointer && *pointer == dismissed->second) return;
    chrome_entity.update([&](ChromeState& chrome) {
        if (chrome.row_menu && chrome.row_menu->id == id) {
            chrome.row_menu.reset();
        } else {
            // A fresh menu starts unarmed, so a Delete armed on one row does not carry over to
            // another.
            chrome.row_menu = RowMenu{id, false};
        }
    });
}

std::optional<Element> row_menu(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window) {
    if (!chrome.row_menu) return std::nullopt;
    auto const& shared = reads.shared();
    // A menu whose instance is gone is closed by `prepare_frame`.
    auto const* found = home::find_instance_entry(shared.instances, chrome.row_menu->id);
    if (!found) return std::nullopt;
    auto entry = *found;
    // Bounds come from the row's layout probe. A row that has not been laid out has none, and the
    // menu then has no place to stand.
    auto bounds = chrome.row_bounds->find(entry.id);
    if (bounds == chrome.row_bounds->end()) return std::nullopt;
    float ax = bounds->second.origin.x + bounds->second.size.width;
    // Top of a 32 px box centred in the row: a row at y 100 and 56 high gives 100 + (56 - 32) / 2
    // = 112.
    float ay = bounds->second.origin.y + (bounds->second.size.height - 32) / 2;

    bool shortcut = instances_page::has_desktop_entry(reads.view, entry.id);
    bool confirm = chrome.row_menu->confirm;
    // The items below pick their labels by position, 0 to 6, so a new entry in the middle shifts
    // the ones after it. The whole list is also measured for the menu's width.
    std::vector<std::string> labels{tr("Edit…"),   tr("Duplicate…"), tr("Open folder"), tr("Export…"), tr("Launch…"),
                                    tr(shortcut ? "Remove the desktop shortcut" : "Create a desktop shortcut"),
                                    tr(confirm ? "Click again to delete" : "Delete…")};
    auto viewport = window.viewport();
    // At least 250 px, but the window has the last word: a 200 px viewport gives 184, leaving 8 px
    // on each side.
    float width = std::min(std::max(glass_ui::menu_width(window, labels), 250.0f), std::max(viewport.width - 16, 0.0f));
    auto const& palette = shared.palette;
    auto form = [&](std::string_view key, std::string const& icon, std::string const& label, FormRequest request) {
        return glass_ui::menu_item("row-menu-" + std::string(key), icon, label, false, palette)
            .on_click(entry_action(link.chrome, [form = link.window.request_form, request, id = entry.id] { form(request, id); }));
    };
    // Keys inside an overlay stay there: Escape closes the menu here.
    auto panel = scenery::glass::panel(16).id("row-menu").focus_trap().w(width).p(6).flex_col()
                     .on_key_down([state = link.chrome](ui::KeyDownEvent const& key, ui::EventContext& c) {
                         if (key.key != "escape") return;
                         best_effort(state.update([](ChromeState& s) { s.row_menu.reset(); }));
                         c.stop_propagation();
                         c.window().refresh();
                     })
                     .child(form("edit", "pencil-edit-02", labels[0], FormRequest::Edit))
                     .child(form("duplicate", "copy-01", labels[1], FormRequest::Duplicate))
                     .child(glass_ui::menu_item("row-menu-folder", "folder-01", labels[2], false, palette)
                                .on_click(entry_action(link.chrome, [folder = entry.folder, page = link.page] {
                                    std::error_code ignored;
                                    // The error code overload keeps a failed creation from
                                    // throwing out of the click handler; the opening that follows
                                    // reports its own outcome in a toast.
                                    std::filesystem::create_directories(folder, ignored);
                                    glass_toast::show_opened_path(folder, page.now());
                                })))
                     .child(form("export", "upload-04", labels[3], FormRequest::Export))
                     .child(form("launch", "sliders-horizontal", labels[4], FormRequest::Launch))
                     .child(glass_ui::menu_item("row-menu-shortcut", "link-01", labels[5], false, palette)
                                .on_click(entry_action(link.chrome, [toggle = link.window.toggle_desktop_shortcut, id = entry.id,
                                                                     name = entry.name] { toggle(id, name); })));
    // The main instance cannot be deleted, and a running or launching game blocks deletion for
    // whichever row the menu is on.
    bool can_delete = entry.kind != instances::InstanceKind::Main && !reads.playing.running_game() && !reads.playing.launching();
    auto remove = glass_ui::menu_item("row-menu-delete", "delete-02", labels[6], true, palette);
    if (can_delete) {
        remove = std::move(remove).on_click([state = link.chrome, remove_instance = link.window.delete_instance,
                                             id = entry.id](ui::ClickEvent const&, ui::EventContext& c) {
            // The first press arms Delete; a second closes the menu and deletes.
            bool armed = state.update([](ChromeState& s) {
                // The state is read at click time, not taken from the `confirm` drawn: the menu
                // may have closed since, and then nothing is armed.
                if (!s.row_menu) return false;
                if (!s.row_menu->confirm) {
                    s.row_menu->confirm = true;
                    return false;
                }
                s.row_menu.reset();
                return true;
            }).value_or(false);
            // Runs after the state update has returned, so the deletion does not happen inside the
            // change to the chrome state. If the chrome is gone, `armed` is false and nothing is
            // deleted.
            if (armed) remove_instance(id);
            c.window().refresh();
        });
    } else {
        remove = std::move(remove).opacity(0.4f).cursor(ui::Cursor::Arrow);
    }
    panel = std::move(panel).child(div().mt(4).child(std::move(remove)))
                .on_mouse_down_out([state = link.chrome, navigate = link.window.navigate](ui::MouseDownEvent const& e, ui::EventContext& c) {
                    // Tells whether this press really closed a menu; only then is a dismissal
                    // recorded.
                    bool closed = state.update([](ChromeState& s) { return std::exchange(s.row_menu, std::nullopt).has_value(); })
                                      .value_or(false);
                    if (closed) {
                        navigate([&](launcher::Navigation& nav) { nav.menu_dismiss = std::pair(std::string(k_row_menu), e.position); });
                    }
                    c.window().refresh();
                });
    // Keeps 8 px to the window's edges. With a viewport 1000 wide, a menu of 250 and `ax` 900, x
    // is min(906, 742) = 742. The outer max lets the left margin win in a narrow window.
    float x = std::max(std::min(ax + 6, viewport.width - width - 8), 8.0f);
    // Reserves 330 px for the menu's height instead of measuring it: at viewport height 720 and
    // `ay` 600, y is 390. A taller menu needs a larger number here.
    float y = std::max(std::min(ay - 8, viewport.height - 330), 8.0f);
    return ui::overlay(std::move(panel)).window_position({x, y}).priority(1);
}

}  // namespace varneth::frame
