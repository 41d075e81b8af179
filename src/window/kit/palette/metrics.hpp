// The sizes, weights and marks a look draws with, one record per look: the glass look
// rounds its corners and sets its lists a little tighter, the blocks look is square and
// bevelled. A piece reads the value it needs here (through `Palette::metrics`) rather than
// asking which look it is in; a branch on the look is left only where a page or a row is
// built otherwise. Colours live in the `Palette`, which depends on the theme too.
// Thread rule: constant data; any thread.
#pragma once

#include <string_view>

#include "ui/text_system.hpp"

namespace varneth::palette {

struct Metrics {
    // ---- Corners ----
    float dialog_radius;    // a dialog's card over the page (the welcome card)
    float panel_radius;     // a notice panel standing on the page
    float card_radius;      // a card or a picker inside a page
    float row_radius;       // a list row's band on an instance's tabs
    float pane_radius;      // a page's large pane: a mod's details
    float gallery_radius;   // a mod's gallery picture
    float control_radius;   // a field, a picker button, an accent swatch
    float button_radius;    // a small filled button, a scroll arrow
    float swatch_radius;    // a colour's small tile inside a swatch
    float strip_radius;     // a thin strip: the hue strip, a chip's outline
    float selection_radius;  // a field's selected text
    float thumbnail_radius;  // a screenshot's tile
    // A picture tile's corner is `side × tile_corner_share + tile_corner`; a player's
    // face takes `face_corner` instead of `tile_corner`.
    float tile_corner_share;
    float tile_corner;
    float face_corner;
    // Multiplies the corners of a theme's preview card, drawn at its own sizes.
    float corner_scale;

    // ---- Borders ----
    float field_border;  // a text box's outline

    // ---- Sizes ----
    float list_icon_size;    // a list row's leading picture: a world, a pack, a mod
    float server_icon_size;  // a saved server's picture
    float player_face_size;  // an online player's face
    float filter_field_width;  // a list's filter field in its toolbar
    float log_search_width;    // the game log's search field
    float log_box_height;      // the game log's box at its preferred height
    float account_menu_width;
    float account_menu_top;  // the account menu's top below its button's section
    float dropdown_top;      // a drop-down menu's top below its button
    float theme_card_text_width;  // the widest line under a theme card's preview
    float disabled_opacity;  // a control that takes no click for now

    // ---- Gaps and insets ----
    float paragraph_gap;    // between the blocks of a text: paragraphs, list items
    float list_marker_gap;  // between a list item's marker and its text
    float button_gap;       // between buttons side by side
    float inline_gap;       // between the parts of a line: a text and its buttons
    float section_gap;      // between the stacked lines of a small section
    float result_gap;       // between the rows of a list of search results
    float check_gap;        // between a check box and its label
    float caption_inset;    // a caption's inset from its row's sides
    float note_inset;       // a page note's inset from its row's sides
    float page_top;         // above a page's header, under the top bar
    float scroll_inset;     // between a dialog's edge and its scroll bar
    float scrollbar_gutter;  // the room a scrolled content leaves its bar at its right

    // ---- Type ----
    float body_line_height;  // a text's lines at 14 px
    ui::FontWeight heading_weight;  // a text's headings

    // ---- Marks: icon names in the look's own set ----
    std::string_view world_icon;          // a world without a picture
    std::string_view resource_pack_icon;  // a resource pack without a picture
    std::string_view shader_pack_icon;    // a shader pack without a picture
    // Icon files whichever set they are in.
    std::string_view scroll_arrow_icon;  // the arrow that scrolls a row of tabs, pointing right

    // ---- A state's dot: a hosted server's ----
    float state_dot_size;
    float state_dot_radius;
    // ---- A list's foot, a card inside a panel, a drawn picture's corners ----
    float list_foot_inset;    // around the control under a list: the results' "More"
    float list_foot_gap;      // between a list and the control under it
    float inner_card_radius;  // a card standing inside a panel's content: the native build's
    float inner_card_border;  // its outline
    // A picture with round corners drawn in is shown this much larger inside a box of its
    // size, whose square edges cut those corners off; 0 shows it as drawn.
    float drawn_corner_cut;
    std::string_view dismiss_icon;  // the cross that takes a picked filter away (an icon file)
    // ---- Lists ----
    // Every row of a list of worlds or servers keeps its picture's place, a placeholder
    // standing in for a missing one; else the place shows once one row has a picture, so
    // the names still line up.
    bool every_row_pictured;
    // A row of the list that opens under another row (a world's data packs): the gap
    // between its parts and its insets.
    float nested_row_gap;
    float nested_row_inset_y;
    float nested_row_inset_x;
    // How far in from its row's edge such a list hangs: in the blocks look past the row's
    // picture, so it lines up with the row's text.
    float nested_list_indent;
    // A question asked inside a page before an action (sharing the log): the gap between
    // the question and its buttons, and the card's insets.
    float question_gap;
    float question_inset_y;
    float question_inset_x;
    // ---- Menus and lines ----
    float choice_menu_width;  // a drop-down menu of choices: the languages
    float path_line_height;   // a path's monospaced line under a setting's title
    float menu_face_size;     // the face at the start of a pop-up menu's entry (an account's)
    float menu_face_radius;   // and its corner
    // The account button's head, its corner, and the icon standing in for a face while
    // no account is chosen.
    float account_head_size;
    float account_head_radius;
    float account_signed_out_icon;
};

inline constexpr Metrics k_glass_metrics{
    .dialog_radius = 28,
    .panel_radius = 16,
    .card_radius = 12,
    .row_radius = 14,
    .pane_radius = 20,
    .gallery_radius = 14,
    .control_radius = 10,
    .button_radius = 8,
    .swatch_radius = 7,
    .strip_radius = 6,
    .selection_radius = 2,
    .thumbnail_radius = 12,
    .tile_corner_share = 0.25f,
    .tile_corner = 0,
    .face_corner = 0,
    .corner_scale = 1,
    .field_border = 1,
    .list_icon_size = 36,
    .server_icon_size = 36,
    .player_face_size = 28,
    .filter_field_width = 220,
    .log_search_width = 220,
    .log_box_height = 380,
    .account_menu_width = 250,
    .account_menu_top = 52,
    .dropdown_top = 48,
    .theme_card_text_width = 132,
    .disabled_opacity = 0.5f,
    .paragraph_gap = 6,
    .list_marker_gap = 12,
    .button_gap = 8,
    .inline_gap = 8,
    .section_gap = 6,
    .result_gap = 0,
    .check_gap = 10,
    .caption_inset = 14,
    .note_inset = 15,
    .page_top = 24,
    .scroll_inset = 0,
    .scrollbar_gutter = 0,
    .body_line_height = 21.7f,
    .heading_weight = ui::FontWeight::Semibold,
    .world_icon = "earth",
    .resource_pack_icon = "package-01",
    .shader_pack_icon = "package-01",
    .scroll_arrow_icon = "icons/glass/arrow-right-01.svg",
    .state_dot_size = 7,
    .state_dot_radius = 9999,
    .list_foot_inset = 8,
    .list_foot_gap = 0,
    .inner_card_radius = 14,
    .inner_card_border = 0,
    .drawn_corner_cut = 0,
    .dismiss_icon = "icons/glass/cancel-01.svg",
    .every_row_pictured = false,
    .nested_row_gap = 14,
    .nested_row_inset_y = 10,
    .nested_row_inset_x = 14,
    .nested_list_indent = 24,
    .question_gap = 8,
    .question_inset_y = 10,
    .question_inset_x = 10,
    .choice_menu_width = 240,
    .path_line_height = 17,
    .menu_face_size = 30,
    .menu_face_radius = 8,
    .account_head_size = 26,
    .account_head_radius = 7,
    .account_signed_out_icon = 15.6f,
};

inline constexpr Metrics k_blocks_metrics{
    .dialog_radius = 0,
    .panel_radius = 0,
    .card_radius = 0,
    .row_radius = 0,
    .pane_radius = 0,
    .gallery_radius = 0,
    .control_radius = 0,
    .button_radius = 0,
    .swatch_radius = 0,
    .strip_radius = 0,
    .selection_radius = 0,
    .thumbnail_radius = 2,
    .tile_corner_share = 0,
    .tile_corner = 2,
    .face_corner = 3,
    .corner_scale = 0,
    .field_border = 2,
    .list_icon_size = 40,
    .server_icon_size = 44,
    .player_face_size = 24,
    .filter_field_width = 240,
    .log_search_width = 260,
    .log_box_height = 320,
    .account_menu_width = 280,
    .account_menu_top = 46,
    .dropdown_top = 44,
    .theme_card_text_width = 124,
    .disabled_opacity = 0.4f,
    .paragraph_gap = 8,
    .list_marker_gap = 8,
    .button_gap = 6,
    .inline_gap = 10,
    .section_gap = 10,
    .result_gap = 8,
    .check_gap = 8,
    .caption_inset = 0,
    .note_inset = 0,
    .page_top = 0,
    .scroll_inset = 4,
    .scrollbar_gutter = 16,
    .body_line_height = 22,
    .heading_weight = ui::FontWeight::Medium,
    .world_icon = "image",
    .resource_pack_icon = "package",
    .shader_pack_icon = "zap",
    .scroll_arrow_icon = "icons/chevron-right.svg",
    .state_dot_size = 8,
    .state_dot_radius = 0,
    .list_foot_inset = 0,
    .list_foot_gap = 16,
    .inner_card_radius = 0,
    .inner_card_border = 2,
    .drawn_corner_cut = 4,
    .dismiss_icon = "icons/close.svg",
    .every_row_pictured = true,
    .nested_row_gap = 12,
    .nested_row_inset_y = 6,
    .nested_row_inset_x = 12,
    .nested_list_indent = 62,
    .question_gap = 12,
    .question_inset_y = 10,
    .question_inset_x = 14,
    .choice_menu_width = 220,
    .path_line_height = 18,
    .menu_face_size = 24,
    .menu_face_radius = 0,
    .account_head_size = 28,
    .account_head_radius = 0,
    .account_signed_out_icon = 16,
};

}  // namespace varneth::palette
