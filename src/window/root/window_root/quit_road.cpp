#include "window/root/window_root/quit_road.hpp"

#include <mutex>

#include "servers/hosting/started_servers.hpp"
#include "game/self_update/update_apply.hpp"
#include "game/telemetry/background.hpp"

namespace varneth::window_root {

void run_quit_road() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The servers this window started end with it, unless set to run in the background.
        hosting::stop_hosted_server();
        // The reports still waiting get one short try: quitting never waits on a slow
        // network for more than a few seconds.
        telemetry::upload_before_quit();
        self_update::apply_pending_update_on_exit();
    });
}

}  // namespace varneth::window_root
