/*
 * Decides which installed version an instance starts, or says why there is none.
 * `instance_version_tag` is the bare choice over a list and a selection given by its caller; the
 * one-argument `installed_version_for_instance` gathers both from disk and settings and turns each
 * missing answer into a message. A version named for a single run skips that choice and goes to
 * the version store's own check, unless the instance plays Java Edition.
 */
#include "game/instances/installed_version.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "game/versions/installed_versions.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::instances {

std::optional<std::string> instance_version_tag(instances::Instance const& instance,
                                                std::span<std::string const> installed,
                                                std::optional<std::string_view> selected) {
    // Comes before the version, so one still recorded on a Java Edition instance has no effect.
    if (instance.java) {
        return std::nullopt;
    }
    if (instance.version) {
        auto found = std::find(installed.begin(), installed.end(), *instance.version);
        return found == installed.end() ? std::nullopt : std::optional<std::string>(*found);
    }
    auto follow = instance.channel == instances::Channel::Nightly ? versions::FollowNightlies::Yes
                                                                  : versions::FollowNightlies::No;
    return versions::default_version_tag(follow, installed, selected);
}

Result<std::string> installed_version_for_instance(instances::Instance const& instance) {
    if (instance.java) {
        return fail("{} plays Minecraft {} (Java Edition), not Varneth: Play starts it, without a Varneth version.",
                    instance.name, instance.java->minecraft);
    }
    auto installed = versions::installed_versions();
    // Checked here although `instance_version_tag` does so too: its empty answer can't tell a
    // recorded version that is gone from nothing being installed, and the two need different
    // messages.
    if (instance.version) {
        if (std::find(installed.begin(), installed.end(), *instance.version) == installed.end()) {
            return fail(i18n::tr_with("{instance} plays {version}, which is not installed: install it, or "
                                      "varneth-launcher instance version \"{instance}\" latest",
                                      {{"instance", instance.name}, {"version", *instance.version}}));
        }
        return *instance.version;
    }
    auto settings = settings::load_settings();
    // A view into `settings`, which must therefore outlive the choice below.
    auto selected = settings.selected ? std::optional<std::string_view>(*settings.selected) : std::nullopt;
    auto chosen = instance_version_tag(instance, installed, selected);
    if (!chosen) {
        return fail(version_store::no_version_message());
    }
    return std::move(*chosen);
}

Result<std::string> installed_version_for_instance(instances::Instance const& instance,
                                                   std::optional<std::string_view> version) {
    // A Java Edition instance takes this way even with a version named, because the one-argument
    // form holds its refusal.
    if (instance.java || !version) {
        return installed_version_for_instance(instance);
    }
    return version_store::installed_version_or_hint(version);
}

}  // namespace varneth::instances
