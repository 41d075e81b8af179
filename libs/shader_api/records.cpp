// Sections: field tables of every record; value readers (texts, numbers, fixed-length
// arrays, dispatch, jitter); record readers; Raw and Declared.
#include "shader_api/records.hpp"

#include <fmt/core.h>

namespace varneth::shader_api {

namespace toml = base::toml;
using toml::Presence;
using toml::ReadResult;
using toml::Road;
using toml::Value;

namespace {

// Handed to the toml readers and to `wrong_kind` throughout, so one manifest is read, and its
// errors worded, under a single set of rules.
constexpr Road s_road = Road::Text;

// ---- field tables, keys in declared order ----
// Presence::Defaulted marks a key that may be left out of the array form (it then
// takes its default or stays absent); Presence::Optional one the array form needs.

constexpr toml::FieldRule s_raw_fields[] = {
    {"schema", Presence::Required},         {"id", Presence::Required},
    {"name", Presence::Required},           {"version", Presence::Required},
    {"api", Presence::Required},            {"description", Presence::Defaulted},
    {"authors", Presence::Defaulted},       {"license", Presence::Optional},
    {"shared", Presence::Defaulted},        {"sky", Presence::Optional},
    {"material", Presence::Optional},       {"vertex", Presence::Optional},
    {"weather", Presence::Optional},        {"post", Presence::Defaulted},
    {"tonemap", Presence::Optional},        {"entity", Presence::Optional},
    {"frame", Presence::Optional},          {"options", Presence::Defaulted},
    {"pages", Presence::Defaulted},         {"tags", Presence::Defaulted},
    {"materials", Presence::Defaulted},     {"textures", Presence::Defaulted},
    {"lights", Presence::Defaulted},        {"particle_lights", Presence::Defaulted},
    {"budget", Presence::Defaulted},        {"reflection", Presence::Optional},
    {"shadow", Presence::Optional},         {"displacement", Presence::Optional},
    {"ray_tracing", Presence::Optional},    {"motion", Presence::Optional},
    {"post_opaque", Presence::Defaulted},   {"kept", Presence::Optional},
    {"resource", Presence::Defaulted},      {"before_world", Presence::Defaulted},
};
// A row's position is the index `read_raw_manifest` switches on, from 0 for `schema` to 33 for
// `before_world`. The count catches an added or removed row but not two swapped ones, so the table
// and the switch must be changed together.
static_assert(std::size(s_raw_fields) == 34);
// With unknown keys refused, a misspelt top-level key such as `tonemaps` fails the read and is not
// silently ignored.
constexpr toml::RecordShape s_raw{"Raw", s_raw_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Refused};

constexpr toml::FieldRule s_declared_fields[] = {
    {"id", Presence::Required}, {"version", Presence::Required}, {"api", Presence::Required}};
// Skipping unknown keys lets the id, version and api be read from a manifest that `s_raw` would
// refuse, for example one with a top-level key this code does not know. The text must still parse
// as TOML.
constexpr toml::RecordShape s_declared{"Declared", s_declared_fields, toml::UnknownKeys::Skip,
                                       toml::ArrayForm::Refused};

// One table serves each stage slot, from `sky` to `before_world`, so a key meant for one kind of
// stage is also accepted here on another. Only `file` must be given.
constexpr toml::FieldRule s_stage_fields[] = {
    {"file", Presence::Required},       {"files", Presence::Defaulted},     {"name", Presence::Defaulted},
    {"fog", Presence::Defaulted},       {"coverage", Presence::Defaulted},  {"surface", Presence::Defaulted},
    {"clouds", Presence::Defaulted},    {"sun", Presence::Defaulted},       {"moon", Presence::Defaulted},
    {"stars", Presence::Defaulted},     {"sun_path_rotation", Presence::Defaulted},
    {"scale", Presence::Defaulted},     {"output", Presence::Defaulted},    {"compute", Presence::Defaulted},
    {"dispatch", Presence::Defaulted},  {"workgroup", Presence::Defaulted}, {"reads", Presence::Defaulted},
    {"writes", Presence::Defaulted},
};
// Guards the row count behind the indexes in `read_stage`, 0 to 17; order is not checked.
static_assert(std::size(s_stage_fields) == 18);
constexpr toml::RecordShape s_stage{"Stage", s_stage_fields};

constexpr toml::FieldRule s_frame_fields[] = {{"blend", Presence::Optional},
                                              {"primaries", Presence::Optional},
                                              {"fog", Presence::Optional},
                                              {"jitter", Presence::Optional}};
constexpr toml::RecordShape s_frame{"RawFrame", s_frame_fields};

constexpr toml::FieldRule s_budget_fields[] = {{"gpu_ms", Presence::Optional}};
constexpr toml::RecordShape s_budget{"RawBudget", s_budget_fields};

// `min`, `max`, `step` and `values` are all optional because this table does not tie them to the
// option's `type`; a combination that makes no sense still reads.
constexpr toml::FieldRule s_option_fields[] = {
    {"id", Presence::Required},     {"name", Presence::Required},   {"description", Presence::Defaulted},
    {"type", Presence::Required},   {"default", Presence::Required}, {"min", Presence::Optional},
    {"max", Presence::Optional},    {"step", Presence::Optional},   {"values", Presence::Optional},
    {"resets", Presence::Optional},
};
constexpr toml::RecordShape s_option{"RawOption", s_option_fields};

constexpr toml::FieldRule s_page_fields[] = {{"id", Presence::Required},
                                             {"name", Presence::Required},
                                             {"description", Presence::Defaulted},
                                             {"columns", Presence::Defaulted},
                                             {"items", Presence::Required}};
constexpr toml::RecordShape s_page{"RawPage", s_page_fields};

constexpr toml::FieldRule s_texture_fields[] = {{"id", Presence::Required},
                                                {"file", Presence::Required},
                                                {"filter", Presence::Defaulted},
                                                {"wrap", Presence::Defaulted}};
constexpr toml::RecordShape s_texture{"RawTexture", s_texture_fields};

// Buffer keys and image keys sit side by side and are all optional, so a resource with both, or
// with neither, passes this step. Only `name` and `keep` are insisted on.
constexpr toml::FieldRule s_resource_fields[] = {
    {"name", Presence::Required},   {"buffer", Presence::Optional}, {"element", Presence::Optional},
    {"format", Presence::Optional}, {"size", Presence::Optional},   {"scale", Presence::Optional},
    {"keep", Presence::Required},
};
constexpr toml::RecordShape s_resource{"RawResource", s_resource_fields};

constexpr toml::FieldRule s_kept_fields[] = {{"reach", Presence::Required}};
constexpr toml::RecordShape s_kept{"RawKept", s_kept_fields};

// With no required key, an empty `[shadow]` table is valid and leaves `Shadow{}` as its type
// initialises it.
constexpr toml::FieldRule s_shadow_fields[] = {
    {"resolution", Presence::Defaulted}, {"distance", Presence::Defaulted},
    {"solid_materials", Presence::Defaulted}, {"option", Presence::Defaulted},
    {"resolution_option", Presence::Defaulted}, {"distance_option", Presence::Defaulted},
};
constexpr toml::RecordShape s_shadow{"Shadow", s_shadow_fields};

// The first two keys have values to fall back on; the three option names simply stay absent when
// not given.
constexpr toml::FieldRule s_displacement_fields[] = {
    {"distance", Presence::Defaulted}, {"cells", Presence::Defaulted}, {"option", Presence::Optional},
    {"cells_option", Presence::Optional}, {"steps_option", Presence::Optional},
};
constexpr toml::RecordShape s_displacement{"RawDisplacement", s_displacement_fields};

constexpr toml::FieldRule s_reflection_fields[] = {{"option", Presence::Defaulted}};
constexpr toml::RecordShape s_reflection{"Reflection", s_reflection_fields};

// No keys at all: the presence of the table is the whole setting.
constexpr toml::RecordShape s_motion{"Motion", {}};

constexpr toml::FieldRule s_ray_tracing_fields[] = {{"lights", Presence::Defaulted}, {"step", Presence::Defaulted}};
constexpr toml::RecordShape s_ray_tracing{"RayTracing", s_ray_tracing_fields};

constexpr toml::FieldRule s_tag_fields[] = {{"id", Presence::Required}, {"sprites", Presence::Required}};
constexpr toml::RecordShape s_tag{"SpriteTag", s_tag_fields};

// Neither `sprites` nor `blocks` is required, so a material with an id alone reads successfully
// and matches nothing by name.
constexpr toml::FieldRule s_material_fields[] = {{"id", Presence::Required},
                                                 {"sprites", Presence::Defaulted},
                                                 {"blocks", Presence::Defaulted},
                                                 {"translucent", Presence::Defaulted}};
constexpr toml::RecordShape s_material{"Material", s_material_fields};

constexpr toml::FieldRule s_light_fields[] = {{"color", Presence::Required}, {"blocks", Presence::Required}};
constexpr toml::RecordShape s_light{"LightColor", s_light_fields};

// All three are required, so no particle light is read with a guessed colour or reach.
constexpr toml::FieldRule s_particle_fields[] = {
    {"particles", Presence::Required}, {"color", Presence::Required}, {"reach", Presence::Required}};
constexpr toml::RecordShape s_particle{"ParticleLight", s_particle_fields};

// ---- values ----

ReadResult<std::string> text(Value const& value) {
    return toml::read_string(value, s_road);
}

ReadResult<bool> flag(Value const& value) {
    return toml::read_boolean(value, s_road);
}

// The template argument sets the range: a negative number or one above 4294967295 cannot be held,
// so it is no valid value for the keys read through here.
ReadResult<std::uint32_t> u32(Value const& value) {
    return toml::read_integer<std::uint32_t>(value, s_road);
}

ReadResult<std::vector<std::string>> texts(Value const& value) {
    return toml::read_list<std::string>(value, s_road, text);
}

// A TOML float narrowed to 32 bits, or an integer converted.
ReadResult<float> f32(Value const& value) {
    // An overflowed float is not narrowed; it falls through both branches to the `wrong_kind`
    // error.
    if (auto const* number = value.as_float(); number && !number->overflowed) {
        return static_cast<float>(number->value);
    }
    // Lets a manifest write `scale = 1` as well as `scale = 1.0`. Large integers lose precision on
    // the way: 16777217 becomes 16777216.
    if (auto const* integer = value.as_integer()) {
        if (auto as_i64 = integer->to_i64()) return static_cast<float>(*as_i64);
        // Reached for integers above the signed range, from 9223372036854775808 up; one that fits
        // neither form is refused below.
        if (auto as_u64 = integer->to_u64()) return static_cast<float>(*as_u64);
    }
    return tl::unexpected(toml::wrong_kind(value, "f32", s_road));
}

ReadResult<double> f64(Value const& value) {
    return toml::read_f64(value, s_road);
}

// An array of at least N elements, the first N read; "an array of length N".
template <class T, std::size_t N, class ReadElement>
ReadResult<std::array<T, N>> fixed_array(Value const& value, ReadElement&& read_element) {
    // Built before the checks because both failures quote it; for N = 3 it is "an array of length
    // 3".
    std::string const expected = fmt::format("an array of length {}", N);
    auto const* array = value.as_array();
    if (array == nullptr) {
        return tl::unexpected(toml::wrong_kind(value, expected, s_road));
    }
    // Only too few elements is an error. With N = 3, `[1, 2]` gives "invalid length 2, expected an
    // array of length 3", while `[1, 2, 3, 4]` passes this check and its 4 is never looked at.
    if (array->size() < N) {
        return tl::unexpected(toml::read_failure(fmt::format("invalid length {}, expected {}", array->size(), expected)));
    }
    std::array<T, N> out{};
    for (std::size_t index = 0; index < N; ++index) {
        auto element = read_element((*array)[index]);
        if (!element) {
            // The element's own span goes on the error, so for `[1, "x", 3]` read as integers the
            // report points at `"x"` and not at the whole array. The partly filled result is
            // discarded.
            return tl::unexpected(toml::placed(std::move(element).error(), (*array)[index].span()));
        }
        out[index] = *element;
    }
    return out;
}

// A value taken whole, as written: any kind, but an integer must fit 64 signed bits.
ReadResult<void> plain_value(Value const& value) {
    // The width is checked case by case because a value kept as written has no target type that
    // would enforce a range later in this reader.
    if (auto const* integer = value.as_integer()) {
        switch (integer->width()) {
            case toml::Integer::Width::I64: return {};
            // 9223372036854775808 is one past the signed maximum and lands here. `value()` takes
            // the bare error out so that `placed` can add the integer's span before it is wrapped
            // again.
            case toml::Integer::Width::U64:
                return tl::unexpected(toml::placed(toml::read_failure("u64 value was too large").value(), value.span()));
            case toml::Integer::Width::I128:
            case toml::Integer::Width::U128:
                return tl::unexpected(toml::wrong_kind(value, "any valid TOML value", s_road));
            case toml::Integer::Width::Overflowed: return tl::unexpected(toml::wrong_kind(value, "", s_road));
        }
    }
    if (auto const* number = value.as_float(); number && number->overflowed) {
        return tl::unexpected(toml::wrong_kind(value, "", s_road));
    }
    // Containers are walked to the bottom, so an oversized integer deep inside, as in `[1, { a =
    // 9223372036854775808 }]`, refuses the whole value. The first bad element in order decides the
    // error; an empty array or table passes.
    if (auto const* array = value.as_array()) {
        for (auto const& element : *array) TRY(plain_value(element));
    } else if (auto const* table = value.as_table()) {
        for (auto const& entry : table->entries) TRY(plain_value(entry.value));
    }
    return {};
}

// Returns a copy once the check has passed, so the record holds its own value and does not depend
// on the parsed root, which is gone when the manifest reader returns.
ReadResult<Value> whole_value(Value const& value) {
    TRY(plain_value(value));
    return value;
}

// Accepts exactly the word `pixels` or an array of exactly three cells. `[8, 8, 1]` becomes cells
// 8, 8 and 1, while `[8, 8]`, `[8, 8, 1, 1]` and `"Pixels"` all end in the error at the bottom.
ReadResult<StageDispatch> dispatch_from_value(Value const& value) {
    // Runs first so that an integer too wide for 64 signed bits is reported as such, with its
    // place, before the general dispatch message can hide it.
    TRY(plain_value(value));
    if (auto const* word = value.as_string(); word && *word == "pixels") {
        return StageDispatch{DispatchPixels{}};
    }
    auto const* array = value.as_array();
    if (array != nullptr && array->size() == 3) {
        std::array<std::uint32_t, 3> cells{};
        bool fits = true;
        // Stops at the first cell that `u32` refuses. For `[16, "a", 1]` the 16 is stored, the
        // second cell clears `fits`, the third is not read and the cells are thrown away.
        for (std::size_t index = 0; index < 3 && fits; ++index) {
            auto cell = u32((*array)[index]);
            fits = cell.has_value();
            if (fits) cells[index] = *cell;
        }
        if (fits) return StageDispatch{cells};
    }
    // The failing cell's own error is dropped on purpose of a single message that names both
    // accepted forms.
    return tl::unexpected(toml::read_failure("dispatch is \"pixels\" or [x, y, z] cells"));
}

// The kind of the value picks the alternative: `jitter = true` is a fixed switch, while a string
// is taken as the id of an option. Whether such an option exists is not checked here.
ReadResult<RawJitter> jitter(Value const& value) {
    if (auto const* boolean = value.as_boolean()) return RawJitter{*boolean};
    if (auto const* word = value.as_string()) return RawJitter{OptionId{*word}};
    return tl::unexpected(toml::read_failure("data did not match any variant of untagged enum RawJitter"));
}

// ---- records ----

template <class Record, class ReadField>
ReadResult<Record> read_record_value(Value const& value, toml::RecordShape const& shape, Record record, ReadField&& field) {
    // `read_record` matches keys to the shape and hands over each value with its row index; the
    // callback writes into `record`, which arrived holding the defaults. Keys that are left out
    // therefore keep them. On an error `TRY` returns at once and the half-filled record is lost.
    TRY(toml::read_record(value, shape, s_road, [&](std::size_t index, Value const& item) -> ReadResult<void> {
        return field(record, index, item);
    }));
    return record;
}

// The case numbers are positions in `s_stage_fields`. Texts such as `coverage` and `output` are
// stored as written, so an unknown word is not an error at this step.
ReadResult<Stage> read_stage(Value const& value) {
    return read_record_value(value, s_stage, Stage{}, [](Stage& s, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: s.file = TRY(text(v)); break;
            case 1: s.files = TRY(texts(v)); break;
            case 2: s.name = TRY(text(v)); break;
            case 3: s.fog = TRY(flag(v)); break;
            case 4: s.coverage = TRY(text(v)); break;
            case 5: s.surface = TRY(flag(v)); break;
            case 6: s.clouds = TRY(flag(v)); break;
            case 7: s.sun = TRY(flag(v)); break;
            case 8: s.moon = TRY(flag(v)); break;
            case 9: s.stars = TRY(flag(v)); break;
            case 10: s.sun_path_rotation = TRY(f32(v)); break;
            case 11: s.scale = TRY(f32(v)); break;
            case 12: s.output = TRY(text(v)); break;
            case 13: s.compute = TRY(flag(v)); break;
            case 14: s.dispatch = TRY(dispatch_from_value(v)); break;
            // The extra parentheses keep the comma in the template arguments from splitting the
            // macro's argument. Unlike `dispatch`, a fourth number here is ignored.
            case 15: s.workgroup = TRY((fixed_array<std::uint32_t, 3>(v, u32))); break;
            case 16: s.reads = TRY(texts(v)); break;
            // `default` stands for the last row, 17. A key added to the table after `writes` would
            // also land here and overwrite it until it gets a case of its own.
            default: s.writes = TRY(texts(v)); break;
        }
        return {};
    });
}

// Used for `post` and `before_world`, which hold several stages; the other slots call `read_stage`
// directly and hold one.
ReadResult<std::vector<Stage>> read_stages(Value const& value) {
    return toml::read_list<Stage>(value, s_road, read_stage);
}

// Blend, primaries and fog are kept as plain words; only `jitter` is sorted into alternatives
// while it is read.
ReadResult<RawFrame> read_frame(Value const& value) {
    return read_record_value(value, s_frame, RawFrame{}, [](RawFrame& f, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: f.blend = TRY(text(v)); break;
            case 1: f.primaries = TRY(text(v)); break;
            case 2: f.fog = TRY(text(v)); break;
            default: f.jitter = TRY(jitter(v)); break;
        }
        return {};
    });
}

ReadResult<RawBudget> read_budget(Value const& value) {
    // The index is ignored because the shape has one key. A second key would need a switch, or
    // both would write `gpu_ms`.
    return read_record_value(value, s_budget, RawBudget{}, [](RawBudget& b, std::size_t, Value const& v) -> ReadResult<void> {
        b.gpu_ms = TRY(f64(v));
        return {};
    });
}

ReadResult<RawOption> read_option(Value const& value) {
    return read_record_value(value, s_option, RawOption{}, [](RawOption& o, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: o.id = TRY(text(v)); break;
            case 1: o.name = TRY(text(v)); break;
            case 2: o.description = TRY(text(v)); break;
            case 3: o.type = TRY(text(v)); break;
            // The default, like `min` and `max`, is kept as a raw value because its proper kind
            // depends on `type`, and the callback does not compare the two. So `type = "bool"`
            // with `default = 3` is not refused here.
            case 4: o.default_value = TRY(whole_value(v)); break;
            case 5: o.min = TRY(whole_value(v)); break;
            case 6: o.max = TRY(whole_value(v)); break;
            // Unlike the bounds beside it, the step is converted to a number straight away.
            case 7: o.step = TRY(f64(v)); break;
            case 8: o.values = TRY(texts(v)); break;
            default: o.resets = TRY(text(v)); break;
        }
        return {};
    });
}

ReadResult<RawPage> read_page(Value const& value) {
    return read_record_value(value, s_page, RawPage{}, [](RawPage& p, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: p.id = TRY(text(v)); break;
            case 1: p.name = TRY(text(v)); break;
            case 2: p.description = TRY(text(v)); break;
            // Read as an 8-bit integer, so the value has to lie in 0 to 255; whether a page can
            // really have that many columns is not checked here.
            case 3: p.columns = TRY(toml::read_integer<std::uint8_t>(v, s_road)); break;
            default: p.items = TRY(texts(v)); break;
        }
        return {};
    });
}

// `filter` and `wrap` may be left out, in which case `RawTexture{}` supplies them; given words are
// stored unchecked.
ReadResult<RawTexture> read_texture(Value const& value) {
    return read_record_value(value, s_texture, RawTexture{}, [](RawTexture& t, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: t.id = TRY(text(v)); break;
            case 1: t.file = TRY(text(v)); break;
            case 2: t.filter = TRY(text(v)); break;
            default: t.wrap = TRY(text(v)); break;
        }
        return {};
    });
}

ReadResult<RawResource> read_resource(Value const& value) {
    return read_record_value(value, s_resource, RawResource{}, [](RawResource& r, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: r.name = TRY(text(v)); break;
            // Taken as 64 bits, wider than the 32-bit sizes elsewhere in these records, so a count
            // above 4294967295 can be read.
            case 1: r.buffer = TRY(toml::read_integer<std::uint64_t>(v, s_road)); break;
            case 2: r.element = TRY(text(v)); break;
            case 3: r.format = TRY(text(v)); break;
            // A two-element form of the same array reader: `[256, 128]` is stored as it stands,
            // and `[256]` is refused with "invalid length 1, expected an array of length 2".
            case 4: r.size = TRY((fixed_array<std::uint32_t, 2>(v, u32))); break;
            case 5: r.scale = TRY(f32(v)); break;
            default: r.keep = TRY(text(v)); break;
        }
        return {};
    });
}

// A single required key: a `[kept]` table without `reach` is an error, unlike an absent table,
// which leaves `kept` untouched.
ReadResult<RawKept> read_kept(Value const& value) {
    return read_record_value(value, s_kept, RawKept{}, [](RawKept& k, std::size_t, Value const& v) -> ReadResult<void> {
        k.reach = TRY(u32(v));
        return {};
    });
}

ReadResult<Shadow> read_shadow(Value const& value) {
    return read_record_value(value, s_shadow, Shadow{}, [](Shadow& s, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: s.resolution = TRY(u32(v)); break;
            case 1: s.distance = TRY(f32(v)); break;
            // Material ids are read with the same `u32` reader as the `id` in `read_material`, so
            // both sides share one range. That an id is really declared is not checked.
            case 2: s.solid_materials = TRY(toml::read_list<std::uint32_t>(v, s_road, u32)); break;
            case 3: s.option = TRY(text(v)); break;
            case 4: s.resolution_option = TRY(text(v)); break;
            default: s.distance_option = TRY(text(v)); break;
        }
        return {};
    });
}

// The numbers go to `distance` and `cells`; cases 2 to 4 store names of options, not values, which
// some later step has to look up.
ReadResult<RawDisplacement> read_displacement(Value const& value) {
    return read_record_value(value, s_displacement, RawDisplacement{},
                      [](RawDisplacement& d, std::size_t field, Value const& v) -> ReadResult<void> {
                          switch (field) {
                              case 0: d.distance = TRY(f32(v)); break;
                              case 1: d.cells = TRY(u32(v)); break;
                              case 2: d.option = TRY(text(v)); break;
                              case 3: d.cells_option = TRY(text(v)); break;
                              default: d.steps_option = TRY(text(v)); break;
                          }
                          return {};
                      });
}

ReadResult<Reflection> read_reflection(Value const& value) {
    return read_record_value(value, s_reflection, Reflection{}, [](Reflection& r, std::size_t, Value const& v) -> ReadResult<void> {
        r.option = TRY(text(v));
        return {};
    });
}

// The shape has no rows, so there is no index the callback could be given; it exists to satisfy
// `read_record_value`. The result is an empty `Motion`, whose presence is what counts.
ReadResult<Motion> read_motion(Value const& value) {
    return read_record_value(value, s_motion, Motion{}, [](Motion&, std::size_t, Value const&) -> ReadResult<void> { return {}; });
}

ReadResult<RayTracing> read_ray_tracing(Value const& value) {
    // Both keys take the same boolean reader, so the index only picks the member to write: 0 is
    // `lights`, otherwise `step`.
    return read_record_value(value, s_ray_tracing, RayTracing{}, [](RayTracing& r, std::size_t field, Value const& v) -> ReadResult<void> {
        (field == 0 ? r.lights : r.step) = TRY(flag(v));
        return {};
    });
}

// Both keys are required, but an empty `sprites` list still counts as given.
ReadResult<SpriteTag> read_tag(Value const& value) {
    return read_record_value(value, s_tag, SpriteTag{}, [](SpriteTag& t, std::size_t field, Value const& v) -> ReadResult<void> {
        if (field == 0) {
            t.id = TRY(text(v));
        } else {
            t.sprites = TRY(texts(v));
        }
        return {};
    });
}

// Ids are not compared between materials, since each call sees one table; two materials with the
// same id both read.
ReadResult<Material> read_material(Value const& value) {
    return read_record_value(value, s_material, Material{}, [](Material& m, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: m.id = TRY(u32(v)); break;
            case 1: m.sprites = TRY(texts(v)); break;
            case 2: m.blocks = TRY(texts(v)); break;
            default: m.translucent = TRY(flag(v)); break;
        }
        return {};
    });
}

// Three numbers, floats or integers: `[1, 0.5, 0]` gives 1.0, 0.5 and 0.0. Nothing is clamped, so
// negative values and values above 1 pass through, and a fourth component is ignored.
ReadResult<Colour> colour(Value const& value) {
    return fixed_array<float, 3>(value, f32);
}

// The colour goes through the fixed-length reader, so a bad component is reported at its own place
// inside the array.
ReadResult<LightColor> read_light(Value const& value) {
    return read_record_value(value, s_light, LightColor{}, [](LightColor& l, std::size_t field, Value const& v) -> ReadResult<void> {
        if (field == 0) {
            l.color = TRY(colour(v));
        } else {
            l.blocks = TRY(texts(v));
        }
        return {};
    });
}

// `reach` accepts an integer as well as a float through `f32`; its sign and size are not limited
// here.
ReadResult<ParticleLight> read_particle_light(Value const& value) {
    return read_record_value(value, s_particle, ParticleLight{}, [](ParticleLight& p, std::size_t field, Value const& v) -> ReadResult<void> {
        switch (field) {
            case 0: p.particles = TRY(texts(v)); break;
            case 1: p.color = TRY(colour(v)); break;
            default: p.reach = TRY(f32(v)); break;
        }
        return {};
    });
}

// Fixes the road so that the record lists in `read_raw_manifest` need to name only their element
// type and reader.
template <class T, class ReadElement>
ReadResult<std::vector<T>> list(Value const& value, ReadElement&& read_element) {
    return toml::read_list<T>(value, s_road, read_element);
}

// The document's root as a value, or the syntax error placed in the text.
ReadResult<Value> parse_root(std::string_view source) {
    auto table = toml::parse(source);
    if (!table) {
        // The parser's error is rebuilt as a `ReadError`, so callers handle syntax errors and
        // wrong values in one way. The document's text is added afterwards by `with_source`.
        return tl::unexpected(toml::ReadError{table.error().message, {}, table.error().span, std::nullopt});
    }
    // The root table has no key or bracket of its own to point at, so it gets an empty span at the
    // start of the text.
    return Value(std::move(*table), toml::Span{0, 0});
}

// The value readers know spans but not the text they refer to. This last step puts the document on
// a failed result and passes a good one through unchanged.
template <class T>
ReadResult<T> with_source(ReadResult<T> result, std::string_view source) {
    if (!result) {
        auto error = std::move(result).error();
        // Copied into an owned string, so the error can outlive the view the caller passed in.
        error.source = std::string(source);
        return tl::unexpected(std::move(error));
    }
    return result;
}

}  // namespace

// The path is parse, then one `read_record` over the root, which calls the record readers for
// nested tables. The first failure stops it, so a manifest with several mistakes reports one at a
// time. Only structure and kinds are settled; links between records, such as a page's items, are
// not followed.
ReadResult<Raw> read_raw_manifest(std::string_view source) {
    // The work sits in a lambda because `TRY` returns from the function around it. Written
    // directly in the outer body, an early return would skip `with_source` and the error would
    // lack the text.
    auto read = [&]() -> ReadResult<Raw> {
        Value root = TRY(parse_root(source));
        return read_record_value(root, s_raw, Raw{}, [](Raw& m, std::size_t field, Value const& v) -> ReadResult<void> {
            // The numbers are row positions in `s_raw_fields`, and the compiler cannot see a
            // mismatch where neighbours have the same type: swapping the rows of `id` and `name`
            // would exchange the two silently.
            switch (field) {
                case 0: m.schema = TRY(u32(v)); break;
                case 1: m.id = TRY(text(v)); break;
                case 2: m.name = TRY(text(v)); break;
                case 3: m.version = TRY(text(v)); break;
                case 4: m.api = TRY(text(v)); break;
                case 5: m.description = TRY(text(v)); break;
                case 6: m.authors = TRY(texts(v)); break;
                case 7: m.license = TRY(text(v)); break;
                case 8: m.shared = TRY(texts(v)); break;
                case 9: m.sky = TRY(read_stage(v)); break;
                case 10: m.material = TRY(read_stage(v)); break;
                case 11: m.vertex = TRY(read_stage(v)); break;
                case 12: m.weather = TRY(read_stage(v)); break;
                case 13: m.post = TRY(read_stages(v)); break;
                case 14: m.tonemap = TRY(read_stage(v)); break;
                case 15: m.entity = TRY(read_stage(v)); break;
                case 16: m.frame = TRY(read_frame(v)); break;
                case 17: m.options = TRY(list<RawOption>(v, read_option)); break;
                case 18: m.pages = TRY(list<RawPage>(v, read_page)); break;
                case 19: m.tags = TRY(list<SpriteTag>(v, read_tag)); break;
                case 20: m.materials = TRY(list<Material>(v, read_material)); break;
                case 21: m.textures = TRY(list<RawTexture>(v, read_texture)); break;
                case 22: m.lights = TRY(list<LightColor>(v, read_light)); break;
                case 23: m.particle_lights = TRY(list<ParticleLight>(v, read_particle_light)); break;
                case 24: m.budget = TRY(read_budget(v)); break;
                case 25: m.reflection = TRY(read_reflection(v)); break;
                case 26: m.shadow = TRY(read_shadow(v)); break;
                case 27: m.displacement = TRY(read_displacement(v)); break;
                case 28: m.ray_tracing = TRY(read_ray_tracing(v)); break;
                case 29: m.motion = TRY(read_motion(v)); break;
                case 30: m.post_opaque = TRY(flag(v)); break;
                case 31: m.kept = TRY(read_kept(v)); break;
                case 32: m.resource = TRY(list<RawResource>(v, read_resource)); break;
                // Row 33, the last. A row appended to the table without its own case would be read
                // as stages and replace `before_world`.
                default: m.before_world = TRY(read_stages(v)); break;
            }
            return {};
        });
    };
    return with_source(read(), source);
}

// The light counterpart of `read_raw_manifest`: same parse and same error handling, but only three
// texts are taken. Other keys are not read, so a wrong kind of value in `[shadow]` does not fail
// it; a missing `id`, `version` or `api` does.
ReadResult<Declared> read_declared(std::string_view source) {
    auto read = [&]() -> ReadResult<Declared> {
        Value root = TRY(parse_root(source));
        return read_record_value(root, s_declared, Declared{}, [](Declared& d, std::size_t field, Value const& v) -> ReadResult<void> {
            (field == 0 ? d.id : field == 1 ? d.version : d.api) = TRY(text(v));
            return {};
        });
    };
    return with_source(read(), source);
}

// Puts the manifest's file name before the printed error and trims newlines from its end only, so
// a report of several lines keeps its layout. A printed text of "bad value" and two newlines
// becomes "varneth-shaders.toml: bad value".
std::string manifest_read_failure(toml::ReadError const& error) {
    std::string report = error.printed();
    while (!report.empty() && report.back() == '\n') report.pop_back();
    return "varneth-shaders.toml: " + report;
}

}  // namespace varneth::shader_api
