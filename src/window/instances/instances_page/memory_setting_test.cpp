// The memory bar: its steps up to the machine's total and the draft set from the pointer.
#include "window/instances/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

TEST(MemoryBar, StepsOf64UpToTheMachinesTotal) {
    struct Case {
        float share;
        std::uint32_t total;
        std::uint32_t megabytes;
    } const cases[] = {
        {0.3f, 16000, 4800}, {1.0f, 16000, 16000}, {1.4f, 16000, 16000}, {0.0f, 16000, 1},
        {-0.2f, 16000, 1},   {0.5f, 0, 1},         {0.9f, 16000, 14400},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.share);
        EXPECT_EQ(memory_at_share(c.share, c.total), c.megabytes);
    }
}

// The bar under the memory field: a press sets the form's draft (nothing is written
// before Save), the bar follows a typed value and shows a saved one over the total full.
TEST(InstanceDialog, TheMemoryBarSetsTheDraftFromThePointer) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.instances_state.update([](instance_form::InstancesState& state) { state.total_memory = 16000; });
        l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_launch_section; });
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("instance-memory"));
    auto bar = dialog.window->window.find("instance-memory")->bounds;
    auto fill = [&] { return dialog.window->window.find("instance-memory-fill")->bounds.size.width / bar.size.width; };
    EXPECT_NEAR(fill(), 4096.0f / 16000, 0.01f);
    float y = bar.origin.y + bar.size.height / 2;
    dialog.window->send(ui::MouseDownEvent{ui::MouseButton::Left, {bar.origin.x + bar.size.width * 0.3f, y}, {}, 1});
    EXPECT_EQ(dialog.field(line_edit::Field::Memory), "4800");
    // The rows under the field move once it holds a value: the bar is looked up again.
    bar = dialog.window->window.find("instance-memory")->bounds;
    y = bar.origin.y + bar.size.height / 2;
    dialog.window->send(ui::MouseMoveEvent{{bar.origin.x + bar.size.width - 0.5f, y}, ui::MouseButton::Left, {}});
    EXPECT_EQ(dialog.field(line_edit::Field::Memory), "16000");
    // A move off the bar is not followed.
    dialog.window->send(ui::MouseMoveEvent{{bar.origin.x + bar.size.width * 0.5f, y + 60}, ui::MouseButton::Left, {}});
    dialog.window->send(ui::MouseUpEvent{ui::MouseButton::Left, {bar.origin.x, y + 60}, {}, 1});
    EXPECT_EQ(dialog.field(line_edit::Field::Memory), "16000");
    EXPECT_NE(dialog.text().find("Not saved yet: Launch."), std::string::npos);
    EXPECT_FALSE(instances::find_instance(made.id).value().java->memory_mb) << "nothing is written before Save";

    dialog.set_field(line_edit::Field::Memory, "6g");
    EXPECT_NEAR(fill(), 6144.0f / 16000, 0.01f);
    // Unreadable text shows the saved value; one above the machine's total fills the bar.
    dialog.set_field(line_edit::Field::Memory, "abc");
    EXPECT_NEAR(fill(), 4096.0f / 16000, 0.01f);
    dialog.set_field(line_edit::Field::Memory, "64g");
    EXPECT_NEAR(fill(), 1.0f, 0.001f);
}

}  // namespace
}  // namespace varneth::instances_page
