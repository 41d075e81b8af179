// The TOML library's implementation, compiled once into the release program instead of
// taken from its shared library: one library fewer for the loader to map and relocate at
// every start. Every other file includes the library's declarations only.
#define TOML_IMPLEMENTATION 1
#include <toml++/toml.h>
