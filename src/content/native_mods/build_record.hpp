// The record a native build keeps of itself in its version folder, `native-mods.json`:
// the version it was built from (`base`), the game source revision (`varneth`), whether
// it is a client or a server build, and the mods it left out.
// Thread rule: any thread; reads one file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/left_out.hpp"

namespace varneth::native_mods {

struct NativeBuildRecord {
    std::string base;
    // The game commit the build was made from (the file's "varneth"): 40 lower-case
    // hexadecimal digits.
    std::string commit;
    // A dedicated server's build (the file's "target" is "server"), else the client's.
    bool server = false;
    std::vector<LeftOut> left_out;
    bool operator==(NativeBuildRecord const&) const = default;
};

// The record of a native build's text; "invalid" when a field is missing or wrong. A
// `left_out` that is no list, and an entry of it that doesn't read, leave the build
// without those left-out mods rather than without its record.
Result<NativeBuildRecord> parse_native_build_record(std::string_view text);

// Nothing unless the version's name starts with "native-"; else its record, or "Native
// build {version} has a missing or invalid native-mods.json record. Rebuild it from an
// installed Varneth version."
Result<std::optional<NativeBuildRecord>> read_native_build_record(std::string_view version);

// The first installed native build, in the installed order, whose recorded base is
// `version`, or nothing. Version removal and the storage inventory ask it before they
// remove a version.
std::optional<std::string> native_build_using_version(std::string_view version);

// Whether some installed native build takes its resources from `version`.
bool version_native_usage(std::string_view version);

}  // namespace varneth::native_mods
