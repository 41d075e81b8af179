// Bytes from the system's random source (getrandom), for names that must not be
// guessed or collide and for identities.
// Guarantees: the whole count or a failure; an interrupted read is resumed.
// Thread rule: any thread.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace varneth::base {

// `count` random bytes, or the system's message for why none could be read.
Result<std::string> random_bytes(std::size_t count);

// `count` random characters of a-z and 0-9, for the names of throw-away files.
Result<std::string> random_name(std::size_t count);

}  // namespace varneth::base
