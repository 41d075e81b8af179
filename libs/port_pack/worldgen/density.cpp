/*
 * Rewrites a pack's density functions and noises, JSON in and JSON out. scan_worldgen comes first
 * and fills a DensityContext with the pack's functions and the cells of the noise settings that
 * reach them. upgrade_density_function then picks a rewrite by type, calling itself for nested
 * functions and upgrade_noise_value for noises. For cache_2d and flat_cache it asks depends_on_y,
 * which follows references through YTest and remembers answers in the context.
 * upgrade_named_density_function puts a cell in the context before rewriting, and interpolated
 * nodes at any depth read it from there. Caveats and kept types gather in the report passed along.
 */
#include "port_pack/worldgen/density.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace varneth::port_pack::worldgen {

using json_tree::as_i64;
using json_tree::field_or_null;
using json_tree::member;
using json_tree::plain_type;

namespace {

constexpr std::string_view k_cache_2d_caveat = "density: cache_2d around a function of y";
constexpr std::string_view k_flat_gradient_caveat = "density: y_clamped_gradient with from_y == to_y";
constexpr std::string_view k_shared_cell_caveat =
    "density: an interpolated function shared by noise settings with different cells";
constexpr std::string_view k_noise_caveat = "noise: more than 32 octaves or negative amplitudes (left as they are)";

// The game's own functions that do not change with y, when the pack does not define
// them itself.
constexpr std::array<std::string_view, 13> k_flat_builtins{
    "minecraft:zero",
    "minecraft:shift_x",
    "minecraft:shift_z",
    "minecraft:overworld/continents",
    "minecraft:overworld/erosion",
    "minecraft:overworld/ridges",
    "minecraft:overworld/ridges_folded",
    "minecraft:overworld/offset",
    "minecraft:overworld/factor",
    "minecraft:overworld/jaggedness",
    "minecraft:overworld_large_biomes/continents",
    "minecraft:overworld_large_biomes/erosion",
    "minecraft:end/sloped_cheese",
};

bool is_zero(Json const& value) { return value.is_number() && value.get<double>() == 0.0; }

// The y test of one outside call: the references on the current path, and the answer
// of every named function already tested.
struct YTest {
    // Held by reference and const, yet its y_answers is mutable and gets written during a test, so
    // tests that share a context must not run at the same time.
    DensityContext const& context;
    std::set<std::string> visiting;
    std::map<std::string, bool> known;
    // How many references were cut because they closed a cycle.
    std::size_t cuts = 0;

    bool function(Json const& value);
    bool reference(std::string const& text);
    bool spline_depends_on_y(Json const& value);
    bool points_depend_on_y(Json const& value);
    bool fields(Json const& object);
};

bool YTest::reference(std::string const& text) {
    auto id = qualify_id(text);
    // Answered before the pack lookup, so a pack function stored under this id is not consulted.
    if (id == "minecraft:y") return true;
    auto defined = context.pack_functions.find(id);
    if (defined == context.pack_functions.end()) {
        return std::ranges::find(k_flat_builtins, id) == k_flat_builtins.end();
    }
    // The id is still being tested further up the path. Answering false adds nothing to the
    // result, since the outer test goes on with its other fields, and it ends the recursion.
    if (visiting.contains(id)) {
        ++cuts;
        return false;
    }
    if (auto found = known.find(id); found != known.end()) return found->second;
    if (auto found = context.y_answers.find(id); found != context.y_answers.end()) return found->second;
    auto cuts_before = cuts;
    visiting.insert(id);
    bool answer = function(*defined->second);
    visiting.erase(id);
    // Within this call even an answer that met a cut is reused; without that, a function inside a
    // cycle would be walked again from each place that names it.
    known.emplace(id, answer);
    // A cut makes an answer depend on where the test began. Say a is the sum of b and minecraft:y,
    // with b read first, and b is the abs of a. Starting at a, b meets the cut and answers false;
    // starting at b, a finds minecraft:y and b answers true. The counter has moved in such a case,
    // so the answer stays out of the shared map.
    if (cuts == cuts_before) context.y_answers.emplace(id, answer);
    return answer;
}

// The general case for types without a rule of their own: one field that depends on y is enough.
// Strings are taken as references and numbers answer false. Arrays are opened one level deep,
// which covers lists of functions.
bool YTest::fields(Json const& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The type name is a string too, and would be looked up as a function id; an unknown id
        // answers true, so the whole object would wrongly count as changing with y.
        if (it.key() == "type") continue;
        if (it.value().is_array()) {
            for (auto const& element : it.value()) {
                if (function(element)) return true;
            }
        } else if (function(it.value())) {
            return true;
        }
    }
    return false;
}

bool YTest::function(Json const& value) {
    if (value.is_string()) return reference(value.get<std::string>());
    if (!value.is_object()) return false;
    auto type = plain_type(value);
    if (!type) return fields(value);
    if (*type == "shift" || *type == "beardifier" || *type == "old_blended_noise" || *type == "y_clamped_gradient") {
        return true;
    }
    // flat_cache answers false without a look at its argument, in step with the rewrite, which
    // pins an argument that changes with y to height 0.
    if (*type == "shift_a" || *type == "shift_b" || *type == "constant" || *type == "flat_cache" ||
        *type == "end_islands" || *type == "blend_alpha" || *type == "blend_offset" || *type == "find_top_surface") {
        return false;
    }
    if (*type == "noise") {
        auto const* scale = member(value, "y_scale");
        // A literal 0 stops y from reaching the noise. A missing y_scale, or one that is not a
        // number, counts as depending on y.
        return !(scale && is_zero(*scale));
    }
    if (*type == "shifted_noise") {
        auto const* scale = member(value, "y_scale");
        // With y_scale at 0 the noise can still change with y through its shifts, so those are
        // tested as functions of their own.
        if (!(scale && is_zero(*scale))) return true;
        for (auto key : {"shift_x", "shift_y", "shift_z"}) {
            if (auto const* shift = member(value, key); shift && function(*shift)) return true;
        }
        return false;
    }
    if (*type == "spline") {
        auto const* spline_value = member(value, "spline");
        return spline_value && spline_depends_on_y(*spline_value);
    }
    return fields(value);
}

bool YTest::spline_depends_on_y(Json const& value) {
    if (!value.is_object()) return false;
    if (auto const* coordinate = member(value, "coordinate"); coordinate && function(*coordinate)) return true;
    auto const* list = member(value, "points");
    return list && list->is_array() && points_depend_on_y(*list);
}

bool YTest::points_depend_on_y(Json const& list) {
    for (auto const& point : list) {
        auto const* nested = member(point, "value");
        // A value that is no object is a constant height of the curve. An object is a nested
        // spline, tested by its coordinate and its own points in turn.
        if (!nested || !nested->is_object()) continue;
        if (auto const* coordinate = member(*nested, "coordinate"); coordinate && function(*coordinate)) return true;
        if (auto const* inner = member(*nested, "points"); inner && inner->is_array() && points_depend_on_y(*inner)) return true;
    }
    return false;
}

Json typed(std::string_view name) {
    Json object = Json::object();
    object["type"] = "minecraft:" + std::string(name);
    return object;
}

Json up(DensityContext const& context, Json const& source, std::string_view key, UpgradeReport& report) {
    return upgrade_density_function(context, field_or_null(source, key), report);
}

Json noise_up(Json const& source, std::string_view key, UpgradeReport& report) {
    return upgrade_noise_value(field_or_null(source, key), report);
}

// The output name is a separate parameter because it may differ from the source type: invert comes
// out as reciprocal.
Json wrap_as_input(DensityContext const& context, Json const& source, UpgradeReport& report, std::string_view name) {
    Json out = typed(name);
    out["input"] = up(context, source, "argument", report);
    return out;
}

// With both ends at one height the gradient has no slope and becomes a step. For from_y and to_y
// of 64, a y of 63 lies inside the range and gives from_value, while 64 is excluded and gives
// to_value. Equal ends that are not numbers put the step at 0.
Json flat_gradient_step(Json const& source, Json const& from_y, UpgradeReport& report) {
    note_caveat(report, k_flat_gradient_caveat);
    Json out = typed("range_choice");
    out["input"] = "minecraft:y";
    out["min_inclusive"] = -1000000.0;
    out["max_exclusive"] = from_y.is_number() ? from_y.get<double>() : 0.0;
    out["when_in_range"] = field_or_null(source, "from_value");
    out["when_out_of_range"] = field_or_null(source, "to_value");
    return out;
}

// Turns the sampler into the abs of an interval_select over scaled noises. Each threshold list
// must stay one shorter than its scale list, as n thresholds part the input into n + 1 intervals:
// 3 with 4, or 4 with 5. A mapper that is missing or is not "type_2" takes the first pair.
Json weird_scaled_sampler(DensityContext const& context, Json const& source, UpgradeReport& report) {
    static constexpr std::array<double, 3> k_thresholds_1{-0.5, 0.0, 0.5};
    static constexpr std::array<double, 4> k_scales_1{0.75, 1.0, 1.5, 2.0};
    static constexpr std::array<double, 4> k_thresholds_2{-0.75, -0.5, 0.5, 0.75};
    static constexpr std::array<double, 5> k_scales_2{0.5, 0.75, 1.0, 2.0, 3.0};
    auto const* mapper = member(source, "rarity_value_mapper");
    bool second = mapper && mapper->is_string() && mapper->get<std::string>() == "type_2";
    std::span<double const> thresholds = second ? std::span<double const>(k_thresholds_2) : k_thresholds_1;
    std::span<double const> scales = second ? std::span<double const>(k_scales_2) : k_scales_1;
    // Rewritten once and copied into the branches, so a caveat about this noise is raised by a
    // single call rather than one per branch.
    auto noise = noise_up(source, "noise", report);
    Json select = typed("interval_select");
    select["input"] = up(context, source, "input", report);
    select["thresholds"] = Json(std::vector<double>(thresholds.begin(), thresholds.end()));
    Json functions = Json::array();
    for (auto& branch : rarity_branches(scales, noise)) functions.push_back(std::move(branch));
    select["functions"] = std::move(functions);
    Json out = typed("abs");
    out["input"] = std::move(select);
    return out;
}

// For types whose layout stays the same: starts from a full copy, so bounds, thresholds and other
// plain fields survive, and replaces the nested functions. The key list is shared by several
// types; a key the source lacks is not added.
Json edited_in_place(DensityContext const& context, Json const& source, UpgradeReport& report) {
    Json out = source;
    for (auto key : {"input", "when_in_range", "when_out_of_range", "density", "upper_bound"}) {
        if (auto const* field = member(source, key)) out[key] = upgrade_density_function(context, *field, report);
    }
    if (auto const* list = member(source, "functions"); list && list->is_array()) {
        Json rewritten = Json::array();
        for (auto const& element : *list) rewritten.push_back(upgrade_density_function(context, element, report));
        out["functions"] = std::move(rewritten);
    }
    return out;
}

}  // namespace

CellSize cell_of_noise(Json const& noise) {
    CellSize cell = k_default_cell;
    if (auto const* across = member(noise, "size_horizontal")) {
        // The product is taken unsigned, so a huge size wraps around instead of overflowing a
        // signed integer, which would be undefined. A size of 1 gives 4 blocks. Each axis falls
        // back to its default on its own.
        if (auto units = as_i64(*across)) cell.first = static_cast<std::int64_t>(static_cast<std::uint64_t>(*units) * 4u);
    }
    if (auto const* high = member(noise, "size_vertical")) {
        if (auto units = as_i64(*high)) cell.second = static_cast<std::int64_t>(static_cast<std::uint64_t>(*units) * 4u);
    }
    return cell;
}

// Adds to visited the id of each pack function reachable from the value. Any string that matches a
// pack function id counts, whatever field it stands in. An id already in visited is not walked
// again, so a caller that wants the full reach starts with an empty set.
void collect_pack_functions(std::map<std::string, Json const*> const& pack_functions, Json const& value,
                            std::set<std::string>& visited) {
    if (value.is_string()) {
        auto id = qualify_id(value.get_ref<std::string const&>());
        auto found = pack_functions.find(id);
        // The id goes in before its function is walked; that order is what ends the recursion when
        // functions refer to each other in a cycle.
        if (found != pack_functions.end() && visited.insert(id).second) {
            collect_pack_functions(pack_functions, *found->second, visited);
        }
    } else if (value.is_structured()) {
        for (auto const& element : value) collect_pack_functions(pack_functions, element, visited);
    }
}

namespace {

// The part of the scan one noise settings file gives (its cell, and the pack functions
// its router reaches); the context's pack functions must all be in place.
void scan_noise_settings(DensityContext& context, Json const& settings) {
    auto cell = cell_of_noise(field_or_null(settings, "noise"));
    // Recorded even when the file has no router or reaches no pack function, since a function that
    // no settings reach takes its cell from this set if it holds just one.
    context.all_cells.insert(cell);
    std::set<std::string> visited;
    // Walked in place: the router is most of the file.
    if (auto const* router = member(settings, "noise_router")) collect_pack_functions(context.pack_functions, *router, visited);
    for (auto const& id : visited) context.cells_by_function[id].insert(cell);
}

}  // namespace

DensityContext scan_worldgen(std::map<std::string, Json> const& files) {
    DensityContext context;
    std::vector<Json const*> settings;
    for (auto const& [path, value] : files) {
        auto parsed = parse_pack_path(path);
        if (!parsed) continue;
        auto id = parsed->namespace_name + ":" + parsed->path;
        if (parsed->kind == "worldgen/biome") {
            context.pack_biomes.insert(id);
        } else if (parsed->kind == "worldgen/noise_settings") {
            // Put off until the loop ends: files come in path order, so settings in one namespace
            // can precede the functions of another that their router names.
            settings.push_back(&value);
        } else if (parsed->kind == "worldgen/density_function") {
            // Should two paths give the same id, the later one in path order replaces the earlier.
            context.pack_functions[id] = &value;
        }
    }
    for (auto const* one : settings) scan_noise_settings(context, *one);
    return context;
}

bool depends_on_y(DensityContext const& context, Json const& function) {
    // The path and the per-call answers start empty each time; what carries over between calls is
    // context.y_answers.
    YTest test{context, {}, {}, 0};
    return test.function(function);
}

Json upgrade_density_function(DensityContext const& context, Json const& function, UpgradeReport& report) {
    auto type = plain_type(function);
    // Values without a type go back unchanged. A reference keeps its id, and the function it names
    // is rewritten separately through upgrade_named_density_function.
    if (!type) return function;
    auto const& name = *type;
    if (name == "abs" || name == "square" || name == "cube" || name == "half_negative" || name == "quarter_negative" ||
        name == "squeeze" || name == "blend_density") {
        return wrap_as_input(context, function, report, name);
    }
    if (name == "invert") return wrap_as_input(context, function, report, "reciprocal");
    if (name == "add" || name == "mul" || name == "min" || name == "max") {
        Json out = typed(name);
        out["left"] = up(context, function, "argument1", report);
        out["right"] = up(context, function, "argument2", report);
        return out;
    }
    // The wrapper is dropped: a constant with argument 0.5 becomes the bare 0.5.
    if (name == "constant") return field_or_null(function, "argument");
    if (name == "noise") {
        Json out = function;
        out["noise"] = noise_up(function, "noise", report);
        return out;
    }
    if (name == "shifted_noise") {
        Json out = typed("noise");
        out["noise"] = noise_up(function, "noise", report);
        out["xz_scale"] = field_or_null(function, "xz_scale");
        out["y_scale"] = field_or_null(function, "y_scale");
        out["shift_x"] = up(context, function, "shift_x", report);
        // A literal 0 is left out of the result. A reference is kept even if the function it names
        // gives zero, because references are not resolved here.
        if (auto const* shift_y = member(function, "shift_y"); !(shift_y && is_zero(*shift_y))) {
            out["shift_y"] = up(context, function, "shift_y", report);
        }
        out["shift_z"] = up(context, function, "shift_z", report);
        return out;
    }
    if (name == "shift" || name == "shift_a" || name == "shift_b") {
        Json out = typed(name);
        out["noise"] = noise_up(function, "argument", report);
        return out;
    }
    if (name == "spline") {
        Json out = typed("spline");
        out["spline"] = upgrade_spline(context, field_or_null(function, "spline"), report);
        return out;
    }
    if (name == "cache_2d" || name == "cache_once" || name == "cache_all_in_cell") {
        // The old cache kept one value per column, so the plain cache written below can give other
        // results when the argument changes with y. The rewrite goes ahead and the report carries
        // the caveat.
        if (name == "cache_2d" && depends_on_y(context, field_or_null(function, "argument"))) {
            note_caveat(report, k_cache_2d_caveat);
        }
        Json out = typed("cache");
        out["input"] = up(context, function, "argument", report);
        return out;
    }
    if (name == "flat_cache") {
        Json input = up(context, function, "argument", report);
        // The test is given the source argument, not the rewritten input, because YTest knows the
        // old type and field names. If y matters, the slice fixes it at 0 so that one value still
        // serves the whole column; otherwise the slice is not needed.
        if (depends_on_y(context, field_or_null(function, "argument"))) {
            Json slice = typed("slice");
            slice["axis"] = "y";
            slice["coordinate"] = 0;
            slice["input"] = std::move(input);
            input = std::move(slice);
        }
        Json out = typed("cache");
        out["input"] = std::move(input);
        return out;
    }
    if (name == "interpolated") {
        Json out = typed("interpolated");
        // The old form names no cell, so it comes from the context. A caller must set cell_xz and
        // cell_y before the rewrite, or the cell left by the previous named function is written
        // here.
        out["cell_size_xz"] = context.cell_xz;
        out["cell_size_y"] = context.cell_y;
        out["input"] = up(context, function, "argument", report);
        return out;
    }
    if (name == "end_islands") return typed("end_outer_islands");
    if (name == "y_clamped_gradient") {
        auto from_y = field_or_null(function, "from_y");
        auto to_y = field_or_null(function, "to_y");
        // Compared before the two values are moved into the output below, and before a gradient of
        // zero length could be written.
        if (json_tree::same_json(from_y, to_y)) return flat_gradient_step(function, from_y, report);
        Json out = typed("gradient");
        out["axis"] = "y";
        out["from_coordinate"] = std::move(from_y);
        out["to_coordinate"] = std::move(to_y);
        out["from_value"] = field_or_null(function, "from_value");
        out["to_value"] = field_or_null(function, "to_value");
        return out;
    }
    if (name == "weird_scaled_sampler") return weird_scaled_sampler(context, function, report);
    if (name == "clamp" || name == "range_choice" || name == "interval_select" || name == "find_top_surface") {
        return edited_in_place(context, function, report);
    }
    if (name == "beardifier" || name == "blend_alpha" || name == "blend_offset" || name == "old_blended_noise") {
        return function;
    }
    // An unknown type is kept whole and reported. Functions nested inside it stay in the old
    // layout too, as nothing here can tell which of its fields are functions.
    note_kept_type(report, "density function " + std::string(name));
    return function;
}

// Handles a whole spline and a point's value alike: a plain number is returned as it is, and an
// object goes on to upgrade_spline_points, which calls back here for nested splines.
Json upgrade_spline(DensityContext const& context, Json const& spline, UpgradeReport& report) {
    if (!spline.is_object()) return spline;
    Json out = spline;
    if (auto const* coordinate = member(spline, "coordinate")) {
        out["coordinate"] = upgrade_density_function(context, *coordinate, report);
    }
    if (auto const* list = member(spline, "points"); list && list->is_array()) {
        out["points"] = upgrade_spline_points(context, *list, report);
    }
    return out;
}

Json upgrade_spline_points(DensityContext const& context, Json const& points, UpgradeReport& report) {
    Json upgraded = Json::array();
    for (auto const& point : points) {
        Json copy = point;
        if (auto const* value = member(point, "value")) copy["value"] = upgrade_spline(context, *value, report);
        upgraded.push_back(std::move(copy));
    }
    return upgraded;
}

Json upgrade_named_density_function(DensityContext& context, std::string const& id, Json const& function,
                                    UpgradeReport& report) {
    // Static so that the reference below has a lasting empty set to bind to when no noise settings
    // reach the function.
    static std::set<CellSize> const k_none;
    auto found = context.cells_by_function.find(id);
    auto const& cells = found == context.cells_by_function.end() ? k_none : found->second;
    CellSize cell = k_default_cell;
    if (cells.size() == 1) {
        cell = *cells.begin();
    } else if (cells.size() > 1) {
        // One file can carry one cell, so settings that disagree matter just when there is
        // something to interpolate. The smallest pair in set order is taken: of 4 by 4 and 4 by 8,
        // the first.
        if (contains_type(function, "interpolated")) note_caveat(report, k_shared_cell_caveat);
        cell = *cells.begin();
    } else if (context.all_cells.size() == 1) {
        // No settings reach this function, but the pack's settings all share one cell, so that is
        // used. With none, or several that differ, the default stays.
        cell = *context.all_cells.begin();
    }
    context.cell_xz = cell.first;
    context.cell_y = cell.second;
    return upgrade_density_function(context, function, report);
}

// Gives the factor that goes with the new form's amplitudes. For a single amplitude of 1: total is
// 1, spread 0.3333, ratio 0.3333 / 0.3822 = 0.8722, span 1, and the result 0.8333 / 0.8722, about
// 0.955. Signs are dropped by fabs, and upgrade_noise turns negative amplitudes away before
// calling.
double noise_base_amplitude(std::span<double const> amplitudes) {
    auto n = static_cast<int>(amplitudes.size());
    // The weight of the first octave, halved for each later one, so that the weights add up to 1:
    // two amplitudes get 2/3 and 1/3. An empty list makes this infinite, but then no weight is
    // used and the function returns 1.
    double c = std::ldexp(1.0, n - 1) / (std::ldexp(1.0, n) - 1.0);
    std::vector<double> scaled;
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        if (amplitudes[i] != 0.0) {
            scaled.push_back(amplitudes[i] * c);
            if (first < 0) first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
        }
        // Outside the test for zero on purpose: a silent octave still uses up its weight, so those
        // after it keep the weight of their position.
        c /= 2.0;
    }
    double sum = 0.0;
    double compensation = 0.0;
    double plain = 0.0;
    for (double v : scaled) {
        // Compensated summation: the rounding error of each addition is carried into the next, so
        // the total can differ in its last digits from a simple sum.
        double y = std::fabs(v) - compensation;
        double t = sum + y;
        compensation = (t - sum) - y;
        sum = t;
        plain += std::fabs(v);
    }
    double total = sum - compensation;
    // An infinite term turns the compensation into NaN, since infinity is subtracted from itself.
    // The simple sum kept alongside stays infinite and replaces the total.
    if (std::isnan(total) && std::isinf(plain)) total = plain;
    double spread = total * 0.3333333333333333;
    double squares = 0.0;
    for (double v : scaled) {
        double weighted = std::fabs(v) * 0.2702247831245211;
        squares += weighted * weighted;
    }
    // Reached with no amplitudes, with zeros alone, or with values so small that their squares
    // vanish; dividing by the root would then fail.
    if (squares == 0.0) return 1.0;
    double ratio = spread / (std::sqrt(squares) * 1.4142135623730951);
    // Happens when the squares overflow to infinity while the spread stays finite; it keeps the
    // last line from dividing by zero.
    if (ratio == 0.0) return 1.0;
    // Counts from the first to the last nonzero amplitude, including zeros between them but not
    // those at either end: 0, 1, 0, 1, 0 gives 3.
    auto span = static_cast<double>(last - first + 1);
    return (0.16666666666666666 / ((1.0 / span + 1.0) * 0.1)) / ratio;
}

Json upgrade_noise(Json const& noise, UpgradeReport& report) {
    auto const* first_octave = member(noise, "firstOctave");
    auto octave = first_octave ? as_i64(*first_octave) : std::nullopt;
    if (!octave) return noise;
    auto const* list = member(noise, "amplitudes");
    if (!list || !list->is_array()) return noise;
    std::vector<double> amplitudes;
    for (auto const& element : *list) {
        // Elements that are not numbers are dropped, so the octave count below covers the numbers
        // alone.
        if (element.is_number()) amplitudes.push_back(element.get<double>());
    }
    Json out = Json::object();
    // Without amplitudes the old noise is silent; one octave with modifier 0 says the same.
    if (amplitudes.empty()) {
        out["base_octave"] = 0;
        out["amplitude_modifiers"] = Json::array({0.0});
        return out;
    }
    if (amplitudes.size() > 32 || std::ranges::any_of(amplitudes, [](double a) { return a < 0.0; })) {
        note_caveat(report, k_noise_caveat);
        return noise;
    }
    double base = noise_base_amplitude(amplitudes);
    // This and the fields below are left out when they equal 1. With firstOctave -3 and amplitudes
    // 1, 1, 1 the result holds base_amplitude, base_octave -3 and octave_count 3, but no
    // amplitude_modifiers.
    if (base != 1.0) out["base_amplitude"] = base;
    out["base_octave"] = *octave;
    if (amplitudes.size() != 1) out["octave_count"] = amplitudes.size();
    // One amplitude other than 1 brings in the whole list, as the modifiers go by position.
    if (std::ranges::any_of(amplitudes, [](double a) { return a != 1.0; })) {
        out["amplitude_modifiers"] = Json(amplitudes);
    }
    return out;
}

Json upgrade_noise_value(Json const& value, UpgradeReport& report) {
    return value.is_object() ? upgrade_noise(value, report) : value;
}

std::vector<Json> rarity_branches(std::span<double const> factors, Json const& noise) {
    std::vector<Json> branches;
    for (double factor : factors) {
        double scale = 1.0 / factor;
        Json left = typed("noise");
        left["noise"] = noise;
        left["xz_scale"] = scale;
        left["y_scale"] = scale;
        Json branch = typed("mul");
        branch["left"] = std::move(left);
        branch["right"] = factor;
        branches.push_back(std::move(branch));
    }
    return branches;
}

}  // namespace varneth::port_pack::worldgen
