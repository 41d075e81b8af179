// Each block's survival rule (what it needs around it to stay where it stands), derived
// from the game classes the block behaviour exporter reports: the block's own class,
// its placement class and, for plants, the block tags that support it.
// Thread rule: any thread; pure.
#pragma once

#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

// {block id: rule} from "survival-classes.json", "survival-placement-classes.json" and
// "survival-support-tags.json". Failures: "survival-classes.json is not an object",
// "No placement class for {block}", "No {tag key} support tag for {block}".
Result<pyjson::Value> survival_rules(pyjson::Value const& classes, pyjson::Value const& placement,
                                     pyjson::Value const& support_tags);

}  // namespace varneth::prepare
