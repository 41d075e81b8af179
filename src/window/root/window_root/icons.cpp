// The window's asset source: the built-in icon sets by asset path. Nothing is read from
// disk; each document becomes the toolkit's shared text once, on first use.
// Thread rule: constant tables and a map made once; any thread.
#include <map>

#include "window/scenery/art/art.hpp"
#include "window/root/window_root/window_root.hpp"

namespace varneth::window_root {

std::shared_ptr<std::string const> icon_source(std::string_view name) {
    static auto const s_icons = [] {
        std::map<std::string, std::shared_ptr<std::string const>, std::less<>> icons;
        for (auto& path : scenery::art::icon_asset_paths()) {
            auto bytes = scenery::art::icon_asset(path);
            icons.emplace(std::move(path), std::make_shared<std::string const>(*bytes));
        }
        return icons;
    }();
    auto found = s_icons.find(name);
    return found == s_icons.end() ? nullptr : found->second;
}

}  // namespace varneth::window_root
