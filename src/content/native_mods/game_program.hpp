// Whether a file holds a Varneth game program for this computer: an ELF file of at
// least 24 bytes carrying the identity text "varneth-game-executable;" somewhere in
// it. The program is looked at, never run.
// Thread rule: any thread; reads the file only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varneth::native_mods {

// The name a file is shown by: its file name (bytes that are not UTF-8 replaced), or
// the whole path when it has none.
std::string program_display_name(std::filesystem::path const& path);

// The bytes are an ELF program of at least 24 bytes holding the identity text.
bool is_game_program(std::string_view bytes);

// The file, or the program in the archive it is, is a game program for this computer.
// Never an error: a file that can't be read is no.
bool check_game_program_file(std::filesystem::path const& path);

}  // namespace varneth::native_mods
