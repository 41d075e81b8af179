/*
 * Builds launch shortcuts for one instance, finds them again by their contents and moves them to
 * the trash. `install_desktop_entry` works out the folders and the executable from the environment
 * and hands them to `write_instance_shortcut`, which trashes shortcuts left under other names,
 * builds the bytes in memory and passes them to `write_whole`. `is_instance_shortcut` searches for
 * text the builders wrote, so a builder and its matching branch there must change together.
 * Nothing is kept between calls: the folders are worked out and searched anew, and the files
 * themselves are the record of what exists.
 */
#include "services/shortcut/shortcut.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "services/data_location/paths.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/desktop/trash.hpp"

namespace varneth::shortcut {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so 0xA9, the second byte of
// "é", gives 0x80 here, while its lead byte 0xC3 gives 0xC0.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Line breaks would end a desktop-entry line early and let the rest read as a new key.
std::string entry_value(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Both the bundle's plist and the search in `is_instance_shortcut` go through this, so the two
// texts agree. It looks at input characters one at a time, which keeps the ampersand that begins a
// replacement from being escaped again.
std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// UTF-16 little-endian bytes of UTF-8 text; an invalid byte stands for U+FFFD.
std::string utf16le(std::string_view text) {
    std::string out;
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // These defaults cover a byte that can't start a character: it gives one U+FFFD and the
        // scan moves on by a single byte.
        char32_t point = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            point = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            // The length test comes first because `substr` would silently shorten a sequence cut
            // off by the end of the text. On failure the length drops back to 1, so just the lead
            // byte is replaced and the bytes after it are read again.
            if (i + length <= text.size() && base::is_valid_utf8(text.substr(i, length))) {
                // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four. For "é" (C3 A9) this gives 3, then 3 << 6 joined with 0x29
                // gives U+00E9.
                point = c & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k) {
                    point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
                }
            } else {
                length = 1;
            }
        }
        if (point >= 0x10000) {
            // Code points past 16 bits need a surrogate pair. U+1F600 becomes 0xF600, whose upper
            // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            point -= 0x10000;
            unit(0xD800 + (point >> 10));
            unit(0xDC00 + (point & 0x3FF));
        } else {
            unit(point);
        }
        i += length;
    }
    return out;
}

// A path on Linux may hold bytes that aren't UTF-8, while the shortcut formats are text. A valid
// path comes back unchanged; otherwise a byte that starts no valid sequence turns into U+FFFD and
// the scan resumes at the next byte.
std::string lossy_text(fs::path const& path) {
    std::string text = path.string();
    if (base::is_valid_utf8(text)) {
        return text;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length > 0 && i + length <= text.size() && base::is_valid_utf8(std::string_view(text).substr(i, length))) {
            out.append(text, i, length);
            // One less than the length, since the loop's own increment steps over the last byte.
            i += length - 1;
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

Result<void> write_whole(fs::path const& path, std::string_view bytes, bool executable) {
    TRY(base::create_folders(path.parent_path()));
    fs::path sibling = path;
    // The last extension is replaced, so "Sky (Varneth).desktop" is written through "Sky
    // (Varneth).varneth-tmp", and a name without an extension, such as "play", simply gains one.
    // The sibling is in the target's own folder, which lets the rename stay within one file
    // system.
    sibling.replace_extension("varneth-tmp");
    // A sibling left by a crashed write would block the exclusive create.
    ::unlink(sibling.c_str());
    mode_t mode = executable ? 0755 : 0644;
    TRY(base::write_file_atomic(path, bytes, {.temp_name = sibling.filename().string(), .mode = mode}));
    if (executable) {
        std::error_code error;
        // A mode given when a file is created is narrowed by the process umask: under 077, 0755
        // would end up as 0700. Setting the permissions afterwards gives exactly 0755. Files that
        // aren't executable skip this step.
        fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace, error);
        if (error) {
            return fail("{}: {}", path.string(), error.message());
        }
    }
    return {};
}

}  // namespace

std::string clean_file_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 up pass this test, so letters outside ASCII keep their UTF-8 form.
        if (c < 0x20 || c == 0x7F || std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) {
            out += '-';
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // U+0080 to U+009F are control characters too, encoded as C2 followed by 80 to 9F.
            // Both bytes are consumed for one "-"; leaving the second behind would make the name
            // invalid UTF-8.
            out += '-';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string shortcut_file_name(std::string_view name, Platform platform) {
    std::string cleaned = clean_file_name(name);
    std::string_view text = base::trim_white_space(cleaned);
    auto first = text.find_first_not_of('.');
    // White space goes before dots and isn't trimmed again: "  ..  " ends up empty and takes the
    // fallback name, while ". ." keeps the space between its dots. Once `first` is found,
    // `find_last_not_of` must find something too, so the length can't wrap. `text` points into
    // `cleaned`, which has to outlive it.
    text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of('.') - first + 1);
    auto extension = platform == Platform::MacOs ? "app" : platform == Platform::Windows ? "lnk" : "desktop";
    return fmt::format("{} (Varneth).{}", text.empty() ? std::string_view("Instance") : text, extension);
}

std::string safe_instance_id(std::string_view identifier) {
    std::string out;
    for (char c : identifier) {
        auto byte = static_cast<unsigned char>(c);
        // Skipping these leaves the lead byte to stand for the whole character, so "é1" gives
        // "-1". Different identifiers can give the same result, as "my world" and "my-world" do,
        // which is why `find_instance_shortcuts` checks the contents of a file found by this name.
        if (is_continuation(byte)) continue;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? c : '-';
    }
    return out;
}

std::string shell_quote(std::string_view word) {
    // `all_of` is true for an empty range, so the empty word is excluded by hand; unquoted, it
    // would vanish from the command line.
    bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./:=@").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the quoted part, adds an
            // escaped quote and opens a new part: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string desktop_exec_quote(std::string_view text) {
    // First the quoting rule of the Exec key, then the escapes of a string value, which
    // a desktop undoes before it reads the quotes; "%" would otherwise start a field code.
    std::string quoted;
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string out = "\"";
    // This pass runs over the backslashes the first one added. A "$" becomes "\$" and then "\\$",
    // and one backslash in the text ends up as four. The enclosing quotes are added outside both
    // passes, so they stay bare.
    for (char c : quoted) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

fs::path shortcut_exec(fs::path const& executable) {
    if (auto exec = base::env_value("VARNETH_LAUNCHER_DESKTOP_EXEC")) return fs::path(*exec);
    // Inside an AppImage the running executable lies on a mount that goes away when the program
    // exits, so a shortcut to it would stop working. `APPIMAGE` names the lasting file.
    if (auto appimage = base::env_value("APPIMAGE")) return fs::path(*appimage);
    return executable;
}

std::string desktop_entry_text(fs::path const& executable, std::string_view identifier, std::string_view name) {
    std::string exe = lossy_text(executable);
    std::string shown = entry_value(name);
    // Exec is a command line and needs its arguments quoted. TryExec is a single path, so quotes
    // would become part of the name; there, as in the other plain values, only line breaks are
    // replaced.
    return fmt::format(
        "[Desktop Entry]\nType=Application\nName={}\nComment=Play {} in Varneth\nExec={} play --instance {}\n"
        "TryExec={}\nIcon=varneth\nTerminal=false\nCategories=Game;\nStartupWMClass=varneth\n"
        "X-Varneth-Instance={}\n",
        shown, shown, desktop_exec_quote(exe), desktop_exec_quote(identifier), entry_value(exe),
        entry_value(identifier));
}

bool is_instance_shortcut(fs::path const& path, std::string_view identifier) {
    auto extension = path.extension().string();
    if (extension == ".desktop") {
        auto text = base::read_whole_file(path);
        if (!text || !base::is_valid_utf8(*text)) return false;
        std::string wanted = fmt::format("X-Varneth-Instance={}", identifier);
        std::string_view all = *text;
        for (std::size_t start = 0; start <= all.size();) {
            auto end = all.find('\n', start);
            auto line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            // A file saved with CRLF line ends still matches. The comparison below takes the whole
            // line, so looking for "sk" doesn't find the shortcut of "sky".
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line == wanted) return true;
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        return false;
    }
    if (extension == ".app") {
        auto text = base::read_whole_file(path / "Contents" / "Info.plist");
        if (!text || !base::is_valid_utf8(*text)) return false;
        // The line break and the tab must be the ones `app_bundle_files` writes; a change of
        // layout there would leave existing bundles unrecognised. The closing tag in the search
        // text keeps an identifier from matching a longer one that starts with it.
        return text->find(fmt::format("<key>VarnethInstance</key>\n\t<string>{}</string>", xml_escape(identifier))) !=
               std::string::npos;
    }
    if (extension == ".lnk") {
        auto bytes = base::read_whole_file(path);
        // The arguments are searched as raw UTF-16 bytes without parsing the link. Their closing
        // quote marks the end of the identifier: in a link for q"x a backslash follows the q, so a
        // search for q fails.
        return bytes && bytes->find(utf16le(shell_link_arguments(identifier))) != std::string::npos;
    }
    return false;
}

std::optional<fs::path> keep_instance_shortcut(fs::directory_entry const& entry, std::string_view identifier) {
    if (is_instance_shortcut(entry.path(), identifier)) {
        return entry.path();
    }
    return std::nullopt;
}

std::vector<fs::path> find_instance_shortcuts(fs::path const& desktop, std::optional<fs::path> const& applications,
                                              std::string_view identifier) {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code a missing or unreadable folder ends the loop instead of throwing. The
    // error isn't passed on, and whatever was found before it is kept.
    for (fs::directory_iterator it(desktop, error), end; !error && it != end; it.increment(error)) {
        if (auto kept = keep_instance_shortcut(*it, identifier)) found.push_back(std::move(*kept));
    }
    if (applications) {
        // The applications folder isn't listed: the entry's name follows from the identifier, so
        // one lookup is enough, and renaming the instance doesn't move it.
        auto entry = *applications / fmt::format("varneth-instance-{}.desktop", safe_instance_id(identifier));
        if (is_instance_shortcut(entry, identifier)) found.push_back(entry);
    }
    // Directory order is unspecified; sorting makes the result the same on each call.
    std::sort(found.begin(), found.end());
    return found;
}

Result<std::vector<fs::path>> write_instance_shortcut(Platform platform, fs::path const& desktop,
                                                      std::optional<fs::path> const& applications,
                                                      fs::path const& executable, std::string_view identifier,
                                                      std::string_view name, TrashOperation const& trash) {
    fs::path target = desktop / shortcut_file_name(name, platform);
    std::optional<fs::path> entry;
    if (applications) {
        entry = *applications / fmt::format("varneth-instance-{}.desktop", safe_instance_id(identifier));
    }
    for (auto const& old : find_instance_shortcuts(desktop, applications, identifier)) {
        // These two are about to be replaced in place. Trashing them would fill the trash on each
        // repeated write, and a failed write would leave the user without a shortcut.
        if (old == target || (entry && old == *entry)) continue;
        TRY(trash(old));
    }
    std::error_code error;
    // The name comes from the instance's display name, so another instance or a file of the user's
    // own may already hold it. Only a target that records this identifier may be overwritten.
    if (fs::exists(target, error) && !is_instance_shortcut(target, identifier)) {
        return fail("{} is already on the desktop, and isn't this instance's shortcut.", target.filename().string());
    }
    std::vector<fs::path> written;
    switch (platform) {
        case Platform::Linux: {
            std::string text = desktop_entry_text(executable, identifier, name);
            // The desktop copy gets the execute bit, which some desktops require before they start
            // an entry; the applications copy has the same text and goes without it.
            TRY(write_whole(target, text, true));
            written.push_back(target);
            if (entry) {
                TRY(write_whole(*entry, text, false));
                written.push_back(*entry);
            }
            break;
        }
        case Platform::MacOs:
            for (auto const& file : app_bundle_files(executable, identifier, name)) {
                // The target is a folder here. `write_whole` creates the parent folders of each
                // file, so the bundle takes shape as its files are written, and the caller gets
                // the bundle's path alone.
                TRY(write_whole(target / file.path, file.bytes, file.executable));
            }
            written.push_back(target);
            break;
        case Platform::Windows:
            TRY(write_whole(target,
                            shell_link_bytes(lossy_text(executable), shell_link_arguments(identifier),
                                             fmt::format("Play {} in Varneth", name)),
                            false));
            written.push_back(target);
            break;
    }
    return written;
}

Result<std::vector<fs::path>> write_instance_shortcut(fs::path const& desktop,
                                                      std::optional<fs::path> const& applications,
                                                      fs::path const& executable, std::string_view identifier,
                                                      std::string_view name, TrashOperation const& trash) {
    return write_instance_shortcut(Platform::Linux, desktop, applications, executable, identifier, name, trash);
}

namespace {

// A word for the bundle's sh script: always single-quoted.
std::string script_word(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

void put_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, and `put_u16` writes its low byte first, so 0x12345678 comes out as 78 56 34 12
// whatever the byte order of the machine.
void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// A StringData entry: the count of UTF-16 units (modulo 65,536), then the units.
void put_counted_string(std::string& out, std::string_view text) {
    auto units = utf16le(text);
    // Two bytes make one unit, so a character written as a surrogate pair counts as two. No
    // terminator follows; a reader finds the end by this count.
    put_u16(out, static_cast<std::uint32_t>((units.size() / 2) & 0xFFFF));
    out += units;
}

}  // namespace

std::vector<BundleFile> app_bundle_files(fs::path const& executable, std::string_view identifier,
                                         std::string_view name) {
    auto plist = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>play</string>\n"
        "\t<key>CFBundleIdentifier</key>\n\t<string>dev.varneth.launcher.instance.{}</string>\n"
        "\t<key>CFBundleName</key>\n\t<string>{}</string>\n"
        "\t<key>CFBundleIconFile</key>\n\t<string>varneth</string>\n"
        "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
        "\t<key>LSUIElement</key>\n\t<true/>\n"
        "\t<key>VarnethInstance</key>\n\t<string>{}</string>\n"
        "</dict>\n</plist>\n",
        safe_instance_id(identifier), xml_escape(name), xml_escape(identifier));
    std::string shown(name);
    // The name appears in a comment of the script. A line break would end that comment and let the
    // rest of the name run as a command.
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    auto script = fmt::format("#!/bin/sh\n# Plays the Varneth instance {}.\nexec {} play --instance {}\n", shown,
                              script_word(lossy_text(executable)), script_word(identifier));
    // The plist comes first for a reason: it carries the identifier. If a later file fails to
    // write, the partial bundle is still recognised and the next attempt can overwrite it, where a
    // bundle without its plist would be refused as foreign.
    return {
        {"Contents/Info.plist", plist, false},
        {"Contents/MacOS/play", script, true},
        {"Contents/Resources/varneth.icns", std::string(detail::menu_icon_icns()), false},
    };
}

// The link writer and the search in `is_instance_shortcut` share this text; a change to it would
// leave links written earlier unrecognised.
std::string shell_link_arguments(std::string_view identifier) {
    std::string out = "play --instance \"";
    for (char c : identifier) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string shell_link_bytes(std::string_view target, std::string_view arguments, std::string_view description) {
    std::string out;
    // Header.
    put_u32(out, 0x4C);
    constexpr unsigned char k_clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    out.append(reinterpret_cast<char const*>(k_clsid), sizeof k_clsid);
    // These flags declare which optional parts follow, here LinkInfo and the four strings at the
    // end. A part added or dropped below needs its bit changed too, or a reader takes the
    // following bytes for the wrong part.
    put_u32(out, 0xF6);
    put_u32(out, 0x80);
    out.append(24, '\0');  // creation, access and write times
    put_u32(out, 0);       // file size
    put_u32(out, 0);       // icon index
    put_u32(out, 1);       // show command: normal window
    out.append(12, '\0');  // hot key and reserved fields

    // LinkInfo: a local path, as ANSI (non-ASCII as '?') and as UTF-16.
    std::string ansi;
    for (std::size_t i = 0; i < target.size();) {
        auto c = static_cast<unsigned char>(target[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        // One "?" stands for a whole character, so the two bytes of "é" give a single one. The
        // step below is capped at what is left, so a sequence cut off at the end can't carry `i`
        // past it.
        ansi += c < 0x80 ? static_cast<char>(c) : '?';
        i += std::min(length, target.size() - i);
    }
    ansi += '\0';
    auto unicode = utf16le(target) + std::string(2, '\0');
    auto a = static_cast<std::uint32_t>(ansi.size());
    auto u = static_cast<std::uint32_t>(unicode.size());
    // The total size, then the offsets of the blocks in the order they are appended below. For the
    // target C:\v, `a` is 5 and `u` is 10, both with their terminators, so the size is 71 and the
    // offsets are 36, 53, 58, 59 and 69. Moving or resizing a block means changing these sums.
    put_u32(out, 36 + 17 + a + 1 + u + 2);
    put_u32(out, 36);
    put_u32(out, 1);
    put_u32(out, 36);
    put_u32(out, 36 + 17);
    put_u32(out, 0);
    put_u32(out, 36 + 17 + a);
    put_u32(out, 36 + 17 + a + 1);
    put_u32(out, 36 + 17 + a + 1 + u);
    put_u32(out, 17);  // VolumeID: size, fixed drive, serial 0, label at 16, empty label
    put_u32(out, 3);
    put_u32(out, 0);
    put_u32(out, 16);
    out += '\0';
    out += ansi;
    // An empty path suffix, the "+ 1" in the sums; the two zero bytes at the end are its UTF-16
    // counterpart, the "+ 2".
    out += '\0';
    out += unicode;
    out.append(2, '\0');

    // StringData, then the terminal block.
    auto last_separator = target.rfind('\\');
    // The strings carry no labels, so a reader tells them apart by position: description, working
    // folder, arguments, icon location. The working folder is the target up to its last backslash,
    // and the target also supplies the icon.
    put_counted_string(out, description);
    put_counted_string(out, last_separator == std::string_view::npos ? std::string_view() : target.substr(0, last_separator));
    put_counted_string(out, arguments);
    put_counted_string(out, target);
    put_u32(out, 0);
    return out;
}

std::optional<fs::path> desktop_folder() {
    if (auto desktop = base::env_value("VARNETH_LAUNCHER_DESKTOP")) return fs::path(*desktop);
    auto home = base::home_folder();
    if (!home) return std::nullopt;
    fs::path config = data_location::user_config_folder().value_or(*home / ".config");
    if (auto text = base::read_whole_file(config / "user-dirs.dirs")) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            auto end = rest.find('\n');
            auto line = base::trim_white_space(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
            // The size test rejects a line that is nothing but the key: its one quote would pass
            // as both opening and closing, and the length below would wrap from 17 - 17 - 1.
            // Commented-out lines fail the prefix test.
            if (!line.starts_with(key) || !line.ends_with('"') || line.size() <= key.size()) continue;
            auto value = line.substr(key.size(), line.size() - key.size() - 1);
            // Only these three forms are accepted; any other value is passed over and the search
            // goes on to the next line. No shell expansion takes place beyond this leading
            // "$HOME".
            if (value.starts_with("$HOME/")) return *home / std::string(value.substr(6));
            if (value == "$HOME") return *home;
            if (value.starts_with('/')) return fs::path(std::string(value));
        }
    }
    // The user-directories default when the configuration names no desktop.
    return *home / "Desktop";
}

std::optional<fs::path> applications_folder() {
    if (auto data = data_location::xdg_data_home()) return *data / "applications";
    return std::nullopt;
}

Result<std::vector<fs::path>> install_desktop_entry(fs::path const& executable, std::string_view identifier,
                                                    std::string_view name) {
    auto desktop = desktop_folder();
    if (!desktop) return fail("This computer has no desktop folder.");
    // The executable is resolved here and not in `write_instance_shortcut`, which records the path
    // it is given. On success the list starts with the desktop file, so `front()` below has
    // something to return.
    auto written = TRY(write_instance_shortcut(*desktop, applications_folder(), shortcut_exec(executable), identifier,
                                               name, [](fs::path const& old) -> Result<void> {
                                                   TRY(desktop::move_to_trash(old));
                                                   return {};
                                               }));
    // Some desktops only start entries marked trusted; the mark is a courtesy, so its
    // outcome is not the user's concern.
    if (auto child = base::spawn({.program = "gio",
                                  .args = {"set", "-t", "string", written.front().string(), "metadata::trusted", "true"},
                                  .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Null,
                                  .stderr_ = base::Stdio::Null})) {
        // Waiting collects the finished child so it doesn't linger as a zombie. When `gio` can't
        // be started this is skipped and the shortcut stands as written.
        best_effort(child->wait());
    }
    return written;
}

Result<std::vector<fs::path>> remove_instance_shortcuts(std::string_view identifier) {
    auto desktop = desktop_folder();
    if (!desktop) return fail("This computer has no desktop folder.");
    auto found = find_instance_shortcuts(*desktop, applications_folder(), identifier);
    // When a move fails, the shortcuts moved before it stay in the trash, and the caller gets the
    // error instead of the list.
    for (auto const& path : found) {
        TRY(desktop::move_to_trash(path));
    }
    return found;
}

std::vector<fs::path> instance_shortcuts(std::string_view identifier) {
    auto desktop = desktop_folder();
    if (!desktop) return {};
    return find_instance_shortcuts(*desktop, applications_folder(), identifier);
}

}  // namespace varneth::shortcut
