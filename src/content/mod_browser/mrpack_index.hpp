// Reading a Modrinth pack's index, `modrinth.index.json` at the root of the `.mrpack`
// archive, as one JSON object whose keys keep their file order. The callers read the
// keys they need ("name", "dependencies", "files") themselves.
// Thread rule: an open archive belongs to one thread at a time.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

namespace varneth::archives {
class ZipArchive;
}

namespace varneth::mod_browser {

// "It has no modrinth.index.json: not a .mrpack." without the entry at the root; the
// archive reader's text when it can't be read; "modrinth.index.json: {error}" when it
// is not one JSON object with only white space after it.
Result<nlohmann::ordered_json> read_mrpack_index(archives::ZipArchive const& archive);

}  // namespace varneth::mod_browser
