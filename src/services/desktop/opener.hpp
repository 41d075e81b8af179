// Opening a file or folder with the user's desktop: the program the desktop picks for
// it (`xdg-open`), started as a child of its own that the launcher never waits on in
// the caller. Opening is the job here, so the path goes to the opener as it is, but
// always as an absolute path, so a name that starts with "-" is never read as an
// option.
// Thread rule: any thread.
#pragma once

#include <filesystem>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::desktop {

// Starts `xdg-open` on the path and returns the running child; its output goes nowhere.
// "Cannot start xdg-open: ..." when it can't start.
Result<base::Child> start_desktop_opener(std::filesystem::path const& path);

// `start_desktop_opener`, with the child reaped on a thread of its own when it ends.
Result<void> open_with_desktop(std::filesystem::path const& path);

// Opens a web address in the default browser through `xdg-open`, the address as its
// one argument. Only https addresses are opened ("not an https link"): a link from a
// service or a setting can then never name a file, a program or an option.
Result<void> open_link(std::string const& url);

}  // namespace varneth::desktop
