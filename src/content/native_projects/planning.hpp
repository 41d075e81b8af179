// Planning a native build: for every native mod project of a folder, whether it can be
// built for the game build the instance plays, and why not. A mod's refusal is a status
// in the plan, never a failure of planning; mod tools that can't be had come back as
// the plan's problem, with every status the local checks gave. Planning never compiles,
// never writes into a project and never changes the instance.
// Thread rule: the build's worker thread or a window task; the gathering of an
// instance's mods into native/installed.checked is kept apart between processes by the
// lock file installed.checked.lock, waited for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "content/native_mods/left_out.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_sdk/sdk_cache.hpp"

namespace varneth::native_projects {

// The error of the native road's entry points.
struct NativeError {
    enum class Kind { NotTrusted, NoMods, Message };
    Kind kind = Kind::Message;
    std::string message{};

    // The sentence shown for it.
    std::string text() const;
};

struct Ready {};
struct ReadyWithNote {
    std::string note;
};
struct NeedsChoice {
    std::string headline;
    std::string fit;
    std::string without;
    std::string waiting;
    // Why a build that goes on leaves the mod out: made for a newer build, or not fitting.
    native_mods::LeftOutReason left_out = native_mods::LeftOutReason::Unfit;
    // Each change of the game's interface that the mod uses, described, for the build log.
    std::vector<std::string> changes{};
    // The short reason, as a move to another build words the mods it switches off.
    std::string reason{};
};
struct Refused {
    std::string reason;
};
using ModStatus = std::variant<Ready, ReadyWithNote, NeedsChoice, Refused>;

struct PlannedMod {
    std::string name;
    ModStatus status;
    // The mods it can't run without, by id.
    std::vector<std::string> needs{};
};

struct NativeBuildPlan {
    // Set when the game build's mod tools couldn't be had; no mod was checked against it.
    std::optional<native_mods::ModToolsError> mod_tools_problem;
    std::vector<PlannedMod> mods;
    // Why the mods made for another build couldn't be checked against this one, when
    // they couldn't; each of them is then refused with "Can't check {mod} against …".
    std::optional<std::string> fit_check_problem{};
};

// The projects of `folder` checked for the installed version (none: no Varneth
// installed). `place` is where the SDK comes from; nothing takes the standard place.
tl::expected<NativeBuildPlan, NativeError> plan_native_build(
    std::filesystem::path const& folder, std::optional<std::string> const& installed_version,
    std::optional<native_sdk::SdkPlace> const& place = std::nullopt);

// The lock of native/installed.checked, waited for however long another planning holds
// it; released when dropped.
tl::expected<base::FileLock, NativeError> lock_installed_checked();

// Whether the instance's turned-on native mods gather and pass the folder checks as its
// build will find them, so a request can be refused before a build starts. Never waits:
// while another planning holds the folder nothing is checked, and the build checks
// them again itself.
Result<void> check_installed_native_mods(std::filesystem::path const& instance);

// The instance's turned-on native mods gathered under the planning's lock, then planned.
// Refused with NotTrusted before any file is touched while native mods aren't allowed.
tl::expected<NativeBuildPlan, NativeError> plan_installed_mods(
    std::filesystem::path const& instance, std::optional<std::string> const& installed_version,
    std::optional<native_sdk::SdkPlace> const& place = std::nullopt);

}  // namespace varneth::native_projects
