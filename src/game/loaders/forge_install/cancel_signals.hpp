// The command line's way to stop a loader install: while a guard lives, SIGINT and
// SIGTERM set the install's cancel flag instead of ending the launcher at once, so the
// running processor's group is killed and reaped, its outputs deleted and the work
// folder removed before the command ends with its cancelled sentence.
// Thread rule: make and drop the guard on the main thread, one at a time; the flag may
// be read from any thread.
#pragma once

#include <atomic>
#include <csignal>

namespace varneth::loaders::forge_install {

// The process-wide flag the guard's signals set; pass it as ProcessorLimits::cancel.
std::atomic<bool>& install_cancel_flag();

class CancelOnSignals {
public:
    // Clears the flag and takes over SIGINT and SIGTERM.
    CancelOnSignals();
    // Gives both signals their earlier handling back.
    ~CancelOnSignals();
    CancelOnSignals(CancelOnSignals const&) = delete;
    CancelOnSignals& operator=(CancelOnSignals const&) = delete;

private:
    struct sigaction m_interrupt {};
    struct sigaction m_terminate {};
};

}  // namespace varneth::loaders::forge_install
