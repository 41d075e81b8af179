/*
 * Edits and compares ordered JSON trees that the caller owns. The editing functions change the
 * object they are handed, while `member` returns a pointer into it, so such a pointer must not be
 * kept across an edit of the same object. `field_or_null`, `plain_type` and `tag_value_ids` find
 * their fields through `member`, which turns a value of the wrong type into a plain absence. Both
 * public equalities run one recursive comparison and differ in the rule they pass down for
 * numbers.
 */
#include "port_pack/json_tree/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varneth::port_pack::json_tree {

std::optional<Json> swap_remove(Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto& members = object.get_ref<Json::object_t&>();
    auto found = std::ranges::find_if(members, [&](auto const& entry) { return entry.first == key; });
    if (found == members.end()) return std::nullopt;
    // The value is moved out first, since both ways of removing its pair destroy what the pair
    // still holds.
    Json removed = std::move(found->second);
    if (found + 1 == members.end()) {
        members.erase(found);
        return removed;
    }
    // The ordered map cannot move its last pair into a middle slot (its keys are
    // const), so the members are rebuilt with the last one where the removed one stood.
    auto index = static_cast<std::size_t>(found - members.begin());
    Json::object_t rebuilt;
    // The loop stops one short because the last pair is placed at `index` instead. With a, b, c, d
    // and b removed, `index` is 1 and the passes add a, d, c.
    for (std::size_t i = 0; i + 1 < members.size(); ++i) {
        auto& entry = i == index ? members.back() : *(members.begin() + static_cast<std::ptrdiff_t>(i));
        // The const key is copied and the value moved, so `members` holds emptied values until the
        // assignment below replaces it.
        rebuilt.emplace(entry.first, std::move(entry.second));
    }
    members = std::move(rebuilt);
    return removed;
}

void set(Json& object, std::string_view key, Json value) {
    // The library's `operator[]` turns a null into an object and throws for other types that are
    // no object.
    object[std::string(key)] = std::move(value);
}

bool set_if_absent(Json& object, std::string_view key, Json value) {
    if (object.contains(key)) return false;
    object[std::string(key)] = std::move(value);
    return true;
}

Json const* member(Json const& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

Json* member(Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// An absent key and a key holding null look alike here; use `member` to tell them apart.
Json field_or_null(Json const& value, std::string_view key) {
    auto const* found = member(value, key);
    return found ? *found : Json();
}

namespace {

enum class Numbers { Stored, ByValue };

bool numbers_equal(Json const& left, Json const& right, Numbers rule) {
    // Stored alike means the same of three kinds: a float, a negative integer, or an
    // integer of zero or more (whether the library holds it signed or unsigned).
    auto kind = [](Json const& number) {
        if (number.is_number_float()) return 0;
        // Unsigned numbers are ruled out before the signed read, which would turn
        // 18446744073709551615 into -1.
        if (!number.is_number_unsigned() && number.get<std::int64_t>() < 0) return 1;
        return 2;
    };
    if (rule == Numbers::Stored && kind(left) != kind(right)) return false;
    if (left.is_number_float() || right.is_number_float()) {
        return left.get<double>() == right.get<double>();
    }
    // Two integers: compare exactly, whatever their signs.
    bool left_negative = left.is_number_integer() && !left.is_number_unsigned() && left.get<std::int64_t>() < 0;
    bool right_negative = right.is_number_integer() && !right.is_number_unsigned() && right.get<std::int64_t>() < 0;
    // The signs must be settled before the unsigned comparison: -1 and 18446744073709551615 share
    // the same 64 bits and would match there.
    if (left_negative != right_negative) return false;
    if (left_negative) return left.get<std::int64_t>() == right.get<std::int64_t>();
    return left.get<std::uint64_t>() == right.get<std::uint64_t>();
}

bool equal(Json const& left, Json const& right, Numbers rule) {
    // Numbers go before the type test, because the library gives signed, unsigned and floating
    // point numbers types of their own.
    if (left.is_number() && right.is_number()) return numbers_equal(left, right, rule);
    if (left.type() != right.type()) return false;
    if (left.is_object()) {
        if (left.size() != right.size()) return false;
        // With equal sizes and unique keys, finding every left key on the right is enough,
        // whatever the order.
        for (auto it = left.begin(); it != left.end(); ++it) {
            auto other = right.find(it.key());
            if (other == right.end() || !equal(it.value(), *other, rule)) return false;
        }
        return true;
    }
    if (left.is_array()) {
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!equal(left[i], right[i], rule)) return false;
        }
        return true;
    }
    return left == right;
}

}  // namespace

bool same_json(Json const& left, Json const& right) { return equal(left, right, Numbers::Stored); }

bool json_equal(Json const& left, Json const& right) { return equal(left, right, Numbers::ByValue); }

std::optional<std::int64_t> as_i64(Json const& value) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    // `is_number_integer` is true for unsigned numbers too, so their range check has to come
    // first.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string_view> plain_type(Json const& value) {
    auto const* type = member(value, "type");
    if (!type || !type->is_string()) return std::nullopt;
    // The view points into the string held by `value`, so the result is valid only while that tree
    // lives unchanged.
    std::string_view text = type->get_ref<std::string const&>();
    if (text.size() >= 10 && text.starts_with("minecraft:")) text.remove_prefix(10);
    return text;
}

std::vector<std::string> tag_value_ids(Json const& values) {
    std::vector<std::string> ids;
    if (!values.is_array()) return ids;
    for (auto const& value : values) {
        auto const* id = value.is_object() ? member(value, "id") : &value;
        // A number in the list reaches this test as its own `id` and is dropped for not being a
        // string.
        if (id && id->is_string()) ids.push_back(id->get<std::string>());
    }
    return ids;
}

}  // namespace varneth::port_pack::json_tree
