/*
 * Finds the convention tags that JSON names and follows them through a table of definitions. The
 * recursive walk gathers names from one value; the closure runs it on each definition it takes up,
 * until no name is left waiting.
 */
#include "port_pack/worldgen/convention_tags.hpp"

#include <vector>

namespace varneth::port_pack::worldgen {

void collect_convention_refs(Json const& value, std::set<std::string>& names) {
    if (value.is_string()) {
        auto const& text = value.get_ref<std::string const&>();
        if (text.starts_with("#c:")) names.insert(text.substr(3));
    } else if (value.is_array() || value.is_object()) {
        // Iterating an object yields its member values, so keys are not searched.
        for (auto const& item : value) collect_convention_refs(item, names);
    }
}

std::set<std::string> convention_tag_closure(std::set<std::string> const& start, ConventionTagTable const* table) {
    std::set<std::string> answer;
    if (!table) return answer;
    std::vector<std::string> work(start.begin(), start.end());
    // Each definition is read once, so tags that name each other end.
    while (!work.empty()) {
        auto name = std::move(work.back());
        work.pop_back();
        auto found = table->find(name);
        // A name can wait in `work` more than once; only its first turn counts.
        if (found == table->end() || answer.contains(name)) continue;
        answer.insert(name);
        std::set<std::string> reached;
        collect_convention_refs(found->second, reached);
        work.insert(work.end(), reached.begin(), reached.end());
    }
    return answer;
}

}  // namespace varneth::port_pack::worldgen
