// Home's "Maximum memory" card for the selected Minecraft: Java Edition instance (the
// blocks look): field 20 and a bar over the machine's memory. Typing saves nothing
// per key: the value is written once, when the field is left; a drag is written once,
// when the bar is let go.
#include <algorithm>
#include <utility>

#include "game/instances/edit.hpp"
#include "game/instances/store.hpp"
#include "services/i18n/i18n.hpp"
#include "window/blocks/blocks.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher/text_fields.hpp"
#include "window/widgets/notices.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instances_page {

namespace {

namespace form_ns = instance_form;
using ui::div;
using ui::Element;

// In MB. It stands in wherever there is no number: for an instance without a saved value, and for
// an emptied field, both when shown and when committed.
constexpr std::uint32_t k_default_memory = 4096;

// Gives nullopt both for an unknown id and for an instance without Java settings. The result is a
// copy, so it stays valid when a save replaces the shared list.
std::optional<instances::Instance> listed_java_instance(Launcher const& launcher, std::string_view id) {
    for (auto const& instance : launcher.shared.instances) {
        if (instance.id == id) return instance.java ? std::optional(instance) : std::nullopt;
    }
    return std::nullopt;
}

std::uint32_t saved_memory(instances::Instance const& instance) {
    return instance.java && instance.java->memory_mb ? *instance.java->memory_mb : k_default_memory;
}

// Both ways of changing the value, the field and the bar, end here. A failure leaves the list as
// it was and keeps the store's error as the status.
void save_memory_setting(Launcher& launcher, std::string const& id, std::uint32_t megabytes) {
    auto saved = instances::save_instance_memory(id, megabytes);
    if (!saved) {
        // The store's account, which the status line words as `k_memory_not_saved`.
        launcher.home_page.update([&](home_state::HomePage& home) { home.memory_status = home_state::HomePage::MemoryStatus{true, saved.error()}; });
        return;
    }
    // Read again from the store, so that saved_memory gives the new value and the next sync writes
    // it into the field.
    launcher.shared.instances = instances::all_instances();
    launcher::forget_instance_pictures(launcher);
    auto text = i18n::tr_with("Saved: the next Play uses at most {mb} MB.", {{"mb", std::to_string(megabytes)}});
    launcher.home_page.update([&](home_state::HomePage& home) { home.memory_status = home_state::HomePage::MemoryStatus{false, std::move(text)}; });
}

// A field without a focus handle counts as not focused.
bool memory_field_focused(Launcher const& launcher, ui::Window const& window) {
    auto focus = launcher.text_fields.read().focus_of(k_memory_field);
    return focus && window.focused() == *focus;
}

// Field 20 in step with the stored value, unless it is being typed into; a field just
// left commits what it holds.
void sync_memory_field(Launcher& launcher, instances::Instance const& instance, std::uint32_t stored, bool focused) {
    // The status line speaks of the instance shown before, so it is dropped when the card turns to
    // another one.
    if (launcher.instances_state.read().memory_shown_for != instance.id) {
        launcher.home_page.update([](home_state::HomePage& home) { home.memory_status.reset(); });
        launcher.instances_state.update([&](instance_form::InstancesState& state) { state.memory_shown_for = instance.id; });
    }
    // Remembers whose value is being typed. If the selection changes while the field is in use,
    // the text is still committed to this instance and not to the newly selected one.
    if (focused) {
        launcher.home_page.update([&](home_state::HomePage& home) { home.memory_typed_for = instance.id; });
        return;
    }
    // The mark is taken away as it is read, so leaving the field commits once. The return matters:
    // `stored` was worked out before the commit, and writing it now would put the old number back.
    // The next pass fills in the current one.
    if (auto typed_for = launcher.home_page.update([](home_state::HomePage& home) { return std::exchange(home.memory_typed_for, std::nullopt); })) {
        commit_memory_field(launcher, *typed_for);
        return;
    }
    auto text = std::to_string(stored);
    // Compared first, so a field that already shows the number is not updated on every pass.
    if (launcher.text_fields.read().text(k_memory_field) != text) launcher.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(k_memory_field).set_text(text); });
}

}  // namespace

// With no instance chosen in the settings, the main one is meant. A selected instance that isn't
// Java Edition gives nullopt, and with it no card.
std::optional<instances::Instance> memory_card_instance(Launcher const& launcher) {
    return listed_java_instance(launcher, launcher.shared.settings.instance.value_or(std::string(instances::k_main_id)));
}

// The id comes from the caller because the field's owner may no longer be the selected instance.
void commit_memory_field(Launcher& launcher, std::string const& id) {
    auto instance = listed_java_instance(launcher, id);
    if (!instance) return;
    auto typed = form_ns::parse_memory(launcher.text_fields.read().text(k_memory_field));
    // Nothing is saved: the field is marked with its message, and an earlier "Saved" line is
    // removed so the two don't contradict each other.
    if (typed.kind == form_ns::Memory::Kind::Invalid) {
        launcher.text_fields.update([](line_edit::TextFields& fields) {
            fields.invalid_field = k_memory_field;
            fields.invalid_message =
                std::string(i18n::tr("Maximum memory: enter a whole number of MB, or leave it empty for the default."));
        });
        launcher.home_page.update([](home_state::HomePage& home) { home.memory_status.reset(); });
        return;
    }
    // An emptied field commits the default, so clearing it on an instance set to 8192 saves 4096.
    auto value = typed.kind == form_ns::Memory::Kind::Megabytes ? typed.megabytes : k_default_memory;
    // Leaving the field unchanged writes nothing. That includes 4096 on an instance with no saved
    // value, which saved_memory reports as 4096 too.
    if (value == saved_memory(*instance)) return;
    save_memory_setting(launcher, id, value);
}

// Runs for the press and for each followed move. It changes just the pending memory_drag; the
// store is written by finish_memory_drag.
void drag_home_memory_bar(Launcher& launcher, float x) {
    auto const bar = *launcher.home_page.read().memory_bar;
    // The bar has no bounds until it has been laid out, and a width of 0 would divide by zero
    // below.
    if (!bar || bar->size.width <= 0 || launcher.instance_form.read() || !memory_card_instance(launcher)) return;
    // The bar's last pixel is its right end: the machine's whole memory.
    float share = x >= bar->origin.x + bar->size.width - 1 ? 1.0f : (x - bar->origin.x) / bar->size.width;
    // For a bar starting at 100 and 200 wide, a pointer at 150 gives a share of 0.25, and one at
    // 299 already gives 1.
    auto value = memory_at_share(share, machine_memory(launcher));
    launcher.home_page.update([&](home_state::HomePage& home) {
        home.memory_drag = value;
        home.memory_status.reset();
    });
    launcher.context.redraw();
}

// Takes the pending value out as it reads it, so a second call has nothing to save. If the
// selection no longer has Java settings, the value is dropped.
void finish_memory_drag(Launcher& launcher) {
    auto dragged = launcher.home_page.update([](home_state::HomePage& home) { return std::exchange(home.memory_drag, std::nullopt); });
    if (!dragged) return;
    auto value = *dragged;
    if (auto instance = memory_card_instance(launcher)) save_memory_setting(launcher, instance->id, value);
}

// Does the card's state changes outside drawing, and the order counts: the drag is finished first,
// the instance is looked up after that, and the field is synced last, so a value just saved is the
// one that reaches the field.
void settle_memory_setting(Launcher& launcher, ui::Window const& window) {
    // While a dialog is open, field 20 is its draft.
    if (launcher.instance_form.read()) return;
    // A drag ends with the press that made it, wherever the pointer was let go.
    if (launcher.home_page.read().memory_drag && window.pressed_button() != ui::MouseButton::Left) finish_memory_drag(launcher);
    auto instance = memory_card_instance(launcher);
    if (!instance) return;
    bool focused = memory_field_focused(launcher, window);
    // While a drag is pending its value goes before the saved one, so the number in the field
    // follows the bar.
    auto stored = launcher.home_page.read().memory_drag.value_or(saved_memory(*instance));
    sync_memory_field(launcher, *instance, stored, focused);
    // The machine's memory is asked for once, before the first card shows it.
    (void)machine_memory(launcher);
}

// Draws from a const Launcher, so it changes nothing itself; changes come from the bar's handlers
// and from settle_memory_setting. It gives nullopt while a dialog is open, since the dialog uses
// the same field.
std::optional<Element> memory_setting(Launcher const& launcher, ui::WeakEntity<Launcher> const& handle, ui::Window& window) {
    if (launcher.instance_form.read()) return std::nullopt;
    auto instance = memory_card_instance(launcher);
    if (!instance) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    bool focused = memory_field_focused(launcher, window);
    auto stored = launcher.home_page.read().memory_drag.value_or(saved_memory(*instance));

    auto shown = stored;
    // The bar follows the typing before anything is saved. Text that can't be parsed leaves it at
    // the stored value.
    if (focused) {
        auto typed = form_ns::parse_memory(launcher.text_fields.read().text(k_memory_field));
        if (typed.kind == form_ns::Memory::Kind::Megabytes) shown = typed.megabytes;
        if (typed.kind == form_ns::Memory::Kind::Empty) shown = k_default_memory;
    }
    // An unknown total counts as 1, which avoids dividing by zero and simply draws a full bar.
    // With 4096 of 16384 MB the share is 0.25, and a value above the machine's memory stops at 1.
    auto total = std::max<std::uint32_t>(launcher.home_page.read().total_memory.value_or(0), 1);
    float share = std::min(static_cast<float>(shown) / static_cast<float>(total), 1.0f);

    // The handle is weak, so the bar's handlers don't keep the launcher alive.
    auto drag = [handle](float x, ui::EventContext& context) {
        best_effort(handle.update([&](Launcher& l) { drag_home_memory_bar(l, x); }));
        context.window().refresh();
    };
    // Layout records the bar's place here, and drag_home_memory_bar reads it back to turn a
    // pointer position into a share.
    auto bounds = launcher.home_page.read().memory_bar;
    auto bar = div().id("launch-memory").relative().w_full().h(20).border(2).border_color(palette.edge().rgba())
        .bg(palette.well.rgba()).cursor_pointer()
        .child(div().id("launch-memory-fill").absolute().top(0).left(0).h_full()
                   .w(ui::relative(share)).bg(palette.accent.rgba()))
        .on_layout(glass_ui::record_bounds(bounds))
        .on_mouse_down(ui::MouseButton::Left, [drag](ui::MouseDownEvent const& e, ui::EventContext& c) { drag(e.position.x, c); })
        // Only moves over the bar are followed: the value stays where the pointer left it.
        .on_drag_move([drag, bounds](ui::MouseMoveEvent const& e, ui::EventContext& c) {
            if (*bounds && (*bounds)->contains(e.position)) drag(e.position.x, c);
        });

    auto card = blocks::panel(palette).id("home-memory").flex_col().px(16).py(12).gap(8)
        .child(div().flex_row().items_center().justify_between()
                   .child(blocks::text(16, ui::FontWeight::Medium).text_color(palette.ink().rgba())
                              .child(ui::text(std::string(i18n::tr("Maximum memory")))))
                   .child(div().flex_row().items_center().gap(8)
                              .child(launcher::text_input(launcher.text_fields.read(), launcher.shared.palette, launcher.page_context(), k_memory_field, "4096", window, 120))
                              .child(widgets::type_text("label").child(ui::text(std::string(i18n::tr("MB")))))))
        .child(std::move(bar))
        .child(widgets::type_text("caption").text_color(palette.ink_soft().rgba())
                   .child(ui::text(std::string(
                       i18n::tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")))));
    // A failure shows a fixed, translated sentence with the store's own error on a details line
    // below; a success shows its text directly.
    if (auto const& memory = launcher.home_page.read().memory_status) {
        auto colour = memory->failed ? palette.danger.rgba() : palette.ink_soft().rgba();
        card = std::move(card).child(widgets::type_text("caption").id("home-memory-status").text_color(colour)
                                         .child(ui::text(memory->failed ? std::string(i18n::tr(k_memory_not_saved)) : memory->text)));
        if (memory->failed) card = std::move(card).child(widgets::details_line(memory->text, palette));
    }
    return card;
}

}  // namespace varneth::instances_page
