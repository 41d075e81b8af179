#include "window/chrome/frame/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "game/versions/prepared_data.hpp"
#include "game/versions/installed_versions.hpp"
#include "support/both_looks.hpp"
#include "support/launcher_page.hpp"
#include "support/test_frame.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/frame_links.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/kit/shell/shell.hpp"

namespace varneth::frame {
namespace {

// The tests that hold in both looks: each runs once in the glass look and once in the blocks look.
class SideListStatusLooks : public testing::LookTest {};
INSTANTIATE_TEST_SUITE_P(BothLooks, SideListStatusLooks, testing::k_both_looks, testing::look_name);

using launcher::Launcher;
using Handle = ui::WeakEntity<Launcher>;
using launcher_render::chrome_link;
using launcher_render::chrome_reads;

TEST(Shell, SelectedControlsStandOnTheirPlateAndTheChipAlwaysDoes) {
    auto palette = palette::build_palette(settings::Settings{}, palette::WindowAppearance::Dark);
    palette.glass = false;
    palette.border.alpha = 0.8f;
    ui::testing::TestWindow frame(
        [&](ui::Window&) {
            return ui::div().flex_col()
                .child(shell::bar("side-instance-a", true, palette))
                .child(shell::bar("side-instance-b", false, palette))
                .child(shell::nav_button("small", "plus", 24, false, palette))
                .child(shell::nav_button("odd", "plus", 25, true, palette))
                .child(shell::chip("account", palette));
        },
        {400, 400});
    EXPECT_FALSE(frame.window.find("side-instance-b/selected-plate"));
    // The painted quads inside a plate's box, by their place and colour.
    auto const& list = frame.draw();
    auto painted = [&](std::string_view id) {
        auto plate = frame.window.find(id);
        EXPECT_TRUE(plate) << id;
        std::vector<std::pair<ui::Bounds, ui::Rgba>> quads;
        if (!plate) return quads;
        auto box = plate->bounds;
        for (auto const& p : list.primitives) {
            auto const* quad = std::get_if<ui::Quad>(&p);
            auto const* fill = quad ? std::get_if<ui::Rgba>(&quad->background) : nullptr;
            auto const& b = quad ? quad->bounds : ui::Bounds{};
            if (fill && b.origin.x >= box.origin.x && b.origin.y >= box.origin.y &&
                b.origin.x + b.size.width <= box.origin.x + box.size.width &&
                b.origin.y + b.size.height <= box.origin.y + box.size.height) {
                quads.emplace_back(b, *fill);
            }
        }
        return quads;
    };
    // With steps of 0 px a plate is the face over the whole box and a 1 px edge around
    // it, as a bordered box would be: the edge 0.8 × 1.5 held at full on a selected row,
    // the palette's own on the chip.
    struct Case {
        std::string_view id;
        ui::Rgba face, edge;
    } const cases[] = {
        {"side-instance-a/selected-plate", palette.control_fill().rgba(), ui::Rgba::hex(palette.edge().rgb, 1.0f)},
        {"odd/selected-plate", palette.control_fill().rgba(), ui::Rgba::hex(palette.edge().rgb, 1.0f)},
        {"account/chip-plate", palette.panel_fill().rgba(), palette.edge().rgba()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto box = frame.window.find(c.id)->bounds;
        auto quads = painted(c.id);
        ASSERT_EQ(quads.size(), 5u);
        auto close = [](ui::Rgba a, ui::Rgba b) {
            return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f && std::abs(a.b - b.b) < 0.01f &&
                   std::abs(a.a - b.a) < 0.003f;
        };
        EXPECT_EQ(quads[0].first, box);
        EXPECT_TRUE(close(quads[0].second, c.face));
        float edge_area = 0;
        for (std::size_t i = 1; i < quads.size(); ++i) {
            EXPECT_TRUE(close(quads[i].second, c.edge)) << i;
            EXPECT_TRUE(quads[i].first.size.width == 1 || quads[i].first.size.height == 1) << i;
            edge_area += quads[i].first.size.width * quads[i].first.size.height;
        }
        // Every pixel of the rim is painted once.
        EXPECT_FLOAT_EQ(edge_area, 2 * box.size.width + 2 * box.size.height - 4);
    }
    EXPECT_EQ(frame.window.find("small/icon")->bounds.size.width, 12);
    EXPECT_EQ(frame.window.find("odd/icon")->bounds.size.width, 13);
    EXPECT_EQ(frame.window.find("account")->bounds.size.height, 40);
}

// An unselected row lights up with a plate in half the control fill whose layer fades,
// and goes dark again 150 ms after the pointer left.
TEST(Shell, HoverPlateIsHalfTheControlFillAndItsLayerFades) {
    scenery::set_motion_setting(false);
    glass_ui::clear_hover_record();
    auto palette = palette::build_palette(settings::Settings{}, palette::WindowAppearance::Dark);
    palette.glass = false;
    ui::testing::TestWindow frame(
        [&](ui::Window&) { return ui::div().flex_col().child(shell::bar("side-instance-b", false, palette)); }, {400, 200});
    // The hover layer inside the row, whichever fade it is in.
    auto layer = [&]() -> std::optional<ui::ElementInfo> {
        auto record = glass_ui::hover_record();
        auto origin = glass_ui::transition_origin(frame.clock.now());
        for (auto const& [slot, suffix] : {std::pair{record.entered, "in"}, std::pair{record.left, "out"}}) {
            if (!slot) continue;
            auto id = glass_ui::transition_id("side-instance-b", origin, suffix, slot->at).to_string();
            if (auto found = frame.window.find("side-instance-b/" + id)) return found;
        }
        return std::nullopt;
    };
    frame.send(ui::MouseMoveEvent{frame.middle("side-instance-b"), std::nullopt, {}});
    frame.clock.advance(std::chrono::milliseconds(150));
    auto const& list = frame.draw();
    auto shown = layer();
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(shown->style.opacity, 1);
    auto fill = palette.control_fill();
    auto face = ui::Rgba::hex(fill.rgb, std::round(fill.alpha * 0.5f * 255) / 255);
    bool painted = false;
    for (auto const& p : list.primitives) {
        auto const* quad = std::get_if<ui::Quad>(&p);
        auto const* colour = quad ? std::get_if<ui::Rgba>(&quad->background) : nullptr;
        if (colour && quad->bounds == shown->bounds) painted = painted || std::abs(colour->a - face.a) < 0.003f;
    }
    EXPECT_TRUE(painted);

    frame.send(ui::MouseMoveEvent{{390, 190}, std::nullopt, {}});
    frame.draw();
    ASSERT_TRUE(layer());
    EXPECT_FLOAT_EQ(layer()->style.opacity, 1);  // the fade-out starts from full
    frame.clock.advance(std::chrono::milliseconds(150));
    frame.draw();
    EXPECT_FALSE(layer());
    glass_ui::clear_hover_record();
    scenery::set_motion_setting(std::nullopt);
}

TEST(Badge, ColourTextsAndTheColourOfAnId) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> colour;
    } const cases[] = {{"#ff8800", 0xFF8800},  {"##FF8800", 0xFF8800}, {"#+ff8800", 0xFF8800},
                       {"#12345678", 0x12345678}, {"#", std::nullopt},  {"#-12", std::nullopt},
                       {"#12g4", std::nullopt}, {"#123456789", std::nullopt}, {"#+", std::nullopt}};
    for (auto const& c : cases) EXPECT_EQ(parse_colour(c.text), c.colour) << c.text;
    EXPECT_EQ(*parse_colour("#12345678") & 0xFFFFFFu, 0x345678u);
    // The hash walks the bytes: h = h × 31 + b, the low three bits pick the colour.
    EXPECT_EQ(monogram_colour(""), 0x6B4BFFu);
    EXPECT_EQ(monogram_colour("a"), 0x3B82F6u);  // 97 & 7 = 1
    EXPECT_EQ(monogram_colour("survival"), monogram_colour("survival"));
}

// Without an icon of its own a modded game's badge is its loader's logo, a plain one the
// grass mark and the default instance Varneth's mark; a colour the user chose still
// makes the lettered tile.
// The drawing of `entry`'s badge at 38 px over a launcher of its own.
ui::DisplayList badge_drawing(Instance const& entry) {
    launcher::LauncherContext context;
    context.start_workers = false;
    auto entity = launcher::create_launcher(context);
    ui::testing::TestWindow window([&](ui::Window&) {
        return entity.update([&](Launcher& l) { return instance_badge(l.view_reads(), entry, 38); });
    }, {100, 100});
    // The first frame asks for the pictures; they are drawn after it and shown by the next.
    entity.update([](Launcher& l) { launcher::fill_view_asks(*l.channels.view_asks, l.caches); });
    return window.draw();
}

TEST(Badge, AModdedGameWithoutAnIconShowsItsLoadersLogo) {
    Instance entry;
    entry.id = "modded";
    entry.name = "Modded";
    entry.kind = instances::InstanceKind::Folder;
    auto quilt = instances::Loader{instances::LoaderKind::Quilt, "1"};
    struct Case {
        char const* name;
        std::optional<instances::InstanceIcon> icon;
        std::optional<instances::Loader> loader;
        bool logo;
        bool home = false;
    } const cases[] = {
        {"no icon", std::nullopt, quilt, true},
        {"a colour", instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "#ff8800"}, quilt, false},
        {"no loader: its lettered tile", std::nullopt, std::nullopt, false},
        {"no loader, a colour", instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, "#ff8800"}, std::nullopt, false},
        {"the default instance: Varneth's mark", std::nullopt, std::nullopt, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        entry.icon = c.icon;
        entry.kind = c.home ? instances::InstanceKind::Main : instances::InstanceKind::Folder;
        entry.java.reset();
        if (!c.home) entry.java = instances::JavaGame{.minecraft = "1.21.1", .loader = c.loader};
        auto frame = badge_drawing(entry);
        auto images = std::ranges::count_if(frame.primitives, [](ui::Primitive const& p) {
            auto const* image = std::get_if<ui::Image>(&p);
            return image && image->data && image->data->width == 38;
        });
        EXPECT_EQ(images, c.logo ? 1 : 0);
    }
}

// A colour text that doesn't read leaves the tile in the accent colour.
TEST(Badge, AnUnreadableColourKeepsTheAccent) {
    launcher::LauncherContext context;
    context.start_workers = false;
    auto accent = launcher::create_launcher(context).read().shared.palette.accent_set.accent & 0xFFFFFFu;
    for (char const* text : {"#zz12", "#", "#-12"}) {
        SCOPED_TRACE(text);
        Instance entry;
        entry.id = "odd";
        entry.name = "Odd";
        entry.kind = instances::InstanceKind::Folder;
        entry.icon = instances::InstanceIcon{instances::InstanceIcon::Kind::Colour, text};
        auto frame = badge_drawing(entry);
        auto tiles = std::ranges::count_if(frame.primitives, [&](ui::Primitive const& p) {
            auto const* quad = std::get_if<ui::Quad>(&p);
            auto const* fill = quad ? std::get_if<ui::Rgba>(&quad->background) : nullptr;
            return fill && *fill == ui::Rgba::hex(accent, 1) && quad->bounds.size.width == 38;
        });
        EXPECT_EQ(tiles, 1);
    }
}

TEST(Heads, AFaceIsDrawnOncePerSizeAndScale) {
    launcher::HeadCache cache;
    EXPECT_FALSE(account_face(cache, "player", 26, 1));  // no head asked for yet
    heads::Head face{};
    face.fill(0xFF);
    cache["player"].head = face;
    auto small = account_face(cache, "player", 26, 1);
    auto large = account_face(cache, "player", 30, 1);
    ASSERT_TRUE(small && large);
    EXPECT_NE(small, large);
    EXPECT_EQ(small->width, 26u);
    EXPECT_EQ(account_face(cache, "player", 26, 1), small);
    // Another screen's scale draws it again; going back finds the first drawing.
    auto sharp = account_face(cache, "player", 26, 2);
    EXPECT_EQ(sharp->width, 52u);
    EXPECT_EQ(account_face(cache, "player", 26, 1), small);
    EXPECT_FALSE(account_face(cache, std::nullopt, 26, 1));
}

// The grass mark is drawn once per device size, after the frame that asked for it: 20 px
// at a scale of 1.5 is 30 device pixels, and going back to the first scale finds the
// first drawing.
TEST(Heads, TheGrassMarkIsDrawnOncePerDeviceSize) {
    launcher::LauncherContext context;
    context.start_workers = false;
    auto entity = launcher::create_launcher(context);
    auto& l = entity.update([](Launcher& state) -> Launcher& { return state; });
    // A mark not drawn yet is asked for and drawn after the frame.
    auto drawn = [&] {
        EXPECT_FALSE(instances_page::builtin_mark(l.view_reads(), "grass", 20));
        launcher::fill_view_asks(*l.channels.view_asks, l.caches);
        return instances_page::builtin_mark(l.view_reads(), "grass", 20);
    };
    l.shared.window_scale = 1;
    auto plain = drawn();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 20u);
    l.shared.window_scale = 1.5f;
    auto sharp = drawn();
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->width, 30u);
    EXPECT_EQ(instances_page::builtin_mark(l.view_reads(), "grass", 20), sharp);
    l.shared.window_scale = 1;
    EXPECT_EQ(instances_page::builtin_mark(l.view_reads(), "grass", 20), plain);
}

TEST(Rail, MoreBelowFollowsTheScrollOnceLaidOutAndTheEstimateBefore) {
    // Scrolled down, the offset is negative: 300 − 297 = 3 shows the pill, 300 − 298 = 2 not.
    EXPECT_TRUE(more_below(300, -297, {0, 380}));
    EXPECT_FALSE(more_below(300, -298, {0, 380}));
    // Before layout: the rows' height against the room the rail leaves them.
    EXPECT_FALSE(more_below(0, 0, {364, 380}));
    EXPECT_TRUE(more_below(0, 0, {416, 380}));
    // The rail's pieces besides its rows: 24 px of padding, "Add instance" and two gaps
    // (86 px), and the bottom group: 4 + two hairlines of 9 + Discord 46 + three links
    // of 42 + Settings 42 + the version's 20, and seven gaps of 2 px.
    EXPECT_FLOAT_EQ(rail_furniture(3, true), 86 + 4 + 18 + 46 + 126 + 42 + 20 + 14);
    EXPECT_FLOAT_EQ(rail_furniture(0, false), 86 + 4 + 18 + 42 + 20 + 6);
}

TEST(Rail, ExpansionFollowsTheRailCurveAndSettlesExactly) {
    // The test runs without VARNETH_LAUNCHER_RAIL_OPEN: the rail opens only on demand.
    ASSERT_FALSE(rail_open_setting());
    ui::testing::TestWindow frame([](ui::Window&) { return ui::div(); });
    auto& window = frame.window;
    auto step = [&](RailExpansion& rail, int ms, bool force_open = false) {
        frame.clock.advance(std::chrono::milliseconds(ms));
        frame.draw();
        return rail_expansion(rail, window, force_open);
    };

    RailExpansion rail;
    EXPECT_EQ(step(rail, 0), 0.0f);
    EXPECT_EQ(step(rail, 500), 0.0f);
    EXPECT_FALSE(window.needs_frame());

    // The pointer comes in: 0 to 1 over 320 ms, overshooting on the way.
    rail.hovered = true;
    EXPECT_EQ(step(rail, 0), 0.0f);
    EXPECT_TRUE(window.needs_frame());
    float highest = 0;
    for (int ms = 0; ms < 300; ms += 20) highest = std::max(highest, step(rail, 20));
    EXPECT_GT(highest, 1.01f);
    EXPECT_LT(highest, 1.03f);
    EXPECT_EQ(step(rail, 20), 1.0f);
    EXPECT_FALSE(rail.started_at);
    frame.draw();
    EXPECT_FALSE(window.needs_frame());

    // A row menu over an open rail starts nothing new.
    EXPECT_EQ(rail_expansion(rail, window, true), 1.0f);
    EXPECT_FALSE(rail.started_at);

    // Leaving half-way: back to 0 from where it stood, dipping below it once.
    RailExpansion leaving;
    leaving.hovered = true;
    step(leaving, 0);
    float reached = step(leaving, 160);
    leaving.hovered = false;
    EXPECT_EQ(step(leaving, 0), reached);
    float lowest = reached;
    for (int ms = 0; ms < 300; ms += 20) lowest = std::min(lowest, step(leaving, 20));
    EXPECT_LT(lowest, 0.0f);
    EXPECT_GT(lowest, -0.03f * reached);
    EXPECT_EQ(step(leaving, 20), 0.0f);

    // Reduced motion: the value jumps, and a running animation ends on the next call.
    RailExpansion still;
    still.hovered = true;
    step(still, 0);
    EXPECT_GT(step(still, 100), 0.0f);
    window.set_reduced_motion(true);
    EXPECT_EQ(rail_expansion(still, window, false), 1.0f);
    EXPECT_FALSE(still.started_at);
    still.hovered = false;
    EXPECT_EQ(rail_expansion(still, window, false), 0.0f);
}

// The side lists' measured rows belong to the entries they were measured for: another
// entry, another group, or headings shown or hidden on the rail make another shape, and
// a list of another shape forgets its rows.
TEST(SideList, AListOfAnotherShapeForgetsItsMeasuredRows) {
    auto entry = [](std::string id, std::optional<std::string> group) {
        Instance made;
        made.id = std::move(id);
        made.group = std::move(group);
        return made;
    };
    std::vector<Instance> const base{entry("a", "Worlds"), entry("b", std::nullopt)};
    struct Case {
        char const* name;
        std::vector<Instance> entries;
        bool open;
        bool same;
    } const cases[] = {
        {"the same list", base, true, true},
        {"the rail closed: no headings", base, false, false},
        {"another entry", {entry("a", "Worlds"), entry("c", std::nullopt)}, true, false},
        {"another group", {entry("a", "Builds"), entry("b", std::nullopt)}, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(side_list_shape(c.entries, c.open) == side_list_shape(base, true), c.same);
        EXPECT_EQ(side_bar_shape(c.entries) == side_bar_shape(base), c.same || !c.open);
        ChromeState chrome;
        follow_list_shape(chrome.side_list_rows, chrome.side_list_shape, side_list_shape(base, true));
        chrome.side_list_rows.cell().heights = std::vector<float>{56, 56};
        follow_list_shape(chrome.side_list_rows, chrome.side_list_shape, side_list_shape(c.entries, c.open));
        EXPECT_EQ(chrome.side_list_rows.cell().heights.empty(), !c.same);
        EXPECT_EQ(chrome.side_list_shape, side_list_shape(c.entries, c.open));
    }
}

TEST(SideBar, GroupHeadingsFollowRunsNotNames) {
    auto entries = [](std::vector<std::optional<std::string>> groups) {
        std::vector<Instance> out;
        for (auto const& g : groups) {
            Instance entry;
            entry.group = g;
            out.push_back(entry);
        }
        return out;
    };
    using Headings = std::vector<std::optional<std::string>>;
    EXPECT_EQ(blocks_group_headings(entries({"a", "a", std::nullopt, "a", "b"})),
              (Headings{"a", std::nullopt, std::nullopt, "a", "b"}));
    EXPECT_EQ(blocks_group_headings(entries({"a", "b", "a"})), (Headings{"a", "b", "a"}));
}

// On the open rail a name cut short tells its whole self on hover once its slot has
// been measured; a name that fits gets no tooltip.
TEST(SideListStatus, ACutNameOnTheOpenRailTellsItselfOnHover) {
    std::string const long_name = "The longest survival world anyone ever named on this computer";
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "fits");
        testing::LauncherPage page(true, {"v0.3.0"},
                                   testing::LauncherPage::RenderInWindow([](Launcher& l, Handle const&, ui::Window& window) {
                                       launcher_render::prepare_chrome(l, window);
                                       return ui::div().w(260).flex_col().children(side_list(l.chrome.read(), chrome_reads(l), true, 1, chrome_link(l), &window));
                                   }));
        std::string name = cut ? long_name : "Sky";
        page.set([&](Launcher& l) { l.shared.instances.front().name = name; });
        page.frame->draw();
        auto id = "side-instance-" + page.state().shared.instances.front().id;
        page.frame->send(ui::MouseMoveEvent{page.frame->middle(id), std::nullopt, {}});
        page.frame->clock.advance(std::chrono::seconds(1));
        auto shown = ui::testing::drawn_text(page.frame->draw());
        std::string last_word = cut ? "computer" : "Sky";
        EXPECT_EQ(ui::testing::times_in(shown, last_word), 1u) << shown;
    }
}

// An instance that plays a prepared native build names the build by the version it
// was made from, in the rail's side list and in the blocks side bar alike.
TEST_P(SideListStatusLooks, ANativeBuildIsNamedByItsBase) {
    bool glass = GetParam();
    struct Case {
        char const* base;
        std::string shown;
    };
    Case const cases[] = {
        {"nightly-2026-10-12", "Native build \u00B7 Nightly 10-12"},
        {"0123456789abcdef0123456789ABCDEF01234567", "Native build \u00B7 012345678\u2026"},
        {"v0.3.0", "Native build \u00B7 v0.3.0"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base);
        // Each build its own tag: a build's base is remembered for the process.
        std::string build = std::string("native-side-") + (glass ? "glass-" : "blocks-") + std::to_string(n++);
        testing::LauncherPage page(glass, {"v0.3.0", build},
                                   testing::LauncherPage::RenderInWindow(
                                       [glass](Launcher& l, Handle const&, ui::Window& window) {
                                           launcher_render::prepare_chrome(l, window);
                                           if (!glass) return title_and_side_bar(l.chrome.read(), chrome_reads(l), chrome_link(l), window);
                                           return ui::div().children(side_list(l.chrome.read(), chrome_reads(l), true, 1, chrome_link(l)));
                                       }));
        page.root.write(versions::version_dir(build) / "native-mods.json",
                        "{\"base\":\"" + std::string(c.base) + "\",\"varneth\":\"" + std::string(40, 'b') +
                            "\",\"target\":\"client\",\"left_out\":[]}");
        page.root.write(versions::version_client_dir(build) / "varneth-resources.json", "{}");
        versions::forget_prepared_status();
        page.set([&](Launcher& l) {
            ASSERT_FALSE(l.shared.instances.empty());
            l.shared.instances[0].version = build;
            l.shared.installed_versions = {"v0.3.0", build};
        });
        EXPECT_EQ(row_status(chrome_reads(page.state()), page.state().shared.instances[0], glass).text, c.shown);
        EXPECT_TRUE(page.shows("Native build")) << ui::testing::drawn_text(page.frame->draw());
    }
}

// The blocks side bar names a developer build by its commit and says whether it is
// ready; the glass rail keeps its short lines.
TEST(SideListStatus, TheBlocksSideBarNamesADeveloperBuild) {
    std::string const build = "developer-side";
    std::string const revision(40, 'c');
    testing::LauncherPage page(false, {"v0.3.0", build},
                               testing::LauncherPage::RenderInWindow([](Launcher& l, Handle const&, ui::Window& window) {
                                   launcher_render::prepare_chrome(l, window);
                                   return title_and_side_bar(l.chrome.read(), chrome_reads(l), chrome_link(l), window);
                               }));
    page.root.write(versions::version_dir(build) / "developer.json", "{\"revision\":\"" + revision + "\"}");
    page.set([&](Launcher& l) {
        ASSERT_FALSE(l.shared.instances.empty());
        l.shared.instances[0].version = build;
        l.shared.installed_versions = {"v0.3.0", build};
    });
    std::string label = "Local unsigned developer build \u00B7 " + revision + " \u00B7 " + build + " \u00B7 ";
    versions::forget_prepared_status();
    EXPECT_EQ(row_status(chrome_reads(page.state()), page.state().shared.instances[0], false).text, label + "Needs preparing");
    page.root.write(versions::version_client_dir(build) / "varneth-resources.json", "{}");
    versions::forget_prepared_status();
    EXPECT_EQ(row_status(chrome_reads(page.state()), page.state().shared.instances[0], false).text, label + "Ready");
    EXPECT_EQ(row_status(chrome_reads(page.state()), page.state().shared.instances[0], true).text, "Ready \u00B7 " + build);
}

// The chrome's two menus over where the window is alone: a press opens, the next closes,
// opening one closes nothing of the other's record, and the press that has just closed
// a menu from outside does not open it again.
TEST(SideList, TheMenusToggleAndIgnoreThePressThatClosedThem) {
    ui::Point const at{40, 12};
    auto chrome = ChromeEntity::make();
    launcher::Navigation nav;
    toggle_row_menu(nav, chrome, "survival", at);
    ASSERT_TRUE(chrome.read().row_menu);
    EXPECT_EQ(chrome.read().row_menu->id, "survival");
    toggle_row_menu(nav, chrome, "creative", at);
    EXPECT_EQ(chrome.read().row_menu->id, "creative");
    toggle_row_menu(nav, chrome, "creative", std::nullopt);
    EXPECT_FALSE(chrome.read().row_menu);
    // Closed from outside at `at`: the press at the same place is that press, once.
    nav.menu_dismiss = std::pair(std::string("row-menu"), at);
    toggle_row_menu(nav, chrome, "creative", at);
    EXPECT_FALSE(chrome.read().row_menu);
    toggle_row_menu(nav, chrome, "creative", at);
    EXPECT_TRUE(chrome.read().row_menu);

    EXPECT_TRUE(toggle_account_menu(nav, at));
    EXPECT_EQ(nav.open_menu, "account-menu");
    EXPECT_FALSE(toggle_account_menu(nav, at));
    EXPECT_FALSE(nav.open_menu);
    nav.menu_dismiss = std::pair(std::string("account-menu"), at);
    EXPECT_FALSE(toggle_account_menu(nav, at));
    EXPECT_FALSE(nav.open_menu);
    // Another menu's dismissal is no reason to stay shut; a keyboard press has no place.
    nav.menu_dismiss = std::pair(std::string("row-menu"), at);
    EXPECT_TRUE(toggle_account_menu(nav, at));
    EXPECT_FALSE(toggle_account_menu(nav, std::nullopt));
}

// The edition switch's choice: the edition's most recently played game instance, one
// never played last, ties to the earlier entry, and packs never.
TEST(SideList, TheEditionSwitchChoosesTheLatestPlayedGameOfThatEdition) {
    auto made = [](std::string id, bool java, std::optional<int> played,
                   instances::InstanceKind kind = instances::InstanceKind::Folder) {
        Instance entry;
        entry.id = std::move(id);
        entry.kind = kind;
        if (java) entry.java = instances::JavaGame{.minecraft = "1.21.1"};
        if (played) entry.last_played = std::chrono::system_clock::time_point{std::chrono::seconds(*played)};
        return entry;
    };
    std::vector<Instance> const entries{made("never", false, std::nullopt), made("old", false, 10), made("new", false, 30),
                                        made("tie", false, 30), made("port:pack", false, 99, instances::InstanceKind::Port),
                                        made("java-a", true, std::nullopt), made("java-b", true, std::nullopt)};
    ASSERT_TRUE(latest_of_edition(entries, false));
    EXPECT_EQ(latest_of_edition(entries, false)->id, "new");
    ASSERT_TRUE(latest_of_edition(entries, true));
    EXPECT_EQ(latest_of_edition(entries, true)->id, "java-a");
    EXPECT_FALSE(latest_of_edition({made("only", false, 5)}, true));
}

// A server chosen from the side list leaves the previous server's delete confirmation
// and its port error behind; choosing the same server again keeps them.
TEST(SideBar, ChoosingAnotherServerLeavesTheOldServersConfirmationAndError) {
    testing::LauncherPage page(true, {"v0.3.0"}, testing::LauncherPage::Render([](Launcher&, Handle const&) {
                                   return ui::div();
                               }));
    page.launcher->update([](Launcher& l) {
        l.servers.update([](servers_page::ServersPage& servers) {
            servers.selected_server = "/srv/a";
            servers.delete_confirm_open = true;
        });
        l.text_fields.update([](line_edit::TextFields& fields) {
            fields.invalid_field = line_edit::Field::ServerPort;
            fields.invalid_message = "Use a number from 1024 to 65535 (25565 is Minecraft's own).";
        });
        launcher_render::open_server_row(l, "/srv/a");
        EXPECT_TRUE(l.servers.read().delete_confirm_open);
        EXPECT_EQ(l.text_fields.read().invalid_field, line_edit::Field::ServerPort);
        launcher_render::open_server_row(l, "/srv/b");
        EXPECT_FALSE(l.servers.read().delete_confirm_open);
        EXPECT_NE(l.text_fields.read().invalid_field, line_edit::Field::ServerPort);
        EXPECT_EQ(l.servers.read().selected_server, "/srv/b");
    });
}

}  // namespace
}  // namespace varneth::frame
