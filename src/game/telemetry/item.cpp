/*
 * Turns report bodies into one fixed JSON form per kind and judges whether the finished item is
 * acceptable. Constant schema tables describe the perf, crash and bug bodies, and `read_record`
 * and `read_field` walk them recursively to type-check, order and default the fields. `read_item`
 * decodes the envelope and hands the body to `make_item`, which stores it as compact text; writing
 * an item parses that text again. `check_item` is a separate step that building an item does not
 * run. The histogram summary at the end produces the record that a perf body carries for its
 * frames and ticks.
 */
#include "game/telemetry/item.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/float_text.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "system/probe.hpp"

namespace varneth::telemetry {

namespace {

using Json = nlohmann::ordered_json;

// Says both how a value is read and what happens without it. The three optional types vanish from
// the output when absent, a `RecordList` vanishes when empty, and the others are written with a
// default, so empty `Pairs` and `U32List` appear as [].
enum class FieldType { Text, OptionalText, U8, U16, U32, OptionalU32, U64, F32, Bool, Record, OptionalRecord, RecordList, Pairs, U32List };

struct Schema;

// `record` must be set for `Record`, `OptionalRecord` and `RecordList`, because `read_field`
// dereferences it without a check.
struct Field {
    std::string_view name;
    FieldType type;
    Schema const* record = nullptr;
};

// The order of `fields` matters twice: it is the order keys are written in, and the position each
// field takes when a record arrives as an array.
struct Schema {
    std::string_view description;
    std::vector<Field> fields;
};

Schema const k_display{"struct Display",
                       {{"width", FieldType::U32}, {"height", FieldType::U32}, {"refresh_hz", FieldType::U32},
                        {"scale", FieldType::F32}}};

// `system_json` writes these same keys in this order by hand. A key added there but not here is
// dropped as unknown when `make_item` reads the body.
Schema const k_system{"struct System",
                      {{"os", FieldType::Text},
                       {"os_version", FieldType::Text},
                       {"arch", FieldType::Text},
                       {"cpu", FieldType::Text},
                       {"threads", FieldType::U16},
                       {"cores", FieldType::U16},
                       {"cpu_base_mhz", FieldType::U32},
                       {"cpu_boost_mhz", FieldType::U32},
                       {"ram_gb", FieldType::U16},
                       {"gpu", FieldType::Text},
                       {"gpu_vendor", FieldType::Text},
                       {"gpu_kind", FieldType::Text},
                       {"vram_mb", FieldType::U32},
                       {"driver", FieldType::Text},
                       {"backend", FieldType::Text},
                       {"storage", FieldType::Text},
                       {"display", FieldType::OptionalRecord, &k_display},
                       {"power", FieldType::Text},
                       {"form", FieldType::Text}}};

Schema const k_settings{"struct Settings",
                        {{"render_distance", FieldType::U8},
                         {"simulation_distance", FieldType::U8},
                         {"max_fps", FieldType::U16},
                         {"vsync", FieldType::Bool},
                         {"fullscreen", FieldType::Bool},
                         {"graphics", FieldType::Text}}};

// Shared by "frames" and "ticks", and matched by the keys `summarize_histogram` writes. The table
// does not fix the length of "buckets"; a defaulted summary has none.
Schema const k_summary{"struct Summary",
                       {{"count", FieldType::U64},
                        {"p50_ms", FieldType::F32},
                        {"p95_ms", FieldType::F32},
                        {"p99_ms", FieldType::F32},
                        {"max_ms", FieldType::F32},
                        {"buckets", FieldType::U32List}}};

Schema const k_slow_frames{"struct SlowFrames",
                           {{"span", FieldType::Text},
                            {"frames", FieldType::U32},
                            {"frame_max_ms", FieldType::F32},
                            {"span_max_ms", FieldType::F32}}};

Schema const k_perf{"struct Perf",
                    {{"system", FieldType::Record, &k_system},
                     {"settings", FieldType::Record, &k_settings},
                     {"seconds", FieldType::U32},
                     {"frames", FieldType::Record, &k_summary},
                     {"ticks", FieldType::OptionalRecord, &k_summary},
                     {"peak_ram_mb", FieldType::U32},
                     {"to_title_ms", FieldType::OptionalU32},
                     {"to_core_ms", FieldType::OptionalU32},
                     {"to_rest_ms", FieldType::OptionalU32},
                     {"to_world_ms", FieldType::OptionalU32},
                     {"slow_frames", FieldType::RecordList, &k_slow_frames}}};

Schema const k_crash{"struct Crash",
                     {{"system", FieldType::Record, &k_system},
                      {"error", FieldType::Text},
                      {"stack", FieldType::Text},
                      {"thread", FieldType::Text},
                      {"details", FieldType::Pairs}}};

Schema const k_bug{"struct Bug",
                   {{"system", FieldType::Record, &k_system}, {"text", FieldType::Text}, {"log", FieldType::OptionalText}}};

// A 32-bit decimal as the shortest digits that read back to it, so it is written "1.0"
// or "16.1" rather than with the digits of its double.
Json f32_value(float value) {
    // JSON has no infinity or NaN, so these become null, which `read_record` keeps for an F32
    // field.
    if (!std::isfinite(value)) return nullptr;
    return std::stod(base::float_text(value));
}

// Declared early because `read_field` and `read_record` call each other. The recursion over
// schemas ends since none of them contains itself; the deepest chain is a perf, crash or bug body,
// its system, then the display.
Result<Json> read_record(Json const& value, Schema const& schema);

template <class T>
Result<Json> scalar(Json const& value) {
    return Json(TRY(base::read_value<T>(value)));
}

// A null pointer means the key was not given. An explicit JSON null counts as absent only for the
// three optional types; for a `Record` it goes on to `read_record` and is refused there.
Result<Json> read_field(Json const* value, Field const& field) {
    bool absent = value == nullptr || (value->is_null() && (field.type == FieldType::OptionalText ||
                                                            field.type == FieldType::OptionalU32 ||
                                                            field.type == FieldType::OptionalRecord));
    if (absent) {
        switch (field.type) {
            case FieldType::Text: return Json("");
            case FieldType::U8:
            case FieldType::U16:
            case FieldType::U32:
            case FieldType::U64: return Json(0);
            // Goes through `f32_value` so that the default is a decimal and prints as 0.0, not 0.
            case FieldType::F32: return f32_value(0.0f);
            case FieldType::Bool: return Json(false);
            // Reading an empty object fills in the nested defaults, so a perf body of {} still
            // gets a complete "system" and "settings".
            case FieldType::Record: return read_record(Json::object(), *field.record);
            case FieldType::Pairs:
            case FieldType::U32List:
            case FieldType::RecordList: return Json::array();
            default: return Json();  // absent: left out
        }
    }
    switch (field.type) {
        case FieldType::Text:
        case FieldType::OptionalText: return scalar<std::string>(*value);
        case FieldType::U8: return scalar<std::uint8_t>(*value);
        case FieldType::U16: return scalar<std::uint16_t>(*value);
        case FieldType::U32:
        case FieldType::OptionalU32: return scalar<std::uint32_t>(*value);
        case FieldType::U64: return scalar<std::uint64_t>(*value);
        case FieldType::F32: return f32_value(TRY(base::read_value<float>(*value)));
        case FieldType::Bool: return scalar<bool>(*value);
        case FieldType::Record:
        case FieldType::OptionalRecord: return read_record(*value, *field.record);
        case FieldType::U32List:
        case FieldType::RecordList:
        case FieldType::Pairs: {
            if (!value->is_array()) return fail("invalid type: {}, expected a sequence", base::kind_of(*value));
            Json list = Json::array();
            for (auto const& element : *value) {
                if (field.type == FieldType::U32List) {
                    list.push_back(TRY(scalar<std::uint32_t>(element)));
                } else if (field.type == FieldType::RecordList) {
                    list.push_back(TRY(read_record(element, *field.record)));
                } else {
                    // Pairs are two-element arrays and not an object, so a name may repeat and the
                    // order is kept: [["a","b"],["a","c"]] comes through unchanged.
                    if (!element.is_array() || element.size() != 2) {
                        return fail("invalid type: {}, expected a tuple of size 2", base::kind_of(element));
                    }
                    list.push_back(Json::array({TRY(scalar<std::string>(element[0])), TRY(scalar<std::string>(element[1]))}));
                }
            }
            return list;
        }
    }
    return Json();
}

// The record with every field in order, defaults filled in and unknown keys dropped;
// fields left out when absent (or a list when empty) are not written.
Result<Json> read_record(Json const& value, Schema const& schema) {
    // A record may also come as an array, read by position. For a display, [1920,1080] gives width
    // 1920 and height 1080, and the two fields past its end get their defaults, 0 and 0.0.
    if (!value.is_object() && !value.is_array()) {
        return fail("invalid type: {}, expected {}", base::kind_of(value), schema.description);
    }
    // A short array is filled up with defaults, but a surplus element has no field to belong to
    // and is refused.
    if (value.is_array() && value.size() > schema.fields.size()) {
        return fail("invalid length {}, expected fewer elements in array", value.size());
    }
    Json record = Json::object();
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        auto const& field = schema.fields[i];
        Json const* given = nullptr;
        if (value.is_array()) {
            if (i < value.size()) given = &value[i];
        } else if (auto found = value.find(std::string(field.name)); found != value.end()) {
            given = &*found;
        }
        auto read = read_field(given, field);
        // Each level puts its field name in front, so a bad thread count in a perf body reports as
        // "system: threads: ..." and leads to the exact place.
        if (!read) return fail("{}: {}", field.name, read.error());
        // Null is how `read_field` says to leave the key out. An F32 is the exception, since its
        // null stands for a number that is not finite.
        bool left_out = read->is_null() && field.type != FieldType::F32;
        if (field.type == FieldType::RecordList && read->empty()) left_out = true;
        if (!left_out) record[std::string(field.name)] = std::move(*read);
    }
    return record;
}

// A null result means the kind has no record rules, and `make_item` then keeps the body as given.
Schema const* schema_of(ReportKind kind) {
    switch (kind) {
        case ReportKind::Perf: return &k_perf;
        case ReportKind::Crash: return &k_crash;
        case ReportKind::Bug: return &k_bug;
        case ReportKind::Benchmark: return nullptr;
    }
    return nullptr;
}

// Limits in bytes for the whole item in compact form, envelope included, as `check_item` measures
// it.
std::size_t size_limit(ReportKind kind) {
    switch (kind) {
        case ReportKind::Perf: return 4096;
        case ReportKind::Crash: return 32768;
        case ReportKind::Bug: return 81920;
        case ReportKind::Benchmark: return 131072;
    }
    return 0;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. The two
// bytes C3 A9 count once: C3 masked with C0 is C0, while A9 masked is 80.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xc0) != 0x80;
    return count;
}

bool only_white_space(std::string_view text) {
    return base::trim_white_space(text).empty();
}

// Writes one line without spaces and leaves non-ASCII text unescaped. Bytes that are not valid
// UTF-8 are replaced; the default handler would throw on them.
std::string compact(Json const& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Indexes by the enum's numeric value, so the order of `k_kind_names` has to follow that of
// `ReportKind`. `kind_from_name` and the casts in `read_item` rest on the same match.
std::string_view kind_name(ReportKind kind) {
    return k_kind_names[static_cast<std::size_t>(kind)];
}

// The comparison is exact, so "Perf" with a capital finds nothing.
std::optional<ReportKind> kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < k_kind_names.size(); ++i) {
        if (k_kind_names[i] == name) return static_cast<ReportKind>(i);
    }
    return std::nullopt;
}

Json system_json(System const& system) {
    Json json;
    json["os"] = system.os;
    json["os_version"] = system.os_version;
    json["arch"] = system.arch;
    json["cpu"] = system.cpu;
    json["threads"] = system.threads;
    json["cores"] = system.cores;
    json["cpu_base_mhz"] = system.cpu_base_mhz;
    json["cpu_boost_mhz"] = system.cpu_boost_mhz;
    json["ram_gb"] = system.ram_gb;
    json["gpu"] = system.gpu;
    json["gpu_vendor"] = system.gpu_vendor;
    json["gpu_kind"] = system.gpu_kind;
    json["vram_mb"] = system.vram_mb;
    json["driver"] = system.driver;
    json["backend"] = system.backend;
    json["storage"] = system.storage;
    // Without a display the key is not written at all, just as the schema leaves out an absent
    // optional record.
    if (system.display) {
        json["display"] = {{"width", system.display->width},
                           {"height", system.display->height},
                           {"refresh_hz", system.display->refresh_hz},
                           {"scale", f32_value(system.display->scale)}};
    }
    json["power"] = system.power;
    json["form"] = system.form;
    return json;
}

// The fields not copied here keep their defaults: the graphics texts are empty, `vram_mb` is 0 and
// `display` is unset, so `system_json` writes no "display" key.
System launcher_system(std::filesystem::path const& data_folder) {
    auto facts = system::probe_machine(data_folder);
    System out;
    out.os = facts.os;
    out.os_version = facts.os_version;
    out.arch = facts.arch;
    out.cpu = facts.cpu;
    out.threads = facts.threads;
    out.cores = facts.cores;
    out.cpu_base_mhz = facts.cpu_base_mhz;
    out.cpu_boost_mhz = facts.cpu_boost_mhz;
    out.ram_gb = facts.ram_gb;
    out.storage = facts.storage;
    out.power = facts.power;
    out.form = facts.form;
    return out;
}

// Fails only when the body breaks its record rules. Limits on size, version and text are not
// applied here, so an item that is too large can be built and is refused later by `check_item`.
Result<Item> make_item(std::uint32_t day, Source source, std::string version, ReportKind kind, Json const& data) {
    Item item{day, source, std::move(version), kind, {}};
    if (auto const* schema = schema_of(kind)) {
        item.data = compact(TRY(read_record(data, *schema)));
    } else {
        item.data = compact(data);
    }
    return item;
}

Result<Item> read_item(std::string_view text) {
    // Repeated keys have to be caught during parsing, since the parsed object can no longer show
    // that a key came twice.
    auto json = TRY(base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::Refuse}));
    auto record = TRY(base::RecordReader::open(json, {"day", "source", "version", "kind", "data"},
                                               {.description = "struct Item"}));
    auto day = TRY(record.required<std::uint32_t>("day"));
    auto const* source_value = record.raw("source");
    if (!source_value) return fail("{}", record.missing("source"));
    // Listed in the order of `Source`, because the index found here is cast straight to the enum.
    static constexpr std::array<std::string_view, 2> k_sources = {"launcher", "game"};
    auto source = TRY(base::read_variant_name(*source_value, k_sources));
    auto version = TRY(record.required<std::string>("version"));
    auto const* kind_value = record.raw("kind");
    if (!kind_value) return fail("{}", record.missing("kind"));
    std::size_t kind = 0;
    // A kind may be given by name or by index, so 1 means crash. An unsigned number too large for
    // the signed type wraps to a negative one, and the range test refuses it too.
    if (kind_value->is_number_integer() || kind_value->is_number_unsigned()) {
        auto index = kind_value->get<std::int64_t>();
        if (index < 0 || index > 3) {
            return fail("invalid value: integer `{}`, expected variant index 0 <= i < 4", index);
        }
        kind = static_cast<std::size_t>(index);
    } else {
        kind = TRY(base::read_variant_name(*kind_value, k_kind_names));
    }
    auto const* data = record.raw("data");
    if (!data) return fail("{}", record.missing("data"));
    // The body is read last, once the kind is known, so "data" may stand before "kind" in the
    // text.
    return make_item(day, static_cast<Source>(source), std::move(version), static_cast<ReportKind>(kind), *data);
}

// Nests the body as JSON rather than as a quoted string. `Json::parse` throws on malformed text,
// so `data` must hold valid JSON, as `make_item` and the default "{}" ensure.
Json item_value(Item const& item) {
    Json json;
    json["day"] = item.day;
    json["source"] = item.source == Source::Launcher ? "launcher" : "game";
    json["version"] = item.version;
    json["kind"] = kind_name(item.kind);
    json["data"] = Json::parse(item.data);
    return json;
}

std::string item_compact(Item const& item) {
    return compact(item_value(item));
}

std::string item_indented(Item const& item) {
    return base::to_pretty_json(item_value(item));
}

// The first broken rule wins, and size comes first. A bug text that breaks both limits is
// therefore reported by its bytes, while one of exactly 81920 bytes passes that test and fails on
// its characters.
std::optional<std::string> check_item(Item const& item) {
    auto size = item_compact(item).size();
    auto limit = size_limit(item.kind);
    if (size > limit) return fmt::format("a {} item of {} bytes is over its {} bytes", kind_name(item.kind), size, limit);
    if (item.version.size() > 64) return "the version is too long";
    auto data = Json::parse(item.data);
    switch (item.kind) {
        case ReportKind::Perf:
            // The key may be missing, since `read_record` does not write an empty list.
            if (auto found = data.find("slow_frames"); found != data.end()) {
                bool too_long = std::any_of(found->begin(), found->end(), [](Json const& entry) {
                    return entry.value("span", std::string()).size() > 64;
                });
                if (found->size() > 16 || too_long) return fmt::format("at most {} slow-frame spans of {} bytes", 16, 64);
            }
            break;
        case ReportKind::Crash: break;
        case ReportKind::Bug: {
            auto text = data.value("text", std::string());
            if (only_white_space(text)) return "a bug report needs text";
            // Characters count here, not bytes: 4000 letters of two bytes each take 8000 bytes and
            // still pass.
            if (character_count(text) > 4000) return fmt::format("a bug report is at most {} characters", 4000);
            break;
        }
        case ReportKind::Benchmark:
            // `make_item` accepts any JSON value for a benchmark, so this is where an array or a
            // bare number is turned away.
            if (!data.is_object()) return "a benchmark report is a JSON object";
            break;
    }
    return std::nullopt;
}

Json summarize_histogram(FrameHistogram const& histogram) {
    // The 13 bounds make 14 buckets, the last one open. Each bound lies just below a tenth, so a
    // cell's value never sits on it: 16.6 falls under 16.69 into bucket 6, and 16.7 goes to bucket
    // 7.
    static constexpr std::array<float, 13> k_bounds = {3.99f,  5.99f,  7.99f,  9.99f,  11.99f, 13.99f, 16.69f,
                                                       19.99f, 24.99f, 33.29f, 49.99f, 99.99f, 249.99f};
    std::array<std::uint32_t, 14> buckets{};
    for (std::size_t i = 0; i < histogram.cells.size(); ++i) {
        float value = static_cast<float>(i) / 10.0f;
        auto bound = std::upper_bound(k_bounds.begin(), k_bounds.end(), value);
        auto k = static_cast<std::size_t>(bound - k_bounds.begin());
        // Added in 64 bits and capped at the 32-bit maximum, so a very full bucket stays at the
        // top instead of wrapping to a small number.
        auto sum = static_cast<std::uint64_t>(buckets[k]) + histogram.cells[i];
        buckets[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 4294967295u));
    }
    // Finds the cell holding the sample of the wanted rank and reports that cell's upper edge.
    // With 50 samples in cell 160 and 50 in cell 330, the median has rank 50, reached at cell 160,
    // and gives 16.1.
    auto percentile = [&](double fraction) {
        double rank = std::ceil(fraction * static_cast<double>(histogram.count));
        // Casting a double outside the 64-bit range is undefined, so both ends are settled before
        // the cast.
        std::uint64_t target = rank <= 0 ? 0 : rank >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(rank);
        // Ranks start at 1. In an empty histogram no cell reaches that, and the result is `max`.
        target = std::max<std::uint64_t>(target, 1);
        std::uint64_t running = 0;
        for (std::size_t k = 0; k < histogram.cells.size(); ++k) {
            running += histogram.cells[k];
            if (running >= target) {
                // The last cell has no upper edge, so the largest sample stands in for it.
                if (k == histogram.cells.size() - 1) return histogram.max;
                // The upper edge can lie above every real sample. With a largest sample of 33.0 in
                // cell 330, the edge 33.1 is cut back to 33.0.
                return std::min(histogram.max, static_cast<float>(k + 1) / 10.0f);
            }
        }
        // Reached when `count` is larger than the sum of the cells.
        return histogram.max;
    };
    auto tenth = [](float value) { return std::round(value * 10.0f) / 10.0f; };
    Json summary;
    summary["count"] = histogram.count;
    summary["p50_ms"] = f32_value(tenth(percentile(0.5)));
    summary["p95_ms"] = f32_value(tenth(percentile(0.95)));
    summary["p99_ms"] = f32_value(tenth(percentile(0.99)));
    summary["max_ms"] = f32_value(tenth(histogram.max));
    summary["buckets"] = buckets;
    return summary;
}

}  // namespace varneth::telemetry
