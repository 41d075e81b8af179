#include "game/loaders/forge_install/cancel_signals.hpp"

namespace varneth::loaders::forge_install {

namespace {

std::atomic<bool> s_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void set_install_cancel(int) {
    s_cancel.store(true);
}

}  // namespace

std::atomic<bool>& install_cancel_flag() {
    return s_cancel;
}

CancelOnSignals::CancelOnSignals() {
    s_cancel.store(false);
    struct sigaction action {};
    action.sa_handler = set_install_cancel;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a wait the signal interrupts returns early and the install
    // looks at the flag at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &m_interrupt);
    sigaction(SIGTERM, &action, &m_terminate);
}

CancelOnSignals::~CancelOnSignals() {
    sigaction(SIGINT, &m_interrupt, nullptr);
    sigaction(SIGTERM, &m_terminate, nullptr);
}

}  // namespace varneth::loaders::forge_install
