#include "content/native_projects/build_error.hpp"

#include "game/version_store/version_store.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

NativeBuildError NativeBuildError::of(Kind kind, std::string message) {
    NativeBuildError error(std::move(message));
    error.kind = kind;
    return error;
}

std::string NativeBuildError::text() const {
    switch (kind) {
        case Kind::NotTrusted:
            return std::string(i18n::tr("Native mods run inside your game with your rights; mixins compile code into "
                                        "the game. Allow native mods in Settings, Storage, or pass "
                                        "--trust-native-code."));
        case Kind::NoMods:
            return std::string(
                i18n::tr("There are no mods to build: the folder has none, or every mod was left out."));
        case Kind::WorldsNeedBackup:
            return worlds.message;
        case Kind::NotPrepared:
            return version_store::unprepared_version_message(message);
        case Kind::LeftOutRetry:
        case Kind::Message:
            break;
    }
    return message;
}

std::string not_prepared_message(NativeBuildError const& error, bool command_line) {
    if (error.kind == NativeBuildError::Kind::NotPrepared && !command_line) {
        return i18n::tr_with("{version} is not prepared yet. Build again to prepare it first.",
                             {{"version", error.message}});
    }
    return error.text();
}

}  // namespace varneth::native_projects
