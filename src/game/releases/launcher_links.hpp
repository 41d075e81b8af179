// The launcher's outside links (chat server, sponsoring page, website, roadmap,
// modding documentation, the official game server) and the oldest launcher version the
// project still supports. A copy is built in, so the window shows them at once and
// offline; a fresher copy comes from `launcher/links.json` on the main branch of
// Varneth's repository when asked for, and any failure falls back to the built-in one.
// Guarantees: nothing here fails; the API token is never sent for the links file.
// Thread rule: any thread; `fetch_launcher_links` blocks for its request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/releases/link_records.hpp"

namespace varneth::releases {

struct CodeHost;

// The built-in links, with `min_launcher` from the built-in document (absent in this
// build).
Links launcher_links();

// "0.2.108" for "0.2.108" or "launcher@0.2.108" (blanks around allowed); none unless
// three dot-separated groups of ASCII digits remain.
std::optional<std::string> parse_min_launcher(std::string_view text);

// The built-in links with every string key of a fetched document put in (trimmed),
// `official_server_previous` replaced when it is an array of strings (blank entries
// dropped), and `min_launcher` from the document alone. Not a JSON object: the
// built-in links.
Links parse_links(std::string_view text);

// The fetched links, or the built-in ones on any failure (network, status, a body
// over 10 MiB or not UTF-8, bad JSON).
Links fetch_launcher_links(CodeHost const& host);

}  // namespace varneth::releases
