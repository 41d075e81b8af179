// `Links`, the project's outside addresses that the launcher shows or builds on, and
// `Origin`, where a native mod installed from a code-host repository came from (its
// "<id>.origin.json" beside the mod). Both readers are strict: every required field
// present with its type, a known key given twice refused, nothing after the value.
// Leniency lies with the callers (a refused origin file counts as no origin).
// Thread rule: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::records {

struct Links {
    std::string discord;
    std::string sponsor;
    std::string website;
    std::string roadmap;
    std::string docs;
    std::string official_server;
    std::vector<std::string> official_server_previous;
    // Never read by `read_links`; `min_launcher_of` gives it from the same text.
    std::optional<std::string> min_launcher;

    bool operator==(Links const&) const = default;
};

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

Result<Links> read_links(std::string_view text);

// The top-level "min_launcher" of a links text: a string, less a leading "launcher@",
// that is exactly three dot-separated groups of ASCII digits; else nothing.
std::optional<std::string> min_launcher_of(std::string_view text);

Result<Origin> read_origin(std::string_view text);

// All eight keys in order, two-space indent; `tag` and `asset` null when absent.
std::string write_origin(Origin const& origin);

}  // namespace varneth::records
