// The create-a-server dialog in both looks: the glass look's form column (header,
// scrolling sections, footer) beside its summary, and the blocks look's whole form.
// Every handler checks that the dialog is still open, since it may have closed between
// the frame and the click.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "servers/hosting/server_list.hpp"
#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/kit/scrollbar/scrollbar.hpp"
#include "window/servers/servers_view/server_panels.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::servers_view::detail {

using ui::div;
using ui::Element;
namespace sp = servers_page;

namespace {

// A row of a choice table. `name` is what the dialog stores and compares, and it also ends the
// element ids; `title` and `description` are translation keys, looked up when the dialog is drawn,
// so a change of language needs no new table.
struct Choice {
    char const* name;
    char const* title;
    char const* description;
};
// The stored names never follow the language; the titles and descriptions do.
constexpr Choice k_game_modes[] = {
    {"survival", i18n::tr_key("Survival"), i18n::tr_key("Gather, build and stay alive")},
    {"creative", i18n::tr_key("Creative"), i18n::tr_key("Fly and build with every block")},
    {"adventure", i18n::tr_key("Adventure"), i18n::tr_key("Play a map the way it was made")},
};
// The descriptions are empty because neither the glass pills nor the blocks select reads them.
constexpr Choice k_difficulties[] = {
    {"peaceful", i18n::tr_key("Peaceful"), ""}, {"easy", i18n::tr_key("Easy"), ""}, {"normal", i18n::tr_key("Normal"), ""}, {"hard", i18n::tr_key("Hard"), ""}};

constexpr char const* k_eula_page = "https://aka.ms/MinecraftEULA";

using DialogSetter = std::function<void(sp::ServerDialogState&)>;
using ClickListener = std::function<void(ui::ClickEvent const&, ui::EventContext&)>;

// The click listener of a plain change of the dialog: applied, then redrawn; nothing
// once the dialog has closed.
ClickListener dialog_setter_listener(ServersView const& view, DialogSetter setter) {
    // The listener outlives the frame and may fire more than once, so it owns its setter and calls
    // it without using it up. The dialog is looked up again at the click, through the page lent by
    // `edit`, and never through a reference taken while drawing.
    return clicked(edit(view, [setter = std::move(setter)](sp::ServersPage& servers, ServersLinks const&) {
        if (servers.server_dialog_state) setter(*servers.server_dialog_state);
    }));
}

// A world row's click: the server starts from a copy of that world.
DialogSetter choose_copy_world(std::filesystem::path path) {
    // The path is held by value, since the world list it came from may have changed by the time of
    // the click. It is copied rather than moved into the form, so a second click on the same row
    // still has it. `new_world` needs no change here: the rows are drawn only while it is false.
    return [path = std::move(path)](sp::ServerDialogState& form) { form.copy_from = path; };
}

// The warning goes away with either direction of the toggle, so unticking the box again doesn't
// bring it back by itself.
void toggle_eula(sp::ServerDialogState& form) {
    form.eula_accepted = !form.eula_accepted;
    form.eula_warning = false;
}

// The game build is asked of the window before the page's state is lent.
Click create_clicked(ServersView const& view) {
    // Holds a copy of the links and not the view, which belongs to the frame. The order is the
    // window's version first, then the page, then the text fields inside it, because
    // `start_server_creation` needs the page and the fields together. `friends_list` nests its two
    // updates in the same order.
    return [links = view.links] {
        auto version = links.window.selected_version();
        best_effort(links.page.update([&](sp::ServersPage& servers) {
            best_effort(links.fields.update([&](line_edit::TextFields& text_fields) {
                sp::start_server_creation(servers, text_fields, version, links.post);
            }));
        }));
    };
}

void close_server_dialog(sp::ServersPage& servers, ServersLinks const&) { sp::close_create_form(servers); }

void open_eula_page(sp::ServersPage& servers, ServersLinks const&) {
    // `open_link` may be unset, and calling an empty function would throw; the click then does
    // nothing.
    if (servers.work.open_link) servers.work.open_link(k_eula_page);
}

// ---- The glass look ----

Element labelled_section(std::string label, Element content) {
    return div().flex_col().items_stretch().gap(12).w_full()
        .child(glass_ui::text(std::move(label), 13, ui::FontWeight::Medium, 0.6f))
        .child(std::move(content));
}

// One large option with a title and a caption. The zero basis with `flex_1` and `min_w(0)` gives
// the cards of a row equal widths however long their texts are. Passing no listener makes the card
// a disabled one.
Element choice_card(std::string id, std::string title, std::string caption, bool chosen,
                    std::optional<ClickListener> listener) {
    auto hover = glass_ui::ink(0.08f);
    auto card = div().id(std::move(id)).flex_col().gap(4).flex_1().basis(0).min_w(0).p(16).rounded(16)
                    .bg(glass_ui::ink(chosen ? 0.12f : 0.04f))
                    .child(glass_ui::text(15, ui::FontWeight::Semibold, 1.0f).child(ui::text(std::move(title)).id("title")))
                    .child(glass_ui::text(13, ui::FontWeight::Normal, 0.55f).child(ui::text(std::move(caption)).id("detail")));
    // A disabled card is faded and leaves before the pointer, the hover and the click are added.
    // The copy card uses this while there are no worlds.
    if (!listener) return std::move(card).opacity(0.4f);
    card = std::move(card).cursor_pointer().on_click(std::move(*listener));
    // The hover tint of 0.08 is stronger than the resting 0.04 but weaker than the chosen 0.12, so
    // on a chosen card it would look like the choice fading. The chosen card stays clickable;
    // clicking it sets the same value again.
    if (!chosen) card = std::move(card).hover([hover](ui::Style& s) { s.background = hover; });
    return card;
}

Element stepper_button(ServersView const& view, std::string id, std::string const& icon, int step, bool enabled) {
    auto hover = glass_ui::ink(0.08f);
    auto button = div().id(std::move(id)).w(40).h(40).rounded(10).flex().items_center().justify_center()
                      .child(ui::icon("icons/glass/" + icon + ".svg").size(17).text_color(glass_ui::ink(1)));
    // At a limit the button keeps its place and size, so the count beside it doesn't move, but it
    // gets no pointer, hover or click.
    if (!enabled) return std::move(button).opacity(0.35f);
    return std::move(button).cursor_pointer().hover([hover](ui::Style& s) { s.background = hover; })
        .on_click(clicked(edit(view, [step](sp::ServersPage& servers, ServersLinks const&) { sp::step_max_players(servers, step); })));
}

Element glass_header(ServersView const& view, ui::Window& window) {
    // The title is 2.4% of the window's width, held between 25.6 and 33.6 px: a 1200 px window
    // gives 28.8, anything under about 1067 px gives 25.6, and from 1400 px on it stays at 33.6.
    // The line height below follows it at 1.25 times.
    float size = std::clamp(window.viewport().width * 0.024f, 25.6f, 33.6f);
    auto close = glass_ui::icon_button("create-close", "cancel-01", false, view.shared.palette, 36, 18, 10);
    // While a server is being created the button is drawn without a listener, so the dialog can't
    // be closed from here in the middle of the work. The footer holds back Cancel and Create by
    // the same flag.
    if (!view.page.adding_server_folder) close = std::move(close).on_click(clicked(edit(view, close_server_dialog)));
    return div().flex_row().items_start().justify_between().gap(16).pt(32).pb(20).px(36).flex_shrink_0()
        .child(div().flex_col().gap(6).min_w(0)
                   .child(glass_ui::text(tr("Create a server"), size, ui::FontWeight::Semibold, 1)
                              .font_family("Bricolage Grotesque Display").line_height(ui::line_px(1.25f * size)))
                   .child(glass_ui::text(tr("The same program a VPS runs, started from here with buttons."), 14,
                                         ui::FontWeight::Normal, 0.6f)))
        .child(std::move(close));
}

// Two cards choose between a new world and a copy, and `new_world` decides what follows them: the
// seed field or the list of worlds. With no worlds the copy card gets no listener, so this look
// can't switch to an empty list. The blocks look lets the player switch and explains it in a note
// instead.
Element glass_world_section(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto copy_caption = form.worlds.empty()
                            ? tr("No worlds yet")
                            : i18n::tr_with("{count} worlds to pick from", {{"count", std::to_string(form.worlds.size())}});
    auto cards = div().flex_row().gap(10).w_full()
                     .child(choice_card("create-world-new", tr("New world"), tr("Generated the first time it starts"),
                                        form.new_world, dialog_setter_listener(view, [](sp::ServerDialogState& f) { f.new_world = true; })))
                     .child(choice_card("create-world-copy", tr("Copy one of my worlds"), std::move(copy_caption),
                                        !form.new_world,
                                        form.worlds.empty() ? std::nullopt
                                                            : std::optional(dialog_setter_listener(view, [](sp::ServerDialogState& f) { f.new_world = false; }))));
    auto column = div().flex_col().gap(10).w_full().child(std::move(cards));
    if (form.new_world) {
        return std::move(column).child(
            launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::WorldSeed, "Seed, optional: leave empty for a random world", window, 400).w_full());
    }
    // A row is at least 56 px tall, 40 for the thumbnail and 8 above and below, so four rows with
    // their three gaps come to 236 px, which is past the cap: from the fourth world on the list
    // scrolls.
    auto list = div().id("create-worlds").flex_col().gap(4).w_full().max_h(232).overflow_y_scroll().p(6).rounded(16)
                    .bg(glass_ui::ink(0.04f));
    for (std::size_t i = 0; i < form.worlds.size(); ++i) {
        auto const& world = form.worlds[i];
        // The optional is tested before it is read, since nothing may be picked yet. Folders are
        // compared by `same_folder` and not as text.
        bool chosen = form.copy_from && hosting::same_folder(*form.copy_from, world.path);
        // The same key serves both the pictures and the details. Either may be missing for a
        // world, and each has its own fallback below.
        auto key = world.path.string();
        auto thumbnail = div().id("thumbnail").w(64).h(40).flex_shrink_0().rounded(8).overflow_hidden().bg(glass_ui::ink(0.08f));
        // Without a picture the tinted box stays empty at its full 64 by 40, so the names in all
        // rows still line up.
        if (auto picture = form.world_pictures.find(key); picture != form.world_pictures.end()) {
            thumbnail = std::move(thumbnail).child(ui::img(picture->second).id("picture").size_full().object_fit(ui::ObjectFit::Cover));
        }
        auto detail = form.world_details.find(key);
        // Until details are held for this world, the row shows its folder's name and path, so it
        // can be recognised and picked either way.
        auto lines = detail != form.world_details.end() ? glass_ui::meta_line(detail->second.title, detail->second.caption)
                                                        : glass_ui::meta_line(world.name, widgets::display_path(world.path));
        // An unpicked row gets an empty box where the tick would be, so its text doesn't run on
        // into that space and shifts little when the row is picked.
        auto tick = chosen ? ui::icon("icons/glass/tick-02.svg").id("tick").size(18).text_color(ui::Rgba::hex(view.shared.palette.accent_set.soft, 1))
                           : div().w(20).h(20).flex_shrink_0();
        // The id counts rows, but the listener carries the path. If the list changes between the
        // frame and the click, the world that was drawn is still the one picked.
        auto row = div().id("create-copy-" + std::to_string(i)).flex_row().items_center().w_full().cursor_pointer()
                       .pt(8).pb(8).pl(8).pr(16).gap(14).rounded(12)
                       .on_click(dialog_setter_listener(view, choose_copy_world(world.path)))
                       .child(std::move(thumbnail))
                       .child(div().flex_1().min_w(0).child(std::move(lines)))
                       .child(std::move(tick));
        list = std::move(list).child(chosen ? std::move(row).bg(glass_ui::ink(0.1f)) : std::move(row));
    }
    return std::move(column).child(std::move(list));
}

// One card of the "Game mode" row, chosen when the dialog holds its mode.
Element game_mode_card(ServersView const& view, Choice const& mode, sp::ServerDialogState const& form) {
    // The form's text is compared with the table's name by content. The listener takes its own
    // copy of the name, which makes the assignment work for repeated clicks.
    return choice_card(std::string("create-mode-") + mode.name, tr(mode.title), tr(mode.description),
                       form.game_mode == mode.name,
                       dialog_setter_listener(view, [name = std::string(mode.name)](sp::ServerDialogState& f) { f.game_mode = name; }));
}

Element mode_cards(ServersView const& view, sp::ServerDialogState const& form) {
    // The cards follow the table's order. A stored mode that isn't in the table leaves every card
    // unchosen, and nothing is replaced until the player clicks one.
    auto cards = div().flex_row().gap(10).w_full();
    for (auto const& mode : k_game_modes) cards = std::move(cards).child(game_mode_card(view, mode, form));
    return cards;
}

// One pill of the "Difficulty" control; the chosen one is filled.
Element difficulty_pill(ServersView const& view, Choice const& difficulty, sp::ServerDialogState const& form) {
    // Matched by the stored name, such as "hard", and never by the translated title, which changes
    // with the language.
    bool chosen = form.difficulty == difficulty.name;
    auto hover = glass_ui::ink(0.06f);
    auto pill = div().id(std::string("create-difficulty-") + difficulty.name).flex_row().items_center().h(40).px(16)
                    .rounded(10).cursor_pointer()
                    .child(glass_ui::text(tr(difficulty.title), 14,
                                          chosen ? ui::FontWeight::Medium : ui::FontWeight::Normal, chosen ? 1.0f : 0.65f))
                    .on_click(dialog_setter_listener(view, [name = std::string(difficulty.name)](sp::ServerDialogState& f) {
                        f.difficulty = name;
                    }));
    // The chosen pill gets no hover: the 0.06 tint would replace its 0.14 fill and make it look
    // less chosen under the pointer.
    return chosen ? std::move(pill).bg(glass_ui::ink(0.14f))
                  : std::move(pill).hover([hover](ui::Style& s) { s.background = hover; });
}

Element difficulty_pills(ServersView const& view, sp::ServerDialogState const& form) {
    auto pills = div().id("create-difficulty").flex_row().p(4).gap(4).rounded(14).bg(glass_ui::ink(0.04f));
    for (auto const& difficulty : k_difficulties) pills = std::move(pills).child(difficulty_pill(view, difficulty, form));
    return pills;
}

// The difficulty pills and the player stepper share one row, pushed to its two ends. Both write
// straight to the open dialog, so the next frame draws the new pill and the new count.
Element glass_difficulty_and_players(ServersView const& view, sp::ServerDialogState const& form) {
    auto pills = difficulty_pills(view, form);
    // The buttons stop at the ends of the range: at 1 the minus is off, at 2 it still works and
    // leads to 1, and at 100 the plus is off. The number has a fixed width of 48, so the buttons
    // don't move when it goes from 9 to 10 or from 99 to 100.
    auto stepper = div().id("create-players").flex_row().items_center().p(4).gap(4).rounded(14).bg(glass_ui::ink(0.04f))
                       .child(stepper_button(view, "create-fewer", "minus-sign", -1, form.max_players >= 2))
                       .child(glass_ui::text(std::to_string(form.max_players), 17, ui::FontWeight::Semibold, 1)
                                  .id("create-players-value").w(48).text_center())
                       .child(stepper_button(view, "create-more", "plus-sign", +1, form.max_players < 100));
    // Unlike `labelled_section` this neither stretches its content nor fills the row, so each
    // control keeps its own width and both sections fit side by side.
    auto section = [](std::string label, Element content) {
        return div().flex_col().items_start().gap(12)
            .child(glass_ui::text(std::move(label), 13, ui::FontWeight::Medium, 0.6f))
            .child(std::move(content));
    };
    return div().flex_row().justify_between().gap(36).w_full()
        .child(section(tr("Difficulty"), std::move(pills)))
        .child(section(tr("Most players at once"), std::move(stepper)));
}

// One allowed player, drawn by position: index 0 is the operator, marked as such and without a
// remove button. The order of `friends` therefore carries meaning, and sorting it would hand the
// mark to somebody else.
Element friend_chip(ServersView const& view, std::optional<account::records::Account> const& account,
                    std::string const& name, std::size_t index) {
    auto avatar = div().w(30).h(30).flex_shrink_0().rounded(8).overflow_hidden().flex().items_center().justify_center();
    // Only the signed-in account has a face to ask for, and the names must match exactly, letter
    // case included. Other names, and an account whose face comes back null, get the plain user
    // icon.
    auto face = account && account->name == name ? view.links.window.account_face(account->uuid, 30)
                                                 : nullptr;
    avatar = face ? std::move(avatar).child(ui::img(std::move(face)).w(30).h(30))
                  : std::move(avatar).bg(glass_ui::ink(0.08f))
                        .child(ui::icon("icons/glass/user.svg").size(16).text_color(glass_ui::ink(0.7f)));
    auto inner = div().flex_row().items_center().gap(10).pl(6).pr(12)
                     .child(std::move(avatar))
                     .child(glass_ui::text(name, 14, ui::FontWeight::Medium, 1));
    if (index == 0) {
        inner = std::move(inner).child(glass_ui::text(tr("Operator"), 12, ui::FontWeight::Normal, 1)
                                           .text_color(ui::Rgba::hex(view.shared.palette.accent_set.soft, 1)));
    }
    auto chip = div().id("create-friend-" + std::to_string(index)).flex_row().items_center().h(44).rounded(12)
                    .bg(glass_ui::ink(0.06f)).child(std::move(inner));
    // The first chip ends here. With no way to remove it, the others can't move up into the
    // operator's place through these buttons.
    if (index == 0) return chip;
    // Removes by name and not by index, because an earlier removal may have shifted the list
    // before this click arrives.
    auto remove = glass_ui::icon_button("create-friend-remove-" + std::to_string(index), "cancel-01", false, view.shared.palette, 28,
                                        14, 8)
                      .mr(6)
                      .on_click(clicked(edit(view, [name](sp::ServersPage& servers, ServersLinks const&) { sp::remove_friend(servers, name); })));
    return std::move(chip).child(std::move(remove));
}

// Draws the chips in the order of the form's names, then a last chip that holds the text field and
// its Add button. The row wraps, so a long list grows downwards. The account is looked up once,
// before the loop, and shared by the chips.
Element friends_list(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto account = account::find_account(view.shared.accounts);
    auto list = div().id("create-friends-list").flex_row().flex_wrap().gap(8).w_full();
    for (std::size_t i = 0; i < form.friends.size(); ++i) {
        list = std::move(list).child(friend_chip(view, account, form.friends[i], i));
    }
    // Asked again on each frame with the text as typed so far, so Add turns on and off while the
    // player writes.
    bool accepted = sp::friend_name_accepted(form, view.fields.text(line_edit::Field::AllowedPlayers));
    auto add = div().id("create-friend-add").flex_row().items_center().h(32).px(12).rounded(9).bg(glass_ui::ink(0.08f))
                   .child(glass_ui::text(tr("Add"), 13, ui::FontWeight::Medium, 1));
    // The typed name is read at the click and not captured here, so what is added is what the
    // field holds then. The page is lent first and the fields inside it, because adding a friend
    // works on both.
    add = accepted ? std::move(add).cursor_pointer().on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
              best_effort(l.fields.update([&](line_edit::TextFields& text_fields) { sp::add_typed_friend(servers, text_fields); }));
          })))
                   : std::move(add).opacity(0.4f);
    // The tint around the field and its button shows the focus, so both look like one control:
    // 0.08 while typing, 0.04 otherwise.
    bool typing = view.fields.focused_field == line_edit::Field::AllowedPlayers;
    // 270 px, so the placeholder stands whole in every language; 170 cut the longer ones.
    auto add_chip = div().flex_row().items_center().h(44).pr(6).rounded(12).bg(glass_ui::ink(typing ? 0.08f : 0.04f))
                        .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::AllowedPlayers, "Add a friend's name", window, 270))
                        .child(std::move(add));
    return std::move(list).child(std::move(add_chip));
}

// The two cards set only `friends_only`. The names stay in the form while "Anyone with the
// address" is chosen, so switching back shows the same list again.
Element glass_who_section(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto column = div().flex_col().w_full()
                      .child(div().flex_row().gap(10).w_full()
                                 .child(choice_card("create-friends", tr("Friends only"), tr("A whitelist of the names below"),
                                                    form.friends_only, dialog_setter_listener(view, [](sp::ServerDialogState& f) { f.friends_only = true; })))
                                 .child(choice_card("create-anyone", tr("Anyone with the address"),
                                                    tr("Keep it on your network or Tailscale"), !form.friends_only,
                                                    dialog_setter_listener(view, [](sp::ServerDialogState& f) { f.friends_only = false; }))));
    if (!form.friends_only) return column;
    return std::move(column)
        .child(friends_list(view, window, form).mt(12))
        .child(glass_ui::hint(tr("The first one becomes an operator. Add more later on the Players tab.")).mt(10));
}

// The whole explanation sits beside the switch, since turning it off changes who can join under a
// name. The click flips the value the dialog holds at that moment, not the one that was drawn, so
// two quick clicks end where they began.
Element accounts_card(ServersView const& view, sp::ServerDialogState const& form) {
    auto const& accent = view.shared.palette.accent_set;
    return div().id("create-accounts-card").flex_row().items_start().justify_between().gap(24).p(16).rounded(16)
        .bg(glass_ui::ink(0.04f)).w_full()
        .child(div().flex_col().gap(2).min_w(0)
                   .child(glass_ui::text(tr("Check Minecraft accounts"), 15, ui::FontWeight::Semibold, 1))
                   .child(glass_ui::text(tr("On: every player signs in with Microsoft, so nobody can join under someone "
                                            "else's name. Turn it off only if a player can't sign in."),
                                         13, ui::FontWeight::Normal, 0.55f)
                              .line_height(ui::line_px(19.5f)).max_w(560)))
        .child(glass_ui::switch_("create-accounts", form.check_accounts, accent.accent, accent.on_accent)
                   .on_click(dialog_setter_listener(view, [](sp::ServerDialogState& f) { f.check_accounts = !f.check_accounts; })));
}

// The sections stand in the order the player fills them in. Typed texts live in the shared text
// fields and the other choices in `form`, so rebuilding this column on every frame loses nothing.
Element glass_body(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto body = div().id("create-body").flex_col().gap(36).px(36).pb(32).w_full()
                    .child(labelled_section(tr("Name"), launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::NewServerName, "My server", window, 400).w_full()))
                    .child(labelled_section(tr("World"), glass_world_section(view, window, form)))
                    .child(labelled_section(tr("Game mode"), mode_cards(view, form)))
                    .child(glass_difficulty_and_players(view, form))
                    .child(labelled_section(tr("Who can join"), glass_who_section(view, window, form)))
                    .child(accounts_card(view, form));
    // `min_h(0)` lets the column become shorter than its content; without it the sections would
    // push the footer out of the dialog instead of scrolling. The scroll position is kept in the
    // page, because these elements are built anew for each frame.
    return scrollbar::scrollbar(std::move(body).overflow_y_scroll().flex_1().min_h(0), view.page.server_dialog_scroll, view.shared.palette);
}

// The dialog's footer: the status line (when there is one) over a row of the two groups
// on the left and the actions on the right; where both don't fit on one line, the
// actions go under the EULA line, which keeps its words whole.
Element server_dialog_footer(Element eula, Element read, std::optional<Element> status, Element buttons) {
    auto footer = div().id("create-footer").flex_col().gap(8).pt(20).pb(20).px(36).flex_shrink_0().bg(glass_ui::ink(0.03f))
                      .rounded_br(28);
    // With no status nothing is added, so the footer has neither an empty line nor its gap of 8.
    if (status) footer = std::move(footer).child(std::move(*status));
    // The left group grows but doesn't shrink. When it, the 16 px gap and the actions are wider
    // than the footer, the actions wrap to a second line and the EULA words aren't squeezed.
    return std::move(footer).child(div().flex_row().flex_wrap().items_center().justify_between().gap(16).w_full()
                                       .child(div().flex_row().items_center().gap(12).grow().flex_shrink_0()
                                                  .child(std::move(eula)).child(std::move(read)))
                                       .child(std::move(buttons).ml(ui::Length{})));
}

// Builds the EULA group, picks at most one status and adds the actions, then leaves their
// arrangement to `server_dialog_footer`. `adding` rules most of it: while a server is being
// created the status shows progress and the actions have no listeners.
Element glass_footer(ServersView const& view, sp::ServerDialogState const& form) {
    auto const& page = view.page;
    auto const& accent = view.shared.palette.accent_set;
    bool adding = page.adding_server_folder;
    auto box = div().w(22).h(22).rounded(7).flex().items_center().justify_center().flex_shrink_0();
    box = form.eula_accepted ? std::move(box).bg(ui::Rgba::hex(accent.accent, 1))
                                   .child(ui::icon("icons/glass/tick-02.svg").size(15).text_color(ui::Rgba::hex(accent.on_accent, 1)))
                             : std::move(box).bg(glass_ui::ink(0.1f));
    auto label = glass_ui::text(tr("I agree to the Minecraft EULA"), 14, ui::FontWeight::Normal, 1).whitespace_nowrap();
    if (form.eula_warning) label = std::move(label).text_color(glass_ui::danger_ink());
    // The listener is on the whole row, so a click on the words ticks the box too. In the blocks
    // look only the box itself reacts.
    auto eula = div().id("create-eula").flex_row().items_center().gap(12).cursor_pointer().min_w(0)
                    .child(std::move(box)).child(std::move(label))
                    .on_click(dialog_setter_listener(view, toggle_eula));
    auto soft = ui::Rgba::hex(accent.soft, 1);
    // Kept beside the EULA row and not inside it, so opening the page doesn't also toggle the
    // agreement.
    auto read = glass_ui::text(tr("Read it"), 14, ui::FontWeight::Medium, 1).id("create-eula-read").text_color(soft)
                    .cursor_pointer().hover([](ui::Style& s) { s.text.color = glass_ui::ink(1); })
                    .on_click(clicked(edit(view, open_eula_page)));
    // One status at most, the most pressing first: progress while creating, then the problem, then
    // the missing tick. A problem left from an earlier attempt is thus hidden while a new one
    // runs.
    std::optional<Element> status;
    if (adding) {
        // Shows only the newest note, cut to one line. The list may still be empty at the start,
        // and `back()` on an empty list is undefined, hence the check.
        std::string line = tr("Creating…") + " " + (page.server_notes.empty() ? std::string() : page.server_notes.back());
        status = glass_ui::hint(std::move(line)).id("create-status").truncate();
    } else if (page.server_problem) {
        // The problem is held as a translation key and worded here, so it follows a change of
        // language. When there are details they go under it, and both then count as one status for
        // the footer.
        status = glass_ui::message_line(tr(*page.server_problem), glass_ui::danger_ink()).id("create-problem");
        if (auto details = problem_details(view)) {
            status = div().flex_col().gap(2).min_w(0).child(std::move(*status)).child(std::move(*details));
        }
    } else if (form.eula_warning) {
        status = glass_ui::message_line(tr("Tick the EULA box to create the server."), glass_ui::danger_ink()).id("create-eula-warning");
    }
    auto buttons = div().flex_row().items_center().gap(8).flex_shrink_0();
    // Only a problem that preparing the game files can solve gets a button here; any other kind of
    // fix shows just its text. This stands outside the status branches, so it has to check
    // `adding` again.
    if (!adding && page.server_problem && page.server_problem_fix && page.server_problem_fix->kind == sp::FixKind::PrepareFiles) {
        buttons = std::move(buttons).child(
            glass_ui::soft_button("create-fix", std::nullopt, tr("Prepare the game files"), 48, view.shared.palette)
                .on_click(clicked([links = view.links] { run_problem_fix(links); })));
    }
    auto cancel = div().id("create-cancel").flex_row().items_center().h(48).px(20).rounded(12).cursor_pointer()
                      .hover([](ui::Style& s) {
                          s.background = glass_ui::ink(0.06f);
                          s.text.color = glass_ui::ink(1);
                      })
                      .child(glass_ui::text(tr("Cancel"), 15, ui::FontWeight::Medium, 0.7f));
    auto fill = ui::Rgba::hex(accent.accent, 1);
    // The hover colour is the accent with its lightness raised by a tenth, hue and saturation
    // kept: 0.5 becomes 0.55. The cap matters for very light accents, where 0.95 would become
    // 1.045, beyond what a lightness can be.
    auto hsl = scenery::hsl_from_rgb(accent.accent);
    hsl.l = std::min(1.0f, hsl.l * 1.1f);
    auto lit = ui::Rgba::hex(scenery::rgb_from_hsl(hsl), 1);
    auto create = div().id("create-go").flex_row().items_center().justify_center().h(48).px(32).rounded(14).cursor_pointer()
                      .bg(fill).hover([lit](ui::Style& s) { s.background = lit; })
                      .child(glass_ui::text(tr("Create server"), 15, ui::FontWeight::Semibold, 1)
                                 .text_color(ui::Rgba::hex(accent.on_accent, 1)));
    // Faded but not disabled: the listener below depends on `adding` alone, so a press without the
    // tick still reaches `start_server_creation`.
    if (!form.eula_accepted) create = std::move(create).opacity(0.5f);
    // Attaching the listeners only when idle keeps a second press from starting another creation,
    // and Cancel from closing the dialog under the running one.
    if (!adding) {
        cancel = std::move(cancel).on_click(clicked(edit(view, close_server_dialog)));
        create = std::move(create).on_click(clicked(create_clicked(view)));
    }
    buttons = std::move(buttons).child(std::move(cancel)).child(std::move(create));
    // Fades the group as a whole, so Cancel and Create dim together while they can't be used.
    if (adding) buttons = std::move(buttons).opacity(0.5f);
    return server_dialog_footer(std::move(eula), std::move(read), std::move(status), std::move(buttons));
}

// ---- The blocks look ----

Element form_row(ServersView const& view, std::string label, Element control) {
    return div().flex_col().gap(8).w_full()
        .child(widgets::type_text("label").text_color(view.shared.palette.ink_soft().rgba()).child(ui::text(std::move(label))))
        .child(std::move(control));
}

// A select tied to one value of the dialog. Its callback brings the picked value and a window
// rather than a click, so it can't go through `edit` as the other handlers do: it borrows the page
// itself, checks that the dialog is still open, and asks for the redraw.
template <class V>
Element form_select(ServersView const& view, std::string const& id, std::vector<widgets::SelectOption<V>> options,
                    V const& current, std::function<void(sp::ServerDialogState&, V const&)> set) {
    // The callback keeps the page's handle and the setter by value and nothing of `view`, because
    // the menu may be answered after this frame's view is gone.
    return widgets::select<V>(id, options, current, view.shared.palette,
                              [page = view.links.page, set = std::move(set)](V const& value, ui::Window& window) {
                                  best_effort(page.update([&](sp::ServersPage& servers) {
                                      if (servers.server_dialog_state) set(*servers.server_dialog_state, value);
                                  }));
                                  // Asked for even when the dialog has closed meanwhile, so the
                                  // window never keeps showing a form that no longer exists.
                                  window.refresh();
                              });
}

// Turns a choice table into select options, with the row count taken from the array's type. The
// stored name becomes the option's value, so the form holds the same texts in both looks. The
// titles are passed on as keys, untranslated, like those of the selects written out below.
template <std::size_t N>
std::vector<widgets::SelectOption<std::string>> options_of(Choice const (&table)[N]) {
    std::vector<widgets::SelectOption<std::string>> options;
    for (auto const& row : table) options.push_back({row.name, row.title});
    return options;
}

// The same choice as `glass_world_section`, with a select in place of the cards. Copying can be
// picked even with no worlds at hand, so three cases follow it: the seed field, a note that there
// is nothing to copy, or the rows.
Element blocks_world_rows(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto const& palette = view.shared.palette;
    auto column = div().flex_col().gap(8).w_full()
                      .child(form_select<std::string>(view, "create-world", {{"new", i18n::tr_key("New world")}, {"copy", i18n::tr_key("Copy one of my worlds")}},
                                                      form.new_world ? "new" : "copy",
                                                      [](sp::ServerDialogState& f, std::string const& id) { f.new_world = id == "new"; }));
    if (form.new_world) {
        return std::move(column).child(
            launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::WorldSeed, "Seed (optional: leave empty for a random world)", window, 584));
    }
    // This has to come before the list, or a player without worlds would see an empty gap and the
    // sentence about the copy with nothing to pick.
    if (form.worlds.empty()) {
        return std::move(column).child(caption(view, tr("You have no single-player world yet: play one first, or choose New world."),
                                               palette.ink_muted().rgba())
                                           .id("create-no-worlds"));
    }
    auto list = div().id("create-worlds").flex_col().gap(4).w_full();
    // At most the first eight worlds are drawn, since this list has no scrolling of its own and
    // lengthens the form: with 12 worlds the rows are 0 to 7. The explicit type is needed because
    // `std::min` won't mix a size with the plain 8.
    for (std::size_t i = 0; i < std::min<std::size_t>(form.worlds.size(), 8); ++i) {
        auto const& world = form.worlds[i];
        // Nothing is marked until a world has been picked, and the optional is read only after
        // that test. The click stores the path through the same setter as in the glass look.
        bool chosen = form.copy_from && hosting::same_folder(*form.copy_from, world.path);
        auto row = div().id("create-copy-" + std::to_string(i)).flex_row().items_center().w_full().cursor_pointer().py(6).px(10)
                       .on_click(dialog_setter_listener(view, choose_copy_world(world.path)))
                       .child(widgets::type_text("ui").text_color(chosen ? palette.on_accent.rgba() : palette.ink().rgba())
                                  .child(ui::text(world.name)));
        // The picked row is filled with the accent, and its name was given the matching text
        // colour above; changing one without the other could leave the name unreadable.
        list = std::move(list).child(chosen ? std::move(row).bg(palette.accent.rgba()) : std::move(row));
    }
    return std::move(column).child(std::move(list))
        .child(caption(view, tr("The server gets a copy: your single-player world stays as it is."), palette.ink_muted().rgba()));
}

// A step of the player count; the count itself stays within 1 to 100.
Element blocks_stepper_button(ServersView const& view, std::string const& id, std::string_view label, int step) {
    // Drawn as enabled even at 1 and at 100, unlike the glass pair, so keeping to the range is
    // left entirely to `step_max_players`.
    return action_button(view, id, label, widgets::ButtonKind::Secondary, true,
                         edit(view, [step](sp::ServersPage& servers, ServersLinks const&) { sp::step_max_players(servers, step); }));
}

// One column holds everything here, the heading, rows, status and actions, so all of it scrolls
// together, whereas the glass look keeps its header and footer in place. The element ids for the
// shared controls are the same in both looks, so whatever finds a control by id works with either.
Element blocks_form(ServersView const& view, ui::Window& window, sp::ServerDialogState const& form) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    bool adding = page.adding_server_folder;
    auto players = div().flex_row().items_center().gap(8)
                       .child(blocks_stepper_button(view, "create-fewer", "−", -1))
                       .child(widgets::type_text("ui").id("create-players-value").w(44).text_center()
                                  .text_color(palette.ink().rgba()).child(ui::text(std::to_string(form.max_players))))
                       .child(blocks_stepper_button(view, "create-more", "+", +1));
    auto who = div().flex_col().gap(8).w_full()
                   .child(form_select<std::string>(view, "create-who",
                                                   {{"friends", i18n::tr_key("Friends only")}, {"anyone", i18n::tr_key("Anyone with the address")}},
                                                   form.friends_only ? "friends" : "anyone",
                                                   [](sp::ServerDialogState& f, std::string const& id) { f.friends_only = id == "friends"; }));
    // The names are typed as one text separated by commas, in the same field where the glass look
    // takes a single name. This form draws nothing from `form.friends`, and the field stays out of
    // sight while anyone may join.
    if (form.friends_only) {
        who = std::move(who)
                  .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::AllowedPlayers, "Players allowed in, separated by commas (you first)", window, 480))
                  .child(caption(view, tr("The first one becomes an operator. Add more later on the Players tab."),
                                 palette.ink_muted().rgba()));
    }
    auto box = div().id("create-eula").w(18).h(18).flex_shrink_0().border(1).flex().items_center().justify_center().cursor_pointer()
                   .on_click(dialog_setter_listener(view, toggle_eula));
    // The two states swap fill and border together, so the unticked box still stands out by its
    // edge.
    box = form.eula_accepted ? std::move(box).bg(palette.accent.rgba()).border_color(palette.accent.rgba())
                                   .child(widgets::type_text("ui").text_color(palette.on_accent.rgba()).child(ui::text("✓")))
                             : std::move(box).bg(palette.well.rgba()).border_color(palette.edge().rgba());
    // A missing tick turns the sentence itself red, besides the warning further down, which may be
    // scrolled out of sight. The link is a separate child, so it doesn't toggle the box.
    auto eula = div().flex_row().items_center().gap(12)
                    .child(std::move(box))
                    .child(widgets::type_text("ui").text_color(form.eula_warning ? palette.danger.rgba() : palette.ink().rgba())
                               .child(ui::text(tr("I agree to the Minecraft EULA"))))
                    .child(widgets::type_text("ui").id("create-eula-read").text_color(palette.accent_ink().rgba()).cursor_pointer()
                               .on_click(clicked(edit(view, open_eula_page))).child(ui::text(tr("Read it"))));
    auto body = div().id("create-body").flex_col().gap(20).w_full()
                    .child(div().flex_col().gap(4)
                               .child(widgets::label(tr("New server")))
                               .child(widgets::type_text("heading").text_color(palette.ink().rgba()).child(ui::text(tr("Create a server"))))
                               .child(caption(view,
                                              tr("Everything has a default: accept Minecraft's terms and Create makes a friends-only "
                                                 "survival world. You can change all of it later, from the server's Settings tab."),
                                              palette.ink_muted().rgba())))
                    .child(form_row(view, tr("Name"), launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::NewServerName, "My server", window, 400)))
                    .child(form_row(view, tr("World"), blocks_world_rows(view, window, form)))
                    .child(form_row(view, tr("Game mode"),
                                    form_select<std::string>(view, "create-mode", options_of(k_game_modes), form.game_mode,
                                                             [](sp::ServerDialogState& f, std::string const& id) { f.game_mode = id; })))
                    .child(form_row(view, tr("Difficulty"),
                                    form_select<std::string>(view, "create-difficulty", options_of(k_difficulties), form.difficulty,
                                                             [](sp::ServerDialogState& f, std::string const& id) { f.difficulty = id; })))
                    .child(form_row(view, tr("Most players at once"), std::move(players)))
                    .child(form_row(view, tr("Who can join"), std::move(who)))
                    .child(std::move(eula));
    // The same order as in the glass footer: progress hides an older problem, and a problem hides
    // the warning about the tick.
    if (adding) {
        // The space at the end belongs to the translation key, so this is a different entry from
        // the glass look's "Creating…", which adds its space afterwards. Trimming it here would
        // miss the translated text.
        std::string line = tr("Creating… ");
        if (!page.server_notes.empty()) line += page.server_notes.back();
        body = std::move(body).child(caption(view, line, palette.ink_soft().rgba()).id("create-status"));
    } else if (page.server_problem) {
        // The text takes the width the button leaves and stops after two lines, so a long problem
        // can't push the button out of the row.
        auto problem = div().flex_row().items_center().gap(12).w_full()
                           .child(caption(view, tr(*page.server_problem), palette.danger.rgba()).id("create-problem").flex_1()
                                      .min_w(0).line_clamp(2));
        // No check of `adding` is needed, unlike in the glass footer: this branch is reached only
        // when no creation is running.
        if (page.server_problem_fix && page.server_problem_fix->kind == sp::FixKind::PrepareFiles) {
            problem = std::move(problem).child(action_button(view, "create-fix", "Prepare the game files",
                                                             widgets::ButtonKind::Secondary, true, [links = view.links] { run_problem_fix(links); }));
        }
        body = std::move(body).child(std::move(problem));
        // The details are added to the body and not to the row above, so they get the full width
        // and aren't cut by its two-line limit.
        if (auto details = problem_details(view)) body = std::move(body).child(std::move(*details));
    } else if (form.eula_warning) {
        body = std::move(body).child(
            caption(view, tr("Tick the EULA box to create the server."), palette.danger.rgba()).id("create-eula-warning"));
    }
    // Both actions take `!adding` as their enabled flag, so during a creation they stay in place
    // but can't close the dialog or start a second server.
    body = std::move(body).child(div().flex_row().justify_end().gap(8)
                                     .child(action_button(view, "create-cancel", "Cancel", widgets::ButtonKind::Secondary, !adding,
                                                          edit(view, close_server_dialog)))
                                     .child(action_button(view, "create-go", "Create", widgets::ButtonKind::Primary, !adding,
                                                          create_clicked(view))));
    // As tall as the form, shrinking to scroll inside a shorter window.
    return scrollbar::scrollbar(std::move(body).overflow_y_scroll().min_h(0), view.page.server_dialog_scroll, view.shared.palette);
}

}  // namespace

// The dialog may have closed before this frame, so the state is read only after the check, and an
// empty element is drawn otherwise. The reference is used for building alone; the listeners look
// the dialog up again. Of the three parts only the body gives way when the height is short.
Element server_dialog_glass(ServersView const& view, ui::Window& window) {
    if (!view.page.server_dialog_state) return div();
    auto const& form = *view.page.server_dialog_state;
    return div().id("create-form").flex_col().flex_1().min_w(0).h_full()
        .child(glass_header(view, window))
        .child(glass_body(view, window, form))
        .child(glass_footer(view, form));
}

// Draws an empty element when no dialog is open, for the same reason as the glass look;
// `blocks_form` can then count on a form being there.
Element blocks_create_form(ServersView const& view, ui::Window& window) {
    if (!view.page.server_dialog_state) return div();
    return blocks_form(view, window, *view.page.server_dialog_state);
}

}  // namespace varneth::servers_view::detail
