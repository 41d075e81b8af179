// Files to remove should the process be ended by a signal that asks it to end
// (SIGTERM, SIGINT, SIGHUP): a download's partial file, say, which the code writing it
// removes on every failure, but which a process ended mid-write would leave behind.
// While a `RemovedOnSignal` lives, its file is unlinked by the signal's handler before
// the signal goes on to what it did before: the previous handler runs, or the default
// action ends the process; a signal the process ignores is left ignored. The handler
// is installed on first use, once per process; a scope that sets a handler of its own
// for the same signals (a command watching a game) puts it back when it ends.
// Thread rule: any thread; the handler reads only a fixed table of slots.
#pragma once

#include <filesystem>

namespace varneth::base {

class RemovedOnSignal {
public:
    // Registers `path`; when all 64 slots are taken it is not registered, and the
    // file is left as it would have been without this.
    explicit RemovedOnSignal(std::filesystem::path const& path);
    ~RemovedOnSignal();
    RemovedOnSignal(RemovedOnSignal const&) = delete;
    RemovedOnSignal& operator=(RemovedOnSignal const&) = delete;

private:
    int m_slot = -1;
};

}  // namespace varneth::base
