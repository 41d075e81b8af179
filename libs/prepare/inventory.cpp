/*
 * Turns the bytes of Java class files into facts, and a whole jar into a JSON summary.
 * parse_class_file runs one Reader from front to back: the constant pool comes first, because
 * later names are only indexes into it, then the class, its members and, on request, its
 * attributes. Each part has to be read or skipped in full for the next to line up. jar_inventory
 * parses the .class entries, counts them by folder and collects their source paths; the first
 * broken class ends the whole inventory.
 */
#include "prepare/inventory.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "prepare/files.hpp"
#include "prepare/jar.hpp"

namespace varneth::prepare {

namespace {

// A forward-only cursor over bytes it does not own; the pieces it hands out point into them. The
// other reads go through take, the one place that checks the length.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    Result<std::string_view> take(std::size_t count) {
        // m_at never passes the size, so the subtraction can't wrap, whereas m_at + count could
        // for a huge count. A failed take leaves the position where it was.
        if (m_bytes.size() - m_at < count) {
            return fail("Truncated class file");
        }
        auto piece = m_bytes.substr(m_at, count);
        m_at += count;
        return piece;
    }
    // Reads big-endian: 01 02 gives 258. More than four bytes would shift the first ones out. The
    // cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the earlier
    // ones.
    Result<std::uint32_t> number(std::size_t width) {
        auto piece = TRY(take(width));
        std::uint32_t value = 0;
        for (char c : piece) {
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        return value;
    }
    Result<std::uint16_t> u16() { return static_cast<std::uint16_t>(TRY(number(2))); }
    Result<void> skip(std::size_t count) {
        TRY(take(count));
        return {};
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// The UTF-8 constants' texts and the class constants' name indexes, by pool index.
struct Pool {
    std::vector<std::optional<std::string>> texts;
    // The index of the name's text, kept unresolved because that text may stand later in the pool.
    std::vector<std::optional<std::uint16_t>> classes;

    std::size_t size() const { return texts.size(); }
    std::optional<std::string> const& operator[](std::size_t index) const { return texts[index]; }
};

// The stored count is one above the highest index, and index 0 stays empty. Both vectors get count
// slots, so one index fits either of them.
Result<Pool> read_constant_pool(Reader& reader) {
    std::uint16_t count = TRY(reader.u16());
    Pool pool{std::vector<std::optional<std::string>>(count), std::vector<std::optional<std::uint16_t>>(count)};
    for (std::size_t index = 1; index < count; ++index) {
        auto tag = static_cast<unsigned char>(TRY(reader.take(1))[0]);
        switch (tag) {
            case 1: {
                std::uint16_t length = TRY(reader.u16());
                pool.texts[index] = base::utf8_lossy(TRY(reader.take(length)));
                break;
            }
            case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                TRY(reader.skip(4));
                break;
            // These constants take two pool numbers. The extra step leaves the second slot empty;
            // without it each later constant would be stored one index too low.
            case 5: case 6:
                TRY(reader.skip(8));
                ++index;
                break;
            case 7:
                pool.classes[index] = TRY(reader.u16());
                break;
            case 8: case 16: case 19: case 20:
                TRY(reader.skip(2));
                break;
            case 15:
                TRY(reader.skip(3));
                break;
            default:
                // The length of an unknown constant can't be told, so there is no way to step over
                // it.
                return fail("Unknown constant pool tag: {}", tag);
        }
    }
    return pool;
}

// Gives null for index 0, an index past the end and a slot without text, so callers can pass
// indexes straight from the file. The pointer leads into the pool and lives no longer than it.
std::string const* pool_text(Pool const& pool, std::size_t index) {
    if (index == 0 || index >= pool.size() || !pool[index]) {
        return nullptr;
    }
    return &*pool[index];
}

// Skips an attribute list, or reads the class's own for its SourceFile.
Result<void> read_attributes(Reader& reader, Pool const& pool, std::string* source_file) {
    std::uint16_t count = TRY(reader.u16());
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t name = TRY(reader.u16());
        std::uint32_t length = TRY(reader.number(4));
        // The body is taken before the name is looked at, so the reader stands at the next
        // attribute whether this one is used or ignored.
        auto body = TRY(reader.take(length));
        auto const* name_text = pool_text(pool, name);
        if (source_file == nullptr || name_text == nullptr || *name_text != "SourceFile") {
            continue;
        }
        // This check has to precede the reads of body[0] and body[1].
        if (length != 2) {
            return fail("Malformed SourceFile attribute");
        }
        auto const* text = pool_text(pool, (static_cast<unsigned char>(body[0]) << 8) |
                                               static_cast<unsigned char>(body[1]));
        if (text == nullptr) {
            return fail("SourceFile points outside the constant pool");
        }
        *source_file = *text;
    }
    return {};
}

// Steps over fields or methods; with `names`, keeps each member's name.
Result<void> skip_members(Reader& reader, Pool const& pool, std::uint64_t* count_out,
                          std::vector<std::string>* names = nullptr) {
    std::uint16_t count = TRY(reader.u16());
    if (count_out != nullptr) {
        *count_out = count;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        TRY(reader.skip(2));
        auto const* name = pool_text(pool, TRY(reader.u16()));
        TRY(reader.skip(2));
        // An unresolved name is left out, so names can end up shorter than the member count.
        if (names != nullptr && name != nullptr) {
            names->push_back(*name);
        }
        TRY(read_attributes(reader, pool, nullptr));
    }
    return {};
}

// The name of the class constant at `index`; empty when there is none.
std::string class_name_at(Pool const& pool, std::size_t index) {
    if (index == 0 || index >= pool.classes.size() || !pool.classes[index]) {
        return {};
    }
    auto const* text = pool_text(pool, *pool.classes[index]);
    return text != nullptr ? *text : std::string();
}

// Falls back to the entry name when no source is given: c/Bar$1.class becomes Bar$1.class, then
// Bar, then Bar.java. Cutting at the first $ takes the extension along, so .class is removed
// separately only from names without a $ before it.
std::string source_name(std::string const& entry, std::string const& source_file) {
    if (!source_file.empty()) {
        return source_file;
    }
    auto slash = entry.rfind('/');
    std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    name = name.substr(0, name.find('$'));
    if (name.ends_with(".class")) {
        name.resize(name.size() - 6);
    }
    return name + ".java";
}

}  // namespace

Result<ClassFacts> parse_class_file(std::string_view bytes, ClassAttributes attributes) {
    if (bytes.size() < 4) {
        return fail("Truncated class file");
    }
    if (bytes.substr(0, 4) != std::string_view("\xCA\xFE\xBA\xBE", 4)) {
        return fail("Invalid class file magic");
    }
    Reader reader(bytes);
    TRY(reader.skip(8));
    auto pool = TRY(read_constant_pool(reader));
    ClassFacts facts;
    TRY(reader.skip(2));
    facts.name = class_name_at(pool, TRY(reader.u16()));
    facts.super_name = class_name_at(pool, TRY(reader.u16()));
    std::uint16_t interfaces = TRY(reader.u16());
    for (std::uint16_t i = 0; i < interfaces; ++i) {
        facts.interfaces.push_back(class_name_at(pool, TRY(reader.u16())));
    }
    TRY(skip_members(reader, pool, nullptr));
    TRY(skip_members(reader, pool, &facts.methods, &facts.method_names));
    // With Unread the reading stops here: a damaged rest goes unnoticed and source_file stays
    // empty.
    if (attributes == ClassAttributes::Read) {
        TRY(read_attributes(reader, pool, &facts.source_file));
    }
    for (std::size_t index = 1; index < pool.size(); ++index) {
        if (pool.classes[index]) {
            // A class constant whose name can't be resolved is dropped here, while name,
            // super_name and interfaces keep an empty string for it.
            if (auto const* text = pool_text(pool, *pool.classes[index])) {
                facts.class_names.push_back(*text);
            }
        }
        if (pool[index]) {
            facts.texts.push_back(*pool[index]);
        }
    }
    return facts;
}

Result<pyjson::Value> jar_inventory(fs::path const& jar_path) {
    auto jar = TRY(open_jar(jar_path));
    auto const& names = jar_entry_names(jar);
    pyjson::Array classes;
    std::vector<std::pair<std::string, std::uint64_t>> packages;
    std::set<std::string> sources;
    std::uint64_t methods = 0;
    for (std::size_t index = 0; index < names.size(); ++index) {
        auto const& entry = names[index];
        if (!entry.ends_with(".class")) {
            continue;
        }
        auto bytes = TRY(read_jar_entry_at(jar, index));
        auto parsed = parse_class_file(bytes);
        if (!parsed) {
            return fail("{}: {}", entry, parsed.error());
        }
        auto source = source_name(entry, parsed->source_file);
        // The source is joined to the entry's folder, so a separator in it would lead elsewhere:
        // ../x.java from p/Bad.class would name p/../x.java.
        if (source.find('/') != std::string::npos || source.find('\\') != std::string::npos || source == ".") {
            return fail("Unsafe SourceFile attribute in {}", entry);
        }
        auto slash = entry.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : entry.substr(0, slash);
        std::string expected = folder == "." ? source : folder + "/" + source;
        // Searching a vector keeps the folders in the order of their first class, and the stable
        // sort below preserves that order among equal counts.
        auto known = std::find_if(packages.begin(), packages.end(), [&](auto const& p) { return p.first == folder; });
        if (known == packages.end()) {
            packages.emplace_back(folder, 1);
        } else {
            ++known->second;
        }
        // Classes compiled from one file give the same path; the set lists it once, and sorted.
        sources.insert(expected);
        classes.push_back(pyjson::Value::object({
            {"class", pyjson::Value::string(entry)},
            {"source", pyjson::Value::string(expected)},
            {"bytecode_bytes", pyjson::Value::integer(std::to_string(jar.entry_size(index)))},
            {"methods", pyjson::Value::integer(std::to_string(parsed->methods))},
        }));
        methods += parsed->methods;
    }
    std::stable_sort(packages.begin(), packages.end(), [](auto const& a, auto const& b) { return a.second > b.second; });
    pyjson::Object package_counts;
    for (auto& [folder, count] : packages) {
        package_counts.emplace_back(std::move(folder), pyjson::Value::integer(std::to_string(count)));
    }
    pyjson::Array source_list;
    for (auto const& source : sources) {
        source_list.push_back(pyjson::Value::string(source));
    }
    auto sha256 = TRY(hash_file(jar_path, "sha256"));
    // Counted before classes is moved into the result.
    auto class_count = classes.size();
    return pyjson::Value::object({
        {"jar_sha256", pyjson::Value::string(std::move(sha256))},
        {"class_count", pyjson::Value::integer(std::to_string(class_count))},
        {"expected_source_files", pyjson::Value::array(std::move(source_list))},
        {"method_count", pyjson::Value::integer(std::to_string(methods))},
        {"packages", pyjson::Value::object(std::move(package_counts))},
        {"classes", pyjson::Value::array(std::move(classes))},
    });
}

}  // namespace varneth::prepare
