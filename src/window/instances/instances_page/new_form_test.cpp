// The new-instance form: the glass sheet started empty or from a copy, its preview
// following the choices, a press beside its card, and the blocks start-from drop-down.
#include "window/instances/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

// The glass new-instance sheet: the name and group side by side, the version above the
// two ways to start with what each gives, and a close button that saves nothing.
TEST(InstanceDialog, TheGlassNewSheetStartsEmptyOrFromACopy) {
    Dialog dialog(std::nullopt, true);
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), std::nullopt); });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("instance-from-empty"));
    ASSERT_TRUE(dialog.shows("instance-from-copy"));
    EXPECT_FALSE(dialog.form().copy_from_selected);
    dialog.window->click("instance-from-copy");
    EXPECT_TRUE(dialog.form().copy_from_selected);
    dialog.window->click("instance-from-empty");
    EXPECT_FALSE(dialog.form().copy_from_selected);
    EXPECT_TRUE(dialog.shows("icon-auto")) << "the glass icon picker";
    // Top to bottom: name and group, the version, where it starts from, the icon.
    auto top = [&](char const* id) { return dialog.window->window.find(id)->bounds.origin.y; };
    EXPECT_LT(top("field-9"), top("varneth-version-menu"));
    EXPECT_LT(top("varneth-version-menu"), top("instance-from-empty"));
    EXPECT_LT(top("instance-from-empty"), top("icon-auto"));
    EXPECT_NE(dialog.text().find("No group"), std::string::npos) << "a new instance has no group yet";
    // The two ways to start stand side by side, one above the other in a narrow window;
    // the copy shows the selected instance's badge, or Varneth's mark under the
    // default's name when nothing listed is selected.
    auto left = [&](char const* id) { return dialog.window->window.find(id)->bounds.origin.x; };
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        dialog.launcher->update([&](Launcher& l) { l.shared.viewport_width = narrow ? 960 : 1180; });
        dialog.window->draw();
        EXPECT_EQ(top("instance-from-empty") < top("instance-from-copy"), narrow);
        EXPECT_EQ(left("instance-from-empty") < left("instance-from-copy"), !narrow);
    }
    auto survival = instances::create_instance_in_roots("Survival", "1.21.1").value();
    struct Selection {
        std::string id;
        char const* title;
        char const* art;
    } const selections[] = {{survival.id, "A copy of Survival", "instance-from-copy/monogram"},
                            {"gone", "A copy of varneth", "instance-from-copy/mark"}};
    for (auto const& selection : selections) {
        SCOPED_TRACE(selection.title);
        dialog.launcher->update([&](Launcher& l) {
            l.shared.instances = instances::all_instances();
            l.shared.settings.instance = selection.id;
        });
        EXPECT_NE(dialog.text().find(selection.title), std::string::npos);
        EXPECT_TRUE(dialog.shows(selection.art));
    }
    dialog.window->click("instance-close");
    EXPECT_FALSE(dialog.state().instance_form.read());
}

// The glass new form's side column shows the instance as the choices make it: the
// typed name (or "New instance"), the kind line with its version and group, and the
// picture, else the icon, else the kind's art, at 88 px.
TEST(InstanceDialog, TheGlassPreviewFollowsTheChoices) {
    Dialog dialog(std::nullopt, true);
    dialog.launcher->update([](Launcher& l) {
        l.shared.window_scale = 2;
        ensure_minecraft_versions(instances_parts(l));
    });
    dialog.wait_for_versions();
    auto shown = [&](char const* id) { return dialog.window->window.find(std::string("instance-aside/") + id)->text; };
    struct Case {
        char const* name;
        std::function<void(Launcher&)> arrange;
        std::string title;
        std::string kind_line;
        std::string icon;
        std::string cached;
        std::optional<ui::Rgba> fill = std::nullopt;
    };
    Case const cases[] = {
        {"an empty name", [](Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceName).set_text(""); }); }, "New instance", "Varneth",
         "mark", "mark:varneth@176"},
        {"a pinned Varneth build",
         [](Launcher& l) { l.instance_form.update([](auto& form) { form->version = "nightly-2026-01-15-b2"; }); }, "My Varneth",
         "Varneth \u00B7 " + widgets::version_display_name("nightly-2026-01-15-b2"), "mark", ""},
        {"vanilla in a group",
         [](Launcher& l) {
             set_instance_kind(instances_parts(l), form_ns::k_vanilla);
             choose_minecraft_version(instances_parts(l), "1.20.6");
             l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceGroup).set_text("Friends"); });
         },
         "Vanilla 1.20.6", "Vanilla \u00B7 Minecraft 1.20.6 \u00B7 Friends", "mark", "mark:grass@176"},
        {"modded on Quilt",
         [](Launcher& l) {
             set_instance_kind(instances_parts(l), form_ns::k_modded);
             choose_loader(instances_parts(l), 1);
         },
         "Quilt 1.21.1", "Quilt \u00B7 Minecraft 1.21.1", "logo", "mark:quilt@176"},
        // No version to name: the kind alone, nothing that reads as cut short.
        {"no Mojang list",
         [](Launcher& l) {
             l.instances_state.update([&](instance_form::InstancesState& state) { state.minecraft_versions = form_ns::minecraft_versions::Failed{"offline"}; });
             set_instance_kind(instances_parts(l), form_ns::k_vanilla);
             l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceName).set_text("Survival"); });
         },
         "Survival", "Vanilla", "mark", ""},
        {"a colour", [](Launcher& l) {
             l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(line_edit::Field::InstanceName).set_text("Survival"); });
             l.instance_form.update([&](auto& form) { form->icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "##22C55E"}; });
         },
         "Survival", "Varneth", "monogram", "", ui::Rgba::hex(0x22C55E, 1)},
        {"a colour that doesn't read", [](Launcher& l) {
             l.instance_form.update([&](auto& form) { form->icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "#GREENS"}; });
         },
         "My Varneth", "Varneth", "monogram", "", ui::Rgba{0, 0, 0, 1}},
        {"a texture before the game is prepared", [](Launcher& l) {
             l.instance_form.update([&](auto& form) { form->icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Texture, "oak_planks"}; });
         },
         "My Varneth", "Varneth", "monogram", ""},
    };
    auto const versions = dialog.state().instances_state.read().minecraft_versions;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.launcher->update([&](Launcher& l) {
            l.instances_state.update([&](instance_form::InstancesState& state) { state.minecraft_versions = versions; });
            open_instance_form(instances_parts(l), std::nullopt);
            c.arrange(l);
        });
        dialog.window->draw();
        EXPECT_EQ(shown("aside-title"), c.title);
        EXPECT_EQ(shown("aside-kind-line"), c.kind_line);
        EXPECT_TRUE(dialog.shows("aside-instance-icon/" + c.icon));
        if (!c.cached.empty()) { EXPECT_EQ(dialog.state().caches.icon_images.at(c.cached)->width, 176u); }
        if (c.fill) {
            EXPECT_EQ(std::get<ui::Rgba>(dialog.window->window.find("aside-instance-icon/monogram")->style.background.value()),
                      *c.fill);
        }
    }
    // A lettered tile's letter is white, 0.46 of the tile, its line as high as the
    // letter, in the display cut from 40 px up.
    struct Letter {
        char const* path;
        float size;
        char const* family;
    } const letters[] = {{"aside-instance-icon/monogram/letter", 40, "Bricolage Grotesque Display"},
                         {"icon-#6B4BFF/letter", 18, "Bricolage Grotesque Heading"}};
    for (auto const& letter : letters) {
        SCOPED_TRACE(letter.path);
        auto shown_letter = dialog.window->window.find(letter.path);
        ASSERT_TRUE(shown_letter);
        EXPECT_EQ(shown_letter->text_style.family, letter.family);
        EXPECT_FLOAT_EQ(shown_letter->text_style.size, letter.size);
        EXPECT_FLOAT_EQ(shown_letter->text_style.line_height, letter.size);
        EXPECT_EQ(shown_letter->text_color, ui::Rgba::hex(0xFFFFFF, 1));
    }
    // The form's heading names the kind, sized by the window's width.
    struct Width {
        float viewport;
        float size;
    } const widths[] = {{800, 25.6f}, {1300, 31.2f}, {1600, 33.6f}};
    for (auto const& width : widths) {
        SCOPED_TRACE(width.viewport);
        dialog.launcher->update([&](Launcher& l) { l.shared.viewport_width = width.viewport; });
        dialog.window->draw();
        auto title = dialog.window->window.find("instance-form-title");
        ASSERT_TRUE(title);
        EXPECT_FLOAT_EQ(title->text_style.size, width.size);
    }
    EXPECT_EQ(dialog.window->window.find("aside-instance-icon")->bounds.size.width, 88);

    // A chosen picture: a small one grows by whole pixels; equal bytes share one image.
    auto png = red_png(16, 16);
    auto bytes = std::make_shared<std::vector<std::uint8_t> const>(png.begin(), png.end());
    auto chosen_keys = [&] {
        std::vector<std::string> keys;
        for (auto const& [key, image] : dialog.state().caches.icon_images) {
            if (key.starts_with("chosen:")) keys.push_back(key);
        }
        return keys;
    };
    for (int copy = 0; copy < 2; ++copy) {
        dialog.launcher->update([&](Launcher& l) {
            l.instance_form.update([&](auto& form) { form->picture = form_ns::picture::New{std::make_shared<std::vector<std::uint8_t> const>(*bytes), nullptr}; });
        });
        dialog.window->draw();
        EXPECT_TRUE(dialog.shows("aside-instance-icon/picture"));
    }
    auto keys = chosen_keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys.front().ends_with("@176"));
    EXPECT_EQ(dialog.state().caches.icon_images.at(keys.front())->width, 176u) << "16 px grown 11 times";
    // Bytes that don't decode fall back to the icon rules.
    dialog.launcher->update([](Launcher& l) {
        l.instance_form.update([&](auto& form) { form->icon.reset(); });
        auto junk = std::string("not a picture");
        l.instance_form.update([&](auto& form) { form->picture = form_ns::picture::New{std::make_shared<std::vector<std::uint8_t> const>(junk.begin(), junk.end()), nullptr}; });
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("aside-instance-icon/mark"));

    // The preview asks for a picture; the kind cards change what it says.
    dialog.window->click("aside-instance-icon");
    EXPECT_EQ(dialog.ops.requests.back(), "choose");
    dialog.window->click("new-kind-vanilla");
    EXPECT_EQ(shown("aside-kind-line"), "Vanilla \u00B7 Minecraft 1.21.1");
    EXPECT_TRUE(shown("aside-note").starts_with("Play downloads the game from Mojang"));

    // The foot names where the folder goes, or the error in its place.
    EXPECT_EQ(dialog.window->window.find("instance-folder-line")->text,
              "Makes a folder in " + widgets::display_path(dialog.root.varneth_home() / "instances"));
    dialog.launcher->update([](Launcher& l) {
        l.instance_form.update([](auto& form) { form->error = "There is already an instance called X."; });
    });
    dialog.window->draw();
    EXPECT_FALSE(dialog.shows("instance-folder-line"));
    EXPECT_EQ(dialog.window->window.find("instance-footer/instance-error")->text, "There is already an instance called X.");

    // While a save runs there is no way out to a modpack and the buttons rest; a copy
    // says so on its button.
    struct Busy {
        form_ns::InstanceKind kind;
        bool copy;
        char const* label;
    } const busy[] = {{form_ns::k_varneth, true, "Copying"}, {form_ns::k_varneth, false, "Create instance"},
                      {form_ns::k_vanilla, true, "Create instance"}};
    for (auto const& b : busy) {
        SCOPED_TRACE(b.label);
        dialog.launcher->update([&](Launcher& l) {
            l.instance_form.update([&](auto& form) { form->kind = b.kind; });
            l.instance_form.update([&](auto& form) { form->copy_from_selected = b.copy; });
            l.instance_form.update([&](auto& form) { form->saving = l.jobs.join(long_jobs::Touches::DataFolder); });
        });
        auto text = dialog.text();
        EXPECT_NE(text.find(b.label), std::string::npos);
        EXPECT_FALSE(dialog.shows("instance-import"));
        dialog.window->click("instance-cancel");
        EXPECT_TRUE(dialog.state().instance_form.read()) << "Cancel rests while the instance is made";
        dialog.window->key("escape");
        EXPECT_TRUE(dialog.state().instance_form.read()) << "and so does Escape";
    }
    dialog.window->click("entry-import");
    EXPECT_TRUE(dialog.state().instance_form.read()) << "nor does an entry card";
    dialog.launcher->update([](Launcher& l) {
        l.instance_form.update([&](auto& form) { form->saving.leave(); });
        l.instance_form.update([&](auto& form) { form->error.reset(); });
    });
    dialog.window->draw();
    dialog.window->click("instance-import");
    EXPECT_FALSE(dialog.state().instance_form.read());
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Mods);

    // The entry cards: a modpack from the browser, or a file to import.
    dialog.launcher->update([](Launcher& l) {
        l.switch_page(launcher::Page::Home);
        open_instance_form(instances_parts(l), std::nullopt);
    });
    dialog.window->draw();
    dialog.window->click("entry-custom");
    EXPECT_TRUE(dialog.state().instance_form.read()) << "this form is the custom one";
    dialog.window->click("entry-pack");
    EXPECT_FALSE(dialog.state().instance_form.read());
    EXPECT_EQ(dialog.state().nav.page, launcher::Page::Mods);
    EXPECT_EQ(dialog.state().mods.read().kind, mod_browser::sources::ProjectKind::Modpack);
    dialog.launcher->update([](Launcher& l) { open_instance_form(instances_parts(l), std::nullopt); });
    dialog.window->draw();
    auto asked = dialog.ops.choices.size();
    dialog.window->click("entry-import");
    EXPECT_FALSE(dialog.state().instance_form.read());
    ASSERT_EQ(dialog.ops.choices.size(), asked + 1);
    EXPECT_EQ(dialog.ops.choices.back().accept_label, "Import");
}

TEST(InstanceDialog, APressBesideTheGlassNewCardLeavesTheFormUnlessItIsBeingMade) {
    for (bool saving : {true, false}) {
        SCOPED_TRACE(saving ? "saving" : "idle");
        Dialog dialog("new-instance-varneth", true);
        dialog.launcher->update([saving](Launcher& l) {
            if (saving) l.instance_form.update([&](auto& form) { form->saving = l.jobs.join(long_jobs::Touches::DataFolder); });
        });
        dialog.window->draw();
        auto card = dialog.window->window.find("instance-card")->bounds;
        EXPECT_LE(card.size.width, 1180);
        EXPECT_LE(card.size.height, 820);
        // Inside the card nothing closes.
        dialog.window->send(ui::MouseDownEvent{ui::MouseButton::Left, {card.origin.x + 20, card.origin.y + 20}, {}, 1});
        ASSERT_TRUE(dialog.state().instance_form.read());
        dialog.window->send(ui::MouseDownEvent{ui::MouseButton::Left, {card.origin.x - 10, card.origin.y + 10}, {}, 1});
        EXPECT_EQ(dialog.state().instance_form.read().has_value(), saving);
    }
}

TEST(InstanceDialog, TheBlocksStartFromDropDownChoosesACopy) {
    Dialog dialog("new-instance-varneth");
    ASSERT_TRUE(dialog.shows("instance-from"));
    EXPECT_NE(dialog.text().find("Its own worlds and packs; your options and player name come along."), std::string::npos);
    dialog.window->click("instance-from-A copy of the selected one");
    EXPECT_TRUE(dialog.form().copy_from_selected);
    EXPECT_NE(dialog.text().find("worlds, options and packs are copied;"), std::string::npos);
    dialog.window->click("instance-from-Empty");
    EXPECT_FALSE(dialog.form().copy_from_selected);
}

// The blocks new dialog's buttons read Cancel, Create, then the way to a modpack.
TEST(InstanceDialog, TheBlocksNewDialogEndsWithCancelCreateAndImport) {
    Dialog dialog("new-instance-varneth");
    auto left = [&](char const* id) { return dialog.window->window.find(id)->bounds.origin.x; };
    ASSERT_TRUE(dialog.shows("instance-import"));
    EXPECT_LT(left("instance-cancel"), left("instance-save"));
    EXPECT_LT(left("instance-save"), left("instance-import"));
}

}  // namespace
}  // namespace varneth::instances_page
