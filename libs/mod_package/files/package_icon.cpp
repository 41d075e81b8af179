/*
 * Decides whether bytes can serve as a package icon by decoding them, and hands the same bytes
 * back when they pass. After the byte limit, libpng reads the main image from memory through
 * callbacks and yields its dimensions and bits per pixel; then a hand-written walk over the PNG
 * chunks inflates animation data. That walk has to come second, because it relies on the signature
 * and pixel depth libpng established. Decoded pixels are thrown away; just success or the error
 * text counts.
 */
#include "mod_package/files/package_icon.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varneth::mod_package::files {

namespace {

struct IconReader {
    std::string const* bytes;
    std::size_t at = 0;
    std::string error;
};

// libpng expects exactly `length` bytes or an error, not a short read. png_error doesn't return,
// since on_error jumps away, so the copy below runs only when the range fits.
void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<IconReader*>(png_get_io_ptr(png));
    if (reader->at + length > reader->bytes->size()) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

// libpng requires that an error handler doesn't return. The message is stored first, then control
// lands in the setjmp branch of decode_with_libpng, which returns it.
void on_error(png_structp png, png_const_charp message) {
    static_cast<IconReader*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Reads a big-endian number; the caller makes sure four bytes exist at `at`. Without the unsigned
// char cast, bytes from 0x80 up could be sign-extended. Example: 00 00 02 00 gives 512.
std::uint32_t be32(std::string const& bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Decodes the whole image with libpng (header, every row, the stream's end); the
// size of the first frame in `width` and `height`. Empty on success, else the error.
std::string decode_with_libpng(std::string const& bytes, std::uint32_t& width, std::uint32_t& height,
                               int& channels_bits, bool& header_failed) {
    IconReader reader{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "out of memory";
    }
    std::vector<png_byte> row;
    // Changed after setjmp and read after the jump back; without volatile its value there would be
    // indeterminate.
    volatile bool header_read = false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        header_failed = !header_read;
        return reader.error.empty() ? "invalid PNG" : reader.error;
    }
    png_set_read_fn(png, &reader, read_bytes);
    // Image data may not grow past what a 512×512 icon could need.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    header_read = true;
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    channels_bits = png_get_channels(png, info) * png_get_bit_depth(png, info);
    // No error text here: check_package_icon tests the same condition and words the refusal. The
    // rows of an oversized image are not decoded.
    if (width == 0 || width > 512 || height != width) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    // An Adam7-interlaced image takes seven passes over the rows, a plain one a single pass. One
    // row buffer is reused, as the pixels are not kept.
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
        }
    }
    // Reads on to IEND, so a file cut off behind its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

// The frames after the first of an animated PNG: each frame's fdAT data must inflate
// to exactly its rows (a filter byte and the row's bytes each).
std::string decode_animation_frames(std::string const& bytes, int bits_per_pixel) {
    std::size_t at = 8;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::string frame_data;
    bool in_frame = false;
    auto finish_frame = [&]() -> std::string {
        // An fcTL ahead of the IDAT chunks describes the image libpng decoded and gathers no fdAT
        // data, so there is nothing to inflate.
        if (!in_frame || frame_data.empty()) {
            in_frame = false;
            return {};
        }
        in_frame = false;
        // Bits round up to whole bytes per row: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes, 3
        // with the filter byte, so 4 such rows must inflate to 12.
        std::uint64_t row_bytes = (static_cast<std::uint64_t>(frame_width) * bits_per_pixel + 7) / 8;
        std::uint64_t expected = static_cast<std::uint64_t>(frame_height) * (row_bytes + 1);
        // Must stay ahead of the buffer below, whose size comes from these numbers in the file.
        if (frame_width == 0 || frame_width > 512 || frame_height == 0 || frame_height > 512) {
            return "invalid frame size";
        }
        std::vector<unsigned char> out(expected + 1);
        uLongf out_size = static_cast<uLongf>(out.size());
        int status = uncompress(out.data(), &out_size, reinterpret_cast<Bytef const*>(frame_data.data()),
                                static_cast<uLong>(frame_data.size()));
        frame_data.clear();
        if (status != Z_OK) {
            return status == Z_BUF_ERROR ? "frame data too long" : "invalid frame data";
        }
        if (out_size != expected) {
            return "frame data too short";
        }
        return {};
    };
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the smallest takes
    // 12 bytes.
    while (at + 12 <= bytes.size()) {
        std::uint32_t length = be32(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + static_cast<std::uint64_t>(length) > bytes.size()) {
            return "truncated chunk";
        }
        std::size_t data = at + 8;
        if (type == "fcTL") {
            // A new fcTL ends the frame before it, which is checked before its size is
            // overwritten.
            if (auto error = finish_frame(); !error.empty()) {
                return error;
            }
            if (length < 26) {
                return "invalid fcTL chunk";
            }
            frame_width = be32(bytes, data + 4);
            frame_height = be32(bytes, data + 8);
            in_frame = true;
        } else if (type == "fdAT" && in_frame) {
            if (length < 4) {
                return "invalid fdAT chunk";
            }
            // One frame's zlib stream may be spread over several fdAT chunks; the 4-byte sequence
            // number at the start of each is not part of it.
            frame_data.append(bytes, data + 4, length - 4);
        } else if (type == "IDAT" || type == "IEND") {
            // The first frame's data is the image libpng already decoded.
            frame_data.clear();
            if (type == "IEND") {
                break;
            }
        }
        at += 12 + length;
    }
    return finish_frame();
}

}  // namespace

Result<std::string> check_package_icon(std::string bytes) {
    if (bytes.size() > k_icon_limit) {
        return fail("icon.png exceeds 256 KiB");
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bits = 0;
    bool header_failed = false;
    auto error = decode_with_libpng(bytes, width, height, bits, header_failed);
    if (!error.empty()) {
        return fail("icon.png: {}", error);
    }
    if (width == 0 || width > 512 || height != width) {
        return fail("icon.png must be square and at most 512×512");
    }
    if (auto frames = decode_animation_frames(bytes, bits); !frames.empty()) {
        return fail("icon.png: {}", frames);
    }
    return bytes;
}

}  // namespace varneth::mod_package::files
