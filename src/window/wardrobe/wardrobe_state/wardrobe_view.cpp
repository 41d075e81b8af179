/*
 * Forwards the wardrobe's session join to the account service and hands its result back unchanged.
 */
#include "window/wardrobe/wardrobe_state/wardrobe_view.hpp"

#include "services/account/operations.hpp"

namespace varneth::wardrobe_page {

Result<void> account_join(std::string const& uuid, std::string const& server_id) {
    return account::join_mojang_session(uuid, server_id);
}

}  // namespace varneth::wardrobe_page
