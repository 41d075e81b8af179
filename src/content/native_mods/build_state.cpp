/*
 * Holds one process-wide atomic flag, which two functions store to and the probe turns into a text
 * or nothing. Relaxed order is enough here: the flag publishes no other data that a reader would
 * have to see.
 */
#include "content/native_mods/build_state.hpp"

#include <atomic>

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

// Clear when the process starts.
std::atomic<bool> build_cancel_flag{false};

}  // namespace

void clear_build_cancel() {
    build_cancel_flag.store(false, std::memory_order_relaxed);
}

void request_build_cancel() {
    build_cancel_flag.store(true, std::memory_order_relaxed);
}

std::optional<std::string> build_cancel_probe() {
    if (build_cancel_flag.load(std::memory_order_relaxed)) {
        return std::string("Build cancelled");
    }
    return std::nullopt;
}

std::string sdk_patch_registry_error() {
    return std::string(i18n::tr("Invalid SDK patch registry"));
}

}  // namespace varneth::native_mods
