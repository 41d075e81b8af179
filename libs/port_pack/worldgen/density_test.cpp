// The pack scan, the y test, the density-function rewrite, named function files with
// their cell, and noise definitions.
#include "port_pack/worldgen/density.hpp"

#include <gtest/gtest.h>

#include "support/worldgen_json.hpp"

#include <cmath>

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// Parses the texts with J and files them by path. The map sorts by path, so the order in which a
// test lists its files has no effect, and emplace keeps the first of two equal paths.
std::map<std::string, Json> pack(std::initializer_list<std::pair<char const*, char const*>> files) {
    std::map<std::string, Json> out;
    for (auto const& [path, text] : files) out.emplace(path, J(text));
    return out;
}

// Ids of functions and biomes come from the path below the registry folder, cells from the noise
// settings, and the cells of a function from following names out of a router through further
// functions.
TEST(WorldgenScan, CellsFunctionsAndBiomes) {
    // Settings a and c share one cell. base and detail name each other, so the walk from the
    // router of a has to stop at a function it has seen. own is defined but named by no router,
    // and the file under tags has worldgen/biome in its path without being a biome.
    auto files = pack({
        {"data/m/worldgen/noise_settings/a.json",
         R"({"noise":{"size_horizontal":1,"size_vertical":2},"noise_router":{"x":"m:base","y":"minecraft:zero"}})"},
        {"data/m/worldgen/noise_settings/b.json", R"({"noise":{"size_horizontal":2,"size_vertical":1.0}})"},
        {"data/m/worldgen/noise_settings/c.json", R"({"noise":{"size_horizontal":1,"size_vertical":2}})"},
        {"data/m/worldgen/density_function/base.json", R"({"type":"add","argument1":"m:detail","argument2":1})"},
        {"data/m/worldgen/density_function/detail.json", R"({"type":"add","argument1":"m:base"})"},
        {"data/minecraft/worldgen/density_function/own.json", "1"},
        {"data/m/worldgen/biome/cave/deep.json", "{}"},
        {"data/m/tags/worldgen/biome/x.json", "{}"},
    });
    auto context = scan_worldgen(files);
    // A size stands for 4 blocks: 1 and 2 give {4, 8}, found twice and kept once. In b the
    // horizontal 2 gives 8, while the 1.0 is not read as the integer 1, which would give 4; the
    // height comes out as 8.
    EXPECT_EQ(context.all_cells, (std::set<CellSize>{{4, 8}, {8, 8}}));
    // base is named by the router of a, and detail by base; own and minecraft:zero get no entry.
    // The size is checked before the lookups below because operator[] would add an entry for a
    // missing key and change the count.
    EXPECT_EQ(context.cells_by_function.size(), 2u);
    EXPECT_EQ(context.cells_by_function["m:base"], (std::set<CellSize>{{4, 8}}));
    EXPECT_EQ(context.cells_by_function["m:detail"], (std::set<CellSize>{{4, 8}}));
    EXPECT_EQ(context.pack_biomes, (std::set<std::string>{"m:cave/deep"}));
    // Functions are listed whether or not a router reaches them, so own makes the third, though
    // its body is a bare number.
    EXPECT_EQ(context.pack_functions.size(), 3u);

    std::set<std::string> visited;
    // A name without a namespace is read as minecraft:, so own finds minecraft:own. The walk goes
    // into arrays and adds what it finds to the caller's set.
    collect_pack_functions(context.pack_functions, J(R"(["own"])"), visited);
    EXPECT_EQ(visited, (std::set<std::string>{"minecraft:own"}));
}

// Where a function can't be shown to be flat, the answer leans to true: an unknown name such as
// othermod:thing, a noise without y_scale, or a weird_scaled_sampler. A wrong true is the answer
// these rows prefer to a wrong false.
TEST(WorldgenScan, DependsOnY) {
    // a and b form a loop with no y in it, which has to end and come out false. continents gives a
    // built-in name the body y, and the pack's file wins over what is known of that name; erosion,
    // which the pack leaves alone, counts as flat.
    auto files = pack({
        {"data/m/worldgen/density_function/a.json", R"({"type":"add","argument1":"m:b","argument2":1})"},
        {"data/m/worldgen/density_function/b.json", R"({"type":"add","argument1":"m:a","argument2":2})"},
        {"data/minecraft/worldgen/density_function/overworld/continents.json", R"("minecraft:y")"},
    });
    auto context = scan_worldgen(files);
    // Several rows differ from a neighbour in one point. y_scale 0 is flat and 0.5 is not; a
    // shifted_noise with y_scale 0 still depends on y once its shift_y does; a spline depends on y
    // through the coordinate of a nested value as much as through its own.
    struct Case {
        char const* function;
        bool depends;
    } cases[] = {
        {R"("minecraft:y")", true},
        {R"("y")", true},
        {R"("zero")", false},
        {R"("minecraft:zero")", false},
        {R"("othermod:thing")", true},
        {R"("minecraft:overworld/continents")", true},
        {R"("m:a")", false},
        {R"({"type":"noise","y_scale":0})", false},
        {R"({"type":"noise","y_scale":0.5})", true},
        {R"({"type":"noise"})", true},
        {R"({"type":"shifted_noise","y_scale":0,"shift_x":{"type":"shift_a"},"shift_z":"minecraft:shift_z"})", false},
        {R"({"type":"shifted_noise","y_scale":0,"shift_y":"minecraft:y"})", true},
        {R"({"type":"cache_2d","argument":{"type":"shift_a"}})", false},
        {R"({"type":"interpolated","argument":{"type":"y_clamped_gradient"}})", true},
        {R"({"type":"spline","spline":{"coordinate":"minecraft:overworld/erosion","points":[{"value":1}]}})", false},
        {R"({"type":"spline","spline":{"coordinate":"minecraft:zero","points":[{"value":{"coordinate":"y"}}]}})", true},
        {R"({"type":"weird_scaled_sampler","noise":"minecraft:cave"})", true},
        {"3", false},
        {R"({"a":1,"b":2})", false},
    };
    for (auto const& c : cases) EXPECT_EQ(depends_on_y(context, J(c.function)), c.depends) << c.function;
}

TEST(WorldgenScan, ADeepDiamondIsTestedOncePerFunction) {
    // f0 names f1 twice, f1 names f2 twice, …: 2^40 paths, 40 functions.
    std::map<std::string, Json> files;
    // Both arguments name the next function, so each level doubles the paths. The last file
    // written here, f39, names f40, which has to be added as well: an unknown name would count as
    // depending on y and turn the answer to true.
    for (int i = 0; i < 40; ++i) {
        auto next = "m:f" + std::to_string(i + 1);
        files.emplace("data/m/worldgen/density_function/f" + std::to_string(i) + ".json",
                      Json::object({{"type", "add"}, {"argument1", next}, {"argument2", next}}));
    }
    // The leaf is flat on purpose. A leaf that depends on y could settle the answer on the first
    // way down, whereas false requires both arguments to be tested at every level, which can't
    // finish unless results are remembered.
    files.emplace("data/m/worldgen/density_function/f40.json", J(R"({"type":"shift_a"})"));
    auto context = scan_worldgen(files);
    EXPECT_FALSE(depends_on_y(context, J(R"("m:f0")")));
}

// A rewritten node is built from the fields its new type knows: the x beside add or invert is gone
// afterwards, and a missing argument2 becomes a null right. Types such as clamp and
// interval_select keep their spelling and fields while the functions inside them are rewritten.
TEST(DensityRewrite, Table) {
    DensityContext context;
    // The two sizes differ so that a swap would show in the interpolated row, which expects 8 for
    // cell_size_xz and 4 for cell_size_y.
    context.cell_xz = 8;
    context.cell_y = 4;
    // The two caches treat y differently. flat_cache around minecraft:y gets a slice at coordinate
    // 0, which takes y out of the input, while around minecraft:zero it needs none. cache_2d
    // around y gets no slice and leaves a note instead.
    struct Case {
        char const* before;
        // A y_clamped_gradient from 5 to 5 has no slope, so it becomes a step: from_value below
        // 5.0, to_value from there up. Two missing bounds count as equal too and put the step at
        // 0.0, whereas 5 and 5.0 are told apart and stay a gradient.
        char const* after;
        char const* note;  // the one note counted, or ""
    } cases[] = {
        {"2.5", "2.5", ""},
        {R"("minecraft:y")", R"("minecraft:y")", ""},
        {"[1]", "[1]", ""},
        {"null", "null", ""},
        {R"({"type":"constant","argument":2.5})", "2.5", ""},
        {R"({"type":"constant"})", "null", ""},
        {R"({"type":"add","argument1":1,"argument2":2,"x":3})",
         R"({"type":"minecraft:add","left":1,"right":2})", ""},
        {R"({"type":"minecraft:invert","argument":1,"x":2})", R"({"type":"minecraft:reciprocal","input":1})", ""},
        {R"({"type":"mymod:thing","a":1})", R"({"type":"mymod:thing","a":1})", "density function mymod:thing"},
        {R"({"type":"minecraft:wobble"})", R"({"type":"minecraft:wobble"})", "density function wobble"},
        {R"({"type":5})", R"({"type":5})", ""},
        {R"({"type":"shifted_noise","noise":"n","xz_scale":1,"y_scale":0,"shift_x":"a","shift_y":0.0,"shift_z":"b"})",
         R"({"type":"minecraft:noise","noise":"n","xz_scale":1,"y_scale":0,"shift_x":"a","shift_z":"b"})", ""},
        {R"({"type":"shifted_noise","noise":"n","shift_y":0.5})",
         R"({"type":"minecraft:noise","noise":"n","xz_scale":null,"y_scale":null,"shift_x":null,"shift_y":0.5,"shift_z":null})",
         ""},
        {R"({"type":"flat_cache","argument":"minecraft:y"})",
         R"({"type":"minecraft:cache","input":{"type":"minecraft:slice","axis":"y","coordinate":0,"input":"minecraft:y"}})",
         ""},
        {R"({"type":"flat_cache","argument":"minecraft:zero"})", R"({"type":"minecraft:cache","input":"minecraft:zero"})",
         ""},
        {R"({"type":"cache_2d","argument":"minecraft:y"})", R"({"type":"minecraft:cache","input":"minecraft:y"})",
         "density: cache_2d around a function of y"},
        {R"({"type":"interpolated","argument":1})",
         R"({"type":"minecraft:interpolated","cell_size_xz":8,"cell_size_y":4,"input":1})", ""},
        {R"({"type":"y_clamped_gradient","from_y":5,"to_y":5,"from_value":1,"to_value":-1})",
         R"({"type":"minecraft:range_choice","input":"minecraft:y","min_inclusive":-1000000.0,"max_exclusive":5.0,"when_in_range":1,"when_out_of_range":-1})",
         "density: y_clamped_gradient with from_y == to_y"},
        {R"({"type":"y_clamped_gradient","from_y":5,"to_y":5.0,"from_value":1,"to_value":-1})",
         R"({"type":"minecraft:gradient","axis":"y","from_coordinate":5,"to_coordinate":5.0,"from_value":1,"to_value":-1})",
         ""},
        {R"({"type":"clamp","input":{"type":"abs","argument":1},"min":0})",
         R"({"type":"clamp","input":{"type":"minecraft:abs","input":1},"min":0})", ""},
        {R"({"type":"end_islands","seed":1})", R"({"type":"minecraft:end_outer_islands"})", ""},
        {"true", "true", ""},
        {R"({"type":"add","argument1":1})", R"({"type":"minecraft:add","left":1,"right":null})", ""},
        {R"({"type":"noise","y_scale":1})", R"({"type":"noise","y_scale":1,"noise":null})", ""},
        {R"({"type":"shift_a","argument":"minecraft:offset","x":1})", R"({"type":"minecraft:shift_a","noise":"minecraft:offset"})",
         ""},
        {R"({"type":"beardifier","x":1})", R"({"type":"beardifier","x":1})", ""},
        {R"({"type":"minecraft:range_choice","input":{"type":"constant","argument":1},"min_inclusive":0,"when_in_range":{"type":"invert","argument":2}})",
         R"({"type":"minecraft:range_choice","input":1,"min_inclusive":0,"when_in_range":{"type":"minecraft:reciprocal","input":2}})",
         ""},
        {R"({"type":"interval_select","functions":[{"type":"cube","argument":1},3],"thresholds":[0]})",
         R"({"type":"interval_select","functions":[{"type":"minecraft:cube","input":1},3],"thresholds":[0]})", ""},
        {R"({"type":"y_clamped_gradient","from_value":1})",
         R"({"type":"minecraft:range_choice","input":"minecraft:y","min_inclusive":-1000000.0,"max_exclusive":0.0,"when_in_range":1,"when_out_of_range":null})",
         "density: y_clamped_gradient with from_y == to_y"},
        {R"({"type":"spline","spline":{"coordinate":"c","points":[{"location":0,"value":1},{"value":{"coordinate":{"type":"constant","argument":1},"points":[]}}]}})",
         R"({"type":"minecraft:spline","spline":{"coordinate":"c","points":[{"location":0,"value":1},{"value":{"coordinate":1,"points":[]}}]}})",
         ""},
    };
    for (auto const& c : cases) {
        UpgradeReport report;
        auto after = upgrade_density_function(context, J(c.before), report);
        // Compared as text, which tells 5 from 5.0; comparing the Json values would take the two
        // as equal.
        EXPECT_EQ(after.dump(), J(c.after).dump()) << c.before;
        // The keys of both maps are joined into one string, so a row fails on a second note as
        // well as on a missing one. How often a note was counted is not looked at here.
        std::string notes;
        for (auto const& [text, n] : report.caveats) notes += text;
        for (auto const& [text, n] : report.kept_types) notes += text;
        EXPECT_EQ(notes, c.note) << c.before;
    }
}

TEST(DensityRewrite, EachUnknownTypeCountsOnce) {
    DensityContext context;
    UpgradeReport report;
    upgrade_density_function(
        context, J(R"({"type":"add","argument1":{"type":"m:x"},"argument2":{"type":"mul","argument1":{"type":"m:x"},"argument2":{"type":"minecraft:m:x"}}})"),
        report);
    // One m:x stands under add and two under mul. The third is written minecraft:m:x and loses its
    // prefix before it is counted, so all three share one key.
    EXPECT_EQ(report.kept_types["density function m:x"], 3u);
}

// The sampler becomes the abs of an interval selection, with one branch for each stretch between
// thresholds: four thresholds make five branches.
TEST(DensityRewrite, WeirdScaledSampler) {
    DensityContext context;
    UpgradeReport report;
    auto after = upgrade_density_function(
        context, J(R"({"type":"weird_scaled_sampler","rarity_value_mapper":"type_2","noise":"n","input":1})"), report);
    auto const& select = after["input"];
    EXPECT_EQ(after["type"], "minecraft:abs");
    EXPECT_EQ(select["thresholds"].dump(), "[-0.75,-0.5,0.5,0.75]");
    std::vector<std::string> scales;
    // The noise is sampled at a scale that is the reciprocal of the factor on the right: 1 / 0.75
    // gives 1.3333333333333333, and 1 / 3.0 gives 0.3333333333333333. The pairs are joined as text
    // so that one comparison covers values and order.
    for (auto const& branch : select["functions"]) {
        EXPECT_EQ(branch["left"]["noise"], "n");
        scales.push_back(branch["left"]["xz_scale"].dump() + "/" + branch["right"].dump());
    }
    EXPECT_EQ(scales, (std::vector<std::string>{"2.0/0.5", "1.3333333333333333/0.75", "1.0/1.0", "0.5/2.0",
                                                "0.3333333333333333/3.0"}));
    // Without a rarity_value_mapper another table is used, with three thresholds and four
    // branches. The missing input doesn't stop the rewrite.
    auto first = upgrade_density_function(context, J(R"({"type":"weird_scaled_sampler","noise":"n"})"), report);
    EXPECT_EQ(first["input"]["thresholds"].size(), 3u);
    EXPECT_EQ(first["input"]["functions"].size(), 4u);
}

// A function reached by settings takes the first of their cells in set order, so {4, 4} goes
// before {4, 8} although it is listed second. One that no settings reach takes the pack's cell if
// there is exactly one, and {4, 8} if there are none or several.
TEST(DensityRewrite, NamedFunctionsTakeTheCellOfTheirSettings) {
    auto interpolated = R"({"type":"interpolated","argument":1})";
    struct Case {
        std::vector<CellSize> cells;  // of the settings reaching the function
        std::vector<CellSize> all;    // of every settings of the pack
        char const* function;
        CellSize cell;
        // Expected when the settings reaching the function disagree and its body holds an
        // interpolated node. The body 1 writes no cell size, so the same disagreement leaves no
        // note.
        bool caveat;
    } cases[] = {
        {{{4, 8}}, {{4, 8}}, interpolated, {4, 8}, false},
        {{{4, 8}, {8, 4}}, {{4, 8}, {8, 4}}, interpolated, {4, 8}, true},
        {{{4, 8}, {8, 4}}, {{4, 8}, {8, 4}}, "1", {4, 8}, false},
        {{{4, 8}, {4, 4}}, {{4, 8}, {4, 4}}, interpolated, {4, 4}, true},
        {{}, {{8, 16}}, interpolated, {8, 16}, false},
        {{}, {}, interpolated, {4, 8}, false},
        {{}, {{8, 16}, {4, 4}}, interpolated, {4, 8}, false},
    };
    for (auto const& c : cases) {
        DensityContext context;
        // With no cells the function is left out of the map altogether, as the scan leaves out one
        // that no router reaches, instead of being entered with an empty set.
        if (!c.cells.empty()) context.cells_by_function["m:f"] = {c.cells.begin(), c.cells.end()};
        context.all_cells = {c.all.begin(), c.all.end()};
        UpgradeReport report;
        upgrade_named_density_function(context, "m:f", J(c.function), report);
        // The upgrade writes the chosen cell into the context, where it stays after the call. Each
        // row therefore starts with a new context.
        EXPECT_EQ(CellSize(context.cell_xz, context.cell_y), c.cell) << c.function;
        EXPECT_EQ(report.caveats.size(), c.caveat ? 1u : 0u);
    }
}

// Amplitudes that are all zero leave no base_amplitude to write. An empty list, or one without a
// number, falls back to octave 0 with a single zero modifier. A firstOctave of -7.0 or a missing
// amplitudes list leaves the definition as it is without a note, while a negative amplitude leaves
// it with one.
TEST(NoiseUpgrade, Table) {
    struct Case {
        char const* before;
        char const* after;  // with base_amplitude shown to three places
        bool note;
    } cases[] = {
        {R"({"firstOctave":-7,"amplitudes":[1.0]})", R"({"base_amplitude":0.955,"base_octave":-7})", false},
        {R"({"firstOctave":-7,"amplitudes":[1.0,1.0]})",
         R"({"base_amplitude":0.949,"base_octave":-7,"octave_count":2})", false},
        {R"({"firstOctave":-7,"amplitudes":[0,0]})",
         R"({"base_octave":-7,"octave_count":2,"amplitude_modifiers":[0.0,0.0]})", false},
        {R"({"firstOctave":-3,"amplitudes":[0,0,5,0]})",
         R"({"base_amplitude":0.955,"base_octave":-3,"octave_count":4,"amplitude_modifiers":[0.0,0.0,5.0,0.0]})",
         false},
        {R"({"firstOctave":-8,"amplitudes":["a"],"x":1})", R"({"base_octave":0,"amplitude_modifiers":[0.0]})", false},
        {R"({"firstOctave":-8,"amplitudes":[]})", R"({"base_octave":0,"amplitude_modifiers":[0.0]})", false},
        {R"({"firstOctave":-7,"amplitudes":[1.0,-1.0]})", R"({"firstOctave":-7,"amplitudes":[1.0,-1.0]})", true},
        {R"({"firstOctave":-7.0,"amplitudes":[1.0]})", R"({"firstOctave":-7.0,"amplitudes":[1.0]})", false},
        {R"({"firstOctave":-7})", R"({"firstOctave":-7})", false},
    };
    // Takes a copy, so the upgraded value itself is not rounded. Dividing the rounded thousands by
    // 1000 gives the same double as the literal in the table, 955 / 1000 for 0.955, which makes
    // the texts equal. Definitions without a base_amplitude pass through.
    auto rounded = [](Json value) {
        if (value.contains("base_amplitude")) {
            value["base_amplitude"] = std::round(value["base_amplitude"].get<double>() * 1000) / 1000;
        }
        return value.dump();
    };
    for (auto const& c : cases) {
        UpgradeReport report;
        EXPECT_EQ(rounded(upgrade_noise(J(c.before), report)), J(c.after).dump()) << c.before;
        EXPECT_EQ(report.caveats.size(), c.note ? 1u : 0u) << c.before;
    }
    std::vector<double> two{2.0, 2.0};
    std::vector<double> ones{1.0, 1.0};
    // Doubling all amplitudes leaves the base amplitude as it was, so it depends on their
    // proportions and not on their size.
    EXPECT_NEAR(noise_base_amplitude(two), noise_base_amplitude(ones), 1e-12);

    UpgradeReport report;
    // 32 octaves are the most that are rewritten. The same definition with one more comes back
    // unchanged, and as both calls share the report, the count of 1 shows that the first left no
    // note.
    Json many = Json::object({{"firstOctave", -7}, {"amplitudes", std::vector<double>(32, 1.0)}});
    EXPECT_TRUE(upgrade_noise(many, report).contains("base_octave"));
    many["amplitudes"].push_back(1.0);
    EXPECT_EQ(upgrade_noise(many, report), many);
    EXPECT_EQ(report.caveats["noise: more than 32 octaves or negative amplitudes (left as they are)"], 1u);
    // A noise given by name instead of by definition is passed through.
    EXPECT_EQ(upgrade_noise_value(J(R"("minecraft:cave")"), report), "minecraft:cave");
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
