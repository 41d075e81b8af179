// The look's controls and texts, and the pieces every tab's list uses, in both looks.
#include <algorithm>
#include <cmath>

#include "game/versions/prepared_data.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/kit/widgets/notices.hpp"

namespace varneth::instance_tabs::detail {

Element take_field(Borrowed& borrowed, line_edit::Field id) {
    auto found = borrowed.fields.find(id);
    if (found == borrowed.fields.end()) return div();
    auto field = std::move(found->second);
    borrowed.fields.erase(found);
    return field;
}

}  // namespace varneth::instance_tabs::detail
