// Sections: record shapes; relations, side and properties; [native]; jars, WebAssembly,
// internals and origin; the manifest; checks on the finished record; small shared values.
#include "mod_package/manifest/manifest.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "mod_package/manifest/entry_name.hpp"

namespace varneth::mod_package::manifest {

namespace toml = base::toml;
using toml::FieldRule;
using toml::Presence;
using toml::RecordShape;
using toml::Road;
using toml::Value;

namespace {

// ---- Record shapes ----

constexpr Presence Required = Presence::Required;
constexpr Presence Optional = Presence::Optional;
constexpr Presence Defaulted = Presence::Defaulted;

constexpr FieldRule s_manifest_fields[] = {
    {"id", Required},          {"name", Required},         {"version", Required},      {"description", Defaulted},
    {"authors", Defaulted},    {"license", Defaulted},     {"license_url", Defaulted}, {"credits", Defaulted},
    {"homepage", Defaulted},   {"issues", Defaulted},      {"api", Required},          {"side", Defaulted},
    {"capabilities", Required}, {"namespaces", Defaulted}, {"dependencies", Defaulted}, {"incompatible", Defaulted},
    {"discouraged", Defaulted}, {"load_before", Defaulted}, {"jar", Defaulted},        {"native", Defaulted},
    {"wasm", Defaulted},       {"wasm_memory_mib", Defaulted}, {"internals", Defaulted}, {"properties", Defaulted},
    {"ported_from", Defaulted},
};
constexpr RecordShape s_manifest{"Manifest", s_manifest_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

constexpr FieldRule s_dependency_details_fields[] = {{"version", Required}, {"optional", Defaulted},
                                                     {"side", Defaulted},   {"reason", Defaulted},
                                                     {"url", Defaulted},    {"order", Defaulted}};
constexpr RecordShape s_dependency_details{"DependencyDetails", s_dependency_details_fields,
                                           toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

constexpr FieldRule s_rule_details_fields[] = {
    {"version", Defaulted}, {"reason", Defaulted}, {"url", Defaulted}, {"side", Defaulted}};
constexpr RecordShape s_rule_details{"RuleDetails", s_rule_details_fields, toml::UnknownKeys::Refuse,
                                     toml::ArrayForm::Allowed};

constexpr FieldRule s_native_fields[] = {
    {"game", Required},       {"varneth", Required},  {"mixins", Required},        {"mixin", Defaulted},
    {"module", Defaulted},    {"bridge", Defaulted},  {"state", Defaulted},        {"loop", Defaulted},
    {"world_control", Defaulted}, {"level_reset", Defaulted}};
constexpr RecordShape s_native{"Native", s_native_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

constexpr FieldRule s_forwarded_fields[] = {{"id", Required}};
constexpr RecordShape s_forwarded{"Forwarded", s_forwarded_fields, toml::UnknownKeys::Keep, toml::ArrayForm::Refused};

constexpr FieldRule s_mixin_fields[] = {{"id", Required}, {"target", Required}, {"kind", Required}, {"helper", Required}};
constexpr RecordShape s_mixin{"Mixin", s_mixin_fields, toml::UnknownKeys::Keep, toml::ArrayForm::Refused};

constexpr FieldRule s_module_fields[] = {
    {"id", Required}, {"file", Required}, {"name", Required}, {"source", Required}, {"visibility", Optional}};
constexpr RecordShape s_module{"Module", s_module_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

constexpr FieldRule s_loop_fields[] = {
    {"id", Required}, {"loop", Required}, {"helper", Required}, {"with", Required}, {"priority", Defaulted}};
constexpr RecordShape s_loop{"Loop", s_loop_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

// Both tables go by one name in messages.
constexpr FieldRule s_jar_fields[] = {{"id", Required}, {"version", Required}, {"sha512", Required}};
constexpr RecordShape s_jar{"Fields", s_jar_fields};

constexpr FieldRule s_wasm_fields[] = {
    {"sha512", Required}, {"toolchain", Required}, {"linked", Defaulted}, {"built_with", Optional}};
constexpr RecordShape s_wasm{"Fields", s_wasm_fields};

constexpr FieldRule s_internal_fields[] = {{"path", Required}, {"kind", Defaulted}, {"hash", Defaulted}};
constexpr RecordShape s_internal{"Internal", s_internal_fields, toml::UnknownKeys::Refuse, toml::ArrayForm::Allowed};

constexpr FieldRule s_ported_from_fields[] = {
    {"id", Required}, {"version", Required}, {"license", Required}, {"url", Required}};
constexpr RecordShape s_ported_from{"PortedFrom", s_ported_from_fields, toml::UnknownKeys::Refuse,
                                    toml::ArrayForm::Allowed};

constexpr std::string_view s_side_names[] = {"client", "both", "server"};
constexpr std::string_view s_order_names[] = {"after", "before", "none"};
constexpr std::string_view s_capability_names[] = {"registries"};
constexpr std::string_view s_mixin_kind_names[] = {
    "HEAD",         "RETURN",          "BEFORE_CALL",     "AFTER_CALL",
    "AFTER_ASSIGN", "MODIFY_ARG",      "MODIFY_ARGS",     "MODIFY_CONSTANT",
    "MODIFY_VARIABLE", "MODIFY_EXPRESSION_VALUE", "WRAP_OPERATION", "OVERWRITE"};
constexpr std::string_view s_override_names[] = {"drop", "discourage"};

tl::unexpected<ReadError> failure(std::string message) { return toml::read_failure(std::move(message)); }

ReadResult<std::string> text(Value const& value, Road road) { return toml::read_string(value, road); }

ReadResult<std::vector<std::string>> texts(Value const& value, Road road) {
    return toml::read_list<std::string>(value, road, [road](Value const& element) { return text(element, road); });
}

ReadResult<std::optional<std::string>> some_text(Value const& value, Road road) {
    return std::optional<std::string>(TRY(text(value, road)));
}

template <class T>
std::map<std::string, T> to_map(std::vector<std::pair<std::string, T>> entries) {
    std::map<std::string, T> map;
    for (auto& [key, value] : entries) {
        map.emplace(std::move(key), std::move(value));
    }
    return map;
}

// A name among `names` read from a text alone, as inside the details tables.
ReadResult<std::size_t> name_index(Value const& value, std::span<std::string_view const> names, Road road) {
    auto name = TRY(text(value, road));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return failure(toml::unknown_variant_message(name, names));
}

// An enumerated value at the manifest's top level, a name or a table of one entry
// naming it, each name mapped by the type's own name reader.
template <class E>
ReadResult<E> read_named(Value const& value, ReadResult<E> (*from_name)(std::string_view), Road road) {
    auto index = toml::read_variant(
        value,
        [from_name](std::string_view name) -> ReadResult<std::size_t> {
            return static_cast<std::size_t>(TRY(from_name(name)));
        },
        road);
    return static_cast<E>(TRY(std::move(index)));
}

// A road for a value taken whole and tried form by form.
Road buffered(Road road) { return road == Road::Text ? Road::Buffered : road; }

// ---- Relations, side and properties ----

ReadResult<VersionRequirement> read_version_requirement(Value const& value, Road road) {
    auto requirement = VersionRequirement::parse(TRY(text(value, road)));
    if (!requirement) {
        return failure(requirement.error());
    }
    return *requirement;
}

ReadResult<Order> read_order(Value const& value, Road road) {
    return static_cast<Order>(TRY(name_index(value, s_order_names, road)));
}

ReadResult<DependencyDetails> read_dependency_details(Value const& value, Road road) {
    DependencyDetails details;
    TRY(toml::read_record(value, s_dependency_details, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: details.version = TRY(read_version_requirement(item, road)); break;
        case 1: details.optional = TRY(toml::read_boolean(item, road)); break;
        case 2: details.side = TRY(side_from_name(TRY(text(item, road)))); break;
        case 3: details.reason = TRY(some_text(item, road)); break;
        case 4: details.url = TRY(some_text(item, road)); break;
        default: details.order = TRY(read_order(item, road));
        }
        return {};
    }));
    return details;
}

ReadResult<RuleDetails> read_rule_details(Value const& value, Road road) {
    RuleDetails details;
    TRY(toml::read_record(value, s_rule_details, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: details.version = TRY(read_version_requirement(item, road)); break;
        case 1: details.reason = TRY(some_text(item, road)); break;
        case 2: details.url = TRY(some_text(item, road)); break;
        default: details.side = TRY(side_from_name(TRY(text(item, road))));
        }
        return {};
    }));
    return details;
}

// A requirement as a text, else the details form; the reasons a form failed are
// dropped, only the choice's own message is told.
ReadResult<Dependency> read_dependency(Value const& value, Road road) {
    TRY(toml::check_whole_value(value, road));
    if (value.as_string() != nullptr) {
        if (auto requirement = read_version_requirement(value, buffered(road))) {
            return Dependency{std::move(*requirement)};
        }
    }
    if (auto details = read_dependency_details(value, buffered(road))) {
        return Dependency{std::move(*details)};
    }
    return failure("data did not match any variant of untagged enum Dependency");
}

ReadResult<Rule> read_rule(Value const& value, Road road) {
    TRY(toml::check_whole_value(value, road));
    if (value.as_string() != nullptr) {
        if (auto requirement = read_version_requirement(value, buffered(road))) {
            return Rule{std::move(*requirement)};
        }
    }
    if (auto details = read_rule_details(value, buffered(road))) {
        return Rule{std::move(*details)};
    }
    return failure("data did not match any variant of untagged enum Rule");
}

ReadResult<Property> read_property(Value const& value, Road road) {
    TRY(toml::check_whole_value(value, road));
    if (auto const* boolean = value.as_boolean()) {
        return Property{*boolean};
    }
    if (auto const* integer = value.as_integer()) {
        if (auto as_i64 = integer->to_i64()) {
            return Property{*as_i64};
        }
        // Past the signed range a 64-bit integer still reads as the float form.
        return Property{static_cast<double>(*integer->to_u64())};
    }
    if (auto const* number = value.as_float()) {
        return Property{number->value};
    }
    if (auto const* string = value.as_string()) {
        return Property{*string};
    }
    if (auto const* date_time = value.as_date_time(); date_time && road == Road::ParsedTable) {
        return Property{date_time->text()};
    }
    return failure("data did not match any variant of untagged enum Property");
}

// ---- [native] ----

// Integers a kept value holds must fit a signed 64-bit integer.
ReadResult<void> check_kept_integers(Value const& value) {
    if (auto const* integer = value.as_integer(); integer && integer->width() == toml::Integer::Width::U64) {
        return tl::unexpected(ReadError{"u64 value was too large", {}, value.span(), std::nullopt});
    }
    if (auto const* array = value.as_array()) {
        for (auto const& element : *array) {
            TRY(check_kept_integers(element));
        }
    } else if (auto const* table = value.as_table()) {
        for (auto const& entry : table->entries) {
            TRY(check_kept_integers(entry.value));
        }
    }
    return {};
}

// Keeps an unknown key with its value; numbers past 64 bits are refused on the way.
toml::KeepEntry keeper(toml::Table& extra, Road road) {
    return [&extra, road](std::string const& key, Value const& value) -> ReadResult<void> {
        TRY(toml::check_whole_value(value, road));
        extra.entries.push_back(toml::Entry{key, {}, value});
        return {};
    };
}

ReadResult<void> check_extra(toml::Table const& extra, Value const& row) {
    for (auto const& entry : extra.entries) {
        auto checked = check_kept_integers(entry.value);
        if (!checked) {
            return tl::unexpected(ReadError{checked.error().message, {}, row.span(), std::nullopt});
        }
    }
    return {};
}

ReadResult<Forwarded> read_forwarded(Value const& value, Road road) {
    Forwarded forwarded;
    TRY(toml::read_record(
        value, s_forwarded, road,
        [&](std::size_t, Value const& item) -> ReadResult<void> {
            forwarded.id = TRY(text(item, road));
            return {};
        },
        keeper(forwarded.extra, road)));
    TRY(check_extra(forwarded.extra, value));
    return forwarded;
}

ReadResult<MixinKind> injection_point_from_str(Value const& value, Road road) {
    auto name = TRY(text(value, road));
    for (std::size_t i = 0; i < std::size(s_mixin_kind_names); ++i) {
        if (s_mixin_kind_names[i] == name) {
            return static_cast<MixinKind>(i);
        }
    }
    std::string all;
    for (auto kind : s_mixin_kind_names) {
        all += (all.empty() ? "" : ", ") + std::string(kind);
    }
    return failure(fmt::format("unknown mixin kind `{}`, expected one of {}", name, all));
}

ReadResult<Mixin> read_mixin(Value const& value, Road road) {
    Mixin mixin;
    TRY(toml::read_record(
        value, s_mixin, road,
        [&](std::size_t field, Value const& item) -> ReadResult<void> {
            switch (field) {
            case 0: mixin.id = TRY(text(item, road)); break;
            case 1: mixin.target = TRY(text(item, road)); break;
            case 2: mixin.kind = TRY(injection_point_from_str(item, road)); break;
            default: mixin.helper = TRY(text(item, road));
            }
            return {};
        },
        keeper(mixin.extra, road)));
    TRY(check_extra(mixin.extra, value));
    return mixin;
}

ReadResult<Module> read_module(Value const& value, Road road) {
    Module module;
    TRY(toml::read_record(value, s_module, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: module.id = TRY(text(item, road)); break;
        case 1: module.file = TRY(text(item, road)); break;
        case 2: module.name = TRY(text(item, road)); break;
        case 3: module.source = TRY(text(item, road)); break;
        default: module.visibility = TRY(some_text(item, road));
        }
        return {};
    }));
    return module;
}

ReadResult<Loop> read_loop(Value const& value, Road road) {
    Loop entry;
    TRY(toml::read_record(value, s_loop, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: entry.id = TRY(text(item, road)); break;
        case 1: entry.loop = TRY(text(item, road)); break;
        case 2: entry.helper = TRY(text(item, road)); break;
        case 3: entry.with = TRY(text(item, road)); break;
        default: entry.priority = TRY(toml::read_integer<std::int32_t>(item, road));
        }
        return {};
    }));
    return entry;
}

template <class T, class ReadEntry>
ReadResult<std::vector<T>> entries(Value const& value, Road road, ReadEntry read_entry) {
    return toml::read_list<T>(value, road, [&](Value const& element) { return read_entry(element, road); });
}

ReadResult<Native> read_native(Value const& value, Road road) {
    Native native;
    TRY(toml::read_record(value, s_native, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: native.game = TRY(text(item, road)); break;
        case 1: native.varneth = TRY(text(item, road)); break;
        case 2: native.mixins = TRY(text(item, road)); break;
        case 3: native.mixin = TRY(entries<Mixin>(item, road, read_mixin)); break;
        case 4: native.module = TRY(entries<Module>(item, road, read_module)); break;
        case 5: native.bridge = TRY(entries<Forwarded>(item, road, read_forwarded)); break;
        case 6: native.state = TRY(entries<Forwarded>(item, road, read_forwarded)); break;
        case 7: native.loop = TRY(entries<Loop>(item, road, read_loop)); break;
        case 8: native.world_control = TRY(toml::read_boolean(item, road)); break;
        default: native.level_reset = TRY(toml::read_boolean(item, road));
        }
        return {};
    }));
    return native;
}

// ---- Jars, WebAssembly, internals and origin ----

bool is_digest_text(std::string_view text) {
    return text.size() == 128 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ReadResult<Jar> read_jar(Value const& value, Road road) {
    Jar jar;
    TRY(toml::read_record(value, s_jar, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: jar.id = TRY(text(item, road)); break;
        case 1: jar.version = TRY(text(item, road)); break;
        default: jar.sha512 = TRY(text(item, road));
        }
        return {};
    }));
    return jar;
}

// Each entry read, then checked before the next; a check's message stands at the
// whole `jar` value.
ReadResult<std::vector<Jar>> read_jars(Value const& value, Road road) {
    auto const* array = value.as_array();
    if (array == nullptr) {
        return tl::unexpected(toml::wrong_kind(value, "a sequence", road));
    }
    std::vector<Jar> jars;
    for (auto const& element : *array) {
        auto jar = read_jar(element, road);
        if (!jar) {
            return tl::unexpected(toml::placed(std::move(jar).error(), element.span()));
        }
        if (auto message = check_jar(*jar)) {
            return failure(std::move(*message));
        }
        jars.push_back(std::move(*jar));
    }
    return jars;
}

ReadResult<Wasm> read_wasm(Value const& value, Road road) {
    Wasm wasm;
    TRY(toml::read_record(value, s_wasm, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: wasm.sha512 = TRY(text(item, road)); break;
        case 1: wasm.toolchain = TRY(text(item, road)); break;
        case 2:
            wasm.linked = to_map(TRY(toml::read_map<std::string>(item, road, [road](Value const& v) { return text(v, road); })));
            break;
        default: wasm.built_with = TRY(some_text(item, road));
        }
        return {};
    }));
    if (auto message = check_wasm(wasm)) {
        return failure(std::move(*message));
    }
    return wasm;
}

ReadResult<Internal> read_internal(Value const& value, Road road) {
    Internal internal;
    TRY(toml::read_record(value, s_internal, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: internal.path = TRY(text(item, road)); break;
        case 1: internal.kind = TRY(some_text(item, road)); break;
        default: internal.hash = TRY(some_text(item, road));
        }
        return {};
    }));
    return internal;
}

ReadResult<std::vector<Internal>> read_internals_list(Value const& value, Road road) {
    return entries<Internal>(value, road, read_internal);
}

ReadResult<PortedFrom> read_ported_from(Value const& value, Road road) {
    PortedFrom from;
    TRY(toml::read_record(value, s_ported_from, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: from.id = TRY(text(item, road)); break;
        case 1: from.version = TRY(text(item, road)); break;
        case 2: from.license = TRY(text(item, road)); break;
        default: from.url = TRY(text(item, road));
        }
        return {};
    }));
    return from;
}

// ---- The manifest ----

template <class T, class ReadEntry>
ReadResult<std::map<std::string, T>> map_of(Value const& value, Road road, ReadEntry read_entry) {
    return to_map(TRY(toml::read_map<T>(value, road, [&](Value const& item) { return read_entry(item, road); })));
}

ReadResult<Manifest> read_manifest(Value const& root, Road road) {
    Manifest m;
    TRY(toml::read_record(root, s_manifest, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: m.id = TRY(text(item, road)); break;
        case 1: m.name = TRY(text(item, road)); break;
        case 2: m.version = TRY(text(item, road)); break;
        case 3: m.description = TRY(text(item, road)); break;
        case 4: m.authors = TRY(texts(item, road)); break;
        case 5: m.license = TRY(text(item, road)); break;
        case 6: m.license_url = TRY(some_text(item, road)); break;
        case 7: m.credits = TRY(text(item, road)); break;
        case 8: m.homepage = TRY(some_text(item, road)); break;
        case 9: m.issues = TRY(some_text(item, road)); break;
        case 10: m.api = TRY(text(item, road)); break;
        case 11: m.written_side = TRY(side_from_value(item, road)); break;
        case 12:
            m.capabilities = TRY(toml::read_list<index::Capability>(item, road, [road](Value const& element) -> ReadResult<index::Capability> {
                return read_named(element, capability_from_name, road);
            }));
            break;
        case 13: m.namespaces = TRY(texts(item, road)); break;
        case 14: m.dependencies = TRY(map_of<Dependency>(item, road, read_dependency)); break;
        case 15: m.incompatible = TRY(map_of<Rule>(item, road, read_rule)); break;
        case 16: m.discouraged = TRY(map_of<Rule>(item, road, read_rule)); break;
        case 17: m.load_before = TRY(texts(item, road)); break;
        case 18: m.jar = TRY(read_jars(item, road)); break;
        case 19: m.native = TRY(read_native(item, road)); break;
        case 20: m.wasm = TRY(read_wasm(item, road)); break;
        case 21: m.wasm_memory_mib = TRY(toml::read_integer<std::uint32_t>(item, road)); break;
        case 22: m.internals = TRY(read_internals_list(item, road)); break;
        case 23: m.properties = TRY(map_of<Property>(item, road, read_property)); break;
        default: m.ported_from = TRY(read_ported_from(item, road));
        }
        return {};
    }));
    return m;
}

}  // namespace

DependencyDetails Dependency::details() const {
    if (auto const* details = std::get_if<DependencyDetails>(&form)) {
        return *details;
    }
    DependencyDetails details;
    details.version = std::get<VersionRequirement>(form);
    return details;
}

RuleDetails Rule::details() const {
    if (auto const* details = std::get_if<RuleDetails>(&form)) {
        return *details;
    }
    RuleDetails details;
    details.version = std::get<VersionRequirement>(form);
    return details;
}

std::string_view mixin_kind_text(MixinKind kind) { return s_mixin_kind_names[static_cast<std::size_t>(kind)]; }

ReadResult<Manifest> manifest_from_text(std::string_view text) {
    auto table = toml::parse(text);
    if (!table) {
        return tl::unexpected(ReadError{table.error().message, {}, table.error().span, std::string(text)});
    }
    Value root(std::move(*table), toml::Span{0, 0});
    auto manifest = read_manifest(root, Road::Text);
    if (!manifest) {
        auto error = std::move(manifest).error();
        error.source = std::string(text);
        return tl::unexpected(std::move(error));
    }
    return manifest;
}

ReadResult<Manifest> manifest_from_table(toml::Table const& table) {
    Value root(table, toml::Span{0, 0});
    auto manifest = read_manifest(root, Road::ParsedTable);
    if (!manifest) {
        auto error = std::move(manifest).error();
        error.span.reset();
        return tl::unexpected(std::move(error));
    }
    return manifest;
}

ReadResult<index::Side> side_from_value(Value const& value, Road road) {
    return read_named(value, side_from_name, road);
}

std::optional<std::string> check_jar(Jar const& jar) {
    auto const& id = jar.id;
    bool bytes_ok = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    bool dash_rule = id.find('-') == std::string::npos || (!id.empty() && id[0] >= 'a' && id[0] <= 'z');
    if (id.size() < 2 || id.size() > 64 || !bytes_ok || !dash_rule) {
        return fmt::format("jar id {} is not a supported NeoForge or Fabric ID", base::quoted_text_all_visible(id));
    }
    if (jar.version.empty()) {
        return fmt::format("jar {}: version is empty", id);
    }
    if (!is_digest_text(jar.sha512)) {
        return fmt::format("jar {}: sha512 must be 128 lowercase hex digits", id);
    }
    return std::nullopt;
}

std::optional<std::string> check_wasm(Wasm const& wasm) {
    if (!is_digest_text(wasm.sha512)) {
        return "[wasm] sha512 must be 128 lowercase hex digits";
    }
    if (wasm.toolchain.empty()) {
        return "[wasm] toolchain is empty";
    }
    for (auto const& [key, digest] : wasm.linked) {
        if (!is_digest_text(digest)) {
            return fmt::format("[wasm] linked {} must be 128 lowercase hex digits", key);
        }
    }
    if (wasm.built_with && wasm.built_with->empty()) {
        return "[wasm] built_with is empty";
    }
    return std::nullopt;
}

// ---- Checks on the finished record ----

std::string loop_error_text(LoopError const& error) {
    if (error.kind == LoopError::Kind::WasmMod) {
        return fmt::format("E_LOOP_WASM: {}: {}: [[native.loop]] compiles game code; only native mods can fill a loop",
                           error.label, error.loop);
    }
    return fmt::format("E_LOOP_INVALID: {}: invalid {}; {}", error.label, error.key, error.reason);
}

namespace {

bool is_rust_file_under_src(std::string_view path) {
    return !check_entry_name(path) && path.size() > 3 && path.starts_with("src/") && path.ends_with(".rs");
}

bool is_slot_type(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

std::optional<LoopError> check_loop_entries(std::vector<Loop> const& entries, std::string_view manifest_id) {
    for (auto const& entry : entries) {
        auto invalid = [&](std::string key, std::string reason) {
            return LoopError{LoopError::Kind::Invalid, fmt::format("{}:{}", manifest_id, entry.id), std::move(key),
                             std::move(reason), {}};
        };
        if (base::trim_white_space(entry.loop).empty()) {
            return invalid("loop", "name a published loop of the game, such as block_entities.tick");
        }
        if (!is_rust_file_under_src(entry.helper)) {
            return invalid("helper", "name a Rust file under src/ in this package");
        }
        if (!is_slot_type(entry.with)) {
            return invalid("with", "name the slot type the helper defines");
        }
    }
    return std::nullopt;
}

std::string mixin_invalid_text(MixinInvalid const& finding) {
    return fmt::format("E_MIXIN_INVALID: {}: invalid {}; {}", finding.place, finding.field, finding.reason);
}

std::optional<MixinInvalid> check_mixin_rows(std::vector<Mixin> const& rows, std::string_view manifest_id) {
    for (auto const& row : rows) {
        auto invalid = [&](std::string field, std::string reason) {
            return MixinInvalid{fmt::format("{}:{}", manifest_id, row.id), std::move(field), std::move(reason)};
        };
        if (base::trim_white_space(row.target).empty()) {
            return invalid("target", "name the game function's path");
        }
        if (!is_rust_file_under_src(row.helper)) {
            return invalid("helper", "name a Rust file under src/ in this package");
        }
        if (row.extra.find("hook") || row.extra.find("hook_version")) {
            return invalid("hook", "a named hook is a mod_api::Hooks method; a mixin names its target");
        }
    }
    return std::nullopt;
}

// ---- Small shared values ----

ReadResult<index::Side> side_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(s_side_names); ++i) {
        if (s_side_names[i] == name) {
            return static_cast<index::Side>(i);
        }
    }
    return failure(toml::unknown_variant_message(name, s_side_names));
}

ReadResult<index::Capability> capability_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(s_capability_names); ++i) {
        if (s_capability_names[i] == name) {
            return static_cast<index::Capability>(i);
        }
    }
    return failure(toml::unknown_variant_message(name, s_capability_names));
}

ReadResult<OverrideAction> read_override(Value const& value) {
    return static_cast<OverrideAction>(TRY(toml::read_variant(value, s_override_names, Road::Text)));
}

std::string jar_cache_entry_line(std::vector<std::string> const& names, std::string_view id, std::string_view version,
                                 std::filesystem::path const& path) {
    std::string joined;
    for (auto const& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return fmt::format("{}: {} {}: {}", joined, id, version, path.string());
}

}  // namespace varneth::mod_package::manifest
