// The chrome's own small helper: a translated text as an owned string.
// Thread rule: any thread.
#pragma once

#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"

namespace varneth::frame::detail {

inline std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

}  // namespace varneth::frame::detail
