/*
 * Turns the bytes of a PNG file into 8-bit RGBA pixels with libpng. `decode_texture` creates the
 * libpng structures, `run_decode` sets the point that libpng errors jump back to, and
 * `decode_steps` reads the header, sets the conversions and reads the rows. A `Reader` carries the
 * input and the error text through libpng's callbacks, and a `Decoding` carries the result out.
 * The rows, of one to four channels, are then widened to four.
 */
#include "shader_api/texture.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <fmt/core.h>

namespace varneth::shader_api {

namespace {

// Used twice: as libpng's limit on the memory for one chunk, and as the limit on all decoded rows
// together.
constexpr std::size_t k_memory_limit = 64u << 20;
// The refusal text in `decode_steps` spells this number out, so the two must change together.
constexpr std::uint32_t k_largest_side = 2048;

// Serves as both libpng's I/O pointer and its error pointer. It only views the input, which must
// stay alive during the decode.
struct Reader {
    std::string_view bytes;
    std::size_t offset = 0;
    std::string error;
};

// libpng requires that an error handler does not return. The text is copied first, since the
// message may sit in a stack frame that the jump discards; control then goes on at the `setjmp` in
// `run_decode`.
void on_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    reader->error = message;
    png_longjmp(png, 1);
}

// Warnings are dropped and the decode goes on; libpng's default handler would print them.
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // `offset` never passes the size, so the subtraction cannot wrap. With 10 bytes, offset 8 and
    // a count of 4, 2 is less than 4 and `png_error` leaves without returning.
    if (reader->bytes.size() - reader->offset < count) {
        png_error(png, "unexpected end of PNG data");
    }
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

// Owns libpng's two structures for one decode.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return from `decode_texture`, also when creation failed: libpng does nothing
    // when `png` is null.
    ~PngHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};


// What the decode fills in. It lives in the caller's frame, so that nothing in the
// frame of setjmp changes between setjmp and a longjmp from libpng.
struct Decoding {
    std::string raw;
    // Pointers into `raw`, which must not be resized once they are set.
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    int bit_depth = 0;
    int colour = 0;
    std::size_t row_bytes = 0;
    // Empty when libpng itself failed; `decode_texture` uses this to choose between the two texts.
    std::string refusal;
};

// False when libpng failed (its text is in the reader) or the image was refused (the
// reason is in `out.refusal`).
[[gnu::noinline]] bool decode_steps(PngHandles& handles, Reader& reader, Decoding& out) {
    png_set_read_fn(handles.png, &reader, read_bytes);
    png_set_chunk_malloc_max(handles.png, k_memory_limit);
    png_read_info(handles.png, handles.info);

    out.width = png_get_image_width(handles.png, handles.info);
    out.height = png_get_image_height(handles.png, handles.info);
    // Tested on the header alone, before memory for pixels is taken.
    if (out.width < 1 || out.height < 1 || out.width > k_largest_side || out.height > k_largest_side) {
        out.refusal = fmt::format("{}×{}; a texture is at most 2048×2048", out.width, out.height);
        return false;
    }
    int colour = png_get_color_type(handles.png, handles.info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(handles.png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(handles.png, handles.info) < 8) {
        png_set_expand_gray_1_2_4_to_8(handles.png);
    }
    // Transparency kept in a separate chunk becomes an alpha channel, so a palette image ends as
    // RGBA instead of RGB.
    if (png_get_valid(handles.png, handles.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(handles.png);
    }
    // Keeps the high byte of each 16-bit sample: 0xabcd becomes 0xab.
    png_set_strip_16(handles.png);
    png_set_interlace_handling(handles.png);
    // Applies the conversions chosen above, which must therefore come first. The getters below
    // then describe the converted rows: three 16-bit RGB pixels take 9 bytes, not 18.
    png_read_update_info(handles.png, handles.info);

    out.channels = png_get_channels(handles.png, handles.info);
    out.bit_depth = png_get_bit_depth(handles.png, handles.info);
    out.colour = png_get_color_type(handles.png, handles.info);
    out.row_bytes = png_get_rowbytes(handles.png, handles.info);
    if (std::size_t(out.height) * out.row_bytes > k_memory_limit) {
        out.refusal = "the PNG image takes more than 64 MiB";
        return false;
    }
    out.raw.resize(std::size_t(out.height) * out.row_bytes);
    out.rows.resize(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y) {
        out.rows[y] = reinterpret_cast<png_bytep>(out.raw.data() + std::size_t(y) * out.row_bytes);
    }
    png_read_image(handles.png, out.rows.data());
    return true;
}

// The frame libpng jumps back to holds nothing that the decode changes.
bool run_decode(PngHandles& handles, Reader& reader, Decoding& out) {
    // Gives 0 when first called and another value when `on_error` jumps back. This frame must
    // still be active then, so the decode runs inside this function.
    if (setjmp(png_jmpbuf(handles.png)) != 0) {
        return false;
    }
    return decode_steps(handles, reader, out);
}

}  // namespace

Result<DecodedImage> decode_texture(std::string_view bytes) {
    Reader reader{bytes, 0, {}};
    PngHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (handles.png != nullptr) {
        handles.info = png_create_info_struct(handles.png);
    }
    // Covers both failures, as `info` stays null when `png` could not be created.
    if (handles.info == nullptr) {
        return fail("cannot start the PNG decoder");
    }
    Decoding decoding;
    if (!run_decode(handles, reader, decoding)) {
        return fail(decoding.refusal.empty() ? reader.error : decoding.refusal);
    }
    if (decoding.colour == PNG_COLOR_TYPE_PALETTE) {
        return fail("indexed colour was not expanded");
    }
    std::size_t channels = static_cast<std::size_t>(decoding.channels);
    // The loop below steps through `raw` without regard to rows, which is right only for 8-bit
    // samples and rows without padding.
    if (decoding.bit_depth != 8 || channels < 1 || channels > 4 ||
        decoding.row_bytes != std::size_t(decoding.width) * channels) {
        return fail("unexpected pixel data");
    }
    DecodedImage image;
    image.width = decoding.width;
    image.height = decoding.height;
    std::size_t count = std::size_t(decoding.width) * decoding.height;
    image.pixels.resize(count * 4);
    auto* out = reinterpret_cast<unsigned char*>(image.pixels.data());
    auto const* in = reinterpret_cast<unsigned char const*>(decoding.raw.data());
    for (std::size_t pixel = 0; pixel < count; ++pixel, in += channels, out += 4) {
        // One and two channels are grey, copied to red, green and blue. Without an alpha channel
        // the pixel is opaque: grey 9 becomes 9, 9, 9, 255.
        switch (channels) {
            case 1: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case 2: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            case 3: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
            default: std::memcpy(out, in, 4); break;
        }
    }
    return image;
}

}  // namespace varneth::shader_api
