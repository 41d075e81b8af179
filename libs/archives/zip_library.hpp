// libzip, loaded on first need rather than linked: most commands never read or write a
// zip archive, and a linked libzip (with bzip2 behind it) was mapped and relocated at
// every start, a `--help` as much as an install. zip_library.cpp defines each libzip
// function the launcher calls, passing the call on to the library's own; whatever opens
// an archive asks `load_zip_library` first, so that a missing library is a sentence.
// Thread rule: any thread. The library stays loaded for the life of the process.
#pragma once

#include "base/result.hpp"

namespace varneth::archives {

// Loads libzip once; later calls give the first call's answer. Fails with "Reading and
// writing zip archives needs {library}: {reason}".
Result<void> load_zip_library();

}  // namespace varneth::archives
