/*
 * Turns the bytes of an item file into a finished model, or into the error of the first rule it
 * breaks. One function drives the work: it settles the format, id and texture, then the rules of
 * the slot, then walks the part tree, and after that checks whatever refers to parts or needs the
 * finished shape. The walk gathers part names into one list, which emotes, animations and the
 * companion's look are matched against, so those checks must follow it. Failures travel up as
 * `Result` values, except inside libpng, whose errors jump back to the reading function.
 */
#include "cosmetic_items/item_checks.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fmt/core.h>

#include "base/minisign.hpp"

namespace varneth::cosmetic_items {

namespace {

// Nested parts count too, because the name list this is compared with gets one entry for each part
// at any depth.
constexpr std::size_t k_most_parts = 16;
// Four corners a face, so 128 faces. A cube of six faces takes 24 corners: 21 cubes make 504 and
// fit, 22 make 528 and do not.
constexpr std::uint32_t k_most_corners = 512;
constexpr std::uint32_t k_largest_texture = 64;

tl::unexpected<ItemError> invalid(std::string text) {
    return tl::unexpected(ItemError{ItemError::Kind::Invalid, std::move(text)});
}

tl::unexpected<ItemError> bad_texture(std::string text) {
    return tl::unexpected(ItemError{ItemError::Kind::BadTexture, std::move(text)});
}

// False for infinities as well as NaN. A file number too large for a float, such as 1e39, arrives
// as infinity and is refused as "not a number".
bool finite(float value) { return std::isfinite(value); }
bool finite(Vec3 const& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite(Vec2 const& v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

Result<void, ItemError> check_finite(float a, float b, float c, std::string_view label) {
    if (!finite(a) || !finite(b) || !finite(c)) {
        return invalid(fmt::format("{} is not a number", label));
    }
    return {};
}

Result<void, ItemError> check_finite(Vec3 const& v, std::string_view label) { return check_finite(v[0], v[1], v[2], label); }

// Exact and case-sensitive, so "Head" does not match "head".
bool names_contain(std::span<std::string const> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Item files give angles in degrees and the model holds radians. Limits are compared in degrees,
// before this conversion.
Vec3 radians(Vec3 degrees) { return {degrees[0] * k_degree, degrees[1] * k_degree, degrees[2] * k_degree}; }

// Sums four corners for each face of the node and of everything below it. The caller has already
// refused items of more than 16 parts, which also bounds the depth of this recursion.
std::uint32_t count_corners(ModelNode const& node) {
    auto count = static_cast<std::uint32_t>(node.faces.size() * 4);
    for (ModelNode const& child : node.children) {
        count += count_corners(child);
    }
    return count;
}

// Checks a part and then its children, depth first, building the matching node on the way back.
// `names` is shared by the whole walk and gets the part's name before its children are visited, so
// a child cannot repeat the name of an ancestor or of any part met earlier.
Result<ModelNode, ItemError> validate_part(PartFile const& part, std::uint32_t width, std::uint32_t height,
                                           std::vector<std::string>& names, bool top_level) {
    // The prefix "cosmetic" is kept for the roots built by `placed_root`, so no part can share a
    // name with one. The test is case-sensitive: "Cosmetic" passes. An empty, a reserved and a
    // repeated name all give this one message.
    if (part.name.empty() || part.name.starts_with("cosmetic") || names_contain(names, part.name)) {
        return invalid(fmt::format("part names are unique: {}", part.name));
    }
    // Parts are sorted under bones at the top level alone. A bone on a nested part would have no
    // effect, so it is refused rather than ignored.
    if (!top_level && part.bone) {
        return invalid(fmt::format("only a top-level part rides its own bone: {}", part.name));
    }
    names.push_back(part.name);
    TRY(check_finite(part.pivot, "a pivot"));
    TRY(check_finite(part.rotation, "a rotation"));
    ModelNode node;
    node.name = part.name;
    for (CubeFile const& cube : part.cubes) {
        if (!finite(cube.origin) || !finite(cube.size) || !finite(cube.uv)) {
            return invalid("a cube is not a number");
        }
        auto [sx, sy, sz] = cube.size;
        // Zero is allowed, which permits flat cubes. `inflate` is not among the values tested for
        // finiteness above, so its test is written as `!(>= 0)`, which is also true for NaN, and
        // the upper limit catches infinity.
        if (sx < 0 || sy < 0 || sz < 0 || !(cube.inflate >= 0) || cube.inflate > 4) {
            return invalid("a cube's size is negative");
        }
        float u = cube.uv[0], v = cube.uv[1];
        // The unfolded cube takes 2 * (sx + sz) texels across and sz + sy down from its UV corner.
        // With size 6, 2, 6 that is 24 across: on a texture 64 wide u = 40 ends exactly at 64 and
        // passes, u = 41 ends at 65 and fails. `inflate` does not enter into it.
        if (u < 0 || v < 0 || u + 2 * (sx + sz) > static_cast<float>(width) || v + sz + sy > static_cast<float>(height)) {
            return invalid("a cube's UV leaves the texture");
        }
        auto faces = cube_faces({cube.origin, cube.size, cube.uv, cube.inflate, cube.mirror}, static_cast<float>(width),
                                static_cast<float>(height));
        node.faces.insert(node.faces.end(), faces.begin(), faces.end());
    }
    for (PartFile const& child : part.children) {
        node.children.push_back(TRY(validate_part(child, width, height, names, false)));
    }
    node.pivot = part.pivot;
    node.rotation = radians(part.rotation);
    return node;
}

// One PNG read from memory with libpng's full reader. Its simplified reader would
// change the samples: it takes a 16-bit image without a gamma chunk as linear light and
// re-encodes it, and it applies any gamma chunk, so the same file would give other
// texels than it holds. Here samples are only expanded and reduced, never re-encoded.
struct PngRead {
    // Not owned: the bytes must stay alive until reading is done.
    std::string_view data;
    // Offset of the next unread byte. It does not pass the end of `data`, which keeps the
    // subtraction in `png_read_bytes` from wrapping.
    std::size_t at = 0;
    std::string fault;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // This flag and `palette_left` mark refusals that are not libpng errors. `read_png` returns
    // true for them, so a caller has to test both before using the pixels.
    bool too_large = false;
    bool palette_left = false;
    // Points at the caller's buffer and must be set before `read_png` runs.
    std::vector<std::uint8_t>* rgba = nullptr;
    // Kept here and not in `read_png`, because a longjmp out of that frame would skip the vector's
    // destructor.
    std::vector<png_bytep> rows;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRead() = default;
    // The destructor frees the handles, and libpng holds this object's address for its callbacks,
    // so a copy would free twice and leave those pointers on the wrong object.
    PngRead(PngRead const&) = delete;
    PngRead& operator=(PngRead const&) = delete;
    // Frees the decoder on every way out, after a longjmp too, since the object lives in the
    // caller's frame. `info` can still be null when its creation failed.
    ~PngRead() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

// 64 MiB, as 64 shifted left by 20 bits.
constexpr png_alloc_size_t k_png_memory = png_alloc_size_t(64) << 20;

// libpng requires that its error handler does not return. The message is copied first, because
// libpng may have built it in a buffer on a stack frame that the jump discards. Control then
// resumes at the `setjmp` in `read_png`.
[[noreturn]] void png_fault(png_structp png, png_const_charp message) {
    static_cast<PngRead*>(png_get_error_ptr(png))->fault = message;
    png_longjmp(png, 1);
}

// Without a handler libpng would print its warnings to stderr.
void png_warning_dropped(png_structp, png_const_charp) {}

// libpng's source of input: it must deliver exactly `size` bytes or raise an error. The remainder
// is compared with `size`, not `at + size` with the length, so a large request cannot overflow the
// sum. `png_error` does not return, so the copy below is reached with enough data.
void png_read_bytes(png_structp png, png_bytep out, size_t size) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (read->data.size() - read->at < size) {
        png_error(png, "the PNG data ends early");
    }
    std::memcpy(out, read->data.data() + read->at, size);
    read->at += size;
}

// Fills `read`; false on a fault of the decoder (its text in `read.fault`). Only
// trivially destructible values live in this frame, since a fault leaves it by longjmp.
bool read_png(PngRead& read) {
    // The handles live in `read`, not in registers a longjmp could leave stale.
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, png_fault, png_warning_dropped);
    if (read.png == nullptr) {
        read.fault = "the PNG decoder could not start";
        return false;
    }
    read.info = png_create_info_struct(read.png);
    if (read.info == nullptr) {
        read.fault = "the PNG decoder could not start";
        return false;
    }
    // Errors raised by the libpng calls below come back here with a nonzero value and `read.fault`
    // already filled. The jump is valid only while this function is still running, so those calls
    // all belong in this frame.
    if (setjmp(png_jmpbuf(read.png))) {
        return false;
    }
    png_structp png = read.png;
    png_infop info = read.info;
    png_set_read_fn(png, &read, png_read_bytes);
    // Limits the memory one chunk may claim. It has to be set before `png_read_info`, which
    // already reads chunks.
    png_set_chunk_malloc_max(png, k_png_memory);
    // Reads up to the start of the image data, so the size is known before any pixel is
    // decompressed.
    png_read_info(png, info);
    read.width = png_get_image_width(png, info);
    read.height = png_get_image_height(png, info);
    if (read.width < 1 || read.height < 1 || read.width > k_largest_texture || read.height > k_largest_texture) {
        // A wrong size is not a decoder fault, hence true with the flag set. `rgba` is still empty
        // at this point.
        read.too_large = true;
        return true;
    }
    // Palettes to RGB (alpha from a transparency chunk), samples below 8 bits up to 8,
    // 16-bit samples down to their high byte; then grey to RGB and opaque alpha added.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to `info`. Without it the two checks that follow
    // would see the file's own format instead of that of the output rows.
    png_read_update_info(png, info);
    // If the output were still a palette image, its rows would hold indices instead of colours.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        read.palette_left = true;
        return true;
    }
    // The buffer below allows four bytes a texel, for example 256 for a row of 64. Longer rows
    // would make libpng write past their end, so any other length stops here.
    if (png_get_rowbytes(png, info) != std::size_t(read.width) * 4) {
        png_error(png, "the PNG's rows are not 8-bit RGBA after conversion");
    }
    // At most 64 * 64 * 4 = 16384 bytes. The row pointers lead into this buffer, so it must not be
    // resized once they are taken.
    read.rgba->assign(std::size_t(read.width) * read.height * 4, 0);
    read.rows.resize(read.height);
    for (std::uint32_t y = 0; y < read.height; ++y) {
        read.rows[y] = read.rgba->data() + std::size_t(y) * read.width * 4;
    }
    png_read_image(png, read.rows.data());
    return true;
}

// Slots not named here count as riding a bone, name tags and emotes included, and so would a newly
// added one.
bool rides_bone(Slot slot) { return slot != Slot::Companion && slot != Slot::Trail && slot != Slot::Aura; }

// The main root and each bone root are built here from the same `attach` values, so offset,
// rotation and scale apply alike to parts on different bones.
ModelNode placed_root(std::string name, AttachFile const& attach) {
    ModelNode root;
    root.name = std::move(name);
    root.pivot = attach.offset;
    root.rotation = radians(attach.rotation);
    root.scale = {attach.scale, attach.scale, attach.scale};
    return root;
}

}  // namespace

// `texture` is declared before `read`, which keeps a pointer into it, so it outlives the decoder.
// Width and height are filled in last, once the fault and both flags have been ruled out.
Result<Texture, ItemError> decode_texture_png(std::string_view png) {
    Texture texture;
    PngRead read;
    read.data = png;
    read.rgba = &texture.rgba;
    if (!read_png(read)) {
        return bad_texture(read.fault);
    }
    if (read.too_large) {
        return bad_texture(fmt::format("{}x{}, at most 64x64", read.width, read.height));
    }
    if (read.palette_left) {
        return bad_texture("unexpanded palette");
    }
    texture.width = read.width;
    texture.height = read.height;
    return texture;
}

std::optional<std::array<std::uint8_t, 3>> parse_tag_colour(std::string_view line) {
    if (line.size() != 7 || line[0] != '#') {
        return std::nullopt;
    }
    // Compares character ranges directly, so the locale has no influence; -1 marks anything that
    // is not a hex digit.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Pair i sits at positions 1 + 2i and 2 + 2i. In "#00FF7f" the last pair, at 5 and 6,
        // gives 7 * 16 + 15 = 127.
        int high = digit(line[1 + 2 * i]), low = digit(line[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        colour[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return colour;
}

// Finiteness is settled first, so the range tests below need not consider NaN, and a trail with
// several faults reports that one.
Result<CheckedTrail, ItemError> validate_trail(TrailFile const& trail, std::uint32_t width, std::uint32_t height) {
    if (!finite(trail.rate) || !finite(trail.size) || !finite(trail.gravity) || !finite(trail.drift) || !finite(trail.spin)) {
        return invalid("the trail is not a number");
    }
    // The width must be exactly the height times the number of sprites: 64 x 16 passes with 4
    // sprites and fails with 3, which would need 48.
    if (trail.sprites == 0 || height > 16 || trail.sprites > 8 || std::uint64_t(width) != std::uint64_t(height) * trail.sprites) {
        return bad_texture("a trail's texture is a row of 1 to 8 square sprites of at most 16 texels");
    }
    if (!(trail.rate > 0) || trail.rate > 4) {
        return invalid("trail.rate is above 0 and at most 4 per block");
    }
    if (trail.lifetime == 0 || trail.lifetime > 40) {
        return invalid("trail.lifetime is 1 to 40 ticks");
    }
    auto [smallest, largest] = trail.size;
    if (largest > 4 || !(smallest > 0) || largest < smallest) {
        return invalid("trail.size is [smallest, largest], above 0 and at most 4 pixels");
    }
    // Gravity may have either sign, while drift and spin may not be negative.
    if (std::fabs(trail.gravity) > 0.04f || trail.drift < 0 || trail.drift > 4 || trail.spin < 0 || trail.spin > 20) {
        return invalid("trail.gravity is within 0.04, drift 0 to 4 pixels, spin 0 to 20 degrees a tick");
    }
    return trail;
}

// `minimum` and `maximum` are the measured bounds of the finished model. A glowing aura must be
// fainter but may be much taller than a plain one.
Result<CheckedAura, ItemError> validate_aura(AuraFile const& aura, Vec3 minimum, Vec3 maximum) {
    if (!finite(aura.alpha)) {
        return invalid("aura.alpha is not a number");
    }
    float limit = aura.glow ? 0.35f : 0.6f;
    if (!(aura.alpha > 0) || aura.alpha > limit) {
        return invalid(aura.glow ? "aura.alpha is above 0 and at most 0.35" : "aura.alpha is above 0 and at most 0.6");
    }
    // The farthest extent along x or z, each axis taken alone, so a corner at x = 14, z = 14 still
    // passes.
    float across = std::max({0.0f, std::fabs(minimum[0]), std::fabs(maximum[0]), std::fabs(minimum[2]), std::fabs(maximum[2])});
    float height = aura.glow ? 30.0f : 6.0f;
    // Up is negative y, so `-minimum[1]` is the height above the feet. A minimum y of -7 is 7
    // pixels up: too high for a plain aura, fine for a glowing one.
    if (across > 14 || -minimum[1] > height || maximum[1] > 1) {
        return invalid(fmt::format("an aura stays within 14 pixels of the feet's middle, {} above them and 1 below",
                                   aura.glow ? 30 : 6));
    }
    return CheckedAura{aura.alpha, aura.glow, aura.at};
}

// `reach` is the measured distance the model extends from its origin. It is limited by itself
// first and then used for the clearance from the head.
Result<CheckedCompanion, ItemError> validate_companion(CompanionFile const& companion, std::span<std::string const> names,
                                                       float reach) {
    if (!finite(companion.anchor)) {
        return invalid("companion.anchor is not a number");
    }
    if (!finite(companion.lag)) {
        return invalid("companion.lag is not a number");
    }
    if (reach > 8) {
        return invalid(fmt::format("a companion reaches {:.1f} pixels from its origin, at most 8", reach));
    }
    auto [x, y, z] = companion.anchor;
    if (std::sqrt(x * x + y * y + z * z) > 28) {
        return invalid("companion.anchor is at most 28 pixels from the neck");
    }
    float clearance = 11 + reach;
    // The head's centre lies 4 pixels above the neck, at y = -4, hence `y + 4`. Anchor (20, 0, 0)
    // is about 20.4 pixels from it, enough for a reach of 8, which needs 19. Adding the reach
    // keeps the model 11 pixels away whichever way it extends.
    if (clearance > std::sqrt(x * x + (y + 4) * (y + 4) + z * z)) {
        return invalid(fmt::format("companion.anchor is {:.1f} pixels or more from the head's centre", clearance));
    }
    if (companion.lag < 1 || companion.lag > 40) {
        return invalid("companion.lag is 1 to 40 ticks");
    }
    if (companion.look && !names_contain(names, *companion.look)) {
        return invalid(fmt::format("companion.look names no part {}", *companion.look));
    }
    return CheckedCompanion{companion.look, companion.anchor, companion.lag, reach, companion.glow};
}

// Checks the timing and totals first, then compiles one track at a time. `names` holds the item's
// own parts, which a track may move besides the root and the bones.
Result<CheckedEmote, ItemError> validate_emote_keys(EmoteFile const& emote, std::span<std::string const> names) {
    if (!finite(emote.length) || !finite(emote.blend)) {
        return invalid("the emote's length is not a number");
    }
    if (emote.length < 4 || emote.length > 200) {
        return invalid("an emote lasts 4 to 200 ticks");
    }
    if (emote.blend < 0 || emote.blend > emote.length / 2) {
        return invalid("an emote's blend is at most half its length");
    }
    if (emote.tracks.empty() || emote.tracks.size() > 16) {
        return invalid("an emote has 1 to 16 tracks");
    }
    std::size_t keys = 0;
    for (TrackFile const& track : emote.tracks) {
        // Counted over all tracks before any is compiled, because tracks within their own limit of
        // 32 can still exceed the total: 7 tracks of 28 keys make 196.
        keys += track.keys.size();
    }
    if (keys > 192) {
        return invalid(fmt::format("{} keys, at most 192", keys));
    }
    CheckedEmote checked{emote.length, emote.blend, emote.loop, {}};
    for (TrackFile const& track : emote.tracks) {
        TrackTarget target;
        // The order decides what a word means: "root" first, then a bone, then a part. A part that
        // shares its name with a bone therefore cannot be reached by a track.
        if (track.part == "root") {
            target = RootTarget{};
        } else if (auto bone = bone_from_word(track.part)) {
            target = *bone;
        } else if (names_contain(names, track.part)) {
            target = PropTarget{track.part};
        } else {
            return invalid(fmt::format("an emote moves no part {}", track.part));
        }
        for (EmoteTrack const& earlier : checked.tracks) {
            // Resolved targets are compared, so each root, bone or part has at most one track.
            if (earlier.target == target) {
                return invalid(fmt::format("two tracks move {}", track.part));
            }
        }
        if (track.keys.empty() || track.keys.size() > 32) {
            return invalid("a track has 1 to 32 keys");
        }
        bool root = std::holds_alternative<RootTarget>(target);
        bool prop = std::holds_alternative<PropTarget>(target);
        float turn_limit = root ? 720 : 360;
        float move_limit = root ? 16 : 8;
        EmoteTrack compiled{target, {}};
        for (std::size_t i = 0; i < track.keys.size(); ++i) {
            KeyFile const& key = track.keys[i];
            if ((key.scale && !finite(*key.scale)) || !finite(key.t) || !finite(key.offset) || !finite(key.rotation)) {
                return invalid("an emote's key is not a number");
            }
            // Times must strictly increase, so two keys never share a moment. The first need not
            // be at 0, and the last may fall exactly on the emote's length.
            if (key.t < 0 || key.t > emote.length || (i > 0 && !(key.t > track.keys[i - 1].t))) {
                return invalid("keys go forward in time within the emote");
            }
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (std::fabs(key.rotation[axis]) > turn_limit || std::fabs(key.offset[axis]) > move_limit) {
                    return invalid(fmt::format("a key of {} turns or moves too far", track.part));
                }
            }
            // What counts is whether a scale is given at all: a bone or root key is refused even
            // with a scale of 1, which would change nothing.
            if (key.scale && (!prop || *key.scale < 0 || *key.scale > 2)) {
                return invalid("only a prop's key scales, from 0 to 2");
            }
            // From here on rotation is in radians, and a key without a scale has 1.
            compiled.keys.push_back({key.t, key.offset, radians(key.rotation), key.scale.value_or(1), key.ease});
        }
        checked.tracks.push_back(std::move(compiled));
    }
    return checked;
}

// The order of the steps is part of the behaviour: a file with several faults reports the one met
// first. Later steps also use what earlier ones leave behind, such as the texture size, the part
// names and the finished tree.
Result<ItemModel, ItemError> validate_item(std::string_view bytes) {
    auto read = read_item_file(bytes);
    if (!read) {
        return tl::unexpected(ItemError{ItemError::Kind::Unreadable, read.error()});
    }
    ItemFile const& file = *read;
    // Tested before every other field, so a file of another format is reported as such even when
    // its id would fail too.
    if (file.format != 1) {
        return tl::unexpected(ItemError{ItemError::Kind::UnknownFormat, {}, file.format});
    }
    if (file.id.empty() || file.id.size() > 64 ||
        !std::all_of(file.id.begin(), file.id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; })) {
        return invalid("the id is 1 to 64 of a-z, 0-9 and _");
    }

    ItemModel item;
    item.id = file.id;
    item.slot = file.slot;
    if (!file.texture) {
        // An emote without parts draws nothing of its own, so it alone may leave out the texture.
        // It gets a single transparent texel, so width and height are still at least 1.
        if (file.slot != Slot::Emote || !file.parts.empty()) {
            return bad_texture("no texture");
        }
        item.texture = Texture{1, 1, {0, 0, 0, 0}};
    } else {
        auto png = base::base64_decode(file.texture->png);
        if (!png) {
            return bad_texture("the texture is not canonical Base64");
        }
        item.texture = TRY(decode_texture_png({reinterpret_cast<char const*>(png->data()), png->size()}));
    }
    std::uint32_t width = item.texture.width, height = item.texture.height;

    if (file.slot == Slot::NameTag) {
        if (!file.tag) {
            return invalid("a name tag needs its tag");
        }
        if (!file.parts.empty() || !file.animations.empty()) {
            return invalid("a name tag has no parts or animations");
        }
        if (width != height || width > 16) {
            return bad_texture("a name tag's mark is square, at most 16x16");
        }
        item.tag_colour = parse_tag_colour(file.tag->line);
        if (!item.tag_colour) {
            return invalid("tag.line is #rrggbb");
        }
    } else if (file.tag) {
        return invalid("only a name tag has a tag");
    }
    bool on_bone = rides_bone(file.slot);
    if (on_bone) {
        // Without a bone in the file the item rides the head.
        item.bone = file.bone.value_or(Bone::Head);
        if (file.trail) {
            return invalid("only a trail has a trail");
        }
    } else {
        if (file.bone) {
            return invalid("a companion, a trail or an aura rides no bone");
        }
        if (file.slot == Slot::Trail) {
            if (!file.trail) {
                return invalid("a trail needs its trail");
            }
            if (!file.parts.empty() || !file.animations.empty()) {
                return invalid("a trail has no parts or animations");
            }
            item.trail = TRY(validate_trail(*file.trail, width, height));
        } else if (file.trail) {
            return invalid("only a trail has a trail");
        }
    }
    if (file.slot == Slot::Companion && !file.companion) {
        return invalid("a companion needs its companion");
    }
    if (file.slot == Slot::Aura && !file.aura) {
        return invalid("an aura needs its aura");
    }
    if ((file.companion && file.slot != Slot::Companion) || (file.aura && file.slot != Slot::Aura)) {
        return invalid("only a companion has a companion, an aura an aura");
    }

    TRY(check_finite(file.attach.offset, "attach.offset"));
    TRY(check_finite(file.attach.rotation, "attach.rotation"));
    // There is no separate finiteness check for the scale: NaN fails the first test and infinity
    // the second.
    if (!(file.attach.scale > 0) || file.attach.scale > 2) {
        return invalid("attach.scale is above 0 and at most 2");
    }

    // Filled by the walk below and then used to resolve emote tracks, animations and the
    // companion's look. The root names are not in it, so nothing can refer to "cosmetic".
    std::vector<std::string> names;
    item.main_root = placed_root("cosmetic", file.attach);
    for (PartFile const& part : file.parts) {
        ModelNode node = TRY(validate_part(part, width, height, names, true));
        if (!on_bone) {
            if (part.bone) {
                return invalid(fmt::format("{} rides no bone: no part does", part.name));
            }
            item.main_root.children.push_back(std::move(node));
            continue;
        }
        // Naming the item's own bone is the same as naming none: both go under the main root.
        if (!part.bone || *part.bone == item.bone) {
            item.main_root.children.push_back(std::move(node));
            continue;
        }
        // Parts on another bone share one root for that bone, made when the first of them appears.
        // Two parts on the left arm give a single "cosmetic_left_arm" with two children.
        auto group = std::find_if(item.bone_roots.begin(), item.bone_roots.end(),
                                  [&](BoneRoot const& root) { return root.bone == *part.bone; });
        if (group == item.bone_roots.end()) {
            item.bone_roots.push_back(
                {*part.bone, placed_root(fmt::format("cosmetic_{}", bone_word(*part.bone)), file.attach)});
            // Looked up again because the push may have moved the vector's storage, which would
            // leave the old iterator invalid.
            group = item.bone_roots.end() - 1;
        }
        group->root.children.push_back(std::move(node));
    }
    // Tested after the walk, so the error can report the full number of parts, nested ones
    // included.
    if (names.size() > k_most_parts) {
        return tl::unexpected(ItemError{ItemError::Kind::TooManyParts, {}, static_cast<std::uint32_t>(names.size())});
    }
    if (file.slot == Slot::Emote) {
        if (!file.emote) {
            return invalid("an emote needs its emote");
        }
        item.emote = TRY(validate_emote_keys(*file.emote, names));
    } else if (file.emote) {
        return invalid("only an emote has an emote");
    }
    std::uint32_t corners = count_corners(item.main_root);
    for (BoneRoot const& group : item.bone_roots) {
        corners += count_corners(group.root);
    }
    if (corners > k_most_corners) {
        return tl::unexpected(ItemError{ItemError::Kind::TooManyCorners, {}, corners});
    }
    for (Animation const& animation : file.animations) {
        TRY(check_finite(animation.amplitude, animation.period, animation.phase, "an animation"));
        if (!names_contain(names, animation.part)) {
            return invalid(fmt::format("an animation moves no part {}", animation.part));
        }
        // Swing is limited to 45 degrees and bob to 4 pixels. Any other motion gets 0, so a spin
        // with an amplitude of 0.5 is refused.
        float limit = animation.motion == MotionKind::Swing ? 45.0f : animation.motion == MotionKind::Bob ? 4.0f : 0.0f;
        if (std::fabs(animation.amplitude) > limit || animation.period < 4 || animation.period > 1200) {
            return invalid(fmt::format("the animation of {} is out of bounds", animation.part));
        }
    }
    item.animations = file.animations;
    // The tree and the animations must be complete by now, since the grouping and the bounds below
    // are worked out from them.
    auto roots = item_roots(item);
    item.animated_nodes = group_animations(roots, item.animations);
    ItemBounds bounds = item_bounds(item);
    // A companion has its own, tighter limit of 8 pixels in place of 24. Earlier checks have made
    // sure that this section is present only in the companion slot.
    if (!file.companion) {
        if (bounds.reach > 24.0f) {
            return tl::unexpected(ItemError{ItemError::Kind::TooFar, {}, 0, bounds.reach});
        }
    } else {
        item.companion = TRY(validate_companion(*file.companion, names, bounds.reach));
    }
    if (file.aura) {
        item.aura = TRY(validate_aura(*file.aura, bounds.minimum, bounds.maximum));
    }
    return item;
}

}  // namespace varneth::cosmetic_items
