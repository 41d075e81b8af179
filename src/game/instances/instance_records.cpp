#include "game/instances/instance_records.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/json_quick.hpp"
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

// The parsed file, so that every refusal names where in it the wrong value stands; a
// tree of the quick road has no places, and its refusals are never shown.
struct Reading {
    base::JsonDocument const* document = nullptr;

    base::RecordOptions record(std::string_view description) const {
        return {.positional = Positional::Allowed, .description = description, .document = document};
    }

    // A nested read's refusal, with the place of the value it refused.
    template <class T>
    Result<T> placed(Result<T> read, Json const& value) const {
        if (!read && document != nullptr) {
            return fail(read.error() + document->where(value));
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
    // A word the launcher does not know (a hand-edited "Nightly", a channel of a newer
    // launcher) reads as no channel: one odd value never sets the whole list aside.
    if (auto const* channel = reader.raw("channel")) {
        if (auto word = base::read_word_leniently(*channel, k_channel_words)) {
            instance.channel = static_cast<Channel>(*word);
        }
    }
    if (auto const* profile = reader.raw("native_profile")) {
        if (base::read_word_leniently(*profile, k_profile_words)) {
            instance.native_profile = Profile::Optimized;
        }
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

namespace {

Result<Store> read_store_tree(Reading const& reading, Json const& root) {
    auto reader = TRY(RecordReader::open(root, {"instances"}, reading.record("struct Store")));
    Store store;
    if (auto const* instances = reader.raw("instances")) {
        for (auto const& [id, value] : TRY(reading.placed(base::read_map(*instances), *instances))) {
            store.instances[id] = TRY(read_instance(reading, *value));
        }
    }
    return store;
}

// The store read straight from its text, without a tree of the whole file: a list of
// thousands is read at every command. A record of the fields most records hold (its
// name, group, version and play times) is read here field by field, any other from a
// tree of that record alone; both by the rules of `read_instance`. Nothing for a text
// with anything to refuse, or of a form this leaves to the tree (a record written as an
// array, an id or a field given twice), which the document's road then reads.
class DirectStoreReader {
public:
    explicit DirectStoreReader(std::string_view text) : m_text(text) {}

    std::optional<Store> read() {
        if (!take('{')) return std::nullopt;
        Store store;
        bool seen_instances = false;
        if (!take('}')) {
            do {
                std::string key;
                if (!read_key(key)) return std::nullopt;
                if (key != "instances") {
                    // Skipped, as the record reader skips a key it does not name.
                    if (!skip_value(1)) return std::nullopt;
                    continue;
                }
                if (seen_instances || !read_records(store)) return std::nullopt;
                seen_instances = true;
            } while (take(','));
            if (!take('}')) return std::nullopt;
        }
        space();
        if (m_at != m_text.size()) return std::nullopt;
        return store;
    }

private:
    // The depth the full reader counts a value at, from the file's object at 0.
    static constexpr std::size_t k_record_depth = 2;

    void space() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }

    bool take(char c) {
        space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool read_key(std::string& key) { return base::detail::quick_read_string(m_text, m_at, key) && take(':'); }

    std::optional<Json> value_at(std::size_t depth) {
        return base::detail::quick_parse_json_value(m_text, m_at, {.max_depth = 128 - depth});
    }

    bool skip_value(std::size_t depth) { return value_at(depth).has_value(); }

    bool read_records(Store& store) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            std::string id;
            if (!read_key(id)) return false;
            // The store writes its ids in order, so each goes in at the end, and its
            // record is read in its place; an id given twice is left to the tree.
            auto const count = store.instances.size();
            auto at = store.instances.emplace_hint(store.instances.end(), std::move(id), InstanceRecord{});
            if (store.instances.size() == count || !read_record(at->second)) return false;
        } while (take(','));
        return take('}');
    }

    bool read_record(InstanceRecord& record) {
        space();
        auto const start = m_at;
        if (read_plain_record(record)) {
            return true;
        }
        if (m_record_needs_tree) {
            m_at = start;
            auto tree = value_at(k_record_depth);
            if (!tree) return false;
            auto read = read_instance(Reading{}, *tree);
            if (!read) return false;
            record = std::move(*read);
            return true;
        }
        return false;
    }

    // A record of the plain fields only, into a fresh `record`; false, with
    // `m_record_needs_tree` set, at the first sign of anything else.
    bool read_plain_record(InstanceRecord& record) {
        m_record_needs_tree = true;
        if (!take('{')) return false;
        if (take('}')) return true;
        constexpr std::array<std::string_view, 5> k_plain = {"name", "group", "version", "played_secs", "last_played"};
        unsigned seen = 0;
        do {
            std::string key;
            m_record_needs_tree = false;
            if (!read_key(key)) return false;
            auto field = static_cast<std::size_t>(std::find(k_plain.begin(), k_plain.end(), key) - k_plain.begin());
            if (field == k_plain.size() || (seen & (1u << field)) != 0) {
                m_record_needs_tree = true;
                return false;
            }
            seen |= 1u << field;
            if (field < 3) {
                if (!read_text_field(field == 0 ? record.name : field == 1 ? record.group : record.version)) {
                    return false;
                }
                continue;
            }
            auto value = value_at(k_record_depth + 1);
            if (!value) return false;
            bool read = true;
            switch (field) {
            case 3: {
                auto secs = base::read_value<std::uint64_t>(*value);
                read = secs.has_value();
                if (read) record.played_secs = *secs;
                break;
            }
            default:
                if (!value->is_null()) {
                    auto last = base::read_value<std::uint64_t>(*value);
                    read = last.has_value();
                    if (read) record.last_played = *last;
                }
                break;
            }
            if (!read) return false;
        } while (take(','));
        return take('}');
    }

    // An optional text: null is none, anything but a string is refused.
    bool read_text_field(std::optional<std::string>& field) {
        space();
        if (m_text.substr(m_at).starts_with('"')) {
            return base::detail::quick_read_string(m_text, m_at, field.emplace());
        }
        auto value = value_at(k_record_depth + 1);
        return value && value->is_null();
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_record_needs_tree = false;
};

}  // namespace

Result<Store> read_store(std::string_view text) {
    if (auto store = DirectStoreReader(text).read()) {
        return std::move(*store);
    }
    // Read again through the document, so that a refusal names its place in the text.
    auto document = TRY(base::JsonDocument::parse(text));
    return read_store_tree(Reading{&document}, document.root());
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
