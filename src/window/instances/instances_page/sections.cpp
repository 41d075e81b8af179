// The sections of an edited instance past its name: the launch commands with the Linux
// tool switches, Duplicate, and the space its folder takes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.hpp"
#include "game/instances/create.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "game/instances/edit.hpp"
#include "runs/launch/game_environment.hpp"
#include "runs/launch/hooks_summary.hpp"
#include "runs/launch/launch_options.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/storage/walk.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instances_page {

namespace form_ns = instance_form;

// Returns a copy, so the caller's instance does not change when the shared list does. An id that
// is not listed gives nullopt.
std::optional<instances::Instance> listed_instance(shared_state::Shared const& shared, std::string const& id) {
    auto found = std::find_if(shared.instances.begin(), shared.instances.end(),
                              [&](instances::Instance const& instance) { return instance.id == id; });
    if (found == shared.instances.end()) return std::nullopt;
    return *found;
}

// Both conditions must hold: the kind is Main or Folder, and the instance carries no `java` part.
// A Java instance is refused whatever its kind.
bool can_duplicate(instances::Instance const& instance) {
    return (instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder) &&
           !instance.java;
}

// The total is measured on the first call and kept in the page state, so later calls, such as
// those of a drag, only read it back.
std::uint32_t machine_memory(InstancesParts parts) {
    if (auto const& known = parts.instances_state.read().total_memory) return *known;
    auto total = launch::total_memory_mb();
    parts.instances_state.update([&](instance_form::InstancesState& state) { state.total_memory = total; });
    return total;
}

// The typed text counts only while `memory_shown_for` names this instance, since the field may
// still hold text meant for another one. Invalid text falls through to the saved amount, then to
// 4096; text that parses to something other than megabytes gives 4096 at once.
std::uint32_t memory_bar_value(FormReads const& reads, instances::Instance const& instance) {
    auto typed = form_ns::parse_memory(reads.fields.text(line_edit::Field::Memory));
    if (reads.state.memory_shown_for == instance.id && typed.kind != form_ns::Memory::Kind::Invalid) {
        return typed.kind == form_ns::Memory::Kind::Megabytes ? typed.megabytes : 4096;
    }
    if (instance.java && instance.java->memory_mb) return *instance.java->memory_mb;
    return 4096;
}

std::uint32_t memory_at_share(float share, std::uint32_t total) {
    share = std::clamp(share, 0.0f, 1.0f);
    // The right end skips the rounding, so a total that is no multiple of 64 can still be reached
    // exactly.
    if (share >= 1.0f) return std::max<std::uint32_t>(total, 1);
    double steps = std::round(static_cast<double>(total) * share / 64.0);
    double value = steps * 64.0;
    // Rounding up to a step can pass the 32-bit limit when the total is close to it, and
    // converting such a double would be undefined.
    if (value > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    // A share near 0 rounds to zero steps; the result is then 1, never 0.
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(value), 1);
}

void drag_memory_bar(InstancesParts parts, float x) {
    auto const bar = *parts.instances_state.read().memory_bar;
    // Without a measured bar of some width there is nothing to divide by, and without an open form
    // no instance to set.
    if (!bar || bar->size.width <= 0 || !parts.form.read()) return;
    auto instance = edited_instance(parts.shared, parts.form.read());
    if (!instance || !instance->java) return;
    // A press inside never lands on the far edge, so the last pixel is the right end: the whole memory.
    float share = x >= bar->origin.x + bar->size.width - 1 ? 1.0f : (x - bar->origin.x) / bar->size.width;
    // A pointer left of the bar makes the share negative; `memory_at_share` clamps it.
    auto value = memory_at_share(share, machine_memory(parts));
    // Marks the field as belonging to this instance. Otherwise `memory_bar_value` would ignore the
    // text set next and the bar would stay at the saved amount.
    parts.instances_state.update([&](instance_form::InstancesState& state) { state.memory_shown_for = instance->id; });
    parts.fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::Memory).set_text(std::to_string(value)); });
    parts.page.redraw();
}

namespace {

// A folder that can't be measured counts as empty.
std::uint64_t space_used_job(std::filesystem::path const& folder) {
    auto measured = storage::folder_size(folder);
    return measured ? *measured : 0;
}

// A late answer for an instance the window has left is dropped.
void on_space_used(instance_form::SheetState& sheet, std::string const& id, std::uint64_t bytes) {
    if (sheet.space_used && sheet.space_used->instance == id) sheet.space_used->bytes = bytes;
}

}  // namespace

// The first call for an instance starts the measuring and normally returns nullopt; later calls
// return the stored entry, still empty until the answer arrives.
std::optional<std::uint64_t> space_used(ui::Entity<instance_form::SheetState>& sheet, launcher::PageContext const& page,
                                        instances::Instance const& instance) {
    if (sheet.read().space_used && sheet.read().space_used->instance == instance.id) return sheet.read().space_used->bytes;
    // Stored before the work starts: it keeps the next call from starting a second walk, and
    // `on_space_used` accepts an answer only if its id matches this entry.
    sheet.update([&](instance_form::SheetState& state) { state.space_used = instance_form::SpaceUsed{instance.id, std::nullopt}; });
    // The job holds its own copies of the id and folder and only a weak handle to the sheet,
    // because it can outlast both the sheet and this call.
    auto started = launcher::spawn_detached([sender = page.aux, answer_to = sheet.downgrade(), redraw = page.redraw,
                                             id = instance.id, folder = instance.folder] {
        auto bytes = space_used_job(folder);
        // The sheet is changed inside the task sent to the window, not by the job itself.
        sender.send(launcher::WindowTask{[answer_to, redraw, id, bytes](launcher::Launcher&) {
            best_effort(answer_to.update([&](instance_form::SheetState& state) { on_space_used(state, id, bytes); }));
            redraw();
        }});
    });
    // If the job could not start, no answer will come, and the entry already stored would block
    // another try, so the size is settled as 0.
    if (!started) sheet.update([](instance_form::SheetState& state) { state.space_used->bytes = 0; });
    return sheet.read().space_used->bytes;
}

}  // namespace varneth::instances_page
