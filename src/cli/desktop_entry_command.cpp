// The `desktop-entry` command: puts the launcher into the desktop's applications menu,
// or takes it out with `--remove`, and remembers the choice in the `desktop_entry`
// setting. It prints one English sentence; `--json` does not change it.
// Thread rule: the main thread only.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "base/process.hpp"
#include "services/settings/settings_file.hpp"
#include "services/shortcut/menu_entry.hpp"

namespace varneth::cli {

RunResult run_desktop_entry(Command const& command, bool) {
    bool remove = command[desktop_entry_args::remove];
    {
        auto lock = TRY(settings::lock_settings());
        auto settings = settings::load_settings();
        settings.desktop_entry = !remove;
        TRY(settings::save_settings(settings));
    }
    if (remove) {
        TRY(shortcut::remove_menu_entry());
        fmt::print("Removed Varneth from the applications menu.\n");
    } else {
        TRY(shortcut::install_menu_entry(base::launcher_exe_path()));
        fmt::print("Varneth is in the applications menu.\n");
    }
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
