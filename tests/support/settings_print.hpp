// How the tests print a settings record: failures show it as its file text rather than
// as bytes.
#pragma once

#include <ostream>

#include "services/settings/settings.hpp"

namespace varneth::settings {

inline void PrintTo(Settings const& settings, std::ostream* out) {
    *out << settings_json(settings).value_or("(unwritable)");
}

}  // namespace varneth::settings
