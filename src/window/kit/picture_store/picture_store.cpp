/*
 * Keeps decoded pictures by source and side, and decodes new ones. After a miss in `find`, `begin`
 * claims a slot in `pending_`, a decode function makes the picture, and `put` frees the slot and
 * stores the result. Pictures that are replaced or evicted move to `to_drop_` until `take_dropped`
 * hands them over. `used_` must stay the sum of the entries' `bytes`, so each change to an entry
 * adjusts both.
 */
#include "window/kit/picture_store/picture_store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "ui/image/picture.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"

namespace varneth::picture_store {

namespace {

// A failed picture counts as 0 bytes, so remembering it costs none of the budget.
std::size_t picture_bytes(Picture const& picture) { return picture ? picture->rgba.size() : 0; }

}  // namespace

std::optional<Picture> PictureCache::find(PictureKey const& key, Clock::time_point now) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    found->second.last_used = now;
    auto picture = found->second.picture;
    // An earlier `put` may have left the store over budget because everything was in recent use;
    // this retries. The entry found was stamped just above, so it isn't the one to go.
    if (used_ > budget_) evict(now);
    return picture;
}

std::optional<Picture> PictureCache::peek(PictureKey const& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second.picture;
}

Picture PictureCache::cached_picture(std::string const& source, bool any_side, std::uint32_t side, Clock::time_point now) {
    if (!any_side) return find({source, side}, now).value_or(nullptr);
    PictureEntry* newest = nullptr;
    // Keys sort by source, then side, so all sides of one source are neighbours, starting at the
    // first key not below side 0.
    for (auto it = entries_.lower_bound({source, 0}); it != entries_.end() && it->first.source == source; ++it) {
        if (it->second.picture && (!newest || it->second.last_used > newest->last_used)) newest = &it->second;
    }
    if (!newest) return nullptr;
    newest->last_used = now;
    return newest->picture;
}

// Stored entries aren't looked at here. Only `put` releases the slot, so a failed decoding must be
// put as null too, or its key stays pending.
bool PictureCache::begin(PictureKey const& key) {
    if (pending_.contains(key) || pending_.size() >= k_decoding_at_once) return false;
    pending_.insert(key);
    return true;
}

void PictureCache::put(PictureKey const& key, Picture picture, Clock::time_point now) {
    pending_.erase(key);
    auto bytes = picture_bytes(picture);
    auto [at, fresh] = entries_.try_emplace(key);
    if (!fresh) {
        // The replaced picture's bytes come off first, or they would be counted twice.
        used_ -= at->second.bytes;
        if (at->second.picture) to_drop_.push_back(std::move(at->second.picture));
    }
    at->second = PictureEntry{std::move(picture), bytes, now};
    used_ += bytes;
    evict(now);
}

// With a budget of 100, entries of 40, 40, 40 and 60 bytes make 180. If two of the 40s have been
// idle for over two seconds, the older goes (140), then the other (100), and the loop ends.
void PictureCache::evict(Clock::time_point now) {
    while (used_ > budget_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (now - it->second.last_used < k_min_idle) continue;
            if (oldest == entries_.end() || it->second.last_used < oldest->second.last_used) oldest = it;
        }
        // Everything was used just now: the store may stay above its budget.
        if (oldest == entries_.end()) return;
        used_ -= oldest->second.bytes;
        if (oldest->second.picture) to_drop_.push_back(std::move(oldest->second.picture));
        entries_.erase(oldest);
    }
}

std::vector<Picture> PictureCache::take_dropped() { return std::exchange(to_drop_, {}); }

Picture decode_file_cover(std::filesystem::path const& file, std::uint32_t width, std::uint32_t height) {
    auto loaded = instance_pictures::load_picture(file, std::numeric_limits<std::uint32_t>::max());
    if (!loaded) return nullptr;
    return instance_pictures::picture_image(instance_pictures::cover_picture(*loaded, width, height));
}

Picture decode_bytes(std::string_view bytes, std::uint32_t side) {
    // A side of 0 would give `std::clamp` below an upper bound smaller than its lower one, which
    // is undefined.
    side = std::max<std::uint32_t>(side, 1);
    auto data = std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    auto decoded = ui::image::decode(data, 0);
    if (!decoded || decoded->width == 0 || decoded->height == 0) return nullptr;
    instance_pictures::Picture picture{decoded->width, decoded->height, std::move(decoded->rgba)};
    if (picture.width > side || picture.height > side) {
        // The smaller ratio fits both sides: 64 × 32 into 16 takes min(0.25, 0.5) and gives 16 ×
        // 8. For a very thin picture the short side can round to 0, so it is held at 1.
        double scale = std::min(double(side) / picture.width, double(side) / picture.height);
        auto width = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(picture.width * scale)), 1, side);
        auto height = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(picture.height * scale)), 1, side);
        picture = instance_pictures::resize_picture(picture, width, height);
    }
    return instance_pictures::picture_image(std::move(picture));
}

}  // namespace varneth::picture_store
