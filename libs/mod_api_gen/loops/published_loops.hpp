// The loops the game publishes to native mods. A published loop is a pair of inherent
// methods of one type in the game's `game` module: the entry, marked
// `#[varneth_loop(name = "...", side = "...")]`, whose whole body is
// `self.<loop>(&mut ())`, and the loop method it calls, generic over one slot list
// bounded by one slot trait. The finder checks every marked entry and lists the loops
// by name; the loop method's path is derived from its entry.
// Thread rule: plain functions; files are read on the caller's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_api_gen {

struct PublishedLoop {
    std::string name;
    std::string entry;    // "{module}::{self type}::{entry method}"
    std::string generic;  // the loop method's name
    std::string slot;     // the slot trait bound, spaces removed
    std::string side;
    bool operator==(PublishedLoop const&) const = default;
};

// Every loop published below `root`/crates/varneth-client/src/game, sorted by name.
// Failures: the module walk's text, "{file}: {message}", "#[varneth_loop] on
// {module}::{method}: {reason}", "two functions publish the loop {name}".
Result<std::vector<PublishedLoop>> find_published_loops(std::filesystem::path const& root);

// The loop method's path: the entry with its last segment replaced by `generic`;
// nothing for an entry without "::" (the finder never makes one, but a loop list read
// from outside may hold one).
std::optional<std::string> parse_loop_entry_path(PublishedLoop const& loop);

}  // namespace varneth::mod_api_gen
