// The instance sheet: a picture that can't be written, a mark from the picker, the
// lettered tile and badge of an instance without an icon, its own picture, the sections'
// saves and discard question; and the loader logo that stands for an iconless instance.
#include "window/instances/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

// A picture that can't be written stops the save before the record changes: the
// name stays as stored and the sheet shows why.
TEST(InstanceSheet, APictureThatCantBeWrittenLeavesTheRecordAsItWas) {
    Dialog dialog(std::nullopt, true);
    auto made = dialog.edit_selected_survival();
    // A folder in the picture's place: the new icon.png can't be renamed over it.
    std::filesystem::create_directories(made.folder / "icon.png" / "taken");
    dialog.set_field(line_edit::Field::InstanceName, "Hardcore");
    dialog.window->click("icon-logo-grass");
    dialog.window->click("instance-save");
    dialog.drain_until([](Launcher const& l) { return l.instance_form.read() && !l.instance_form.read()->saving; });
    EXPECT_EQ(dialog.form().error, "Couldn't save the instance's picture.");
    EXPECT_NE(dialog.form().error_details.find("icon.png"), std::string::npos) << dialog.form().error_details;
    EXPECT_EQ(instances::find_instance(made.id).value().name, "Survival");
}

// A mark from the glass icon picker becomes the instance's own picture: another icon
// takes its place back, and Save stores the one picked last as `icon.png`.
TEST(InstanceSheet, AMarkFromThePickerIsSavedAsIconPng) {
    Dialog dialog(std::nullopt, true);
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    for (auto name : {"grass", "fabric", "quilt", "forge", "neoforge"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dialog.shows(std::string("icon-logo-") + name));
    }
    // A vanilla game without an icon has its lettered tile in the accent.
    ASSERT_TRUE(dialog.shows("sheet-badge/monogram"));
    EXPECT_EQ(std::get<ui::Rgba>(*dialog.window->window.find("sheet-badge/monogram")->style.background),
              ui::Rgba::hex(dialog.state().shared.palette.accent_set.accent & 0xFFFFFFu, 1));
    dialog.window->click("icon-logo-grass");
    EXPECT_TRUE(dialog.shows("sheet-badge/picture"));
    EXPECT_EQ(dialog.form().logo, "grass");
    EXPECT_TRUE(std::holds_alternative<form_ns::picture::New>(dialog.form().picture));
    EXPECT_EQ(unsaved_sentence(form_reads(dialog.state())), "Not saved yet: General.");
    dialog.window->click("icon-#22C55E");
    EXPECT_FALSE(dialog.form().logo);
    EXPECT_TRUE(std::holds_alternative<form_ns::picture::Remove>(dialog.form().picture));
    EXPECT_FALSE(dialog.shows("sheet-badge/mark")) << "a colour makes the lettered tile";

    dialog.window->click("icon-logo-forge");
    dialog.window->click("instance-save");
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read() || !l.instance_form.read()->saving; });
    auto stored = base::read_whole_file(made.folder / "icon.png").value();
    auto picture = ui::image::decode(std::span(reinterpret_cast<std::uint8_t const*>(stored.data()), stored.size()), 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 128u);
    auto forge = instance_pictures::render_mark("forge", 128).value();
    EXPECT_EQ(picture->rgba[(64 * 128 + 64) * 4], forge.rgba[(64 * 128 + 64) * 4]) << "the forge mark, not another";
}

// Which loader's logo stands for an instance without an icon of its own.
TEST(InstanceIcons, TheLoaderOfAnInstanceOrOfItsPortedPack) {
    Dialog dialog;
    auto java = [](std::optional<instances::LoaderKind> kind) {
        instances::Instance entry;
        entry.id = "java";
        entry.kind = instances::InstanceKind::Folder;
        entry.java = instances::JavaGame{.minecraft = "1.21.1"};
        if (kind) entry.java->loader = instances::Loader{*kind, "1"};
        return entry;
    };
    auto port = [](std::string id) {
        instances::Instance entry;
        entry.id = std::move(id);
        entry.kind = instances::InstanceKind::Port;
        return entry;
    };
    dialog.launcher->update([](Launcher& l) {
        l.mods.update([&](mods_state::ModsPageState& m) {
            m.ports.push_back(mods_state::PortedPack{.name = "pack", .loader = "NeoForge"});
            m.ports.push_back(mods_state::PortedPack{.name = "old", .loader = "liteloader"});
        });
    });
    struct Case {
        char const* name;
        instances::Instance entry;
        std::optional<std::string_view> loader;
    };
    Case const cases[] = {
        {"fabric game", java(instances::LoaderKind::Fabric), "fabric"},
        {"neoforge game", java(instances::LoaderKind::Neoforge), "neoforge"},
        {"vanilla game", java(std::nullopt), std::nullopt},
        {"varneth", instances::Instance{}, std::nullopt},
        {"listed port", port("port:pack"), "neoforge"},
        {"port of another loader", port("port:old"), std::nullopt},
        {"port not listed", port("port:gone"), std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance_loader_id(dialog.state().view_reads(), c.entry), c.loader);
    }
}

// An instance without an icon keeps the lettered tile in a colour of its own wherever it
// is drawn, the badge beside its name too, and the picker says the automatic icon is the
// one chosen; a colour makes the lettered tile in that colour.
TEST(InstanceSheet, AnInstanceWithoutAnIconKeepsItsLetteredTile) {
    Dialog dialog(std::nullopt, true);
    auto made = instances::instance_new_dir("Survival", std::nullopt).value();
    ASSERT_FALSE(made.java);
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    auto chosen = [&](char const* id) {
        return dialog.window->window.find(id)->style.border_color != ui::Rgba{0, 0, 0, 0};
    };
    EXPECT_TRUE(dialog.shows("sheet-badge/monogram")) << "the header";
    auto own = dialog.window->window.find("sheet-badge/monogram")->style.background;
    ASSERT_TRUE(own);
    EXPECT_EQ(std::get<ui::Rgba>(*own), ui::Rgba::hex(monogram_colour(made.id), 1));
    auto beside = dialog.window->window.find("sheet-name-row/monogram")->bounds;
    EXPECT_LT(beside.origin.x + beside.size.width, dialog.window->window.find("field-9")->bounds.origin.x)
        << "the badge stands beside the name";
    EXPECT_TRUE(chosen("icon-auto"));
    dialog.window->click("icon-#22C55E");
    auto fill = dialog.window->window.find("sheet-badge/monogram")->style.background;
    ASSERT_TRUE(fill);
    EXPECT_EQ(std::get<ui::Rgba>(*fill), ui::Rgba::hex(0x22C55E, 1));
    dialog.window->click("icon-auto");
    EXPECT_EQ(std::get<ui::Rgba>(*dialog.window->window.find("sheet-badge/monogram")->style.background),
              ui::Rgba::hex(monogram_colour(made.id), 1));
}

// An iconless instance's badge: in the glass look its lettered tile, for a vanilla
// game too; in the blocks look its default mark, the grass mark for a vanilla game.
TEST(InstanceSheet, AnIconlessBadgeFollowsTheLook) {
    Dialog dialog(std::nullopt, false);
    auto varneth = instances::instance_new_dir("Survival", std::nullopt).value();
    auto vanilla = instances::create_instance_in_roots("Vanilla", "1.21.1").value();
    ASSERT_TRUE(vanilla.is_java());
    struct Case {
        instances::Instance const& made;
        bool glass;
        char const* shown;
        char const* mark_key;
    };
    Case const cases[] = {{varneth, true, "b/monogram", nullptr},
                          {vanilla, true, "b/monogram", nullptr},
                          {varneth, false, "b/mark", "mark:varneth@56"},
                          {vanilla, false, "b/mark", "mark:grass@56"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.made.name + (c.glass ? " glass" : " blocks"));
        std::optional<ui::testing::TestWindow> badge;
        dialog.launcher->update([&](Launcher& l) {
            l.shared.palette.glass = c.glass;
            l.caches.icon_images.clear();
            badge.emplace([&l, made = c.made](ui::Window&) { return ui::div().id("b").child(instance_badge(l.view_reads(), made, 56)); },
                          ui::Size{200, 200});
            // The first frame asks for the mark; it is drawn after it and shown by the next.
            launcher::fill_view_asks(*l.channels.view_asks, l.caches);
            badge->draw();
        });
        EXPECT_TRUE(badge->window.find(c.shown).has_value());
        if (c.mark_key) {
            EXPECT_TRUE(dialog.state().caches.icon_images.contains(c.mark_key));
        }
    }
}

// An instance's own icon.png stands in the sheet's badge and on the picture tile while
// the form keeps it; another icon chosen takes its place, and a new picture waits beside
// the kept one until one of them is clicked.
TEST(InstanceSheet, TheInstancesOwnPictureShowsWhileKept) {
    Dialog dialog(std::nullopt, true);
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    ASSERT_TRUE(write_instance_picture(made.folder, red_png(16, 16)));
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.shared.window_scale = 2;
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    auto chosen = [&](char const* id) {
        return dialog.window->window.find(id)->style.border_color != ui::Rgba{0, 0, 0, 0};
    };
    EXPECT_TRUE(dialog.shows("sheet-badge/picture"));
    EXPECT_TRUE(dialog.shows("icon-picture/own"));
    EXPECT_TRUE(chosen("icon-picture")) << "kept with no other icon, it is the one chosen";
    EXPECT_FALSE(chosen("icon-auto")) << "one tile is chosen, not two";
    EXPECT_TRUE(dialog.shows("instance-icons-later")) << "no prepared game, no textures";
    EXPECT_TRUE(dialog.state().caches.icon_images.at("picture:" + made.id + "@80")) << "the 40 px tile at scale 2";

    // Chosen already, a click on the picture asks for another one.
    auto asked = dialog.ops.choices.size();
    dialog.window->click("icon-picture");
    EXPECT_EQ(dialog.ops.choices.size(), asked + 1);

    dialog.window->click("icon-#22C55E");
    EXPECT_FALSE(dialog.shows("sheet-badge/picture"));
    EXPECT_FALSE(dialog.shows("icon-picture/own")) << "the picture goes with Save";

    // A new picture over a colour: shown, not chosen; its click brings the kept one back.
    dialog.launcher->update([&](Launcher& l) {
        l.instance_form.update([&](auto& form) { form->icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "#22C55E"}; });
        l.instance_form.update([&](auto& form) { form->picture = form_ns::picture::New{nullptr, std::make_shared<ui::ImageData>(ui::ImageData{
                                                                      ui::next_image_id(), 4, 4,
                                                                      std::vector<std::uint8_t>(64, 255)})}; });
    });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("icon-picture/chosen"));
    EXPECT_FALSE(chosen("icon-picture"));
    dialog.window->click("icon-picture");
    EXPECT_FALSE(dialog.form().icon);
    EXPECT_TRUE(std::holds_alternative<form_ns::picture::Keep>(dialog.form().picture));
    EXPECT_TRUE(dialog.shows("icon-picture/own"));

    // Without its file there is no picture tile and the automatic icon is chosen.
    dialog.launcher->update([&](Launcher& l) {
        l.caches.icon_images.clear();
        std::filesystem::remove(made.folder / "icon.png");
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    EXPECT_FALSE(dialog.shows("icon-picture"));
    EXPECT_FALSE(dialog.shows("sheet-badge/picture"));
    EXPECT_TRUE(chosen("icon-auto"));
    dialog.window->click("icon-logo-fabric");
    EXPECT_TRUE(chosen("icon-logo-fabric"));
    EXPECT_FALSE(dialog.shows("icon-picture")) << "the logo's picture is on its own tile";
    EXPECT_FALSE(chosen("icon-auto"));
}

// The glass look edits an instance in the sheet: its sections down the side (no Launch
// for a Varneth instance), Save dimmed until something changed, and the close button
// and the dimmed layer asking first when edits are unsaved.
TEST(InstanceSheet, SectionsSaveAndTheDiscardQuestion) {
    Dialog dialog(std::nullopt, true);
    auto varneth = instances::create_instance_with_version("Skyblock", std::nullopt, std::nullopt,
                                                           instances::Channel::Stable, std::nullopt)
                       .value();
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_launch_section; });
        open_instance_form(instances_parts(l), varneth);
    });
    dialog.window->draw();
    ASSERT_TRUE(dialog.shows("instance-sheet"));
    EXPECT_FALSE(dialog.shows("sheet-cat-Launch"));
    EXPECT_TRUE(dialog.shows("sheet-duplicate")) << "a stored Launch section shows General";
    EXPECT_NE(dialog.text().find("Varneth"), std::string::npos);
    EXPECT_FLOAT_EQ(dialog.window->window.find("instance-save")->style.opacity, 0.35f);

    // Nothing changed: close closes.
    dialog.window->click("sheet-close");
    EXPECT_FALSE(dialog.state().instance_form.read());

    dialog.launcher->update([&](Launcher& l) { open_instance_form(instances_parts(l), varneth); });
    dialog.set_field(line_edit::Field::InstanceGroup, "Friends");
    EXPECT_TRUE(dialog.shows("sheet-dot-General"));
    // The dot stands at the entry's right end, as the settings page's entries are laid out.
    auto entry = dialog.window->window.find("sheet-cat-General")->bounds;
    auto dot = dialog.window->window.find("sheet-dot-General")->bounds;
    EXPECT_NEAR(dot.origin.x + dot.size.width, entry.origin.x + entry.size.width - 12, 2);
    EXPECT_EQ(dialog.window->window.find("sheet-cat-General/label")->text, "General");
    EXPECT_FLOAT_EQ(dialog.window->window.find("instance-save")->style.opacity, 1.0f);
    // Escape in a field asks first, and a second Escape takes the question back.
    dialog.window->click("field-10");
    dialog.window->key("escape");
    EXPECT_TRUE(dialog.shows("discard-prompt"));
    dialog.window->key("escape");
    EXPECT_FALSE(dialog.shows("discard-prompt"));
    struct Case {
        char const* opener;
        char const* answer;
        bool stays;
    } const cases[] = {{"sheet-close", "discard-keep", true}, {"sheet-scrim", "discard-yes", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.opener);
        if (std::string_view(c.opener) == "sheet-scrim") {
            // A press on the dimmed layer beside the sheet.
            auto sheet = dialog.window->window.find("instance-sheet")->bounds;
            dialog.window->send(ui::MouseDownEvent{ui::MouseButton::Left, {sheet.origin.x - 6, sheet.origin.y + 10}, {}, 1});
        } else {
            dialog.window->click(c.opener);
        }
        ASSERT_TRUE(dialog.shows("discard-prompt"));
        EXPECT_NE(dialog.text().find("Not saved yet: General."), std::string::npos);
        dialog.window->click(c.answer);
        EXPECT_EQ(dialog.state().instance_form.read().has_value(), c.stays);
        EXPECT_FALSE(dialog.shows("discard-prompt"));
    }
}

TEST(InstanceSheet, AnotherInstancesLaunchSectionSaysToPickItOnHome) {
    Dialog dialog(std::nullopt, true);
    dialog.edit_selected_survival();
    dialog.launcher->update([](Launcher& l) { l.sheet.update([&](instance_form::SheetState& sheet) { sheet.sheet_section = k_launch_section; }); });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("instance-memory"));
    EXPECT_FALSE(dialog.shows("sheet-pick-note"));
    // Another instance selected on Home: this one's memory and window aren't set from here.
    dialog.launcher->update([](Launcher& l) { l.shared.settings.instance = std::string(instances::k_main_id); });
    dialog.window->draw();
    EXPECT_TRUE(dialog.shows("sheet-cat-Launch"));
    EXPECT_TRUE(dialog.shows("sheet-pick-note"));
    EXPECT_FALSE(dialog.shows("instance-memory"));
    EXPECT_FALSE(dialog.shows("sheet-java-and-window"));
}

}  // namespace
}  // namespace varneth::instances_page
