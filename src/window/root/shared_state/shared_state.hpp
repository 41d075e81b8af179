// The records every page of the window reads and none writes: the settings copy and the
// save's failure, the palette and look, the window's size, the releases and installed
// versions, the accounts, the instances and the launcher's outside links. The window's
// root holds one (`Launcher::shared`) and changes it only in its own operations (the
// settings' commit, the records' re-read, the drain's handlers), so a page that shows
// one of them never races another page that changed it.
// Thread rule: the UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/instances/instance.hpp"
#include "game/release_selection/release_selection.hpp"
#include "game/releases/link_records.hpp"
#include "services/account/records/account_records.hpp"
#include "services/settings/settings.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/scenery/colour/colour.hpp"

namespace varneth::shared_state {

struct Shared {
    settings::Settings settings;
    // The settings as last read from or written to the file: a save writes only what
    // differs from it, so changes made elsewhere meanwhile are kept.
    settings::Settings settings_saved;
    std::optional<std::string> settings_error;  // the settings-save failure the banner shows
    palette::Palette palette;
    bool palette_dirty = true;
    scenery::AccentSet accent_copy = scenery::default_accent_set();
    float window_scale = 1;
    float viewport_width = 0;
    float viewport_longest_side = 0;

    // What the versions page lists: the fetched releases, newest first; the installed
    // tags (those being removed and the running install are the operation queue's); the
    // last failed install; the tag the selected instance plays; the newest release not
    // installed yet.
    std::vector<release_selection::ReleaseRecord> releases;
    std::vector<std::string> installed_versions;
    std::optional<home_state::InstallError> install_error;
    std::optional<std::string> selected_version;
    std::optional<release_selection::ReleaseRecord> available_release;

    account::records::Accounts accounts;
    // `has_signed_in_account`: an account plays (a sign-in finished, or one was selected
    // when the window opened).
    bool signed_in = false;
    std::vector<instances::Instance> instances;
    // The launcher's outside links: the built-in ones until fetched ones arrive.
    std::optional<releases::Links> links;
};

// A Nightly's tag as the player reads it: "{date} update", with the build's time in UTC
// when the release list holds another Nightly of the same day; any other tag unchanged.
std::string nightly_update_label(Shared const& shared, std::string const& tag);

}  // namespace varneth::shared_state
