#include "ui/text_system.hpp"

#include <mutex>
#include <ostream>
#include <functional>
#include <string>
#include <unordered_set>

namespace varneth::ui {

namespace {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

}  // namespace

std::string const& FamilyName::intern(std::string_view name) {
    // Text styles are made on any thread (a worker may measure a text); the set only
    // grows, and its elements never move, so a kept text outlives every name of it.
    static std::mutex lock;
    static std::unordered_set<std::string, NameHash, std::equal_to<>> kept;
    std::lock_guard guard(lock);
    if (auto it = kept.find(name); it != kept.end()) return *it;
    return *kept.emplace(name).first;
}

std::string const& FamilyName::default_name() {
    static std::string const& name = intern("Geist");
    return name;
}

std::ostream& operator<<(std::ostream& out, FamilyName const& name) { return out << name.str(); }

}  // namespace varneth::ui
