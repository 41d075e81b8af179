// A private data root with the data location's process-wide state reset around each
// test, and both data-root variables unset so that the location file is consulted.
#pragma once

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/location_file.hpp"
#include "support/temp_root.hpp"

namespace varneth::data_location {

class LocationTest : public ::testing::Test {
protected:
    LocationTest() {
        root.env().unset("VARNETH_LAUNCHER_HOME");
        root.env().unset("VARNETH_HOME");
        reset();
    }
    ~LocationTest() override { reset(); }

    static void reset() {
        set_data_roots_bypass(false);
        reset_data_roots_cache();
        set_data_location_problem(std::nullopt);
    }

    fs::path location_file() const {
        return root.path() / "home/.config/varneth-launcher-location/location.json";
    }
    fs::path default_launcher() const { return root.path() / "home/.local/share/varneth-launcher"; }
    fs::path default_game() const { return root.path() / "home/.local/share/varneth"; }

    // Writes a location file recording these roots, creating the folders.
    void record(Roots const& roots) {
        for (auto const* folder : {&roots.launcher, &roots.game, &roots.build}) {
            fs::create_directories(*folder);
        }
        fs::create_directories(location_file().parent_path());
        ASSERT_TRUE(write_location_file(location_file(), roots));
    }

    void write_location_text(std::string const& text) { root.write(location_file().lexically_relative(root.path()), text); }

    testing::TempRoot root;
};

}  // namespace varneth::data_location
