/*
 * Turns compressed pictures and SVG text into straight RGBA pixels, four bytes each with rows
 * packed tightly, and encodes such pixels as PNG. Raster input is told apart by its leading bytes:
 * WebP goes to libwebp, the rest to stb_image. Both routes, and the SVG one, put the dimensions
 * through the same size check before making room for pixels. SVG drawing goes through function
 * pointers bound on first use, the only state kept here between calls; failures come back as a
 * Result with a message.
 */
#include "ui/image/picture.hpp"

// Only the types and prototypes of librsvg and cairo: their functions are bound at run
// time (`svg_library`).
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/system_library.hpp"

namespace varneth::ui::image {

namespace {

// 2^28 pixels, which is 1 GiB at four bytes each. It applies on top of the caller's limits, so a
// large `max_side` cannot lift it: 16384 × 16384 just passes, one more column does not.
constexpr std::uint64_t max_pixels = std::uint64_t{1} << 28;

// The sides are compared before the area, and the area before the byte count, so `width * height *
// 4` is only worked out for at most 2^28 pixels and cannot overflow 64 bits.
Result<void> check_size(std::uint64_t width, std::uint64_t height, DecodeLimits limits) {
    if (width == 0 || height == 0) return fail("The picture has no pixels.");
    if (width > limits.max_side || height > limits.max_side || width * height > max_pixels) {
        return fail("The picture is too large ({} × {} pixels; at most {} on a side).", width, height, limits.max_side);
    }
    // A `max_memory` of 0 means no memory limit. Otherwise it counts decoded bytes, not the
    // file's: 1000 × 1000 pixels need 4,000,000.
    if (limits.max_memory != 0 && width * height * 4 > limits.max_memory) {
        return fail("The picture is too large ({} × {} pixels; at most {} MiB once decoded).", width, height,
                    limits.max_memory >> 20);
    }
    return {};
}

// A WebP file starts with "RIFF", a four-byte length, then "WEBP". The length is not looked at,
// and the size test comes first so that neither comparison reads past a short input.
bool is_webp(std::span<std::uint8_t const> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Result<ImageData> decode_webp(std::span<std::uint8_t const> bytes, std::uint64_t id, DecodeLimits limits) {
    int width = 0, height = 0;
    // Reads the dimensions from the header without decoding the pixels, so an oversized picture is
    // refused before its buffer is allocated.
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return fail("The WebP picture is damaged.");
    TRY(check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits));
    ImageData picture{id, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    picture.rgba.resize(std::size_t{picture.width} * picture.height * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), picture.rgba.data(), picture.rgba.size(),
                            static_cast<int>(picture.width * 4))) {
        return fail("The WebP picture is damaged.");
    }
    return picture;
}

// librsvg, and cairo, GObject and GLib under it, loaded by the first icon drawn rather
// than with the window: with the hundred libraries under it, its load was a good part of
// the time before the window could show its first pixels.
struct SvgLibrary {
    // `decltype` takes the signature from the header without using the function, so nothing here
    // has to be linked against the library. Code in this file must call librsvg, cairo and GLib
    // through these members, not by name.
    decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
    decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&cairo_image_surface_create) image_surface_create = nullptr;
    decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
    decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
};

Result<SvgLibrary> load_svg_library() {
    auto library = TRY(base::SystemLibrary::open("librsvg-2.so.2", "Drawing SVG icons"));
    SvgLibrary svg;
    // Binding stops at the first name that is not found, and the whole load then fails, so a
    // loaded SvgLibrary has all its pointers set.
    bool bound = library.bind("rsvg_handle_new_from_data", svg.handle_new_from_data) &&
                 library.bind("rsvg_handle_render_document", svg.handle_render_document) &&
                 library.bind("g_object_unref", svg.object_unref) && library.bind("g_error_free", svg.error_free) &&
                 library.bind("cairo_image_surface_create", svg.image_surface_create) &&
                 library.bind("cairo_image_surface_get_data", svg.image_surface_get_data) &&
                 library.bind("cairo_image_surface_get_stride", svg.image_surface_get_stride) &&
                 library.bind("cairo_surface_flush", svg.surface_flush) &&
                 library.bind("cairo_surface_destroy", svg.surface_destroy) &&
                 library.bind("cairo_create", svg.create) && library.bind("cairo_destroy", svg.destroy);
    if (!bound) return library.failure();
    return svg;
}

Result<SvgLibrary> const& svg_library() {
    // Loaded once, by the first caller; a static's start-up is thread-safe.
    static Result<SvgLibrary> const loaded = load_svg_library();
    // A failed load is kept just like a successful one: later calls get the same error and do not
    // try again.
    return loaded;
}

}  // namespace

// Forces the load now, so that a caller can pay for it before the first icon is drawn, and tells
// whether SVG drawing is available.
bool load_svg_drawing() { return svg_library().has_value(); }

namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

Result<ImageData> decode(std::span<std::uint8_t const> bytes, std::uint64_t id, DecodeLimits limits) {
    if (bytes.empty()) return fail("The picture is empty.");
    if (is_webp(bytes)) return decode_webp(bytes, id, limits);
    // stb_image takes the length as an int, so a longer input has to be turned away before the
    // cast below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("The picture is too large.");
    int width = 0, height = 0, channels = 0;
    auto length = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
        return fail("The picture is not a PNG, JPEG, GIF or WebP file, or it is damaged.");
    }
    TRY(check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limits));
    // For a GIF, stb_image returns the first frame.
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4));
    if (!pixels) return fail("The picture could not be decoded: {}.", stbi_failure_reason());
    // The final 4 in the load call makes stb_image deliver RGBA whatever the file holds;
    // `channels` still reports the file's own count, so the copy must multiply by 4 and not by
    // `channels`.
    ImageData picture{id, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    picture.rgba.assign(pixels.get(), pixels.get() + std::size_t{picture.width} * picture.height * 4);
    return picture;
}

Result<ImageData> rasterize_svg(std::string_view svg, std::uint32_t width, std::uint32_t height) {
    TRY(check_size(width, height, {}));
    auto const& loaded = svg_library();
    if (!loaded) return fail("The icon could not be drawn ({}).", loaded.error());
    auto const& svg_calls = *loaded;
    GError* error = nullptr;
    RsvgHandle* handle = svg_calls.handle_new_from_data(reinterpret_cast<guint8 const*>(svg.data()), svg.size(), &error);
    if (!handle) {
        // The message belongs to the GError, so it is copied before the error is freed.
        std::string why = error && error->message ? error->message : "unknown error";
        if (error) svg_calls.error_free(error);
        return fail("The icon is not a valid SVG document ({}).", why);
    }
    cairo_surface_t* surface =
        svg_calls.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cairo = svg_calls.create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    gboolean drawn = svg_calls.handle_render_document(handle, cairo, &viewport, &error);
    // The context and the handle are finished with whether or not drawing worked. The surface has
    // to outlive them, as its pixels are still to be read.
    svg_calls.destroy(cairo);
    svg_calls.object_unref(handle);
    if (!drawn) {
        std::string why = error && error->message ? error->message : "unknown error";
        if (error) svg_calls.error_free(error);
        svg_calls.surface_destroy(surface);
        return fail("The icon could not be drawn ({}).", why);
    }
    // Cairo requires a flush before a surface's memory is read directly, so that pending drawing
    // has reached it.
    svg_calls.surface_flush(surface);
    ImageData picture{0, width, height, {}};
    picture.rgba.resize(std::size_t{width} * height * 4);
    auto const* data = svg_calls.image_surface_get_data(surface);
    int stride = svg_calls.image_surface_get_stride(surface);
    // Cairo holds premultiplied native-endian ARGB words; the display list wants
    // straight RGBA bytes.
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by cairo's stride in bytes, which need not equal `width * 4`; the
        // output rows are packed.
        auto const* row = reinterpret_cast<std::uint32_t const*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t argb = row[x];
            std::uint32_t a = argb >> 24;
            auto* out = &picture.rgba[(std::size_t{y} * width + x) * 4];
            // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives (64
            // × 255 + 64) / 128 = 128. Alpha 0 gives 0 instead of dividing by zero, and a colour
            // above its alpha is capped at 255.
            auto straight = [a](std::uint32_t c) {
                return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    svg_calls.surface_destroy(surface);
    return picture;
}

Result<std::string> encode_png(ImageData const& picture) {
    // The encoder reads `width * height * 4` bytes on trust, so a buffer of any other size is
    // refused here.
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) {
        return fail("The picture to save has no pixels.");
    }
    std::string bytes;
    // stb_image_write hands its output to this callback, with `bytes` passed through as the
    // context pointer. It has no captures, so it converts to the plain function pointer the C
    // interface takes.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char const*>(data), static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                                picture.rgba.data(), static_cast<int>(picture.width * 4))) {
        return fail("The picture could not be encoded as PNG.");
    }
    return bytes;
}

}  // namespace varneth::ui::image
