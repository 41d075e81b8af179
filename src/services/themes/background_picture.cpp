#include "services/themes/background_picture.hpp"

#include <errno.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <webp/decode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/digest.hpp"
#include "base/system_library.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::themes {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t k_largest_picture = 40u * 1024 * 1024;
constexpr int k_smallest_side = 64;
constexpr std::string_view k_name_prefix = "background-";

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The two header readers, loaded by their fixed sonames when a picture is first
// chosen, so that other commands don't map the image libraries to start.
struct HeaderReaders {
    decltype(&stbi_info_from_memory) stb_info = nullptr;
    decltype(&WebPGetInfo) webp_info = nullptr;
};

Result<HeaderReaders> load_header_readers() {
    HeaderReaders readers;
    auto stb = TRY(base::SystemLibrary::open("libstb.so.0", "Reading a picture"));
    if (!stb.bind("stbi_info_from_memory", readers.stb_info)) return stb.failure();
    auto webp = TRY(base::SystemLibrary::open("libwebp.so.7", "Reading a picture"));
    if (!webp.bind("WebPGetInfo", readers.webp_info)) return webp.failure();
    return readers;
}

// Loaded once, by the first caller; a static's start-up is thread-safe.
Result<HeaderReaders> const& header_readers() {
    static Result<HeaderReaders> const loaded = load_header_readers();
    return loaded;
}

// The width and height in the picture's header, for PNG, JPEG and WebP only: the kind
// comes from the leading bytes, whatever the file is called. None for another kind or
// a header that doesn't read; a failure when the readers can't be loaded.
Result<std::optional<PictureSize>> picture_size(std::string_view bytes) {
    auto const& readers = header_readers();
    if (!readers) return tl::unexpected(readers.error());
    constexpr std::string_view png_signature("\x89PNG\r\n\x1a\n", 8);
    constexpr std::string_view jpeg_signature("\xff\xd8\xff", 3);
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes.data());
    PictureSize size;
    if (bytes.starts_with(png_signature) || bytes.starts_with(jpeg_signature)) {
        int components = 0;
        if (readers->stb_info(data, static_cast<int>(bytes.size()), &size.width, &size.height, &components) == 1) {
            return size;
        }
        return std::nullopt;
    }
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
        if (readers->webp_info(data, bytes.size(), &size.width, &size.height) != 0) {
            return size;
        }
    }
    return std::nullopt;
}

// Removes the earlier copies; a failure only leaves a stale file behind.
void remove_other_copies(fs::path const& data_folder, std::string const& kept) {
    std::error_code error;
    for (fs::directory_iterator entry(data_folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (!name.starts_with(k_name_prefix) || name == kept) {
            continue;
        }
        std::error_code ignored;
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            continue;
        }
        fs::remove(entry->path(), ignored);
    }
}

}  // namespace

Result<std::string, BackgroundRefusal> import_background_picture(fs::path const& data_folder, fs::path const& picture) {
    using Kind = BackgroundRefusal::Kind;
    auto refuse = [](Kind kind, std::string text) { return tl::unexpected(BackgroundRefusal{kind, std::move(text)}); };
    auto extension = picture.extension().string();
    if (!extension.empty()) {
        extension = base::ascii_lower(extension.substr(1));
    }
    if (extension != "png" && extension != "jpg" && extension != "jpeg" && extension != "webp") {
        return refuse(Kind::WrongType, fmt::format("{}: a PNG, JPEG or WebP picture, please.", picture.string()));
    }
    struct stat metadata {};
    if (::stat(picture.c_str(), &metadata) != 0) {
        return refuse(Kind::Other, base::path_error(picture, errno));
    }
    if (static_cast<std::uintmax_t>(metadata.st_size) > k_largest_picture) {
        return refuse(Kind::TooLarge, fmt::format("{} is over 40 MB.", picture.string()));
    }
    auto bytes = base::read_whole_file(picture);
    if (!bytes) return refuse(Kind::Other, bytes.error());
    // The file may have grown since it was measured.
    if (bytes->size() > k_largest_picture) {
        return refuse(Kind::TooLarge, fmt::format("{} is over 40 MB.", picture.string()));
    }
    auto size = picture_size(*bytes);
    if (!size) return refuse(Kind::Other, size.error());
    if (!*size) {
        return refuse(Kind::Unreadable, fmt::format("{} isn't a picture the launcher can read.", picture.string()));
    }
    if ((*size)->width < k_smallest_side || (*size)->height < k_smallest_side) {
        return refuse(Kind::TooSmall, fmt::format("{} is {}×{}: too small to fill Home.", picture.string(), (*size)->width,
                                                  (*size)->height));
    }
    if (auto made = base::create_folders(data_folder); !made) return refuse(Kind::Other, made.error());
    auto name = fmt::format("{}{}.{}", k_name_prefix, base::digest_hex(base::DigestKind::Sha1, *bytes).substr(0, 12),
                            extension);
    auto target = data_folder / name;
    if (auto written = base::write_file_atomic(target, *bytes, {.failure_text = FailureText::ReasonOnly}); !written) {
        return refuse(Kind::Other, fmt::format("{}: {}", name, written.error()));
    }
    remove_other_copies(data_folder, name);
    return name;
}

}  // namespace varneth::themes
