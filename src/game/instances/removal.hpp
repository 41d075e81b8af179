// An instance's home made ready before Varneth starts in it, removal of instances (their
// folder to the trash, their record dropped, the selection cleared) and the per-instance
// cache folders.
// Thread rule: the caller's thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "game/instances/store.hpp"
#include "mod_package/files/install_lock.hpp"

namespace varneth::instances {

// Readies the home of a Varneth instance and points the command at it: a folder
// instance's home is made and becomes the command's working folder and VARNETH_HOME;
// the player's option files and the telemetry choice are seeded from the game root and
// the No AI switch follows the game root's. A Java instance is refused.
// A port's or pack's profile is applied before this by the launch's own
// `prepare_instance_home`, which sits above the instances; here only the seeding runs
// for them.
Result<void> prepare_instance_home(base::ChildSpec& command, Instance const& instance);

struct Removal {
    Instance removed;
    // Where its folder now is, in the Trash.
    std::filesystem::path trashed;
    // Saving `settings.json` after the selection was cleared.
    Result<void> settings_saved;
};

// Moves the instance's folder to the trash with its record kept inside it
// (`.varneth-instance.json`, a store of that one instance) and drops the record from
// the store, under the lock; then clears the selection when it named the instance. A
// kill at any step leaves the instance whole in its place or whole in the Trash. The
// main entry can't be removed: "{} is the game's own folder: it can't be deleted.".
// While one of its worlds is in use (`worlds::lock_worlds`) it stays: "{name} can't go
// to the Trash now. {the world's refusal}".
// What a removal does while another writer holds the instance: wait for it (the command
// line, which says whom it waits for), or refuse at once (the window, whose thread must
// not stop): "{name} can't go to the Trash now. Another launcher (process {process}) is
// writing into it: try again once it has finished."
enum class HeldInstance { Wait, Refuse };
Result<Removal> remove_instance(std::string_view reference, HeldInstance held = HeldInstance::Wait);
// As `remove_instance`, with a failed settings save as the result (the removal stands).
Result<Removal> remove_instance_checked(std::string_view reference);

// The lock file of one game folder: `instance-locks/<digest of its path>.lock` in the
// launcher's data folder, so that every kind of home (an instance's, a port's or pack's,
// the game root) has one, also before the folder exists.
fs::path instance_lock_file(fs::path const& launcher_root, fs::path const& home);

// A held lock on one game folder's lock file: its writers hold it shared and its
// removal exclusively, so a long write into one instance holds up nothing of another.
class InstanceHold {
public:
    explicit InstanceHold(base::FileLock lock) : m_lock(std::move(lock)) {}

private:
    base::FileLock m_lock;
};

// The hold of a writer into an instance's game folder (`home`) against its removal: the
// folder's lock, shared, which the removal takes exclusively, so a folder found here
// stays until the hold is dropped. A missing home is made (a port's or pack's before
// its first start, the game root on a fresh computer), but never an instance's own
// folder or a home whose port or pack is gone: "{home} is no longer there: its instance
// was deleted."
Result<InstanceHold> hold_instance_home(fs::path const& home);

// The hold of a change of an instance's installed content (mods, packs, data packs):
// `hold_instance_home`, then the home's install lock, in that order, waiting for both.
struct ContentHold {
    InstanceHold hold;
    mod_package::files::InstallLockGuard lock;
};
Result<ContentHold> hold_instance_content(fs::path const& home);

// <root>/.varneth-cache, <root>/instances/*/.varneth-cache and
// <root>/{ports,varneth-packs}/*/home/.varneth-cache, which a data move leaves behind.
std::vector<fs::path> instance_cache_dirs(fs::path const& root);

}  // namespace varneth::instances
