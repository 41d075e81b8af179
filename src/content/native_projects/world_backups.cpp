/*
 * Finds the worlds that record a mod about to be left out, then either archives them or returns an
 * error that describes the choice. The list of worlds is read once and both branches work from it.
 * Success means that no world was concerned or that every concerned one was backed up and logged,
 * so the caller may go on only then. The error branch writes nothing; it groups the same worlds by
 * mod to build the player's message.
 */
#include "content/native_projects/world_backups.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "content/native_mods/build_log.hpp"
#include "content/native_mods/verdicts.hpp"
#include "game/instances/removal.hpp"
#include "game/worlds/worlds.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// Why a mod the build leaves out matters, for the worlds that use it: none when no
// world does. A mod made for one exact other build is told which one to move to.
std::optional<std::string> explain_left_out(native_mods::LeftOut const& mod, std::string const& build,
                                            std::span<std::string const> worlds,
                                            std::map<std::string, std::string> const& made_for) {
    // The caller takes an empty answer as a sign to leave this mod out of the message and the
    // lists.
    if (worlds.empty()) {
        return std::nullopt;
    }
    if (mod.reason == native_mods::LeftOutReason::DidNotBuild) {
        return native_mods::failed_with_worlds_text(mod.id, build, worlds);
    }
    // A newer mod without an entry in `made_for` falls through to the general text, since there is
    // no build to name.
    if (auto made = made_for.find(mod.id);
        mod.reason == native_mods::LeftOutReason::Newer && made != made_for.end()) {
        return native_mods::does_not_fit_with_update_text(mod.id, build, worlds, made->second);
    }
    return native_mods::does_not_fit_text(mod.id, build, worlds);
}

}  // namespace

Result<void, NativeBuildError> back_up_worlds_before_switch_off(fs::path const& game_folder,
                                                                std::span<native_mods::LeftOut const> left_out,
                                                                std::string const& build,
                                                                std::map<std::string, std::string> const& made_for,
                                                                bool back_up,
                                                                native_mods::NativeBuildProgressSink const& progress) {
    // A world and a left-out mod are matched by exact id.
    auto uses = [&](worlds::World const& world, native_mods::LeftOut const& mod) {
        return std::ranges::find(world.mods, mod.id) != world.mods.end();
    };
    std::vector<worlds::World> concerned;
    for (auto& world : worlds::list_worlds(game_folder)) {
        if (std::ranges::any_of(left_out, [&](native_mods::LeftOut const& mod) { return uses(world, mod); })) {
            concerned.push_back(std::move(world));
        }
    }
    // Leaves before the hold is taken, so a build that affects no world can't fail on it.
    if (concerned.empty()) {
        return {};
    }
    if (back_up) {
        // Held against a delete of the instance, which a backup never brings back.
        auto hold = instances::hold_instance_home(game_folder);
        // `hold` lives to the end of this block and so covers every backup in the loop.
        if (!hold) {
            return tl::unexpected(NativeBuildError(hold.error()));
        }
        // A failure part way leaves the archives already made in place: if the third world fails,
        // the first two stay backed up.
        for (auto const& world : concerned) {
            auto path = worlds::backup_world(game_folder, world);
            if (!path) {
                return tl::unexpected(NativeBuildError(
                    i18n::tr_with("Backing up {world} failed, so nothing was switched off or updated: {error}",
                                  {{"world", world.name}, {"error", path.error()}})));
            }
            auto line = i18n::tr_with("Backed up {world} to {path}", {{"world", world.name}, {"path", path->string()}});
            // A log that can't be written also stops the build, even though this world's archive
            // exists by then.
            TRY(native_mods::append_native_build_log(line));
            if (progress) {
                progress({.kind = native_mods::NativeBuildProgress::Kind::Message, .text = line});
            }
        }
        return {};
    }
    auto error = NativeBuildError::of(NativeBuildError::Kind::WorldsNeedBackup);
    auto& need = error.worlds;
    need.backups = game_folder / "backups";
    for (auto const& world : concerned) {
        need.worlds.push_back(world.name);
    }
    std::vector<std::string> paragraphs;
    for (auto const& mod : left_out) {
        std::vector<std::string> names;
        for (auto const& world : concerned) {
            if (uses(world, mod)) {
                names.push_back(world.name);
            }
        }
        // Each concerned world uses at least one left-out mod, so at least one paragraph is always
        // produced and the message is never empty.
        auto explained = explain_left_out(mod, build, names, made_for);
        if (!explained) {
            continue;
        }
        // `mods` takes every explained mod; `failed_mods` is the subset that didn't build.
        need.mods.push_back(mod.id);
        if (mod.reason == native_mods::LeftOutReason::DidNotBuild) {
            need.failed_mods.push_back(mod.id);
        }
        paragraphs.push_back(std::move(*explained));
    }
    need.message = fmt::format("{}", fmt::join(paragraphs, "\n\n"));
    return tl::unexpected(std::move(error));
}

}  // namespace varneth::native_projects
