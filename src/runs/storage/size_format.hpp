// Sizes as the user reads them: decimal units (1 kB = 1,000 bytes) with "." as the
// decimal separator in every language, so a size reads the same across pages.
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace varneth::storage {

// "{n} kB" below a million bytes (rounded up), "{n.n} MB" below a billion, else
// "{n.nn} GB"; decimals are the correctly rounded form of the double quotient.
std::string format_decimal_size(std::uint64_t bytes);

}  // namespace varneth::storage
