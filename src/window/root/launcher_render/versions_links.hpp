// The Versions page wired to the window: what it is lent, what its clicks ask, and the
// page drawn from the launcher's records.
// Thread rule: the UI thread.
#pragma once

#include "ui/element.hpp"
#include "window/versions/glass_versions/glass_versions.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::launcher_render {

// The page's handle, the page context, and the window's answers: a release's install
// queued for the selected instance, a version given to an instance or removed, the
// automatic installs turned, the release list fetched again, and a game build's import
// asked and answered.
glass_versions::VersionsLinks versions_links(launcher::Launcher const& launcher);

// The page of this frame, over the launcher's records and the page's own state.
ui::Element versions_page(launcher::Launcher const& launcher);

}  // namespace varneth::launcher_render
