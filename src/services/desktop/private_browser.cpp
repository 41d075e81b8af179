/*
 * Finds the user's default browser and starts it on an https link in a private window. The name
 * printed by xdg-settings is matched to a row of one table, which supplies the program names to
 * look for and the option to pass. The result is detected once and shared by the process, then
 * turned into an argument list and spawned. A caller that already has a browser can skip the
 * detection and use open_private_link_in directly.
 */
#include "services/desktop/private_browser.hpp"
#include "base/env.hpp"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "base/process.hpp"

namespace varneth::desktop {

namespace {

// One row holds all that is specific to a browser kind. A new kind needs a row here, or row_of
// answers with the first row instead.
struct KindRow {
    BrowserKind kind;
    std::string_view word;
    std::vector<std::string_view> programs;
    std::string_view option;
};

// In the order the recognition words are tried: "chromium" before "chrome", so that
// chromium-browser.desktop is not taken for Chrome.
std::vector<KindRow> const& kind_table() {
    static std::vector<KindRow> const s_table = {
        {BrowserKind::Edge, "edge", {"microsoft-edge-stable", "microsoft-edge"}, "--inprivate"},
        {BrowserKind::Brave, "brave", {"brave-browser", "brave", "brave-browser-stable"}, "--incognito"},
        {BrowserKind::Vivaldi, "vivaldi", {"vivaldi-stable", "vivaldi"}, "--incognito"},
        {BrowserKind::Opera, "opera", {"opera"}, "--private"},
        {BrowserKind::Firefox, "firefox", {"firefox", "firefox-esr"}, "--private-window"},
        {BrowserKind::Chromium, "chromium", {"chromium", "chromium-browser"}, "--incognito"},
        {BrowserKind::Chrome, "chrome", {"google-chrome-stable", "google-chrome"}, "--incognito"},
    };
    return s_table;
}

KindRow const& row_of(BrowserKind kind) {
    for (auto const& row : kind_table()) {
        if (row.kind == kind) {
            return row;
        }
    }
    // Each BrowserKind enumerator has a row, so this is reached only by a value outside the
    // enumeration.
    return kind_table().front();
}

// Works on ASCII letters alone, so the result doesn't depend on the locale and other bytes pass
// through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool program_on_path(std::string_view name) {
    auto path = base::env_raw("PATH");
    // A name with a slash is a path rather than something to search PATH for, so it is refused.
    if (!path || name.find('/') != std::string_view::npos) {
        return false;
    }
    return base::find_program(name, *path).has_value();
}

// The word may stand anywhere in the name: "Microsoft-Edge.desktop" is lowered first and then
// matches "edge". The first matching row in table order wins, and empty text matches none.
std::optional<BrowserKind> browser_kind(std::string_view default_browser) {
    auto text = ascii_lower(default_browser);
    for (auto const& row : kind_table()) {
        if (text.find(row.word) != std::string::npos) {
            return row.kind;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> browser_programs(BrowserKind kind) {
    return row_of(kind).programs;
}

std::string_view private_window_option(BrowserKind kind) {
    return row_of(kind).option;
}

std::optional<PrivateBrowser> detect_private_browser() {
    base::ChildSpec spec{.program = "xdg-settings", .args = {"get", "default-web-browser"}};
    spec.stdin_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    auto run = base::run_capture(std::move(spec));
    if (!run) {
        return std::nullopt;
    }
    // The exit status is not looked at: what it printed is all there is to go by.
    auto kind = browser_kind(trimmed(run->stdout_text));
    if (!kind) {
        return std::nullopt;
    }
    // Table order decides between installed names: for Brave, "brave-browser" is taken before
    // "brave". When none is on PATH the result is empty, even though the kind is known.
    for (auto program : browser_programs(*kind)) {
        if (program_on_path(program)) {
            return PrivateBrowser{.form = PrivateBrowser::Form::Program, .name = std::string(program), .kind = *kind};
        }
    }
    return std::nullopt;
}

// An empty result is kept too, so a browser installed later is not noticed until the next start.
// The returned reference stays valid because the object is static.
std::optional<PrivateBrowser> const& private_window_browser() {
    static std::once_flag s_once;
    static std::optional<PrivateBrowser> s_browser;
    std::call_once(s_once, [] { s_browser = detect_private_browser(); });
    return s_browser;
}

// Firefox as a program gives "firefox", "--private-window" and the link. A Chrome bundle gives
// "open", "-n", "-b", its name, "--args", "--incognito" and the link; the Firefox bundle form
// leaves out "-n".
std::vector<std::string> private_link_command(PrivateBrowser const& browser, std::string const& url) {
    auto option = std::string(private_window_option(browser.kind));
    if (browser.form == PrivateBrowser::Form::Program) {
        return {browser.name, option, url};
    }
    std::vector<std::string> command = {"open"};
    if (browser.kind != BrowserKind::Firefox) {
        command.emplace_back("-n");
    }
    command.insert(command.end(), {"-b", browser.name, "--args", option, url});
    return command;
}

Result<void> open_private_link_in(std::optional<PrivateBrowser> const& browser, std::string const& url) {
    if (!url.starts_with("https://")) {
        return fail("not an https link");
    }
    if (!browser) {
        return fail("no browser");
    }
    auto command = private_link_command(*browser, url);
    // The command has at least three entries in either form, so taking the first as the program
    // and the rest as arguments is valid.
    base::ChildSpec spec{.program = command.front(), .args = {command.begin() + 1, command.end()}};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Null;
    spec.stderr_ = base::Stdio::Null;
    auto child = TRY(base::spawn(spec));
    // Detached: a child that may outlive the launcher. A thread of its own reaps the
    // browser so it never stays behind as a zombie; joining it would keep the launcher
    // open for as long as the browser runs.
    std::thread([child = std::move(child)]() mutable {
        // Reaped only: how the browser ends is the user's business.
        best_effort(child.wait());
    }).detach();
    return {};
}

Result<void> open_private_link(std::string const& url) {
    // Checked here as well as in open_private_link_in, because the browser argument below is
    // evaluated before that function's own check. Without this test a refused link could still
    // start the detection.
    if (!url.starts_with("https://")) {
        return fail("not an https link");
    }
    return open_private_link_in(private_window_browser(), url);
}

}  // namespace varneth::desktop
