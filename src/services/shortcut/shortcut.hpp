// Desktop shortcuts that play one instance: a desktop entry on the desktop (marked
// trusted through `gio`) and a copy in the user's applications folder. Each file is
// written whole through a "<name>.varneth-tmp" sibling and renamed into place, so a
// desktop never shows a half-written entry. Shortcuts are found again by the instance
// identifier recorded inside them (desktop entries, macOS bundles and Windows links are
// all recognised), and removed only by moving them to the trash.
// The Exec line quotes the executable and the identifier as the desktop-entry format
// asks (quoting, then the string escapes, and "%" doubled), so no identifier or path can
// add arguments or field codes to the command a desktop runs.
// Thread rule: any thread; no lock is held.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::shortcut {

namespace fs = std::filesystem;

// Every '"', '*', '/', ':', '<', '>', '?', '\', '|' and control character becomes "-".
std::string clean_file_name(std::string_view name);

// ASCII letters and digits kept, every other character (counted once) becomes "-".
std::string safe_instance_id(std::string_view identifier);

// A word for a shell command shown to the user: kept as it is when it is made only of
// ASCII letters, digits and "-_./:=@", otherwise single-quoted ('' for the empty word).
std::string shell_quote(std::string_view word);

// One argument of a desktop entry's Exec line, quoted and escaped so a desktop reads it
// back as exactly this text: "\"...\"" with '"', '`', '$' and '\' escaped, then each '\'
// doubled for the string escapes, "%" written "%%", and line breaks as "\n" / "\r".
std::string desktop_exec_quote(std::string_view text);

// `VARNETH_LAUNCHER_DESKTOP_EXEC` when set, else the AppImage file (`APPIMAGE`), else
// the given executable.
fs::path shortcut_exec(fs::path const& executable);

// The eleven lines of the instance's desktop entry.
std::string desktop_entry_text(fs::path const& executable, std::string_view identifier, std::string_view name);

// Yes when the file at `path` is this instance's shortcut (by its extension: desktop,
// app or lnk). A file that cannot be read is not.
bool is_instance_shortcut(fs::path const& path, std::string_view identifier);

// The path of a desktop-folder entry when it is this instance's shortcut, else none; the
// desktop listing of `find_instance_shortcuts` keeps its entries through it.
std::optional<fs::path> keep_instance_shortcut(fs::directory_entry const& entry, std::string_view identifier);

// The instance's shortcuts on the desktop and in the applications folder, sorted.
std::vector<fs::path> find_instance_shortcuts(fs::path const& desktop, std::optional<fs::path> const& applications,
                                              std::string_view identifier);

// The desktops a shortcut can be written for; the launcher passes the one it runs on.
enum class Platform { Linux, MacOs, Windows };

// "{clean name, trimmed of white space then dots, or Instance} (Varneth).{extension}"
// with the platform's extension: desktop, app or lnk.
std::string shortcut_file_name(std::string_view name, Platform platform);

struct BundleFile {
    fs::path path;  // inside the bundle
    std::string bytes;
    bool executable = false;
};

// A macOS application bundle: `Contents/Info.plist` (with the instance's identifier
// under `VarnethInstance`), `Contents/MacOS/play` (runs the executable with `play
// --instance`, every word single-quoted) and `Contents/Resources/varneth.icns`.
std::vector<BundleFile> app_bundle_files(fs::path const& executable, std::string_view identifier,
                                         std::string_view name);

// The arguments a Windows shortcut passes: play --instance "<identifier>", each '"' of
// the identifier written '\"'.
std::string shell_link_arguments(std::string_view identifier);

// A Windows shell link (the published Shell Link Binary File Format) to `target`.
std::string shell_link_bytes(std::string_view target, std::string_view arguments, std::string_view description);

using TrashOperation = std::function<Result<void>(fs::path const&)>;

// Writes the instance's shortcut for the platform to the desktop (on Linux also to the
// applications folder when one is given), after moving the instance's older shortcuts
// to the trash. Returns the written paths, the desktop file or bundle first.
Result<std::vector<fs::path>> write_instance_shortcut(Platform platform, fs::path const& desktop,
                                                      std::optional<fs::path> const& applications,
                                                      fs::path const& executable, std::string_view identifier,
                                                      std::string_view name, TrashOperation const& trash);

// `write_instance_shortcut` for Linux.
Result<std::vector<fs::path>> write_instance_shortcut(fs::path const& desktop,
                                                      std::optional<fs::path> const& applications,
                                                      fs::path const& executable, std::string_view identifier,
                                                      std::string_view name, TrashOperation const& trash);

// `VARNETH_LAUNCHER_DESKTOP`, else the desktop folder of the XDG user-directories
// configuration, else "Desktop" in the home folder; none without a home folder.
std::optional<fs::path> desktop_folder();

// "applications" in the user's data folder; none without a home folder.
std::optional<fs::path> applications_folder();

// Makes the instance's shortcut for `shortcut_exec(executable)` and marks the desktop
// file trusted with `gio` (its outcome ignored). "This computer has no desktop folder."
Result<std::vector<fs::path>> install_desktop_entry(fs::path const& executable, std::string_view identifier,
                                                    std::string_view name);

// Moves each of the instance's shortcuts to the trash; the first failure stops the walk.
Result<std::vector<fs::path>> remove_instance_shortcuts(std::string_view identifier);

// The instance's shortcuts; empty when there is no desktop folder.
std::vector<fs::path> instance_shortcuts(std::string_view identifier);

namespace detail {
// The application icon in ICNS form, built with the menu icons.
std::string_view menu_icon_icns();
}  // namespace detail

}  // namespace varneth::shortcut
