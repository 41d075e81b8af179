// The one copy of the JSON library's classes that every other file of the test build
// declares extern (json_instances.hpp); compiled into base.
#include "json_instances.hpp"

VARNETH_JSON_INSTANCES()
