#include "content/native_mods/native_trust.hpp"

#include "services/settings/settings_file.hpp"

namespace varneth::native_mods {

bool native_trust_setting() {
    return settings::load_settings().native_mods_allowed_at.has_value();
}

}  // namespace varneth::native_mods
