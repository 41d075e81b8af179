#include <algorithm>

#include "services/i18n/i18n.hpp"
#include "ui/virtual_list.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

namespace varneth::frame {

using ui::div;
using ui::Element;

namespace {

// While the mods page works on a ported pack, that pack's row is the selected one and
// no game row is; a registry pack's row never is.
bool selected_row(ChromeReads const& reads, Instance const& entry, std::string_view selected_id) {
    bool on_port = reads.working_on_port;
    switch (entry.kind) {
        case instances::InstanceKind::Main:
        case instances::InstanceKind::Folder: return !on_port && entry.id == selected_id;
        case instances::InstanceKind::Port: return on_port && entry.id == "port:" + *reads.view.mods.selected_port;
        case instances::InstanceKind::Pack: return false;
    }
    return false;
}

// The more button or a right click on a row: the row menu opened or closed over the
// window's menus and the chrome's state, together in one change of where the window is.
struct RowMenuToggle {
    std::function<void(std::function<void(launcher::Navigation&)>)> navigate;
    ChromeHandle chrome;

    void operator()(std::string const& id, std::optional<ui::Point> pointer) const {
        navigate([&](launcher::Navigation& nav) {
            if (auto entity = chrome.upgrade()) toggle_row_menu(nav, *entity, id, pointer);
        });
    }
};

Element group_label(std::string const& group, float label_alpha) {
    return glass_ui::text(group, 12, ui::FontWeight::Medium, 0.45f).line_height(ui::line_px(17)).truncate()
        .pt(16).pr(8).pb(6).pl(8).opacity(label_alpha);
}

Element row(ChromeState const& chrome, ChromeReads const& reads, Instance const& entry, std::size_t n, bool open,
            float label_alpha, bool selected, ChromeLink const& link, ui::Window* window) {
    auto status = row_status(reads, entry, true);
    RowMenuToggle const toggle{link.window.navigate, link.chrome};
    auto const& palette = reads.shared().palette;
    auto const& text_widths = reads.view.caches.text_widths;
    auto item = glass_ui::rail_item("side-instance-" + entry.id, selected, palette, open ? 40 : 8)
                    .child(div().flex_grow_0().flex_shrink_0().child(instance_badge(reads.view, entry, 38)))
                    .child(div().flex_1().min_w(0).overflow_hidden().opacity(label_alpha).relative()
                               .child(glass_ui::name_with_status(entry.name, {status.tone, status.colour, status.text}))
                               .child(glass_ui::record_width("rail-name-" + entry.id, text_widths)));
    // A name cut short tells its whole self on hover; the slot is measured while painting,
    // so a row's first frame treats its name as fitting.
    bool cut = window && glass_ui::text_overflows(*window, text_widths, "rail-name-" + entry.id, entry.name, 14,
                                                  ui::FontWeight::Semibold, "Geist");
    if (!open || cut) item = std::move(item).tooltip(glass_ui::Tip{entry.name});
    item = std::move(item)
               .on_click([open_row = link.window.open_instance_row, entry](ui::ClickEvent const&, ui::EventContext& c) {
                   open_row(entry);
                   c.window().refresh();
               })
               .on_mouse_down(ui::MouseButton::Right, [toggle, id = entry.id](ui::MouseDownEvent const& e, ui::EventContext& c) {
                   toggle(id, e.position);
                   c.stop_propagation();
                   c.window().refresh();
               });
    auto box = div().relative().child(row_bounds_probe(entry.id, chrome.row_bounds)).child(std::move(item));
    if (open) {
        bool pressed = chrome.row_menu && chrome.row_menu->id == entry.id;
        auto more = glass_ui::icon_button("side-more-" + entry.id, "more-vertical", pressed, palette, 32, 18, 9)
                        .on_click([toggle, id = entry.id](ui::ClickEvent const& e, ui::EventContext& c) {
                            std::optional<ui::Point> at;
                            if (!e.from_keyboard) at = e.down.position;
                            toggle(id, at);
                            c.window().refresh();
                        });
        box = std::move(box).child(div().absolute().top(0).bottom(0).right(6).flex().items_center().child(std::move(more)));
    }
    // Each row enters 40 ms after the one above it, the ninth and later together.
    return glass_ui::staggered_entrance(ui::ElementId("side-enter-" + entry.id), std::min<std::size_t>(n, 8),
                                        std::move(box));
}

// The list's entries, in order: a group's heading (on the open rail) or an instance.
// A new group starts a new run of rows; rows of one run stand 4 px apart.
struct Item {
    std::size_t entry = 0;
    bool heading = false;
    bool last_of_run = false;
    std::size_t n = 0;
};

struct Items {
    std::vector<Item> items;
    std::size_t shape = 0;
};

Items side_list_items(std::vector<Instance> const& entries, bool open) {
    Items out;
    auto& items = out.items;
    std::optional<std::string> group;
    std::size_t n = 0;
    std::size_t shape = std::hash<bool>{}(open);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto const& entry = entries[i];
        if (i == 0 || entry.group != group) {
            if (!items.empty()) items.back().last_of_run = true;
            group = entry.group;
            if (group && open) items.push_back({i, true, false, 0});
        }
        items.push_back({i, false, false, n++});
        shape = shape * 31 + std::hash<std::string>{}(entry.id) + (entry.group ? std::hash<std::string>{}(*entry.group) : 0);
    }
    if (!items.empty()) items.back().last_of_run = true;
    out.shape = shape * 31 + items.size();
    return out;
}

}  // namespace

std::size_t side_list_shape(std::vector<Instance> const& entries, bool open) { return side_list_items(entries, open).shape; }

std::function<void(ui::Bounds, ui::Window&)> record_row_bounds(std::string id, glass_ui::RowBoundsMap row_bounds) {
    return [row_bounds = std::move(row_bounds), id = std::move(id)](ui::Bounds b, ui::Window&) {
        if (row_bounds) (*row_bounds)[id] = b;
    };
}

Element row_bounds_probe(std::string const& id, glass_ui::RowBoundsMap const& row_bounds) {
    // Laid out over the whole row box, so what it records is where the row stands.
    return div().absolute().top(0).left(0).w_full().h_full().on_layout(record_row_bounds(id, row_bounds));
}

std::vector<Element> side_list(ChromeState const& chrome, ChromeReads const& reads, bool open, float label_alpha,
                               ChromeLink const& link, ui::Window* window) {
    std::string selected_id = reads.shared().settings.instance.value_or(std::string(instances::k_main_id));
    auto const& entries = reads.shared().instances;
    auto items = side_list_items(entries, open).items;
    // Only the rows near the view are built: with hundreds of instances the rail would
    // otherwise rebuild and lay out every row each frame it animates. Measured heights
    // belong to the entries they were taken from, so `prepare_frame` has a changed list
    // start again.
    std::optional<std::string> menu_id;
    if (chrome.row_menu) menu_id = chrome.row_menu->id;
    // The selected row and the row whose menu is open stay built wherever they are.
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].heading) continue;
        auto const& entry = entries[items[k].entry];
        if (selected_row(reads, entry, selected_id) || entry.id == menu_id) keep.push_back(k);
    }
    auto build = [&chrome, &reads, &entries, items, open, label_alpha, selected_id, &link, window](std::size_t k) -> Element {
        auto const& item = items[k];
        auto const& entry = entries[item.entry];
        if (item.heading) return group_label(*entry.group, label_alpha);
        auto built = row(chrome, reads, entry, item.n, open, label_alpha, selected_row(reads, entry, selected_id), link, window);
        if (item.last_of_run) return built;
        return div().flex_col().pb(4).child(std::move(built));
    };
    std::vector<Element> out;
    out.push_back(ui::virtual_list(chrome.side_list_rows, chrome.side_list_scroll, items.size(), keep, build, 0));
    return out;
}

}  // namespace varneth::frame
