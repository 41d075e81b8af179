#include "support/both_looks.hpp"
// The pictures of the content tabs' rows and tiles, decoded off the UI thread and drawn
// in both looks, and the rows' picture-left, actions-right line.
#include "window/home/instance_tabs/instance_tabs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/window/instance_tabs_fixture.hpp"

namespace varneth::instance_tabs {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class TabPiecesLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, TabPiecesLooks, testing::k_both_looks, testing::look_name);

// The top-left corner the picture under `id` is cut to, by its own corners or by the
// clip drawn right round it.
float picture_corner(Tabs& tabs, std::string_view id) {
    auto const& frame = tabs.frame->draw();
    auto element = tabs.frame->window.find(id);
    if (!element) return -1;
    auto middle = ui::center(element->bounds);
    float clip_corner = 0;
    for (auto const& primitive : frame.primitives) {
        if (auto const* clip = std::get_if<ui::PushClip>(&primitive); clip && clip->bounds.contains(middle)) {
            clip_corner = clip->corners.top_left;
        }
        if (auto const* image = std::get_if<ui::Image>(&primitive); image && image->data && image->bounds.contains(middle)) {
            return std::max(image->corners.top_left, clip_corner);
        }
    }
    return -1;
}

std::string base64(std::string_view bytes) {
    static constexpr char k_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += k_digits[(n >> shift) & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= std::uint8_t(bytes[i + 1]) << 8;
        out += k_digits[(n >> 18) & 63];
        out += k_digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? k_digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A frame only asks for the pictures it draws: nothing is decoded while it builds; after
// it, the asked ones are decoded on workers, three at a time, each once, and the next
// frame draws them. A file that is no picture is drawn as none.
TEST(InstanceTabs, APictureAFrameAskedForIsDecodedAfterItAndDrawnByTheNext) {
    testing::TempRoot root;
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i) files.push_back(root.write("pictures/" + std::to_string(i) + ".png", png_of(16, 16)));
    auto broken = root.write("pictures/broken.png", "no picture");
    tab_state::TabsState state;
    TabsAnswers answers;
    auto frame = [&] {
        PictureAsks asks;
        std::vector<picture_store::Picture> drawn;
        for (auto const& file : files) drawn.push_back(file_picture(state, asks, file, 16));
        drawn.push_back(file_picture(state, asks, broken, 16));
        EXPECT_EQ(asks.asks.size(), files.size() + 1);
        start_asked_pictures(state, Answers(answers.channel), std::move(asks));
        return drawn;
    };
    auto first = frame();
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](auto const& picture) { return !picture; }));
    EXPECT_EQ(state.tab_pictures.size(), 0u) << "the frame itself decodes nothing";
    auto pending = std::count_if(files.begin(), files.end(), [&](auto const& file) { return state.tab_pictures.pending({file.string(), 16}); });
    EXPECT_EQ(pending, 3) << "three decodings at once";
    ASSERT_TRUE(answers.settle(state, [&] {
        frame();
        return state.tab_pictures.size() == files.size() + 1;
    }));
    auto last = frame();
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(last[i]) << files[i];
    EXPECT_FALSE(last.back()) << "a file that is no picture is drawn as none";
    EXPECT_EQ(state.tab_pictures.size(), files.size() + 1) << "each picture is decoded once";
}

// A world's icon.png, a pack's pack.png, a server's icon and a screenshot are decoded
// off the UI thread and drawn in their rows and tiles, in both looks.
TEST_P(TabPiecesLooks, WorldPackServerAndScreenshotPicturesAreDrawn) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Worlds);
    tabs.root.write(tabs.game / "saves/first/icon.png", png_of(64, 64));
    tabs.root.write(tabs.game / "resourcepacks/Crisp/pack.png", png_of(32, 32));
    tabs.root.write(tabs.game / "screenshots/a.PNG", png_of(320, 180));
    auto pictured = server("Pictured", "127.0.0.3:9");
    pictured.insert_or_assign(u"icon", NbtValue(core::nbt_string_from_text(base64(png_of(64, 64)))));
    ASSERT_TRUE(server_list::save_server_list({pictured, server("Lobby", "127.0.0.1:9")}, tabs.game));
    // The first frame read the lists before these files were there: read them again.
    ASSERT_TRUE(tabs.read_all());
    tabs.launcher->update([](launcher::Launcher& l) {
        l.tabs.update([&](tab_state::TabsState& t) { t.worlds.loaded = t.packs.loaded = t.saved_servers.loaded = t.screenshots.screenshots_loaded = false; });
    });
    ASSERT_TRUE(tabs.read_all());
    struct Case {
        glass_ui::HomeTab tab;
        std::string pictured, plain;
    };
    for (auto const& [tab, pictured, plain] : std::vector<Case>{{glass_ui::HomeTab::Worlds, "world-icon-first", "world-icon-second"},
                                                                {glass_ui::HomeTab::Multiplayer, "server-icon-0", "server-icon-1"},
                                                                {glass_ui::HomeTab::Packs, "pack-icon-resource-Crisp", ""},
                                                                {glass_ui::HomeTab::Screenshots, glass ? "screenshot-thumb-0" : "screenshot-0", ""}}) {
        SCOPED_TRACE(pictured);
        tabs.launcher->update([tab](launcher::Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.home_tab = tab; }); });
        EXPECT_TRUE(tabs.settle([&] { return drawn_in<ui::Image>(tabs, pictured); }));
        if (!plain.empty()) {
            EXPECT_TRUE(tabs.shows_id(plain));
            EXPECT_FALSE(drawn_in<ui::Image>(tabs, plain));
            EXPECT_TRUE(drawn_in<ui::Icon>(tabs, plain)) << "a row without a picture shows its placeholder icon";
        }
        // The glass leading tile rounds its picture's corners, 9 px at 36 px.
        if (glass && tab != glass_ui::HomeTab::Screenshots) { EXPECT_FLOAT_EQ(picture_corner(tabs, pictured), 9.0f); }
    }
    EXPECT_TRUE(tabs.missing_icons.empty()) << *tabs.missing_icons.begin();
    EXPECT_GE(tabs.tab().tab_pictures.size(), 4u);
    // The glass thumbnail is made at its tile's size and shape: the whole shot,
    // neither enlarged nor cut to a strip. The blocks tile, 196 x 110.25 px, asks for
    // its shape at 360 px by the scale in steps of 256: 512 x 288 at scale 1.
    auto tile = tabs.frame->window.find(glass ? "screenshot-thumb-0" : "screenshot-0");
    ASSERT_TRUE(tile);
    EXPECT_NEAR(tile->bounds.size.width / tile->bounds.size.height, 16.0f / 9.0f, 0.02f);
    if (!glass) { EXPECT_FLOAT_EQ(tile->bounds.size.width, 196.0f); }
    bool sized = false;
    for (auto const& primitive : tabs.frame->draw().primitives) {
        auto const* image = std::get_if<ui::Image>(&primitive);
        if (!image || !image->data || !image->bounds.contains(ui::center(tile->bounds))) continue;
        auto width = glass ? std::uint32_t(std::lround(tile->bounds.size.width)) : 512u;
        auto height = glass ? std::uint32_t(std::lround(tile->bounds.size.height)) : 288u;
        sized = image->data->width == width && image->data->height == height;
    }
    EXPECT_TRUE(sized);
    if (!glass) return;
    // Blurred for others to see, the tile shows the shot's soft backdrop.
    tabs.frame->click("shots-privacy");
    EXPECT_TRUE(tabs.settle([&] {
        for (auto const& primitive : tabs.frame->draw().primitives) {
            auto const* image = std::get_if<ui::Image>(&primitive);
            if (image && image->data && image->bounds.contains(ui::center(tile->bounds)) &&
                image->data->format == ui::PixelFormat::BgraPremultiplied)
                return image->data->width == 288 && image->data->height == 162;
        }
        return false;
    }));
}

// A row of worlds, saved servers and packs is one line in both looks: its picture at
// the left, vertically centred, the texts beside it and the actions at the right end.
TEST_P(TabPiecesLooks, RowsHoldThePictureLeftTheActionsRightOnOneLine) {
    bool glass = GetParam();
    Tabs tabs(glass, glass_ui::HomeTab::Worlds);
    // A world with a picture gives the glass rows their picture slot.
    ASSERT_TRUE(tabs.read_all());
    tabs.root.write(tabs.game / "saves/first/icon.png", "png");
    // So does a server with a picture.
    auto pictured = server("Pictured", "127.0.0.3:9");
    pictured.insert_or_assign(u"icon", NbtValue(core::nbt_string_from_text(base64(png_of(64, 64)))));
    ASSERT_TRUE(server_list::save_server_list({pictured, server("Lobby", "127.0.0.1:9")}, tabs.game));
    tabs.launcher->update([](launcher::Launcher& l) { l.tabs.update([&](tab_state::TabsState& t) { t.worlds.loaded = t.saved_servers.loaded = false; }); });
    ASSERT_TRUE(tabs.read_all());
    struct Case {
        glass_ui::HomeTab tab;
        std::string row, picture, action;
    };
    Case const cases[] = {
        {glass_ui::HomeTab::Worlds, "world-first", "world-icon-first", glass ? "world-first-more" : "world-folder-0"},
        {glass_ui::HomeTab::Multiplayer, "server-0", "server-icon-0", glass ? "server-0-delete" : "server-delete-0"},
        {glass_ui::HomeTab::Packs, "pack-resource-Crisp", "pack-icon-resource-Crisp", glass ? "pack-resource-Crisp-remove" : "pack-remove-resource-0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.row);
        tabs.launcher->update([&](launcher::Launcher& l) { l.home_page.update([&](auto& home_state) { home_state.home_tab = c.tab; }); });
        tabs.frame->draw();
        // The glass world row shows "More" while the pointer is on it.
        tabs.hover(c.row);
        auto row = tabs.frame->window.find(c.row);
        auto picture = tabs.frame->window.find(c.picture);
        auto action = tabs.frame->window.find(c.action);
        ASSERT_TRUE(row && picture && action);
        auto const& r = row->bounds;
        auto const& p = picture->bounds;
        auto const& a = action->bounds;
        // The picture opens the row, inside its padding, centred on its height.
        EXPECT_GE(p.origin.x, r.origin.x + 8);
        EXPECT_LE(p.origin.x, r.origin.x + 20);
        EXPECT_NEAR(p.origin.y + p.size.height / 2, r.origin.y + r.size.height / 2, 1);
        // One line: the row is the picture's height and its padding, no band above.
        EXPECT_LE(r.size.height, p.size.height + 28);
        EXPECT_GE(p.origin.y, r.origin.y + 8);
        // The actions close the row at its right end, on the same line.
        EXPECT_GT(a.origin.x, r.origin.x + r.size.width / 2);
        // The glass entry's padding is 12 px at the sides, the blocks row's 14.
        float const padding = testing::EachLook<float>{.glass = 12, .blocks = 14}.in(glass);
        EXPECT_LE(a.origin.x + a.size.width, r.origin.x + r.size.width - padding + 0.5f);
        EXPECT_GE(a.origin.y, r.origin.y);
        EXPECT_LE(a.origin.y + a.size.height, r.origin.y + r.size.height);
    }
}

}  // namespace
}  // namespace varneth::instance_tabs
