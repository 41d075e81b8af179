// Java installations for game preparation: where game launchers keep the Java they
// run the game with, and the search for a JDK (or a runtime) of at least a given
// major release on this machine. Nothing is ever downloaded here.
// Thread rule: any thread; no shared state. Every call reads the environment and the
// file system afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace varneth::prepare::java {

namespace fs = std::filesystem;

// The paths of every entry of `folder`, ascending by path (component by component).
// Empty when the folder cannot be opened or one of its entries cannot be read.
std::vector<fs::path> sorted_children(fs::path const& folder);

// The Java home in `folder`: the folder itself when it holds bin/java as a regular
// file, else its jre.bundle/Contents/Home when that holds one (the macOS layout).
std::optional<fs::path> java_home_in(fs::path const& folder);

// The Java homes a game launcher keeps under its runtime folder `root`, laid out as
// runtime/<component>/<platform>/<component> (for example
// runtime/java-runtime-delta/linux/java-runtime-delta), in sorted order.
std::vector<fs::path> game_java_runtimes(fs::path const& root);

}  // namespace varneth::prepare::java
