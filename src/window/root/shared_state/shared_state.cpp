/*
 * Builds the label of a Nightly from its tag. The tag gives the day, and a listed release with
 * that tag and a date replaces it; a tag that yields no day comes back unchanged.
 */
#include "window/root/shared_state/shared_state.hpp"

#include <algorithm>

#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instance_form/instance_form.hpp"

namespace varneth::shared_state {

using release_selection::ReleaseRecord;

std::string nightly_update_label(Shared const& shared, std::string const& tag) {
    auto day = versions::nightly_date(tag);
    if (!day) return tag;
    std::string time;
    auto const& list = shared.releases;
    auto found = std::find_if(list.begin(), list.end(), [&](ReleaseRecord const& release) { return release.tag == tag; });
    if (found != list.end() && !found->date.empty()) {
        day = found->date;
        // Addresses are compared to leave out the found record itself; it would otherwise match
        // its own date and the time would show on each listed build that has one.
        bool same_day = std::any_of(list.begin(), list.end(), [&](ReleaseRecord const& release) {
            return &release != &*found && release.date == found->date;
        });
        if (same_day) time = found->time;
    }
    auto date = instance_form::format_month_day(*day);
    if (!time.empty()) date = i18n::tr_with("{day}, {time} UTC", {{"day", date}, {"time", time}});
    return i18n::tr_with("{date} update", {{"date", date}});
}

}  // namespace varneth::shared_state
