// Sections: message helpers; option checks; page checks; the manifest's steps in
// order (version gates, frame, coverage, identity, stages, key placement, resources,
// stage reads, post outputs, stage order,
// WGSL paths, sky keys, options, tags, materials, pages, textures, lights, budget,
// option references); wgsl_files.
#include "shader_api/manifest.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "archives/zip_archive.hpp"
#include "base/float_text.hpp"
#include "base/text.hpp"
#include "shader_api/names.hpp"
#include "shader_api/resources.hpp"
#include "shader_api/wgsl/words.hpp"

namespace varneth::shader_api {

namespace toml = base::toml;

namespace {

using base::quoted_text;
using base::float_text;
using base::WholeFloat;

std::string const k_manifest = "varneth-shaders.toml";

// Gives the error value that the steps of read_shader_manifest return, with the manifest's file
// name in front. check_option and check_pages leave that prefix out of their messages, because
// their caller passes the text through here.
tl::unexpected<std::string> refuse(std::string sentence) {
    return tl::unexpected(k_manifest + ": " + sentence);
}

// A TOML value as TOML writes it: a string in double quotes, a number, true or false.
std::string toml_text(toml::Value const& value) {
    // Each as_ call gives null for another kind, so the first match decides. Kinds with no short
    // text, such as a table, fall through to the name of the kind.
    if (auto const* text = value.as_string()) return quoted_text(*text);
    if (auto const* integer = value.as_integer()) return integer->decimal();
    if (auto const* number = value.as_float()) return float_text(number->value, WholeFloat::KeepPoint);
    if (auto const* boolean = value.as_boolean()) return *boolean ? "true" : "false";
    if (auto const* date_time = value.as_date_time()) return date_time->text();
    return std::string(toml::kind_name(value.kind()));
}

// Nothing is rounded or wrapped: a float such as 3.0 gives nullopt, and so does 2147483648, which
// fits 64 bits but not 32. The range test has to come before the cast, which would otherwise
// change the number.
std::optional<std::int32_t> int32_of(toml::Value const& value) {
    auto const* integer = value.as_integer();
    if (integer == nullptr) return std::nullopt;
    auto wide = integer->to_i64();
    if (!wide || *wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*wide);
}

// Takes integers as well as floats, so a float option may write min = 0. A float marked as
// overflowed and an integer beyond 64 bits both give nullopt, which the caller reports as not
// finite.
std::optional<double> number_of(toml::Value const& value) {
    if (auto const* number = value.as_float()) return number->overflowed ? std::nullopt : std::optional(number->value);
    if (auto const* integer = value.as_integer()) {
        if (auto wide = integer->to_i64()) return static_cast<double>(*wide);
    }
    return std::nullopt;
}

// A text of nothing but white space counts as empty, so a name of three spaces is refused like a
// missing one.
bool is_blank(std::string_view text) {
    return base::trim_white_space(text).empty();
}

std::string colour_text(Colour const& colour) {
    return fmt::format("[{}, {}, {}]", float_text(colour[0], WholeFloat::KeepPoint),
                       float_text(colour[1], WholeFloat::KeepPoint), float_text(colour[2], WholeFloat::KeepPoint));
}

bool in_range(float value, float low, float high) {
    return value >= low && value <= high;  // NaN fails
}

// A choice value read as a decimal number, as the engine reads it: digits with an
// optional sign, point and exponent, or inf and nan; no blanks, no hexadecimal, and no
// locale's decimal comma.
std::optional<double> decimal_value(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so one plus is removed by hand. The next
    // line refuses a second one: "+5" reads as 5, "++5" as nothing.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    // The whole text must be used up: "256px" parses as 256 but stops at the p, so it is refused.
    // A number too large for a double comes back as an error and is refused too.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

// ---- options ----

Result<PackOption> check_option(RawOption const& raw) {
    // Checks one option on its own and returns the first fault found. The messages don't name the
    // option, since the caller puts its id in front. Whether two options share an id, and whether
    // other tables refer to this one properly, is left to read_shader_manifest.
    if (!is_wgsl_identifier(raw.id)) {
        return fail("the id must be a WGSL identifier: a letter, then letters, digits or _, up to 64, not starting "
                    "with varneth_");
    }
    std::string type = quoted_text(raw.type);
    auto not_for_type = [&](char const* key) { return fail("{} doesn't apply to type = {}", key, type); };
    // BoolOption{} only fills the place. Each accepted type below assigns `kind`, and an unknown
    // type returns a failure before the option is handed out.
    PackOption option{raw.id, raw.name, raw.description, BoolOption{}};
    if (raw.type == "int") {
        // Keys that belong to other types are refused rather than ignored, and before the missing
        // ones are looked for, so an int with `step` and no `min` is told about `step`.
        if (raw.step) return not_for_type("step");
        if (raw.values) return not_for_type("values");
        if (!raw.min) return fail("needs min");
        auto min = int32_of(*raw.min);
        if (!min) return fail("{} is not a 32-bit integer", toml_text(*raw.min));
        if (!raw.max) return fail("needs max");
        auto max = int32_of(*raw.max);
        if (!max) return fail("{} is not a 32-bit integer", toml_text(*raw.max));
        auto value = int32_of(raw.default_value);
        if (!value) return fail("{} is not a 32-bit integer", toml_text(raw.default_value));
        // min must lie strictly below max, so a range holds at least two values; int_in relies on
        // this later. The default may sit on either end: 0, 10 and a default of 10 pass, while 5,
        // 5 and 5 don't.
        if (!(*min < *max && *min <= *value && *value <= *max)) {
            return fail("needs min < max and default in [{}, {}]", *min, *max);
        }
        option.kind = IntOption{*value, *min, *max};
    } else if (raw.type == "bool") {
        if (raw.min || raw.max) return not_for_type("min/max");
        if (raw.step) return not_for_type("step");
        if (raw.values) return not_for_type("values");
        // The default must be a TOML boolean; the string "true" and the number 1 are refused.
        auto const* value = raw.default_value.as_boolean();
        if (value == nullptr) return fail("default must be true or false");
        option.kind = BoolOption{*value};
    } else if (raw.type == "float") {
        if (raw.values) return not_for_type("values");
        auto finite = [](toml::Value const& value) -> std::optional<float> {
            auto number = number_of(value);
            // Finiteness is tested after narrowing, because 1e39 is a finite double but becomes
            // infinity as a 32-bit float.
            if (!number || !std::isfinite(static_cast<float>(*number))) return std::nullopt;
            return static_cast<float>(*number);
        };
        if (!raw.min) return fail("needs min");
        auto min = finite(*raw.min);
        if (!min) return fail("{} is not a finite 32-bit number", toml_text(*raw.min));
        if (!raw.max) return fail("needs max");
        auto max = finite(*raw.max);
        if (!max) return fail("{} is not a finite 32-bit number", toml_text(*raw.max));
        auto value = finite(raw.default_value);
        if (!value) return fail("{} is not a finite 32-bit number", toml_text(raw.default_value));
        // Without a step the range is cut into a hundred: min 0 and max 2 give 0.02. The
        // subtraction is done in double, as two large floats of opposite sign could overflow a
        // float. If min is above max the step comes out negative, but the next test returns before
        // it is used.
        float step = raw.step ? static_cast<float>(*raw.step)
                              : static_cast<float>((static_cast<double>(*max) - static_cast<double>(*min)) / 100.0);
        if (!(*min < *max && *min <= *value && *value <= *max)) {
            return fail("needs min < max and default in [{}, {}]", float_text(*min), float_text(*max));
        }
        double span = static_cast<double>(*max) - static_cast<double>(*min);
        // Written as a negated condition so that a NaN step fails as well. A step as wide as the
        // whole range is accepted. A step too large for a float has become infinity by now and is
        // refused here.
        if (!(step > 0 && std::isfinite(step) && static_cast<double>(step) <= span)) {
            return fail("step {} is not in (0, max - min]", float_text(step));
        }
        option.kind = FloatOption{*value, *min, *max, step};
    } else if (raw.type == "choice") {
        if (raw.min || raw.max) return not_for_type("min/max");
        if (raw.step) return not_for_type("step");
        if (!raw.values) return fail("needs values");
        auto const& values = *raw.values;
        if (values.size() < 2 || values.size() > 32) return fail("needs 2 to 32 values");
        // Each value is compared with those before it, so the second of two equal values is the
        // one that fails. The comparison is exact, and "Low" and "low" count as different values.
        // With at most 32 values the nested search stays cheap.
        for (std::size_t index = 0; index < values.size(); ++index) {
            bool repeated = std::find(values.begin(), values.begin() + static_cast<long>(index), values[index]) !=
                            values.begin() + static_cast<long>(index);
            if (is_blank(values[index]) || repeated) return fail("values must be distinct and not empty");
        }
        // A default that is no string leaves `chosen` null and takes the same failure as an
        // unknown string.
        auto const* chosen = raw.default_value.as_string();
        auto at = chosen ? std::find(values.begin(), values.end(), *chosen) : values.end();
        if (at == values.end()) return fail("default must be one of the values");
        // The default is kept as an index into the values, not as text: "b" among "a", "b", "c" is
        // stored as 1.
        option.kind = ChoiceOption{values, static_cast<std::size_t>(at - values.begin())};
    } else {
        return fail("type {} is not bool, float, int or choice", type);
    }
    return option;
}

// ---- pages ----

Result<std::vector<PackPage>> check_pages(std::vector<RawPage> const& raw_pages,
                                         std::vector<PackOption> const& options) {
    // Works in three passes: the ids of all pages, then each page's items, then what can be
    // reached. The ids come first because a link may point to a page declared further down.
    // `options` must be the checked list in its final order, since the result refers to options by
    // index.
    if (raw_pages.size() > 32) return fail("{} pages; a pack may declare 32", raw_pages.size());
    for (std::size_t index = 0; index < raw_pages.size(); ++index) {
        auto const& id = raw_pages[index].id;
        if (!is_wgsl_identifier(id)) {
            return fail("page {}: the id must be a letter, then letters, digits or _, up to 64", quoted_text(id));
        }
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (raw_pages[earlier].id == id) return fail("page {} is declared twice", quoted_text(id));
        }
    }
    std::vector<PackPage> pages;
    for (std::size_t index = 0; index < raw_pages.size(); ++index) {
        auto const& raw = raw_pages[index];
        std::string page = quoted_text(raw.id);
        if (is_blank(raw.name)) return fail("page {}: needs a name", page);
        if (raw.columns != 1 && raw.columns != 2) return fail("page {}: columns = {}; 1 or 2", page, raw.columns);
        if (raw.items.size() > 64) return fail("page {}: {} items; a page may hold 64", page, raw.items.size());
        PackPage checked{raw.id, raw.name, raw.description, raw.columns, {}};
        // Holds items as they are written, prefix included, so the link "page:glow" and the option
        // "glow" may stand on one page. Blanks skip the set and may be repeated.
        std::set<std::string> seen;
        for (auto const& item : raw.items) {
            if (item.empty()) {
                checked.items.push_back(Blank{});
                continue;
            }
            // An option id is an identifier and has no colon, so this prefix can't hide an option.
            // The item "page:light" looks for the page whose id is "light".
            if (item.starts_with("page:")) {
                std::string rest = item.substr(5);
                auto target = std::find_if(raw_pages.begin(), raw_pages.end(), [&](auto const& p) { return p.id == rest; });
                if (target == raw_pages.end()) return fail("page {}: no page {} to link to", page, quoted_text(rest));
                if (rest == raw.id) return fail("page {}: links to itself", page);
                if (!seen.insert(item).second) return fail("page {}: {} is on the page twice", page, quoted_text(item));
                // The index is taken in raw_pages but used in `pages` below. The two agree because
                // each raw page adds exactly one checked page, in the same order.
                checked.items.push_back(PageLink{static_cast<std::size_t>(target - raw_pages.begin())});
                continue;
            }
            auto option = std::find_if(options.begin(), options.end(), [&](auto const& o) { return o.id == item; });
            if (option == options.end()) return fail("page {}: no option {}", page, quoted_text(item));
            if (!seen.insert(item).second) return fail("page {}: {} is on the page twice", page, quoted_text(item));
            checked.items.push_back(OptionRef{static_cast<std::size_t>(option - options.begin())});
        }
        pages.push_back(std::move(checked));
    }
    // A pack without pages skips the reachability rules, so its options needn't be listed
    // anywhere. Past this line pages[0] exists.
    if (pages.empty()) return pages;
    std::vector<bool> visited(pages.size(), false);
    std::vector<bool> reached(options.size(), false);
    // A depth-first walk along the page links that also ticks off the options it passes. The page
    // is marked before its items are followed, so two pages that link to each other don't recurse
    // for ever. The depth is bounded by the 32 pages allowed above. It is a std::function because
    // the lambda has to call itself.
    std::function<void(std::size_t)> visit = [&](std::size_t index) {
        visited[index] = true;
        for (auto const& item : pages[index].items) {
            if (auto const* link = std::get_if<PageLink>(&item); link && !visited[link->page]) visit(link->page);
            if (auto const* option = std::get_if<OptionRef>(&item)) reached[option->option] = true;
        }
    };
    // The first declared page is the root, so the order of the pages in the manifest matters.
    visit(0);
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (!visited[index]) {
            return fail("page {} can't be reached from the first page, {}", quoted_text(pages[index].id),
                        quoted_text(pages[0].id));
        }
    }
    // All pages are known to be reached here, so an option left unticked stands on no page at all.
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (!reached[index]) return fail("option {} is on no page the settings reach", quoted_text(options[index].id));
    }
    return pages;
}

// ---- the manifest ----

namespace {

// Pairs a stage with the table name it came from. The pointer leads into `raw`, so an entry is
// good only while the raw stages stay where they are.
struct NamedStage {
    char const* name;
    Stage const* stage;
};

// The length test refuses a path that is just ".wgsl", with no name before the ending.
bool is_wgsl_path(std::string const& path) {
    return is_plain_path(path) && path.size() > 5 && path.ends_with(".wgsl");
}

}  // namespace

Result<PackManifest> read_shader_manifest(std::string_view text) {
    // 1. Parse.
    auto read = read_raw_manifest(text);
    // A failure to parse gets its sentence from manifest_read_failure and doesn't pass through
    // refuse.
    if (!read) return tl::unexpected(manifest_read_failure(read.error()));
    Raw raw = std::move(*read);

    // 2. Version gates.
    if (raw.schema != 1) return refuse(fmt::format("schema {}; this Varneth reads 1", raw.schema));
    // The version is compared as text, so "0.2.0" is refused as well.
    if (raw.api != "0.2") return refuse(fmt::format("needs shader API {}; this Varneth serves 0.2", raw.api));

    // Filled step by step, and returned only when all steps have passed. The first failure ends
    // the reading, so the order of the steps decides which fault a pack with several is told
    // about. Later steps use fields that earlier ones set, such as m.resources, m.before_world and
    // m.options, so a step can't be moved freely.
    PackManifest m;
    // 3. Frame settings.
    if (raw.frame) {
        auto const& frame = *raw.frame;
        if (frame.blend && *frame.blend != "linear" && *frame.blend != "gamma") {
            return refuse(fmt::format("frame.blend {}: gamma or linear", quoted_text(*frame.blend)));
        }
        // An optional without a value is unequal to any string, so a missing `blend` means gamma.
        // The bt2020 test below reads this field and must come after it.
        m.linear_blend = frame.blend == "linear";
        if (frame.primaries && *frame.primaries == "bt2020") {
            if (!m.linear_blend) {
                return refuse("frame.primaries \"bt2020\" needs blend = \"linear\": a change of primaries is only right "
                              "in linear light, and a gamma frame takes Varneth's own draws without a decode");
            }
            m.bt2020 = true;
        } else if (frame.primaries && *frame.primaries != "bt709") {
            return refuse(fmt::format("frame.primaries {}: bt709 or bt2020", quoted_text(*frame.primaries)));
        }
    }
    // 4. Coverage.
    for (auto [name, stage, flag] : {std::tuple{"material", &raw.material, &m.material_coverage_by_pack},
                                     std::tuple{"entity", &raw.entity, &m.entity_coverage_by_pack}}) {
        // `stage` points to an optional: the first star gives the optional, the second the stage
        // in it. Without the key the flag keeps its default.
        if (*stage && (*stage)->coverage) {
            auto const& coverage = *(*stage)->coverage;
            if (coverage != "pack" && coverage != "engine") {
                return refuse(fmt::format("{}.coverage {}: engine or pack", name, quoted_text(coverage)));
            }
            *flag = coverage == "pack";
        }
    }
    // 5. Fog and jitter.
    if (raw.frame) {
        auto const& frame = *raw.frame;
        if (frame.fog && *frame.fog != "pack" && *frame.fog != "engine") {
            return refuse(fmt::format("frame.fog {}: engine or pack", quoted_text(*frame.fog)));
        }
        m.pack_fog = frame.fog == "pack";
        // The setting is either a boolean or the id of an option. The id is stored unchecked here
        // because the options are read later; step 23 looks it up.
        if (frame.jitter) {
            if (auto const* on = std::get_if<bool>(&*frame.jitter)) {
                m.jitter = *on ? JitterSetting{JitterOn{}} : JitterSetting{JitterOff{}};
            } else {
                m.jitter = FromOption{std::get<OptionId>(*frame.jitter).id};
            }
        }
    }
    // 6. Identity.
    bool id_ok = !raw.id.empty() && raw.id.size() <= 64 &&
                 std::all_of(raw.id.begin(), raw.id.end(), [](char c) {
                     return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                 });
    // Unlike an option's id, a pack's id may start with a digit and may not hold capitals:
    // "2bright" passes and "Bright" doesn't. The doubled braces print as {1,64}.
    if (!id_ok) return refuse(fmt::format("id {} is not [a-z0-9_]{{1,64}}", quoted_text(raw.id)));
    if (is_blank(raw.name) || is_blank(raw.version)) return refuse("name and version can't be empty");

    // 7. Stages present.
    if (!raw.sky && !raw.material && !raw.weather && raw.post.empty() && !raw.tonemap && !raw.entity) {
        // [vertex] and [[before_world]] don't count as a stage here: a pack with nothing else
        // draws nothing of its own and is refused.
        return refuse("no stage: give it a [sky], a [material], a [weather], a [[post]], an [entity] or a [tonemap]");
    }
    if (raw.vertex && !raw.material) return refuse("[vertex] needs a [material]: they draw terrain together");

    // 8. Key placement.
    std::vector<NamedStage> every;
    // Collects the stages that are present under their table names, in a fixed order, so that the
    // key checks below can run over one list. The same stage type serves all tables, so the parser
    // alone doesn't tell which key belongs where.
    for (auto [name, stage] : {std::pair{"material", &raw.material}, std::pair{"entity", &raw.entity},
                               std::pair{"sky", &raw.sky}, std::pair{"weather", &raw.weather},
                               std::pair{"vertex", &raw.vertex}, std::pair{"tonemap", &raw.tonemap}}) {
        if (*stage) every.push_back({name, &**stage});
    }
    // These pointers lead to elements of the vectors, so raw.post and raw.before_world must not
    // grow or be moved while `every` is in use. Step 14 is the last to use it.
    for (auto const& stage : raw.post) every.push_back({"post", &stage});
    for (auto const& stage : raw.before_world) every.push_back({"before_world", &stage});
    // Compares the characters, not the pointers, since equal string literals needn't share an
    // address.
    auto among = [](char const* name, std::initializer_list<char const*> names) {
        return std::any_of(names.begin(), names.end(), [&](char const* n) { return std::string_view(n) == name; });
    };
    std::string const resource_keys =
        "`compute`, `dispatch`, `workgroup`, `reads` and `writes` are keys of [[post]] and [[before_world]], and "
        "`reads` of [material], [entity] and [sky]: they draw with kept resources, compute passes write them";
    // Each key has a loop of its own over all stages, so the key decides first which fault is told
    // and the stage second: a `fog` in the last stage is reported before a `coverage` in the
    // first.
    for (auto const& [name, stage] : every) {
        if (stage->fog) {
            return refuse("[material] fog is gone: [frame] fog = \"pack\" for a pack that fogs its stages itself (the "
                          "entity stage too), else leave it out and Varneth fogs them");
        }
    }
    for (auto const& [name, stage] : every) {
        if (stage->coverage && among(name, {"sky", "vertex", "weather", "post", "tonemap"})) {
            return refuse("`coverage` is a key of [material] and [entity] only");
        }
    }
    for (auto const& [name, stage] : every) {
        // The mere presence of the key is refused, so `surface = false` outside [entity] fails as
        // well.
        if (stage->surface && !among(name, {"entity"})) return refuse("`surface` is a key of [entity] only");
    }
    for (auto const& [name, stage] : every) {
        if ((stage->scale || stage->output) &&
            among(name, {"sky", "material", "vertex", "tonemap", "entity", "before_world"})) {
            return refuse("`scale` and `output` are keys of [[post]] only");
        }
    }
    for (auto const& [name, stage] : every) {
        // Despite its name, `draws` is true when the stage carries a key of the compute passes or
        // writes a resource. `reads` is kept apart because [material], [entity] and [sky] may have
        // it: a [sky] with `reads` passes, while a [tonemap] with `reads` or a [sky] with `writes`
        // is refused.
        bool draws = stage->compute || stage->dispatch || stage->workgroup || !stage->writes.empty();
        if ((among(name, {"tonemap", "vertex", "weather"}) && (draws || !stage->reads.empty())) ||
            (among(name, {"material", "entity", "sky"}) && draws)) {
            return refuse(resource_keys);
        }
    }
    // A missing `surface` compares unequal to true and counts as false.
    m.entity_surface = raw.entity && raw.entity->surface == true;

    // 9. Kept resources and the passes around them.
    ResourceInputs resource_inputs{.kept = raw.kept,
                                   .resources = raw.resource,
                                   .before_world = raw.before_world,
                                   .post = &raw.post,
                                   .ray_tracing = raw.ray_tracing ? &*raw.ray_tracing : nullptr,
                                   .motion = raw.motion.has_value(),
                                   .resets = {}};
    // The ids go in as written, since the options themselves are only checked in step 15.
    for (auto const& option : raw.options) {
        if (option.resets) resource_inputs.resets.emplace_back(option.id, *option.resets);
    }
    // The kept resources and the passes before the world were copied into the inputs, while the
    // post stages are passed by pointer, so `raw` has to outlive this call.
    auto plan = check_resources(std::move(resource_inputs));
    if (!plan) return refuse(plan.error());

    // 10. The drawing stages' reads.
    for (auto const& [stage, phrase] : {std::pair{&raw.material, "the terrain draws"},
                                        std::pair{&raw.entity, "the entities draw"}, std::pair{&raw.sky, "the sky draws"}}) {
        if (!*stage) continue;
        if (auto reads = check_stage_reads(**stage, *plan, phrase); !reads) return refuse(reads.error());
    }
    // The plan may be taken apart only now, because check_stage_reads above needs it whole. In
    // turn, check_post_outputs below reads m.resources and has to come after this line.
    m.resources = std::move(plan->resources);
    m.resets = std::move(plan->resets);
    m.world_reach = plan->world_reach;
    // From here on the passes before the world are taken from `m`, as the plan returned them, and
    // not from raw.before_world.
    m.before_world = std::move(plan->before_world);

    // 11. Post outputs.
    if (auto outputs = check_post_outputs(raw.post, raw.ray_tracing ? &*raw.ray_tracing : nullptr,
                                          raw.motion.has_value(), m.resources);
        !outputs) {
        return refuse(outputs.error());
    }

    // 12. Stage order rules.
    auto raster = std::count_if(raw.post.begin(), raw.post.end(), [](Stage const& stage) { return !stage.compute; });
    if (raw.ray_tracing && !raw.material && raw.post.empty() && !raw.entity && m.before_world.empty()) {
        return refuse("[ray_tracing] needs a [[post]] pass, a [[before_world]] pass, a [material] or an [entity] stage: "
                      "`trace` is theirs");
    }
    if (raw.motion && raw.post.empty()) {
        return refuse("[motion] needs a [[post]] pass: the motion guide is the post stage's");
    }
    // `raster` counts the post stages without `compute`, so a pack whose post passes are all
    // compute passes is refused here too.
    if (raw.post_opaque && raster == 0) return refuse("post_opaque needs a raster [[post]] pass");
    // Compute passes are free of this limit: 12 raster passes with 3 compute passes between them
    // are accepted.
    if (raster > 12) return refuse(fmt::format("{} post passes; a pack may chain 12", raster));

    // 13. WGSL paths, repeats included.
    std::vector<std::string const*> paths;
    // Gathers pointers in place of copies. They stay good because neither `raw` nor m.before_world
    // changes before the loop that checks them. A path used twice is simply checked twice.
    for (auto const& path : raw.shared) paths.push_back(&path);
    auto add_stage_paths = [&](Stage const& stage) {
        for (auto const& path : stage.files) paths.push_back(&path);
        paths.push_back(&stage.file);
    };
    // The first bad path in this order is the one reported. wgsl_files walks the stages in the
    // same order, so keep the two alike when a kind of stage is added.
    for (auto const* stage : {&raw.sky, &raw.material, &raw.vertex, &raw.weather}) {
        if (*stage) add_stage_paths(**stage);
    }
    for (auto const& stage : raw.post) add_stage_paths(stage);
    for (auto const* stage : {&raw.tonemap, &raw.entity}) {
        if (*stage) add_stage_paths(**stage);
    }
    for (auto const& stage : m.before_world) add_stage_paths(stage);
    for (auto const* path : paths) {
        if (!is_wgsl_path(*path)) return refuse(fmt::format("{} is not a plain path to a .wgsl file", quoted_text(*path)));
    }

    // 14. Sky keys.
    for (auto const& [name, stage] : every) {
        if (std::string_view(name) == "sky") continue;
        if (stage->clouds || stage->sun || stage->moon || stage->stars || stage->sun_path_rotation) {
            return refuse("`clouds`, `sun`, `moon`, `stars` and `sun_path_rotation` are keys of [sky] only");
        }
    }
    // Turned round with a negation so that NaN is refused too. Both -90 and 90 are accepted.
    if (raw.sky && raw.sky->sun_path_rotation && !(std::fabs(*raw.sky->sun_path_rotation) <= 90.0f)) {
        return refuse(fmt::format("[sky] sun_path_rotation {} is not in -90..=90", float_text(*raw.sky->sun_path_rotation)));
    }

    // 15. Options.
    if (raw.options.size() > 64) return refuse(fmt::format("{} options; a pack may declare 64", raw.options.size()));
    // Options are added in the order they are declared, and a repeat is looked for among those
    // already accepted. That order has to last, because the pages refer to options by their index
    // in m.options.
    for (auto const& raw_option : raw.options) {
        auto option = check_option(raw_option);
        if (!option) return refuse(fmt::format("option {}: {}", quoted_text(raw_option.id), option.error()));
        bool twice = std::any_of(m.options.begin(), m.options.end(), [&](auto const& o) { return o.id == option->id; });
        if (twice) return refuse(fmt::format("option {} is declared twice", quoted_text(option->id)));
        m.options.push_back(std::move(*option));
    }

    // 16. Tags.
    if (!raw.tags.empty() && !raw.ray_tracing && !raw.material) {
        return refuse("tags are read by the material stage and by `trace`: give it a [material] or a [ray_tracing]");
    }
    // Tags, like options, get a limit before the loop, so the pairwise search for repeats stays
    // small.
    if (raw.tags.size() > 32) return refuse(fmt::format("{} tags; a pack may declare 32", raw.tags.size()));
    for (std::size_t index = 0; index < raw.tags.size(); ++index) {
        auto const& tag = raw.tags[index];
        std::string id = quoted_text(tag.id);
        if (!is_wgsl_identifier(tag.id)) return refuse(fmt::format("tag {}: the id must be a WGSL identifier", id));
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (raw.tags[earlier].id == tag.id) return refuse(fmt::format("tag {} is declared twice", id));
        }
        // all_of is true for an empty list, so the test for emptiness is needed beside it. "oak_*"
        // passes, and "*_oak_*" has one star too many.
        bool sprites_ok = !tag.sprites.empty() && std::all_of(tag.sprites.begin(), tag.sprites.end(), [](auto const& s) {
            return !s.empty() && std::count(s.begin(), s.end(), '*') <= 1;
        });
        if (!sprites_ok) return refuse(fmt::format("tag {}: needs sprites, each a name with at most one *", id));
    }

    // 17. Materials.
    bool solid = raw.shadow && !raw.shadow->solid_materials.empty();
    if (!raw.materials.empty()) {
        // Materials need someone to read them: a material stage, ray tracing or a filled
        // shadow.solid_materials. With none of these the table would have no effect, so it is
        // refused.
        if (!raw.ray_tracing && !solid && !raw.material) {
            return refuse("materials are read by the material stage, `trace` and shadow.solid_materials: give it a "
                          "[material] or a [ray_tracing], or use them there");
        }
        if (raw.materials.size() > 1024) {
            return refuse(fmt::format("{} materials; a pack may declare 1024", raw.materials.size()));
        }
        for (auto const& material : raw.materials) {
            // 0 is refused as an id, and the upper end is the largest 16-bit number.
            if (material.id < 1 || material.id > 65535) {
                return refuse(fmt::format("material id {} is not in 1..=65535", material.id));
            }
            auto no_empty = [](std::vector<std::string> const& names) {
                return std::none_of(names.begin(), names.end(), [](auto const& n) { return n.empty(); });
            };
            // One of the two lists may be empty but not both, and neither may hold an empty name.
            if ((material.sprites.empty() && material.blocks.empty()) || !no_empty(material.sprites) ||
                !no_empty(material.blocks)) {
                return refuse(fmt::format("material {}: needs sprites or blocks", material.id));
            }
            for (auto const& block : material.blocks) {
                // Any White_Space character, inside the name as at its ends.
                auto words = base::split_white_space(block);
                // A name without white space comes back as one word of its full length. "oak log"
                // gives two words, and " stone" gives one word that is shorter than the name, so
                // both are refused.
                if (words.size() != 1 || words.front().size() != block.size()) {
                    return refuse(fmt::format("material {}: the block {} has a space in it", material.id,
                                              quoted_text(block)));
                }
            }
        }
    }
    // 18. Solid materials.
    if (raw.shadow) {
        for (auto id : raw.shadow->solid_materials) {
            // Runs after the materials have been checked, so an id that passes here is also within
            // 1 to 65535.
            bool known = std::any_of(raw.materials.begin(), raw.materials.end(), [&](auto const& mt) { return mt.id == id; });
            if (!known) return refuse(fmt::format("shadow.solid_materials: no [[materials]] entry has id {}", id));
        }
    }
    // 19. Pages.
    auto pages = check_pages(raw.pages, m.options);
    // The pages were checked against m.options and hold indexes into it, so nothing may be
    // inserted or reordered there afterwards.
    if (!pages) return refuse(pages.error());
    m.pages = std::move(*pages);

    // 20. Textures.
    if (raw.textures.size() > 8) return refuse(fmt::format("{} [[textures]]; a pack may declare 8", raw.textures.size()));
    for (std::size_t index = 0; index < raw.textures.size(); ++index) {
        auto const& texture = raw.textures[index];
        // Searches only the textures before this one, so the entry isn't compared with itself and
        // the second of two equal ids is refused.
        bool twice = std::any_of(raw.textures.begin(), raw.textures.begin() + static_cast<long>(index),
                                 [&](auto const& t) { return t.id == texture.id; });
        // A texture id has a rule more than the ids of options and tags: it must not be a word
        // that is_wgsl_word knows. The three faults share one message.
        if (wgsl::is_wgsl_word(texture.id) || !is_wgsl_identifier(texture.id) || twice) {
            return refuse(fmt::format("texture id {} is not a WGSL identifier, or is declared twice",
                                      quoted_text(texture.id)));
        }
        if (!is_plain_path(texture.file) || !texture.file.ends_with(".png")) {
            return refuse(fmt::format("{} is not a plain path to a .png file", quoted_text(texture.file)));
        }
        if (texture.filter && *texture.filter != "nearest" && *texture.filter != "linear") {
            return refuse(fmt::format("texture filter {}: linear or nearest", quoted_text(*texture.filter)));
        }
        if (texture.wrap && *texture.wrap != "clamp" && *texture.wrap != "repeat") {
            return refuse(fmt::format("texture wrap {}: repeat or clamp", quoted_text(*texture.wrap)));
        }
        // A missing key differs from any string, so the defaults are linear filtering and repeat:
        // the two flags become false only for "nearest" and "clamp" as written.
        m.textures.push_back(PackTexture{texture.id, texture.file, texture.filter != "nearest",
                                         texture.wrap != "clamp"});
    }

    // 21. Lights.
    bool lit = raw.material || raw.entity;
    if (!raw.lights.empty() && !lit) return refuse("no stage reads the lights: give it a [material] or an [entity]");
    if (!raw.particle_lights.empty() && !lit) {
        return refuse("no stage reads the particle lights: give it a [material] or an [entity]");
    }
    if (raw.particle_lights.size() > 32) {
        return refuse(fmt::format("{} [[particle_lights]]; a pack may declare 32", raw.particle_lights.size()));
    }
    for (auto const& light : raw.particle_lights) {
        if (light.particles.empty()) return refuse("a [[particle_lights]] entry needs particles");
        // Particle lights stop at 1 per channel, while the block lights below may go up to 4. A
        // NaN channel fails in both, through in_range.
        if (!std::all_of(light.color.begin(), light.color.end(), [](float c) { return in_range(c, 0, 1); })) {
            return refuse(fmt::format("particle light color {} is not in 0..=1 per channel", colour_text(light.color)));
        }
        if (!in_range(light.reach, 0.25f, 16.0f)) {
            return refuse(fmt::format("particle light reach {} is not in 0.25..=16", float_text(light.reach)));
        }
    }
    if (raw.lights.size() > 256) return refuse(fmt::format("{} [[lights]]; a pack may declare 256", raw.lights.size()));
    for (auto const& light : raw.lights) {
        if (!std::all_of(light.color.begin(), light.color.end(), [](float c) { return in_range(c, 0, 4); })) {
            return refuse(fmt::format("light color {} is not in 0..=4 per channel", colour_text(light.color)));
        }
    }
    // A second loop over the same lights, so the colours of all entries are judged first: a bad
    // colour in the last entry is reported before missing blocks in the first.
    for (auto const& light : raw.lights) {
        if (light.blocks.empty() ||
            std::any_of(light.blocks.begin(), light.blocks.end(), [](auto const& b) { return b.empty(); })) {
            return refuse("a [[lights]] entry needs blocks");
        }
    }

    // 22. Budget.
    if (raw.budget.gpu_ms) {
        double gpu_ms = *raw.budget.gpu_ms;
        // 0 is refused and 16 is accepted. The negation makes NaN fail, and the test is done on
        // the double, before it is narrowed to a float.
        if (!(gpu_ms > 0 && gpu_ms <= 16)) {
            return refuse(fmt::format("budget.gpu_ms {} is not in (0, 16]", float_text(gpu_ms)));
        }
        m.budget_gpu_ms = static_cast<float>(gpu_ms);
    }

    // 23. References to options.
    auto option_named = [&](std::string const& id) -> PackOption const* {
        // Gives null for an unknown id, which the callers test before they look at the kind. The
        // pointer leads into m.options and is good only while that vector is left alone.
        auto at = std::find_if(m.options.begin(), m.options.end(), [&](auto const& o) { return o.id == id; });
        return at == m.options.end() ? nullptr : &*at;
    };
    // The check put off in step 5. An option of any kind will do here.
    if (auto const* from = std::get_if<FromOption>(&m.jitter); from && !option_named(from->id)) {
        return refuse(fmt::format("frame.jitter: `{}` is no option", from->id));
    }
    if (raw.reflection) {
        if (!raw.material) return refuse("[reflection] needs [material]");
        // The option is itself optional, so a [reflection] without one passes. Only its existence
        // is checked, not its kind.
        if (raw.reflection->option && !option_named(*raw.reflection->option)) {
            return refuse(fmt::format("reflection.option: `{}` is no option", *raw.reflection->option));
        }
        m.reflection = raw.reflection->option;
    }
    // True when the option is a choice and each of its values passes `accepts`. One value out of
    // range is enough to refuse it, since a player could pick that one.
    auto choice_values_in = [](PackOption const& option, auto&& accepts) {
        auto const* choice = std::get_if<ChoiceOption>(&option.kind);
        return choice && std::all_of(choice->values.begin(), choice->values.end(), accepts);
    };
    // The option's whole range must lie within low and high: for 256 to 8192, an option from 512
    // to 4096 passes and one from 128 to 4096 doesn't. check_option has made sure that min is
    // below max, so the last two comparisons follow from the first two.
    auto int_in = [](PackOption const& option, std::int64_t low, std::int64_t high) {
        auto const* number = std::get_if<IntOption>(&option.kind);
        return number && number->min >= low && number->max <= high && number->max >= low && number->min <= high;
    };
    if (raw.shadow) {
        auto const& shadow = *raw.shadow;
        if (!raw.material && !raw.entity && raw.post.empty()) return refuse("[shadow] needs [material], [entity] or [[post]]");
        if (shadow.resolution < 256 || shadow.resolution > 8192) {
            return refuse(fmt::format("shadow.resolution {} is not in 256..=8192", shadow.resolution));
        }
        if (!in_range(shadow.distance, 32, 512)) {
            return refuse(fmt::format("shadow.distance {} is not in 32.0..=512.0", float_text(shadow.distance)));
        }
        if (shadow.option && !option_named(*shadow.option)) {
            return refuse(fmt::format("shadow.option: `{}` is no option", *shadow.option));
        }
        if (shadow.resolution_option) {
            auto const* option = option_named(*shadow.resolution_option);
            // "1024", "1024.0" and "1.024e3" all pass as whole numbers, and "1024.5" doesn't. NaN
            // fails because it is unequal to itself. Infinity equals its own floor, but is clamped
            // to 4294967295 and then fails the upper bound.
            auto whole = [](std::string const& value) {
                auto read = decimal_value(value);
                if (!read || *read != std::floor(*read)) return false;
                double number = std::clamp(*read, 0.0, 4294967295.0);
                return number >= 256 && number <= 8192;
            };
            if (!option || !(int_in(*option, 256, 8192) || choice_values_in(*option, whole))) {
                return refuse(fmt::format("shadow.resolution_option: `{}` is no int or choice of resolutions in "
                                          "256..=8192",
                                          *shadow.resolution_option));
            }
        }
        if (shadow.distance_option) {
            auto const* option = option_named(*shadow.distance_option);
            // Distances may have a fraction, so "48.5" is fine here though a resolution couldn't
            // be. The value is narrowed to a float before the test, and NaN fails in in_range.
            auto distance = [](std::string const& value) {
                auto read = decimal_value(value);
                return read && in_range(static_cast<float>(*read), 32, 512);
            };
            // The null test must stay first, because both helpers take the option by reference.
            if (!option || !(int_in(*option, 32, 512) || choice_values_in(*option, distance))) {
                return refuse(fmt::format("shadow.distance_option: `{}` is no int or choice of distances in "
                                          "32.0..=512.0",
                                          *shadow.distance_option));
            }
        }
        // The fields are filled by position. The three option ids at the end are alike in type, so
        // a swap of two of them would still compile.
        m.shadow = PackShadow{shadow.resolution,     shadow.distance,          shadow.solid_materials,
                              shadow.option,         shadow.resolution_option, shadow.distance_option};
    }
    if (raw.displacement) {
        auto const& displacement = *raw.displacement;
        if (!raw.material) return refuse("[displacement] needs [material]");
        if (!in_range(displacement.distance, 4, 32)) {
            return refuse(fmt::format("displacement.distance {} is not in 4.0..=32.0", float_text(displacement.distance)));
        }
        if (displacement.cells < 4 || displacement.cells > 64) {
            return refuse(fmt::format("displacement.cells {} is not in 4..=64", displacement.cells));
        }
        // A missing id, an unknown id and an option of another kind all give false. The callers
        // therefore test first whether the key is there, or a pack without the key would be
        // refused.
        auto is_bool = [&](std::optional<std::string> const& id) {
            auto const* option = id ? option_named(*id) : nullptr;
            return option && std::holds_alternative<BoolOption>(option->kind);
        };
        if (displacement.option && !is_bool(displacement.option)) {
            return refuse(fmt::format("displacement.option: `{}` is no bool option", *displacement.option));
        }
        if (displacement.steps_option && !is_bool(displacement.steps_option)) {
            return refuse(fmt::format("displacement.steps_option: `{}` is no bool option", *displacement.steps_option));
        }
        if (displacement.cells_option) {
            auto const* option = option_named(*displacement.cells_option);
            // Stricter than the shadow's values: digits with at most one plus in front. "16" and
            // "+16" pass, while "16.0" and "1e1" are refused.
            auto cells = [](std::string const& value) {
                std::string_view digits = value;
                if (digits.starts_with('+')) digits.remove_prefix(1);
                if (digits.empty() ||
                    !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    return false;
                }
                // Leading zeros change no number: only the digits after them count.
                auto first = digits.find_first_not_of('0');
                // "016" becomes "16". A text of zeros alone has no first other digit and becomes
                // empty, which counts as 0 two lines below.
                digits.remove_prefix(first == std::string_view::npos ? digits.size() : first);
                // Three digits or more mean at least 100, which is over the limit anyway.
                // Returning here also keeps std::stoul from meeting a number too long for it,
                // which would throw.
                if (digits.size() > 2) return false;
                // std::stoul throws on an empty string, hence the 0 for it, which then fails the
                // lower bound.
                auto number = digits.empty() ? 0 : std::stoul(std::string(digits));
                return number >= 4 && number <= 64;
            };
            // An int option is refused here whatever its range, unlike for the shadow's resolution
            // and distance.
            if (!option || !choice_values_in(*option, cells)) {
                return refuse(fmt::format("displacement.cells_option: `{}` is no choice of cell counts in 4..=64",
                                          *displacement.cells_option));
            }
        }
        // Also filled by position, and cells_option stands before steps_option here although it is
        // checked after it above.
        m.displacement = PackDisplacement{displacement.distance, displacement.cells, displacement.option,
                                          displacement.cells_option, displacement.steps_option};
    }

    // 24. Build.
    m.id = std::move(raw.id);
    // From here `raw` is emptied piece by piece, so the stage pointers in `every` and `paths` lead
    // to moved-from values and must not be used below. Any new check belongs above this step.
    m.name = std::move(raw.name);
    m.version = std::move(raw.version);
    m.description = std::move(raw.description);
    m.license = std::move(raw.license);
    m.authors = std::move(raw.authors);
    m.shared = std::move(raw.shared);
    m.sky = std::move(raw.sky);
    m.material = std::move(raw.material);
    m.vertex = std::move(raw.vertex);
    m.weather = std::move(raw.weather);
    m.tonemap = std::move(raw.tonemap);
    m.entity = std::move(raw.entity);
    m.post = std::move(raw.post);
    m.tags = std::move(raw.tags);
    m.materials = std::move(raw.materials);
    m.lights = std::move(raw.lights);
    m.particle_lights = std::move(raw.particle_lights);
    m.ray_tracing = raw.ray_tracing;
    // Only the presence of [motion] is kept.
    m.motion = raw.motion.has_value();
    m.post_opaque = raw.post_opaque;
    return m;
}

// Lists the WGSL files a manifest names, each once, in the order of first use: shared files first,
// then stage by stage. The search through the vector is linear, but it keeps that order, which a
// sorted set would lose.
std::vector<std::string> wgsl_files(PackManifest const& manifest) {
    std::vector<std::string> files;
    auto add = [&](std::string const& path) {
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    };
    auto add_stage = [&](Stage const& stage) {
        // A stage's further files go before its own. With files x and main and the stage's own
        // file main, the result is x, main, and the repeat is dropped.
        for (auto const& path : stage.files) add(path);
        add(stage.file);
    };
    for (auto const& path : manifest.shared) add(path);
    for (auto const* stage : {&manifest.sky, &manifest.material, &manifest.vertex, &manifest.weather}) {
        if (*stage) add_stage(**stage);
    }
    for (auto const& stage : manifest.post) add_stage(stage);
    for (auto const* stage : {&manifest.tonemap, &manifest.entity}) {
        if (*stage) add_stage(**stage);
    }
    // These passes come last although they run before the world, so a file they share with another
    // stage keeps its earlier place.
    for (auto const& stage : manifest.before_world) add_stage(stage);
    return files;
}

}  // namespace varneth::shader_api
