// The instance export: its message, the Storage section's export of the selected
// instance, the world rows and the error box, and an answer reaching only its page.
#include "window/instances/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

TEST(InstanceExport, MessageNamesTheFilesListedByTheirDownload) {
    EXPECT_EQ(export_message("a-b-c.mrpack", 12, 0), "Exported a-b-c.mrpack: 12 files.");
    EXPECT_EQ(export_message("a-b-c.mrpack", 12, 3),
              "Exported a-b-c.mrpack: 12 files, 3 listed by their Modrinth download.");
}

TEST(InstanceDialog, StorageExportsTheSelectedInstanceWithTheWorldsSwitchedOn) {
    Dialog dialog;
    auto made = instances::create_instance_with_version("a/b:c", std::nullopt, std::nullopt,
                                                        instances::Channel::Stable, std::nullopt)
                    .value();
    dialog.root.write((made.home / "options.txt").lexically_relative(dialog.root.path()), "fov:90\n");
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = made.id;
        open_instance_form(instances_parts(l), made);
        l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_storage_section; });
    });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("export-page"));
    EXPECT_NE(dialog.text().find("No worlds to put in."), std::string::npos);
    dialog.window->click("export-zip");
    EXPECT_NE(dialog.text().find("The instance's folder as it is, in one zip file."), std::string::npos);
    dialog.window->click("export-mrpack");
    dialog.window->click("export-run");
    EXPECT_TRUE(dialog.state().sheet.read().export_state->exporting);
    dialog.window->click("export-run");
    dialog.drain_until([](Launcher const& l) { return !l.sheet.read().export_state->exporting; });
    auto const& result = *dialog.state().sheet.read().export_state->result;
    ASSERT_TRUE(std::holds_alternative<instance_form::ExportDone>(result)) << std::get<std::string>(result);
    auto const& done = std::get<instance_form::ExportDone>(result);
    EXPECT_EQ(done.file, dialog.root.launcher_home() / "exports" / "a-b-c.mrpack");
    EXPECT_TRUE(std::filesystem::exists(done.file));
    EXPECT_EQ(done.message.rfind("Exported a-b-c.mrpack: ", 0), 0u) << done.message;
    EXPECT_FALSE(std::filesystem::exists(dialog.root.launcher_home() / "exports" / "a-b-c (2).mrpack"))
        << "the second press did nothing while the first ran";

    // Another instance selected: the page closes.
    dialog.launcher->update([](Launcher& l) { l.shared.settings.instance = std::string(instances::k_main_id); });
    dialog.window->draw();
    EXPECT_FALSE(dialog.state().sheet.read().export_state);
}

// A world row lights up under the pointer in the glass look, and an export that cannot
// write its file says why in the page's error box, where a new export can start at once.
TEST(InstanceExport, AWorldRowGlowsAndAFailureShowsInTheErrorBox) {
    Dialog dialog;
    auto made = dialog.edit_selected_survival();
    dialog.root.write((made.home / "saves" / "Castle" / "level.dat").lexically_relative(dialog.root.path()), "");
    // A file where the exports folder should be: nothing can be written there.
    dialog.root.write((dialog.root.launcher_home() / "exports").lexically_relative(dialog.root.path()), "");
    glass_ui::look() = {};
    glass_ui::look().look_glass = true;
    dialog.launcher->update([](Launcher& l) { l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_storage_section; }); });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("export-world-0"));
    dialog.window->send(ui::MouseMoveEvent{dialog.window->middle("export-world-0"), std::nullopt, {}});
    EXPECT_EQ(dialog.window->window.find("export-world-0")->style.shadows.size(), 2u);
    glass_ui::look().effects.glow = false;
    dialog.window->draw();
    EXPECT_TRUE(dialog.window->window.find("export-world-0")->style.shadows.empty()) << "the glow effect is off";
    glass_ui::look() = {};

    dialog.window->click("export-world-0");
    EXPECT_TRUE(dialog.state().sheet.read().export_state->worlds[0].include);
    dialog.window->click("export-run");
    dialog.drain_until([](Launcher const& l) { return !l.sheet.read().export_state->exporting; });
    auto const& result = *dialog.state().sheet.read().export_state->result;
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    auto failure = dialog.window->window.find("export-failure");
    ASSERT_TRUE(failure);
    EXPECT_GT(failure->style.border_widths.left, 0) << "drawn as the error box with its danger stripe";
    auto text = dialog.text();
    std::replace(text.begin(), text.end(), '|', ' ');  // the box wraps the text at a space
    EXPECT_NE(text.find(std::get<std::string>(result)), std::string::npos) << text;
    EXPECT_TRUE(dialog.shows("export-run"));
}

// An export still running when its page closes finds no page of its own when it ends:
// the page opened afterwards for another instance shows only its own export's answer.
TEST(InstanceExport, AnAnswerReachesOnlyThePageThatStartedIt) {
    Dialog dialog;
    auto make = [&](std::string_view name) {
        auto made = instances::create_instance_with_version(name, std::nullopt, std::nullopt, instances::Channel::Stable,
                                                            std::nullopt)
                        .value();
        dialog.root.write((made.home / "options.txt").lexically_relative(dialog.root.path()), "fov:90\n");
        return made;
    };
    auto alpha = make("Alpha");
    auto beta = make("Beta");
    // Beta's export takes longer, so Alpha's answer comes first, while Beta's page waits.
    std::string noise(8 << 20, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    dialog.root.write((beta.home / "options.txt").lexically_relative(dialog.root.path()), "fov:90\n" + noise);
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.settings.instance = alpha.id;
        auto sheet = [&](auto f) { return l.sheet.update([&](instance_form::SheetState& state) { return f(state); }); };
        auto run = [&] {
            sheet([&](instance_form::SheetState& state) {
                on_export(selected_instance(l.shared), state, l.sheet.downgrade(), l.page_context());
            });
        };
        sheet([&](instance_form::SheetState& state) { toggle_export_page(l.shared, state); });
        run();
        ASSERT_TRUE(l.sheet.read().export_state->exporting);
        // Another instance chosen: Alpha's page closes as the page is drawn, Beta's opens.
        l.shared.settings.instance = beta.id;
        EXPECT_FALSE(sheet([&](instance_form::SheetState& state) { return export_page_current(l.shared, state); }));
        sheet([&](instance_form::SheetState& state) { toggle_export_page(l.shared, state); });
        ASSERT_TRUE(l.sheet.read().export_state);
        EXPECT_FALSE(l.sheet.read().export_state->exporting);
        run();
    });
    dialog.drain_until([](Launcher const& l) { return l.sheet.read().export_state && !l.sheet.read().export_state->exporting; });
    auto const& result = *dialog.state().sheet.read().export_state->result;
    ASSERT_TRUE(std::holds_alternative<instance_form::ExportDone>(result)) << std::get<std::string>(result);
    EXPECT_EQ(std::get<instance_form::ExportDone>(result).file.filename(), "Beta.mrpack");
}

}  // namespace
}  // namespace varneth::instances_page
