// `Origin`, where a native mod installed from a code-host repository came from: its
// "<id>.origin.json" beside the mod. The reader is strict: every required field present
// with its type, a known key given twice refused, nothing after the value. Leniency
// lies with the callers; `origin_file` is one, for which a file it can't read or parse
// counts as no origin.
// Thread rule: pure functions; `origin_file` reads the file it is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::native_mods {

struct Origin {
    std::string id;
    std::string version;
    std::string owner;
    std::string repo;
    std::optional<std::string> tag;
    std::string commit;
    std::optional<std::string> asset;
    std::string sha256;

    bool operator==(Origin const&) const = default;
};

Result<Origin> read_origin(std::string_view text);

// All eight keys in order, two-space indent; `tag` and `asset` null when absent.
std::string write_origin(Origin const& origin);

// The entry's file read whole as an `Origin`; nothing when it can't be read or parsed.
std::optional<Origin> origin_file(std::filesystem::directory_entry const& entry);

}  // namespace varneth::native_mods
