#include "game/instances/instance_records.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::instances {

namespace {

using Json = nlohmann::ordered_json;
using base::Positional;
using base::RecordReader;

constexpr std::array<std::string_view, 2> k_channel_words = {"stable", "nightly"};
constexpr std::array<std::string_view, 1> k_profile_words = {"optimized"};
constexpr std::array<std::string_view, 4> k_loader_words = {"fabric", "quilt", "forge", "neoforge"};
constexpr std::array<std::string_view, 2> k_icon_words = {"texture", "colour"};

// The parsed file, so that every refusal names where in it the wrong value stands.
struct Reading {
    base::JsonDocument const& document;

    base::RecordOptions record(std::string_view description) const {
        return {.positional = Positional::Allowed, .description = description, .document = &document};
    }

    // A nested read's refusal, with the place of the value it refused.
    template <class T>
    Result<T> placed(Result<T> read, Json const& value) const {
        if (!read) {
            return fail(read.error() + document.where(value));
        }
        return read;
    }
};

Result<InstanceIcon> read_icon(Json const& value) {
    if (!value.is_object() || value.size() != 1) {
        return fail("invalid type: expected an object with one key, `texture` or `colour`");
    }
    auto const& [key, text] = value.get_ref<Json::object_t const&>().front();
    std::optional<InstanceIcon::Kind> kind;
    for (std::size_t i = 0; i < k_icon_words.size(); ++i) {
        if (k_icon_words[i] == key) kind = static_cast<InstanceIcon::Kind>(i);
    }
    if (!kind) {
        return fail("unknown variant `{}`, expected `texture` or `colour`", key);
    }
    return InstanceIcon{*kind, TRY(base::read_value<std::string>(text))};
}

Result<Loader> read_loader(Reading const& reading, Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"kind", "version"}, reading.record("struct Loader")));
    auto const* raw_kind = reader.raw("kind");
    if (raw_kind == nullptr) {
        return fail(reader.missing("kind"));
    }
    auto kind = TRY(reading.placed(base::read_word(*raw_kind, k_loader_words), *raw_kind));
    return Loader{static_cast<LoaderKind>(kind), TRY(reader.required<std::string>("version"))};
}

Result<std::pair<std::uint32_t, std::uint32_t>> read_window(Json const& value) {
    if (!value.is_array() || value.size() != 2) {
        return fail("invalid value: expected an array of width and height");
    }
    return std::pair{TRY(base::read_value<std::uint32_t>(value[0])), TRY(base::read_value<std::uint32_t>(value[1]))};
}

Result<JavaGame> read_java_game(Reading const& reading, Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"minecraft", "home", "memory_mb", "jvm_args", "loader", "window"},
                                         reading.record("struct JavaGame")));
    JavaGame java;
    java.minecraft = TRY(reader.required<std::string>("minecraft"));
    if (auto home = TRY(reader.optional<std::string>("home"))) {
        java.home = std::filesystem::path(*home);
    }
    java.memory_mb = TRY(reader.optional<std::uint32_t>("memory_mb"));
    if (reader.raw("jvm_args")) {
        java.jvm_args = TRY(reader.required<std::string>("jvm_args"));
    }
    if (auto const* loader = base::optional_raw(reader, "loader")) {
        java.loader = TRY(read_loader(reading, *loader));
    }
    if (auto const* window = base::optional_raw(reader, "window")) {
        java.window = TRY(reading.placed(read_window(*window), *window));
    }
    return java;
}

// A string field whose default is empty: absent gives "", null is refused.
Result<std::string> text_or_empty(RecordReader const& reader, std::string_view name) {
    return reader.raw(name) ? reader.required<std::string>(name) : Result<std::string>(std::string());
}

Result<bool> flag_or_false(RecordReader const& reader, std::string_view name) {
    return reader.raw(name) ? reader.required<bool>(name) : Result<bool>(false);
}

Result<Launch> read_launch(Reading const& reading, Json const& value) {
    auto reader = TRY(RecordReader::open(
        value, {"pre_launch", "wrapper", "post_exit", "env", "gamemode", "mangohud", "dedicated_gpu"},
        reading.record("struct Launch")));
    Launch launch;
    launch.pre_launch = TRY(text_or_empty(reader, "pre_launch"));
    launch.wrapper = TRY(text_or_empty(reader, "wrapper"));
    launch.post_exit = TRY(text_or_empty(reader, "post_exit"));
    if (auto const* env = reader.raw("env")) {
        launch.env = TRY(reading.placed(base::read_text_map(*env), *env));
    }
    launch.gamemode = TRY(flag_or_false(reader, "gamemode"));
    launch.mangohud = TRY(flag_or_false(reader, "mangohud"));
    launch.dedicated_gpu = TRY(flag_or_false(reader, "dedicated_gpu"));
    return launch;
}

Result<InstanceRecord> read_instance(Reading const& reading, Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"name", "icon", "group", "version", "channel", "native_profile",
                                          "played_secs", "last_played", "launch", "java", "java_kept"},
                                         reading.record("struct Instance")));
    InstanceRecord instance;
    instance.name = TRY(reader.optional<std::string>("name"));
    if (auto const* icon = base::optional_raw(reader, "icon")) {
        instance.icon = TRY(reading.placed(read_icon(*icon), *icon));
    }
    instance.group = TRY(reader.optional<std::string>("group"));
    instance.version = TRY(reader.optional<std::string>("version"));
    if (auto const* channel = base::optional_raw(reader, "channel")) {
        instance.channel = static_cast<Channel>(TRY(reading.placed(base::read_word(*channel, k_channel_words), *channel)));
    }
    if (auto const* profile = base::optional_raw(reader, "native_profile")) {
        TRY(reading.placed(base::read_word(*profile, k_profile_words), *profile));
        instance.native_profile = Profile::Optimized;
    }
    if (reader.raw("played_secs")) {
        instance.played_secs = TRY(reader.required<std::uint64_t>("played_secs"));
    }
    instance.last_played = TRY(reader.optional<std::uint64_t>("last_played"));
    if (auto const* launch = reader.raw("launch")) {
        instance.launch = TRY(read_launch(reading, *launch));
    }
    if (auto const* java = base::optional_raw(reader, "java")) {
        instance.java = TRY(read_java_game(reading, *java));
    }
    if (auto const* kept = base::optional_raw(reader, "java_kept")) {
        instance.java_kept = TRY(read_java_game(reading, *kept));
    }
    return instance;
}

Result<Json> java_game_json(JavaGame const& java) {
    Json json = Json::object();
    json["minecraft"] = java.minecraft;
    if (java.home) json["home"] = TRY(base::path_text(*java.home));
    if (java.memory_mb) json["memory_mb"] = *java.memory_mb;
    if (!java.jvm_args.empty()) json["jvm_args"] = java.jvm_args;
    if (java.loader) {
        json["loader"] = Json{{"kind", k_loader_words[static_cast<std::size_t>(java.loader->kind)]},
                              {"version", java.loader->version}};
    }
    if (java.window) json["window"] = Json::array({java.window->first, java.window->second});
    return json;
}

Json launch_json(Launch const& launch) {
    Json json = Json::object();
    if (!launch.pre_launch.empty()) json["pre_launch"] = launch.pre_launch;
    if (!launch.wrapper.empty()) json["wrapper"] = launch.wrapper;
    if (!launch.post_exit.empty()) json["post_exit"] = launch.post_exit;
    if (!launch.env.empty()) {
        Json env = Json::object();
        for (auto const& [name, text] : launch.env) env[name] = text;
        json["env"] = std::move(env);
    }
    if (launch.gamemode) json["gamemode"] = true;
    if (launch.mangohud) json["mangohud"] = true;
    if (launch.dedicated_gpu) json["dedicated_gpu"] = true;
    return json;
}

}  // namespace

Result<Store> read_store(std::string_view text) {
    auto document = TRY(base::JsonDocument::parse(text));
    Reading reading{document};
    auto reader = TRY(RecordReader::open(document.root(), {"instances"}, reading.record("struct Store")));
    Store store;
    if (auto const* instances = reader.raw("instances")) {
        for (auto const& [id, value] : TRY(reading.placed(base::read_map(*instances), *instances))) {
            store.instances[id] = TRY(read_instance(reading, *value));
        }
    }
    return store;
}

namespace {

// A nested value's two-space dump, moved in to `depth` levels: the tree's own dump of
// the whole store gives each of its lines that much more indent.
Result<void> append_nested(std::string& out, Json const& value, std::size_t depth) {
    auto text = TRY(base::try_to_pretty_json(value));
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(depth * 2, ' ');
    }
    return {};
}

// One record's object at the depth of the store's records, as the tree's dump writes
// it: only what is set, `{}` when nothing is.
Result<void> append_record(std::string& out, InstanceRecord const& instance) {
    bool first = true;
    auto key = [&](std::string_view name) {
        out += first ? "{\n      \"" : ",\n      \"";
        first = false;
        out += name;
        out += "\": ";
    };
    auto text = [&](std::string_view name, std::optional<std::string> const& value) -> Result<void> {
        if (!value) return {};
        key(name);
        return base::append_json_string(out, *value);
    };
    TRY(text("name", instance.name));
    if (instance.icon) {
        key("icon");
        out += "{\n        \"";
        out += k_icon_words[static_cast<std::size_t>(instance.icon->kind)];
        out += "\": ";
        TRY(base::append_json_string(out, instance.icon->value));
        out += "\n      }";
    }
    TRY(text("group", instance.group));
    TRY(text("version", instance.version));
    if (instance.channel) {
        key("channel");
        TRY(base::append_json_string(out, k_channel_words[static_cast<std::size_t>(*instance.channel)]));
    }
    if (instance.native_profile) {
        key("native_profile");
        TRY(base::append_json_string(out, k_profile_words[0]));
    }
    if (instance.played_secs != 0) {
        key("played_secs");
        out += std::to_string(instance.played_secs);
    }
    if (instance.last_played) {
        key("last_played");
        out += std::to_string(*instance.last_played);
    }
    // The rarer nested parts go through the tree.
    if (!launch_is_default(instance.launch)) {
        key("launch");
        TRY(append_nested(out, launch_json(instance.launch), 3));
    }
    if (instance.java) {
        key("java");
        TRY(append_nested(out, TRY(java_game_json(*instance.java)), 3));
    }
    if (instance.java_kept) {
        key("java_kept");
        TRY(append_nested(out, TRY(java_game_json(*instance.java_kept)), 3));
    }
    out += first ? "{}" : "\n    }";
    return {};
}

}  // namespace

Result<std::string> write_store(Store const& store) {
    // Written straight into the text, as the tree's two-space dump would write it: a
    // store of thousands of records builds no tree of them.
    if (store.instances.empty()) {
        return std::string("{\n  \"instances\": {}\n}");
    }
    std::string out;
    out.reserve(store.instances.size() * 64 + 32);
    out += "{\n  \"instances\": {\n    ";
    bool first = true;
    for (auto const& [id, instance] : store.instances) {
        if (!first) out += ",\n    ";
        first = false;
        TRY(base::append_json_string(out, id));
        out += ": ";
        TRY(append_record(out, instance));
    }
    out += "\n  }\n}";
    return out;
}

}  // namespace varneth::instances
