// Why a native build stopped: one error for the driver, its runners and the server
// export, each kind with the sentence the user sees. Mods that must be switched off
// come back as `LeftOutRetry`, so the runner can build again without them; worlds that
// would lose blocks come back as `WorldsNeedBackup`, so the user can decide.
// Thread rule: plain values.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "content/native_mods/left_out.hpp"

namespace varneth::native_projects {

// Worlds of the instance saved with mods the build is about to leave out.
struct WorldsNeedBackup {
    // One paragraph per mod a concerned world uses, joined by a blank line.
    std::string message;
    std::vector<std::string> worlds;
    std::vector<std::string> mods;
    // Those of `mods` left out because they did not build.
    std::vector<std::string> failed_mods;
    // The game folder's `backups`, where the backups would go.
    std::filesystem::path backups;
    // Filled by the runner: the instance's current native build and the build's version.
    std::string current_build;
    std::string version;
};

struct NativeBuildError {
    enum class Kind { NotTrusted, LeftOutRetry, NoMods, WorldsNeedBackup, NotPrepared, Message };
    Kind kind = Kind::Message;
    // Message: the text; LeftOutRetry: the message; NotPrepared: the version.
    std::string message;
    // LeftOutRetry: the mods to switch off; `after_build` when one failed to compile.
    std::vector<native_mods::LeftOut> left_out;
    bool after_build = false;
    native_projects::WorldsNeedBackup worlds;

    NativeBuildError() = default;
    // Any finished failure text is a `Message`, so the steps' texts pass on unchanged.
    NativeBuildError(std::string text) : message(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    static NativeBuildError of(Kind kind, std::string message = {});

    // The sentence shown for it; `NotPrepared` with the command line's `prepare` hint.
    std::string text() const;
};

// The text a runner logs and returns: for `NotPrepared` on the window's road
// "{version} is not prepared yet. Build again to prepare it first.", otherwise `text()`.
std::string not_prepared_message(NativeBuildError const& error, bool command_line);

}  // namespace varneth::native_projects
