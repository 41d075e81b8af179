// A world's `level.dat` as the game writes it, holding what the world listings read: its
// name and when it was last played.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "game_files/nbt.hpp"

namespace varneth {

inline void write_level(std::filesystem::path const& world, std::string const& name, std::int64_t played) {
    core::NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), core::NbtValue(played));
    core::NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), core::NbtValue(std::move(data)));
    std::filesystem::create_directories(world);
    ASSERT_TRUE(core::write_nbt_file(world / "level.dat", {{}, core::NbtValue(std::move(root))},
                                     core::NbtCompression::Gzip, core::k_nbt_limits));
}

}  // namespace varneth
