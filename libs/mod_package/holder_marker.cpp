#include "mod_package/holder_marker.hpp"

namespace varneth::mod_package {

// The linker would drop a constant nobody reads; a volatile read keeps its bytes.
void keep_holder_marker() {
    static char const s_marker[] = "varneth-private-holder-v2;";
    volatile char first = s_marker[0];
    (void)first;
    asm volatile("" : : "r"(s_marker) : "memory");
}

}  // namespace varneth::mod_package
