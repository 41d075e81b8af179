// A game log made fit to share: the home folder's path and the player's names taken out
// before the text leaves the machine, and the tail cut to the paste service's limits.
// Thread rule: pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varneth::game_log {

// The log without the game's "Session ID is" lines, with every `--accessToken` value
// and every JWT replaced by "<hidden>"; then with the home folder (as written, with "/" turned to "\" and the other way
// round) replaced by "~", and each name by "<player>": as a whole word without regard
// to case, or exactly as written wherever it stands when lower-casing changes the
// text's length. Callers pass names longest first, each at least three bytes.
std::string game_log_text(std::string_view log, std::optional<std::filesystem::path> const& home,
                          std::span<std::string const> names);

// The end of the text to upload: at most 25,000 line ends and 10 MiB, cut just after a
// line end.
std::string_view paste_log_tail(std::string_view text);

}  // namespace varneth::game_log
