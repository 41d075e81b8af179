#include "content/native_projects/update_offer.hpp"

#include <algorithm>

#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_mods/verdicts.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// The record of a mod the move switches off, or none for one that fits.
std::optional<native_mods::LeftOut> switched_off(PlannedMod const& mod) {
    if (auto const* choice = std::get_if<NeedsChoice>(&mod.status)) {
        return native_mods::LeftOut{mod.name, {}, choice->left_out, choice->reason};
    }
    if (auto const* refused = std::get_if<Refused>(&mod.status)) {
        return native_mods::LeftOut{mod.name, {}, native_mods::LeftOutReason::Unfit, refused->reason};
    }
    return std::nullopt;
}

}  // namespace

UpdateOffer update_offer_from_plan(std::string const& version, std::string const& label, NativeBuildPlan const& plan,
                                   std::span<worlds::World const> worlds) {
    std::vector<native_mods::LeftOut> unfit;
    std::vector<native_mods::BuiltModNeeds> needs;
    for (auto const& mod : plan.mods) {
        if (auto record = switched_off(mod)) unfit.push_back(std::move(*record));
        needs.push_back({mod.name, {}, mod.needs});
    }
    // A mod that needs one switched off goes off with it.
    unfit = native_mods::match_mod_lists(unfit, needs);
    std::vector<std::string> lines;
    std::vector<std::string const*> off;
    for (auto const& record : unfit) {
        lines.push_back(native_mods::mod_does_not_fit_text(record, unfit));
        off.push_back(&record.id);
    }
    UpdateOffer offer{version, native_mods::move_to_build_question(label, plan.mods.size(), lines), {}};
    for (auto const& world : worlds) {
        bool uses = std::ranges::any_of(off, [&](std::string const* name) {
            return std::ranges::find(world.mods, *name) != world.mods.end();
        });
        if (uses) offer.worlds.push_back(world.name);
    }
    return offer;
}

tl::expected<UpdateOffer, NativeError> plan_update_offer(fs::path const& instance, std::string const& version,
                                                          std::optional<native_sdk::SdkPlace> const& place) {
    if (!native_mods::native_trust_setting()) {
        return tl::unexpected(NativeError{NativeError::Kind::NotTrusted, {}});
    }
    auto lock = lock_installed_checked();
    if (!lock) {
        return tl::unexpected(std::move(lock.error()));
    }
    auto gathered = native_mods::gather_instance_native_mods(instance, native_mods::installed_checked_folder());
    if (!gathered) {
        return tl::unexpected(NativeError{NativeError::Kind::Message, gathered.error()});
    }
    auto plan = plan_native_build(*gathered, version, place);
    if (!plan) {
        return tl::unexpected(std::move(plan.error()));
    }
    // Without the version's mod tools nothing was checked: no offer rather than a
    // count of mods that fit which nobody worked out.
    if (plan->mod_tools_problem) {
        return tl::unexpected(NativeError{NativeError::Kind::Message, native_mods::mod_tools_error_text(*plan->mod_tools_problem)});
    }
    // Mods that couldn't be checked are not known not to fit: no offer, and why.
    if (plan->fit_check_problem) {
        return tl::unexpected(NativeError{NativeError::Kind::Message, *plan->fit_check_problem});
    }
    return update_offer_from_plan(version, native_mods::version_label(version), *plan, worlds::list_worlds(instance));
}

}  // namespace varneth::native_projects
