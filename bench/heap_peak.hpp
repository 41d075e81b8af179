// The heap a measured step needs: bytes handed out by operator new that are still
// held, and the most held at once since the last reset. A benchmark links
// heap_peak.cpp, which replaces the global operator new and delete, so these count
// only what C++ allocates (the JSON trees, strings and maps), not the program's own
// code and libraries that a resident-size figure would add.
#pragma once

#include <cstddef>

namespace varneth::bench {

// Bytes held now.
std::size_t heap_in_use();

// Starts a new peak at what is held now.
void reset_heap_peak();

// The most bytes held at once since the last reset.
std::size_t heap_peak();

}  // namespace varneth::bench
