// What the panel's files share: the translated text and the click that asks the window
// for something and draws again.
// Thread rule: the UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "window/mods/native_panel/native_panel.hpp"

namespace varneth::native_panel::parts {

// The instance's native packages and switches as they stand: any added, removed,
// replaced or switched package changes it.
std::string instance_mods_key(std::filesystem::path const& home);

inline std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

template <class F>
auto on(F ask) {
    return [ask](ui::ClickEvent const&, ui::EventContext& c) {
        ask();
        c.window().refresh();
    };
}

}  // namespace varneth::native_panel::parts
