// The sections of an edited instance as both looks fill them: the blocks look's section
// chips and headings; General's actions with the removal question; Installation with
// what a change can't keep; Launch's Java settings and memory slider; Launch commands
// with the Linux tools; Storage with the space used. The glass sheet (sheet.cpp) frames
// the same sections its own way.
#include <algorithm>

#include "game/instances/change_losses.hpp"
#include "runs/storage/size_format.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// The memory slider over the machine's memory: a press or a drag sets the memory field.
Element memory_slider(DialogView const& view, instances::Instance const& instance) {
    auto const& palette = view.palette();
    // The machine's memory was read before the frame (`prepare_dialog`).
    auto total = std::max<std::uint32_t>(view.reads.state.total_memory.value_or(1), 1);
    // The total falls back to 1 while the machine's memory is unknown and is never 0, so the
    // division holds. The cap at 1 keeps a value above the total from drawing past the bar's end.
    // A value of 4096 over a total of 16384 gives 0.25.
    float share = std::min(static_cast<float>(memory_bar_value(view.reads, instance)) / static_cast<float>(total), 1.0f);
    constexpr float k_width = 208;
    constexpr float k_knob = 16;
    auto knob_colour = palette.dark ? ui::Rgba{1, 1, 1, 1} : ui::Rgba::hex(0x100A1F, 1);
    auto track = palette.ink().with_alpha(0.12f);
    auto bounds = view.reads.state.memory_bar;
    auto drag = [links = view.links](float x, ui::EventContext& c) {
        if (auto parts = links.upgrade()) drag_memory_bar(*parts, x);
        c.window().refresh();
    };
    // The fill scales by the whole width but the knob by the width less its own size, so the knob
    // stays inside the bar at both ends: a share of 0.25 gives a fill 52 wide and a knob at 48, a
    // share of 1 puts the knob at 192 with its right edge at 208. Layout records the bar's place
    // in `bounds`, the same handle that the move handler below reads.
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
            // `*bounds` is empty until a layout has been recorded, so it is tested before it is
            // dereferenced, and moves before then do nothing.
            if (*bounds && (*bounds)->contains(e.position)) drag(e.position.x, c);
        });
}

// The memory control: the slider over the machine's memory, the memory field and its caption.
Element memory_control(DialogView const& view, ui::Window& window, instances::Instance const& instance) {
    // java_settings shows this as its last row; instance_memory_row sets the same slider and the
    // same `Field::Memory` input into a glass row. The slider sets that field too, so the two
    // controls show one value and neither keeps a copy here.
    return div().flex_col().gap(6)
        .child(div().flex_row().items_center().gap(12)
                   .child(memory_slider(view, instance))
                   .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::Memory, "4096", window, 96))
                   .child(caption(std::string(tr("MB")), view.palette().ink_soft().rgba())))
        .child(caption(std::string(tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")),
                       view.palette().ink_soft().rgba()));
}

// A setting with its title over its description and its control at the end.
Element action_row(std::string_view title, std::string description, Element control, palette::Palette const& palette) {
    // The title is translated here, while the description has to arrive translated, since some
    // callers fill values such as a size into it first. The text column takes the free width,
    // which pushes the control to the end of the row.
    return div().flex_row().items_center().justify_between().gap(16)
        .child(div().flex_col().gap(2).flex_1()
                   .child(widgets::type_text("label").child(ui::text(std::string(tr(title)))))
                   .child(caption(std::move(description), palette.ink_soft().rgba())))
        .child(std::move(control));
}

// What the edited instance's folder holds that the chosen game won't use; none while
// the choice is what it plays.
std::optional<Element> change_warning(DialogView const& view, instances::Instance const& instance) {
    auto choice = form_java(view.reads, instance);
    auto const& now = instance.java;
    // Having Java on one side only counts as a change. The has_value test comes first, so once
    // `choice` is set `now` is known to be set too and can be dereferenced. The same Minecraft
    // with another loader is a change and goes on to the losses below.
    if (choice.has_value() == now.has_value() &&
        (!choice || (choice->minecraft == now->minecraft && choice->loader == now->loader))) {
        return std::nullopt;
    }
    auto sentences = instances::change_warning_texts(instances::instance_change_losses(instance, choice));
    // A real change can still lose nothing; then no card is drawn, rather than a heading with an
    // empty list.
    if (sentences.empty()) return std::nullopt;
    ui::Rgba amber{0xF2 / 255.0f, 0xC4 / 255.0f, 0x6B / 255.0f, 0.1f};
    auto column = div().flex_col().gap(6).flex_1().child(
        widgets::type_text("label").child(ui::text(std::string(tr("What this change can't keep")))));
    // Taken by non-const reference because each sentence is moved into its caption; the list isn't
    // used again. The element calls consume the column, so their result is assigned back each
    // time.
    for (auto& sentence : sentences) {
        column = std::move(column).child(caption(std::move(sentence), view.palette().ink_soft().rgba()));
    }
    column = std::move(column).child(caption(std::string(tr("Save changes switches it. Nothing in its folder is deleted.")),
                                             view.palette().ink_soft().rgba()));
    return div().id("instance-change-warning").flex_row().gap(12).p(16).rounded(16).bg(amber).child(std::move(column));
}

// What the instance's folder takes, measured once on a worker ("Calculating…" until
// then), with a button that opens the folder.
Element space_used_row(DialogView const& view, instances::Instance const& instance) {
    auto const& palette = view.palette();
    // Measured on a worker asked for before the frame (`prepare_dialog`).
    std::optional<std::uint64_t> bytes;
    // A measurement carries the instance it was made for. One left over from an instance edited
    // before doesn't match, so the row goes on saying "Calculating…" instead of showing another
    // folder's size.
    if (auto const& space = view.reads.sheet.space_used; space && space->instance == instance.id) bytes = space->bytes;
    auto size = bytes ? storage::format_decimal_size(*bytes) : std::string(tr("Calculating…"));
    return action_row("Space used", i18n::tr_with("{size}: its worlds, mods, packs and settings", {{"size", size}}),
                      widgets::button("sheet-space-folder", "Open folder", ButtonKind::Secondary, palette)
                          .on_click(open_folder_click(instance.folder)),
                      palette)
        .id("sheet-space-used");
}

}  // namespace

// The glass look's memory row: slider, field and unit as one control, with the home view's memory
// status under it when there is one. Without a status the plain row is returned, so no empty line
// or gap is left below it.
Element instance_memory_row(DialogView const& view, ui::Window& window, instances::Instance const& instance) {
    auto control = div().flex_row().items_center().gap(12)
        .child(memory_slider(view, instance))
        .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::Memory, "4096", window, 96))
        .child(glass_ui::text(std::string(tr("MB")), 13, ui::FontWeight::Normal, 0.6f));
    auto row = glass_ui::row(std::string(tr("Maximum memory")),
                             std::string(tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")),
                             std::move(control));
    if (!view.home.memory_status) return row;
    auto const& memory = *view.home.memory_status;
    // `memory.text` has two uses. After a success it is the status line itself; after a failure
    // the line is the fixed, translated `k_memory_not_saved` and the text moves to the details
    // line beneath.
    auto status = glass_ui::text(memory.failed ? std::string(tr(k_memory_not_saved)) : memory.text, 13, ui::FontWeight::Normal, 0.6f)
                      .id("sheet-memory-status");
    if (!memory.failed) return div().flex_col().gap(4).child(std::move(row)).child(std::move(status));
    // Only a failure gets here: the status turns to the danger colour and the untranslated account
    // follows it.
    return div().flex_col().gap(4).child(std::move(row)).child(std::move(status).text_color(glass_ui::danger_ink()))
        .child(widgets::details_line(memory.text, view.palette()));
}

// Builds the launch settings as three titled rows. The inputs work on the shared
// `view.reads.fields`, each picked by its `Field`, so what is typed lives there and rebuilding
// these elements each frame loses nothing. Strings such as "-XX:+UseZGC" or "Width" are
// placeholders, not values put into the fields.
Element java_settings(DialogView const& view, ui::Window& window, instances::Instance const& instance) {
    auto size = div().flex_row().items_center().gap(8)
        .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::WindowWidth, "Width", window, 120))
        .child(ui::text("×"))
        .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::WindowHeight, "Height", window, 120));
    return div().flex_col().gap(10)
        .child(row("Java arguments", launcher::text_input(view.reads.fields, view.palette(), view.links.page, line_edit::Field::JavaArguments, "-XX:+UseZGC", window, 400)))
        .child(row("Window size", std::move(size)))
        .child(row("Maximum memory", memory_control(view, window, instance)));
}

// Builds the section chips. A press only stores the section's index in `sheet_section`;
// shown_section then decides which one counts as shown, here as in prepare_dialog, so the marked
// chip and the data loaded before the frame follow the same rule.
Element sheet_category_rows(DialogView const& view, instances::Instance const& instance) {
    auto const& palette = view.palette();
    auto changes = unsaved_sections(view.reads);
    auto shown = shown_section(view.reads.shared, view.reads.form, view.reads.sheet);
    auto nav = div().id("sheet-sections").flex_row().flex_wrap().gap(6);
    for (std::uint8_t section = 0; section < k_section_labels.size(); ++section) {
        // Tests the instance's own `java`, not the form's choice: picking a Java version in the
        // form doesn't bring the Launch chip up by itself. The loop skips the chip without
        // renumbering, so later chips keep their section index.
        if (section == k_launch_section && !instance.java) continue;
        // The untranslated label goes into the element ids and is translated only for display, so
        // the ids stay the same in every language.
        std::string label(k_section_labels[section]);
        auto entry = chip("sheet-cat-" + label, std::string(tr(label)), shown == section, palette).gap(6)
            .on_mouse_down(ui::MouseButton::Left, press(view.links, [section](InstancesParts& l) { l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = section; }); }));
        // The list of changes may be shorter than the list of labels, so the index is checked
        // first; a section beyond its end simply gets no dot.
        if (section < changes.size() && changes[section]) {
            entry = std::move(entry).child(div().id("sheet-dot-" + label).w(7).h(7).rounded(4).bg(palette.accent.rgba())
                                               .tooltip(glass_ui::Tip{std::string(tr("Not saved yet"))}));
        }
        nav = std::move(nav).child(std::move(entry));
    }
    return nav;
}

// The index goes into both `k_section_labels` and `k_section_notes` without a range check, so
// callers must pass a valid section and the two tables must keep the same order.
Element section_heading(DialogView const& view, std::uint8_t section) {
    return div().flex_col().gap(4)
        .child(widgets::type_text("heading").text_color(view.palette().ink().rgba())
                   .child(ui::text(std::string(tr(k_section_labels[section])))))
        .child(caption(std::string(tr(k_section_notes[section])), view.palette().ink_soft().rgba()));
}

// Needs an open form, which it dereferences at once. Which actions appear depends on the instance:
// Duplicate where can_duplicate allows it, the shortcut for the Main and Folder kinds, the folder
// row for all, and the delete card for all but Main.
Element general_actions(DialogView const& view, instances::Instance const& instance) {
    auto const& palette = view.palette();
    auto const& form = *view.reads.form;
    auto column = div().flex_col().gap(12);
    if (can_duplicate(instance)) {
        auto changes = unsaved_sections(view.reads);
        bool unsaved = std::any_of(changes.begin(), changes.end(), [](bool changed) { return changed; });
        // Copying is tested before unsaved edits, so while a copy runs the text tells of its
        // progress even if the form also has changes.
        std::string description(form.copying ? tr("Making the copy. When it's ready, this window closes and the copy is selected.")
                                : unsaved      ? tr("Save your edits first: the copy is made from the saved instance.")
                                               : tr("A copy with the same worlds, options and packs."));
        auto button = widgets::button("sheet-duplicate", form.copying ? "Copying…" : "Duplicate", ButtonKind::Secondary,
                                      palette);
        // These are the conditions under which on_duplicate returns without copying, so the button
        // is dimmed and gets no click handler. `saving` also covers other work of the form: then
        // the button is dimmed but still reads "Duplicate", as only `copying` changes its label.
        if (unsaved || form.saving) {
            button = std::move(button).opacity(0.4f).pointer_transparent();
        } else {
            button = std::move(button).on_click([duplicate = view.duplicate](auto const&) { duplicate(); });
        }
        column = std::move(column).child(action_row("Duplicate", std::move(description), std::move(button), palette));
    }
    if (instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder) {
        bool has_shortcut = has_desktop_entry(view.pictures, instance.id);
        // The click handler holds its own copies of the callback, id and name, because it runs
        // after this function has returned and must not lean on the `instance` reference.
        auto shortcut = action_row(
            "Desktop shortcut", std::string(tr("Starts this instance without opening the launcher.")),
            widgets::button("sheet-shortcut", has_shortcut ? "Remove shortcut" : "Create shortcut", ButtonKind::Secondary,
                            palette)
                .on_click([toggle = view.toggle_shortcut, id = instance.id, name = instance.name](auto const&) { toggle(id, name); }),
            palette);
        auto const& notice = view.pictures.caches.shortcut_notice;
        // There is one notice slot for all instances. The id check keeps the result of one
        // instance's shortcut from showing under another's.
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
    // The main instance can't be deleted from here: it leaves before the delete card and its
    // question are built.
    if (instance.kind == instances::InstanceKind::Main) return column;
    ui::Rgba coral{0xFF / 255.0f, 0x6B / 255.0f, 0x6B / 255.0f, 0.05f};
    ui::Rgba coral_line{0xFF / 255.0f, 0x6B / 255.0f, 0x6B / 255.0f, 0.3f};
    // The button only opens the question: its click marks this instance as pending, and the next
    // build of this card finds the mark through remove_instance_prompt and adds the prompt below.
    auto delete_button = instance_delete_button(view.reads.shared, view.playing, view.links.instances_state, instance,
                                                ButtonKind::Secondary);
    auto card = div().id("instance-delete-card").flex_col().gap(8).p(14).rounded(12).bg(coral).border(1)
        .border_color(coral_line)
        .child(action_row("Delete this instance",
                          std::string(tr("Its mods, settings and worlds go to the Trash. Back up worlds you want to keep first.")),
                          std::move(delete_button), palette));
    if (auto prompt = remove_instance_prompt(view.reads.shared, view.reads.state,
                                             view.links.instances_state, view.instances, instance)) {
        card = std::move(card).child(std::move(*prompt));
    }
    return std::move(column).child(std::move(card));
}

// An instance whose own record has no Java game gets the version choice alone. The others get the
// kind chips and the Minecraft version, headed by the warning while the form's choice differs from
// the record; putting the choice back removes the warning.
Element installation(DialogView const& view, form_ns::InstanceForm const& form, ui::Window& window, instances::Instance const& instance) {
    if (!instance.java) return version_choice_section(view, form);
    auto const& palette = view.palette();
    auto column = div().flex_col().gap(14);
    if (auto warning = change_warning(view, instance)) column = std::move(column).child(std::move(*warning));
    auto kinds = div().id("edit-kind").flex_row().gap(6);
    // The kind's number serves three times: in the chip's id, as the index into `k_kind_labels`,
    // and as the value handed to set_instance_kind on a press.
    for (auto kind : {form_ns::k_vanilla, form_ns::k_modded}) {
        kinds = std::move(kinds).child(
            chip("new-kind-" + std::to_string(kind), std::string(tr(k_kind_labels[kind])), form.kind == kind, palette)
                .on_mouse_down(ui::MouseButton::Left, press(view.links, [kind](InstancesParts& l) { set_instance_kind(l, kind); })));
    }
    return std::move(column).child(row("Plays", std::move(kinds))).child(minecraft_version_section(view, form, window));
}

// Shared by launch_commands and storage, which show it in place of controls that work on the
// selected instance's data only.
Element pick_on_home_note(DialogView const& view) {
    return caption(std::string(tr("Pick this instance on Home to change how it launches and to export it.")),
                   view.palette().ink_soft().rgba()).id("sheet-pick-note");
}

Element launch_commands(DialogView const& view, ui::Window& window, instances::Instance const& instance) {
    // Fields 16 to 19 hold this instance's texts: loaded before the frame (`prepare_dialog`).
    if (!is_selected_instance(view.reads.shared, instance)) return pick_on_home_note(view);
    auto const& palette = view.palette();
    auto column = div().id("sheet-launch-commands").flex_col().gap(18);
    // Here the environment comes last.
    auto const& texts = launch_field_texts();
    for (auto index : {0, 1, 3, 2}) {
        auto const& text = texts[index];
        column = std::move(column).child(
            div().flex_col().gap(6)
                .child(widgets::type_text("label").child(ui::text(std::string(tr(text.label)))))
                .child(launcher::text_input(view.reads.fields, view.palette(), view.links.page, text.field, std::string(text.placeholder), window, 480))
                .child(caption(std::string(tr(text.help)), palette.ink_soft().rgba())));
    }
    // Dereferenced without a check: prepare_dialog calls load_launch_panel for the selected
    // instance while this section is shown, and the early return above turns away the others.
    // Showing this section by another route needs that step first.
    auto const& panel = *view.reads.sheet.launch_panel;
    if (panel.outcome) {
        column = std::move(column).child(
            caption(panel.outcome->text, panel.outcome->failed ? palette.danger.rgba() : palette.ink_soft().rgba())
                .id("sheet-launch-outcome"));
    }
    auto switches = launch_switches(panel, instance);
    auto const tools = launch_tools(panel.tools);
    auto rows = div().id("sheet-linux-tools").flex_col().gap(10);
    bool any = false;
    for (std::uint8_t kind = 0; kind < tools.size(); ++kind) {
        // Missing tools are skipped by index, not removed, because `kind` also indexes `switches`
        // and is what the press passes to on_toggle_launch_tool. If only tool 1 is available, its
        // row still reads `switches[1]` and toggles 1.
        if (!tools[kind].available) continue;
        any = true;
        auto id = "hook-" + std::string(tools[kind].title);
        rows = std::move(rows).child(action_row(
            tools[kind].title, std::string(tr(tools[kind].description)),
            div().cursor_pointer().child(widgets::toggle(id, switches[kind], palette))
                .on_mouse_down(ui::MouseButton::Left, press(view.links, [kind](InstancesParts& l) { l.sheet.update([&](instance_form::SheetState& sheet) { on_toggle_launch_tool(l.shared, sheet, kind); }); })),
            palette));
    }
    // With no tool available the heading is left out along with the empty rows.
    if (any) {
        column = std::move(column).child(
            div().flex_col().gap(10)
                .child(widgets::type_text("label").child(ui::text(std::string(tr("On this computer")))))
                .child(std::move(rows)));
    }
    return column;
}

// The space used is shown for any instance, while the export page belongs to the selected one; the
// others get the note instead. This only reads the sheet's state: measuring and opening the export
// page are done before the frame.
Element storage(DialogView const& view, instances::Instance const& instance) {
    auto column = div().flex_col().gap(12).child(space_used_row(view, instance));
    if (!is_selected_instance(view.reads.shared, instance)) return std::move(column).child(pick_on_home_note(view));
    // The export page was opened for the selected instance before the frame
    // (`prepare_dialog`).
    if (view.reads.sheet.export_state) column = std::move(column).child(
        export_page(view.reads.shared, view.reads.sheet, view.links.sheet, view.links.page));
    return column;
}

}  // namespace varneth::instances_page::detail

namespace varneth::instances_page {

using detail::Element;
using detail::ButtonKind;
using detail::div;
using detail::caption;

Element instance_delete_button(shared_state::Shared const& shared, play_flow::Play const& playing,
                               ui::WeakEntity<instance_form::InstancesState> const& handle,
                               instances::Instance const& instance, ButtonKind kind) {
    // An instance a game is starting or running from can't be deleted: the button stays
    // in place but takes no click.
    auto button = widgets::button("instance-delete", "Delete…", kind, shared.palette);
    // Returned without a click handler, so the question can't be opened. trash_instance makes the
    // same test again, since a game may start after the question is already open.
    if (playing.launching() || playing.running_game()) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow);
    // The question opens under this instance alone, without an earlier failure.
    return std::move(button).on_click([handle, id = instance.id](ui::ClickEvent const&) {
        // The handle is weak, so a button still on screen doesn't keep the page's state alive.
        // There is one pending slot: asking about a second instance moves the question there and
        // closes the first.
        best_effort(handle.update([&](instance_form::InstancesState& state) {
            state.removal_pending = id;
            state.removal_error.reset();
        }));
    });
}

// Returns the question or the failure for one instance, or nothing when it isn't the pending one.
// It changes no state itself; its buttons do. trash_instance clears both the pending id and the
// error on success, which makes the prompt go away.
std::optional<Element> remove_instance_prompt(shared_state::Shared const& shared, instance_form::InstancesState const& page,
                                              ui::WeakEntity<instance_form::InstancesState> const& handle,
                                              InstancesWindow const& window, instances::Instance const& instance) {
    // An empty optional never equals an id, so this one comparison covers both no question at all
    // and a question about another instance.
    if (page.removal_pending != instance.id) return std::nullopt;
    auto const& palette = shared.palette;
    // A failed removal names the instance in place of the question, the store's account (a file's error) beneath.
    auto prompt = div().id("instance-remove-prompt").flex_col().gap(8);
    // When a removal fails, trash_instance sets the error but leaves the pending id, so the prompt
    // stays open with this text and both buttons, and the move can be tried again.
    if (page.removal_error) {
        prompt = std::move(prompt)
                     .child(caption(i18n::tr_with("Couldn't move {name} to the Trash.", {{"name", instance.name}}),
                                    palette.danger.rgba()))
                     .child(widgets::details_line(*page.removal_error, palette));
    } else {
        prompt = std::move(prompt).child(caption(
            i18n::tr_with("Move {name} to the Trash, with its worlds and settings? You can get it back from there.",
                          {{"name", instance.name}}),
            palette.ink_soft().rgba()));
    }
    return std::move(prompt)
        .child(div().flex_row().gap(8)
                   .child(widgets::button("instance-keep", "Keep", ButtonKind::Ghost, palette)
                              .on_click([handle](ui::ClickEvent const&) {
                                  // Clears the error with the pending id, so that declining after
                                  // a failed move leaves nothing of it behind.
                                  best_effort(handle.update([](instance_form::InstancesState& state) {
                                      state.removal_pending.reset();
                                      state.removal_error.reset();
                                  }));
                              }))
                   .child(widgets::button("instance-trash", "Move to Trash", ButtonKind::Secondary, palette)
                              .on_click([trash = window.trash, id = instance.id](ui::ClickEvent const&) { trash(id); })));
}

}  // namespace varneth::instances_page
