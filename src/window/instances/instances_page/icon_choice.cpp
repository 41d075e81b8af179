// The icon choosers of the instance forms: the blocks look's "Icon" row of small tiles,
// and the glass look's picker of the instance's own picture, the automatic icon, the
// built-in marks, the game's textures and the colours; both end with the picture
// chooser.
#include <array>
#include <filesystem>
#include <variant>

#include "game/versions/prepared_data.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// The glass look's icon colours.
constexpr std::array<std::string_view, 8> k_swatches{"#6B4BFF", "#3B82F6", "#14B8A6", "#22C55E",
                                                     "#EAB308", "#F97316", "#EF4444", "#8B8A99"};

// The blocks look's own colours, muted to sit on its plates.
constexpr std::array<std::string_view, 8> k_blocks_swatches{"#5b3fd6", "#3f7fd6", "#2f9e8f", "#4f9e2f",
                                                            "#c9a227", "#d9732f", "#c4405a", "#7d7591"};

// The block and item textures offered as icons, once the game's files are prepared.
constexpr std::array<std::string_view, 24> k_texture_icons{
    "grass_block_side", "oak_planks", "oak_log",     "cobblestone", "bricks",       "bookshelf",
    "crafting_table_front", "tnt_side", "sand",      "snow",        "ice",          "obsidian",
    "netherrack",       "end_stone",  "glowstone",   "diamond_ore", "diamond",      "emerald",
    "apple",            "ender_pearl", "iron_pickaxe", "diamond_sword", "bow",      "book"};

// Whether the edited instance has a picture of its own in its folder.
bool has_icon_png(std::optional<instances::Instance> const& edited) {
    std::error_code ignored;
    // The edited check comes first because the rest dereferences it. An empty folder is refused
    // since the path would become a bare "icon.png", looked up in the working directory. The
    // error_code overload makes an unreadable path count as no picture instead of throwing.
    return edited && !edited->folder.empty() && std::filesystem::is_regular_file(edited->folder / "icon.png", ignored);
}

// Whether a texture icon can be drawn: the selected instance's version has its game
// files prepared.
bool textures_prepared(shared_state::Shared const& shared) {
    // Short-circuits before the dereference when no version is selected. The answer decides just
    // whether the hint under the tiles is drawn; each texture tile depends on its own image
    // lookup.
    return shared.selected_version && versions::cached_version_resources(*shared.selected_version);
}

// A 52 px tile of the glass icon picker; the chosen one is filled and outlined.
Element icon_tile(std::string id, bool chosen, palette::Palette const& palette) {
    // Both returns below move this tile out and give it a border of the same 2 px, so a tile keeps
    // its inner size when it becomes chosen and the row doesn't shift.
    auto tile = glass_ui::hover_glow(div().id(std::move(id)).w(52).h(52).flex_shrink_0().relative().flex().items_center()
                                         .justify_center().rounded(15).cursor_pointer());
    if (chosen) {
        return std::move(tile).bg(glass_ui::ink(0.16f)).border(2).border_color(ui::Rgba::hex(palette.accent_set.soft, 1));
    }
    // The unchosen tile carries a fully transparent border in place of the coloured one, and it
    // alone gets the hover fill, so hovering never replaces the chosen tile's stronger background.
    return std::move(tile).border(2).border_color(ui::Rgba{0, 0, 0, 0})
        .hover([fill = glass_ui::ink(0.07f)](ui::Style& s) { s.background = fill; });
}

// The picture tile: chosen already, it asks for another picture; else it makes the
// picture the icon again, the instance's own icon.png kept when it has one.
void on_picture_tile(InstancesParts& l, bool selected, bool icon_png) {
    // The press was drawn with an earlier frame, so the form may have closed since; the update
    // below dereferences the form and relies on this check.
    if (!l.form.read()) return;
    // Returns before anything is reset, so opening the chooser leaves the form's icon, logo and
    // picture as they are here.
    if (selected) return choose_picture(l.form, l.page);
    l.form.update([&](std::optional<form_ns::InstanceForm>& form) {
        form->icon.reset();
        form->logo.reset();
        form->error.reset();
        // With an icon.png on disk the form goes back to keeping that file. Without one the
        // picture state is left untouched, so a newly chosen picture stays in the form and shows
        // again once the icon is cleared.
        if (icon_png) form->picture = form_ns::picture::Keep{};
    });
}

// The picture chooser's button: the desktop's chooser opens for the form.
auto choose_picture_click(WeakParts const& links) {
    // The handler outlives this call, so it copies the weak links rather than holding the
    // reference. When a part is gone with the window, the upgrade gives none and the click does
    // nothing.
    return [links](auto const&) {
        if (auto parts = links.upgrade()) choose_picture(parts->form, parts->page);
    };
}

// One colour of the icon picker, "icon-#RRGGBB": the name's monogram on that colour,
// chosen while the form's icon is that colour; a click makes it the icon.
Element colour_icon_choice(std::string_view colour, std::optional<instances::InstanceIcon> const& icon, std::string const& name,
                           WeakParts const& links, palette::Palette const& palette) {
    std::string key(colour);
    // The match is on the exact text, case included: "#6B4BFF" marks its tile, while "#6b4bff" or
    // a colour from the blocks look such as "#5b3fd6" marks none here, though it remains the
    // form's icon.
    bool selected = icon && icon->kind == instances::InstanceIcon::Kind::Colour && icon->value == key;
    return icon_tile("icon-" + key, selected, palette)
        .child(monogram_tile(swatch_colour(key), name, 40))
        .on_mouse_down(ui::MouseButton::Left, press(links, [key](InstancesParts& l) {
                           set_icon_choice(l.form, instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, key});
                       }));
}

// The eight colours, in their fixed order, in one wrapping row.
Element colour_icon_choices(std::optional<instances::InstanceIcon> const& icon, std::string const& name, WeakParts const& links,
                            palette::Palette const& palette) {
    auto colours = div().flex_row().flex_wrap().items_center().gap(6).mt(6);
    for (auto colour : k_swatches) colours = std::move(colours).child(colour_icon_choice(colour, icon, name, links, palette));
    return colours;
}

}  // namespace

// Builds the blocks look's row in a fixed order: the picture if one is shown, the automatic icon,
// the textures that have an image, then the colours. A shown picture outranks the form's icon, so
// while it is there no other tile is marked as chosen.
Element icon_row(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    auto const& links = view.links;
    auto const& palette = view.palette();
    // At most 11 tiles a row: eleven 28 px tiles and their ten 6 px gaps.
    auto tiles = div().flex_row().flex_wrap().gap(6).max_w(11 * 28 + 10 * 6);
    // Draws a border of equal width either way and changes just its colour, so the mark moves
    // between tiles without resizing them.
    auto mark = [&](Element tile, bool chosen) {
        return std::move(tile).border(2).border_color(chosen ? palette.accent.rgba() : ui::Rgba{0, 0, 0, 0});
    };
    auto edited = edited_instance(view.reads.shared, view.reads.form);
    // A null pointer here means the form holds something other than a new picture: it keeps the
    // saved one or drops it.
    auto const* chosen_picture = std::get_if<form_ns::picture::New>(&form.picture);
    std::shared_ptr<ui::ImageData const> shown_picture = chosen_picture ? chosen_picture->preview : nullptr;
    bool kept = false;
    // The saved picture is looked up only when there is no new preview, the form keeps its picture
    // and an instance is being edited. A form that drops its picture passes neither way, so no
    // picture tile appears.
    if (!shown_picture && std::holds_alternative<form_ns::picture::Keep>(form.picture) && edited) {
        // The lookup can give none, for instance while the image is still being asked for; then no
        // picture tile is drawn this frame and the mark falls to the form's icon or the automatic
        // tile.
        shown_picture = own_picture_image(view.pictures, *edited, 28);
        kept = shown_picture != nullptr;
    }
    bool picture_shown = shown_picture != nullptr;
    if (picture_shown) {
        // This tile takes no press: it shows the picture in effect and is marked whenever it is
        // drawn. Replacing the picture goes through the button under the tiles.
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-picture").w(28).h(28).rounded(4).overflow_hidden()
                     .child(ui::img(shown_picture).id(kept ? "own" : "chosen").w(28).h(28).object_fit(ui::ObjectFit::Contain)),
                 true));
    }
    // A minimum width instead of a fixed one lets the translated "NONE" text widen the tile; an
    // edited instance, which shows artwork there, sets the width to 28 px below.
    auto none = div().id("instance-icon-none").min_w(28).h(28).rounded(4).bg(palette.control.rgba()).flex().items_center()
        .justify_center().cursor_pointer();
    if (edited) {
        // Read from the saved instance, not from the form's current choices: no Java part gives
        // k_varneth, a Java part with a loader k_modded, and a Java part without one k_vanilla.
        auto kind = !edited->java ? form_ns::k_varneth : edited->java->loader ? form_ns::k_modded : form_ns::k_vanilla;
        auto loader = edited->java && edited->java->loader ? form_ns::loader_code(edited->java->loader->kind) : form.loader;
        none = std::move(none).w(28).child(kind_art(view.pictures, kind, loader, 24));
    } else {
        none = std::move(none).px(4).child(widgets::type_text("micro").child(ui::text(std::string(tr("NONE")))));
    }
    // Marked when neither an icon nor a shown picture is in effect. Its press passes no icon,
    // which is how the form returns to the automatic one.
    tiles = std::move(tiles).child(mark(std::move(none), !form.icon && !picture_shown)
                                       .on_mouse_down(ui::MouseButton::Left,
                                                      press(links, [](InstancesParts& l) { set_icon_choice(l.form, std::nullopt); })));
    for (auto texture : k_texture_icons) {
        std::string name(texture);
        auto image = game_icon_image(view.pictures, name, 28, window.scale_factor());
        // A texture without an image gets no tile, so the row can hold fewer than the listed
        // names, and none of them before the game files are prepared.
        if (!image) continue;
        bool chosen = !picture_shown && form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture &&
                      form.icon->value == name;
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-" + name).w(28).h(28).rounded(4).bg(palette.control.rgba()).flex().items_center()
                     .justify_center().cursor_pointer().child(ui::img(image).w(24).h(24)),
                 chosen)
                .on_mouse_down(ui::MouseButton::Left, press(links, [name](InstancesParts& l) {
                                   set_icon_choice(l.form, instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, name});
                               })));
    }
    // The colours need no game files, so they are offered even when every texture above was
    // skipped.
    for (auto swatch : k_blocks_swatches) {
        std::string value(swatch);
        bool chosen = !picture_shown && form.icon && form.icon->kind == instances::InstanceIcon::Kind::Colour &&
                      form.icon->value == value;
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-" + value).w(28).h(28).rounded(4).bg(swatch_colour(value)).cursor_pointer(), chosen)
                .on_mouse_down(ui::MouseButton::Left, press(links, [value](InstancesParts& l) {
                                   set_icon_choice(l.form, instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, value});
                               })));
    }
    auto column = div().flex_col().gap(10).child(std::move(tiles))
        .child(div().flex_row().child(widgets::button("instance-picture", "Choose image\u2026", ButtonKind::Ghost, palette)
                                          .on_click(choose_picture_click(links))));
    if (!textures_prepared(view.reads.shared)) {
        column = std::move(column).child(
            caption(std::string(tr("Block and item icons come from your prepared game files: prepare a version to see them.")),
                    palette.ink_soft().rgba())
                .id("instance-icons-later"));
    }
    return row("Icon", std::move(column));
}

// Builds the glass look's picker. Unlike the blocks row it also offers the built-in marks, so it
// must tell a picture made from a mark from one the user picked, and its picture tile can be
// pressed.
Element icon_picker(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window) {
    auto const& links = view.links;
    auto const& palette = view.palette();
    auto edited = edited_instance(view.reads.shared, view.reads.form);
    bool icon_png = has_icon_png(edited);
    auto const* chosen = std::get_if<form_ns::picture::New>(&form.picture);
    bool keep = std::holds_alternative<form_ns::picture::Keep>(form.picture);
    // A new picture made from a built-in mark has its logo set and belongs to that mark's tile,
    // not the picture tile. With a new picture and logo "grass", own_picture is false but
    // picture_in_effect is true: no picture tile is drawn, the grass tile is outlined and the
    // automatic one isn't.
    bool own_picture = (chosen && !form.logo) || (keep && icon_png);
    bool picture_in_effect = chosen || (keep && icon_png);
    auto tiles = div().flex_row().flex_wrap().gap(6);
    if (own_picture) {
        // A new picture shows its preview, the very pixels Save writes, rather than a second decode.
        auto image = chosen ? chosen->preview : own_picture_image(view.pictures, *edited, 40);
        if (image) {
            // The press captures this value as drawn, so it acts on what the user saw: a tile
            // outlined in that frame opens the chooser, another one makes the picture the icon
            // again.
            bool selected = !form.icon;
            tiles = std::move(tiles).child(
                icon_tile("icon-picture", selected, palette)
                    .child(picture_tile(std::move(image), 40).id(chosen ? "chosen" : "own"))
                    .on_mouse_down(ui::MouseButton::Left, press(links, [selected, icon_png](InstancesParts& l) {
                                       on_picture_tile(l, selected, icon_png);
                                   })));
        }
    }
    // An edited instance shows the artwork of its saved kind; a new form follows the kind picked
    // in it, so the automatic tile changes with that choice.
    auto kind = edited ? (!edited->java ? form_ns::k_varneth : edited->java->loader ? form_ns::k_modded : form_ns::k_vanilla)
                       : form.kind;
    auto loader = edited && edited->java && edited->java->loader ? form_ns::loader_code(edited->java->loader->kind)
                                                                 : form.loader;
    tiles = std::move(tiles).child(
        icon_tile("icon-auto", !form.icon && !picture_in_effect, palette)
            .child(kind_art(view.pictures, kind, loader, 40))
            .on_mouse_down(ui::MouseButton::Left, press(links, [](InstancesParts& l) { set_icon_choice(l.form, std::nullopt); })));
    for (auto name : gallery_names()) {
        auto image = builtin_mark(view.pictures, name, 40);
        // A mark that can't be drawn is left out for this frame; the next call tries it again.
        if (!image) continue;
        tiles = std::move(tiles).child(
            icon_tile("icon-logo-" + std::string(name), form.logo == name, palette)
                .child(picture_tile(std::move(image), 40))
                .on_mouse_down(ui::MouseButton::Left, press(links, [name = std::string(name)](InstancesParts& l) {
                                   on_pick_gallery_picture(l.form, name);
                               })));
    }
    for (auto texture : k_texture_icons) {
        std::string name(texture);
        auto image = game_icon_image(view.pictures, name, 40, window.scale_factor());
        if (!image) continue;
        bool selected = form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture && form.icon->value == name;
        tiles = std::move(tiles).child(
            icon_tile("icon-" + name, selected, palette)
                .child(ui::img(image).w(40).h(40))
                .on_mouse_down(ui::MouseButton::Left, press(links, [name](InstancesParts& l) {
                                   set_icon_choice(l.form, instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, name});
                               })));
    }
    // Read from the live text field, so the monograms follow the name as it is typed; an empty
    // field falls back to "N" to give the tiles a letter.
    auto typed = view.reads.fields.text(line_edit::Field::InstanceName);
    auto colours = colour_icon_choices(form.icon, typed.empty() ? std::string("N") : typed, links, palette);
    colours = std::move(colours).child(
        glass_ui::soft_button("instance-picture", std::string("image-01"), std::string(tr("Choose image\u2026")), 40, palette)
            .on_click(choose_picture_click(links)));
    auto body = div().flex_col().child(std::move(tiles)).child(std::move(colours));
    if (!textures_prepared(view.reads.shared)) {
        body = std::move(body).child(glass_ui::text(std::string(tr("More icons appear after the game is installed.")), 13,
                                                    ui::FontWeight::Normal, 0.55f)
                                         .id("instance-icons-later").mt(12));
    }
    return div().id("instance-icon-section").flex_col().flex_shrink_0()
        .child(div().flex_row().items_end().justify_between().gap(16).mb(12)
                   .child(glass_ui::text(std::string(tr("Icon")), 13, ui::FontWeight::Medium, 0.6f)))
        .child(std::move(body));
}

}  // namespace varneth::instances_page::detail
