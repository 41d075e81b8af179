/*
 * Turns a stopped build's kind and data into the sentence shown to the user. `text` picks the
 * wording by kind, and `not_prepared_message` replaces it in a single case, an unprepared version
 * off the command line.
 */
#include "content/native_projects/build_error.hpp"

#include "content/native_projects/planning.hpp"
#include "game/version_store/version_store.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

// The text constructor leaves the kind at `Message`, so it is overwritten here. `left_out` and
// `worlds` stay empty until the caller fills them.
NativeBuildError NativeBuildError::of(Kind kind, std::string message) {
    NativeBuildError error(std::move(message));
    error.kind = kind;
    return error;
}

std::string NativeBuildError::text() const {
    switch (kind) {
        // The planner words these two the same way; one text each.
        case Kind::NotTrusted:
            return NativeError{NativeError::Kind::NotTrusted}.text();
        case Kind::NoMods:
            return NativeError{NativeError::Kind::NoMods}.text();
        case Kind::WorldsNeedBackup:
            return worlds.message;
        // For this kind `message` holds a version, not a sentence.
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
