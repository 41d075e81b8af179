// What the build panel asks of pages beyond it: Home's preparation of a version's game
// data, which a build waits for, and the instances page's copy form, which a failure's
// "Change version" opens. Both run inside the launcher's own update (a click's or the
// drain's), so they take the launcher they are handed.
#include "window/launcher/version_work.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/launcher_render/render.hpp"

namespace varneth::launcher_render {

void bind_native_links(launcher::NativeBuildState& native) {
    if (!native.start_preparation) {
        native.start_preparation = [](Launcher& l, std::string const& version) {
            return launcher::start_prepare_worker(l, version, false);
        };
    }
    if (!native.change_version) {
        native.change_version = [](Launcher& l) { instances_page::open_copy_form(instances_page::instances_parts(l)); };
    }
}

}  // namespace varneth::launcher_render
