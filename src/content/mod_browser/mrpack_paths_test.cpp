// Where an imported file may land inside an instance's home.
#include "content/mod_browser/mrpack_paths.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_browser {
namespace {

TEST(MrpackPaths, OverrideDestinations) {
    struct Case {
        std::string_view entry;
        AnyPath any;
        bool taken;
    };
    // The same `mods/a.jar` is refused with No and taken with Yes, while the refusals below it
    // hold even with Yes. A bare `saves` or `saves/` names the folder and no file in it, so it is
    // not taken.
    for (auto const& c : std::vector<Case>{
             {"saves/w/level.dat", AnyPath::No, true},
             {"config/a.toml", AnyPath::No, true},
             {"varneth-mods.txt", AnyPath::No, true},
             {"saves", AnyPath::No, false},
             {"saves/", AnyPath::No, false},
             {"mods/a.jar", AnyPath::No, false},
             {"mods/a.jar", AnyPath::Yes, true},
             {"../options.txt", AnyPath::Yes, false},
             {"/options.txt", AnyPath::Yes, false},
             {"./options.txt", AnyPath::Yes, false},
             {"saves\\..\\x", AnyPath::Yes, false},
             {"C:/x", AnyPath::Yes, false},
             {"mod-browser.json", AnyPath::Yes, false},
             {"", AnyPath::Yes, false},
         }) {
        // Names the entry in a failure message, as the cases share the same lines.
        SCOPED_TRACE(c.entry);
        auto destination = override_destination("/home/i", c.entry, c.any);
        EXPECT_EQ(destination.has_value(), c.taken);
        if (destination) {
            // A taken entry is joined to the home unchanged: `config/a.toml` becomes
            // `/home/i/config/a.toml`.
            EXPECT_EQ(*destination, std::filesystem::path("/home/i") / c.entry);
        }
    }
}

}  // namespace
}  // namespace varneth::mod_browser
