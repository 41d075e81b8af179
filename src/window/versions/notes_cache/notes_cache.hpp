// The parsed release notes of the window, one entry per release: the notes are parsed
// once while the window lives and keep their list's measured row heights with them,
// so opening a release's notes again costs neither a parse nor a settling frame.
// Thread rule: the UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/kit/markdown/markdown.hpp"
#include "ui/virtual_list.hpp"

namespace varneth::notes_cache {

// Markdown blocks are mostly one line: unmeasured ones count as 32 px.
inline constexpr float k_block_estimate = 32;

class NotesCache {
public:
    using Entry = std::pair<std::shared_ptr<std::vector<markdown::Block> const>, ui::ListState>;
    // The release's parsed notes and list state, parsing `notes` on first use.
    Entry get(std::string const& release, std::string_view notes);
    std::size_t parses() const { return m_parses; }

private:
    std::map<std::string, Entry, std::less<>> m_entries;
    std::size_t m_parses = 0;
};

}  // namespace varneth::notes_cache
