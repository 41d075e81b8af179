// The instance dialog over the page, in the look's panel: for a new instance what it
// plays (cards with their marks in the glass look, text tabs in the blocks one), its name,
// group, icon and version; for an edited one its sections (General
// with Duplicate, the folder and the removal question; Installation with the change
// warning; Launch; Launch commands; Storage with the export page); the error line and
// the buttons; the discard question over it. The glass new form stands beside a
// column that previews the instance as its choices make it.
#include <algorithm>
#include <array>
#include <span>

#include "base/unicode.hpp"
#include "game/instances/change_losses.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_tags.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/storage/size_format.hpp"
#include "window/blocks/blocks.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/glass_ui/transitions.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/shell/shell.hpp"
#include "window/widgets/select.hpp"
#include "window/widgets/small_helpers.hpp"
#include "window/widgets/version_tag.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;
using i18n::tr;
using ui::div;
using ui::Element;
using widgets::ButtonKind;
using Handle = ui::WeakEntity<Launcher>;

// These strings are stored as well as drawn: `colour_icon_choice` puts the text itself into the
// icon's value and marks a tile by comparing that text exactly. Rewriting "#3B82F6" as "#3b82f6"
// would draw the same colour, yet an instance saved with the old spelling would show no chosen
// colour.
constexpr std::array<std::string_view, 8> k_swatches{"#6B4BFF", "#3B82F6", "#14B8A6", "#22C55E",
                                                     "#EAB308", "#F97316", "#EF4444", "#8B8A99"};
// The blocks look's own colours, muted to sit on its plates.
constexpr std::array<std::string_view, 8> k_blocks_swatches{"#5b3fd6", "#3f7fd6", "#2f9e8f", "#4f9e2f",
                                                            "#c9a227", "#d9732f", "#c4405a", "#7d7591"};
// Indexed by the form's kind code: `new_instance::kind_tabs` counts from 0 and hands the index on
// as the kind, so the order here must stay that of `k_varneth`, `k_vanilla` and `k_modded`. The
// English labels also end up in the element ids of the blocks look's tabs, which therefore stay
// the same in every language.
constexpr std::array<std::string_view, 3> k_kind_labels{"Varneth", i18n::tr_key("Vanilla"), i18n::tr_key("Modded")};
// Rows of the game-version list the dialog shows at most.
constexpr std::size_t k_version_rows = 60;

// Turns a plain function over the launcher into a mouse-down handler. Both the handle and `f` are
// copied into the closure, which runs long after the drawing code has returned, so `f` has to own
// what it captures: rows capture their id or tag by value, not by reference.
template <class F>
auto act(Handle const& handle, F f) {
    return [handle, f](ui::MouseDownEvent const&, ui::EventContext& context) {
        // Whatever `f` returns is dropped here, which lets functions with a bool result, such as
        // `on_import_modpack`, be passed in directly. The window is redrawn afterwards whether or
        // not the call changed something.
        best_effort(handle.update([&](Launcher& l) { f(l); }));
        context.window().refresh();
    };
}

// "Import a modpack…" and "Install a modpack": the form closes and the Modpacks view
// opens; nothing leaves the form while the instance is being made. True when it left.
bool on_import_modpack(Launcher& launcher) {
    // The presence test comes first because a click can arrive after the form has gone. False also
    // tells `on_import_instance_entry` that the form stayed, so it opens no file dialog over it.
    if (!launcher.instance_form || launcher.instance_form->saving) return false;
    close_instance_form(launcher);
    launcher.switch_page(launcher::Mods);
    launcher::select_mods_kind(launcher, mod_browser::sources::ProjectKind::Modpack);
    return true;
}

// "Import an instance": the same, then the Modpacks view asks for the file to import.
void on_import_instance_entry(Launcher& launcher) {
    // The dialog depends on the answer: while a save is running the page has not turned and the
    // form is still open, and in that case nothing is asked.
    if (on_import_modpack(launcher)) launcher::import_pack_dialog(launcher, false);
}

// Takes finished text: callers translate before they call, unlike `row`, which looks its label up
// itself. Passing a bare English key here would show it untranslated.
Element caption(std::string text, ui::Rgba colour) {
    return widgets::type_text("caption").text_color(colour).child(ui::text(std::move(text)));
}

// `label` is the English key, translated here. The label column is 120 wide and may not shrink, so
// the controls of rows stacked on each other start at the same x however long their labels are.
Element row(std::string_view label, Element body) {
    return div().flex_row().items_center().gap(12).child(
        div().w(120).flex_shrink_0().child(widgets::type_text("label").child(ui::text(std::string(tr(label))))))
        .child(std::move(body));
}

// A small choice chip, with a picture before its label when given; the chosen one is
// filled with the accent.
Element chip(std::string id, std::string label, bool chosen, palette::Palette const& palette,
             std::shared_ptr<ui::ImageData const> picture = nullptr) {
    // Fill and ink are picked by the same flag and belong together: the `on_accent` ink is meant
    // for the accent fill, the ordinary ink for the control fill.
    auto fill = chosen ? palette.accent.rgba() : palette.control.rgba();
    auto ink = chosen ? palette.on_accent.rgba() : palette.ink().rgba();
    auto body = div().id(std::move(id)).flex_shrink_0().px(10).h(28).flex().items_center().rounded(6).bg(fill)
        .text_color(ink).cursor_pointer();
    // `pl(5)` follows `px(10)` and replaces its left half, so a chip with a picture has 5 before
    // the picture and 10 after the label. Builder calls consume the element and give it back,
    // which is why this file keeps assigning the result to the name it was moved from.
    if (picture) body = std::move(body).pl(5).gap(6).child(ui::img(std::move(picture)).id("logo").w(18).h(18).flex_shrink_0());
    return std::move(body).child(widgets::type_text("ui").child(ui::text(std::move(label))));
}

// A rendered picture as a square with softened corners.
Element picture_tile(std::shared_ptr<ui::ImageData const> image, float size) {
    // The corner radius follows the size: 40 gives 10.4, rounded to 10, and 88 gives 22.88,
    // rounded to 23. The clip is what cuts the square image to that radius. `monogram_tile` uses
    // the same factor, so a picture and the letter standing in for it have one outline.
    return div().flex_shrink_0().w(size).h(size).rounded(std::round(0.26f * size)).overflow_hidden()
        .child(ui::img(std::move(image)).w(size).h(size));
}

// A square of `colour` with the first letter of `text`, in the ink's colour.
Element monogram_tile(ui::Rgba colour, std::string_view text, float size) {
    // The letter scales with the tile: at 40 it is 18.4, rounded to 18, and at 88 it is 40.48,
    // rounded to 40.
    float letter = std::round(0.46f * size);
    return div().flex_shrink_0().w(size).h(size).rounded(std::round(0.26f * size)).bg(colour).flex().items_center()
        .justify_center().child(glass_ui::text(blocks::tile_letter(text), letter, ui::FontWeight::Semibold, 1));
}

// A picture drawn at its own device pixels inside a box of `size`.
Element pixel_picture(std::shared_ptr<ui::ImageData const> image, float size) {
    // No radius and no clip, unlike `picture_tile`: the built-in marks drawn by `kind_art` and the
    // user's own picture in the preview keep their corners.
    return div().flex_shrink_0().w(size).h(size).flex().items_center().justify_center()
        .child(ui::img(std::move(image)).w(size).h(size));
}

// A loader's logo as a tile, or its name's monogram on a faint ink square.
Element loader_art(Launcher& launcher, std::uint8_t loader, float size) {
    // The logo is asked for at the size it will be drawn. A null answer means there is none to
    // draw, and the loader's initial takes its place; the element id tells which of the two was
    // used.
    if (auto logo = loader_logo(launcher, form_ns::loader_id(loader), size)) return picture_tile(std::move(logo), size).id("logo");
    return monogram_tile(glass_ui::ink(0.08f), form_ns::loader_name(loader), size).id("monogram");
}

// The picture of a kind of instance: Varneth's mark, the grass mark, the loader's logo.
Element kind_art(Launcher& launcher, std::uint8_t kind, std::uint8_t loader, float size) {
    // `loader` is read in this branch alone, so for the other kinds its value does not matter;
    // `glass_start_from` passes 0 for them.
    if (kind == form_ns::k_modded) return loader_art(launcher, loader, size);
    auto mark = builtin_mark(launcher, kind == form_ns::k_varneth ? "varneth" : "grass", size);
    if (mark) return pixel_picture(std::move(mark), size).id("mark");
    // Varneth's mark that can't be drawn leaves its place empty, as a picture would.
    if (kind == form_ns::k_varneth) return div().flex_shrink_0().w(size).h(size);
    // Reached for a vanilla instance whose grass mark could not be drawn. The letter comes from
    // the translated word, so it can differ between languages.
    return monogram_tile(glass_ui::ink(0.08f), tr("Vanilla"), size).id("monogram");
}

// A glass choice card: the art, then the title over the description (wrapped, so a
// narrow column still shows all of it); the chosen one is outlined in the accent.
Element option_card(std::string id, bool chosen, float padding, Element art, float gap, std::string title,
                    std::string description, palette::Palette const& palette) {
    // Both states carry a border of 1 and differ in its colour, so choosing a card does not shift
    // what is in it. The card has no click of its own: `kind_tabs` and the glass
    // `loader_version_row` attach one to the element they get back.
    auto accent = palette.accent.rgba();
    return div().id(std::move(id)).flex_row().items_center().gap(gap).p(padding).rounded(16).cursor_pointer().min_w(0)
        .bg(chosen ? palette.accent.with_alpha(0.14f) : glass_ui::ink(0.035f)).border(1)
        .border_color(chosen ? accent : glass_ui::ink(0.13f))
        .child(std::move(art))
        .child(div().flex_col().min_w(0).flex_1()
                   .child(glass_ui::text(std::move(title), 15, ui::FontWeight::Semibold, 1).truncate())
                   .child(glass_ui::text(13, ui::FontWeight::Normal, 0.6f).child(ui::text(std::move(description)).id("description"))));
}

// The loaders as the glass cards list them, newest projects first: the ones of this
// list the loader parser knows (it has no LiteLoader, so that one stays out).
std::vector<std::uint8_t> const& card_loaders() {
    // Built by the lambda on the first call and kept for the rest of the run, so the reference
    // handed out stays valid and later calls cost nothing.
    static auto const loaders = [] {
        std::vector<std::uint8_t> out;
        for (std::string_view id : {"fabric", "quilt", "neoforge", "forge", "liteloader"}) {
            // An id the parser does not know yields no value and is skipped instead of ending the
            // list. What is stored is the form's loader code, so the entries can be compared with
            // `form.loader` and used as an index into `k_loader_notes`.
            if (auto kind = loaders::parse_loader(id)) out.push_back(form_ns::loader_code(*kind));
        }
        return out;
    }();
    return loaders;
}

// "Fabric, Quilt, NeoForge or Forge": the loaders a modded instance can play.
std::string modded_description() {
    std::vector<std::string> names;
    for (auto code : card_loaders()) names.emplace_back(form_ns::loader_name(code));
    // With one name there is nothing to join; without this return the sentence below would begin
    // with an empty {first}.
    if (names.size() == 1) return names.front();
    std::string first;
    // Joins all names but the last. With Fabric, Quilt, NeoForge and Forge the loop runs for
    // places 0 to 2 and leaves "Fabric, Quilt, NeoForge"; Forge then fills {last}. Writing the
    // test as `at + 1 < size` avoids subtracting from an unsigned size.
    for (std::size_t at = 0; at + 1 < names.size(); ++at) first += (at == 0 ? "" : ", ") + names[at];
    // The "or" is part of a translated sentence with two places to fill, so a language can choose
    // its own word and order for it.
    return i18n::tr_with("{first} or {last}", {{"first", first}, {"last", names.back()}});
}

// Looked up by loader code, not by a card's place in `card_loaders`. A loader code added to the
// form needs its own line here, in the position of its code, before a card may be shown for it.
constexpr std::array<std::string_view, 4> k_loader_notes{i18n::tr_key("Light and fast to update"), i18n::tr_key("Fabric mods run here too"),
                                                         i18n::tr_key("For older packs"), i18n::tr_key("The big modpacks' home")};

// A Minecraft version on two lines, its id over its kind and date, with a tick at the
// end of the chosen one.
Element version_row(std::string id, std::string version, std::string detail, bool chosen, palette::Palette const& palette) {
    // The slot is made for unchosen rows too and keeps its 20 px, so moving the choice from one
    // row to another does not change the width left for the text.
    auto tick = div().w(20).flex_shrink_0().flex().items_center().justify_center();
    if (chosen) tick = std::move(tick).child(ui::icon("icons/glass/tick-02.svg").w(18).h(18).text_color(palette.accent.rgba()));
    return div().id(std::move(id)).flex_row().items_center().justify_between().gap(12).px(12).py(6).rounded(10)
        .cursor_pointer().bg(chosen ? palette.control.rgba() : ui::Rgba{})
        .child(div().flex_col().min_w(0)
                   .child(glass_ui::text(std::move(version), 15, ui::FontWeight::Semibold, 1))
                   .child(glass_ui::text(std::move(detail), 13, ui::FontWeight::Normal, 0.55f)))
        .child(std::move(tick));
}

namespace new_instance {

// One row of the blocks look's loader-version list: the version in the control ink over
// nothing, its caption ("Beta", or nothing) after it, on a short `shell::bar`.
Element loader_row(std::string id, std::string version, std::string caption_text, bool selected,
                   palette::Palette const& palette) {
    // Growing and shrinking are turned off because the row sits in a list of fixed height: a
    // column that is too short would otherwise squeeze its rows instead of letting them scroll.
    return shell::bar(std::move(id), selected, palette).flex_grow_0().flex_shrink_0().h(28).px(12).gap(10)
        .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba()).font_weight(ui::FontWeight::Semibold)
                   .relative().child(ui::text(std::move(version))))
        .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).relative()
                   .child(ui::text(std::move(caption_text))));
}

// The loader's versions as rows, in list order and at most `k_version_rows` of them;
// a click makes the row's version the form's.
std::vector<Element> loader_version_row(std::vector<form_ns::LoaderVersionEntry> const& entries,
                                        std::optional<std::string> const& chosen, palette::Palette const& palette,
                                        Handle const& handle) {
    std::vector<Element> rows;
    for (auto const& entry : entries) {
        // Tested before a row is added, so a list longer than 60 stops at exactly 60 rows.
        if (rows.size() == k_version_rows) break;
        auto caption_text = entry.stable ? std::string() : std::string(tr("Beta"));
        // A row is marked when the form is pinned to this very version. With no pin nothing here
        // is marked, and the "newest stable version" row that the caller puts above these carries
        // the mark instead.
        rows.push_back(loader_row("loader-version-" + entry.version, entry.version, std::move(caption_text),
                                  chosen && *chosen == entry.version, palette)
                           .on_mouse_down(ui::MouseButton::Left, act(handle, [version = entry.version](Launcher& l) {
                                              // The closure has its own copy of the version, since
                                              // the list of entries can be replaced between the
                                              // drawing and the click.
                                              choose_loader_version(l, version);
                                          })));
    }
    return rows;
}

// A kind's tab, "new-kind-" and its English label; a click turns the form to that kind.
Element kind_tab(form_ns::InstanceKind kind, form_ns::InstanceKind current, palette::Palette const& palette,
                 Handle const& handle) {
    // One lookup serves both uses: the raw English label goes into the id, its translation onto
    // the tab.
    auto label = k_kind_labels[kind];
    return shell::tab("new-kind-" + std::string(label), std::string(tr(label)), kind == current, palette)
        .on_mouse_down(ui::MouseButton::Left, act(handle, [kind](Launcher& l) { set_instance_kind(l, kind); }));
}

// Under a failed fetch of Mojang's version list: "Try again" asks once more.
Element retry_versions_row(palette::Palette const& palette, Handle const& handle) {
    return div().flex_row().child(
        widgets::button("instance-versions-retry", "Try again", widgets::ButtonKind::Secondary, palette)
            .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) {
                               // The state is put back to not asked before
                               // `ensure_minecraft_versions` runs, so that call no longer finds
                               // the failed answer. It also takes the error line off the page, as
                               // both looks draw the error only while the state is `Failed`.
                               l.minecraft_versions = form_ns::minecraft_versions::NotAsked{};
                               ensure_minecraft_versions(l);
                           })));
}

// The three kind tabs, in kind order.
std::vector<Element> kind_tabs(form_ns::InstanceKind current, palette::Palette const& palette, Handle const& handle) {
    std::vector<Element> tabs;
    // The loop variable is the kind code itself, so a tab's place, its label and the kind it sets
    // cannot drift apart.
    for (form_ns::InstanceKind kind = 0; kind < k_kind_labels.size(); ++kind) tabs.push_back(kind_tab(kind, current, palette, handle));
    return tabs;
}

}  // namespace new_instance

// The kind cards of a new form in the glass look, the kind tabs in the blocks look.
Element kind_tabs(Launcher& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    // Either look gives its container the id "new-kind" and sets the form through
    // `set_instance_kind`; what differs is the shape, cards in a column here and tabs in a row
    // below. `instance_aside` holds the result in the glass look, `form_body` in the blocks one.
    if (launcher.palette.glass) {
        // The modded entry is empty on purpose: its text is put together from the loader list by
        // `modded_description`, so it follows the loaders that are offered.
        constexpr std::array<std::string_view, 3> k_kind_notes{i18n::tr_key("Minecraft rebuilt in Rust, with Varneth mods"),
                                                               i18n::tr_key("Minecraft as Mojang ships it"), ""};
        // The card ids name the kinds in the form's words, not its numbers.
        constexpr std::array<std::string_view, 3> k_kind_ids{"varneth", "vanilla", "modded"};
        auto cards = div().id("new-kind").flex_col().gap(8);
        for (std::uint8_t kind = 0; kind < k_kind_labels.size(); ++kind) {
            auto note = kind == form_ns::k_modded ? modded_description() : std::string(tr(k_kind_notes[kind]));
            // The modded card gets a fixed puzzle piece, because `kind_art` would draw the logo of
            // the form's current loader and the card would change its picture with each loader
            // chosen.
            auto art = kind == form_ns::k_modded
                           ? div().w(42).h(42).flex_shrink_0().rounded(11).bg(glass_ui::ink(0.08f)).flex().items_center()
                                 .justify_center().child(ui::icon("icons/glass/puzzle.svg").size(21).text_color(glass_ui::ink(0.85f)))
                           : kind_art(launcher, kind, form.loader, 42);
            // The same `kind` drives the id, the chosen state, the texts and the click, with the
            // lambda holding a copy of it; a reference would be left pointing at a loop variable
            // that is gone by the time of the click.
            cards = std::move(cards).child(
                option_card("new-kind-" + std::string(k_kind_ids[kind]), form.kind == kind, 12, std::move(art), 14,
                            std::string(tr(k_kind_labels[kind])), std::move(note), launcher.palette)
                    .on_mouse_down(ui::MouseButton::Left, act(handle, [kind](Launcher& l) { set_instance_kind(l, kind); })));
        }
        return cards;
    }
    auto tabs = div().id("new-kind").flex_row().gap(6);
    // The tabs are moved out of the temporary vector one by one; the loop keeps that vector alive
    // until it ends.
    for (auto& tab : new_instance::kind_tabs(form.kind, launcher.palette, handle)) tabs = std::move(tabs).child(std::move(tab));
    return tabs;
}

// The glass look's loader cards, each with its logo, and the loader Save installs.
Element loader_version_row(Launcher& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    // Cards in rows of four on a wide window, else two; the newest stable loader
    // version is what Save installs, so no version is offered here.
    std::uint8_t columns = launcher.viewport_width >= 1280 ? 4 : 2;
    auto grid = div().id("loader-cards").flex_col().gap(10);
    auto const& card_loaders_shown = card_loaders();
    // Steps by whole rows. With four loaders, two columns give rows starting at 0 and 2, while
    // four columns give a single row starting at 0.
    for (std::size_t first = 0; first < card_loaders_shown.size(); first += columns) {
        auto line = div().flex_row().gap(10);
        // Counts the places of a row, not the loaders left, so a short last row still has its full
        // number of cells.
        for (std::size_t place = first; place < first + columns; ++place) {
            if (place >= card_loaders_shown.size()) {
                // An empty cell takes an equal share of the width. With three loaders in two
                // columns the third card would otherwise stretch over the whole row.
                line = std::move(line).child(div().flex_1());
                continue;
            }
            auto loader = card_loaders_shown[place];
            auto id = std::string(form_ns::loader_id(loader));
            line = std::move(line).child(
                option_card("loader-" + id, form.loader == loader, 16, loader_art(launcher, loader, 40), 12,
                            std::string(form_ns::loader_name(loader)), std::string(tr(k_loader_notes[loader])), palette)
                    .flex_1()
                    .on_mouse_down(ui::MouseButton::Left, act(handle, [loader](Launcher& l) { choose_loader(l, loader); })));
        }
        grid = std::move(grid).child(std::move(line));
    }
    // The version the form would play at this moment, which may be missing while Mojang's list has
    // not arrived; the hint then shows an ellipsis in its place.
    auto version = form_ns::effective_minecraft(form, launcher.minecraft_versions);
    auto hint = i18n::tr_with("Installs the newest stable {loader} for Minecraft {version}.",
                              {{"loader", std::string(form_ns::loader_name(form.loader))},
                               {"version", version.value_or("\u2026")}});
    return div().flex_col().gap(8)
        .child(widgets::type_text("label").child(ui::text(std::string(tr("Loader")))))
        .child(std::move(grid))
        .child(glass_ui::text(13, ui::FontWeight::Normal, 0.5f).id("loader-hint").child(ui::text(std::move(hint)).id("text")));
}

namespace new_instance {

// A list switch of the blocks look: a short shell button, raised while on.
Element list_switch(std::string id, std::string_view label, bool on, palette::Palette const& palette) {
    // Draws the state and nothing more: the caller adds the click that flips the flag, and the
    // next drawing brings the new `on` value.
    return shell::button(id, on ? shell::ShellButtonKind::Secondary : shell::ShellButtonKind::Ghost, palette)
        .h(26).px(10).child(shell::owned_text(std::string(tr(label))));
}

// A Minecraft version row: the id at the start, its kind and date at the end.
Element minecraft_version_row(std::string const& id, std::string const& detail, bool selected,
                              palette::Palette const& palette, Handle const& handle) {
    // The row keeps its height inside the scrolling list, for the reason `loader_row` does. Its id
    // is "mc-" and the version, the same form the glass list gives its rows.
    return shell::bar("mc-" + id, selected, palette).flex_grow_0().flex_shrink_0().h(32).px(12).justify_between()
        .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba()).relative().child(ui::text(id)))
        .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).relative()
                   .child(ui::text(detail)))
        .on_mouse_down(ui::MouseButton::Left, act(handle, [id](Launcher& l) { choose_minecraft_version(l, id); }));
}

}  // namespace new_instance

// The four loaders' logos at 24 px, by loader code; a loader without a logo has none.
std::array<std::shared_ptr<ui::ImageData const>, form_ns::k_loader_count> loader_icons(Launcher& launcher) {
    // The pointers start out null, so a loader whose logo cannot be had leaves a null entry, which
    // `loader_choice_button` checks before it adds an image.
    std::array<std::shared_ptr<ui::ImageData const>, form_ns::k_loader_count> icons;
    for (std::uint8_t loader = 0; loader < form_ns::k_loader_count; ++loader) {
        icons[loader] = loader_logo(launcher, form_ns::loader_id(loader), 24);
    }
    return icons;
}

// A loader's button: its logo, its name and the version Save installs; the form's
// loader is told by its border.
Element loader_choice_button(Launcher& launcher, Handle const& handle, std::uint8_t loader,
                             std::shared_ptr<ui::ImageData const> icon) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    bool chosen = form.loader == loader;
    // A pinned loader version belongs to the form's current loader, so that button alone can name
    // one. The others say "newest stable version", as does the chosen one while nothing is pinned.
    auto version = chosen && form.game.loader_version ? *form.game.loader_version : std::string(tr("newest stable version"));
    auto button = shell::button("loader-" + std::string(form_ns::loader_id(loader)), shell::ShellButtonKind::Secondary, palette)
                      .w(180).h(48).px(8).justify_start().gap(10);
    // Replaces the colour of the button's border and leaves its size alone, so the chosen button
    // stays level with its neighbours.
    if (chosen) button = std::move(button).border_color(palette.accent.rgba());
    if (icon) button = std::move(button).child(ui::img(std::move(icon)).id("logo").w(24).h(24).flex_shrink_0());
    return std::move(button)
        .child(div().flex_col().min_w(0)
                   .child(shell::text(widgets::type_token("night-ui"), palette.control_ink().rgba())
                              .child(ui::text(std::string(form_ns::loader_name(loader)))))
                   .child(shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba()).truncate()
                              .child(ui::text(std::move(version)))))
        .on_mouse_down(ui::MouseButton::Left, act(handle, [loader](Launcher& l) { choose_loader(l, loader); }));
}

// The four loader buttons, in loader order.
std::vector<Element> loader_choice_buttons(Launcher& launcher, Handle const& handle) {
    // Logos and buttons are both numbered by loader code from 0 to `k_loader_count`, which is what
    // lets one index reach into both.
    auto icons = loader_icons(launcher);
    std::vector<Element> buttons;
    for (std::uint8_t loader = 0; loader < form_ns::k_loader_count; ++loader) {
        buttons.push_back(loader_choice_button(launcher, handle, loader, icons[loader]));
    }
    return buttons;
}

// The blocks look's game choice: Mojang's versions with their search and switches, a
// modded form's loaders and the chosen loader's versions, then what Play downloads.
Element blocks_minecraft_version_section(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& palette = launcher.palette;
    auto label = [](std::string_view text) { return widgets::type_text("label").child(ui::text(std::string(tr(text)))); };
    auto message = [&](std::string text, ui::Rgba colour) {
        return shell::text(widgets::type_token("night-ui"), colour).child(ui::text(std::move(text)));
    };
    // A pointer rather than a reference, because the form is fetched again further down once
    // `ensure_loader_versions` has had the launcher to change.
    auto const* form = &*launcher.instance_form;
    auto section = div().id("instance-game").flex_col().gap(10).child(label("Minecraft version"))
                       .child(div().flex_row().items_center().gap(8)
                                  .child(launcher::text_input(launcher, k_version_search_field, "Search versions", window, 240))
                                  .child(new_instance::list_switch("mc-snapshots", "Snapshots", form->game.show_snapshots, palette)
                                             .on_mouse_down(ui::MouseButton::Left,
                                                            act(handle, toggle_show_snapshots)))
                                  .child(new_instance::list_switch("mc-old", "Old", form->game.show_old, palette)
                                             .on_mouse_down(ui::MouseButton::Left,
                                                            act(handle, toggle_show_old))));
    // The list has three outcomes on screen: failed, loaded, and a waiting line for whatever else
    // the state may be. Drawing this part does not start the request itself; `installation` does
    // so for an edited instance before it comes here.
    auto const& versions = launcher.minecraft_versions;
    if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&versions)) {
        section = std::move(section)
                      .child(message(failed->message, palette.danger.rgba()).id("instance-versions-failed"))
                      .child(new_instance::retry_versions_row(palette, handle));
    } else if (auto const* loaded = std::get_if<form_ns::minecraft_versions::Loaded>(&versions)) {
        // May be a version the user has not clicked, when the form falls back to a default, so a
        // row can be marked from the first drawing on. While it is empty the comparison below
        // matches no row.
        auto chosen = form_ns::effective_minecraft(*form, versions);
        // The search text is lowered once here, and `minecraft_version_rows` lowers each id by the
        // same rules before looking for it. The order of the members is flags for snapshots and
        // old versions, then the search, then the row limit.
        VersionRowFilter filter{form->game.show_snapshots, form->game.show_old,
                                base::unicode::lower(launcher.text_fields.text(k_version_search_field), base::unicode::LowerRules::Root),
                                k_version_rows};
        auto rows = minecraft_version_rows(loaded->manifest->versions, filter);
        auto list = div().id("mc-versions").flex_col().h(200).p(4).overflow_y_scroll();
        // An empty result keeps the list's box with a sentence in it, so the parts below do not
        // jump up while someone types.
        if (rows.empty()) list = std::move(list).child(message(std::string(tr("No version matches.")), palette.caption_ink().rgba()));
        for (auto const& [id, detail] : rows) {
            list = std::move(list).child(new_instance::minecraft_version_row(id, detail, chosen == id, palette, handle));
        }
        section = std::move(section).child(std::move(list));
    } else {
        section = std::move(section).child(message(std::string(tr("Asking Mojang for its versions…")), palette.caption_ink().rgba()));
    }
    // Loaders are drawn whatever state the Mojang list is in, so a form can be given its loader
    // while the versions are still on their way.
    if (form->kind == form_ns::k_modded) {
        auto buttons = div().flex_row().flex_wrap().gap(10);
        for (auto& button : loader_choice_buttons(launcher, handle)) buttons = std::move(buttons).child(std::move(button));
        section = std::move(section).child(label("Loader")).child(std::move(buttons));
        // Loader versions depend on both the loader and the Minecraft version, so without the
        // latter there is no pair to ask about and the whole "Version" part is left out.
        if (form_ns::effective_minecraft(*form, versions)) {
            // Drawing a modded form asks for the loader versions of the pair it shows,
            // once per pair: a failed answer stays until the pair changes.
            ensure_loader_versions(launcher);
            // The call above takes the launcher as changeable, so the form is read again before
            // its list state is used.
            form = &*launcher.instance_form;
            section = std::move(section).child(label("Version"));
            auto const& state = form->game.loader_version_list;
            if (auto const* listed = std::get_if<form_ns::loader_versions::Loaded>(&state)) {
                // The first row stands for no pin at all. It is marked while `loader_version` is
                // empty, and a click on it clears the pin by passing no value, so the form can get
                // back from a chosen version to the newest stable one.
                auto list = div().id("loader-versions").flex_col().h(120).p(4).overflow_y_scroll()
                                .child(new_instance::loader_row("loader-version-newest", std::string(tr("newest stable version")), {},
                                                                !form->game.loader_version, palette)
                                           .on_mouse_down(ui::MouseButton::Left,
                                                          act(handle, [](Launcher& l) { choose_loader_version(l, std::nullopt); })));
                // These rows follow the "newest stable" one and are capped at 60 on their own, so
                // the box can hold 61 rows.
                for (auto& row : new_instance::loader_version_row(*listed->list, form->game.loader_version, palette, handle)) {
                    list = std::move(list).child(std::move(row));
                }
                section = std::move(section).child(std::move(list));
            } else if (auto const* failed = std::get_if<form_ns::loader_versions::Failed>(&state)) {
                section = std::move(section).child(message(failed->message, palette.danger.rgba()));
            } else {
                section = std::move(section).child(message(std::string(tr("Loading…")), palette.caption_ink().rgba()));
            }
        }
    }
    // Added after the branches, so the sentence about the download closes the section whether the
    // versions are loaded, failed or still awaited.
    return std::move(section).child(
        shell::text(widgets::type_token("night-caption"), palette.caption_ink().rgba())
            .child(ui::text(std::string(tr("Play downloads the game from Mojang for your account the first time, with the Java it needs.")))));
}

// The one entry for both looks, used by a new form and by `installation`. The test for the form
// comes first because both paths below dereference it.
Element minecraft_version_section(Launcher& launcher, Handle const& handle, ui::Window& window) {
    if (!launcher.instance_form) return div();
    if (!launcher.palette.glass) return blocks_minecraft_version_section(launcher, handle, window);
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto section = div().id("instance-game").flex_col().gap(8);
    auto const& versions = launcher.minecraft_versions;
    // The same three states as in the blocks look. Here the search field and the two switches
    // appear with the loaded list alone; the blocks look keeps them on screen throughout.
    if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&versions)) {
        // Offline or refused: the sentence, and a way to ask Mojang again.
        section = std::move(section)
                      .child(caption(failed->message, palette.danger.rgba()).id("instance-versions-failed"))
                      .child(new_instance::retry_versions_row(palette, handle));
    } else if (auto const* loaded = std::get_if<form_ns::minecraft_versions::Loaded>(&versions)) {
        auto chosen = form_ns::effective_minecraft(form, versions);
        auto list = div().id("mc-versions").flex_col().gap(2).max_h(320).overflow_y_scroll();
        // Built as in the blocks look, from the same search field and the same two flags, so both
        // looks list the same versions for the same form.
        VersionRowFilter filter{form.game.show_snapshots, form.game.show_old,
                                base::unicode::lower(launcher.text_fields.text(k_version_search_field), base::unicode::LowerRules::Root),
                                k_version_rows};
        auto rows = minecraft_version_rows(loaded->manifest->versions, filter);
        if (rows.empty()) {
            // The glass look names the search as typed.
            auto none = i18n::tr_with("No version matches “{search}”.",
                                      {{"search", launcher.text_fields.text(k_version_search_field)}});
            list = std::move(list).child(caption(std::move(none), palette.ink_soft().rgba()));
        }
        // Moving through the rows keeps the list's own order; the filter drops versions and does
        // not sort them.
        for (auto const& [id, detail] : rows) {
            list = std::move(list).child(version_row("mc-" + id, id, detail, chosen == id, palette)
                                             .on_mouse_down(ui::MouseButton::Left, act(handle, [id](Launcher& l) {
                                                                choose_minecraft_version(l, id);
                                                            })));
        }
        // `toggle_show_snapshots` and `toggle_show_old` change flags kept in the form. The list
        // above was filtered with the old values, and the refresh in `act` is what makes the new
        // ones show.
        auto switches = div().flex_row().gap(6)
            .child(chip("mc-snapshots", std::string(tr("Snapshots")), form.game.show_snapshots, palette)
                       .on_mouse_down(ui::MouseButton::Left, act(handle, toggle_show_snapshots)))
            .child(chip("mc-old", std::string(tr("Old")), form.game.show_old, palette)
                       .on_mouse_down(ui::MouseButton::Left, act(handle, toggle_show_old)));
        section = std::move(section)
                      .child(row("Minecraft version", std::move(switches)))
                      .child(launcher::text_input(launcher, k_version_search_field, "Search versions", window, 240))
                      .child(std::move(list));
    } else {
        section = std::move(section).child(caption(std::string(tr("Asking Mojang for its versions…")), palette.ink_soft().rgba()));
    }
    // Stands after the version branches, so the loader cards are offered even when Mojang's list
    // failed.
    if (form.kind == form_ns::k_modded) section = std::move(section).child(loader_version_row(launcher, handle));
    return std::move(section).child(
        caption(std::string(tr("Play downloads the game from Mojang for your account the first time, with the Java it needs.")),
                palette.ink_soft().rgba()));
}

Element start_from(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    // The setting may hold no id, which means the main instance. The same rule is applied in
    // `glass_start_from`, so both looks copy from and name the same one.
    auto id = launcher.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(launcher.instances.begin(), launcher.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    // The id in the settings need not be among the loaded instances; a plain name then fills the
    // sentence below.
    std::string from = found == launcher.instances.end() ? std::string("Varneth") : found->name;
    // A drop-down of the two ways to begin: value 0 an empty folder, 1 a copy.
    auto choices = widgets::select<std::uint8_t>(
        "instance-from", {{0, i18n::tr_key("Empty")}, {1, i18n::tr_key("A copy of the selected one")}},
        static_cast<std::uint8_t>(form.copy_from_selected ? 1 : 0), palette,
        [handle](std::uint8_t const& chosen, ui::Window& window) {
            best_effort(handle.update([&](Launcher& l) {
                // The form is looked for again at the moment of the choice, since it can have been
                // closed while the drop-down was open.
                if (l.instance_form) l.instance_form->copy_from_selected = chosen == 1;
            }));
            window.refresh();
        });
    // The note describes the outcome of the current choice. {from} appears twice in the sentence
    // and both places are filled from the one entry.
    auto note = form.copy_from_selected
                    ? i18n::tr_with("{from}'s worlds, options and packs are copied; {from} stays as it is.", {{"from", from}})
                    : std::string(tr("Its own worlds and packs; your options and player name come along."));
    return div().flex_col().gap(6).child(row("Start from", std::move(choices))).child(caption(note, palette.ink_soft().rgba()));
}

// Turns "#RRGGBB" into a colour with full opacity, in upper or lower case. Text it cannot read
// gives opaque black, so an odd stored value still draws a tile.
ui::Rgba swatch_colour(std::string_view text) {
    std::uint32_t rgb = 0;
    // Drops leading '#' signs. `find_first_not_of` answers `npos` for text that is empty or made
    // of '#' alone; the size is used then, since `substr` may start at the end but throws beyond
    // it.
    auto hex = text.substr(text.find_first_not_of('#') == std::string_view::npos ? text.size() : text.find_first_not_of('#'));
    // Exactly six digits are accepted, so the short form "#FFF" ends up black too, as does a value
    // with an alpha pair.
    if (hex.size() != 6) return ui::Rgba{0, 0, 0, 1};
    for (char c : hex) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return ui::Rgba{0, 0, 0, 1};
        // Each digit shifts the earlier ones up by four bits. "3B82F6" becomes 0x3B82F6, which the
        // return splits into 59, 130 and 246 and divides by 255, giving about 0.23, 0.51 and 0.96.
        rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return ui::Rgba{((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1};
}

// The block and item textures offered as icons, once the game's files are prepared.
constexpr std::array<std::string_view, 24> k_texture_icons{
    "grass_block_side", "oak_planks", "oak_log",     "cobblestone", "bricks",       "bookshelf",
    "crafting_table_front", "tnt_side", "sand",      "snow",        "ice",          "obsidian",
    "netherrack",       "end_stone",  "glowstone",   "diamond_ore", "diamond",      "emerald",
    "apple",            "ender_pearl", "iron_pickaxe", "diamond_sword", "bow",      "book"};

// Looks at the disk each time it is called. The overload with an error code is used so that an
// unreadable folder counts as no picture instead of throwing while the page is drawn; a new form,
// which has no edited instance, answers false.
bool has_icon_png(std::optional<instances::Instance> const& edited) {
    std::error_code ignored;
    return edited && !edited->folder.empty() && std::filesystem::is_regular_file(edited->folder / "icon.png", ignored);
}

// Whether a texture icon can be drawn: the selected instance's version has its game
// files prepared.
bool textures_prepared(Launcher const& launcher) {
    // Both conditions are needed: a version has to be selected, and its resources must be in the
    // cache. The two icon pickers use the answer for their hint line alone; each texture is still
    // tried on its own.
    return launcher.selected_version && versions::cached_version_resources(*launcher.selected_version);
}

// The blocks look's "Icon" row: the picture in effect, no icon, the game's textures and
// the colours, with the picture chooser under them.
Element icon_row(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    // At most 11 tiles a row: eleven 28 px tiles and their ten 6 px gaps.
    auto tiles = div().flex_row().flex_wrap().gap(6).max_w(11 * 28 + 10 * 6);
    // The border is 2 wide in both states and merely transparent when the tile is not chosen,
    // which keeps the row from shifting as the choice moves.
    auto mark = [&](Element tile, bool chosen) {
        return std::move(tile).border(2).border_color(chosen ? palette.accent.rgba() : ui::Rgba{0, 0, 0, 0});
    };
    auto edited = edited_instance(launcher);
    // A picture picked in this form comes before the one the instance already has, so the row
    // shows what Save would leave behind.
    auto const* chosen_picture = std::get_if<form_ns::picture::New>(&form.picture);
    std::shared_ptr<ui::ImageData const> shown_picture = chosen_picture ? chosen_picture->preview : nullptr;
    bool kept = false;
    // The stored picture is looked up when the form has none of its own to show, still says to
    // keep it, and an instance is being edited. A new form fails the last test.
    if (!shown_picture && std::holds_alternative<form_ns::picture::Keep>(form.picture) && edited) {
        shown_picture = own_picture_image(launcher, *edited, 28);
        // `kept` decides nothing but the id of the image, "own" for the stored picture and
        // "chosen" for a new one.
        kept = shown_picture != nullptr;
    }
    bool picture_shown = shown_picture != nullptr;
    // A shown picture is the icon in effect, so its tile is marked outright, and the tiles that
    // follow all test `picture_shown` before marking themselves. That keeps the mark on one tile
    // at a time.
    if (picture_shown) {
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-picture").w(28).h(28).rounded(4).overflow_hidden()
                     .child(ui::img(shown_picture).id(kept ? "own" : "chosen").w(28).h(28).object_fit(ui::ObjectFit::Contain)),
                 true));
    }
    auto none = div().id("instance-icon-none").min_w(28).h(28).rounded(4).bg(palette.control.rgba()).flex().items_center()
        .justify_center().cursor_pointer();
    if (edited) {
        // Read from the saved instance, not from the form: no `java` means Varneth, `java` with a
        // loader means modded, and `java` without one vanilla. A kind just picked under
        // Installation therefore does not change this tile before it is saved.
        auto kind = !edited->java ? form_ns::k_varneth : edited->java->loader ? form_ns::k_modded : form_ns::k_vanilla;
        auto loader = edited->java && edited->java->loader ? form_ns::loader_code(edited->java->loader->kind) : form.loader;
        none = std::move(none).w(28).child(kind_art(launcher, kind, loader, 24));
    } else {
        // A form for a new instance has no art here and shows the word instead; the box was given
        // a minimum width rather than a fixed one so that a longer translation can widen it.
        none = std::move(none).px(4).child(widgets::type_text("micro").child(ui::text(std::string(tr("NONE")))));
    }
    tiles = std::move(tiles).child(mark(std::move(none), !form.icon && !picture_shown)
                                       .on_mouse_down(ui::MouseButton::Left,
                                                      act(handle, [](Launcher& l) { set_icon_choice(l, std::nullopt); })));
    for (auto texture : k_texture_icons) {
        std::string name(texture);
        auto image = game_icon_image(launcher, name, 28, window.scale_factor());
        // A texture that cannot be drawn gets no tile, so without prepared game files this part of
        // the row is simply shorter and the hint under it explains why.
        if (!image) continue;
        // Kind and value are both compared, since a colour and a texture share the one `icon`
        // member and differ in their kind.
        bool chosen = !picture_shown && form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture &&
                      form.icon->value == name;
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-" + name).w(28).h(28).rounded(4).bg(palette.control.rgba()).flex().items_center()
                     .justify_center().child(ui::img(image).w(24).h(24)),
                 chosen)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [name](Launcher& l) {
                                   set_icon_choice(l, instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, name});
                               })));
    }
    for (auto swatch : k_blocks_swatches) {
        std::string value(swatch);
        // Compared as text, so a tile is marked for the colours of this look's list. "#6B4BFF",
        // picked in the glass look, is not in it and marks no tile here, though the icon itself
        // stays.
        bool chosen = !picture_shown && form.icon && form.icon->kind == instances::InstanceIcon::Kind::Colour &&
                      form.icon->value == value;
        tiles = std::move(tiles).child(
            mark(div().id("instance-icon-" + value).w(28).h(28).rounded(4).bg(swatch_colour(value)), chosen)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [value](Launcher& l) {
                                   set_icon_choice(l, instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, value});
                               })));
    }
    auto column = div().flex_col().gap(10).child(std::move(tiles))
        .child(div().flex_row().child(widgets::button("instance-picture", "Choose image\u2026", ButtonKind::Ghost, palette)
                                          .on_click(launcher::on_launcher(handle, choose_picture))));
    if (!textures_prepared(launcher)) {
        column = std::move(column).child(
            caption(std::string(tr("Block and item icons come from your prepared game files: prepare a version to see them.")),
                    palette.ink_soft().rgba())
                .id("instance-icons-later"));
    }
    return row("Icon", std::move(column));
}

// A 52 px tile of the glass icon picker; the chosen one is filled and outlined.
Element icon_tile(std::string id, bool chosen, palette::Palette const& palette) {
    // The border takes 2 px whether the tile is chosen or not; the unchosen one has it
    // transparent. Hovering changes the fill of unchosen tiles alone, so the chosen one keeps its
    // look under the pointer.
    auto tile = div().id(std::move(id)).w(52).h(52).flex_shrink_0().relative().flex().items_center().justify_center()
        .rounded(15).cursor_pointer();
    if (chosen) {
        return std::move(tile).bg(glass_ui::ink(0.16f)).border(2).border_color(ui::Rgba::hex(palette.accent_set.soft, 1));
    }
    return std::move(tile).border(2).border_color(ui::Rgba{0, 0, 0, 0})
        .hover([fill = glass_ui::ink(0.07f)](ui::Style& s) { s.background = fill; });
}

// The picture tile: chosen already, it asks for another picture; else it makes the
// picture the icon again, the instance's own icon.png kept when it has one.
void on_picture_tile(Launcher& l, bool selected, bool icon_png) {
    if (!l.instance_form) return;
    // A second click on the picture already in use means the user wants another one. The flag was
    // taken when the tile was drawn.
    if (selected) return choose_picture(l);
    auto& f = *l.instance_form;
    // Icon and logo are cleared together: the logo is the name of a built-in mark, and leaving it
    // would still mark that tile. An old error line goes as well, since the choice it spoke of has
    // changed.
    f.icon.reset();
    f.logo.reset();
    f.error.reset();
    // Going back to `Keep` drops a picture picked in this form in favour of the stored icon.png.
    // Without such a file the form's picture is left as it is, since it is the one the tile shows.
    if (icon_png) f.picture = form_ns::picture::Keep{};
}

// One colour of the icon picker, "icon-#RRGGBB": the name's monogram on that colour,
// chosen while the form's icon is that colour; a click makes it the icon.
Element colour_icon_choice(std::string_view colour, std::optional<instances::InstanceIcon> const& icon, std::string const& name,
                           Handle const& handle, palette::Palette const& palette) {
    std::string key(colour);
    // Depends on the form's icon alone. Choosing a colour goes through `set_icon_choice`, the same
    // function the automatic, texture and colour tiles use.
    bool selected = icon && icon->kind == instances::InstanceIcon::Kind::Colour && icon->value == key;
    return icon_tile("icon-" + key, selected, palette)
        .child(monogram_tile(swatch_colour(key), name, 40))
        .on_mouse_down(ui::MouseButton::Left, act(handle, [key](Launcher& l) {
                           set_icon_choice(l, instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, key});
                       }));
}

// The eight colours, in their fixed order, in one wrapping row.
Element colour_icon_choices(std::optional<instances::InstanceIcon> const& icon, std::string const& name, Handle const& handle,
                            palette::Palette const& palette) {
    auto colours = div().flex_row().flex_wrap().items_center().gap(6).mt(6);
    // The name is handed to each tile because the letter on it comes from what is typed, so the
    // colours preview the monogram they would give.
    for (auto colour : k_swatches) colours = std::move(colours).child(colour_icon_choice(colour, icon, name, handle, palette));
    return colours;
}

// The glass look's "Icon" section: the instance's own picture, the automatic icon, the
// built-in logos, the game's textures, the colours and the picture chooser.
Element icon_picker(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto edited = edited_instance(launcher);
    bool icon_png = has_icon_png(edited);
    // Three things are kept apart here: a picture picked in the form, the stored icon.png that the
    // form still keeps, and a built-in logo, which is held as a picture too but carries a name in
    // `form.logo`.
    auto const* chosen = std::get_if<form_ns::picture::New>(&form.picture);
    bool keep = std::holds_alternative<form_ns::picture::Keep>(form.picture);
    // A new picture with a logo name is left out, because its own logo tile below shows it as
    // chosen; giving it the picture tile as well would show one icon twice.
    bool own_picture = (chosen && !form.logo) || (keep && icon_png);
    // Wider than `own_picture`, since it counts built-in logos too. It is what keeps the automatic
    // tile unmarked when a logo was picked and `form.icon` is empty.
    bool picture_in_effect = chosen || (keep && icon_png);
    auto tiles = div().flex_row().flex_wrap().gap(6);
    if (own_picture) {
        // Reading `*edited` holds here: without a picked picture, `own_picture` can be true only
        // through `icon_png`, and that is true only when an instance is being edited.
        auto image = chosen ? chosen->preview : own_picture_image(launcher, *edited, 40);
        // A file that exists may still give no image, in which case the tile is left out. The
        // automatic tile stays unmarked even then, as it goes by the file and not by the drawing.
        if (image) {
            bool selected = !form.icon;
            tiles = std::move(tiles).child(
                icon_tile("icon-picture", selected, palette)
                    .child(picture_tile(std::move(image), 40).id(chosen ? "chosen" : "own"))
                    .on_mouse_down(ui::MouseButton::Left, act(handle, [selected, icon_png](Launcher& l) {
                                       on_picture_tile(l, selected, icon_png);
                                   })));
        }
    }
    // An edited instance shows the art of its saved game, a new one that of the kind chosen in the
    // form, so for a new one the automatic tile follows the kind cards.
    auto kind = edited ? (!edited->java ? form_ns::k_varneth : edited->java->loader ? form_ns::k_modded : form_ns::k_vanilla)
                       : form.kind;
    auto loader = edited && edited->java && edited->java->loader ? form_ns::loader_code(edited->java->loader->kind)
                                                                 : form.loader;
    tiles = std::move(tiles).child(
        icon_tile("icon-auto", !form.icon && !picture_in_effect, palette)
            .child(kind_art(launcher, kind, loader, 40))
            .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) { set_icon_choice(l, std::nullopt); })));
    for (auto name : gallery_names()) {
        auto image = builtin_mark(launcher, name, 40);
        // A built-in mark that cannot be drawn is passed over, so the row has no empty tile to
        // click.
        if (!image) continue;
        tiles = std::move(tiles).child(
            icon_tile("icon-logo-" + std::string(name), form.logo == name, palette)
                .child(picture_tile(std::move(image), 40))
                .on_mouse_down(ui::MouseButton::Left, act(handle, [name = std::string(name)](Launcher& l) {
                                   on_pick_gallery_picture(l, name);
                               })));
    }
    for (auto texture : k_texture_icons) {
        std::string name(texture);
        auto image = game_icon_image(launcher, name, 40, window.scale_factor());
        if (!image) continue;
        bool selected = form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture && form.icon->value == name;
        tiles = std::move(tiles).child(
            icon_tile("icon-" + name, selected, palette)
                .child(ui::img(image).w(40).h(40))
                .on_mouse_down(ui::MouseButton::Left, act(handle, [name](Launcher& l) {
                                   set_icon_choice(l, instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, name});
                               })));
    }
    // The letter follows the name field as it is typed. With an empty field the tiles show "N"
    // rather than a blank.
    auto typed = launcher.text_fields.text(k_name_field);
    auto colours = colour_icon_choices(form.icon, typed.empty() ? std::string("N") : typed, handle, palette);
    // The picture button joins the row of colours and so wraps with them. It runs the same
    // `choose_picture` as the large preview in the side column.
    colours = std::move(colours).child(
        glass_ui::soft_button("instance-picture", std::string("image-01"), std::string(tr("Choose image\u2026")), 40, palette)
            .on_click(launcher::on_launcher(handle, choose_picture)));
    auto body = div().flex_col().child(std::move(tiles)).child(std::move(colours));
    if (!textures_prepared(launcher)) {
        body = std::move(body).child(glass_ui::text(std::string(tr("More icons appear after the game is installed.")), 13,
                                                    ui::FontWeight::Normal, 0.55f)
                                         .id("instance-icons-later").mt(12));
    }
    return div().id("instance-icon-section").flex_col().flex_shrink_0()
        .child(div().flex_row().items_end().justify_between().gap(16).mb(12)
                   .child(glass_ui::text(std::string(tr("Icon")), 13, ui::FontWeight::Medium, 0.6f)))
        .child(std::move(body));
}

// The memory slider over the machine's memory: a press or a drag sets field 20.
Element memory_slider(Launcher& launcher, Handle const& handle, instances::Instance const& instance) {
    auto const& palette = launcher.palette;
    // At least 1, since the next line divides by it and a machine whose memory is reported as 0
    // would otherwise give no usable share.
    auto total = std::max<std::uint32_t>(machine_memory(launcher), 1);
    // Held at 1 so that a value above the machine's memory fills the bar and goes no further. With
    // 16384 MB in the machine and 4096 set the share is 0.25.
    float share = std::min(static_cast<float>(memory_bar_value(launcher, instance)) / static_cast<float>(total), 1.0f);
    constexpr float k_width = 208;
    constexpr float k_knob = 16;
    auto knob_colour = palette.dark ? ui::Rgba{1, 1, 1, 1} : ui::Rgba::hex(0x100A1F, 1);
    auto track = palette.ink().with_alpha(0.12f);
    // This holder is copied into the layout and drag handlers, which share it: the layout writes
    // where the bar was placed, and the move handler reads it to see whether the pointer is over
    // the bar.
    auto bounds = launcher.memory_bar;
    // One closure for press and drag, taking the pointer's x in window coordinates;
    // `drag_memory_bar` makes a value of it. The refresh moves fill and knob along with the
    // pointer.
    auto drag = [handle](float x, ui::EventContext& c) {
        best_effort(handle.update([&](Launcher& l) { drag_memory_bar(l, x); }));
        c.window().refresh();
    };
    return div().id("instance-memory").relative().w(k_width).h(24).flex().items_center().cursor_pointer()
        .child(div().w_full().h(4).rounded(2).bg(track).relative()
                   .child(div().id("instance-memory-fill").absolute().top(0).left(0).h(4).rounded(2)
                              .w(share * k_width).bg(palette.accent.rgba())))
        .child(div().id("instance-memory-knob").absolute().top(4).left(share * (k_width - k_knob)).w(k_knob).h(k_knob)
                   .rounded(k_knob / 2).bg(knob_colour))
        .on_layout(glass_ui::record_bounds(bounds))
        .on_mouse_down(ui::MouseButton::Left,
                       [drag](ui::MouseDownEvent const& e, ui::EventContext& c) { drag(e.position.x, c); })
        // Only moves over the bar are followed: the value stays where the pointer left it.
        .on_drag_move([drag, bounds](ui::MouseMoveEvent const& e, ui::EventContext& c) {
            // Until the first layout there are no bounds to test, so the holder is checked for a
            // value before it is used.
            if (*bounds && (*bounds)->contains(e.position)) drag(e.position.x, c);
        });
}

// The memory control: the slider over the machine's memory, field 20 and its caption.
Element memory_control(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& instance) {
    // Notes for which instance the memory is on screen. It is set while drawing, before the slider
    // and the field are built, and `instance_memory_row` does the same for the glass sheet.
    launcher.memory_shown_for = launcher.instance_form->editing;
    return div().flex_col().gap(6)
        .child(div().flex_row().items_center().gap(12)
                   .child(memory_slider(launcher, handle, instance))
                   .child(launcher::text_input(launcher, k_memory_field, "4096", window, 96))
                   .child(caption(std::string(tr("MB")), launcher.palette.ink_soft().rgba())))
        .child(caption(std::string(tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")),
                       launcher.palette.ink_soft().rgba()));
}

// The glass sheet's "Maximum memory" row: the slider, field 20 and "MB" beside its title,
// the description and the last save's line under it.
Element instance_memory_row(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& instance) {
    launcher.memory_shown_for = launcher.instance_form->editing;
    auto control = div().flex_row().items_center().gap(12)
        .child(memory_slider(launcher, handle, instance))
        .child(launcher::text_input(launcher, k_memory_field, "4096", window, 96))
        .child(glass_ui::text(std::string(tr("MB")), 13, ui::FontWeight::Normal, 0.6f));
    auto row = glass_ui::row(std::string(tr("Maximum memory")),
                             std::string(tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")),
                             std::move(control));
    // Without a save to report, the bare row is returned and takes no extra line. A status, good
    // or bad, is set under the row, in the danger ink when the save failed.
    if (!launcher.memory_status) return row;
    auto status = glass_ui::text(launcher.memory_status->text, 13, ui::FontWeight::Normal, 0.6f).id("sheet-memory-status");
    if (launcher.memory_status->failed) status = std::move(status).text_color(glass_ui::danger_ink());
    return div().flex_col().gap(4).child(std::move(row)).child(std::move(status));
}

// The Launch section as `form_body` draws it. The glass sheet has its own arrangement in
// `section_content`, on the same field ids, so what is typed goes to the same place in either
// look.
Element java_settings(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& instance) {
    auto size = div().flex_row().items_center().gap(8)
        .child(launcher::text_input(launcher, k_width_field, "Width", window, 120))
        .child(ui::text("×"))
        .child(launcher::text_input(launcher, k_height_field, "Height", window, 120));
    return div().flex_col().gap(10)
        .child(row("Java arguments", launcher::text_input(launcher, k_jvm_field, "-XX:+UseZGC", window, 400)))
        .child(row("Window size", std::move(size)))
        .child(row("Maximum memory", memory_control(launcher, handle, window, instance)));
}

// Takes the place of the form's body inside the card, whereas the sheet lays
// `sheet_discard_prompt` over itself. Both are shown for as long as `confirm_discard` is set.
Element discard_question(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    return div().id("instance-discard-question").flex_col().gap(10)
        .child(widgets::type_text("heading").child(ui::text(std::string(tr("Discard your changes?")))))
        .child(caption(unsaved_sentence(launcher), palette.ink_soft().rgba()))
        .child(div().flex_row().justify_end().gap(12)
                   .child(widgets::button("instance-keep-editing", "Keep editing", ButtonKind::Ghost, palette)
                              .on_click(launcher::on_launcher(handle, [](Launcher& l) {
                                  // Clearing the flag is enough to get back: the form and the
                                  // texts typed into it were not touched by the question, so the
                                  // next drawing shows them again.
                                  if (l.instance_form) l.instance_form->confirm_discard = false;
                              })))
                   .child(widgets::button("instance-discard", "Discard", ButtonKind::Primary, palette)
                              .on_click(launcher::on_launcher(handle, [](Launcher& l) { l.instance_form.reset(); }))));
}

// The index is the section number kept in `sheet_section` and compared with `k_general_section`
// and the others. The labels, icons and notes are three lists of the same order, so a section
// added or moved has to change in each of them.
constexpr std::array<std::string_view, 5> k_section_labels{i18n::tr_key("General"), i18n::tr_key("Installation"), i18n::tr_key("Launch"), i18n::tr_key("Launch commands"),
                                                          i18n::tr_key("Storage")};
constexpr std::array<std::string_view, 5> k_section_icons{"pencil-edit-02", "download-04", "play", "computer-terminal-01",
                                                         "package-01"};
constexpr std::array<std::string_view, 5> k_section_notes{
    i18n::tr_key("Name, icon and where it shows in the sidebar."), i18n::tr_key("The game version this instance runs."),
    i18n::tr_key("How the game starts and how much it may use."),
    i18n::tr_key("Commands that run before and after the game. Most people never need these."),
    i18n::tr_key("Space this instance takes, and ways to take it elsewhere.")};

// The sections of an edited instance; one with unsaved edits carries a dot.
Element sheet_category_rows(Launcher const& launcher, Handle const& handle, instances::Instance const& instance) {
    auto const& palette = launcher.palette;
    // One flag per section, by section number, taken from the same comparison that feeds the
    // "unsaved" sentence and the sheet's Save button.
    auto changes = unsaved_sections(launcher);
    auto shown = shown_section(launcher);
    auto nav = div().id("sheet-sections").flex_row().flex_wrap().gap(6);
    for (std::uint8_t section = 0; section < k_section_labels.size(); ++section) {
        // The launch section is skipped for an instance without `java`, but the count goes on, so
        // the sections after it keep their own numbers in the click handler.
        if (section == k_launch_section && !instance.java) continue;
        std::string label(k_section_labels[section]);
        auto entry = chip("sheet-cat-" + label, std::string(tr(label)), shown == section, palette).gap(6)
            .on_mouse_down(ui::MouseButton::Left, act(handle, [section](Launcher& l) { l.sheet_section = section; }));
        // The bound is tested first so that a list of flags shorter than the list of sections is
        // not read past its end; such a section simply has no dot.
        if (section < changes.size() && changes[section]) {
            entry = std::move(entry).child(div().id("sheet-dot-" + label).w(7).h(7).rounded(4).bg(palette.accent.rgba())
                                               .tooltip(glass_ui::Tip{std::string(tr("Not saved yet"))}));
        }
        nav = std::move(nav).child(std::move(entry));
    }
    return nav;
}

// `section` must be a valid section number, as it indexes both lists without a test; callers pass
// the answer of `shown_section`.
Element section_heading(Launcher const& launcher, std::uint8_t section) {
    return div().flex_col().gap(4)
        .child(widgets::type_text("heading").text_color(launcher.palette.ink().rgba())
                   .child(ui::text(std::string(tr(k_section_labels[section])))))
        .child(caption(std::string(tr(k_section_notes[section])), launcher.palette.ink_soft().rgba()));
}

// A labelled group of the glass new-instance sheet.
Element option_section(std::string_view label, Element body) {
    // The label is an English key translated here; the body is used as it comes. The group refuses
    // to shrink, so a long form scrolls instead of crushing its groups.
    return div().flex_col().flex_shrink_0()
        .child(div().flex_row().items_end().justify_between().gap(16).mb(12)
                   .child(glass_ui::text(std::string(tr(label)), 13, ui::FontWeight::Medium, 0.6f)))
        .child(std::move(body));
}

// The glass "Start from" cards: an empty game folder, or a copy of the selected instance.
Element glass_start_from(Launcher& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto id = launcher.settings.instance.value_or(std::string(instances::k_main_id));
    // A linear search by id, with the same fallback to the main instance as `start_from`. The
    // iterator is tested against the end twice below, for the name and for the badge.
    auto found = std::find_if(launcher.instances.begin(), launcher.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    std::string from = found == launcher.instances.end() ? std::string("varneth") : found->name;
    // One shape for both choices. `copy` is the value a click writes to the form, so the two cards
    // set the one flag to opposite values and cannot both be chosen.
    auto card = [&](std::string card_id, bool chosen, Element art, std::string title, std::string description, bool copy) {
        return div().id(std::move(card_id)).flex_1().min_w(0).flex_row().items_center().gap(12).p(16).rounded(16)
            .cursor_pointer().bg(glass_ui::ink(chosen ? 0.12f : 0.04f))
            .child(std::move(art))
            .child(div().flex_col().min_w(0).flex_1()
                       .child(glass_ui::text(std::move(title), 15, ui::FontWeight::Semibold, 1).truncate())
                       .child(glass_ui::text(13, ui::FontWeight::Normal, 0.55f).child(ui::text(std::move(description)).id("description"))))
            .on_mouse_down(ui::MouseButton::Left, act(handle, [copy](Launcher& l) {
                               if (l.instance_form) l.instance_form->copy_from_selected = copy;
                           }));
    };
    auto plus = div().w(36).h(36).flex_shrink_0().rounded(10).bg(glass_ui::ink(0.08f)).flex().items_center().justify_center()
                    .child(ui::icon("icons/glass/plus-sign.svg").size(18).text_color(glass_ui::ink(0.7f)));
    // The badge shows what would be copied. The kind comes from the instance found, and the loader
    // code is read after its presence has been checked; where the kind is not modded, 0 is passed
    // and not used.
    auto badge = found == launcher.instances.end() ? kind_art(launcher, form_ns::k_varneth, 0, 36)
                                                   : kind_art(launcher, found->java ? (found->java->loader ? form_ns::k_modded : form_ns::k_vanilla)
                                                                                    : form_ns::k_varneth,
                                                              found->java && found->java->loader
                                                                  ? form_ns::loader_code(found->java->loader->kind)
                                                                  : std::uint8_t{0},
                                                              36);
    return option_section("Start from",
                          div().flex_row().gap(10)
                              .child(card("instance-from-empty", !form.copy_from_selected, std::move(plus), std::string(tr("Empty")),
                                          std::string(tr("A fresh game folder")), false))
                              .child(card("instance-from-copy", form.copy_from_selected, std::move(badge),
                                          i18n::tr_with("A copy of {name}", {{"name", from}}),
                                          std::string(tr("Its mods, worlds and options")), true)));
}

// A label over its text field.
Element labelled_field(std::string_view label, Element field) {
    return div().flex_col().gap(6)
        .child(glass_ui::text(std::string(tr(label)), 13, ui::FontWeight::Medium, 0.7f))
        .child(std::move(field));
}

// `offer_start` is true for a new Varneth instance alone, so vanilla and modded forms and the
// editor get no question about where to start from.
Element general_fields(Launcher& launcher, Handle const& handle, ui::Window& window, bool offer_start) {
    // A new instance has no group yet, so its field suggests one; the editor's says
    // what an empty one means.
    std::string const group_hint = offer_start ? i18n::tr_key("For example Survival") : i18n::tr_key("No group");
    if (launcher.palette.glass) {
        // Name and group share a row in equal halves here; `min_w(0)` lets them go below their
        // natural width on a narrow window.
        auto fields = div().flex_row().gap(10)
            .child(div().flex_1().min_w(0).child(launcher::text_input(launcher, k_name_field, "My instance", window, 340)))
            .child(div().flex_1().min_w(0).child(launcher::text_input(launcher, k_group_field, group_hint, window, 340)));
        auto column = div().flex_col().gap(36).child(option_section("Name and group", std::move(fields)));
        // Placed between the name and the icon picker, so the order of the glass form is name and
        // group, start, icon.
        if (offer_start) column = std::move(column).child(glass_start_from(launcher, handle));
        return std::move(column).child(icon_picker(launcher, handle, window));
    }
    // The blocks look's order is name, start, group, icon, each in a labelled row.
    auto column = div().flex_col().gap(14)
        .child(row("Name", launcher::text_input(launcher, k_name_field, "My instance", window, 400)));
    if (offer_start) column = std::move(column).child(start_from(launcher, handle));
    return std::move(column)
        .child(row("Group", launcher::text_input(launcher, k_group_field, group_hint, window, 400)))
        .child(launcher.palette.glass ? icon_picker(launcher, handle, window) : icon_row(launcher, handle, window));
}

// A folder handed to the desktop: made first when missing, so the opener has a place.
auto open_folder_click(std::filesystem::path folder) {
    // The folder's path is copied into the click, which may come after the instance list was
    // reloaded and the instance itself replaced.
    return [folder = std::move(folder)](ui::ClickEvent const&, ui::EventContext&) {
        std::error_code ignored;
        // An error is not reported here and the path is handed on regardless. When the folder
        // already exists the call changes nothing.
        std::filesystem::create_directories(folder, ignored);
        glass_toast::show_opened_path(folder);
    };
}

// `title` is an English key and is translated here, while `description` arrives translated, since
// several callers fill names or sizes into it first. The text takes the width that is left, which
// puts the controls of stacked rows at the right edge.
Element action_row(std::string_view title, std::string description, Element control, palette::Palette const& palette) {
    return div().flex_row().items_center().justify_between().gap(16)
        .child(div().flex_col().gap(2).flex_1()
                   .child(widgets::type_text("label").child(ui::text(std::string(tr(title)))))
                   .child(caption(std::move(description), palette.ink_soft().rgba())))
        .child(std::move(control));
}

// Duplicate and the folder.
Element general_actions(Launcher const& launcher, Handle const& handle, instances::Instance const& instance) {
    auto const& palette = launcher.palette;
    auto const& form = *launcher.instance_form;
    auto column = div().flex_col().gap(12);
    if (can_duplicate(instance)) {
        // A copy is made from what is saved. Edits that exist in the form alone would be missing
        // from it, so one changed section is enough to turn the button off.
        auto changes = unsaved_sections(launcher);
        bool unsaved = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
        // A running copy is named before unsaved edits, so the sentence goes on explaining the
        // wait even if both are true.
        std::string description(form.copying ? tr("Making the copy. When it's ready, this window closes and the copy is selected.")
                                : unsaved      ? tr("Save your edits first: the copy is made from the saved instance.")
                                               : tr("A copy with the same worlds, options and packs."));
        auto button = widgets::button("sheet-duplicate", form.copying ? "Copying…" : "Duplicate", ButtonKind::Secondary,
                                      palette);
        // The disabled button gets no click handler at all, besides being dimmed and letting the
        // pointer through. `saving` also covers a copy that is being made.
        if (unsaved || form.saving) {
            button = std::move(button).opacity(0.4f).pointer_transparent();
        } else {
            button = std::move(button).on_click(launcher::on_launcher(handle, on_duplicate));
        }
        column = std::move(column).child(action_row("Duplicate", std::move(description), std::move(button), palette));
    }
    // The shortcut row is for the main instance and for those of kind `Folder`; for another kind
    // it is left out rather than shown disabled.
    if (instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder) {
        // Looked up at each drawing, so after `toggle_desktop_shortcut` has run the refreshed
        // button offers the opposite action.
        bool has_shortcut = has_desktop_entry(launcher, instance.id);
        auto shortcut = action_row(
            "Desktop shortcut", std::string(tr("Starts this instance without opening the launcher.")),
            widgets::button("sheet-shortcut", has_shortcut ? "Remove shortcut" : "Create shortcut", ButtonKind::Secondary,
                            palette)
                .on_click(launcher::on_launcher(handle, [id = instance.id, name = instance.name](Launcher& l) {
                    toggle_desktop_shortcut(l, id, name);
                })),
            palette);
        auto const& notice = launcher.shortcut_notice;
        // The notice belongs to the instance it was made for. Without the id test, the result of
        // one instance's shortcut would show up under another opened later.
        if (notice && notice->instance == instance.id) {
            shortcut = div().flex_col().gap(4).child(std::move(shortcut))
                .child(caption(notice->text, notice->failed ? palette.danger.rgba() : palette.ink_soft().rgba())
                           .id("sheet-shortcut-notice"));
        }
        column = std::move(column).child(std::move(shortcut));
    }
    // The folder as the user's file manager names it ("~/..."), in the monospaced face.
    column = std::move(column).child(
        div().flex_row().items_center().justify_between().gap(16)
            .child(div().flex_col().gap(2).flex_1().min_w(0)
                       .child(widgets::type_text("label").child(ui::text(std::string(tr("Folder")))))
                       .child(glass_ui::text(widgets::display_path(instance.folder), 12, ui::FontWeight::Normal, 0.6f)
                                  .font_family("Geist Mono").id("sheet-folder-path").truncate()))
            .child(widgets::button("sheet-folder", "Open folder", ButtonKind::Secondary, palette)
                       .on_click(open_folder_click(instance.folder))));
    // The main instance has no delete card, so the column ends with the folder.
    if (instance.kind == instances::InstanceKind::Main) return column;
    ui::Rgba coral{0xFF / 255.0f, 0x6B / 255.0f, 0x6B / 255.0f, 0.05f};
    ui::Rgba coral_line{0xFF / 255.0f, 0x6B / 255.0f, 0x6B / 255.0f, 0.3f};
    // Made by the shared function, which withholds the click while a game is starting or running.
    auto delete_button = instance_delete_button(launcher, handle, instance, ButtonKind::Secondary);
    auto card = div().id("instance-delete-card").flex_col().gap(8).p(14).rounded(12).bg(coral).border(1)
        .border_color(coral_line)
        .child(action_row("Delete this instance",
                          std::string(tr("Its mods, settings and worlds go to the Trash. Back up worlds you want to keep first.")),
                          std::move(delete_button), palette));
    // The question appears inside the card, under the button that raised it, once
    // `removal_pending` holds this instance's id.
    if (auto prompt = remove_instance_prompt(launcher, instance)) card = std::move(card).child(std::move(*prompt));
    return std::move(column).child(std::move(card));
}

// What the edited instance's folder holds that the chosen game won't use; none while
// the choice is what it plays.
std::optional<Element> change_warning(Launcher const& launcher, instances::Instance const& instance) {
    // `choice` is what the form would play once saved, `now` what the instance plays today; either
    // may be empty.
    auto choice = form_java(launcher, instance);
    auto const& now = instance.java;
    // First both must have a game or both must lack one; the `!choice` that follows keeps the
    // comparison from reading two empty values. Same Minecraft version and same loader means
    // nothing changes, and no warning is drawn.
    if (choice.has_value() == now.has_value() &&
        (!choice || (choice->minecraft == now->minecraft && choice->loader == now->loader))) {
        return std::nullopt;
    }
    auto sentences = instances::change_warning_texts(instances::instance_change_losses(instance, choice));
    // A change that costs nothing gives no sentences, and then no box either, so a warning on
    // screen has at least one line under its heading.
    if (sentences.empty()) return std::nullopt;
    ui::Rgba amber{0xF2 / 255.0f, 0xC4 / 255.0f, 0x6B / 255.0f, 0.1f};
    auto column = div().flex_col().gap(6).flex_1().child(
        widgets::type_text("label").child(ui::text(std::string(tr("What this change can't keep")))));
    for (auto& sentence : sentences) {
        column = std::move(column).child(caption(std::move(sentence), launcher.palette.ink_soft().rgba()));
    }
    column = std::move(column).child(caption(std::string(tr("Save changes switches it. Nothing in its folder is deleted.")),
                                             launcher.palette.ink_soft().rgba()));
    return div().id("instance-change-warning").flex_row().gap(12).p(16).rounded(16).bg(amber).child(std::move(column));
}

// A tag as the version rows name it: a Stable week by its Monday, else its display name.
std::string version_label(std::string const& tag, std::vector<form_ns::StablePick> const& picks, bool stable) {
    // The picks are searched for the Stable channel alone. A pick without a week, or a tag that is
    // not among the picks, falls through to the display name.
    if (stable) {
        for (auto const& pick : picks) {
            if (pick.tag == tag && pick.week) {
                return i18n::tr_with("Week of {date}", {{"date", form_ns::format_month_day(*pick.week)}});
            }
        }
    }
    return widgets::version_display_name(tag);
}

// What "Latest" follows now in the form's channel: the version it would play today.
std::string latest_version_note(Launcher const& launcher, std::vector<form_ns::StablePick> const& picks, bool stable) {
    // Channel 0 follows the weekly builds and the other one the nightlies. The same rule is used
    // for the kind line of a new instance, so the two texts agree on what would be played.
    auto follow = stable ? versions::FollowNightlies::No : versions::FollowNightlies::Yes;
    std::optional<std::string_view> selected;
    // A view into the settings' own string, which outlives the call below; nothing is copied.
    if (launcher.settings.selected) selected = *launcher.settings.selected;
    auto now = versions::default_version_tag(follow, launcher.installed_versions, selected);
    // No answer means that nothing installed fits the channel, and the text says so instead of
    // naming a version.
    return now ? i18n::tr_with("Now {version}. Moves to each new one.", {{"version", version_label(*now, picks, stable)}})
               : std::string(tr("No version installed"));
}

// The form's channel changed: a pin never crosses channels.
void choose_form_channel(Launcher& l, std::uint8_t channel) {
    // The menu closes before the test below, so picking the channel already in use still folds the
    // list away.
    l.version_menu_open = false;
    // Leaving early for the same channel matters: going on would clear the pin although nothing
    // had changed.
    if (!l.instance_form || l.instance_form->channel == channel) return;
    l.instance_form->channel = channel;
    l.instance_form->version.reset();
}

// The glass sheet's pieces of a choice list: a row that is chosen or not, its title
// over its description, the tick slot that keeps chosen and unchosen rows aligned, and
// the scrolling box the rows sit in.
Element option_row(std::string id, bool chosen) {
    // `id` is copied here, not moved, as it is needed once more for the hover fill of an unchosen
    // row. The chosen row gets a steady fill and no hover.
    auto out = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(16).px(16).rounded(12)
        .cursor_pointer();
    if (chosen) return std::move(out).bg(glass_ui::ink(0.11f));
    return std::move(out).child(glass_ui::hover_fill(id + "-hover", glass_ui::k_quick, 0, 12, 0.05f));
}

Element option_text(std::string title, std::string description) {
    auto column = div().flex_col().flex_1().min_w(0)
        .child(glass_ui::text(std::move(title), 15, ui::FontWeight::Semibold, 1).truncate());
    // Without a description the title stands alone, so rows such as those under "Other builds" get
    // no empty second line.
    if (description.empty()) return column;
    return std::move(column).child(glass_ui::text(std::move(description), 13, ui::FontWeight::Normal, 0.55f)
                                       .line_height(ui::line_px(18)));
}

Element tick_slot(bool chosen, ui::Rgba colour) {
    // Keeps its 20 px when empty, so titles in chosen and unchosen rows are cut off at the same
    // width.
    auto slot = div().w(20).flex_grow_0().flex_shrink_0().flex().justify_center();
    if (!chosen) return slot;
    return std::move(slot).child(ui::icon("icons/glass/tick-02.svg").size(18).text_color(colour));
}

// The limit is a maximum height, so a short list takes just the room it needs and a long one
// scrolls within it.
Element option_list(std::string id, float max_height) {
    return div().id(std::move(id)).flex_col().overflow_y_scroll().max_h(max_height).p(6).rounded(16).bg(glass_ui::ink(0.04f));
}

// A row of the version menu chooses its version (none for Latest) and closes the menu.
void on_pick_varneth_version(Launcher& l, std::optional<std::string> const& version) {
    // An empty `version` means following the channel, which is what "Latest" passes; a tag pins
    // the instance to that build. The menu closes even when the form has gone in the meantime.
    if (l.instance_form) l.instance_form->version = version;
    l.version_menu_open = false;
}

// The glass look of the Varneth version choice: the channel select and its hint, the
// button naming what the instance will play, and under it the menu of versions to pin.
Element glass_version_choice(Launcher const& launcher, Handle const& handle, std::vector<std::string> const& channel_list,
                             std::vector<std::string> const& others, std::vector<form_ns::StablePick> const& picks,
                             std::string const& label) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    bool stable = form.channel == 0;
    bool open = launcher.version_menu_open;
    // The drop-down's values are the channel numbers the form stores, 0 for Stable and 1 for
    // Nightly, so the choice goes to `choose_form_channel` as it is.
    auto channel = widgets::select<std::uint8_t>(
        "instance-channel", {{0, i18n::tr_key("Stable")}, {1, i18n::tr_key("Nightly")}}, form.channel, palette,
        [handle](std::uint8_t const& chosen, ui::Window& window) {
            best_effort(handle.update([&](Launcher& l) { choose_form_channel(l, chosen); }));
            window.refresh();
        });
    auto button = div().id("varneth-version-menu").relative().flex_row().items_center().justify_between().gap(12).h(44).px(14)
        .rounded(10).border(1).border_color(glass_ui::ink(0.1f)).bg(glass_ui::ink(open ? 0.12f : 0.06f)).cursor_pointer()
        .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) { l.version_menu_open ^= true; }));
    // The hover fill is left out while the menu is open, when the button already has the stronger
    // fill.
    if (!open) button = std::move(button).child(glass_ui::hover_fill("varneth-version-menu-hover", glass_ui::k_quick, 0, 10, 0.06f));
    button = std::move(button)
        .child(glass_ui::text(i18n::tr_with("Game version: {label}", {{"label", label}}), 14, ui::FontWeight::Medium, 1)
                   .relative().truncate().min_w(0))
        .child(ui::icon("icons/glass/arrow-down-01.svg").size(16).flex_shrink_0().text_color(glass_ui::ink(0.6f)));
    auto body = div().flex_col().gap(8)
        .child(div().flex_row().child(std::move(channel)))
        .child(glass_ui::text(std::string(tr(stable ? "One build a week, fewer surprises" : "Every day's build: newest, may break")),
                              13, ui::FontWeight::Normal, 0.55f))
        .child(div().mt(6).child(std::move(button)));
    // With the menu closed the section ends here, and none of the rows below are built.
    if (!open) return option_section("Version", std::move(body));

    auto tick = ui::Rgba::hex(palette.accent_set.soft, 1);
    // `tag` does double duty: it is empty for the "Latest" row and a version for the others, and
    // the click passes it on unchanged. It is captured by value, because the loop variables it
    // comes from are gone when the click arrives.
    auto pick_row = [&](std::string id, std::string title, std::string description, bool chosen, std::optional<std::string> tag) {
        return option_row(std::move(id), chosen).py(10)
            .child(option_text(std::move(title), std::move(description)))
            .child(tick_slot(chosen, tick))
            .on_mouse_down(ui::MouseButton::Left, act(handle, [tag](Launcher& l) { on_pick_varneth_version(l, tag); }));
    };
    auto latest_note = latest_version_note(launcher, picks, stable);
    auto menu = option_list("varneth-versions", 260)
        .child(pick_row("varneth-version-latest", std::string(tr("Latest")), latest_note, !form.version, std::nullopt));
    // The rows of the channel carry a nightly suffix as their description when the tag has one.
    // "Latest" is marked while the form has no pin, and a pinned form marks the row of its tag.
    for (auto const& tag : channel_list) {
        menu = std::move(menu).child(pick_row("varneth-version-" + tag, version_label(tag, picks, stable),
                                              form_ns::nightly_suffix(tag).value_or(""), form.version == tag, tag));
    }
    // The heading belongs to the rows under it, so with no other builds it is left out too.
    if (!others.empty()) {
        menu = std::move(menu).child(glass_ui::text(std::string(tr("Other builds")), 12, ui::FontWeight::Medium, 0.55f)
                                         .pt(10).px(16).pb(4));
        for (auto const& tag : others) {
            menu = std::move(menu).child(
                pick_row("varneth-version-" + tag, widgets::version_display_name(tag), "", form.version == tag, tag));
        }
    }
    // `release_list_state` is read as 0 while loading, 1 when the list is there and 2 when
    // fetching it failed. The error is shown when there is nothing to pick; with installed builds
    // on the list the user can still choose, and the menu stays quiet.
    if (channel_list.empty() && others.empty() && launcher.release_list_state == 2) {
        // The list could not be fetched: why, and a way to fetch it again.
        menu = std::move(menu)
                   .child(glass_ui::text(launcher.release_error, 13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink())
                              .px(16).py(10).id("varneth-versions-failed"))
                   .child(div().flex_row().px(16).pb(10).child(
                       glass_ui::soft_button("varneth-versions-retry", std::nullopt, std::string(tr("Try again")), 36, palette)
                           .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) { l.refresh_releases(); }))));
    } else if (channel_list.empty() && others.empty()) {
        menu = std::move(menu).child(
            glass_ui::text(std::string(tr(launcher.release_list_state == 0 ? "Loading releases…" : "No version installed")), 13,
                           ui::FontWeight::Normal, 0.55f)
                .px(16).py(10).id("varneth-versions-notice"));
    }
    return option_section("Version", std::move(body).child(std::move(menu)));
}

// The channel a Varneth instance follows and the version it may be pinned to.
Element version_choice_section(Launcher const& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    bool stable = form.channel == 0;
    // The releases count only in state 1; in another state an empty list stands in, so a
    // half-loaded or failed fetch cannot feed the menu. Passing no installed versions leaves these
    // tags purely those of the releases.
    auto release_tags = launcher.release_list_state == 1 ? form_ns::choosable_version_tags(launcher.releases, {})
                                                         : std::vector<std::string>{};
    // The same selection with the installed versions added, so builds on this machine can be
    // chosen without the release list.
    auto choosable = form_ns::choosable_version_tags(launcher.release_list_state == 1 ? launcher.releases
                                                                                      : std::vector<release_selection::ReleaseRecord>{},
                                                     launcher.installed_versions);
    // Worked out from the release tags alone, so the Stable list stays empty until the releases
    // have arrived.
    auto picks = form_ns::stable_channel_versions(release_tags);
    std::vector<std::string> channel_list;
    if (stable) {
        for (auto const& pick : picks) channel_list.push_back(pick.tag);
    } else {
        // For Nightly, a tag belongs to the channel when a date can be read from it; installed
        // builds count along with the releases.
        for (auto const& tag : choosable) {
            if (versions::nightly_date(tag)) channel_list.push_back(tag);
        }
    }
    std::vector<std::string> others;
    for (auto const& tag : choosable) {
        // "Other builds" takes what has no nightly date and is not already in the channel's list.
        // Nightlies are therefore not listed under Stable unless a weekly pick names them or the
        // form is pinned to one.
        if (!versions::nightly_date(tag) && std::find(channel_list.begin(), channel_list.end(), tag) == channel_list.end()) {
            others.push_back(tag);
        }
    }
    // A pinned version can be missing from both lists, for instance when its release is no longer
    // offered and it is not installed. It is added so that the menu has a row to mark and the pin
    // stays visible.
    if (form.version && std::find(channel_list.begin(), channel_list.end(), *form.version) == channel_list.end() &&
        std::find(others.begin(), others.end(), *form.version) == others.end()) {
        others.push_back(*form.version);
    }
    auto channels = div().id("instance-channel").flex_row().gap(6);
    static constexpr std::array<std::string_view, 2> k_channels{i18n::tr_key("Stable"), i18n::tr_key("Nightly")};
    for (std::uint8_t channel = 0; channel < k_channels.size(); ++channel) {
        channels = std::move(channels).child(
            chip("instance-channel-" + std::to_string(channel), std::string(tr(k_channels[channel])), form.channel == channel,
                 palette)
                .on_mouse_down(ui::MouseButton::Left,
                               act(handle, [channel](Launcher& l) { choose_form_channel(l, channel); })));
    }
    // Shown on the closed menu button in both looks. It names the pin, or "Latest" when there is
    // none; what "Latest" means at present is told by the note inside the menu.
    auto label = form.version ? version_label(*form.version, picks, stable) : std::string(tr("Latest"));
    if (palette.glass) return glass_version_choice(launcher, handle, channel_list, others, picks, label);
    auto column = div().flex_col().gap(8)
        .child(row("Version", std::move(channels)))
        .child(caption(std::string(tr(stable ? "One build a week, fewer surprises" : "Every day's build: newest, may break")),
                       palette.ink_soft().rgba()))
        .child(div().id("varneth-version-menu").flex_row().items_center().justify_between().gap(12).h(44).px(14).rounded(10)
                   .border(1).border_color(palette.ink_soft().rgba()).cursor_pointer()
                   .child(widgets::type_text("ui").child(ui::text(i18n::tr_with("Game version: {label}", {{"label", label}}))))
                   .child(ui::text(launcher.version_menu_open ? "\u25B4" : "\u25BE"))
                   .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) { l.version_menu_open ^= true; })));
    if (!launcher.version_menu_open) return column;
    // The blocks look's counterpart of the row in `glass_version_choice`, with the same ids and
    // the same click; the tick is a character in a fixed slot here instead of an icon.
    auto pick_row = [&](std::string id, std::string title, std::string description, bool chosen,
                        std::optional<std::string> tag) {
        auto text = div().flex_col().flex_1().child(widgets::type_text("ui").child(ui::text(std::move(title))));
        if (!description.empty()) text = std::move(text).child(caption(std::move(description), palette.ink_soft().rgba()));
        return div().id(std::move(id)).flex_row().items_center().gap(10).px(12).py(8).rounded(8).cursor_pointer()
            .bg(chosen ? palette.control.rgba() : ui::Rgba{0, 0, 0, 0})
            .child(std::move(text))
            .child(div().w(20).child(ui::text(chosen ? "\u2713" : "")))
            .on_mouse_down(ui::MouseButton::Left, act(handle, [tag](Launcher& l) { on_pick_varneth_version(l, tag); }));
    };
    auto latest_note = latest_version_note(launcher, picks, stable);
    auto menu = div().id("varneth-versions").flex_col().gap(2).p(6).rounded(12).max_h(260).overflow_y_scroll()
        .child(pick_row("varneth-version-latest", std::string(tr("Latest")), latest_note, !form.version, std::nullopt));
    for (auto const& tag : channel_list) {
        menu = std::move(menu).child(pick_row("varneth-version-" + tag, version_label(tag, picks, stable),
                                              form_ns::nightly_suffix(tag).value_or(""), form.version == tag, tag));
    }
    if (!others.empty()) {
        menu = std::move(menu).child(caption(std::string(tr("Other builds")), palette.ink_soft().rgba()));
        for (auto const& tag : others) {
            menu = std::move(menu).child(
                pick_row("varneth-version-" + tag, widgets::version_display_name(tag), "", form.version == tag, tag));
        }
    }
    // Follows the same rules as the glass menu: a failed fetch is shown with its reason and a
    // retry when there is nothing to pick, otherwise the menu says whether it is loading or empty.
    if (channel_list.empty() && others.empty()) {
        if (launcher.release_list_state == 2) {
            // The list could not be fetched: why, and a way to fetch it again.
            menu = std::move(menu)
                       .child(caption(launcher.release_error, palette.danger.rgba()).id("varneth-versions-failed"))
                       .child(div().flex_row().px(12).py(4).child(
                           widgets::button("varneth-versions-retry", "Try again", widgets::ButtonKind::Secondary, palette)
                               .on_mouse_down(ui::MouseButton::Left, act(handle, [](Launcher& l) { l.refresh_releases(); }))));
        } else {
            menu = std::move(menu).child(caption(
                std::string(tr(launcher.release_list_state == 0 ? "Loading releases…" : "No version installed")),
                palette.ink_soft().rgba()));
        }
    }
    return std::move(column).child(std::move(menu));
}

Element installation(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& instance) {
    // An instance without `java` is Varneth's own and has a channel and a version to choose, not a
    // Minecraft version or a loader.
    if (!instance.java) return version_choice_section(launcher, handle);
    // Both requests are made while drawing, so opening this section is enough to get the lists.
    // They come before `form` is bound below, as both are given the launcher to change.
    ensure_minecraft_versions(launcher);
    ensure_loader_versions(launcher);
    auto const& form = *launcher.instance_form;
    auto const& palette = launcher.palette;
    auto column = div().flex_col().gap(14);
    // Stands above the choices that cause it, and is worked out from the form at each drawing, so
    // it appears and goes as the choice moves away from the saved game and back.
    if (auto warning = change_warning(launcher, instance)) column = std::move(column).child(std::move(*warning));
    auto kinds = div().id("edit-kind").flex_row().gap(6);
    // An edited Java instance can change between vanilla and modded; the Varneth kind is not
    // offered. Here the ids end in the kind's number, unlike those of a new form.
    for (auto kind : {form_ns::k_vanilla, form_ns::k_modded}) {
        kinds = std::move(kinds).child(
            chip("new-kind-" + std::to_string(kind), std::string(tr(k_kind_labels[kind])), form.kind == kind, palette)
                .on_mouse_down(ui::MouseButton::Left, act(handle, [kind](Launcher& l) { set_instance_kind(l, kind); })));
    }
    return std::move(column).child(row("Plays", std::move(kinds))).child(minecraft_version_section(launcher, handle, window));
}

// Shown in place of what only the selected instance can change.
Element pick_on_home_note(Launcher const& launcher) {
    return caption(std::string(tr("Pick this instance on Home to change how it launches and to export it.")),
                   launcher.palette.ink_soft().rgba()).id("sheet-pick-note");
}

Element launch_commands(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& instance) {
    // Tested before the panel is loaded, so for another instance nothing is read and the note
    // takes the section's place.
    if (!is_selected_instance(launcher, instance)) return pick_on_home_note(launcher);
    // Has to run before the panel is dereferenced further down, and before the fields are drawn.
    load_launch_panel(launcher, instance);
    auto const& palette = launcher.palette;
    auto column = div().id("sheet-launch-commands").flex_col().gap(18);
    // Here the environment comes last.
    auto const& texts = launch_field_texts();
    // Changes the order on screen and nothing else: each entry brings its own field id, label,
    // placeholder and help, so entry 2, shown last, is still tied to its own field.
    for (auto index : {0, 1, 3, 2}) {
        auto const& text = texts[index];
        column = std::move(column).child(
            div().flex_col().gap(6)
                .child(widgets::type_text("label").child(ui::text(std::string(tr(text.label)))))
                .child(launcher::text_input(launcher, text.field, std::string(text.placeholder), window, 480))
                .child(caption(std::string(tr(text.help)), palette.ink_soft().rgba())));
    }
    auto const& panel = *launcher.launch_panel;
    // The line about the last save stands under the fields it speaks of and above the tools, which
    // are switched one by one.
    if (panel.outcome) {
        column = std::move(column).child(
            caption(panel.outcome->text, panel.outcome->failed ? palette.danger.rgba() : palette.ink_soft().rgba())
                .id("sheet-launch-outcome"));
    }
    // `switches` and `tools` are matched by position. The kind passed to `on_toggle_launch_tool`
    // is that same position.
    auto switches = launch_switches(panel, instance);
    auto const tools = launch_tools(panel.tools);
    auto rows = div().id("sheet-linux-tools").flex_col().gap(10);
    bool any = false;
    for (std::uint8_t kind = 0; kind < tools.size(); ++kind) {
        // A tool this computer lacks is skipped without renumbering the rest, so the position
        // stays right for the switch and for the click.
        if (!tools[kind].available) continue;
        any = true;
        auto id = "hook-" + std::string(tools[kind].title);
        rows = std::move(rows).child(action_row(
            tools[kind].title, std::string(tr(tools[kind].description)),
            div().cursor_pointer().child(widgets::toggle(id, switches[kind], palette))
                .on_mouse_down(ui::MouseButton::Left, act(handle, [kind](Launcher& l) { on_toggle_launch_tool(l, kind); })),
            palette));
    }
    // The heading is added when at least one tool was available; otherwise it would stand over an
    // empty box.
    if (any) {
        column = std::move(column).child(
            div().flex_col().gap(10)
                .child(widgets::type_text("label").child(ui::text(std::string(tr("On this computer")))))
                .child(std::move(rows)));
    }
    return column;
}

// What the instance's folder takes, measured once on a worker ("Calculating…" until
// then), with a button that opens the folder.
Element space_used_row(Launcher& launcher, instances::Instance const& instance) {
    auto const& palette = launcher.palette;
    auto bytes = space_used(launcher, instance);
    // An empty measurement is still being made; the sentence then carries "Calculating…" where the
    // size will go, and a later drawing fills in the figure.
    auto size = bytes ? storage::format_decimal_size(*bytes) : std::string(tr("Calculating…"));
    return action_row("Space used", i18n::tr_with("{size}: its worlds, mods, packs and settings", {{"size", size}}),
                      widgets::button("sheet-space-folder", "Open folder", ButtonKind::Secondary, palette)
                          .on_click(open_folder_click(instance.folder)),
                      palette)
        .id("sheet-space-used");
}

Element storage(Launcher& launcher, Handle const& handle, instances::Instance const& instance) {
    auto column = div().flex_col().gap(12).child(space_used_row(launcher, instance));
    if (!is_selected_instance(launcher, instance)) {
        if (launcher.export_state) export_page_current(launcher);
        return std::move(column).child(pick_on_home_note(launcher));
    }
    // `toggle_export_page` turns the page on or off, so it is called only while there is no state.
    // Without the test each drawing would flip it again.
    if (!launcher.export_state) toggle_export_page(launcher);
    // The page needs the state to exist, which `export_page` does not test for itself, and it is
    // drawn for a state that is current.
    if (export_page_current(launcher)) column = std::move(column).child(export_page(launcher, handle));
    return column;
}

// The three ways to a new instance, side by side: this form (chosen), a modpack from
// the browser, or a file to import; the last two leave the form for the Modpacks page.
Element entry_cards(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    // `title` and `description` are English keys translated inside, while `icon` is the bare file
    // name that gets its folder and ending here.
    auto card = [&](std::string id, std::string icon, std::string_view title, std::string_view description, bool chosen) {
        auto accent = palette.accent.rgba();
        return div().id(std::move(id)).flex_1().min_w(0).flex_col().items_center().gap(12).p(12).rounded(16).cursor_pointer()
            .bg(chosen ? palette.accent.with_alpha(0.14f) : glass_ui::ink(0.035f)).border(1)
            .border_color(chosen ? accent : glass_ui::ink(0.1f))
            .child(ui::icon("icons/glass/" + icon + ".svg").size(22).text_color(chosen ? accent : glass_ui::ink(0.8f)))
            .child(div().flex_col().items_center().gap(2).min_w(0)
                       .child(glass_ui::text(std::string(tr(title)), 14, ui::FontWeight::Semibold, 1))
                       .child(glass_ui::text(std::string(tr(description)), 12, ui::FontWeight::Normal, 0.6f)));
    };
    // The first card has no click because it stands for the form already open. The other two go
    // through functions that refuse while the form is saving.
    return div().id("instance-entries").flex_row().gap(10)
        .child(card("entry-custom", "plus-sign", "Create custom", "Pick the game and version", true))
        .child(card("entry-pack", "package-01", "Install a modpack", "Browse Modrinth and Varneth packs", false)
                   .on_mouse_down(ui::MouseButton::Left, act(handle, on_import_modpack)))
        .child(card("entry-import", "download-04", "Import an instance", "A file, or another launcher", false)
                   .on_mouse_down(ui::MouseButton::Left, act(handle, on_import_instance_entry)));
}

// What the new instance's kind line says: "Vanilla · Minecraft 1.21.4 · Friends".
std::string new_instance_kind_line(Launcher const& launcher) {
    auto const& form = *launcher.instance_form;
    constexpr std::string_view k_dot = " \u00B7 ";
    // Built before the kind is looked at because two of the three kinds use it. An ellipsis stands
    // in until a version is known.
    auto minecraft = i18n::tr_with(
        "Minecraft {version}",
        {{"version", form_ns::effective_minecraft(form, launcher.minecraft_versions).value_or("\u2026")}});
    std::string line;
    if (form.kind == form_ns::k_varneth) {
        auto tag = form.version;
        // Without a pin the line names the build that the channel would play at present, by the
        // same call as `latest_version_note`. If nothing is installed the tag stays empty and the
        // line has no version.
        if (!tag) {
            auto follow = form.channel == 0 ? versions::FollowNightlies::No : versions::FollowNightlies::Yes;
            std::optional<std::string_view> selected;
            if (launcher.settings.selected) selected = *launcher.settings.selected;
            if (auto now = versions::default_version_tag(follow, launcher.installed_versions, selected)) tag = std::string(*now);
        }
        // The product's name stands as it is in every language.
        line = tag ? "Varneth" + std::string(k_dot) + widgets::version_display_name(*tag) : std::string("Varneth");
    } else if (form.kind == form_ns::k_vanilla) {
        line = std::string(tr("Vanilla")) + std::string(k_dot) + minecraft;
    } else {
        line = std::string(form_ns::loader_name(form.loader)) + std::string(k_dot) + minecraft;
    }
    // Read from the text field rather than the form, so the line follows the typing. A Fabric form
    // on 1.21.4 with "Friends" typed gives "Fabric · Minecraft 1.21.4 · Friends"; an empty field
    // adds no dot.
    auto group = launcher.text_fields.text(k_group_field);
    if (!group.empty()) line += std::string(k_dot) + group;
    return line;
}

// The new instance's picture at `size`: the chosen picture, else the chosen texture or
// colour with the title's letter, else its kind's art.
Element preview_icon(Launcher& launcher, std::string const& title, float size) {
    auto const& form = *launcher.instance_form;
    // A picture comes before an icon, in the order Save's result is shown elsewhere. The test for
    // its bytes matters because the image is made afresh from them at `size`, instead of enlarging
    // the small preview the pickers use.
    if (auto const* chosen = std::get_if<form_ns::picture::New>(&form.picture); chosen && chosen->bytes) {
        if (auto image = chosen_picture_image(launcher, *chosen->bytes, size)) {
            // A built-in mark fills its tile; the user's own picture keeps its pixels.
            return form.logo ? picture_tile(std::move(image), size).id("picture") : pixel_picture(std::move(image), size).id("picture");
        }
    }
    // If the texture cannot be drawn the tile falls back to the title's letter on the accent
    // colour, not to the kind's art, so the preview still shows that an icon was chosen.
    if (form.icon && form.icon->kind == instances::InstanceIcon::Kind::Texture) {
        if (auto image = game_icon_image(launcher, form.icon->value, size, launcher.window_scale)) {
            return picture_tile(std::move(image), size).id("texture");
        }
        return monogram_tile(launcher.palette.accent.rgba(), title, size).id("monogram");
    }
    if (form.icon && form.icon->kind == instances::InstanceIcon::Kind::Colour) {
        return monogram_tile(swatch_colour(form.icon->value), title, size).id("monogram");
    }
    // Reached without a drawable picture and without an icon. It then matches the "automatic" tile
    // of the picker, which for a new form is drawn from the same kind and loader.
    return kind_art(launcher, form.kind, form.loader, size);
}

// The glass new form's left column: a large preview of the instance as the choices
// make it (picture, name, kind line and what Play will do), the kind cards, and the
// way out to a modpack instead.
Element instance_aside(Launcher& launcher, Handle const& handle) {
    auto const& form = *launcher.instance_form;
    auto name = launcher.text_fields.text(k_name_field);
    auto title = name.empty() ? std::string(tr("New instance")) : name;
    auto note = form.kind == form_ns::k_varneth ? tr("Its own worlds and packs. Your options and player name come along.")
                                                : tr("Play downloads the game from Mojang the first time, with the Java it needs.");
    auto column = div().id("instance-aside").flex_col().w(340).flex_shrink_0().p(28).rounded_l(28).bg(glass_ui::ink(0.035f))
        .child(glass_ui::text(std::string(tr("New instance")), 13, ui::FontWeight::Medium, 0.55f))
        .child(div().id("aside-instance-icon").mt(24).w(88).h(88).cursor_pointer()
                   .child(preview_icon(launcher, title, 88))
                   .on_mouse_down(ui::MouseButton::Left, act(handle, choose_picture)))
        .child(glass_ui::text(30, ui::FontWeight::Semibold, 1).mt(20).font_family("Bricolage Grotesque Display")
                   .line_height(ui::line_px(32)).truncate().child(ui::text(title).id("aside-title")))
        .child(glass_ui::text(14, ui::FontWeight::Normal, 0.65f).mt(8)
                   .child(ui::text(new_instance_kind_line(launcher)).id("aside-kind-line")))
        .child(glass_ui::text(13, ui::FontWeight::Normal, 0.5f).mt(16).line_height(ui::line_px(20))
                   .child(ui::text(std::string(note)).id("aside-note")))
        .child(kind_tabs(launcher, handle).mt(32))
        .child(div().flex_1().min_h(32));
    // While the instance is being made the way out to a modpack is not offered.
    // `on_import_modpack` would refuse it in any case, so the row would do nothing.
    if (form.saving) return column;
    return std::move(column).child(
        div().id("instance-import").flex_row().items_center().gap(10).h(40).px(8).rounded(10).cursor_pointer()
            .hover([fill = glass_ui::ink(0.06f)](ui::Style& s) { s.background = fill; })
            .child(ui::icon("icons/glass/package-01.svg").size(18).text_color(glass_ui::ink(0.7f)))
            .child(glass_ui::text(std::string(tr("Import a modpack…")), 14, ui::FontWeight::Normal, 0.7f))
            .on_mouse_down(ui::MouseButton::Left, act(handle, on_import_modpack)));
}

Element form_body(Launcher& launcher, Handle const& handle, ui::Window& window) {
    auto const& palette = launcher.palette;
    auto& form = *launcher.instance_form;
    bool editing = form.editing.has_value();
    // In the glass look the kind cards and the import entry stand in the side column,
    // and the form's heading names the kind.
    bool aside = palette.glass && !editing;
    auto column = div().flex_col().gap(14);
    if (aside) {
        constexpr std::array<std::string_view, 3> k_titles{i18n::tr_key("A new Varneth instance"), i18n::tr_key("A new vanilla instance"),
                                                           i18n::tr_key("A new modded instance")};
        // Grows with the window between two limits: at a width of 1280 it is 30.72, below about
        // 1067 it stays at 25.6, and from 1400 on it stays at 33.6.
        auto size = std::clamp(launcher.viewport_width * 0.024f, 25.6f, 33.6f);
        column = std::move(column).child(
            div().flex_row().items_start().justify_between().gap(16)
                .child(div().flex_col().gap(6).min_w(0)
                           .child(glass_ui::text(std::string(tr(k_titles[std::min<std::size_t>(form.kind, 2)])), size,
                                                 ui::FontWeight::Semibold, 1)
                                      .id("instance-form-title").font_family("Bricolage Grotesque Display")
                                      .line_height(ui::line_px(1.25f * size)).truncate())
                           .child(glass_ui::text(std::string(tr("Name it, pick what it plays, then an icon.")), 14,
                                                 ui::FontWeight::Normal, 0.6f)))
                .child(form.saving ? glass_ui::icon_button("instance-close", "cancel-01", false, palette, 36, 18, 10)
                                   : glass_ui::icon_button("instance-close", "cancel-01", false, palette, 36, 18, 10)
                                         .on_click(launcher::on_launcher(handle, [](Launcher& l) { l.instance_form.reset(); }))))
            .child(entry_cards(launcher, handle));
    } else {
        column = std::move(column).child(
            widgets::type_text("night-title").child(ui::text(std::string(tr(editing ? "Edit instance" : "New instance")))));
    }
    if (!editing && !aside) column = std::move(column).child(kind_tabs(launcher, handle));
    // A new vanilla or modded form needs its Minecraft version; a new Varneth one gets its channel
    // and version after the general fields instead.
    if (!editing && form.kind != form_ns::k_varneth) column = std::move(column).child(minecraft_version_section(launcher, handle, window));
    auto edited = edited_instance(launcher);
    // An editor shows one section at a time under its row of chips; the other branch puts the
    // whole form on one page.
    if (edited) {
        column = std::move(column).child(sheet_category_rows(launcher, handle, *edited));
        auto section = shown_section(launcher);
        column = std::move(column).child(section_heading(launcher, section));
        if (section == k_general_section) {
            column = std::move(column).child(general_fields(launcher, handle, window, false));
            column = std::move(column).child(general_actions(launcher, handle, *edited));
        } else if (section == k_installation_section) {
            column = std::move(column).child(installation(launcher, handle, window, *edited));
        } else if (section == k_launch_section) {
            column = std::move(column).child(java_settings(launcher, handle, window, *edited));
        } else if (section == k_commands_section) {
            column = std::move(column).child(launch_commands(launcher, handle, window, *edited));
        } else {
            column = std::move(column).child(storage(launcher, handle, *edited));
        }
    } else {
        // Start-from is offered when the form is both new and of the Varneth kind. An editor whose
        // instance can no longer be found also lands in this branch, and the `!editing` keeps the
        // question from it.
        column = std::move(column).child(general_fields(launcher, handle, window, !editing && form.kind == form_ns::k_varneth));
        if (form.kind == form_ns::k_varneth) column = std::move(column).child(version_choice_section(launcher, handle));
    }
    if (auto unsaved = unsaved_sentence(launcher); !unsaved.empty()) {
        column = std::move(column).child(caption(unsaved, palette.warning.rgba()).id("instance-unsaved"));
    }
    // The glass new form's foot carries the error and the buttons (`new_form_footer`).
    if (aside) return column;
    // From here on the glass new form is out of the picture; the error and the buttons below
    // belong to the card that scrolls as one piece.
    if (form.error) column = std::move(column).child(caption(*form.error, palette.danger.rgba()).id("instance-error"));
    // "Copying…" is right only where a copy can be made: a new vanilla or modded form has no start
    // question, so a `copy_from_selected` left over from an earlier kind must not change its
    // label.
    bool copying = form.saving && form.copy_from_selected && !(!editing && form.kind != form_ns::k_varneth);
    auto save_label = copying ? i18n::tr_key("Copying…") : editing ? i18n::tr_key("Save") : i18n::tr_key("Create");
    auto buttons = div().flex_row().justify_end().gap(12)
        .child(widgets::button("instance-cancel", "Cancel", ButtonKind::Ghost, palette)
                   .on_click(launcher::on_launcher(handle, close_instance_form)));
    if (!editing && !aside && !form.saving) {
        buttons = std::move(buttons).child(
            widgets::button("instance-import", "Import a modpack…", ButtonKind::Ghost, palette)
                .on_click(launcher::on_launcher(handle, on_import_modpack)));
    }
    buttons = std::move(buttons).child(widgets::button("instance-save", save_label, ButtonKind::Primary, palette)
                                           .on_click(launcher::on_launcher(handle, save_instance_form)));
    // Acts on the whole row, so Cancel is out of reach during a save as well as Save.
    if (form.saving) buttons = std::move(buttons).opacity(0.4f).pointer_transparent();
    return std::move(column).child(std::move(buttons));
}

// The foot of the glass new form: where the instance goes (or the error), Cancel and
// Create; neither button acts while the instance is being made.
Element new_form_footer(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    auto const& form = *launcher.instance_form;
    // The error and the folder line share one place, so a failed attempt replaces the path instead
    // of pushing the buttons down.
    auto left = form.error
                    ? glass_ui::text(13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink()).min_w(0)
                          .child(ui::text(*form.error).id("instance-error"))
                    : glass_ui::text(13, ui::FontWeight::Normal, 0.5f).min_w(0).truncate().child(
                          ui::text(i18n::tr_with("Makes a folder in {path}",
                                                 {{"path", widgets::display_path(data_location::current_roots().game /
                                                                                 "instances")}}))
                              .id("instance-folder-line"));
    // The label changes for a Varneth form that copies. Other kinds keep "Create instance" while
    // they are being made, dimmed along with the rest.
    bool copying = form.saving && form.copy_from_selected && form.kind == form_ns::k_varneth;
    auto cancel = glass_ui::soft_button("instance-cancel", std::nullopt, std::string(tr("Cancel")), 48, palette);
    auto create = widgets::button("instance-save", copying ? "Copying…" : "Create instance", ButtonKind::Primary, palette)
                      .h(48).px(32);
    auto buttons = div().flex_row().gap(8).flex_shrink_0();
    // Handlers are attached in the other branch alone, so during a save the buttons are inert in
    // themselves and not just dimmed.
    if (form.saving) {
        buttons = std::move(buttons).opacity(0.5f).pointer_transparent().child(std::move(cancel)).child(std::move(create));
    } else {
        buttons = std::move(buttons)
                      .child(std::move(cancel).on_click(launcher::on_launcher(handle, close_instance_form)))
                      .child(std::move(create).on_click(launcher::on_launcher(handle, save_instance_form)));
    }
    return div().id("instance-footer").flex_row().items_center().justify_between().gap(12).flex_shrink_0().py(20).px(36)
        .bg(glass_ui::ink(0.03f)).rounded_br(28)
        .child(div().flex_1().min_w(0).child(std::move(left)))
        .child(std::move(buttons));
}

// The rounded box a group of the sheet's setting rows sits in, under an optional
// caption; without one, nothing stands above the box.
Element sheet_section(std::optional<std::string> caption, Element body) {
    auto column = div().flex_col();
    if (caption) {
        column = std::move(column).child(
            glass_ui::text(std::move(*caption), 12.5f, ui::FontWeight::Semibold, 0.55f).px(4).pb(7).id("sheet-section-caption"));
    }
    return std::move(column).child(std::move(body).flex_col().p(2).rounded(14).bg(glass_ui::ink(0.03f)).border(1)
                                       .border_color(glass_ui::ink(0.1f)));
}

// The Launch section's Java arguments and window size.
Element java_and_window(Launcher& launcher, ui::Window& window) {
    // The placeholders repeat the size that the description gives for empty fields, 854 by 480, so
    // the three texts have to change together.
    auto size = div().flex_row().items_center().gap(6)
        .child(launcher::text_input(launcher, k_width_field, "854", window, 84))
        .child(glass_ui::text("×", 13, ui::FontWeight::Normal, 0.45f))
        .child(launcher::text_input(launcher, k_height_field, "480", window, 84));
    return sheet_section(
        std::string(tr("Java and the window")),
        div().id("sheet-java-and-window")
            .child(glass_ui::field_row(std::string(tr("Java arguments")),
                                       std::string(tr("Added to this instance only, split on spaces.")),
                                       launcher::text_input(launcher, k_jvm_field, "For example -XX:+UseZGC", window, 400)))
            .child(glass_ui::row(std::string(tr("Window size")),
                                 std::string(tr("Width and height the game opens at. Empty: 854 by 480.")),
                                 std::move(size))));
}

// The sheet's side list: one entry per category asked for, the Launch category only
// for a Minecraft: Java Edition instance; one with unsaved edits carries the accent dot.
std::vector<Element> sheet_category_rows(instances::Instance const& instance, std::vector<std::uint8_t> const& categories,
                                         std::span<bool const> unsaved, std::uint8_t open,
                                         palette::Palette const& palette, Handle const& handle) {
    std::vector<Element> rows;
    for (auto section : categories) {
        // The range test comes first, since the label and icon are looked up by this number right
        // after. The launch category is dropped for an instance without `java`, as in the chips of
        // the other overload.
        if (section >= k_section_labels.size() || (section == k_launch_section && !instance.java)) continue;
        std::string label(k_section_labels[section]);
        bool chosen = open == section;
        auto entry = div().id("sheet-cat-" + label).flex_row().items_center().gap(10).h(40).px(12).rounded(12)
                         .cursor_pointer().bg(glass_ui::ink(chosen ? 0.1f : 0.0f))
                         .child(ui::icon("icons/glass/" + std::string(k_section_icons[section]) + ".svg").size(18)
                                    .text_color(glass_ui::ink(chosen ? 1.0f : 0.7f)))
                         .child(div().flex_1().min_w(0)
                                    .child(glass_ui::text(std::string(tr(label)), 14, ui::FontWeight::Medium, chosen ? 1.0f : 0.75f)
                                               .truncate()))
                         .on_mouse_down(ui::MouseButton::Left, act(handle, [section](Launcher& l) { l.sheet_section = section; }));
        // `unsaved` is read by section number, not by the row's place, so it stays right when a
        // category was skipped.
        if (section < unsaved.size() && unsaved[section]) {
            entry = std::move(entry)
                        .child(div().id("sheet-dot-" + label).flex_shrink_0().flex_grow_0().w(7).h(7).rounded(4)
                                   .bg(palette.accent.rgba()))
                        .tooltip(glass_ui::Tip{std::string(tr("Not saved yet"))});
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

// The sheet's right side: the shown section's settings, each group in its rounded box.
Element section_content(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& edited) {
    // Each section reuses the function that `form_body` uses where it can, so the two editors
    // differ in their framing and not in what their controls do. Launch is the exception, with its
    // own rows here.
    auto section = shown_section(launcher);
    if (section == k_general_section) {
        // The instance's badge beside its name and its group.
        auto fields = div().flex_col().gap(12).flex_1().min_w(0)
            .child(labelled_field("Name", launcher::text_input(launcher, k_name_field, "My instance", window, 340)))
            .child(labelled_field("Group (optional)", launcher::text_input(launcher, k_group_field, "For example Survival", window, 230)));
        return div().flex_col().gap(16)
            .child(sheet_section(std::nullopt, div().flex_row().items_center().gap(16).p(14)
                                                   .child(instance_badge(launcher, edited, 56))
                                                   .child(std::move(fields))))
            .child(icon_picker(launcher, handle, window))
            .child(sheet_section(std::nullopt, general_actions(launcher, handle, edited).p(14)));
    }
    if (section == k_installation_section) return sheet_section(std::nullopt, installation(launcher, handle, window, edited).p(14));
    if (section == k_launch_section) {
        // Memory and the window are set where the game is launched from: the selected instance.
        if (!is_selected_instance(launcher, edited)) return pick_on_home_note(launcher);
        // The memory box comes first and is made for either kind of instance; the Java arguments
        // and the window size follow for one that has `java`.
        auto memory = sheet_section(std::string(tr("Memory")), instance_memory_row(launcher, handle, window, edited));
        if (!edited.java) return memory;
        return div().flex_col().gap(16).child(std::move(memory)).child(java_and_window(launcher, window));
    }
    if (section == k_commands_section) return sheet_section(std::nullopt, launch_commands(launcher, handle, window, edited).p(14));
    return sheet_section(std::nullopt, storage(launcher, handle, edited).p(14));
}

// A square with the instance's colour and its name's first letter.
Element sheet_badge(Launcher& launcher, instances::Instance const& instance, float size) {
    auto const* form = launcher.instance_form ? &*launcher.instance_form : nullptr;
    // The picture the form holds now, chosen or picked from the marks.
    if (auto const* chosen = form ? std::get_if<form_ns::picture::New>(&form->picture) : nullptr; chosen && chosen->preview) {
        return div().id("sheet-badge").flex_shrink_0().child(picture_tile(chosen->preview, size).id("picture"));
    }
    // False once the form has dropped or replaced the picture. The stored file is still on the
    // disk until Save, so the form's state has to decide whether it counts.
    bool keep = form && std::holds_alternative<form_ns::picture::Keep>(form->picture);
    // The picture the instance has, while the form keeps it.
    if (auto own = keep ? own_picture_image(launcher, instance, size) : nullptr) {
        return div().id("sheet-badge").flex_shrink_0().child(picture_tile(std::move(own), size).id("picture"));
    }
    // Asks for the file itself, apart from whether it could be drawn. A stored picture that gives
    // no image leads to the letter below and not to the loader's mark, which would pass for the
    // automatic icon.
    bool own_picture = keep && [&] {
        std::error_code ignored;
        return std::filesystem::exists(instance.folder / "icon.png", ignored);
    }();
    // Without an icon, a Minecraft: Java Edition game shows its loader's logo or the
    // grass mark, as its badge elsewhere does.
    if (form && !form->icon && !own_picture && instance.java) {
        // An instance whose loader has no id to give is shown with the grass mark, as vanilla is.
        auto loader = instance_loader_id(launcher, instance);
        if (auto mark = builtin_mark(launcher, loader ? *loader : std::string_view("grass"), size)) {
            return div().id("sheet-badge").flex_shrink_0().child(picture_tile(std::move(mark), size).id("mark"));
        }
    }
    auto const* icon = form ? &form->icon : nullptr;
    // A chosen colour fills the square; a texture icon or none at all uses the accent, since this
    // badge does not draw textures.
    auto fill = icon && *icon && (*icon)->kind == instances::InstanceIcon::Kind::Colour ? swatch_colour((*icon)->value)
                                                                                       : launcher.palette.accent.rgba();
    std::string initial = instance.name.empty() ? std::string("?") : instance.name.substr(0, 1);
    return div().id("sheet-badge").w(size).h(size).flex_shrink_0().rounded(size * 0.28f).bg(fill).flex().items_center()
        .justify_center().child(glass_ui::text(initial, size * 0.5f, ui::FontWeight::Semibold, 1));
}

// A vanilla instance on 1.21.4 gives "Vanilla · 1.21.4"; a modded one adds the loader's name and
// version after that number. Without `java` the pinned build is named, or "Latest version" when
// the instance has no pin.
std::string kind_and_version(instances::Instance const& instance) {
    auto kind = !instance.java ? tr("Varneth") : instance.java->loader ? tr("Modded") : tr("Vanilla");
    std::string version;
    if (instance.java) {
        // A modded game names its loader too, as Home's version chip does.
        version = instance.java->minecraft;
        if (auto const& loader = instance.java->loader) {
            version += " · " + std::string(instances::loader_display_name(loader->kind)) + " " + loader->version;
        }
    } else {
        version = instance.version ? widgets::version_display_name(*instance.version) : std::string(tr("Latest version"));
    }
    return std::string(kind) + " · " + version;
}

Element sheet_discard_prompt(Launcher const& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    auto scrim = glass_ui::scrim_colour();
    // The opacity is set outright instead of added to the theme's, since this layer lies over a
    // sheet that already has a dimmed layer behind it.
    scrim.a = 0.4f;
    return div().id("discard-layer").absolute().top(0).left(0).size_full().flex().items_center().justify_center().bg(scrim)
        .child(glass_ui::dialog_panel(28).id("discard-prompt").w(380).p(24).flex_col().gap(12)
                   .child(glass_ui::text(std::string(tr("Discard your changes?")), 18, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display"))
                   .child(glass_ui::text(unsaved_sentence(launcher), 13, ui::FontWeight::Normal, 0.6f))
                   .child(div().flex_row().justify_end().gap(10)
                              .child(glass_ui::soft_button("discard-yes", std::nullopt, std::string(tr("Discard")), 44, palette)
                                         .on_click(launcher::on_launcher(handle, [](Launcher& l) { l.instance_form.reset(); })))
                              .child(widgets::button("discard-keep", "Keep editing", ButtonKind::Primary, palette).h(44).px(24)
                                         .on_click(launcher::on_launcher(handle, [](Launcher& l) {
                                             // Drops the question alone. The sheet was still being
                                             // drawn underneath with its edits, so they are there
                                             // when the layer goes.
                                             if (l.instance_form) l.instance_form->confirm_discard = false;
                                         })))));
}

// Enter and Escape while a form is open: Escape closes (asking first about unsaved
// edits), Enter in the launch commands saves them, in the name or group saves the form.
auto form_keys(Handle const& handle) {
    return [handle](ui::KeyDownEvent const& key, ui::EventContext& context) {
        // Other keys leave at once and reach the field being typed in, which matters because the
        // handler is registered for the capture phase and sees keys before that field does.
        if (key.key != "enter" && key.key != "escape") return;
        // The lambda answers whether the key was used. The answer comes back wrapped, as the
        // launcher behind the weak handle may be gone.
        auto taken = handle.update([&](Launcher& l) {
            if (key.key == "escape") return escape_instance_form(l);
            // Compares field numbers as a range, so the launch command fields must stay next to
            // each other, with the pre-launch one first and the post-exit one last. Another field
            // numbered in between would also save the commands on Enter.
            if (l.focused_field >= k_pre_launch_field && l.focused_field <= k_post_exit_field) {
                save_launch_options(l);
                return true;
            }
            // For the remaining fields, such as the version search, Enter is reported as not taken
            // and goes on its way.
            if (l.focused_field != k_name_field && l.focused_field != k_group_field) return false;
            save_instance_form(l);
            return true;
        });
        // The key is stopped when it did something. An Escape that `escape_instance_form`
        // declines, or a launcher that is gone, lets it pass on to other handlers.
        if (taken && *taken) {
            context.stop_propagation();
            context.window().refresh();
        }
    };
}

// The glass look's editor of an existing instance: a sheet over the window with the
// sections down its left, the chosen one's settings on the right, and Cancel and Save
// at its foot.
Element instance_sheet(Launcher& launcher, Handle const& handle, ui::Window& window, instances::Instance const& edited) {
    auto const& palette = launcher.palette;
    auto const& form = *launcher.instance_form;
    bool busy = form.saving;
    auto changes = unsaved_sections(launcher);
    // A single changed section is enough: Save works on the whole form, not on the section that is
    // open.
    bool unsaved = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
    auto shown = shown_section(launcher);

    auto close = glass_ui::icon_button("sheet-close", "cancel-01", false, palette, 36, 18, 10)
                     .tooltip(glass_ui::Tip{std::string(tr("Close"))});
    // The close button and the dimmed layer leave as Escape does: asking first about
    // unsaved edits, and not while a save runs.
    if (!busy) close = std::move(close).on_click(launcher::on_launcher(handle, escape_instance_form));
    auto header = div().flex_row().items_center().gap(14).px(24).pt(22).pb(16)
        .child(sheet_badge(launcher, edited, 36))
        .child(div().flex_col().gap(2).flex_1().min_w(0)
                   .child(glass_ui::text(std::string(tr("Instance settings")), 20, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display").line_height(ui::line_px(26)))
                   .child(div().flex_row().items_center().gap(8).min_w(0)
                              .child(glass_ui::text(edited.name, 13, ui::FontWeight::Medium, 0.7f).truncate())
                              .child(div().id("sheet-kind").px(8).py(1).rounded(999).bg(glass_ui::ink(0.07f)).border(1)
                                         .border_color(glass_ui::ink(0.12f))
                                         .child(glass_ui::text(kind_and_version(edited), 12, ui::FontWeight::Medium, 0.7f)))))
        .child(std::move(close));

    auto nav = scenery::glass::panel(20).id("sheet-sections").w(200).flex_shrink_0().p(6).flex_col().gap(4);
    // The list names the sections and their order in the sheet; leaving out Launch for a Varneth
    // instance is done inside the call.
    for (auto& entry : sheet_category_rows(edited, {0, 1, 2, 3, 4}, changes, shown, palette, handle)) {
        nav = std::move(nav).child(std::move(entry));
    }
    // The body scrolls on its own between a fixed header and footer. The heading is drawn here
    // from the same label and note lists that `section_heading` uses.
    auto body = div().id("sheet-body").flex_1().min_w(0).h_full().overflow_y_scroll().pr(8).flex_col().gap(16)
        .child(div().flex_col().gap(4)
                   .child(glass_ui::text(std::string(tr(k_section_labels[shown])), 19, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display").line_height(ui::line_px(23)))
                   .child(glass_ui::text(std::string(tr(k_section_notes[shown])), 13, ui::FontWeight::Normal, 0.6f)))
        .child(section_content(launcher, handle, window, edited));

    // An error takes the place of the folder's path and, unlike the path, is not cut short.
    auto left = form.error ? glass_ui::text(*form.error, 13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink())
                                 .id("instance-error")
                           : glass_ui::text(widgets::display_path(edited.folder), 12.5f, ui::FontWeight::Normal, 0.55f)
                                 .id("sheet-foot-path").truncate();
    auto cancel = glass_ui::soft_button("instance-cancel", std::nullopt, std::string(tr("Cancel")), 44, palette);
    auto save = widgets::button("instance-save", "Save", ButtonKind::Primary, palette).h(44).px(24);
    // Neither button has a handler while a save runs. The close button above was treated the same
    // way, so the sheet stays until the save is over.
    if (busy) {
        cancel = std::move(cancel).opacity(0.5f).pointer_transparent();
        save = std::move(save).opacity(0.5f).pointer_transparent();
    } else {
        cancel = std::move(cancel).on_click(launcher::on_launcher(handle, close_instance_form));
        // With nothing changed, Save is dimmed and gets no click. An edit made in any section
        // brings it back at the next drawing.
        save = unsaved ? std::move(save).on_click(launcher::on_launcher(handle, save_instance_form))
                       : std::move(save).opacity(0.35f).pointer_transparent();
    }
    auto footer = div().flex_row().items_center().gap(10).px(24).py(16)
        .child(div().flex_1().min_w(0).child(std::move(left)))
        .child(glass_ui::soft_button("sheet-foot-folder", std::string("folder-01"), std::string(tr("Open folder")), 44, palette)
                   .on_click(open_folder_click(edited.folder)))
        .child(std::move(cancel))
        .child(std::move(save));

    auto sheet = glass_ui::dialog_panel(28).id("instance-sheet").relative().w_full().max_w(960).h_full().max_h(660)
        .flex_col().overflow_hidden()
        .child(std::move(header))
        .child(div().flex_row().gap(20).px(24).flex_1().min_h(0).child(std::move(nav)).child(std::move(body)))
        .child(std::move(footer));
    auto scrim = glass_ui::scrim_colour();
    // A dark look is dimmed twice as strongly as a light one, 0.4 against 0.2.
    scrim.a = palette.dark ? 0.4f : 0.2f;
    auto layer = div().id("instance-sheet-layer").absolute().top(0).left(0).size_full().flex().items_center().justify_center()
        .p(24)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .capture_key_down(form_keys(handle));
    // An unset setting counts as off, so the backdrop layer is drawn unless performance mode was
    // switched on.
    if (!launcher.settings.performance.value_or(false)) {
        layer = std::move(layer).child(scenery::glass::backdrop_layer(0).opacity(0.62f));
    }
    // The order of the children is the order of painting: backdrop, dimming, then the sheet over
    // both. A press on the dimmed part leaves by the same function as Escape and the close button.
    layer = std::move(layer)
        .child(div().id("sheet-scrim").absolute().top(0).left(0).size_full().bg(scrim)
                   .on_mouse_down(ui::MouseButton::Left, act(handle, escape_instance_form)))
        .child(glass_ui::enter_animation(std::move(sheet), ui::ElementId("sheet-in"),
                                         glass_ui::k_pop));
    // Added last so that it lies over the sheet, whose contents stay visible behind the question.
    if (form.confirm_discard) layer = std::move(layer).child(sheet_discard_prompt(launcher, handle));
    return layer;
}

}  // namespace

Element instance_delete_button(Launcher const& launcher, Handle const& handle, instances::Instance const& instance,
                               ButtonKind kind) {
    // An instance a game is starting or running from can't be deleted: the button stays
    // in place but takes no click.
    auto button = widgets::button("instance-delete", "Delete…", kind, launcher.palette);
    // The handler is left off, so a click does nothing even though the button keeps its place and
    // its size.
    if (launcher.launching || launcher.running_game) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    // The question opens under this instance alone, without an earlier failure.
    return std::move(button).on_click(launcher::on_launcher(handle, [id = instance.id](Launcher& l) {
        // Nothing is deleted by this click. It stores the id that `remove_instance_prompt`
        // compares with, and that prompt's own button calls `trash_instance`.
        l.removal_pending = id;
        l.removal_error.reset();
    }));
}

// Needs `export_state` to be set, since it is dereferenced at once; `storage` opens the state and
// checks that it is current before calling.
Element export_page(Launcher& launcher, Handle const& handle) {
    auto const& palette = launcher.palette;
    auto const& state = *launcher.export_state;
    auto label = [&](std::string_view text) {
        return widgets::type_text("label").text_color(palette.ink_soft().rgba()).child(ui::text(std::string(tr(text))));
    };
    auto formats = div().flex_row().items_center().gap(6);
    // The position is the number kept in `state.format`, 0 for the Modrinth pack and 1 for the
    // plain zip; the description below relies on the same meaning of 0.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> k_formats{
        {{"mrpack", i18n::tr_key("For Modrinth (.mrpack)")}, {"zip", i18n::tr_key("Plain zip (.zip)")}}};
    for (std::uint8_t format = 0; format < k_formats.size(); ++format) {
        bool chosen = state.format == format;
        auto button = widgets::button("export-" + std::string(k_formats[format].first), k_formats[format].second,
                                      chosen ? ButtonKind::Secondary : ButtonKind::Ghost, palette)
            .on_click(launcher::on_launcher(handle, [format](Launcher& l) {
                // The state may have been closed since this button was drawn, so it is tested
                // again at the click.
                if (l.export_state) l.export_state->format = format;
            }));
        if (chosen) button = std::move(button).border(1).border_color(palette.accent.rgba());
        formats = std::move(formats).child(std::move(button));
    }
    auto description = state.format == 0 ? tr("Opens in Modrinth and the launchers that read its format. Packs from "
                                              "Modrinth are fetched again from there; everything else travels inside the file.")
                                          : tr("The instance's folder as it is, in one zip file.");
    auto worlds = div().flex_col().gap(6);
    if (state.worlds.empty()) {
        worlds = std::move(worlds).child(caption(std::string(tr("No worlds to put in.")), palette.ink_soft().rgba()));
    }
    for (std::size_t index = 0; index < state.worlds.size(); ++index) {
        auto const& world = state.worlds[index];
        worlds = std::move(worlds).child(
            div().id("export-world-" + std::to_string(index)).flex_row().items_center().gap(10).cursor_pointer()
                .child(widgets::toggle("export-world-switch-" + std::to_string(index), world.include, palette))
                .child(widgets::type_text("label").child(ui::text(world.name)))
                .on_mouse_down(ui::MouseButton::Left, act(handle, [index](Launcher& l) {
                                   // The index was taken when the list was drawn. If the worlds
                                   // have been read again since, it might lie beyond the end, so
                                   // both the state and the size are tested before the switch is
                                   // flipped.
                                   if (l.export_state && index < l.export_state->worlds.size()) {
                                       l.export_state->worlds[index].include ^= true;
                                   }
                               })));
    }
    auto run = widgets::button("export-run", "Export", ButtonKind::Secondary, palette);
    auto run_row = div().flex_row().items_center().gap(10);
    // While an export runs the button has no handler, so a second one cannot be started from here.
    if (state.exporting) {
        run_row = std::move(run_row).child(std::move(run).opacity(0.4f).pointer_transparent())
                      .child(caption(std::string(tr("Exporting…")), palette.ink_soft().rgba()));
    } else {
        run_row = std::move(run_row).child(
            std::move(run).on_click(launcher::on_launcher(handle, on_export)));
    }
    auto page = div().id("export-page").flex_col().gap(12)
        .child(label("Export to share"))
        .child(std::move(formats))
        .child(caption(std::string(description), palette.ink_soft().rgba()))
        .child(label("Worlds"))
        .child(std::move(worlds))
        .child(caption(std::string(tr("Settings, packs and Varneth mods go in; logs, screenshots, backups and your "
                                      "account never do. Worlds go without their per-player files.")),
                       palette.ink_soft().rgba()))
        .child(std::move(run_row));
    if (state.result) {
        // The result holds either the text of a failure or an `ExportDone`; having ruled out the
        // text, the other branch can take the second without a test.
        if (auto const* failure = std::get_if<std::string>(&*state.result)) {
            page = std::move(page).child(caption(*failure, palette.danger.rgba()).id("export-failure"));
        } else {
            auto const& done = std::get<Launcher::ExportDone>(*state.result);
            page = std::move(page).child(
                div().flex_row().items_center().gap(10)
                    .child(caption(done.message, palette.ink_soft().rgba()).id("export-done"))
                    .child(widgets::button("export-show", "Show in folder", ButtonKind::Ghost, palette)
                               .on_click([reveal = reveal_path_action(done.file)](ui::ClickEvent const&, ui::EventContext&) {
                                   reveal();
                               })));
        }
    }
    return page;
}


std::optional<Element> remove_instance_prompt(Launcher const& launcher, instances::Instance const& instance) {
    // One id is pending at a time and it is compared with this instance, so the question opens
    // under a single instance. With nothing pending the comparison fails and no prompt is drawn.
    if (launcher.removal_pending != instance.id) return std::nullopt;
    auto const& palette = launcher.palette;
    auto handle = launcher.self;
    // A failed attempt puts its error where the question stood and keeps both buttons, so the move
    // can be tried again or given up.
    auto question = launcher.removal_error.value_or(i18n::tr_with(
        "Move {name} to the Trash, with its worlds and settings? You can get it back from there.", {{"name", instance.name}}));
    return div().id("instance-remove-prompt").flex_col().gap(8)
        .child(caption(std::move(question), launcher.removal_error ? palette.danger.rgba() : palette.ink_soft().rgba()))
        .child(div().flex_row().gap(8)
                   .child(widgets::button("instance-keep", "Keep", ButtonKind::Ghost, palette)
                              .on_click(launcher::on_launcher(handle, [](Launcher& l) {
                                  // Both are cleared, so the prompt closes and an old error is not
                                  // left for the next time.
                                  l.removal_pending.reset();
                                  l.removal_error.reset();
                              })))
                   .child(widgets::button("instance-trash", "Move to Trash", ButtonKind::Secondary, palette)
                              .on_click(launcher::on_launcher(
                                  handle, [id = instance.id](Launcher& l) { trash_instance(l, id); }))));
}

std::optional<Element> instance_editor(Launcher& launcher, ui::Window& window) {
    if (!launcher.instance_form) return std::nullopt;
    auto handle = launcher.self;
    auto const& palette = launcher.palette;
    if (palette.glass) {
        // An edited instance in the glass look gets the sheet, which draws the discard question
        // itself. If the instance cannot be found, the code goes on to the plain card below.
        if (auto edited = edited_instance(launcher)) return instance_sheet(launcher, handle, window, *edited);
    }
    // For the cards the question replaces the body, so while it is up none of the form's controls
    // can be reached.
    auto body = launcher.instance_form->confirm_discard ? discard_question(launcher, handle)
                                                        : form_body(launcher, handle, window);
    // The two-column card is for a new form that is not asking about discarding; the question is
    // shown in the narrow card further down.
    if (palette.glass && !launcher.instance_form->editing && !launcher.instance_form->confirm_discard) {
        // The new form beside its preview: the column keeps the card's height, the form
        // scrolls on its own.
        return div().id("instance-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
            .bg(glass_ui::scrim_colour())
            .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
            .capture_key_down(form_keys(handle))
            .child(glass_ui::dialog_panel(28).relative().id("instance-card").w_full().max_w(1180).h_full().max_h(820)
                       .flex_row().overflow_hidden()
                       // A press beside the card leaves the new form, unless it is being made.
                       .on_mouse_down_out([handle, saving = launcher.instance_form->saving](ui::MouseDownEvent const&,
                                                                                            ui::EventContext& context) {
                           // The flag is the one from the time of drawing, copied into the
                           // handler, so the form need not exist when the press arrives.
                           if (saving) return;
                           best_effort(handle.update([](Launcher& l) { close_instance_form(l); }));
                           context.window().refresh();
                       })
                       .child(instance_aside(launcher, handle))
                       .child(div().flex_1().min_w(0).flex_col()
                                  .child(div().id("instance-form").flex_1().min_h(0).overflow_y_scroll().p(28)
                                             .child(std::move(body)))
                                  .child(new_form_footer(launcher, handle))));
    }
    // Reached by the blocks look and, in the glass look, by the discard question and by an editor
    // without its instance. Either panel then gets the same size limits and scrolls as a whole.
    auto card = palette.glass ? glass_ui::dialog_panel(28).relative() : blocks::panel(palette).relative();
    auto backdrop = palette.surface.rgba();
    // 204 of 255, so the page shows through the backdrop at one fifth of its strength.
    backdrop.a = 0xCC / 255.0f;
    return div().id("instance-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .bg(palette.glass ? glass_ui::scrim_colour() : backdrop)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .capture_key_down(form_keys(handle))
        .child(std::move(card).id("instance-card").w_full().max_w(600).max_h(ui::pct(100)).overflow_y_scroll().p(28)
                   .child(std::move(body)));
}

// Keeps the order of `versions` and returns the first matches up to the limit. `filter.search` has
// to be lower case already, as both callers make it; the ids are lowered here, so capitals typed
// in the search box make no difference.
std::vector<MinecraftVersionRow> minecraft_version_rows(std::vector<minecraft::MinecraftVersion> const& versions,
                                                        VersionRowFilter const& filter) {
    using minecraft::VersionKind;
    std::vector<MinecraftVersionRow> rows;
    for (auto const& version : versions) {
        // The limit counts rows that were kept, not versions looked at, so a search can still
        // reach an entry far down the list.
        if (rows.size() >= filter.limit) break;
        // Releases pass without a flag. Snapshots need theirs, and the one "old" flag lets both
        // beta and alpha versions through.
        bool shown = version.kind == VersionKind::Release || (filter.snapshots && version.kind == VersionKind::Snapshot) ||
                     (filter.old && (version.kind == VersionKind::OldBeta || version.kind == VersionKind::OldAlpha));
        if (!shown) continue;
        // The search matches anywhere in the id, so "21.4" finds "1.21.4". An empty search lets
        // each version of a shown kind through.
        if (!filter.search.empty() &&
            base::unicode::lower(version.id, base::unicode::LowerRules::Root).find(filter.search) == std::string::npos) {
            continue;
        }
        auto label = version.kind == VersionKind::Release    ? i18n::tr_key("Release")
                     : version.kind == VersionKind::Snapshot ? i18n::tr_key("Snapshot")
                     : version.kind == VersionKind::OldBeta  ? i18n::tr_key("Beta")
                                                             : i18n::tr_key("Alpha");
        // The date is the first ten bytes, unless they end inside a character.
        std::string date;
        auto const& when = version.released;
        // A byte of the form 10xxxxxx continues a UTF-8 character, so finding one at place 10
        // means the cut would split it, and the date is left empty. The length test comes first,
        // which is why reading that byte stays inside the string. A stamp of the shape
        // YYYY-MM-DDThh:mm gives YYYY-MM-DD.
        if (when.size() >= 10 && (when.size() == 10 || (static_cast<unsigned char>(when[10]) & 0xC0) != 0x80)) {
            date = when.substr(0, 10);
        }
        // The kind is translated here and the date follows it, as in "Release · YYYY-MM-DD". When
        // no date could be cut the text ends after the dot.
        rows.push_back({version.id, std::string(tr(label)) + " \u00B7 " + date});
    }
    return rows;
}

}  // namespace varneth::instances_page
