// The window's own icon set: small SVG documents drawn for the launcher, tinted with
// the text colour where they are shown.
#include <map>

#include "window/window_root/window_root.hpp"

namespace varneth::window_root {

namespace {

std::map<std::string, std::shared_ptr<std::string const>, std::less<>> const& icons() {
    static auto const s_icons = [] {
        std::map<std::string, std::shared_ptr<std::string const>, std::less<>> set;
        auto add = [&](char const* name, char const* svg) { set[name] = std::make_shared<std::string const>(svg); };
        add("icons/close.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6 6l12 12M18 6L6 18" )"
            R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" fill="none"/></svg>)");
        add("icons/close-glass.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6 6l12 12M18 6L6 18" )"
                                     R"(stroke="currentColor" stroke-width="1.5" fill="none"/></svg>)");
        return set;
    }();
    return s_icons;
}

}  // namespace

std::shared_ptr<std::string const> icon_source(std::string_view name) {
    auto found = icons().find(name);
    if (found == icons().end()) return nullptr;
    return found->second;
}

}  // namespace varneth::window_root
