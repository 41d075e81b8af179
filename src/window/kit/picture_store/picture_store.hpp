// The window's store of pictures from files and from bytes in memory: the content
// tabs' world icons, pack pictures, server icons, screenshot thumbnails and mod icons.
// A frame asks with `find`; what isn't there yet is decoded on a worker (at most three
// at once, one key never twice at a time) and put in when it is done. Pictures are kept
// within a byte budget; the least recently used one goes first, but never one used in
// the last two seconds, so a page showing more than the budget doesn't thrash. A
// picture that failed to decode is remembered as none and not tried again while its
// entry lives.
// Thread rule: the store belongs to the UI thread; `decode_file_cover` and
// `decode_bytes` run on any thread.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::picture_store {

using Picture = std::shared_ptr<ui::ImageData const>;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t k_budget = std::size_t{384} << 20;
inline constexpr std::size_t k_decoding_at_once = 3;
inline constexpr auto k_min_idle = std::chrono::seconds(2);

// What a picture is (a file's path, or a key naming bytes) and the side, in device
// pixels, it is scaled down to fit.
struct PictureKey {
    std::string source;
    std::uint32_t side = 0;
    auto operator<=>(PictureKey const&) const = default;
};

class PictureCache {
public:
    explicit PictureCache(std::size_t budget = k_budget) : budget_(budget) {}

    // The entry's picture (null for one that failed), now used; none when not stored.
    std::optional<Picture> find(PictureKey const& key, Clock::time_point now);
    // The same without marking it used, for a view that only draws.
    std::optional<Picture> peek(PictureKey const& key) const;
    // The picture stored for `source` at exactly `side`, now used; with `any_side`, the
    // most recently used one of `source` at any side. Null when there is none (or it
    // failed). Nothing is decoded: a view shows this while its own size loads.
    Picture cached_picture(std::string const& source, bool any_side, std::uint32_t side, Clock::time_point now);
    // True when a decoding of `key` may start now, which is then counted as running:
    // false while it runs already or three others do.
    bool begin(PictureKey const& key);
    // A decoding's picture (null: it failed) goes in, dropping least recently used
    // entries past the budget.
    void put(PictureKey const& key, Picture picture, Clock::time_point now);
    // The pictures that left the store since the last call, for the window to free.
    std::vector<Picture> take_dropped();

    std::size_t used() const { return used_; }
    std::size_t size() const { return entries_.size(); }
    bool pending(PictureKey const& key) const { return pending_.contains(key); }

private:
    struct PictureEntry {
        Picture picture;
        std::size_t bytes = 0;
        Clock::time_point last_used;
    };
    void evict(Clock::time_point now);

    std::size_t budget_;
    std::size_t used_ = 0;
    std::map<PictureKey, PictureEntry> entries_;
    std::set<PictureKey> pending_;
    std::vector<Picture> to_drop_;
};

// The file's picture filling exactly `width` × `height` (`cover_picture`); null when it
// can't be read or decoded.
Picture decode_file_cover(std::filesystem::path const& file, std::uint32_t width, std::uint32_t height);
// The picture of encoded bytes, scaled down (aspect kept) to fit `side` on both sides;
// null when it can't be decoded.
Picture decode_bytes(std::string_view bytes, std::uint32_t side);

}  // namespace varneth::picture_store
