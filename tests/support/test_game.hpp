// A small game for preparation tests: a research lock pinning it, the official
// launcher's folder holding it in a temporary HOME, and the local folder an import
// leaves. Jars are real ZIP archives; digests are computed, never written by hand.
#pragma once

#include <filesystem>
#include <string>

#include "prepare/research_lock.hpp"
#include "support/temp_root.hpp"

namespace varneth::prepare::test_game {

namespace fs = std::filesystem;

struct TestGame {
    fs::path root;       // the Varneth source root with research-lock.json
    fs::path minecraft;  // HOME/.minecraft, the official launcher's layout
    fs::path local;      // root/.local/minecraft/1.21
    fs::path client_jar;
    fs::path server_jar;  // a bundle: inner jar and one library
    fs::path inner_jar;   // the inner server jar's bytes, as a file
    std::string client_library_path = "org/example/lib/1.0/lib-1.0.jar";
    std::string server_library_path = "com/example/server/1.0/server-1.0.jar";

    fs::path version_json() const { return minecraft / "versions/1.21/1.21.json"; }
    ResearchLock lock() const { return read_research_lock(root).value(); }
};

// The client jar's own "version.json" of the test game.
inline constexpr char k_client_version_json[] = R"({"id": "1.21", "world_version": 4189})";

// Writes the game (version 1.21, Java 17) below `temp`; the version JSON names
// `server_url` as the server jar's download when one is given, and the client jar
// carries `client_version_json` as its "version.json".
TestGame make_test_game(varneth::testing::TempRoot& temp, std::string const& server_url = "",
                        std::string const& client_version_json = k_client_version_json);
// Pins the game's files as they are now (after a test changed one).
void write_lock(TestGame const& game);
// The exporter sources a version ships (their text only matters to the stamps) and a
// shipped exporter bundle for them, so no javac is needed.
void ship_exporters(fs::path const& root);
// Fills the local folder as a finished import leaves it.
void stage_test_game(TestGame const& game);

}  // namespace varneth::prepare::test_game
