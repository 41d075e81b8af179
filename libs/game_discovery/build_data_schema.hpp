// The schema header every build-data file of a game build carries (`internals.json`,
// `functions.json`, `loops.json` of its SDK): read first and alone, so a file of
// another build is refused with what to do before its body is looked at.
// Thread rule: a pure function.
#pragma once

#include <string_view>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace varneth::game_discovery {

// The top object's `schema` alone, which must be 1.
// Nothing when the rest may be read; else "{file} has no build-data schema; ..." or
// "{file} has build-data schema {n}; ...", which tell the user what to fetch or use,
// or "{file}: {why}" when the top level is no object or `schema` no unsigned number.
Result<void> check_build_data_schema(std::string_view file, base::JsonDocument const& document);

}  // namespace varneth::game_discovery
