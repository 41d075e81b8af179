#include "content/native_mods/mod_tools_error.hpp"

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

std::string megabytes_label(std::uint64_t bytes) {
    std::uint64_t count = bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0);
    return i18n::tr_with("{count} MB", {{"count", std::to_string(count == 0 ? 1 : count)}});
}

std::string ModToolsError::text() const {
    switch (kind) {
        case Kind::NotReady:
            return i18n::tr_with(
                "The mod tools for {build} aren't ready yet. Pick another version, or try again later.",
                {{"build", build}});
        case Kind::Offline:
            if (size) {
                return i18n::tr_with("The launcher is offline and the mod tools for {build} aren't downloaded yet "
                                     "({size}). Connect to the internet and try again.",
                                     {{"build", build}, {"size", megabytes_label(*size)}});
            }
            return i18n::tr_with("The launcher is offline and the mod tools for {build} aren't downloaded yet. Connect "
                                 "to the internet and try again.",
                                 {{"build", build}});
        case Kind::FailedSafetyCheck:
            return i18n::tr_with("The mod tools for {build} didn't pass Varneth's safety check, so nothing was "
                                 "installed and your game is untouched. Try again later; if it keeps happening, "
                                 "please report it.",
                                 {{"build", build}});
        case Kind::NeedsNewerLauncher:
            return i18n::tr_with(
                "The mod tools for {build} need a newer launcher. Update the launcher, then build again.\n({what})",
                {{"build", build}, {"what", detail}});
        case Kind::TooOld:
            return i18n::tr_with("The mod tools for {build} are older than this launcher can build with. Pick a "
                                 "newer version.\n(Rust {rust}; this launcher builds with {ours})",
                                 {{"build", build}, {"rust", detail}, {"ours", "1.99.1"}});
        case Kind::Refused:
            return i18n::tr_with("The mod tools for {build} were refused: {why}", {{"build", build}, {"why", detail}});
        case Kind::NoGamePackage:
            return std::string(i18n::tr(
                "Native mods can't be built on this computer: Varneth has no game package for its system yet."));
        case Kind::CouldNotKeep:
            return i18n::tr_with("Could not keep the mod tools: {why}", {{"why", detail}});
        case Kind::Cancelled:
            return "Build cancelled";
    }
    return detail;
}

namespace {

// Whether the message reads like the error's text for any build: the text before the
// build's name, then the words after it up to the end of their sentence (or the opening
// of a size in brackets).
bool reads_like(std::string_view message, ModToolsError::Kind kind) {
    constexpr std::string_view k_mark = "\x1f";
    auto shape = ModToolsError{.kind = kind, .build = std::string(k_mark), .size = std::nullopt, .detail = {}}.text();
    auto at = shape.find(k_mark);
    if (at == std::string::npos) return false;
    auto head = std::string_view(shape).substr(0, at);
    auto tail = std::string_view(shape).substr(at + k_mark.size());
    tail = tail.substr(0, tail.find_first_of(".("));
    if (!message.starts_with(head)) return false;
    return message.find(tail, head.size()) != std::string_view::npos;
}

}  // namespace

FailureRemedy failure_remedy(std::string_view message) {
    using Kind = ModToolsError::Kind;
    if (reads_like(message, Kind::NotReady) || reads_like(message, Kind::TooOld)) return FailureRemedy::ChangeVersion;
    if (reads_like(message, Kind::FailedSafetyCheck)) return FailureRemedy::Report;
    if (reads_like(message, Kind::Offline)) return FailureRemedy::Retry;
    return FailureRemedy::None;
}

}  // namespace varneth::native_mods
