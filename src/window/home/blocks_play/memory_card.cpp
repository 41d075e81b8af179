// Home's "Maximum memory" card (`memory_card.hpp`).
#include "window/home/blocks_play/memory_card.hpp"

#include <algorithm>
#include <utility>

#include "game/instances/edit.hpp"
#include "game/instances/store.hpp"
#include "runs/launch/launch_options.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/instances/instance_form/instance_form.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::blocks_play {

namespace {

namespace form_ns = instance_form;
using ui::div;
using ui::Element;

constexpr std::uint32_t k_default_memory = 4096;

std::optional<instances::Instance> listed_java_instance(shared_state::Shared const& shared, std::string_view id) {
    for (auto const& instance : shared.instances) {
        if (instance.id == id) return instance.java ? std::optional(instance) : std::nullopt;
    }
    return std::nullopt;
}

std::uint32_t saved_memory(instances::Instance const& instance) {
    return instance.java && instance.java->memory_mb ? *instance.java->memory_mb : k_default_memory;
}

void save_memory_setting(MemoryCardParts card, std::string const& id, std::uint32_t megabytes) {
    auto saved = instances::save_instance_memory(id, megabytes);
    if (!saved) {
        // The line names the setting that failed, the store's own account (a file's error) beneath.
        card.home.update([&](home_state::HomePage& home) { home.memory_status = home_state::HomePage::MemoryStatus{true, saved.error()}; });
        return;
    }
    card.instances_written();
    auto text = i18n::tr_with("Saved: the next Play uses at most {mb} MB.", {{"mb", std::to_string(megabytes)}});
    card.home.update([&](home_state::HomePage& home) { home.memory_status = home_state::HomePage::MemoryStatus{false, std::move(text)}; });
}

bool memory_field_focused(line_edit::TextFields const& fields, ui::Window const& window) {
    auto focus = fields.focus_of(line_edit::Field::Memory);
    return focus && window.focused() == *focus;
}

// The machine's memory, read once into Home's state.
std::uint32_t card_machine_memory(home_state::HomePage& home) {
    if (!home.total_memory) home.total_memory = launch::total_memory_mb();
    return *home.total_memory;
}

// The memory field in step with the stored value, unless it is being typed into; a field just
// left commits what it holds. The last save's line goes once the memory controls showed
// another instance since: the card's, or, after a dialog took the field, the dialog's.
void sync_memory_field(MemoryCardParts card, instances::Instance const& instance, std::uint32_t stored, bool focused) {
    card.home.update([&](home_state::HomePage& home) {
        auto shown = std::exchange(home.memory_field_lent, false) ? card.dialog_memory_for : home.memory_card_for;
        if (shown != instance.id) home.memory_status.reset();
        home.memory_card_for = instance.id;
    });
    if (focused) {
        card.home.update([&](home_state::HomePage& home) { home.memory_typed_for = instance.id; });
        return;
    }
    if (auto typed_for = card.home.update([](home_state::HomePage& home) { return std::exchange(home.memory_typed_for, std::nullopt); })) {
        commit_memory_field(card, *typed_for);
        return;
    }
    auto text = std::to_string(stored);
    if (card.fields.read().text(line_edit::Field::Memory) != text) card.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::Memory).set_text(text); });
}

}  // namespace

std::optional<instances::Instance> memory_card_instance(shared_state::Shared const& shared) {
    return listed_java_instance(shared, shared.settings.instance.value_or(std::string(instances::k_main_id)));
}

void commit_memory_field(MemoryCardParts card, std::string const& id) {
    // Only a Minecraft: Java Edition instance has a maximum memory, and the card shows for no other.
    auto instance = listed_java_instance(card.shared, id);
    if (!instance) return;
    auto typed = form_ns::parse_memory(card.fields.read().text(line_edit::Field::Memory));
    if (typed.kind == form_ns::Memory::Kind::Invalid) {
        card.fields.update([](line_edit::TextFields& fields) {
            fields.invalid_field = line_edit::Field::Memory;
            fields.invalid_message =
                std::string(i18n::tr("Maximum memory: enter a whole number of MB, or leave it empty for the default."));
        });
        card.home.update([](home_state::HomePage& home) { home.memory_status.reset(); });
        return;
    }
    auto value = typed.kind == form_ns::Memory::Kind::Megabytes ? typed.megabytes : k_default_memory;
    if (value == saved_memory(*instance)) return;
    save_memory_setting(card, id, value);
}

void drag_home_memory_bar(home_state::HomePage& home, float x) {
    auto const bar = *home.memory_bar;
    if (!bar || bar->size.width <= 0) return;
    // A press inside never lands on the far edge, so the last pixel is the right end: the whole memory.
    float share = x >= bar->origin.x + bar->size.width - 1 ? 1.0f : (x - bar->origin.x) / bar->size.width;
    home.memory_drag = instances_page::memory_at_share(share, card_machine_memory(home));
    home.memory_status.reset();
}

void finish_memory_drag(MemoryCardParts card) {
    auto dragged = card.home.update([](home_state::HomePage& home) { return std::exchange(home.memory_drag, std::nullopt); });
    if (!dragged) return;
    auto value = *dragged;
    if (auto instance = memory_card_instance(card.shared)) save_memory_setting(card, instance->id, value);
}

std::optional<std::string> release_memory_field(MemoryCardParts card) {
    auto typed_for = card.home.update([](home_state::HomePage& home) {
        home.memory_drag.reset();
        home.memory_field_lent = true;
        return std::exchange(home.memory_typed_for, std::nullopt);
    });
    if (typed_for) commit_memory_field(card, *typed_for);
    return typed_for;
}

void settle_memory_setting(MemoryCardParts card, ui::Window const& window) {
    // While a dialog is open, the memory field is its draft.
    if (card.dialog_open) return;
    // A drag ends with the press that made it, wherever the pointer was let go.
    if (card.home.read().memory_drag && window.pressed_button() != ui::MouseButton::Left) finish_memory_drag(card);
    auto instance = memory_card_instance(card.shared);
    if (!instance) return;
    bool focused = memory_field_focused(card.fields.read(), window);
    auto stored = card.home.read().memory_drag.value_or(saved_memory(*instance));
    sync_memory_field(card, *instance, stored, focused);
    // The machine's memory is asked for once, before the first card shows it.
    card.home.update([](home_state::HomePage& home) { (void)card_machine_memory(home); });
}

std::optional<Element> memory_setting(shared_state::Shared const& shared, bool dialog_open, home_state::HomePage const& home,
                                      line_edit::TextFields const& fields, ui::WeakEntity<home_state::HomePage> const& handle,
                                      launcher::PageContext const& page, ui::Window& window) {
    // While a dialog is open the memory field is its draft, so Home's card steps aside rather than share it.
    if (dialog_open) return std::nullopt;
    auto instance = memory_card_instance(shared);
    if (!instance) return std::nullopt;
    auto const& palette = shared.palette;
    bool focused = memory_field_focused(fields, window);
    auto stored = home.memory_drag.value_or(saved_memory(*instance));

    auto shown = stored;
    if (focused) {
        auto typed = form_ns::parse_memory(fields.text(line_edit::Field::Memory));
        if (typed.kind == form_ns::Memory::Kind::Megabytes) shown = typed.megabytes;
        if (typed.kind == form_ns::Memory::Kind::Empty) shown = k_default_memory;
    }
    auto total = std::max<std::uint32_t>(home.total_memory.value_or(0), 1);
    float share = std::min(static_cast<float>(shown) / static_cast<float>(total), 1.0f);

    auto drag = [handle, redraw = page.redraw](float x, ui::EventContext& context) {
        best_effort(handle.update([&](home_state::HomePage& state) { drag_home_memory_bar(state, x); }));
        redraw();
        context.window().refresh();
    };
    auto bounds = home.memory_bar;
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
                              .child(launcher::text_input(fields, palette, page, line_edit::Field::Memory, "4096", window, 120))
                              .child(widgets::type_text("label").child(ui::text(std::string(i18n::tr("MB")))))))
        .child(std::move(bar))
        .child(widgets::type_text("caption").text_color(palette.ink_soft().rgba())
                   .child(ui::text(std::string(
                       i18n::tr("How much memory Java may use (-Xmx). Set it too low and the game can crash.")))));
    if (auto const& memory = home.memory_status) {
        auto colour = memory->failed ? palette.danger.rgba() : palette.ink_soft().rgba();
        card = std::move(card).child(widgets::type_text("caption").id("home-memory-status").text_color(colour)
                                         .child(ui::text(memory->failed ? std::string(i18n::tr(instances_page::k_memory_not_saved)) : memory->text)));
        if (memory->failed) card = std::move(card).child(widgets::details_line(memory->text, palette));
    }
    return card;
}

}  // namespace varneth::blocks_play
