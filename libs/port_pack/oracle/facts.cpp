/*
 * Turns the JSON text of a facts file into typed records and answers small questions about them.
 * `parse_facts` first tries a streaming reader that holds the tree of one block or item at a time;
 * when that gives nothing, the text is parsed again as a whole document, so that an error can name
 * its place. Both ways use the same functions to read a record, and the stream passes them a null
 * document. During one read, a pool holds equal sound, outline and collision values once for the
 * states that share them. The functions at the end work on finished facts, ids and state keys.
 */
#include "port_pack/oracle/facts.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "base/files.hpp"
#include "base/json_quick.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::port_pack::oracle {

namespace {

using base::JsonDocument;
using base::RecordReader;

// Containers may nest 127 levels, the document's own object counting as the first.
constexpr std::size_t k_max_depth = 127;

// " at line L column C" for a value of the document; nothing when the tree was read
// without the places of its values.
std::string where(JsonDocument const* document, Json const& value, base::JsonPlace place = base::JsonPlace::Start) {
    return document ? document->where(value, place) : std::string();
}

// Equal in every byte they would print: the same kinds (2 is not 2.0, unsigned not
// signed), keys in the same order, floats with the same bits (0.0 is not -0.0).
bool identical(Json const& left, Json const& right) {
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        case Json::value_t::object: {
            if (left.size() != right.size()) return false;
            // Equal sizes keep `r` in range while both sides advance together. Walking in step
            // also makes key order count: {"a":1,"b":2} is not identical to {"b":2,"a":1}.
            for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
                if (l.key() != r.key() || !identical(l.value(), r.value())) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (left.size() != right.size()) return false;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (!identical(left[i], right[i])) return false;
            }
            return true;
        }
        case Json::value_t::number_float:
            // Comparing with == would treat 0.0 and -0.0 as one value, and the pool would then
            // hand out the wrong one of the two.
            return std::bit_cast<std::uint64_t>(left.get<double>()) == std::bit_cast<std::uint64_t>(right.get<double>());
        default:
            return left == right;
    }
}

// The values one read has met, each held once; what a state asks for again is the
// copy already held.
class JsonPool {
public:
    SharedJson shared(Json const& value) {
        // The hash only picks a bucket, and `identical` decides within it. A collision therefore
        // costs a longer search but cannot give back a different value.
        auto& held = m_values[std::hash<Json>{}(value)];
        for (auto const& one : held) {
            if (identical(*one, value)) return SharedJson(one);
        }
        // The pool keeps a copy of its own, so the tree that `value` belongs to can be dropped
        // afterwards. The stream depends on this, since it lets go of a block's tree before it
        // reads the next.
        held.push_back(std::make_shared<Json const>(value));
        return SharedJson(held.back());
    }

private:
    // Ownership is shared because the pool ends with the read, while the states it served live on
    // in the returned facts.
    std::unordered_map<std::size_t, std::vector<std::shared_ptr<Json const>>> m_values;
};

// One record read from its object or array form. A required field missing from the
// array form is told as a short array, naming the record and its number of fields.
class Record {
public:
    // The order of `fields` matters as well as the names, because the array form has no names and
    // is read by position. Adding a name in the middle would shift the ones after it.
    static Result<Record> open(Json const& value, std::initializer_list<std::string_view> fields,
                               std::string_view description, JsonDocument const* document) {
        auto reader = TRY(RecordReader::open(value, fields,
                                             {.positional = base::Positional::Allowed,
                                              .duplicates = base::DuplicateKeys::Refuse,
                                              .description = description,
                                              .document = document}));
        return Record(std::move(reader), value, fields.size(), description, document);
    }

    Json const* raw(std::string_view name) const { return m_reader.raw(name); }

    // Present and not null.
    Json const* given(std::string_view name) const {
        // For fields read through here, null means the same as absent. Callers that want null
        // refused use `raw` and let the reader of the value turn it down.
        auto const* value = raw(name);
        return value && !value->is_null() ? value : nullptr;
    }

    Result<Json const*> needed(std::string_view name) const {
        auto const* value = raw(name);
        // Null counts as present, so a state whose sound is null passes this check.
        if (!value) return fail("{}", missing(name));
        return value;
    }

    template <base::JsonScalar T>
    Result<T> required(std::string_view name) const {
        // Absence is told first, in this class's own words; the reader after it then has just the
        // type and value to judge.
        TRY(needed(name));
        return m_reader.required<T>(name);
    }

    template <base::JsonScalar T>
    Result<std::optional<T>> optional(std::string_view name) const {
        return m_reader.optional<T>(name);
    }

    // A field that takes a default when absent; null is refused as its type.
    template <base::JsonScalar T>
    Result<T> defaulted(std::string_view name, T fallback) const {
        if (!raw(name)) return fallback;
        return m_reader.required<T>(name);
    }

private:
    Record(RecordReader reader, Json const& value, std::size_t count, std::string_view description,
           JsonDocument const* document)
        : m_reader(std::move(reader)), m_value(&value), m_count(count), m_description(description),
          m_document(document) {}

    std::string missing(std::string_view name) const {
        // An array has no field names to report, so its length is told instead. A SetType given as
        // ["oak"] fails with "invalid length 1, expected struct SetType with 2 elements".
        if (m_value->is_array()) {
            return fmt::format("invalid length {}, expected {} with {} elements", m_value->size(), m_description,
                               m_count) +
                   where(m_document, *m_value, base::JsonPlace::End);
        }
        return fmt::format("missing field `{}`", name) + where(m_document, *m_value, base::JsonPlace::End);
    }

    RecordReader m_reader;
    // Borrowed, as is the document below: the tree that a record was opened on must outlive the
    // record.
    Json const* m_value;
    std::size_t m_count;
    std::string_view m_description;
    JsonDocument const* m_document;
};

template <class T>
Result<T> value_as(Json const& value, JsonDocument const* document) {
    auto read = base::read_value<T>(value);
    // The message of the basic reader carries no place, so it is added here, where the value is
    // still at hand.
    if (!read) return fail("{}{}", read.error(), where(document, value));
    return std::move(*read);
}

Result<std::vector<std::string>> strings(Json const& value, JsonDocument const* document) {
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a sequence{}", base::kind_of(value), where(document, value));
    }
    std::vector<std::string> out;
    // The first element that is no string ends the read with its own place, and the part of the
    // list read so far is dropped.
    for (auto const& element : value) out.push_back(TRY(value_as<std::string>(element, document)));
    return out;
}

// `read_one` turns one entry into a T and reports its own failure, so maps nest by passing a
// function that calls `map_of` again. The result is sorted by key and does not keep the order of
// the file.
template <class T, class ReadOne>
Result<std::map<std::string, T>> map_of(Json const& value, JsonDocument const* document, ReadOne read_one) {
    auto entries = base::read_map(value);
    if (!entries) return fail("{}{}", entries.error(), where(document, value));
    std::map<std::string, T> out;
    for (auto const& [key, entry] : *entries) out[key] = TRY(read_one(*entry));
    return out;
}

Result<std::map<std::string, std::vector<std::string>>> map_of_strings(Json const* value,
                                                                       JsonDocument const* document) {
    // Callers pass the result of `raw` for a map that may be absent, which then reads as empty. A
    // map that must be there goes through `needed` first, so it does not arrive here as a null
    // pointer.
    if (!value) return std::map<std::string, std::vector<std::string>>{};
    return map_of<std::vector<std::string>>(*value, document, [&](Json const& entry) { return strings(entry, document); });
}

Result<SetType> read_set_type(Json const& value, JsonDocument const* document) {
    auto record = TRY(Record::open(value, {"name", "can_open_by_hand"}, "struct SetType", document));
    return SetType{.name = TRY(record.required<std::string>("name")),
                   .can_open_by_hand = TRY(record.required<bool>("can_open_by_hand"))};
}

Result<State> read_state(Json const& value, JsonDocument const* document, JsonPool& pool) {
    auto record = TRY(Record::open(value,
                                   {"hardness", "emission", "requires_tool", "map_color_id", "sound", "outline",
                                    "collision", "can_occlude", "drops"},
                                   "struct State", document));
    State state;
    // Fields are read one after another and the first that fails ends the read, so this order
    // decides which error is told when several are wrong.
    state.hardness = TRY(record.required<float>("hardness"));
    state.emission = TRY(record.required<std::uint8_t>("emission"));
    state.requires_tool = TRY(record.required<bool>("requires_tool"));
    state.map_color_id = TRY(record.required<std::uint8_t>("map_color_id"));
    state.sound = pool.shared(*TRY(record.needed("sound")));
    state.outline = pool.shared(*TRY(record.needed("outline")));
    state.collision = pool.shared(*TRY(record.needed("collision")));
    state.can_occlude = TRY(record.optional<bool>("can_occlude"));
    // A map of maps of counts: {"x":{"a:b":2}} gives 2 under "x" and then "a:b". It is fetched
    // with `raw`, so a null is passed on to `map_of` and not taken for an absent field.
    if (auto const* drops = record.raw("drops")) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // argument of the macro.
        state.drops = TRY((map_of<std::map<std::string, std::uint32_t>>(*drops, document, [&](Json const& way) {
            return map_of<std::uint32_t>(way, document,
                                         [&](Json const& count) { return value_as<std::uint32_t>(count, document); });
        })));
    }
    return state;
}

Result<Block> read_block(Json const& value, JsonDocument const* document, JsonPool& pool) {
    auto record = TRY(Record::open(value,
                                   {"class", "properties", "default", "item", "explosion_resistance", "friction",
                                    "speed_factor", "jump_factor", "block_set_type", "wood_type", "states"},
                                   "struct Block", document));
    Block block;
    // A block lists several class names under this key, where `read_item` takes a single string.
    block.class_chain = TRY(strings(*TRY(record.needed("class")), document));
    block.properties = TRY(map_of_strings(TRY(record.needed("properties")), document));
    block.default_state = TRY(record.required<std::string>("default"));
    block.item = TRY(record.required<std::string>("item"));
    block.explosion_resistance = TRY(record.required<float>("explosion_resistance"));
    block.friction = TRY(record.required<float>("friction"));
    block.speed_factor = TRY(record.required<float>("speed_factor"));
    block.jump_factor = TRY(record.required<float>("jump_factor"));
    // Null and absent both leave the set type unset, but an object that is there must have both of
    // its fields.
    if (auto const* set_type = record.given("block_set_type")) block.block_set_type = TRY(read_set_type(*set_type, document));
    block.wood_type = TRY(record.optional<std::string>("wood_type"));
    // State keys are stored as the file spells them. `normalise_state_key` is not applied here, so
    // a lookup has to use the same spelling and order of properties.
    block.states = TRY(map_of<State>(*TRY(record.needed("states")), document,
                                     [&](Json const& state) { return read_state(state, document, pool); }));
    return block;
}

Result<ArmorLayer> read_layer(Json const& value, JsonDocument const* document) {
    auto record = TRY(Record::open(value, {"texture", "texture_legs", "dyeable"}, "struct ArmorLayer", document));
    return ArmorLayer{.texture = TRY(record.required<std::string>("texture")),
                      .texture_legs = TRY(record.required<std::string>("texture_legs")),
                      .dyeable = TRY(record.defaulted<bool>("dyeable", false))};
}

Result<Armor> read_armor(Json const& value, JsonDocument const* document) {
    auto record = TRY(Record::open(value, {"slot", "material", "equip_sound", "layers"}, "struct Armor", document));
    Armor armor;
    armor.slot = TRY(record.required<std::string>("slot"));
    armor.material = TRY(record.defaulted<std::string>("material", ""));
    armor.equip_sound = TRY(record.optional<std::string>("equip_sound"));
    // Fetched with `raw`, so a null is refused below as no sequence, while an absent field leaves
    // the layers empty.
    if (auto const* layers = record.raw("layers")) {
        if (!layers->is_array()) {
            return fail("invalid type: {}, expected a sequence{}", base::kind_of(*layers), where(document, *layers));
        }
        for (auto const& layer : *layers) armor.layers.push_back(TRY(read_layer(layer, document)));
    }
    return armor;
}

Result<Item> read_item(Json const& value, JsonDocument const* document) {
    auto record = TRY(Record::open(value,
                                   {"class", "max_stack_size", "rarity", "block", "food", "components",
                                    "attribute_modifiers", "enchantment_value", "repair_items", "armor"},
                                   "struct Item", document));
    Item item;
    item.class_name = TRY(record.required<std::string>("class"));
    item.max_stack_size = TRY(record.required<std::uint8_t>("max_stack_size"));
    item.rarity = TRY(record.required<std::string>("rarity"));
    item.block = TRY(record.optional<std::string>("block"));
    // Kept as JSON without looking inside, so a mistake within it is not refused at this point.
    // The attribute modifiers further down are treated the same way.
    if (auto const* food = record.given("food")) item.food = *food;
    if (auto const* components = record.raw("components")) {
        // Only the outer map is checked here; the value of each component is stored as it stands,
        // whatever its type.
        auto entries = base::read_map(*components);
        if (!entries) return fail("{}{}", entries.error(), where(document, *components));
        for (auto const& [key, entry] : *entries) item.components[key] = *entry;
    }
    if (auto const* modifiers = record.given("attribute_modifiers")) item.attribute_modifiers = *modifiers;
    item.enchantment_value = TRY(record.optional<std::uint32_t>("enchantment_value"));
    if (auto const* repair = record.given("repair_items")) item.repair_items = TRY(strings(*repair, document));
    if (auto const* armor = record.given("armor")) item.armor = TRY(read_armor(*armor, document));
    return item;
}

Result<Tags> read_tags(Json const& value, JsonDocument const* document) {
    auto record = TRY(Record::open(value, {"item", "block"}, "struct Tags", document));
    Tags tags;
    tags.item = TRY(map_of_strings(record.raw("item"), document));
    tags.block = TRY(map_of_strings(record.raw("block"), document));
    return tags;
}

Result<Facts> read_facts_tree(Json const& root, JsonDocument const* document) {
    // One pool serves the blocks of this read, so equal values are shared across blocks and not
    // just within one.
    JsonPool pool;
    auto record = TRY(Record::open(root, {"tags", "blocks", "items", "recipes"}, "struct Facts", document));
    Facts facts;
    // Tags and recipes may be missing and then stay empty, while blocks and items must be there.
    // The stream has to keep the same rule, or the two ways would accept different files.
    if (auto const* tags = record.raw("tags")) facts.tags = TRY(read_tags(*tags, document));
    facts.blocks = TRY(map_of<Block>(*TRY(record.needed("blocks")), document,
                                     [&](Json const& block) { return read_block(block, document, pool); }));
    facts.items = TRY(map_of<Item>(*TRY(record.needed("items")), document,
                                   [&](Json const& item) { return read_item(item, document); }));
    if (auto const* recipes = record.raw("recipes")) {
        auto entries = base::read_map(*recipes);
        if (!entries) return fail("{}{}", entries.error(), where(document, *recipes));
        // Only the ids of the recipes are kept; their contents are not looked at.
        for (auto const& [id, ignored] : *entries) facts.recipes.insert(id);
    }
    return facts;
}


// The facts read a block or an item at a time, so that only one of their trees is
// held beside the records read so far; a file in the usual shape then costs little
// more than its records. Nothing for anything else (the array form, a key given
// twice, a malformed or refused value): the whole tree is read then, which words the
// refusal. What this gives equals what the whole tree gives.
class FactsStream {
public:
    explicit FactsStream(std::string_view text) : m_text(text) {}

    std::optional<Facts> read() {
        Facts facts;
        if (!take('{')) return std::nullopt;
        std::set<std::string> seen;
        bool first = true;
        while (true) {
            if (take('}')) break;
            // A comma is needed before each key but the first. After a trailing comma `read_key`
            // meets the closing brace and gives up, so {"blocks":{},} is left to the whole read.
            if (!first && !take(',')) return std::nullopt;
            first = false;
            auto key = read_key();
            if (!key) return std::nullopt;
            bool known = *key == "tags" || *key == "blocks" || *key == "items" || *key == "recipes";
            // Just the four known keys are watched for repeats. Other keys may come more than
            // once, and their values are parsed and then dropped.
            if (known && !seen.insert(*key).second) return std::nullopt;
            if (*key == "blocks") {
                // The null document leaves errors without a place, which costs nothing here: the
                // message is discarded and the whole read words it again.
                if (!read_entries<Block>(facts.blocks, [&](Json const& block) { return read_block(block, nullptr, m_pool); })) {
                    return std::nullopt;
                }
                continue;
            }
            if (*key == "items") {
                if (!read_entries<Item>(facts.items, [](Json const& item) { return read_item(item, nullptr); })) {
                    return std::nullopt;
                }
                continue;
            }
            // Even the value of an unknown key is parsed, since that is how the position gets past
            // it. Malformed text there ends the stream as it would elsewhere.
            auto value = read_value(1);
            if (!value) return std::nullopt;
            if (*key == "tags") {
                auto tags = read_tags(*value, nullptr);
                if (!tags) return std::nullopt;
                facts.tags = std::move(*tags);
            } else if (*key == "recipes") {
                auto entries = base::read_map(*value);
                if (!entries) return std::nullopt;
                for (auto const& [id, ignored] : *entries) facts.recipes.insert(id);
            }
        }
        skip_space();
        // Nothing but white space may follow the closing brace, and both required maps must have
        // come up. An empty map counts, as its key was seen.
        if (m_at != m_text.size() || !seen.contains("blocks") || !seen.contains("items")) return std::nullopt;
        return facts;
    }

private:
    void skip_space() {
        // These four are the characters that JSON allows between its tokens; a wider test for
        // white space would accept text that is no JSON.
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }

    // A mismatch uses up white space but not the character itself, so a caller can try another one
    // next. The loops rely on this when they ask for a closing brace and then for a comma.
    bool take(char c) {
        skip_space();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    // A value `depth` containers below the document's top, with the limit left for it.
    std::optional<Json> read_value(std::size_t depth) {
        // This check also keeps the subtraction below from wrapping round, as both numbers are
        // unsigned.
        if (depth >= k_max_depth) return std::nullopt;
        // What is left of the limit goes to the parser: 126 levels for a value right under the top
        // object, 125 for one block or item. Repeated keys are kept in the tree so that the record
        // readers, which refuse them, can still see them.
        return base::detail::quick_parse_json_value(
            m_text, m_at, {.max_depth = k_max_depth - depth, .duplicate_keys = base::DuplicateKeys::Keep});
    }

    std::optional<std::string> read_key() {
        skip_space();
        // Testing for the quote first keeps a number or a container in the key's place from being
        // parsed for nothing.
        if (m_at >= m_text.size() || m_text[m_at] != '"') return std::nullopt;
        // A key goes through the parser for values so that its escapes are decoded as in other
        // strings. It nests nothing, so it gets the full limit.
        auto key = read_value(0);
        if (!key || !key->is_string() || !take(':')) return std::nullopt;
        return std::move(key->get_ref<std::string&>());
    }

    // The map under "blocks" or "items": a key given twice keeps the later record, as
    // a map read whole does.
    template <class T, class ReadOne>
    bool read_entries(std::map<std::string, T>& out, ReadOne read_one) {
        if (!take('{')) return false;
        bool first = true;
        while (true) {
            if (take('}')) return true;
            if (!first && !take(',')) return false;
            first = false;
            auto key = read_key();
            if (!key) return false;
            // The tree of one entry lives for a single pass of this loop, which is what keeps the
            // memory low. Its depth is 2, below the top object and the map being read.
            auto value = read_value(2);
            if (!value) return false;
            auto record = read_one(*value);
            // Entries already stored stay in `out` on a failure, which is harmless because `read`
            // then throws away the facts as a whole.
            if (!record) return false;
            out[std::move(*key)] = std::move(*record);
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    JsonPool m_pool;
};

}  // namespace

SharedJson::SharedJson() {
    // Default values share one JSON null that is made on first use. The pointer is therefore set
    // from the start, and a default value needs no allocation of its own.
    static auto const s_null = std::make_shared<Json const>();
    m_value = s_null;
}

Result<Facts> parse_facts(std::string_view text) {
    // Most facts files read a record at a time. Another shape, or a refusal, is read
    // again as one tree with the place of every value, so that a refusal names its
    // line and column; the places would cost more than the tree itself.
    if (auto facts = FactsStream(text).read()) return std::move(*facts);
    // The limit is the one the stream works with, so a text nested too deeply is turned down by
    // both ways.
    auto document = TRY(JsonDocument::parse(text, k_max_depth));
    // The document stays alive until the facts are built, as the records point into its tree and
    // ask it for places.
    return read_facts_tree(document.root(), &document);
}

Result<Facts> read_facts(std::filesystem::path const& path) {
    // The lambda gathers a failure to read the file and a failure to parse it into one result, so
    // the path is put in front of either in a single place.
    auto read = [&]() -> Result<Facts> { return parse_facts(TRY(base::read_whole_file(path))); }();
    if (!read) return fail("{}: {}", base::utf8_lossy(path.native()), read.error());
    return read;
}

bool any_id_with_prefix(Facts const& facts, std::string_view prefix) {
    // The prefix is compared as plain text, so it should include the colon when a namespace is
    // meant: "ab:" finds "ab:c" alone, while "ab" would also find "abc:d".
    auto begins = [&](auto const& entry) { return std::string_view(entry.first).starts_with(prefix); };
    return std::ranges::any_of(facts.blocks, begins) || std::ranges::any_of(facts.items, begins);
}

std::optional<std::vector<std::string>> tag_members(Facts const& facts, std::string_view kind, std::string_view tag,
                                                    std::string_view namespace_name) {
    // Any kind other than "block" is looked up among the item tags.
    auto const& tags = kind == "block" ? facts.tags.block : facts.tags.item;
    auto found = tags.find(std::string(tag));
    // Nothing means that the tag is unknown. A known tag whose members all belong to other
    // namespaces gives an empty list instead.
    if (found == tags.end()) return std::nullopt;
    std::vector<std::string> members;
    for (auto const& member : found->second) {
        if (is_vanilla_or_own_id(namespace_name, member)) members.push_back(member);
    }
    return members;
}

bool is_vanilla_or_own_id(std::string_view namespace_name, std::string_view id) {
    auto colon = id.find(':');
    // An id without a colon belongs to no namespace here, so a bare "stone" is refused while
    // "minecraft:stone" is accepted for every namespace name.
    if (colon == std::string_view::npos) return false;
    auto space = id.substr(0, colon);
    return space == "minecraft" || space == namespace_name;
}

std::string first_vanilla_class(std::span<std::string const> classes) {
    // The dot at the end matters: without it a class under net.minecraftforge would match as well.
    // The first match in the order of the list wins, and no match gives an empty string.
    auto found = std::ranges::find_if(classes, [](std::string const& name) { return name.starts_with("net.minecraft."); });
    return found == classes.end() ? std::string() : *found;
}

std::string normalise_state_key(std::string_view key) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto comma = key.find(',', start);
        // The parts are views into `key` and are not copied until they are joined. An empty key
        // gives one empty part and so comes back empty.
        parts.push_back(key.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Sorting makes keys that differ just in the order of their properties equal: "b=1,a=2"
    // becomes "a=2,b=1". Repeated parts are kept.
    std::ranges::sort(parts);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ',';
        out += parts[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> state_key_pairs(std::string_view key) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The start may equal the size after a trailing comma; the part is then empty and the check
    // for an equals sign ends the loop.
    while (start <= key.size()) {
        auto comma = key.find(',', start);
        auto part = key.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto equals = part.find('=');
        // A part without an equals sign stops the reading, and what follows it is left out:
        // "a=1,b,c=2" gives the pair of a and 1 alone.
        if (equals == std::string_view::npos) break;
        // The split is at the first equals sign, so a value may contain more of them: "a=b=c"
        // gives a and "b=c".
        pairs.emplace_back(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pairs;
}

std::set<std::pair<std::string, std::string>> state_key_properties(std::string_view key) {
    auto pairs = state_key_pairs(key);
    // The set drops order and exact repeats, so two spellings of one state compare equal. A name
    // given with two values stays in as two entries.
    return {pairs.begin(), pairs.end()};
}

}  // namespace varneth::port_pack::oracle
