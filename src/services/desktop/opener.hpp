// Opening a file or folder with the user's desktop: the program the desktop picks for
// it (`xdg-open`), started as a child of its own that the launcher never waits on in
// the caller. Opening is the job here, so the path goes to the opener as it is, but
// always as an absolute path, so a name that starts with "-" is never read as an
// option.
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::desktop {

// Why an opening did not start: what failed, for the window to word in its reader's
// language, and the English sentence for the log and the terminal.
struct OpenFailure {
    enum class Kind : std::uint8_t {
        // The link was no https address, so it was not handed on.
        NotHttps,
        // No `xdg-open` on the PATH.
        NoOpener,
        // `xdg-open` was found and could not be started.
        NotStarted,
    };
    Kind kind = Kind::NotStarted;
    std::string text;
};

// Starts `xdg-open` on the path and returns the running child; its output goes nowhere.
// "Cannot start xdg-open: ..." when it can't start.
Result<base::Child, OpenFailure> start_desktop_opener(std::filesystem::path const& path);

// `start_desktop_opener`, with the child reaped on a thread of its own when it ends.
Result<void, OpenFailure> open_with_desktop(std::filesystem::path const& path);

// Opens a web address in the browser through `xdg-open`, as its one argument and never
// through a shell. Only "https://" addresses are opened: a link a server or a file
// handed over can't make the desktop run a program or open a local file.
// "Only https links are opened: {link}" otherwise.
Result<void, OpenFailure> open_link(std::string_view url);

}  // namespace varneth::desktop
