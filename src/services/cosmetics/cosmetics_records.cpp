/*
 * Converts the cosmetics records between JSON and their structs, and applies queued wardrobe
 * changes to the player's record. The text overloads parse and hand over to the tree readers,
 * which nest: a wardrobe cache reads a catalogue, a player and pending changes, and a catalogue
 * reads entries with their themes. TRY passes the first failure upwards, so one bad nested value
 * refuses the whole record. The writers build ordered trees, so keys come out in the order they
 * are assigned here. Readers and writers must agree on which fields may be missing, which may be
 * null and which must be present even when empty.
 */
#include "services/cosmetics/cosmetics_records.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::cosmetics {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Shared by the catalogue and player records. The equip change and the wardrobe cache are opened
// with options of their own that leave `positional` at its default.
constexpr base::RecordOptions cosmetics_record(std::string_view description) {
    return {.positional = base::Positional::Allowed, .description = description};
}

// Two steps can fail: the inner TRY when the field is missing, the outer call when its value is no
// readable text map.
Result<TextByLanguage> required_texts(RecordReader const& reader, std::string_view name) {
    return base::read_text_map(*TRY(base::required_raw(reader, name)));
}

// Only a missing field reads as an empty map. A field that is present, even as null, goes through
// `read_text_map` and is judged there.
Result<TextByLanguage> texts_or_empty(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    return value ? base::read_text_map(*value) : Result<TextByLanguage>(TextByLanguage());
}

// Starting from an object makes an empty map come out as `{}`; a default Json value would come out
// as null.
Json texts_json(TextByLanguage const& texts) {
    Json json = Json::object();
    for (auto const& [key, text] : texts) json[key] = text;
    return json;
}

// The hue as the shortest decimal that reads back as the same 32-bit value.
Json hue_json(float hue) {
    // Widening the float directly would expose its rounding: 0.1f would be written as
    // 0.10000000149011612. Going through the text "0.1" yields the double that prints as 0.1.
    return Json(std::strtod(fmt::format("{}", hue).c_str(), nullptr));
}

Json theme_json(Theme const& theme) {
    Json json = Json::object();
    json["sky"] = Json(std::vector<std::string>(theme.sky.begin(), theme.sky.end()));
    json["accent_hue"] = hue_json(theme.accent_hue);
    return json;
}

// Unset or empty optional fields are left out instead of written as null, and `read_entry` takes
// their absence as unset or empty. The names are written even when empty, because the reader
// requires them.
Json entry_json(Entry const& entry) {
    Json json = Json::object();
    json["id"] = entry.id;
    json["hash"] = entry.hash;
    json["slot"] = entry.slot;
    json["names"] = texts_json(entry.names);
    if (entry.theme) json["theme"] = theme_json(*entry.theme);
    if (!entry.lines.empty()) json["lines"] = texts_json(entry.lines);
    if (entry.collection) json["collection"] = *entry.collection;
    return json;
}

Json collection_json(Collection const& collection) {
    Json json = Json::object();
    json["id"] = collection.id;
    json["names"] = texts_json(collection.names);
    if (!collection.lines.empty()) json["lines"] = texts_json(collection.lines);
    if (collection.pack) json["pack"] = *collection.pack;
    return json;
}

}  // namespace

// Tries the asked language, then `en_us`, then falls back to the id. With only an `en_us` name
// "Red Cape", asking for `de_de` gives "Red Cape". A name that is present but empty counts as
// found and is returned as it is.
std::string localized_item_name(Entry const& entry, std::string_view language) {
    if (auto found = entry.names.find(std::string(language)); found != entry.names.end()) {
        return found->second;
    }
    if (auto found = entry.names.find("en_us"); found != entry.names.end()) {
        return found->second;
    }
    return entry.id;
}

Result<Theme> read_theme(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"sky", "accent_hue"}, cosmetics_record("struct Theme")));
    auto sky = TRY(base::read_text_list(*TRY(base::required_raw(reader, "sky"))));
    // The count must be settled before the colours are moved below: that move writes from
    // `theme.sky.begin()` onwards and neither grows the target nor checks its end.
    if (sky.size() != 6) {
        return fail("invalid length {}, expected 6 sky colours", sky.size());
    }
    auto hue = TRY(reader.required<double>("accent_hue"));
    // Read as a double and checked first, since converting a value outside float's range is
    // undefined behaviour. 1e39 is refused, as is -1e39 through the absolute value, while 1e38
    // passes.
    if (std::abs(hue) > double(std::numeric_limits<float>::max())) {
        return fail("invalid value: {}, expected a hue within the range of f32", hue);
    }
    Theme theme;
    std::move(sky.begin(), sky.end(), theme.sky.begin());
    theme.accent_hue = static_cast<float>(hue);
    return theme;
}

Result<Entry> read_entry(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"id", "hash", "slot", "names", "theme", "lines", "collection"},
                                         cosmetics_record("struct Entry")));
    Entry entry;
    entry.id = TRY(reader.required<std::string>("id"));
    entry.hash = TRY(reader.required<std::string>("hash"));
    entry.slot = TRY(reader.required<std::string>("slot"));
    entry.names = TRY(required_texts(reader, "names"));
    // A missing theme leaves the entry without one, but a theme that is present and malformed
    // refuses the entry, and with it the catalogue that holds it.
    if (auto const* theme = base::optional_raw(reader, "theme")) {
        entry.theme = TRY(read_theme(*theme));
    }
    entry.lines = TRY(texts_or_empty(reader, "lines"));
    entry.collection = TRY(reader.optional<std::string>("collection"));
    return entry;
}

// The counterpart of `collection_json`: `id` and `names` must be present, while missing `lines`
// read as an empty map.
Result<Collection> read_collection(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"id", "names", "lines", "pack"}, cosmetics_record("struct Collection")));
    Collection collection;
    collection.id = TRY(reader.required<std::string>("id"));
    collection.names = TRY(required_texts(reader, "names"));
    collection.lines = TRY(texts_or_empty(reader, "lines"));
    collection.pack = TRY(reader.optional<std::string>("pack"));
    return collection;
}

Result<Catalogue> read_catalogue(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"items", "collections"}, cosmetics_record("struct Catalogue")));
    Catalogue catalogue;
    // `items` must be present even when there are none, which is why `catalogue_json` writes an
    // empty array for it.
    auto const* items = TRY(base::required_raw(reader, "items"));
    if (!items->is_array()) {
        return fail("invalid type: expected a sequence of items");
    }
    for (auto const& item : *items) {
        catalogue.items.push_back(TRY(read_entry(item)));
    }
    // `collections` may be missing, but null is not treated as missing: it fails the array check
    // and refuses the catalogue.
    if (auto const* collections = reader.raw("collections")) {
        if (!collections->is_array()) {
            return fail("invalid type: expected a sequence of collections");
        }
        for (auto const& collection : *collections) {
            catalogue.collections.push_back(TRY(read_collection(collection)));
        }
    }
    return catalogue;
}

Result<Me> read_me(Json const& value) {
    auto reader =
        TRY(RecordReader::open(value, {"uuid", "name", "equipped", "visible", "owned"}, cosmetics_record("struct Me")));
    Me me;
    me.uuid = TRY(reader.required<std::string>("uuid"));
    me.name = TRY(reader.required<std::string>("name"));
    me.equipped = TRY(required_texts(reader, "equipped"));
    // When the field is missing, the value a new `Me` starts with stays. When it is present it has
    // to read as a bool.
    if (reader.raw("visible")) {
        me.visible = TRY(reader.required<bool>("visible"));
    }
    // The wardrobe's list of the player's items is a field like the others: a wrong type refuses the record.
    if (auto const* owned = reader.raw("owned")) {
        if (!owned->is_array()) {
            return fail("invalid type: {}, expected a sequence of item ids", base::kind_of(*owned));
        }
        for (auto const& id : *owned) {
            me.owned.push_back(TRY(base::read_value<std::string>(id)));
        }
    }
    return me;
}

// A change is an object with a single key naming its kind: `{"visible":true}` or
// `{"equip":{"slot":"cape","item":"red"}}`. The size check also guards `begin()` below, which must
// not be dereferenced on an empty object.
Result<PendingChange> read_pending_change(Json const& value) {
    if (!value.is_object() || value.size() != 1) {
        return fail("invalid type: {}, expected a pending change", base::kind_of(value));
    }
    std::string const& key = value.begin().key();
    Json const& inner = value.begin().value();
    if (key == "visible") {
        return PendingChange(Visible{TRY(base::read_value<bool>(inner))});
    }
    if (key != "equip") {
        return fail("unknown variant `{}`, expected one of `equip`, `visible`", key);
    }
    auto reader = TRY(RecordReader::open(inner, {"slot", "item"}, {.description = "struct Equip"}));
    Equip equip;
    equip.slot = TRY(reader.required<std::string>("slot"));
    // An unset item is a valid change, not an error: `apply_pending_change` takes it as emptying
    // the slot.
    equip.item = TRY(reader.optional<std::string>("item"));
    return PendingChange(std::move(equip));
}

Result<WardrobeCache> read_wardrobe_cache(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(value, {"catalogue", "me", "pending"}, {.description = "a wardrobe cache"}));
    WardrobeCache cache;
    // `write_wardrobe_cache` writes null for a part it does not have, so null and missing both
    // leave the field unset here. Passing null on to `read_catalogue` would lose the whole cache,
    // pending changes included.
    if (auto const* catalogue = reader.raw("catalogue"); catalogue && !catalogue->is_null()) {
        cache.catalogue = TRY(read_catalogue(*catalogue));
    }
    if (auto const* me = reader.raw("me"); me && !me->is_null()) {
        cache.me = TRY(read_me(*me));
    }
    // Unlike the two parts above, the pending list has to be there and be an array, so a cache
    // without it is refused instead of passing for one with nothing queued.
    auto const* pending = TRY(base::required_raw(reader, "pending"));
    if (!pending->is_array()) {
        return fail("invalid type: {}, expected a sequence of pending changes", base::kind_of(*pending));
    }
    // The file's order is kept. It matters when changes are applied in turn, because a later one
    // for the same slot replaces the earlier one's effect.
    for (auto const& change : *pending) {
        cache.pending.push_back(TRY(read_pending_change(change)));
    }
    return cache;
}

// Tells whether two changes set the same thing, whatever value they give it. Equipping "red" and
// equipping nothing in the slot "cape" match; changes to "cape" and "hat" do not, nor does an
// equip match a visibility change.
bool same_target(PendingChange const& a, PendingChange const& b) {
    if (a.index() != b.index()) {
        return false;
    }
    auto const* first = std::get_if<Equip>(&a);
    // The indexes are equal by now, so a null `first` means that both are visibility changes, and
    // otherwise `b` is an Equip too and `std::get` cannot throw.
    return first == nullptr || first->slot == std::get<Equip>(b).slot;
}

// Changes only the given `Me` in memory and sets values outright, so applying the same change
// twice gives the same result as once.
void apply_pending_change(Me& me, PendingChange const& change) {
    if (auto const* visible = std::get_if<Visible>(&change)) {
        me.visible = visible->visible;
        return;
    }
    auto const& equip = std::get<Equip>(change);
    if (equip.item) {
        me.equipped[equip.slot] = *equip.item;
    } else {
        // An empty slot is a missing key, not an empty text. Erasing a slot that holds nothing
        // does no harm.
        me.equipped.erase(equip.slot);
    }
}

// Keys given twice stay in the parsed tree: a record refuses its own key twice, while a
// text map (`names`, `lines`, `equipped`) keeps the later text, as it does for a parsed
// value.
Result<Catalogue> read_catalogue(std::string_view text) { return read_catalogue(TRY(base::parse_json(text))); }
Result<Entry> read_entry(std::string_view text) { return read_entry(TRY(base::parse_json(text))); }
Result<Theme> read_theme(std::string_view text) { return read_theme(TRY(base::parse_json(text))); }
Result<Collection> read_collection(std::string_view text) { return read_collection(TRY(base::parse_json(text))); }
Result<Me> read_me(std::string_view text) { return read_me(TRY(base::parse_json(text))); }

namespace {

Json catalogue_json(Catalogue const& catalogue) {
    Json json = Json::object();
    // Set explicitly so that a catalogue with no items still writes `[]`. Left to the loop, the
    // key would be missing and `read_catalogue` would refuse the text.
    json["items"] = Json::array();
    for (auto const& item : catalogue.items) json["items"].push_back(entry_json(item));
    if (!catalogue.collections.empty()) {
        json["collections"] = Json::array();
        for (auto const& collection : catalogue.collections) json["collections"].push_back(collection_json(collection));
    }
    return json;
}

Json me_json(Me const& me) {
    Json json = Json::object();
    json["uuid"] = me.uuid;
    json["name"] = me.name;
    json["equipped"] = texts_json(me.equipped);
    json["visible"] = me.visible;
    // Written after the four keys every reader knows: offline, the wardrobe lists the player's items from it.
    if (!me.owned.empty()) json["owned"] = me.owned;
    return json;
}

// Writes the single-key form that `read_pending_change` expects; a second key beside the kind
// would make it unreadable.
Json pending_json(PendingChange const& change) {
    Json json = Json::object();
    if (auto const* visible = std::get_if<Visible>(&change)) {
        json["visible"] = visible->visible;
        return json;
    }
    auto const& equip = std::get<Equip>(change);
    Json inner = Json::object();
    inner["slot"] = equip.slot;
    // The item is written as null when unset, so that emptying a slot stays visible in the text.
    // Both branches are Json because the conditional needs one common type.
    inner["item"] = equip.item ? Json(*equip.item) : Json(nullptr);
    json["equip"] = std::move(inner);
    return json;
}

}  // namespace

// Like the other writers here, gives compact JSON on one line. dump() with its defaults throws on
// text that is not UTF-8, so the strings in the records must be valid UTF-8.
std::string write_catalogue(Catalogue const& catalogue) { return catalogue_json(catalogue).dump(); }

std::string write_entry(Entry const& entry) { return entry_json(entry).dump(); }

std::string write_me(Me const& me) { return me_json(me).dump(); }

std::string write_pending_change(PendingChange const& change) { return pending_json(change).dump(); }

std::string write_wardrobe_cache(WardrobeCache const& cache) {
    Json json = Json::object();
    json["catalogue"] = cache.catalogue ? catalogue_json(*cache.catalogue) : Json(nullptr);
    json["me"] = cache.me ? me_json(*cache.me) : Json(nullptr);
    // An array from the start, as the reader requires `pending` even when nothing is queued.
    json["pending"] = Json::array();
    for (auto const& change : cache.pending) json["pending"].push_back(pending_json(change));
    return json.dump();
}

}  // namespace varneth::cosmetics
