// What a command of the tree runs: a function of its parsed record and the global
// `--json`, giving the exit status or the sentence of its failure. Declared apart from
// the records and the runners themselves, so that the tree names a runner without
// taking in what any runner needs.
// Thread rule: plain types.
#pragma once

#include <cstdint>

#include "base/result.hpp"

namespace varneth::cli {

class Command;

// A command's result: its exit status, or the sentence of its failure.
using RunResult = Result<std::uint32_t>;

using Runner = RunResult (*)(Command const& command, bool json);

}  // namespace varneth::cli
