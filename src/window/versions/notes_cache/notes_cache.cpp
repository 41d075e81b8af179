/*
 * Looks a release up by its tag and parses its notes on a miss, returning copies that share the
 * parsed blocks.
 */
#include "window/versions/notes_cache/notes_cache.hpp"

namespace varneth::notes_cache {

NotesCache::Entry NotesCache::get(std::string const& release, std::string_view notes) {
    // The tag alone is the key, so changed notes under a known tag are not parsed again.
    auto found = m_entries.find(release);
    if (found != m_entries.end()) return found->second;
    ++m_parses;
    auto blocks = std::make_shared<std::vector<markdown::Block> const>(markdown::parse(notes));
    return m_entries.emplace(release, Entry{std::move(blocks), ui::ListState::with_estimate(k_block_estimate)}).first->second;
}

}  // namespace varneth::notes_cache
