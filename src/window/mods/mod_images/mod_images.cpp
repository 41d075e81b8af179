/*
 * Turns a picture address into a small PNG on disk and hands back its path. A fetch first looks
 * for a fresh file, then checks the address, asks the server, and passes the reply through
 * decoding, shrinking and an atomic write, after which the folder is pruned. The validators of a
 * reply go into a `.tag` file beside the picture and feed the next conditional request. Instance
 * icons take the same decode and shrink steps, either from a cached picture or from bytes the
 * caller holds. Nothing is kept in memory between calls: the folder and its file times are the
 * whole state.
 */
#include "window/mods/mod_images/mod_images.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/image/picture.hpp"

namespace varneth::mod_images {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_not_allowed = "not on Modrinth's or CurseForge's image servers over HTTPS";
constexpr std::string_view k_not_plain = "not a plain URL";

// Splitting must give back exactly one word as long as the text. A space inside gives two words,
// one at either end gives a shorter word, and an empty text gives none, so that counts as white
// space too.
bool has_white_space(std::string_view text) {
    auto words = base::split_white_space(text);
    return words.size() != 1 || words.front().size() != text.size();
}

// Straight-alpha pixels scaled to fit `size` × `size` with a triangle filter whose
// reach grows with the reduction, so every source pixel counts; colours are weighted by
// their alpha so transparent edges don't darken.
ui::ImageData fit_within(ui::ImageData const& picture, std::uint32_t size) {
    // A picture that already fits is returned pixel for pixel, so nothing below ever enlarges.
    if (picture.width <= size && picture.height <= size) return picture;
    // The smaller of the two scales makes both sides fit and keeps the proportions: 300 × 150 into
    // 128 gives min(0.427, 0.853), so 128 × 64.
    double scale = std::min(double(size) / picture.width, double(size) / picture.height);
    // A very thin picture would round to nothing on its short side: 1000 × 1 into 128 has a height
    // of 0.128, which is lifted to 1.
    auto out_w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(picture.width * scale)));
    auto out_h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(picture.height * scale)));
    // One source column or row and its share in an output pixel. The shares of one output pixel
    // add up to 1 after the division by the total.
    struct Tap {
        std::uint32_t index;
        float weight;
    };
    auto taps_for = [](std::uint32_t in, std::uint32_t out) {
        std::vector<std::vector<Tap>> all(out);
        double ratio = double(in) / out;
        double reach = std::max(1.0, ratio);
        for (std::uint32_t o = 0; o < out; ++o) {
            // Pixel centres lie at half positions. Going from 40 to 10 the ratio and reach are 4,
            // and output 0 has its centre at 2. Source pixels 0 to 5 then weigh 0.625, 0.875,
            // 0.875, 0.625, 0.375 and 0.125, and pixel 6 is out of reach.
            double centre = (o + 0.5) * ratio;
            auto first = static_cast<std::int64_t>(std::floor(centre - reach));
            auto last = static_cast<std::int64_t>(std::ceil(centre + reach));
            double total = 0;
            for (auto i = std::max<std::int64_t>(0, first); i <= std::min<std::int64_t>(in - 1, last); ++i) {
                double weight = 1.0 - std::abs((i + 0.5 - centre) / reach);
                if (weight <= 0) continue;
                all[o].push_back({static_cast<std::uint32_t>(i), static_cast<float>(weight)});
                total += weight;
            }
            // At the borders part of the triangle falls outside the picture, so the weights are
            // divided by what was really gathered (3.5 in the example above). Without this the
            // edges would come out darker and more transparent.
            for (auto& tap : all[o]) tap.weight = static_cast<float>(tap.weight / total);
        }
        return all;
    };
    // The filter is separable, so the width is reduced first and the height after it. That costs
    // two short sums per pixel instead of one over a whole rectangle.
    auto across = taps_for(picture.width, out_w);
    auto down = taps_for(picture.height, out_h);
    // Premultiplied, one row of the source height by the output width.
    std::vector<float> rows(std::size_t{out_w} * picture.height * 4, 0.0f);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < out_w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (auto const& tap : across[x]) {
                auto const* p = &picture.rgba[(std::size_t{y} * picture.width + tap.index) * 4];
                float alpha = p[3] / 255.0f;
                // Colours are multiplied by alpha from 0 to 1, while the alpha sum itself stays on
                // the 0 to 255 scale. The second pass relies on both when it divides the colour
                // back out.
                for (int c = 0; c < 3; ++c) sum[c] += tap.weight * p[c] * alpha;
                sum[3] += tap.weight * p[3];
            }
            std::copy(sum, sum + 4, &rows[(std::size_t{y} * out_w + x) * 4]);
        }
    }
    ui::ImageData result;
    result.width = out_w;
    result.height = out_h;
    result.format = ui::PixelFormat::RgbaStraight;
    result.rgba.resize(std::size_t{out_w} * out_h * 4);
    for (std::uint32_t y = 0; y < out_h; ++y) {
        for (std::uint32_t x = 0; x < out_w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (auto const& tap : down[y]) {
                auto const* p = &rows[(std::size_t{tap.index} * out_w + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += tap.weight * p[c];
            }
            auto* q = &result.rgba[(std::size_t{y} * out_w + x) * 4];
            float alpha = sum[3] / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // Undoes the weighting by alpha. An opaque pixel of 200 and a transparent one in
                // equal parts give a colour sum of 100 and an alpha sum of 127.5, and 100 / 0.5 is
                // 200 again. A fully transparent result has no colour to recover and becomes 0.
                float value = alpha > 0 ? sum[c] / alpha : 0.0f;
                q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
            q[3] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[3]), 0L, 255L));
        }
    }
    return result;
}

Result<std::string> thumbnail_png(std::span<std::uint8_t const> bytes, std::uint32_t size, std::uint32_t side_limit,
                                  std::uint64_t memory_limit) {
    auto decoded =
        ui::image::decode(bytes, 0, ui::image::DecodeLimits{.max_side = side_limit, .max_memory = memory_limit});
    if (!decoded) return fail("{}", decoded.error());
    return ui::image::encode_png(fit_within(*decoded, size));
}

// Takes the path by value because replace_extension changes it in place. Only the extension
// differs, so each size of an address has a tag of its own.
fs::path tag_path(fs::path picture) { return picture.replace_extension(".tag"); }

}  // namespace

fs::path image_cache_folder(fs::path const& launcher_home) { return launcher_home / "mod-browser" / "images"; }

fs::path image_cache_path(fs::path const& launcher_home, std::string_view url, std::uint32_t size) {
    return image_cache_folder(launcher_home) /
           (base::digest_hex(base::DigestKind::Sha1, url) + "-" + std::to_string(size) + ".png");
}

std::optional<fs::path> cached_image_path(fs::path const& launcher_home, std::string_view url, std::uint32_t size) {
    auto path = image_cache_path(launcher_home, url, size);
    std::error_code error;
    // symlink_status doesn't follow links, so a link at this path is not taken for a cached
    // picture.
    if (fs::is_regular_file(fs::symlink_status(path, error))) return path;
    return std::nullopt;
}

bool cached_image_is_stale(fs::path const& launcher_home, std::string_view url, std::uint32_t size) {
    struct stat info {};
    if (::stat(image_cache_path(launcher_home, url, size).c_str(), &info) != 0) return false;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto changed = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    if (changed > now) return false;
    // The comparison is strict: a file aged exactly k_fresh_seconds is still fresh.
    return now - changed > std::chrono::seconds(k_fresh_seconds);
}

std::optional<std::string> image_source_refusal(std::string_view url) {
    using endpoints::Endpoint;
    using endpoints::endpoint;
    // Every prefix ends in a slash. Without it, a longer host name that merely begins with an
    // allowed one would match as well. The list is built anew on each call from the current
    // endpoints.
    std::string const prefixes[] = {
        endpoint(Endpoint::ModrinthCdn) + "/",
        endpoint(Endpoint::GithubRaw) + "/FabricMC/fabric-loader/",
        endpoint(Endpoint::ForgeSite) + "/static/images/",
        endpoint(Endpoint::CurseforgeMediaCdn) + "/",
        endpoint(Endpoint::CurseforgeEdgeCdn) + "/",
        endpoint(Endpoint::CurseforgeImages) + "/",
        endpoint(Endpoint::VarnethPages) + "/varneth-mods/",
    };
    bool allowed = url.size() >= 25 && std::any_of(std::begin(prefixes), std::end(prefixes),
                                                    [&](std::string const& prefix) { return url.starts_with(prefix); });
    if (!allowed) return std::string(k_not_allowed);
    // Checked after the server, so an address that fails on both counts is reported as not
    // allowed.
    if (url.size() > k_longest_address || has_white_space(url)) return std::string(k_not_plain);
    return std::nullopt;
}

Result<fs::path> fetch_cached_image(fs::path const& launcher_home, std::string const& url, std::uint32_t size) {
    auto path = image_cache_path(launcher_home, url, size);
    auto cached = cached_image_path(launcher_home, url, size);
    // A fresh file answers at once, without an address check or a request.
    if (cached && !cached_image_is_stale(launcher_home, url, size)) return *cached;
    if (auto refusal = image_source_refusal(url)) return fail("{}: {}", url, *refusal);

    http::Request request;
    request.url = url;
    request.agent = *http::agent_for_url("browser", url);
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    // Validators are sent only while the picture is there, since a 304 brings no body and would
    // leave nothing to return. Without a readable tag file the request goes out unconditionally
    // and the picture is fetched in full.
    if (cached) {
        if (auto tag = base::read_whole_file(tag_path(path), 4096)) {
            auto newline = tag->find('\n');
            // The first line of the tag is the ETag and the second is Last-Modified. With no line
            // feed the whole text is taken as the ETag. Either may be empty, and then its header
            // is left out.
            auto etag = tag->substr(0, newline);
            if (etag.ends_with('\r')) etag.pop_back();
            std::string modified;
            if (newline != std::string::npos) {
                modified = tag->substr(newline + 1);
                modified = modified.substr(0, modified.find('\n'));
                if (modified.ends_with('\r')) modified.pop_back();
            }
            if (!etag.empty()) request.headers.push_back({"If-None-Match", etag});
            if (!modified.empty()) request.headers.push_back({"If-Modified-Since", modified});
        }
    }

    long status = 0;
    std::string etag;
    std::string modified;
    std::string body;
    bool too_large = false;
    http::BodyReceiver receiver{
        .on_head =
            [&](http::Response const& head) {
                status = head.status;
                etag = head.header("ETag").value_or("");
                modified = head.header("Last-Modified").value_or("");
                return true;
            },
        .on_chunk =
            [&](std::string_view chunk) {
                // Tested before appending, so the body never grows past k_largest_reply; a reply
                // of exactly that size still passes. The flag records why the transfer was
                // stopped, for the message further down.
                if (body.size() + chunk.size() > k_largest_reply) {
                    too_large = true;
                    return false;
                }
                body.append(chunk);
                return true;
            },
    };
    auto outcome = http::send_request_streaming(request, receiver);
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) return fail("{}: {}", url, failed->description);
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        // The HTTP client hands a refusal back as the answer, with no words of its own: the status is said as every fetch says it.
        return fail("{}: HTTP status {}", url, refused->response.status);
    }
    if (status == 304 && cached) {
        std::error_code ignored;
        // The new file time starts another fresh period for the same picture. If it can't be set,
        // the picture is still returned but stays stale, and the next call asks again.
        fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
        return path;
    }
    if (too_large) return fail("{}: larger than {} MB", url, k_largest_reply >> 20);
    auto const* data = reinterpret_cast<std::uint8_t const*>(body.data());
    // The picture must be stored before its tag. When decoding or writing fails, TRY returns here
    // and the older picture keeps the tag that belongs to it. A new tag beside an old picture
    // would let a later 304 confirm the wrong one.
    auto stored = TRY(store_image_thumbnail(launcher_home, url, size, {data, body.size()}));
    best_effort(base::write_file_atomic(tag_path(stored), etag + "\n" + modified + "\n"));
    return stored;
}

Result<fs::path> store_image_thumbnail(fs::path const& launcher_home, std::string_view url, std::uint32_t size,
                                       std::span<std::uint8_t const> bytes) {
    // Decoding comes before the folder is touched, so bytes that aren't a picture create nothing
    // and replace nothing.
    auto png = thumbnail_png(bytes, size, k_largest_side, k_largest_decode);
    if (!png) return fail("{}: {}", url, png.error());
    auto folder = image_cache_folder(launcher_home);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("{}: {}", folder.string(), error.message());
    auto path = image_cache_path(launcher_home, url, size);
    // A temporary of its own per write, not one shared name: two workers may store the same picture, and no lock guards the folder.
    TRY(base::write_file_atomic(path, *png));
    // Runs after the write so that the new file counts towards the total. Being the newest as a
    // rule, it is among the last to go.
    prune_image_cache(folder);
    return path;
}

// Works on a listing taken at the start. Pictures and tags are separate entries and may go
// separately: a tag without its picture is never read, and a picture without its tag is fetched
// unconditionally once stale.
void prune_image_cache(fs::path const& folder) {
    struct Item {
        fs::path path;
        std::uint64_t size;
        std::int64_t changed;
    };
    std::vector<Item> items;
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        // lstat measures a link itself rather than its target. An entry that has vanished since it
        // was listed is skipped.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        auto changed = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
        items.push_back({it->path(), static_cast<std::uint64_t>(info.st_size), changed});
        total += static_cast<std::uint64_t>(info.st_size);
    }
    std::sort(items.begin(), items.end(), [](Item const& a, Item const& b) {
        return std::tie(a.changed, a.size, a.path) < std::tie(b.changed, b.size, b.path);
    });
    for (auto const& item : items) {
        if (total <= k_largest_cache) break;
        std::error_code removed;
        // Only a successful removal lowers the total, so when a file can't be deleted the next
        // oldest is tried.
        if (fs::remove(item.path, removed) && !removed) total -= item.size;
    }
}

std::optional<std::string> decode_icon_thumbnail(std::span<std::uint8_t const> bytes, std::uint32_t size,
                                                 std::uint32_t side_limit, std::uint64_t memory_limit) {
    auto png = thumbnail_png(bytes, size, side_limit, memory_limit);
    if (!png) return std::nullopt;
    return *png;
}

void adopt_pack_icon(fs::path const& launcher_home, fs::path const& instance_folder, std::string const& url) {
    std::error_code error;
    // Any entry of that name counts, even a link whose target is gone, and ends the call before a
    // request is made.
    if (fs::exists(fs::symlink_status(instance_folder / "icon.png", error))) return;
    auto cached = fetch_cached_image(launcher_home, url, k_instance_icon_side);
    if (!cached) return;
    auto bytes = base::read_whole_file(*cached, k_largest_reply);
    if (!bytes) return;
    // The cached file is decoded again instead of copied, because a fresh one comes back from the
    // cache without having been looked into. At this size it already fits, so no second shrinking
    // happens.
    auto png = decode_icon_thumbnail({reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()},
                                     k_instance_icon_side, k_largest_side, k_largest_decode);
    if (!png) return;
    best_effort(base::write_file_atomic(instance_folder / "icon.png", *png));
}

Result<std::string> icon_from_picture_file(std::span<std::uint8_t const> bytes) {
    auto png = decode_icon_thumbnail(bytes, k_instance_icon_side, k_largest_side, k_largest_decode);
    // The decoder's own reason was dropped by decode_icon_thumbnail; the player gets one
    // translated sentence for every kind of failure.
    if (!png) return fail(std::string(i18n::tr("That file isn't a picture the launcher can read (PNG, JPEG, GIF, WebP).")));
    return std::move(*png);
}

}  // namespace varneth::mod_images
