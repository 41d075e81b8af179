// The guard every data move passes through, and the preparation of its target. The guard
// refuses overridden roots, waits for the exclusive migration lock (so no launcher runs on
// the data), re-checks that the recorded location has not changed, applies the target
// rules, locks the target against a second move, runs the move body and releases
// everything in the opposite order. The source roots are never changed here.
// Thread rule: one move per thread; the locks keep moves apart across processes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "services/data_location/roots.hpp"
#include "runs/relocation/move.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;

// What a move did: the roots the data lives in now, and the roots it was moved from.
struct Relocated {
    Roots roots;
    Roots from;
};

// The guarded move into `target` (as typed); answers the new roots or the failure text.
// A retry of a move that had put the data into `target` already, and was cut off only
// before it took its marker away, moves nothing and answers what that move did.
Result<Relocated> relocate_data(Roots const& current, fs::path const& target, MoveContext const& context);

// The marker a move leaves in its target while it renames its copies into place, until
// `location.json` names them.
inline constexpr char const* k_unfinished_marker = ".relocation-unfinished";

// What the marker holds: the folders the move copies from (launcher, game and build, a
// line each), so that only a retry of the same move takes the copies beside it for its
// own, and a retry of one that had committed can still say where the data came from.
std::string unfinished_marker_text(Roots const& source);

// Makes the target ready for a retry of a move that was cut off after its renames and
// before `location.json` named the new place: the data is still where the location file
// says, so the copies beside the marker go and the move can start again. A marker
// beside data the location file does name (a move cut off after that) goes alone, and
// the answer is the roots that move came from: it is done. Nothing when the target
// holds no marker, or one of a move from elsewhere.
Result<std::optional<Roots>> clear_unfinished_move(fs::path const& target, Roots const& current);

// Creates the target and takes its `.relocation.lock` exclusively, without waiting.
Result<base::FileLock> lock_move_target(fs::path const& target);

// Removes the half-written temporaries of the unfinished marker that a move killed while
// writing it left in the target; called with the target's lock held, so none is a live
// move's. Staging folders stay as they are, named to the user by the kept-folders notice:
// a folder of that name may not be a move's at all, and what is in it is the user's to drop.
Result<void> remove_marker_temporaries(fs::path const& target);

// A new `.relocation-staging-XXXXXX` folder in the target, refused when the target holds
// anything besides its lock file and staging folders.
Result<fs::path> create_staging_folder(fs::path const& target);

// The roots under `base`: `launcher`, `game`, and the build root at the same place inside
// the new launcher folder when it lay inside the old one, else `build`.
Roots target_roots(Roots const& source, fs::path const& base);

// "Varneth left these folders in {target} as they were: {folders}" for the staging
// folders in the target other than `left_out`; nothing when there are none.
std::optional<std::string> kept_folders_notice(fs::path const& target, std::optional<fs::path> const& left_out);

}  // namespace varneth::relocation
