#include "game/instances/instance_records.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/json_quick.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"
#include "base/text.hpp"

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

// The depth the full reader counts a record at, from the file's object at 0.
constexpr std::size_t k_record_depth = 2;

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

namespace {

// The layout `write_store` gives a store's text around and between its entries.
constexpr char k_store_open[] = "{\n  \"instances\": {\n    ";
constexpr char k_store_close[] = "\n  }\n}";
constexpr char k_entry_gap[] = ",\n    ";
constexpr char k_empty_store[] = "{\n  \"instances\": {}\n}";

}  // namespace

// Takes a text only as `write_store` writes it, byte for byte: its layout, the ids in
// their order, each record's fields in theirs, and every value as it is written (a
// text with only the escapes it needs, a count without leading zeros, a channel among
// the known words). A record with a launch or Java part is read through a tree of
// that record alone and written again, and taken when that gives its text back.
class StoreText::Reader {
public:
    Reader(StoreText const& store, std::size_t at) : m_store(store), m_text(store.m_text), m_at(at) {}

    bool read(std::vector<std::uint32_t>& begins, std::function<void(Entry const&)> const& each) {
        if (take(k_empty_store)) {
            return m_at == m_text.size();
        }
        if (!take(k_store_open)) {
            return false;
        }
        // A record takes some fifty bytes or more.
        begins.reserve(m_text.size() / 48);
        std::string_view last_id;
        do {
            auto const begin = m_at;
            Entry entry;
            if (!read_string(entry.id) || !take(": ")) return false;
            // As the store's map writes them: each id once, after the one before.
            if (!begins.empty() && !(last_id < entry.id)) return false;
            if (!read_record(entry)) return false;
            begins.push_back(static_cast<std::uint32_t>(begin));
            last_id = entry.id;
            if (each) each(entry);
        } while (take(k_entry_gap));
        return take(k_store_close) && m_at == m_text.size();
    }

    // The id and name of the entry at `m_at`, of a text already read whole.
    Entry entry() {
        Entry entry;
        read_string(entry.id);
        std::string_view name;
        if (take(": {\n      \"name\": ") && read_string(name)) {
            entry.name = name;
        }
        return entry;
    }

private:
    template <std::size_t N>
    bool take(char const (&literal)[N]) {
        constexpr std::size_t size = N - 1;
        if (m_text.size() - m_at < size || std::memcmp(m_text.data() + m_at, literal, size) != 0) return false;
        m_at += size;
        return true;
    }

    // The key of field `field`, in the order `append_record` writes them.
    bool take_key(std::size_t field) {
        switch (field) {
        case 0: return take("\"name\": ");
        case 1: return take("\"icon\": ");
        case 2: return take("\"group\": ");
        case 3: return take("\"version\": ");
        case 4: return take("\"channel\": ");
        case 5: return take("\"native_profile\": ");
        case 6: return take("\"played_secs\": ");
        case 7: return take("\"last_played\": ");
        case 8: return take("\"launch\": ");
        case 9: return take("\"java\": ");
        default: return take("\"java_kept\": ");
        }
    }

    bool read_record(Entry& entry) {
        auto const start = m_at;
        if (take("{}")) return true;
        if (!take("{\n      ")) return false;
        // From the launch part on, through a tree.
        constexpr std::size_t k_fields = 11;
        constexpr std::size_t k_first_nested = 8;
        std::size_t next = 0;
        do {
            auto field = next;
            while (field < k_fields && !take_key(field)) ++field;
            if (field == k_fields) return false;
            if (field >= k_first_nested) return read_through_tree(entry, start);
            if (!read_field(field, entry)) return false;
            next = field + 1;
        } while (take(",\n      "));
        return take("\n    }");
    }

    bool read_field(std::size_t field, Entry& entry) {
        std::string_view text;
        switch (field) {
        case 0:
            if (!read_string(text)) return false;
            entry.name = text;
            return true;
        case 1:
            return take("{\n        \"") && (take("texture\": ") || take("colour\": ")) && read_string(text) &&
                   take("\n      }");
        case 2:
        case 3:
            return read_string(text);
        case 4:
            return take("\"stable\"") || take("\"nightly\"");
        case 5:
            return take("\"optimized\"");
        case 6:
            return read_count(false);
        default:
            return read_count(true);
        }
    }

    bool read_through_tree(Entry& entry, std::size_t start) {
        m_at = start;
        auto tree = base::detail::quick_parse_json_value(m_text, m_at, {.max_depth = 128 - k_record_depth});
        if (!tree) return false;
        auto record = read_instance(Reading{}, *tree);
        std::string written;
        if (!record || !append_record(written, *record) || m_text.substr(start, m_at - start) != written) {
            return false;
        }
        if (record->name) {
            entry.name = m_store.m_decoded.emplace_back(std::move(*record->name));
        }
        return true;
    }

    // Bytes a string's scan stops at: its end, an escape, a control, a byte past ASCII.
    static constexpr std::array<bool, 256> k_string_stops = [] {
        std::array<bool, 256> stops{};
        for (std::size_t byte = 0; byte < 256; ++byte) {
            stops[byte] = byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
        }
        return stops;
    }();

    // A string as `append_json_string` writes it.
    bool read_string(std::string_view& value) {
        if (!take("\"")) return false;
        auto const start = m_at;
        bool escaped = false;
        bool wide = false;
        for (;;) {
            while (m_at < m_text.size() && !k_string_stops[static_cast<unsigned char>(m_text[m_at])]) ++m_at;
            if (m_at == m_text.size()) return false;
            auto byte = static_cast<unsigned char>(m_text[m_at]);
            if (byte == '"') break;
            if (byte < 0x20) return false;
            if (byte == '\\') {
                if (!skip_escape()) return false;
                escaped = true;
                continue;
            }
            wide = true;
            ++m_at;
        }
        auto raw = m_text.substr(start, m_at - start);
        ++m_at;
        if (wide && !base::is_valid_utf8(raw)) return false;
        if (!escaped) {
            value = raw;
            return true;
        }
        // Decoded as the JSON reader decodes it.
        auto& decoded = m_store.m_decoded.emplace_back();
        auto at = start - 1;
        if (!base::detail::quick_read_string(m_text, at, decoded)) return false;
        value = decoded;
        return true;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // Past an escape in its one written form: a short one where there is one, else
    // "\u00xx" in lower case for a control.
    bool skip_escape() {
        auto rest = m_text.substr(m_at);
        if (rest.size() >= 2 && std::string_view("\"\\bfnrt").find(rest[1]) != std::string_view::npos) {
            m_at += 2;
            return true;
        }
        if (rest.size() < 6 || !rest.starts_with("\\u00")) return false;
        int high = hex_digit(rest[4]);
        int low = hex_digit(rest[5]);
        if (high < 0 || low < 0) return false;
        int byte = high * 16 + low;
        if (byte >= 0x20 || std::string_view("\b\f\n\r\t").find(static_cast<char>(byte)) != std::string_view::npos) {
            return false;
        }
        m_at += 6;
        return true;
    }

    // A count as `std::to_string` writes it; a zero only where one is written.
    bool read_count(bool zero_written) {
        auto const start = m_at;
        std::uint64_t value = 0;
        constexpr auto k_max = std::numeric_limits<std::uint64_t>::max();
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            auto digit = static_cast<std::uint64_t>(m_text[m_at] - '0');
            if (value > (k_max - digit) / 10) return false;
            value = value * 10 + digit;
            ++m_at;
        }
        if (m_at == start) return false;
        return m_text[start] != '0' || (m_at == start + 1 && zero_written);
    }

    StoreText const& m_store;
    std::string_view m_text;
    std::size_t m_at;
};

std::unique_ptr<StoreText> StoreText::read(std::string text, std::function<void(Entry const&)> const& each) {
    // A place in the text is kept in 32 bits: a store file is read only up to 16 MiB.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    std::unique_ptr<StoreText> store(new StoreText(std::move(text)));
    if (!Reader(*store, 0).read(store->m_begins, each)) {
        return nullptr;
    }
    return store;
}

StoreText::Entry StoreText::entry_at(std::size_t begin) const {
    return Reader(*this, begin).entry();
}

std::size_t StoreText::lower_bound(std::string_view id) const {
    auto before = [&](std::uint32_t begin, std::string_view wanted) { return entry_at(begin).id < wanted; };
    auto at = std::lower_bound(m_begins.begin(), m_begins.end(), id, before);
    return static_cast<std::size_t>(at - m_begins.begin());
}

std::size_t StoreText::entry_end(std::size_t index) const {
    if (index + 1 < m_begins.size()) {
        return m_begins[index + 1] - (sizeof k_entry_gap - 1);
    }
    return m_text.size() - (sizeof k_store_close - 1);
}

std::optional<StoreText::Entry> StoreText::find(std::string_view id) const {
    auto index = lower_bound(id);
    if (index == m_begins.size()) {
        return std::nullopt;
    }
    auto entry = entry_at(m_begins[index]);
    return entry.id == id ? std::optional(entry) : std::nullopt;
}

Result<StoreText::Parts> StoreText::with_record(std::string_view id, InstanceRecord const& record) const {
    std::string entry;
    TRY(base::append_json_string(entry, id));
    entry += ": ";
    TRY(append_record(entry, record));
    if (m_begins.empty()) {
        return Parts{std::string_view(k_store_open), std::move(entry), std::string_view(k_store_close)};
    }
    std::string_view const text = m_text;
    auto index = lower_bound(id);
    if (index == m_begins.size()) {
        auto last = entry_end(index - 1);
        return Parts{text.substr(0, last), k_entry_gap + entry, text.substr(last)};
    }
    auto begin = m_begins[index];
    if (entry_at(begin).id == id) {
        return Parts{text.substr(0, begin), std::move(entry), text.substr(entry_end(index))};
    }
    entry += k_entry_gap;
    return Parts{text.substr(0, begin), std::move(entry), text.substr(begin)};
}

}  // namespace varneth::instances
