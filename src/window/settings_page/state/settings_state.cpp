/*
 * Resets the native mods withdrawal, so a count still running is dropped when it answers.
 */
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::settings_page {

void close_on_page_switch(StorageState& storage) {
    storage.native_turn_off = {};
    storage.native_mods_notice.reset();
}

}  // namespace varneth::settings_page
