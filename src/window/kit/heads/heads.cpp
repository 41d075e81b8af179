/*
 * Turns a UUID or a skin address into the 8 × 8 face of a skin. The account path settles the
 * address first (given, cached or asked from the profile service), checks and rewrites it, then
 * tries the image on disk before downloading it. An image from either source must decode to a
 * proper skin size before its face is cut out. A dead end leads to the default skin, picked by
 * hashing the UUID. No state is shared in memory: what lasts between calls is the cache folder,
 * with one address file per UUID and one image per address.
 */
#include "window/kit/heads/heads.hpp"

#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <span>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/minisign.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/limited_get.hpp"
#include "ui/image/picture.hpp"

namespace varneth::heads {

namespace {

// The order is part of the result: default_skin_index picks by position, nine slim skins first,
// then the same nine names wide. Its 18 is written out there, so a change in length must be made
// in both places.
constexpr std::array<std::string_view, 18> k_default_skins = {
    "slim/alex", "slim/ari",  "slim/efe",  "slim/kai",  "slim/makena", "slim/noor", "slim/steve", "slim/sunny", "slim/zuri",
    "wide/alex", "wide/ari",  "wide/efe",  "wide/kai",  "wide/makena", "wide/noor", "wide/steve", "wide/sunny", "wide/zuri",
};

constexpr auto k_skin_url_life = std::chrono::seconds(86'400);

// Empty text is refused too, so an address that ends right after "/texture/" does not pass.
bool is_hex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

struct Skin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // No bounds check: x and y must lie inside the image. skin_head makes sure of that with its 64
    // × 32 minimum, as the highest pixel it reads is (63, 31).
    std::uint8_t const* pixel(std::uint32_t x, std::uint32_t y) const { return &rgba[(y * width + x) * 4]; }
};

std::optional<Skin> decode_skin(std::string_view bytes) {
    auto data = std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    auto picture = ui::image::decode(data, 0, {.max_side = 4096});
    if (!picture) {
        return std::nullopt;
    }
    return Skin{picture->width, picture->height, std::move(picture->rgba)};
}

std::string authority_of(std::string_view address) {
    auto scheme = address.find("://");
    auto rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

// The address a skin is fetched from: the texture service's own address with the
// skin's path, or nothing for an address that is not a texture of that service.
std::optional<std::string> texture_fetch_url(std::string_view url, HeadServices const& services) {
    std::string_view rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return std::nullopt;
    }
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || rest.substr(0, slash) != authority_of(services.textures)) {
        return std::nullopt;
    }
    auto path = rest.substr(slash);
    constexpr std::string_view k_prefix = "/texture/";
    // Demanding hexadecimal digits up to the end also rules out further slashes, dots and query
    // strings, so the path appended below is a single plain segment.
    if (!path.starts_with(k_prefix) || !is_hex(path.substr(k_prefix.size()))) {
        return std::nullopt;
    }
    return services.textures + std::string(path);
}

void write_cache_file(fs::path const& cache_folder, std::string const& name, std::string_view bytes) {
    if (base::create_folders(cache_folder)) {
        // A cache: a copy that cannot be kept is fetched again next time.
        best_effort(base::write_file_atomic(cache_folder / name, bytes, {.sync_folder = base::SyncFolder::No}));
    }
}

// A fresh cached skin address: the file's text when it is younger than a day.
std::optional<std::string> cached_skin_url(fs::path const& file) {
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    auto now = std::chrono::system_clock::now();
    // A change time in the future counts as stale; otherwise a clock that was set back could keep
    // an old address alive for much longer than a day.
    if (changed > now || now - changed >= k_skin_url_life) {
        return std::nullopt;
    }
    auto text = base::read_whole_file(file, 64 * 1024);
    if (!text) {
        return std::nullopt;
    }
    // The text may be empty, which is a valid answer meaning "this profile has no skin" and
    // differs from nullopt, "ask again".
    return *text;
}

// The skin address of a profile answer; empty when it has no skin; nothing when the
// answer cannot be read.
std::optional<std::string> profile_skin_url(std::string const& body) {
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of
    // throwing.
    auto profile = nlohmann::json::parse(body, nullptr, false);
    if (profile.is_discarded() || !profile.is_object()) {
        return std::nullopt;
    }
    auto properties = profile.find("properties");
    if (properties == profile.end() || !properties->is_array()) {
        return std::nullopt;
    }
    for (auto const& property : *properties) {
        // The first property named "textures" decides; others are skipped, and a list without one
        // counts as unreadable.
        if (!property.is_object() || property.value("name", nlohmann::json()) != "textures") {
            continue;
        }
        auto value = property.find("value");
        if (value == property.end() || !value->is_string()) {
            return std::nullopt;
        }
        auto decoded = base::base64_decode(value->get<std::string>());
        if (!decoded) {
            return std::nullopt;
        }
        auto textures = nlohmann::json::parse(decoded->begin(), decoded->end(), nullptr, false);
        if (textures.is_discarded()) {
            return std::nullopt;
        }
        // The JSON pointer yields the null default when SKIN or its url is absent, which ends as
        // the empty string below. The caller caches that, while a nullopt is not cached.
        auto url = textures.is_object() ? textures.value("/textures/SKIN/url"_json_pointer, nlohmann::json())
                                        : nlohmann::json();
        return url.is_string() ? url.get<std::string>() : std::string();
    }
    return std::nullopt;
}

// Stricter than skin_head, which takes any image of at least 64 × 32: cached and downloaded images
// must be exactly 64 × 64 or 64 × 32.
bool is_skin_size(std::string_view bytes) {
    auto skin = decode_skin(bytes);
    return skin && skin->width == 64 && (skin->height == 64 || skin->height == 32);
}

}  // namespace

HeadServices HeadServices::standard() {
    return {endpoints::endpoint(endpoints::Endpoint::MojangSession),
            endpoints::endpoint(endpoints::Endpoint::MojangTextures)};
}

std::optional<int> default_skin_index(std::string_view uuid) {
    std::string digits;
    for (char c : uuid) {
        if (c != '-') {
            digits += c;
        }
    }
    // This check keeps std::stoull from throwing: each half is then exactly 16 hexadecimal digits
    // and fits 64 bits.
    if (digits.size() != 32 || !is_hex(digits)) {
        return std::nullopt;
    }
    auto high = static_cast<std::uint64_t>(std::stoull(digits.substr(0, 16), nullptr, 16));
    auto low = static_cast<std::uint64_t>(std::stoull(digits.substr(16), nullptr, 16));
    auto mixed = high ^ low;
    // Folds 128 bits to 32 by xor and reads them as signed. With only the last digits set to 13
    // (hexadecimal), the hash is 19 and 19 % 18 = 1, "slim/ari".
    auto hash = static_cast<std::int32_t>(static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed));
    int index = hash % 18;
    // C++ remainders take the sign of the dividend: a hash of -1 leaves -1, and adding 18 gives
    // 17, the last entry.
    return index < 0 ? index + 18 : index;
}

std::optional<DefaultSkin> default_skin(fs::path const& client_folder, std::string_view uuid) {
    auto index = default_skin_index(uuid);
    if (!index) {
        return std::nullopt;
    }
    auto name = k_default_skins[static_cast<std::size_t>(*index)];
    // Only the path is built here; whether the file exists shows when default_skin_head reads it.
    return DefaultSkin{client_folder / "assets/minecraft/textures/entity/player" / (std::string(name) + ".png"),
                       name.starts_with("slim/")};
}

std::optional<Head> default_skin_head(fs::path const& client_folder, std::string_view uuid) {
    auto skin = default_skin(client_folder, uuid);
    if (!skin) {
        return std::nullopt;
    }
    auto bytes = base::read_whole_file(skin->file, 16 << 20);
    if (!bytes) {
        return std::nullopt;
    }
    return skin_head(*bytes);
}

std::optional<Head> skin_head(std::string_view image_bytes) {
    auto skin = decode_skin(image_bytes);
    if (!skin || skin->width < 64 || skin->height < 32) {
        return std::nullopt;
    }
    bool hat_ignored = false;
    // In a 32-row skin the hat counts only if some pixel in columns 32 to 63 has alpha below 128.
    // One such pixel is enough, and it ends both loops.
    if (skin->height == 32) {
        hat_ignored = true;
        for (std::uint32_t y = 0; y < 32 && hat_ignored; ++y) {
            for (std::uint32_t x = 32; x < 64; ++x) {
                if (skin->pixel(x, y)[3] < 128) {
                    hat_ignored = false;
                    break;
                }
            }
        }
    }
    Head head{};
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // The face starts at (8, 8) and the hat at (40, 8). Output pixel (7, 7) comes from
            // (15, 15) or (47, 15) and lands at byte 252.
            auto const* face = skin->pixel(8 + x, 8 + y);
            auto const* hat = skin->pixel(40 + x, 8 + y);
            auto* out = &head[(y * 8 + x) * 4];
            // The hat replaces the face pixel without blending and keeps its own alpha, so a
            // half-clear hat pixel stays half clear in the head. Face pixels are forced opaque.
            if (!hat_ignored && hat[3] != 0) {
                std::copy(hat, hat + 4, out);
            } else {
                std::copy(face, face + 3, out);
                out[3] = 255;
            }
        }
    }
    return head;
}

HeadPicture account_head(std::string_view uuid, std::optional<std::string> const& skin, fs::path const& cache_folder,
                         fs::path const& client_folder, HeadServices const& services) {
    HeadPicture picture;
    // Returns the shared picture, so a download_failed set earlier survives into the default head.
    auto fallback = [&] {
        picture.head = default_skin_head(client_folder, uuid);
        return picture;
    };
    std::string url;
    if (skin) {
        // A given address skips the profile, whatever the UUID looks like. An empty one fails the
        // address check below and ends in the default skin.
        url = *skin;
    } else if (uuid.size() == 32 && is_hex(uuid)) {
        auto url_file = cache_folder / (std::string(uuid) + ".skin-url");
        if (auto cached = cached_skin_url(url_file)) {
            url = *cached;
        } else {
            auto body = http::get_bytes_limited(picture.download_failed,
                                                services.session + "/session/minecraft/profile/" + std::string(uuid));
            auto asked = body ? profile_skin_url(*body) : std::nullopt;
            if (!asked) {
                return fallback();
            }
            // Written before the test for empty, so that "no skin" is remembered for a day as
            // well. An unreadable answer has already returned and leaves no file, so the next call
            // asks again.
            write_cache_file(cache_folder, std::string(uuid) + ".skin-url", *asked);
            url = *asked;
        }
        if (url.empty()) {
            return fallback();
        }
    } else {
        return fallback();
    }
    auto fetch_url = texture_fetch_url(url, services);
    if (!fetch_url) {
        return fallback();
    }
    // Hashes the address as given, not the rewritten one, so the http and https forms of one
    // texture have separate files.
    auto png_name = base::digest_hex(base::DigestKind::Sha1, url) + ".png";
    // Cached images have no age limit, but they are decoded and measured again on each call; a
    // damaged one falls through to the download, which replaces it.
    if (auto cached = base::read_whole_file(cache_folder / png_name, 1 << 20); cached && is_skin_size(*cached)) {
        if (auto head = skin_head(*cached)) {
            picture.head = head;
            return picture;
        }
    }
    auto body = http::get_bytes_limited(picture.download_failed, *fetch_url);
    if (body && is_skin_size(*body)) {
        if (auto head = skin_head(*body)) {
            // Only an image that has yielded a head is kept, so an error page sent as a body never
            // enters the cache.
            write_cache_file(cache_folder, png_name, *body);
            picture.head = head;
            return picture;
        }
    }
    return fallback();
}

}  // namespace varneth::heads
