// The cosmetics service's records: the `Catalogue` of items (`Entry`, each maybe with a
// `Theme`) and their groups (`Collection`), `Me`, the signed-in player's wardrobe, a
// `PendingChange` waiting to be sent, and `WardrobeCache`, the three as the wardrobe
// keeps them in its cache file per account.
// Read from the service's parsed answers or from the wardrobe's cache text by the
// same rules, and written for that cache. Strings are taken exactly as they come.
//
// Read from text, a key given twice in any object refuses the record; read from a
// parsed value, whatever the parser kept is read. An `accent_hue` beyond the 32-bit
// floating-point range is refused on reading, so that every record written can be
// read back.
// Thread rule: plain values and pure functions.
#pragma once

#include <array>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::cosmetics {

// Language key ("en_us") to text, in the keys' byte order.
using TextByLanguage = std::map<std::string, std::string>;

struct Theme {
    std::array<std::string, 6> sky;
    float accent_hue = 0;

    bool operator==(Theme const&) const = default;
};

struct Entry {
    std::string id;
    std::string hash;
    std::string slot;
    TextByLanguage names;
    std::optional<Theme> theme;
    TextByLanguage lines;
    std::optional<std::string> collection;

    bool operator==(Entry const&) const = default;
};

struct Collection {
    std::string id;
    TextByLanguage names;
    TextByLanguage lines;
    std::optional<std::string> pack;

    bool operator==(Collection const&) const = default;
};

struct Catalogue {
    std::vector<Entry> items;
    std::vector<Collection> collections;

    bool operator==(Catalogue const&) const = default;
};

struct Me {
    std::string uuid;
    std::string name;
    // Slot to item id.
    std::map<std::string, std::string> equipped;
    bool visible = true;
    // The ids of the player's items; absent in older caches, which read as none.
    std::vector<std::string> owned;

    bool operator==(Me const&) const = default;
};

// Wear `item` in `slot`; no item takes off what the slot holds.
struct Equip {
    std::string slot;
    std::optional<std::string> item;

    bool operator==(Equip const&) const = default;
};

struct Visible {
    bool visible = true;

    bool operator==(Visible const&) const = default;
};

using PendingChange = std::variant<Equip, Visible>;

// Both equip the same slot, or both set the visibility.
bool same_target(PendingChange const& a, PendingChange const& b);

// The change made to the record in memory.
void apply_pending_change(Me& me, PendingChange const& change);

// What the wardrobe keeps per account: the last catalogue and player record (each
// maybe absent) and the changes not yet accepted by the service, oldest first.
struct WardrobeCache {
    std::optional<Catalogue> catalogue;
    std::optional<Me> me;
    std::vector<PendingChange> pending;

    bool operator==(WardrobeCache const&) const = default;
};

// The text under `language`, else under "en_us", else the entry's id. An empty text
// under `language` is the name: the fallback applies only to a missing key.
std::string localized_item_name(Entry const& entry, std::string_view language);

Result<Catalogue> read_catalogue(nlohmann::ordered_json const& value);
Result<Catalogue> read_catalogue(std::string_view text);
Result<Entry> read_entry(nlohmann::ordered_json const& value);
Result<Entry> read_entry(std::string_view text);
Result<Theme> read_theme(nlohmann::ordered_json const& value);
Result<Theme> read_theme(std::string_view text);
Result<Collection> read_collection(nlohmann::ordered_json const& value);
Result<Collection> read_collection(std::string_view text);
Result<Me> read_me(nlohmann::ordered_json const& value);
Result<Me> read_me(std::string_view text);
// {"equip":{"slot":..,"item":..}} or {"visible":bool}; nothing else.
Result<PendingChange> read_pending_change(nlohmann::ordered_json const& value);
// "pending" is required; "catalogue" and "me" may be missing or null; other keys are
// ignored.
Result<WardrobeCache> read_wardrobe_cache(std::string_view text);

// Compact JSON, keys in field order, empty optional parts left out as the cache
// format says.
std::string write_catalogue(Catalogue const& catalogue);
std::string write_entry(Entry const& entry);
std::string write_me(Me const& me);
std::string write_pending_change(PendingChange const& change);
// {"catalogue":..,"me":..,"pending":[..]} without spaces.
std::string write_wardrobe_cache(WardrobeCache const& cache);

}  // namespace varneth::cosmetics
