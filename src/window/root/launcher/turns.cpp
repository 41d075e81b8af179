/*
 * Answers whether a version's install, preparation or play may go ahead, by reading Play and the
 * queue afresh at each call and keeping nothing between calls.
 */
#include "window/root/launcher/turns.hpp"

#include "game/versions/installed_versions.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/jobs/play_flow/play_flow.hpp"

namespace varneth::launcher {

std::vector<std::string> Turns::held_installs() const {
    auto const& version = m_play.preparing_version();
    if (!version) return {};
    // Both entries are equal when the name resolves to itself.
    return {*version, versions::resolve_version_name(*version)};
}

bool Turns::may_prepare(std::string const& tag) const {
    if (m_play.preparing()) return false;
    auto const& running = m_queue.running();
    // Only the running install is compared; one still queued does not refuse the preparation,
    // unlike in `may_play_waiting`.
    return !running || (*running != tag && *running != versions::resolve_version_name(tag));
}

bool Turns::may_play_waiting(std::string const& version) const {
    auto resolved = versions::resolve_version_name(version);
    if (m_queue.installing(version) || m_queue.installing(resolved)) return false;
    return versions::has_installed_marker(resolved);
}

bool Turns::installing_or_removing() const { return m_queue.running().has_value() || !m_queue.removing().empty(); }

bool Turns::at_rest() const { return !m_play.busy() && !installing_or_removing(); }

}  // namespace varneth::launcher
