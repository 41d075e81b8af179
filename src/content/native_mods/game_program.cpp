/*
 * Decides from a file's bytes whether it is a game program, with check_game_program_file doing the
 * reading and is_game_program the judging.
 */
#include "content/native_mods/game_program.hpp"

#include "game/versions/imported_builds.hpp"
#include "base/text.hpp"

namespace varneth::native_mods {

namespace {

constexpr std::string_view k_identity = "varneth-game-executable;";
// Split in two because E is a hex digit and would otherwise be read as part of the \x7f escape.
constexpr std::string_view k_elf = "\x7f"
                                   "ELF";

}  // namespace

std::string program_display_name(std::filesystem::path const& path) {
    if (path.filename().empty()) {
        return base::utf8_lossy(path.string());
    }
    return base::utf8_lossy(path.filename().string());
}

bool is_game_program(std::string_view bytes) {
    return bytes.size() >= 24 && bytes.starts_with(k_elf) && bytes.find(k_identity) != std::string_view::npos;
}

bool check_game_program_file(std::filesystem::path const& path) {
    // A failed read gives false, just like wrong contents.
    auto program = versions::read_game_program(path, program_display_name(path));
    return program && is_game_program(*program);
}

}  // namespace varneth::native_mods
