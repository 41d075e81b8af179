// The turns the window's long work takes, one rule asked by every file that starts a
// turn: a version's install and its preparation never run together (the install waits
// while its version is being prepared, the preparation is refused while its version
// installs); a play that waited for its version's preparation starts once nothing of a
// play is under way and its version is installed and not installing; and the launcher's
// own update, staged or required, waits until no play, preparation, install or removal
// is under way. Whoever ends a turn hands it on: the end of an install, a removal or a
// preparation starts the next install (`Launcher::run_next_operation`), and those and a
// game's end try the staged update (`Launcher::restart_into_update`); the drain's end
// starts the waiting play and a required update.
// Thread rule: the UI thread, over the Play and the queue it owns.
#pragma once

#include <string>
#include <vector>

namespace varneth::operation_queue {
class OperationQueue;
}
namespace varneth::play_flow {
class Play;
}

namespace varneth::launcher {

class Turns {
public:
    Turns(play_flow::Play const& play, operation_queue::OperationQueue const& queue) : m_play(play), m_queue(queue) {}

    // The tags whose installs wait for a preparation: the version being prepared, by the
    // name it was asked for and the one it resolves to.
    std::vector<std::string> held_installs() const;
    // Whether a preparation of `tag` may start: not while another runs, nor while that
    // version (or the one it resolves to) installs.
    bool may_prepare(std::string const& tag) const;
    // Whether the play taken from its wait may start `version`: the version is installed
    // and neither installs nor waits to. (A play waits in the first place only while
    // `Play::busy`.)
    bool may_play_waiting(std::string const& version) const;
    // Whether an install runs or a version is being removed.
    bool installing_or_removing() const;
    // Whether nothing holds the window: no play under way and no install or removal.
    bool at_rest() const;

private:
    play_flow::Play const& m_play;
    operation_queue::OperationQueue const& m_queue;
};

}  // namespace varneth::launcher
