/*
 * Turns the launcher's instances, in their stored order, into the captions and row columns of the
 * side list; the caller lays out the returned elements. Rows act on the launcher through the
 * handle and then refresh the window. Each also writes its laid-out bounds into a map reached
 * through the launcher, keyed by instance id. An open list adds captions and a menu button per
 * row, a closed one a tooltip with the name.
 */
#include <algorithm>

#include "services/i18n/i18n.hpp"
#include "window/frame/frame.hpp"
#include "window/glass_ui/glass_ui.hpp"

namespace varneth::frame {

using ui::div;
using ui::Element;

namespace {

// Ports and packs are never marked, even when the stored id is theirs.
bool selected_row(Instance const& entry, std::string_view selected_id) {
    switch (entry.kind) {
        case instances::InstanceKind::Main:
        case instances::InstanceKind::Folder: return entry.id == selected_id;
        case instances::InstanceKind::Port:
        case instances::InstanceKind::Pack: return false;
    }
    return false;
}

Element group_label(std::string const& group, float label_alpha) {
    return glass_ui::text(group, 12, ui::FontWeight::Medium, 0.45f).line_height(ui::line_px(17)).truncate()
        .pt(16).pr(8).pb(6).pl(8).opacity(label_alpha);
}

Element row(Launcher& launcher, Instance const& entry, std::size_t n, bool open, float label_alpha, bool selected,
            Handle const& handle) {
    auto status = row_status(launcher, entry, true);
    auto const& palette = launcher.palette;
    auto item = glass_ui::rail_item("side-instance-" + entry.id, selected, palette, open ? 40 : 8)
                    .child(div().flex_grow_0().flex_shrink_0().child(instance_badge(launcher, entry, 38)))
                    .child(div().flex_1().min_w(0).overflow_hidden().opacity(label_alpha)
                               .child(glass_ui::name_with_status(entry.name, {status.tone, status.colour, status.text})));
    if (!open) item = std::move(item).tooltip(glass_ui::Tip{entry.name});
    item = std::move(item)
               .on_click([handle, entry](ui::ClickEvent const&, ui::EventContext& c) {
                   best_effort(handle.update([&](Launcher& l) { open_instance_row(l, entry); }));
                   c.window().refresh();
               })
               .on_mouse_down(ui::MouseButton::Right, [handle, id = entry.id](ui::MouseDownEvent const& e, ui::EventContext& c) {
                   best_effort(handle.update([&](Launcher& l) { toggle_row_menu(l, id, e.position); }));
                   // Keeps the right press from also reaching the elements around the row.
                   c.stop_propagation();
                   c.window().refresh();
               });
    auto bounds = launcher.row_bounds;
    auto box = div().relative()
                   .on_layout([bounds, id = entry.id](ui::Bounds b, ui::Window&) { (*bounds)[id] = b; })
                   .child(std::move(item));
    if (open) {
        // The button looks pressed while the open row menu belongs to this entry.
        bool pressed = launcher.row_menu && launcher.row_menu->id == entry.id;
        auto more = glass_ui::icon_button("side-more-" + entry.id, "more-vertical", pressed, palette, 32, 18, 9)
                        .on_click([handle, id = entry.id](ui::ClickEvent const& e, ui::EventContext& c) {
                            // A click made from the keyboard has no pointer position, so the menu
                            // is toggled without one.
                            std::optional<ui::Point> at;
                            if (!e.from_keyboard) at = e.down.position;
                            best_effort(handle.update([&](Launcher& l) { toggle_row_menu(l, id, at); }));
                            c.window().refresh();
                        });
        // Placed absolutely, so the button takes no width from the row; top and bottom 0 let it
        // centre over the full height.
        box = std::move(box).child(div().absolute().top(0).bottom(0).right(6).flex().items_center().child(std::move(more)));
    }
    // Each row enters 40 ms after the one above it, the ninth and later together.
    return glass_ui::staggered_entrance(ui::ElementId("side-enter-" + entry.id), std::min<std::size_t>(n, 8),
                                        std::move(box));
}

}  // namespace

// Entries grouped none, none, "A" give a column of two rows, the caption "A" and a column of one.
// If the first entry has a group, an empty column comes first; an empty list gives one empty
// column.
std::vector<Element> side_list(Launcher& launcher, bool open, float label_alpha, Handle const& handle) {
    std::string selected_id = launcher.settings.instance.value_or(std::string(instances::k_main_id));
    // A copy, so changes made through the mutable launcher while rows are built can't disturb the
    // loop.
    auto entries = launcher.instances;
    std::vector<Element> out;
    auto column = div().flex_col().gap(4);
    std::optional<std::string> group;
    std::size_t n = 0;
    for (auto const& entry : entries) {
        // Compares with the previous entry alone: a group whose entries aren't adjacent gets a
        // caption for each run.
        if (entry.group != group) {
            out.push_back(std::move(column));
            column = div().flex_col().gap(4);
            group = entry.group;
            if (group && open) out.push_back(group_label(*group, label_alpha));
        }
        // The count runs on across groups, so the entrance delays follow the whole list, not each
        // column.
        column = std::move(column).child(row(launcher, entry, n++, open, label_alpha,
                                             selected_row(entry, selected_id), handle));
    }
    out.push_back(std::move(column));
    return out;
}

}  // namespace varneth::frame
