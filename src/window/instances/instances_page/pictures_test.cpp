// The instance pictures: a chosen file checked then shrunk, icons grown by whole pixels,
// icon.png replaced whole or trashed, and a chosen picture saved by the dialog.
#include "window/instances/instances_page/instances_page.hpp"

#include <gtest/gtest.h>

#include "support/window/instance_dialog_fixture.hpp"

namespace varneth::instances_page {
namespace {

// Checks the path a picture takes from a chosen file to an instance's icon.png, and from its bytes
// to the pixels drawn. The first tests call the reading and scaling functions directly, and
// another calls the writing function on a bare folder under a temporary root. Two tests go through
// a dialog instead: one measures the image the badge draws, the other clicks from the file choice
// to Save and decodes what landed on disk. The dialog tests refill the launcher's instance list
// before opening the form, because the instance was made behind its back.
TEST(InstancePictures, AChosenFileIsCheckedThenShrunk) {
    testing::TempRoot root;
    auto big = root.write("big.png", "x");
    // Growing the one-byte file to 70 MiB makes it too big without the test writing that much
    // data.
    std::filesystem::resize_file(big, 70ull << 20);
    auto text = root.write("notes.png", "just some words");
    auto wide = root.write("wide.png", red_png(300, 150));
    auto small = root.write("small.png", red_png(16, 16));
    struct Case {
        std::filesystem::path path;
        std::string error;
        std::uint32_t width = 0, height = 0;
    };
    // An empty error marks a case that must succeed. The longer side is brought down to 128 with
    // the shape kept, so 300 x 150 becomes 128 x 64, while 16 x 16 is already small enough and
    // isn't enlarged.
    for (auto const& c : {Case{big, big.string() + ": too big, or unreadable"},
                          Case{text, "That file isn't a picture the launcher can read (PNG, JPEG, GIF, WebP)."},
                          Case{wide, "", 128, 64}, Case{small, "", 16, 16}}) {
        SCOPED_TRACE(c.path.filename().string());
        auto read = read_chosen_picture(c.path);
        if (!c.error.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        // The preview and the encoded bytes are checked apart: one is for showing, the other is
        // what gets stored, and both have to be shrunk.
        EXPECT_EQ(read->preview->width, c.width);
        EXPECT_EQ(read->preview->height, c.height);
        auto stored = ui::image::decode(*read->png, 0).value();
        EXPECT_EQ(stored.width, c.width) << "what Save writes is the shrunk picture";
    }
    // A file that isn't there is refused in the same words, not the system's.
    auto gone = read_chosen_picture(root.path() / "gone.png");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), (root.path() / "gone.png").string() + ": too big, or unreadable");
}

// Pictures drawn as icons: shrunk to fit when larger, then grown by whole pixels.
TEST(InstancePictures, IconsGrowByWholePixelsAndShrinkToFit) {
    struct Case {
        char const* name;
        std::string bytes;
        float size, scale;
        std::uint32_t width, height;
    };
    // The box in screen pixels is size times scale. At 28 and scale 2 it is 56, which holds 16
    // three whole times, so the icon is 48 and not 56. A larger picture is shrunk by its longer
    // side, 1000 to 40, which takes 500 to 20.
    Case const cases[] = {
        {"16 px at 28 px on a scale-2 screen", red_png(16, 16), 28, 2, 48, 48},
        {"1000 x 500 at 40 px", red_png(1000, 500), 40, 1, 40, 20},
        {"as large as the box", red_png(40, 40), 40, 1, 40, 40},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = instance_icon_image(std::span(reinterpret_cast<std::uint8_t const*>(c.bytes.data()), c.bytes.size()),
                                         c.size, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
    // Bytes that are no picture give no image at all.
    std::string junk = "just some words";
    EXPECT_FALSE(instance_icon_image(std::span(reinterpret_cast<std::uint8_t const*>(junk.data()), junk.size()), 28, 1));
}

// An instance's own picture keeps its shape in its badge: drawn at its own pixels,
// centred, never stretched to the square.
TEST(InstancePictures, ABadgeDrawsItsPictureAtItsOwnSize) {
    Dialog dialog(std::nullopt, true);
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    // The fixture's write takes a path below its root, so the instance's absolute folder is made
    // relative first.
    dialog.root.write(made.folder.lexically_relative(dialog.root.path()) / "icon.png", red_png(300, 150));
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    auto const& frame = dialog.window->draw();
    auto box = dialog.window->window.find("sheet-name-row/picture").value().bounds;
    EXPECT_EQ(box.size, (ui::Size{56, 56}));
    std::optional<ui::Bounds> drawn;
    // The badge's image is recognised by having pixel data and its centre inside the box; with
    // several matches the last one drawn counts.
    for (auto const& primitive : frame.primitives) {
        if (auto const* image = std::get_if<ui::Image>(&primitive); image && image->data && box.contains(ui::center(image->bounds))) {
            drawn = image->bounds;
        }
    }
    ASSERT_TRUE(drawn);
    // 300 x 150 fitted to a width of 56 is 28 high, and the 28 left over are split evenly, 14
    // above and 14 below.
    EXPECT_EQ(drawn->size, (ui::Size{56, 28}));
    EXPECT_EQ(drawn->origin.y - box.origin.y, 14);
}

TEST(InstancePictures, IconPngIsReplacedWholeOrTrashed) {
    testing::TempRoot root;
    // Sends removed pictures to a trash inside the temporary root, where the test can look for
    // them.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // The folder isn't made here, so the first calls also cover an instance folder that doesn't
    // exist yet.
    auto folder = root.path() / "survival";
    EXPECT_TRUE(write_instance_picture(folder, std::nullopt)) << "nothing to remove is no failure";
    ASSERT_TRUE(write_instance_picture(folder, std::string_view("png")));
    EXPECT_EQ(base::read_whole_file(folder / "icon.png").value(), "png");
    EXPECT_FALSE(std::filesystem::exists(folder / "icon.png.part"));
    ASSERT_TRUE(write_instance_picture(folder, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(folder / "icon.png"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "icon.png"));

    // A part file left by a killed launcher doesn't stand in the way of the next save.
    root.write("survival/icon.png.part", "half");
    ASSERT_TRUE(write_instance_picture(folder, std::string_view("png2")));
    EXPECT_EQ(base::read_whole_file(folder / "icon.png").value(), "png2");
    EXPECT_FALSE(std::filesystem::exists(folder / "icon.png.part"));
    // Frees the name, so that the next step can make a folder called icon.png.
    std::filesystem::remove(folder / "icon.png");

    // A name that can't be replaced fails and leaves no part file behind.
    root.write("survival/icon.png/keep", "x");
    EXPECT_FALSE(write_instance_picture(folder, std::string_view("png")));
    EXPECT_FALSE(std::filesystem::exists(folder / "icon.png.part"));
}

TEST(InstanceDialog, AChosenPictureIsSavedAsIconPng) {
    Dialog dialog;
    auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
    auto png = dialog.root.write("pick.png", red_png(256, 256));
    // Stands in for the player's answer to the file choice that the click below opens.
    dialog.ops.chosen = std::vector<std::filesystem::path>{png};
    dialog.launcher->update([&](Launcher& l) {
        l.shared.instances = instances::all_instances();
        open_instance_form(instances_parts(l), made);
    });
    dialog.window->draw();
    dialog.window->click("instance-picture");
    EXPECT_EQ(dialog.ops.choices.back().accept_label, "Choose");
    // The picture arrives after the click has returned, so the form is polled until it holds a new
    // one.
    dialog.drain_until([](Launcher const& l) {
        return std::holds_alternative<form_ns::picture::New>(l.instance_form.read()->picture);
    });
    EXPECT_EQ(unsaved_sentence(form_reads(dialog.state())), "Not saved yet: General.");
    dialog.window->click("instance-save");
    // A save that succeeds with nothing left unsaved closes the form, so its absence means
    // icon.png has been written.
    dialog.drain_until([](Launcher const& l) { return !l.instance_form.read(); });
    auto stored = base::read_whole_file(made.folder / "icon.png").value();
    auto picture = ui::image::decode(std::span(reinterpret_cast<std::uint8_t const*>(stored.data()), stored.size()), 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 128u);
}

}  // namespace
}  // namespace varneth::instances_page
