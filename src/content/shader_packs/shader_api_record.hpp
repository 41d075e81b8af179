// The shader-API record of a game: the shader API versions it serves, as its program
// answered, kept in the thread's cell (thread_context.hpp) for the length of an
// operation on one instance. The game module asks the program and fills the cell; the
// checks below it (the mod browser's offers among them) only read it.
// Thread rule: each function reads the calling thread's cell only.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/shader_packs/thread_context.hpp"

namespace varneth::shader_packs {

// The shader API assumed when the game gave no answer.
inline constexpr std::string_view k_fallback_shader_api = "0.2";

// An installed version and the time of its ".installed" marker (seconds, nanoseconds),
// absent when the marker can't be read.
struct VersionKey {
    std::string name;
    std::optional<std::pair<std::int64_t, std::int64_t>> marker_time;
    auto operator<=>(VersionKey const&) const = default;
};

struct ShaderApiAnswer {
    // Never empty: the game's list, or the fallback alone.
    std::vector<std::string> api;
    // The version whose own answer isn't known (yet); absent for the game's answer and
    // when there is nothing to ask.
    std::optional<VersionKey> pending_key;
    bool operator==(ShaderApiAnswer const&) const = default;
};

// The current answer of a thread, for one game folder.
struct CurrentShaderApi {
    std::optional<std::filesystem::path> game_folder;
    ShaderApiAnswer answer;
};
using ShaderApiScope = ScopedThreadState<CurrentShaderApi>;

// The versions the thread's current game serves; the fallback alone while the thread
// holds no record.
std::vector<std::string> thread_served_shader_apis();

// True while the thread's game has not said which shader API it serves.
bool thread_shader_api_pending();

}  // namespace varneth::shader_packs
