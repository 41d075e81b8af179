// JSON written inline in the worldgen tests.
#pragma once

#include "port_pack/worldgen/upgrade_report.hpp"

namespace varneth::port_pack::worldgen::testing {

inline Json J(char const* text) { return Json::parse(text); }

}  // namespace varneth::port_pack::worldgen::testing
