// A mod that a native build left out, as the build reports it and its JSON form holds
// it: `{"id", "version", "why", "with"}`, with `with` null where the reason has no
// detail.
// Thread rule: plain values.
#pragma once

#include <optional>
#include <string>

namespace varneth::native_mods {

// Why a mod was left out, in this order.
enum class LeftOutReason { OtherVersion, Clash, Needs, Unfit, Newer, DidNotBuild };

// True for the reasons that carry a detail in `with`.
constexpr bool reason_has_detail(LeftOutReason why) {
    return why == LeftOutReason::Clash || why == LeftOutReason::Needs || why == LeftOutReason::Unfit ||
           why == LeftOutReason::Newer;
}

struct LeftOutEntry {
    std::string id;
    std::string version;
    LeftOutReason why = LeftOutReason::OtherVersion;
    std::optional<std::string> with;
};

}  // namespace varneth::native_mods
