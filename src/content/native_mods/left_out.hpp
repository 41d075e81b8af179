// One `left_out` entry of a native build's `native-mods.json`: a mod that was left out
// of the build, why, and the other mod involved where the reason has one. Read
// leniently: an entry that doesn't fit reads as nothing and the container decides.
// Thread rule: pure functions.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <optional>
#include <string>

namespace varneth::native_mods {

// Why a mod was left out, in this order.
enum class LeftOutReason {
    // Made for another Varneth version; also any reason word not listed.
    OtherVersion = 0,
    Clash = 1,
    Needs = 2,
    Unfit = 3,
    Newer = 4,
    DidNotBuild = 5,
};

// True for the reasons that carry a detail in `with`.
constexpr bool reason_has_detail(LeftOutReason reason) {
    return reason == LeftOutReason::Clash || reason == LeftOutReason::Needs || reason == LeftOutReason::Unfit ||
           reason == LeftOutReason::Newer;
}

struct LeftOut {
    std::string id;
    std::string version;
    LeftOutReason reason = LeftOutReason::OtherVersion;
    // The other mod or the detail; only for clash, needs, unfit and newer.
    std::optional<std::string> with;

    bool operator==(LeftOut const&) const = default;
};

std::optional<LeftOut> read_left_out(nlohmann::ordered_json const& value);

// Whether `entries` holds the entry already: same id, version and reason, and the same
// detail where the reason has one. Texts compare byte for byte, letter case included.
// The runners announce only the left-out mods they do not hold yet.
bool left_out_contains(LeftOut const& entry, std::span<LeftOut const> entries);

// The sentence that tells the user, in the active language.
std::string left_out_text(LeftOut const& entry);

// {"id", "version", "why", "with"}; "with" is null for other-version and did-not-build.
nlohmann::ordered_json left_out_json(LeftOut const& entry);

// The build record's `left_out` array: each entry's object with "sha256" from the
// digests by mod id, null where none is known.
nlohmann::ordered_json left_out_json_list(std::span<LeftOut const> entries,
                                          std::map<std::string, std::optional<std::string>> const& digests);

}  // namespace varneth::native_mods
