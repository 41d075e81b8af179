// Opening a link in a private window of the user's default browser, so that a second
// Microsoft sign-in does not reuse the account the browser is already signed in with.
// The default browser is asked of `xdg-settings` once per process; its kind decides
// which program names are tried on PATH and which option asks for a private window.
// Only https links are opened, each passed to the browser as one argument without a
// shell, so a link can never become an option or a command.
// Thread rule: any thread; the detection runs once under a once-only initialiser and
// is read-only afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::desktop {

enum class BrowserKind { Chrome, Chromium, Edge, Brave, Vivaldi, Opera, Firefox };

// The detected browser. `bundle` is the macOS form (a bundle identifier started
// through `open`); the Linux detection only finds programs.
struct PrivateBrowser {
    enum class Form { Program, Bundle };
    Form form = Form::Program;
    std::string name;  // the program name found on PATH, or the bundle identifier
    BrowserKind kind = BrowserKind::Firefox;
    bool operator==(PrivateBrowser const&) const = default;
};

// True when some folder of PATH holds a regular file of that name with an execute
// permission bit; false when PATH is unset (no default search path is assumed).
bool program_on_path(std::string_view name);

// The kind a default-browser name ("firefox.desktop") belongs to, by the first of
// "edge", "brave", "vivaldi", "opera", "firefox", "chromium", "chrome" it contains
// (ASCII letters compared without case); nothing for any other name.
std::optional<BrowserKind> browser_kind(std::string_view default_browser);

// The program names tried for a kind, in order, and its private-window option.
std::vector<std::string_view> browser_programs(BrowserKind kind);
std::string_view private_window_option(BrowserKind kind);

// Runs the detection now, without the process-wide cell: `xdg-settings get
// default-web-browser`, then the first program of its kind found on PATH.
std::optional<PrivateBrowser> detect_private_browser();

// The detection of this process, run on first use.
std::optional<PrivateBrowser> const& private_window_browser();

// The program and arguments that open `url` privately in `browser`.
std::vector<std::string> private_link_command(PrivateBrowser const& browser, std::string const& url);

// Starts the browser of this process on `url` and returns once it has started; a
// detached thread reaps it when it ends. Failures: "not an https link" (before any
// browser is looked for), "no browser", or the text of a failed start.
Result<void> open_private_link(std::string const& url);

// As `open_private_link`, with the browser given (nothing: "no browser").
Result<void> open_private_link_in(std::optional<PrivateBrowser> const& browser, std::string const& url);

}  // namespace varneth::desktop
