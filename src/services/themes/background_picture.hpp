// The picture behind Home, which the terminal's `settings` and the window's settings
// page set: copies a PNG, JPEG or WebP file the user chose into the launcher's data
// folder under a name made from its content, so the settings keep a bare file name
// that no later edit of the original can change.
// Guarantees: the picture is recognised from its bytes (not from its extension), at most
// 40 MiB and at least 64×64 pixels; the copy appears whole under its final name;
// earlier copies are removed only after the new one is in place.
// Thread rule: any thread; two imports into one folder at once may remove each other's
// copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varneth::themes {

// Copies the picture at `picture` into `data_folder` as "background-" followed by the
// first 12 hexadecimal digits of its SHA-1, a dot and its lower-cased extension; removes
// every other "background-" file there; returns the new file's name. A refusal's text
// is the terminal's sentence ("{path}: a PNG, JPEG or WebP picture, please.", "{path}
// is over 40 MB.", "{path} isn't a picture the launcher can read.", "{path} is {w}×{h}:
// too small to fill Home.", "{path}: {error}"); its kind is what the window words.
struct BackgroundRefusal {
    enum class Kind : std::uint8_t { WrongType, TooLarge, Unreadable, TooSmall, Other };
    Kind kind = Kind::Other;
    std::string text;
};
Result<std::string, BackgroundRefusal> import_background_picture(std::filesystem::path const& data_folder,
                                                                 std::filesystem::path const& picture);

}  // namespace varneth::themes
