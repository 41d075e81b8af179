/*
 * Turns each mod tools error into the sentence a player reads, and recognises such a sentence
 * again later. Recognition keeps no list of phrases: it renders an error through the same function
 * with marks in place of the varying values, then looks for the text between the marks. Rewording
 * a sentence therefore changes both directions at once, and a message kept from before is compared
 * with the new wording.
 */
#include "content/native_mods/mod_tools_error.hpp"

#include <algorithm>
#include <vector>

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

// Divides first and then adds one for a remainder, so a huge count can't overflow as adding before
// dividing could. 1,000,001 bytes give 2 MB, exactly 2,000,000 give 2, and 0 is raised to 1.
std::string megabytes_label(std::uint64_t bytes) {
    std::uint64_t count = bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0);
    return i18n::tr_with("{count} MB", {{"count", std::to_string(count == 0 ? 1 : count)}});
}

std::string mod_tools_error_text(ModToolsError const& error) {
    using Kind = ModToolsError::Kind;
    // Without a default case the compiler can warn when a new kind has no sentence here.
    switch (error.kind) {
        case Kind::NotReady:
            return i18n::tr_with(
                "The mod tools for {build} aren't ready yet. Pick another version, or try again later.",
                {{"build", error.build}});
        case Kind::Offline:
            // Both offline sentences must keep the same words before {build}, in translations too:
            // the classifier takes those words from the sentence without a size and looks for them
            // in either.
            if (error.size) {
                return i18n::tr_with("The launcher is offline and the mod tools for {build} aren't downloaded yet "
                                     "({size}). Connect to the internet and try again.",
                                     {{"build", error.build}, {"size", megabytes_label(*error.size)}});
            }
            return i18n::tr_with("The launcher is offline and the mod tools for {build} aren't downloaded yet. Connect "
                                 "to the internet and try again.",
                                 {{"build", error.build}});
        case Kind::FailedSafetyCheck:
            return i18n::tr_with("The mod tools for {build} didn't pass Varneth's safety check, so nothing was "
                                 "installed and your game is untouched. Try again later; if it keeps happening, "
                                 "please report it.",
                                 {{"build", error.build}});
        case Kind::NeedsNewerLauncher:
            return i18n::tr_with(
                "The mod tools for {build} need a newer launcher. Update the launcher, then build again.\n({what})",
                {{"build", error.build}, {"what", error.detail}});
        case Kind::TooOld:
            // {ours} is filled in here and not from the error, so its number becomes part of the
            // fixed text the classifier searches for. After a change, messages stored with the
            // former number no longer match this kind.
            return i18n::tr_with("The mod tools for {build} are older than this launcher can build with. Pick a "
                                 "newer version.\n(Rust {rust}; this launcher builds with {ours})",
                                 {{"build", error.build}, {"rust", error.detail}, {"ours", "1.99.1"}});
        case Kind::Refused:
            return i18n::tr_with("The mod tools for {build} were refused: {why}", {{"build", error.build}, {"why", error.detail}});
        case Kind::NoGamePackage:
            return std::string(i18n::tr(
                "Native mods can't be built on this computer: Varneth has no game package for its system yet."));
        case Kind::CouldNotKeep:
            return i18n::tr_with("Could not keep the mod tools: {why}", {{"why", error.detail}});
        case Kind::Cancelled:
            return "Build cancelled";
    }
    // Each named kind has returned by now; only a value outside the enum gets here.
    return error.detail;
}

namespace {

// The pieces of the error's text that stay the same for every build: the text as it
// reads with each of its varying values one NUL, cut at the NULs.
std::vector<std::string> fixed_pieces(ModToolsError::Kind kind) {
    // Built by count, because a "\0" literal would be read as an empty string.
    std::string const mark(1, '\0');
    auto text = mod_tools_error_text(ModToolsError{.kind = kind, .build = mark, .size = std::nullopt, .detail = mark});
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // NotReady holds one mark and so gives two pieces, in English "The mod tools for " and the
    // words from " aren't ready yet" on.
    for (auto at = text.find('\0'); at != std::string::npos; at = text.find('\0', from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // The rest is added even when empty, so there is at least one piece and front() is valid for
    // the caller. An empty piece is found in every message.
    pieces.push_back(text.substr(from));
    return pieces;
}

// Every piece anywhere in the message: a stored text may carry words of its own around
// the error's (a mod's name, a line before it).
bool holds_every_piece(std::string_view message, ModToolsError::Kind kind) {
    auto pieces = fixed_pieces(kind);
    // The order of the pieces in the message isn't checked, only that each one occurs.
    return std::ranges::all_of(pieces, [&](std::string const& piece) { return message.find(piece) != std::string_view::npos; });
}

}  // namespace

std::optional<ModToolsMessageKind> classify_mod_tools_message(std::string_view message) {
    using Kind = ModToolsError::Kind;
    // Several sentences share the opening "The mod tools for ", so a single piece wouldn't tell
    // them apart.
    if (holds_every_piece(message, Kind::NotReady) || holds_every_piece(message, Kind::TooOld)) {
        return ModToolsMessageKind::Unavailable;
    }
    if (holds_every_piece(message, Kind::FailedSafetyCheck)) return ModToolsMessageKind::SafetyCheck;
    // Offline texts differ after the build by the size they may carry: the words before it decide.
    if (message.find(fixed_pieces(Kind::Offline).front()) != std::string_view::npos) return ModToolsMessageKind::Offline;
    return std::nullopt;
}

}  // namespace varneth::native_mods
