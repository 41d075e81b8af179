// Sections of this file:
//   1. The cache and the outer check.
//   2. Value types, heap types and subtyping.
//   3. The byte reader.
//   4. The module walk: sections, imports, exports and dylink.0.
//   5. Function bodies and constant expressions: one pass over the instructions with
//      an operand stack and a control stack, no intermediate form.
//
// The validator accepts the core language with these proposals: mutable globals,
// saturating conversions, sign extension, reference types, multi-value, bulk memory,
// fixed-width and relaxed SIMD, threads, tail calls, multiple memories, exception
// handling (try_table; the legacy try/catch/rethrow/delegate encoding is refused),
// 64-bit memories and tables, extended constants, typed function references, garbage
// collection, wide arithmetic and compact imports. Component binaries are refused.
// Concrete heap types match by index and by declared supertypes.
#include "mod_package/files/wasm_check.hpp"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/digest.hpp"
#include "base/text.hpp"

namespace varneth::mod_package::files {

// ---- 1. The cache and the outer check -------------------------------------------

namespace {

struct PassedDigests {
    std::mutex mutex;
    std::unordered_set<std::string> digests;
};

PassedDigests& passed_digests() {
    static PassedDigests s_passed;
    return s_passed;
}

std::atomic<std::uint64_t> s_validations{0};

}  // namespace

std::string wasm_sha512_hex(std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha512, bytes); }

WasmCheck check_mod_wasm_cached(std::string_view expected_sha512, std::string_view module) {
    if (module.size() > k_mod_wasm_size_limit) {
        return WasmCheck::TooLarge;
    }
    if (module.size() < 4 || std::memcmp(module.data(), "\0asm", 4) != 0) {
        return WasmCheck::NotWasm;
    }
    std::string digest = wasm_sha512_hex(module);
    if (digest != expected_sha512) {
        return WasmCheck::DigestMismatch;
    }
    auto& passed = passed_digests();
    {
        std::lock_guard lock(passed.mutex);
        if (passed.digests.contains(digest)) {
            return WasmCheck::Passed;
        }
    }
    s_validations.fetch_add(1, std::memory_order_relaxed);
    if (auto check = validate_mod_wasm(module); check != WasmCheck::Passed) {
        return check;
    }
    std::lock_guard lock(passed.mutex);
    passed.digests.insert(std::move(digest));
    return WasmCheck::Passed;
}

std::uint64_t wasm_validation_count() { return s_validations.load(std::memory_order_relaxed); }

namespace {

// Thrown inside the validator only; `validate_mod_wasm` turns it into code 4.
struct Invalid {};

[[noreturn]] void invalid() { throw Invalid{}; }

void require(bool condition) {
    if (!condition) {
        invalid();
    }
}

// ---- 2. Value types, heap types and subtyping -----------------------------------

enum class Kind : std::uint8_t { I32, I64, F32, F64, V128, Ref, I8, I16, Bot };

// Abstract heap types by their one-byte encodings read as signed 7-bit numbers;
// concrete ones are type indices (0 and up).
enum : std::int32_t {
    h_noexn = -12,
    h_nofunc = -13,
    h_noextern = -14,
    h_none = -15,
    h_func = -16,
    h_extern = -17,
    h_any = -18,
    h_eq = -19,
    h_i31 = -20,
    h_struct = -21,
    h_array = -22,
    h_exn = -23,
};

struct ValType {
    Kind kind = Kind::Bot;
    bool nullable = false;
    std::int32_t heap = 0;

    bool operator==(ValType const&) const = default;
};

constexpr ValType t_i32{Kind::I32};
constexpr ValType t_i64{Kind::I64};
constexpr ValType t_f32{Kind::F32};
constexpr ValType t_f64{Kind::F64};
constexpr ValType t_v128{Kind::V128};
constexpr ValType t_bot{Kind::Bot};

constexpr ValType ref(std::int32_t heap, bool nullable) { return {Kind::Ref, nullable, heap}; }

bool is_num_or_vec(ValType t) { return t.kind <= Kind::V128; }
bool is_packed(ValType t) { return t.kind == Kind::I8 || t.kind == Kind::I16; }
ValType unpacked(ValType t) { return is_packed(t) ? t_i32 : t; }
bool defaultable(ValType t) { return t.kind != Kind::Ref || t.nullable; }

enum class Composite : std::uint8_t { Func, Struct, Array };

struct Field {
    ValType type;
    bool mutable_ = false;
};

struct SubType {
    Composite composite = Composite::Func;
    bool final = true;
    std::int64_t super = -1;
    std::vector<ValType> params;
    std::vector<ValType> results;
    std::vector<Field> fields;  // one field for an array
};

struct Limits {
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max;
};

struct TableType {
    ValType element;
    bool wide = false;  // 64-bit addresses
};

struct GlobalType {
    ValType type;
    bool mutable_ = false;
};

class Types {
public:
    std::vector<SubType> list;

    SubType const& at(std::uint64_t index) const {
        require(index < list.size());
        return list[index];
    }
    SubType const& func(std::uint64_t index) const {
        auto const& type = at(index);
        require(type.composite == Composite::Func);
        return type;
    }
    SubType const& struct_(std::uint64_t index) const {
        auto const& type = at(index);
        require(type.composite == Composite::Struct);
        return type;
    }
    SubType const& array(std::uint64_t index) const {
        auto const& type = at(index);
        require(type.composite == Composite::Array);
        return type;
    }

    std::int32_t top(std::int32_t heap) const {
        if (heap >= 0) {
            return list[heap].composite == Composite::Func ? h_func : h_any;
        }
        switch (heap) {
        case h_func:
        case h_nofunc:
            return h_func;
        case h_extern:
        case h_noextern:
            return h_extern;
        case h_exn:
        case h_noexn:
            return h_exn;
        default:
            return h_any;
        }
    }

    bool heap_sub(std::int32_t a, std::int32_t b) const {
        if (a == b) {
            return true;
        }
        if (b < 0) {
            switch (b) {
            case h_any:
                return top(a) == h_any;
            case h_eq:
                return a == h_i31 || a == h_struct || a == h_array || a == h_none ||
                       (a >= 0 && list[a].composite != Composite::Func);
            case h_struct:
                return a == h_none || (a >= 0 && list[a].composite == Composite::Struct);
            case h_array:
                return a == h_none || (a >= 0 && list[a].composite == Composite::Array);
            case h_i31:
                return a == h_none;
            case h_func:
                return top(a) == h_func;
            case h_extern:
                return a == h_noextern;
            case h_exn:
                return a == h_noexn;
            default:
                return false;
            }
        }
        if (a == h_none) {
            return list[b].composite != Composite::Func;
        }
        if (a == h_nofunc) {
            return list[b].composite == Composite::Func;
        }
        if (a < 0) {
            return false;
        }
        for (std::int64_t at = list[a].super; at >= 0; at = list[at].super) {
            if (at == b) {
                return true;
            }
        }
        return false;
    }

    bool sub(ValType a, ValType b) const {
        if (a.kind == Kind::Bot) {
            return true;
        }
        if (a.kind != b.kind) {
            return false;
        }
        if (a.kind != Kind::Ref) {
            return true;
        }
        if (a.nullable && !b.nullable) {
            return false;
        }
        return heap_sub(a.heap, b.heap);
    }

    bool field_sub(Field a, Field b) const {
        if (a.mutable_ != b.mutable_) {
            return false;
        }
        return a.mutable_ ? a.type == b.type : sub(a.type, b.type);
    }

    // The rule for a declared supertype: same kind, not final, and matching parts.
    void check_super(SubType const& type, SubType const& super) const {
        require(!super.final && type.composite == super.composite);
        if (type.composite == Composite::Func) {
            require(type.params.size() == super.params.size() && type.results.size() == super.results.size());
            for (std::size_t i = 0; i < type.params.size(); ++i) {
                require(sub(super.params[i], type.params[i]));
            }
            for (std::size_t i = 0; i < type.results.size(); ++i) {
                require(sub(type.results[i], super.results[i]));
            }
            return;
        }
        require(type.fields.size() >= super.fields.size());
        if (type.composite == Composite::Array) {
            require(type.fields.size() == super.fields.size());
        }
        for (std::size_t i = 0; i < super.fields.size(); ++i) {
            require(field_sub(type.fields[i], super.fields[i]));
        }
    }
};

// ---- 3. The byte reader ------------------------------------------------------------

class Reader {
public:
    Reader(char const* begin, char const* end) : m_at(reinterpret_cast<std::uint8_t const*>(begin)),
                                                 m_end(reinterpret_cast<std::uint8_t const*>(end)) {}

    bool done() const { return m_at == m_end; }
    std::size_t left() const { return static_cast<std::size_t>(m_end - m_at); }
    char const* position() const { return reinterpret_cast<char const*>(m_at); }

    std::uint8_t byte() {
        require(m_at < m_end);
        return *m_at++;
    }
    std::uint8_t peek() const {
        require(m_at < m_end);
        return *m_at;
    }
    void skip(std::size_t count) {
        require(count <= left());
        m_at += count;
    }

    std::uint64_t unsigned_(unsigned bits) {
        std::uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            std::uint8_t b = byte();
            require(shift < bits);
            if (bits - shift < 7) {
                // The last byte may only carry the bits that fit.
                require((b & 0x7F) >> (bits - shift) == 0);
            }
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return value;
            }
        }
    }

    std::int64_t signed_(unsigned bits) {
        std::int64_t value = 0;
        unsigned shift = 0;
        std::uint8_t b = 0;
        do {
            b = byte();
            require(shift < bits);
            if (bits - shift < 7) {
                // The unused high bits must repeat the sign bit.
                int used = static_cast<int>(bits - shift);
                std::uint8_t rest = static_cast<std::uint8_t>((b & 0x7F) >> (used - 1));
                require(rest == 0 || rest == (0x7F >> (used - 1)));
            }
            value |= static_cast<std::int64_t>(static_cast<std::uint64_t>(b & 0x7F) << shift);
            shift += 7;
        } while (b & 0x80);
        if (shift < 64 && (b & 0x40)) {
            value |= static_cast<std::int64_t>(~std::uint64_t{0} << shift);
        }
        return value;
    }

    std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned_(32)); }
    std::uint64_t u64() { return unsigned_(64); }

    std::string_view name() {
        std::uint32_t size = u32();
        require(size <= left());
        std::string_view text(position(), size);
        m_at += size;
        require(base::is_valid_utf8(text));
        return text;
    }

private:
    std::uint8_t const* m_at;
    std::uint8_t const* m_end;
};

// ---- 4. The module walk ------------------------------------------------------------

struct Module {
    Types types;
    std::vector<std::uint32_t> functions;  // type index of every function
    std::size_t imported_functions = 0;
    std::vector<TableType> tables;
    std::vector<bool> memories;  // true for 64-bit addresses
    std::vector<std::uint32_t> tags;
    std::vector<GlobalType> globals;
    std::size_t imported_globals = 0;
    std::vector<ValType> elements;
    std::optional<std::uint32_t> data_count;
    std::set<std::uint32_t> declared_functions;  // ref.func targets outside code
    bool in_code = false;
};

class Validator;

class ModuleWalk {
public:
    explicit ModuleWalk(std::string_view bytes) : m_reader(bytes.data(), bytes.data() + bytes.size()) {}
    void run();
    bool passed() const { return m_saw_dylink && m_exports_in && m_exports_hook && m_exports_layout; }

    ValType value_type(Reader& reader, std::size_t type_limit);
    std::int32_t heap_type(Reader& reader, std::size_t type_limit);
    ValType reference_type(Reader& reader);
    Module& module() { return m_module; }

private:
    void type_section(Reader& reader);
    void import_section(Reader& reader);
    void import_entry(Reader& reader, std::string_view module_name, std::string_view field);
    void skip_import_type(Reader& reader);
    void function_section(Reader& reader);
    void table_section(Reader& reader);
    void memory_section(Reader& reader);
    void tag_section(Reader& reader);
    void global_section(Reader& reader);
    void export_section(Reader& reader);
    void start_section(Reader& reader);
    void element_section(Reader& reader);
    void code_section(Reader& reader);
    void data_section(Reader& reader);
    void custom_section(Reader& reader);
    void dylink_section(Reader& reader);

    Limits limits(Reader& reader, std::uint8_t flags, bool wide, std::uint64_t ceiling);
    TableType table_type(Reader& reader);
    bool memory_type(Reader& reader);
    GlobalType global_type(Reader& reader);
    std::uint32_t tag_type(Reader& reader);
    void const_expr(Reader& reader, ValType expected);

    Reader m_reader;
    Module m_module;
    std::size_t m_declared_functions = 0;
    bool m_saw_dylink = false;
    bool m_exports_in = false;
    bool m_exports_hook = false;
    bool m_exports_layout = false;
};

std::int32_t ModuleWalk::heap_type(Reader& reader, std::size_t type_limit) {
    std::int64_t value = reader.signed_(33);
    if (value >= 0) {
        require(static_cast<std::uint64_t>(value) < type_limit);
        return static_cast<std::int32_t>(value);
    }
    require(value >= h_exn && value <= h_noexn);
    return static_cast<std::int32_t>(value);
}

ValType ModuleWalk::value_type(Reader& reader, std::size_t type_limit) {
    std::uint8_t b = reader.peek();
    switch (b) {
    case 0x7F:
        reader.byte();
        return t_i32;
    case 0x7E:
        reader.byte();
        return t_i64;
    case 0x7D:
        reader.byte();
        return t_f32;
    case 0x7C:
        reader.byte();
        return t_f64;
    case 0x7B:
        reader.byte();
        return t_v128;
    case 0x64:
        reader.byte();
        return ref(heap_type(reader, type_limit), false);
    case 0x63:
        reader.byte();
        return ref(heap_type(reader, type_limit), true);
    default:
        if ((b >= 0x69 && b <= 0x74)) {
            return ref(heap_type(reader, type_limit), true);
        }
        invalid();
    }
}

ValType ModuleWalk::reference_type(Reader& reader) {
    ValType type = value_type(reader, m_module.types.list.size());
    require(type.kind == Kind::Ref);
    return type;
}

void ModuleWalk::type_section(Reader& reader) {
    auto& types = m_module.types;
    std::uint32_t groups = reader.u32();
    for (std::uint32_t g = 0; g < groups; ++g) {
        std::uint32_t count = 1;
        if (reader.peek() == 0x4E) {
            reader.byte();
            count = reader.u32();
        }
        std::size_t group_start = types.list.size();
        // Every type takes bytes, so a small module cannot make a large table.
        require(count <= reader.left() && group_start + count <= 1'000'000);
        std::size_t group_end = group_start + count;
        // Reserve the group so references inside it resolve while it is read.
        types.list.resize(group_end);
        for (std::size_t index = group_start; index < group_end; ++index) {
            SubType type;
            std::uint8_t form = reader.byte();
            if (form == 0x50 || form == 0x4F) {
                type.final = form == 0x4F;
                std::uint32_t supers = reader.u32();
                require(supers <= 1);
                if (supers == 1) {
                    std::uint32_t super = reader.u32();
                    require(super < index);
                    type.super = super;
                }
                form = reader.byte();
            }
            if (form == 0x60) {
                type.composite = Composite::Func;
                std::uint32_t params = reader.u32();
                require(params <= reader.left());
                for (std::uint32_t i = 0; i < params; ++i) {
                    type.params.push_back(value_type(reader, group_end));
                }
                std::uint32_t results = reader.u32();
                require(results <= reader.left());
                for (std::uint32_t i = 0; i < results; ++i) {
                    type.results.push_back(value_type(reader, group_end));
                }
            } else if (form == 0x5F || form == 0x5E) {
                type.composite = form == 0x5F ? Composite::Struct : Composite::Array;
                std::uint32_t fields = form == 0x5F ? reader.u32() : 1;
                require(fields <= reader.left());
                for (std::uint32_t i = 0; i < fields; ++i) {
                    Field field;
                    std::uint8_t b = reader.peek();
                    if (b == 0x78 || b == 0x77) {
                        reader.byte();
                        field.type = ValType{b == 0x78 ? Kind::I8 : Kind::I16};
                    } else {
                        field.type = value_type(reader, group_end);
                    }
                    std::uint8_t mutability = reader.byte();
                    require(mutability <= 1);
                    field.mutable_ = mutability == 1;
                    type.fields.push_back(field);
                }
            } else {
                invalid();
            }
            types.list[index] = std::move(type);
        }
        for (std::size_t index = group_start; index < group_end; ++index) {
            auto const& type = types.list[index];
            if (type.super >= 0) {
                types.check_super(type, types.list[type.super]);
            }
        }
    }
}

Limits ModuleWalk::limits(Reader& reader, std::uint8_t flags, bool wide, std::uint64_t ceiling) {
    Limits result;
    result.min = wide ? reader.u64() : reader.u32();
    if (flags & 0x01) {
        result.max = wide ? reader.u64() : reader.u32();
        require(result.min <= *result.max && *result.max <= ceiling);
    }
    require(result.min <= ceiling);
    return result;
}

TableType ModuleWalk::table_type(Reader& reader) {
    TableType table;
    table.element = reference_type(reader);
    std::uint8_t flags = reader.byte();
    // 0x02 would be a shared table, 0x08 a custom page size: neither is accepted.
    require((flags & ~0x05) == 0);
    table.wide = flags & 0x04;
    limits(reader, flags, table.wide, table.wide ? ~std::uint64_t{0} : 0xFFFF'FFFFull);
    return table;
}

bool ModuleWalk::memory_type(Reader& reader) {
    std::uint8_t flags = reader.byte();
    require((flags & ~0x07) == 0);
    bool shared = flags & 0x02;
    bool wide = flags & 0x04;
    auto result = limits(reader, flags, wide, wide ? (1ull << 48) : 65536);
    require(!shared || result.max);
    return wide;
}

GlobalType ModuleWalk::global_type(Reader& reader) {
    GlobalType global;
    global.type = value_type(reader, m_module.types.list.size());
    std::uint8_t mutability = reader.byte();
    require(mutability <= 1);
    global.mutable_ = mutability == 1;
    return global;
}

std::uint32_t ModuleWalk::tag_type(Reader& reader) {
    require(reader.byte() == 0x00);
    std::uint32_t index = reader.u32();
    require(m_module.types.func(index).results.empty());
    return index;
}

void ModuleWalk::import_entry(Reader& reader, std::string_view module_name, std::string_view field) {
    std::uint8_t kind = reader.byte();
    bool allowed = false;
    auto& module = m_module;
    switch (kind) {
    case 0x00: {
        std::uint32_t index = reader.u32();
        module.types.func(index);
        module.functions.push_back(index);
        ++module.imported_functions;
        allowed = module_name == "env" ||
                  (module_name == "varneth" &&
                   (field == "host" || field == "host_reply" ||
                    (field.find("::") != std::string_view::npos && field.find('#') != std::string_view::npos)));
        break;
    }
    case 0x01:
        module.tables.push_back(table_type(reader));
        allowed = module_name == "env" && field == "__indirect_function_table";
        break;
    case 0x02:
        module.memories.push_back(memory_type(reader));
        allowed = module_name == "env" && field == "memory";
        break;
    case 0x03: {
        module.globals.push_back(global_type(reader));
        ++module.imported_globals;
        allowed = (module_name == "env" &&
                   (field == "__memory_base" || field == "__table_base" || field == "__stack_pointer")) ||
                  module_name == "GOT.mem" || module_name == "GOT.func";
        break;
    }
    case 0x04:
        module.tags.push_back(tag_type(reader));
        break;
    default:
        invalid();
    }
    require(allowed);
}

void ModuleWalk::skip_import_type(Reader& reader) {
    switch (reader.byte()) {
    case 0x00:
        m_module.types.func(reader.u32());
        return;
    case 0x01:
        table_type(reader);
        return;
    case 0x02:
        memory_type(reader);
        return;
    case 0x03:
        global_type(reader);
        return;
    case 0x04:
        tag_type(reader);
        return;
    default:
        invalid();
    }
}

void ModuleWalk::import_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view module_name = reader.name();
        std::string_view field = reader.name();
        if (field.empty() && !reader.done() && (reader.peek() == 0x7F || reader.peek() == 0x7E)) {
            // The compact forms: many fields of one module, each with its own type
            // (0x7F) or all of one type (0x7E).
            if (reader.byte() == 0x7F) {
                std::uint32_t fields = reader.u32();
                for (std::uint32_t f = 0; f < fields; ++f) {
                    std::string_view name = reader.name();
                    import_entry(reader, module_name, name);
                }
            } else {
                // The shared type is read again for every name.
                Reader type_start = reader;
                skip_import_type(reader);
                std::uint32_t fields = reader.u32();
                for (std::uint32_t f = 0; f < fields; ++f) {
                    std::string_view name = reader.name();
                    Reader type_again = type_start;
                    import_entry(type_again, module_name, name);
                }
            }
            continue;
        }
        import_entry(reader, module_name, field);
    }
}

void ModuleWalk::function_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    require(count <= reader.left());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = reader.u32();
        m_module.types.func(index);
        m_module.functions.push_back(index);
    }
    m_declared_functions = count;
}

void ModuleWalk::table_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reader.peek() == 0x40) {
            reader.byte();
            require(reader.byte() == 0x00);
            TableType table = table_type(reader);
            const_expr(reader, table.element);
            m_module.tables.push_back(table);
        } else {
            TableType table = table_type(reader);
            require(defaultable(table.element));
            m_module.tables.push_back(table);
        }
    }
}

void ModuleWalk::memory_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        m_module.memories.push_back(memory_type(reader));
    }
}

void ModuleWalk::tag_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        m_module.tags.push_back(tag_type(reader));
    }
}

void ModuleWalk::global_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        GlobalType global = global_type(reader);
        const_expr(reader, global.type);
        m_module.globals.push_back(global);
    }
}

void ModuleWalk::export_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    std::set<std::string_view> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name = reader.name();
        require(names.insert(name).second);
        std::uint8_t kind = reader.byte();
        std::uint32_t index = reader.u32();
        switch (kind) {
        case 0x00:
            require(index < m_module.functions.size());
            m_module.declared_functions.insert(index);
            m_exports_in |= name == "varneth_in";
            m_exports_hook |= name == "varneth_hook";
            m_exports_layout |= name == "varneth_layout";
            break;
        case 0x01:
            require(index < m_module.tables.size());
            break;
        case 0x02:
            require(index < m_module.memories.size());
            break;
        case 0x03:
            require(index < m_module.globals.size());
            break;
        case 0x04:
            require(index < m_module.tags.size());
            break;
        default:
            invalid();
        }
    }
}

void ModuleWalk::start_section(Reader& reader) {
    std::uint32_t index = reader.u32();
    require(index < m_module.functions.size());
    auto const& type = m_module.types.func(m_module.functions[index]);
    require(type.params.empty() && type.results.empty());
}

void ModuleWalk::element_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flags = reader.u32();
        require(flags <= 7);
        bool passive_or_declarative = flags & 0x01;
        bool explicit_table = flags & 0x02;
        bool expressions = flags & 0x04;
        std::optional<std::uint32_t> table;
        if (!passive_or_declarative) {
            table = explicit_table ? reader.u32() : 0;
            require(*table < m_module.tables.size());
            const_expr(reader, m_module.tables[*table].wide ? t_i64 : t_i32);
        }
        ValType element = ref(h_func, true);
        if (passive_or_declarative || explicit_table) {
            if (expressions) {
                element = reference_type(reader);
            } else {
                require(reader.byte() == 0x00);
            }
        }
        if (!expressions) {
            element = ref(h_func, false);
        }
        std::uint32_t items = reader.u32();
        require(items <= reader.left());
        for (std::uint32_t item = 0; item < items; ++item) {
            if (expressions) {
                const_expr(reader, element);
            } else {
                std::uint32_t index = reader.u32();
                require(index < m_module.functions.size());
                m_module.declared_functions.insert(index);
            }
        }
        if (table) {
            require(m_module.types.sub(element, m_module.tables[*table].element));
        }
        m_module.elements.push_back(element);
    }
}

void ModuleWalk::data_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    require(!m_module.data_count || *m_module.data_count == count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flags = reader.u32();
        require(flags <= 2);
        if (flags != 1) {
            std::uint32_t memory = flags == 2 ? reader.u32() : 0;
            require(memory < m_module.memories.size());
            const_expr(reader, m_module.memories[memory] ? t_i64 : t_i32);
        }
        std::uint32_t size = reader.u32();
        reader.skip(size);
    }
}

void ModuleWalk::dylink_section(Reader& reader) {
    require(!m_saw_dylink);
    m_saw_dylink = true;
    int memory_info = 0;
    while (!reader.done()) {
        std::uint8_t id = reader.byte();
        std::uint32_t size = reader.u32();
        require(size <= reader.left());
        Reader part(reader.position(), reader.position() + size);
        reader.skip(size);
        switch (id) {
        case 1:  // memory information: sizes and alignments of memory and table
            ++memory_info;
            for (int i = 0; i < 4; ++i) {
                part.u32();
            }
            break;
        case 2:    // needed libraries
        case 5: {  // runtime paths
            std::uint32_t count = part.u32();
            for (std::uint32_t i = 0; i < count; ++i) {
                part.name();
            }
            break;
        }
        case 3: {  // export information
            std::uint32_t count = part.u32();
            for (std::uint32_t i = 0; i < count; ++i) {
                part.name();
                part.u32();
            }
            break;
        }
        case 4: {  // import information
            std::uint32_t count = part.u32();
            for (std::uint32_t i = 0; i < count; ++i) {
                part.name();
                part.name();
                part.u32();
            }
            break;
        }
        default:
            part.skip(part.left());
            break;
        }
        require(part.done());
    }
    require(memory_info == 1);
}

void ModuleWalk::custom_section(Reader& reader) {
    std::string_view name = reader.name();
    if (name == "dylink.0") {
        dylink_section(reader);
    }
    reader.skip(reader.left());
}

}  // namespace

// ---- 5. Function bodies and constant expressions ----------------------------------

namespace {

using Types_ = std::span<ValType const>;

// A block's parameters and results without an allocation: a function type's lists, or
// one value type kept inline.
struct Signature {
    ValType const* params = nullptr;
    std::uint32_t param_count = 0;
    ValType const* results = nullptr;
    std::uint32_t result_count = 0;
    ValType single{};
    bool has_single = false;

    static Signature of(SubType const& type) {
        return {type.params.data(), static_cast<std::uint32_t>(type.params.size()), type.results.data(),
                static_cast<std::uint32_t>(type.results.size())};
    }
    Types_ param_types() const { return {params, param_count}; }
    Types_ result_types() const { return has_single ? Types_(&single, 1) : Types_(results, result_count); }
};

struct Frame {
    std::uint8_t opcode;  // block, loop, if, else, try_table, or 0 for the function
    Signature signature;
    std::size_t height;
    std::size_t init_height;
    bool unreachable = false;

    Types_ params() const { return signature.param_types(); }
    Types_ results() const { return signature.result_types(); }
    Types_ labels() const { return opcode == 0x03 ? params() : results(); }
};

class Validator {
public:
    Validator(ModuleWalk& walk, Module& module) : m_walk(walk), m_module(module), m_types(module.types) {}

    // A function body: locals, then instructions up to the final end.
    void function(Reader& reader, SubType const& type);
    // A constant expression of the given type, in the module's sections.
    void constant(Reader& reader, ValType expected);

private:
    void instructions(Reader& reader);
    void instruction(Reader& reader, std::uint8_t opcode);
    void prefixed_fc(Reader& reader);
    void prefixed_fd(Reader& reader);
    void prefixed_fe(Reader& reader);
    void prefixed_fb(Reader& reader);

    void push(ValType t) { m_stack.push_back(t); }
    void push(Types_ types) { m_stack.insert(m_stack.end(), types.begin(), types.end()); }
    void push(std::initializer_list<ValType> types) { push(Types_(types.begin(), types.size())); }
    ValType pop() {
        Frame const& frame = m_frames.back();
        if (m_stack.size() == frame.height) {
            require(frame.unreachable);
            return t_bot;
        }
        ValType t = m_stack.back();
        m_stack.pop_back();
        return t;
    }
    ValType pop(ValType expected) {
        ValType actual = pop();
        if (actual == expected) {
            return actual;
        }
        require(m_types.sub(actual, expected));
        return actual.kind == Kind::Bot ? expected : actual;
    }
    void pop(std::initializer_list<ValType> types) { pop(Types_(types.begin(), types.size())); }
    void pop(Types_ types) {
        for (auto it = types.rbegin(); it != types.rend(); ++it) {
            pop(*it);
        }
    }
    // Pops any reference; Bot in unreachable code.
    ValType pop_ref() {
        ValType t = pop();
        require(t.kind == Kind::Ref || t.kind == Kind::Bot);
        return t;
    }
    void pop_push_check(Types_ types) {
        pop(types);
        push(types);
    }
    void unreachable() {
        m_stack.resize(m_frames.back().height);
        m_frames.back().unreachable = true;
    }

    void push_frame(std::uint8_t opcode, Signature signature) {
        m_frames.push_back(Frame{opcode, signature, m_stack.size(), m_inits.size()});
    }
    Frame pop_frame() {
        require(!m_frames.empty());
        Frame& frame = m_frames.back();
        pop(frame.results());
        require(m_stack.size() == frame.height);
        for (std::size_t i = frame.init_height; i < m_inits.size(); ++i) {
            m_local_ready[m_inits[i]] = false;
        }
        m_inits.resize(frame.init_height);
        Frame done = std::move(frame);
        m_frames.pop_back();
        return done;
    }
    Frame const& label(std::uint32_t depth) const {
        require(depth < m_frames.size());
        return m_frames[m_frames.size() - 1 - depth];
    }

    Signature block_type(Reader& reader);
    std::uint32_t memory_argument(Reader& reader, unsigned natural, bool exact = false);
    ValType address(std::uint32_t memory) const { return m_module.memories[memory] ? t_i64 : t_i32; }
    void load(Reader& reader, unsigned natural, ValType result) {
        auto memory = memory_argument(reader, natural);
        pop(address(memory));
        push(result);
    }
    void store(Reader& reader, unsigned natural, ValType value) {
        auto memory = memory_argument(reader, natural);
        pop(value);
        pop(address(memory));
    }
    void unary(ValType in, ValType out) {
        pop(in);
        push(out);
    }
    void binary(ValType in, ValType out) {
        pop(in);
        pop(in);
        push(out);
    }
    std::uint32_t function_index(Reader& reader) {
        std::uint32_t index = reader.u32();
        require(index < m_module.functions.size());
        return index;
    }
    TableType const& table(std::uint32_t index) const {
        require(index < m_module.tables.size());
        return m_module.tables[index];
    }
    std::uint32_t memory(Reader& reader) {
        std::uint32_t index = reader.u32();
        require(index < m_module.memories.size());
        return index;
    }
    void data_index(Reader& reader) {
        require(m_module.data_count.has_value());
        require(reader.u32() < *m_module.data_count);
    }
    ValType element_segment(Reader& reader) {
        std::uint32_t index = reader.u32();
        require(index < m_module.elements.size());
        return m_module.elements[index];
    }
    void call(SubType const& type) {
        pop(type.params);
        push(type.results);
    }
    void return_call(SubType const& type) {
        auto own = m_frames.front().results();
        require(type.results.size() == own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            require(m_types.sub(type.results[i], own[i]));
        }
        pop(type.params);
        unreachable();
    }
    void const_only(bool allowed) { require(!m_constant || allowed); }
    ValType heap_ref(Reader& reader, bool nullable) {
        return ref(m_walk.heap_type(reader, m_types.list.size()), nullable);
    }
    void branch_with_last(std::uint32_t depth, ValType last_at_most);

    ModuleWalk& m_walk;
    Module& m_module;
    Types const& m_types;
    std::vector<ValType> m_stack;
    std::vector<Frame> m_frames;
    std::vector<ValType> m_locals;
    std::vector<std::uint8_t> m_local_ready;
    std::vector<std::uint32_t> m_inits;
    bool m_constant = false;
    std::size_t m_constant_globals = 0;
};

Signature Validator::block_type(Reader& reader) {
    std::uint8_t b = reader.peek();
    if (b == 0x40) {
        reader.byte();
        return {};
    }
    if ((b & 0x40) || b == 0x64 || b == 0x63) {
        // A one-byte negative number, or a reference type: one value type.
        Signature signature;
        signature.single = m_walk.value_type(reader, m_types.list.size());
        signature.has_single = true;
        return signature;
    }
    std::int64_t index = reader.signed_(33);
    require(index >= 0);
    return Signature::of(m_types.func(static_cast<std::uint64_t>(index)));
}

std::uint32_t Validator::memory_argument(Reader& reader, unsigned natural, bool exact) {
    std::uint32_t align = reader.u32();
    std::uint32_t memory = 0;
    if (align & 0x40) {
        align -= 0x40;
        memory = reader.u32();
    }
    require(align < 64);
    require(memory < m_module.memories.size());
    require(exact ? align == natural : align <= natural);
    std::uint64_t offset = reader.u64();
    require(m_module.memories[memory] || offset <= 0xFFFF'FFFFull);
    return memory;
}

void Validator::function(Reader& reader, SubType const& type) {
    m_locals = type.params;
    std::uint32_t groups = reader.u32();
    std::uint64_t total = m_locals.size();
    for (std::uint32_t g = 0; g < groups; ++g) {
        std::uint32_t count = reader.u32();
        total += count;
        require(total <= 50'000);
        ValType t = m_walk.value_type(reader, m_types.list.size());
        m_locals.insert(m_locals.end(), count, t);
    }
    m_local_ready.assign(m_locals.size(), true);
    for (std::size_t i = type.params.size(); i < m_locals.size(); ++i) {
        m_local_ready[i] = defaultable(m_locals[i]);
    }
    m_stack.clear();
    m_frames.clear();
    m_inits.clear();
    m_constant = false;
    Signature signature;
    signature.results = type.results.data();
    signature.result_count = static_cast<std::uint32_t>(type.results.size());
    push_frame(0, signature);
    instructions(reader);
    require(reader.done());
}

void Validator::constant(Reader& reader, ValType expected) {
    m_locals.clear();
    m_local_ready.clear();
    m_stack.clear();
    m_frames.clear();
    m_inits.clear();
    m_constant = true;
    m_constant_globals = m_module.globals.size();
    Signature signature;
    signature.single = expected;
    signature.has_single = true;
    push_frame(0, signature);
    instructions(reader);
}

void Validator::instructions(Reader& reader) {
    while (!m_frames.empty()) {
        instruction(reader, reader.byte());
    }
}

void Validator::branch_with_last(std::uint32_t depth, ValType last_at_most) {
    auto types = label(depth).labels();
    require(!types.empty());
    require(m_types.sub(last_at_most, types.back()));
    pop_push_check(types.first(types.size() - 1));
}

void Validator::instruction(Reader& reader, std::uint8_t opcode) {
    switch (opcode) {
    case 0x00:  // unreachable
        const_only(false);
        unreachable();
        return;
    case 0x01:  // nop
        const_only(false);
        return;
    case 0x02:    // block
    case 0x03: {  // loop
        const_only(false);
        Signature signature = block_type(reader);
        pop(signature.param_types());
        push_frame(opcode, signature);
        push(signature.param_types());
        return;
    }
    case 0x04: {  // if
        const_only(false);
        Signature signature = block_type(reader);
        pop(t_i32);
        pop(signature.param_types());
        push_frame(opcode, signature);
        push(signature.param_types());
        return;
    }
    case 0x05: {  // else
        const_only(false);
        require(m_frames.size() > 1 && m_frames.back().opcode == 0x04);
        Frame frame = pop_frame();
        push_frame(0x05, frame.signature);
        push(frame.params());
        return;
    }
    case 0x0B: {  // end
        Frame frame = pop_frame();
        if (frame.opcode == 0x04) {
            // An if without else passes its parameters through as results.
            auto params = frame.params();
            auto results = frame.results();
            require(params.size() == results.size());
            for (std::size_t i = 0; i < params.size(); ++i) {
                require(m_types.sub(params[i], results[i]));
            }
        }
        if (!m_frames.empty()) {
            push(frame.results());
        }
        return;
    }
    case 0x08: {  // throw
        const_only(false);
        std::uint32_t tag = reader.u32();
        require(tag < m_module.tags.size());
        pop(m_types.func(m_module.tags[tag]).params);
        unreachable();
        return;
    }
    case 0x0A:  // throw_ref
        const_only(false);
        pop(ref(h_exn, true));
        unreachable();
        return;
    case 0x0C: {  // br
        const_only(false);
        pop(label(reader.u32()).labels());
        unreachable();
        return;
    }
    case 0x0D: {  // br_if
        const_only(false);
        auto types = label(reader.u32()).labels();
        pop(t_i32);
        pop_push_check(types);
        return;
    }
    case 0x0E: {  // br_table
        const_only(false);
        std::uint32_t count = reader.u32();
        require(count <= reader.left());
        pop(t_i32);
        std::optional<std::size_t> arity;
        for (std::uint32_t i = 0; i <= count; ++i) {
            auto types = label(reader.u32()).labels();
            require(!arity || *arity == types.size());
            arity = types.size();
            pop_push_check(types);
        }
        unreachable();
        return;
    }
    case 0x0F:  // return
        const_only(false);
        pop(m_frames.front().results());
        unreachable();
        return;
    case 0x10:  // call
        const_only(false);
        call(m_types.func(m_module.functions[function_index(reader)]));
        return;
    case 0x11:    // call_indirect
    case 0x13: {  // return_call_indirect
        const_only(false);
        auto const& type = m_types.func(reader.u32());
        auto const& target = table(reader.u32());
        require(m_types.sub(target.element, ref(h_func, true)));
        pop(target.wide ? t_i64 : t_i32);
        opcode == 0x11 ? call(type) : return_call(type);
        return;
    }
    case 0x12:  // return_call
        const_only(false);
        return_call(m_types.func(m_module.functions[function_index(reader)]));
        return;
    case 0x14:    // call_ref
    case 0x15: {  // return_call_ref
        const_only(false);
        std::uint32_t index = reader.u32();
        auto const& type = m_types.func(index);
        pop(ref(static_cast<std::int32_t>(index), true));
        opcode == 0x14 ? call(type) : return_call(type);
        return;
    }
    case 0x1A:  // drop
        const_only(false);
        pop();
        return;
    case 0x1B: {  // select
        const_only(false);
        pop(t_i32);
        ValType a = pop();
        ValType b = pop();
        require(a.kind == Kind::Bot || is_num_or_vec(a));
        require(b.kind == Kind::Bot || is_num_or_vec(b));
        require(a.kind == Kind::Bot || b.kind == Kind::Bot || a == b);
        push(a.kind == Kind::Bot ? b : a);
        return;
    }
    case 0x1C: {  // select with a type
        const_only(false);
        require(reader.u32() == 1);
        ValType t = m_walk.value_type(reader, m_types.list.size());
        pop(t_i32);
        pop(t);
        pop(t);
        push(t);
        return;
    }
    case 0x1F: {  // try_table
        const_only(false);
        Signature signature = block_type(reader);
        std::uint32_t catches = reader.u32();
        require(catches <= reader.left());
        for (std::uint32_t i = 0; i < catches; ++i) {
            std::uint8_t kind = reader.byte();
            require(kind <= 3);
            std::vector<ValType> carried;
            if (kind <= 1) {
                std::uint32_t tag = reader.u32();
                require(tag < m_module.tags.size());
                carried = m_types.func(m_module.tags[tag]).params;
            }
            if (kind == 1 || kind == 3) {
                carried.push_back(ref(h_exn, false));
            }
            auto types = label(reader.u32()).labels();
            require(types.size() == carried.size());
            for (std::size_t t = 0; t < carried.size(); ++t) {
                require(m_types.sub(carried[t], types[t]));
            }
        }
        pop(signature.param_types());
        push_frame(opcode, signature);
        push(signature.param_types());
        return;
    }
    case 0x20: {  // local.get
        const_only(false);
        std::uint32_t index = reader.u32();
        require(index < m_locals.size() && m_local_ready[index]);
        push(m_locals[index]);
        return;
    }
    case 0x21:    // local.set
    case 0x22: {  // local.tee
        const_only(false);
        std::uint32_t index = reader.u32();
        require(index < m_locals.size());
        pop(m_locals[index]);
        if (!m_local_ready[index]) {
            m_local_ready[index] = true;
            m_inits.push_back(index);
        }
        if (opcode == 0x22) {
            push(m_locals[index]);
        }
        return;
    }
    case 0x23: {  // global.get
        std::uint32_t index = reader.u32();
        if (m_constant) {
            require(index < m_constant_globals && !m_module.globals[index].mutable_);
        }
        require(index < m_module.globals.size());
        push(m_module.globals[index].type);
        return;
    }
    case 0x24: {  // global.set
        const_only(false);
        std::uint32_t index = reader.u32();
        require(index < m_module.globals.size() && m_module.globals[index].mutable_);
        pop(m_module.globals[index].type);
        return;
    }
    case 0x25: {  // table.get
        const_only(false);
        auto const& target = table(reader.u32());
        pop(target.wide ? t_i64 : t_i32);
        push(target.element);
        return;
    }
    case 0x26: {  // table.set
        const_only(false);
        auto const& target = table(reader.u32());
        pop(target.element);
        pop(target.wide ? t_i64 : t_i32);
        return;
    }
    case 0x3F:    // memory.size
    case 0x40: {  // memory.grow
        const_only(false);
        ValType at = address(memory(reader));
        if (opcode == 0x40) {
            pop(at);
        }
        push(at);
        return;
    }
    case 0x41:
        reader.signed_(32);
        push(t_i32);
        return;
    case 0x42:
        reader.signed_(64);
        push(t_i64);
        return;
    case 0x43:
        reader.skip(4);
        push(t_f32);
        return;
    case 0x44:
        reader.skip(8);
        push(t_f64);
        return;
    case 0x6A:  // i32.add, sub, mul are allowed in constants
    case 0x6B:
    case 0x6C:
        binary(t_i32, t_i32);
        return;
    case 0x7C:  // i64.add, sub, mul likewise
    case 0x7D:
    case 0x7E:
        binary(t_i64, t_i64);
        return;
    case 0xD0:  // ref.null
        push(heap_ref(reader, true));
        return;
    case 0xD1:  // ref.is_null
        const_only(false);
        pop_ref();
        push(t_i32);
        return;
    case 0xD2: {  // ref.func
        std::uint32_t index = function_index(reader);
        if (m_constant) {
            m_module.declared_functions.insert(index);
        } else {
            require(m_module.declared_functions.contains(index));
        }
        push(ref(static_cast<std::int32_t>(m_module.functions[index]), false));
        return;
    }
    case 0xD3:  // ref.eq
        const_only(false);
        pop(ref(h_eq, true));
        pop(ref(h_eq, true));
        push(t_i32);
        return;
    case 0xD4: {  // ref.as_non_null
        const_only(false);
        ValType t = pop_ref();
        push(t.kind == Kind::Bot ? t : ref(t.heap, false));
        return;
    }
    case 0xD5: {  // br_on_null
        const_only(false);
        auto types = label(reader.u32()).labels();
        ValType t = pop_ref();
        pop_push_check(types);
        push(t.kind == Kind::Bot ? t : ref(t.heap, false));
        return;
    }
    case 0xD6: {  // br_on_non_null
        const_only(false);
        std::uint32_t depth = reader.u32();
        ValType t = pop_ref();
        branch_with_last(depth, t.kind == Kind::Bot ? t : ref(t.heap, false));
        return;
    }
    case 0xFB:
        prefixed_fb(reader);
        return;
    case 0xFC:
        prefixed_fc(reader);
        return;
    case 0xFD:
        prefixed_fd(reader);
        return;
    case 0xFE:
        const_only(false);
        prefixed_fe(reader);
        return;
    default:
        break;
    }

    // The plain numeric and memory instructions: none is allowed in a constant.
    const_only(false);
    if (opcode >= 0x28 && opcode <= 0x35) {
        static constexpr std::uint8_t natural[] = {2, 3, 2, 3, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2};
        static constexpr Kind result[] = {Kind::I32, Kind::I64, Kind::F32, Kind::F64, Kind::I32,
                                          Kind::I32, Kind::I32, Kind::I32, Kind::I64, Kind::I64,
                                          Kind::I64, Kind::I64, Kind::I64, Kind::I64};
        load(reader, natural[opcode - 0x28], ValType{result[opcode - 0x28]});
        return;
    }
    if (opcode >= 0x36 && opcode <= 0x3E) {
        static constexpr std::uint8_t natural[] = {2, 3, 2, 3, 0, 1, 0, 1, 2};
        static constexpr Kind value[] = {Kind::I32, Kind::I64, Kind::F32, Kind::F64, Kind::I32,
                                         Kind::I32, Kind::I64, Kind::I64, Kind::I64};
        store(reader, natural[opcode - 0x36], ValType{value[opcode - 0x36]});
        return;
    }
    if (opcode == 0x45) {
        unary(t_i32, t_i32);
    } else if (opcode >= 0x46 && opcode <= 0x4F) {
        binary(t_i32, t_i32);
    } else if (opcode == 0x50) {
        unary(t_i64, t_i32);
    } else if (opcode >= 0x51 && opcode <= 0x5A) {
        binary(t_i64, t_i32);
    } else if (opcode >= 0x5B && opcode <= 0x60) {
        binary(t_f32, t_i32);
    } else if (opcode >= 0x61 && opcode <= 0x66) {
        binary(t_f64, t_i32);
    } else if (opcode >= 0x67 && opcode <= 0x69) {
        unary(t_i32, t_i32);
    } else if (opcode >= 0x6A && opcode <= 0x78) {
        binary(t_i32, t_i32);
    } else if (opcode >= 0x79 && opcode <= 0x7B) {
        unary(t_i64, t_i64);
    } else if (opcode >= 0x7C && opcode <= 0x8A) {
        binary(t_i64, t_i64);
    } else if (opcode >= 0x8B && opcode <= 0x91) {
        unary(t_f32, t_f32);
    } else if (opcode >= 0x92 && opcode <= 0x98) {
        binary(t_f32, t_f32);
    } else if (opcode >= 0x99 && opcode <= 0x9F) {
        unary(t_f64, t_f64);
    } else if (opcode >= 0xA0 && opcode <= 0xA6) {
        binary(t_f64, t_f64);
    } else if (opcode >= 0xA7 && opcode <= 0xC4) {
        static constexpr std::pair<Kind, Kind> conversions[] = {
            {Kind::I64, Kind::I32}, {Kind::F32, Kind::I32}, {Kind::F32, Kind::I32}, {Kind::F64, Kind::I32},
            {Kind::F64, Kind::I32}, {Kind::I32, Kind::I64}, {Kind::I32, Kind::I64}, {Kind::F32, Kind::I64},
            {Kind::F32, Kind::I64}, {Kind::F64, Kind::I64}, {Kind::F64, Kind::I64}, {Kind::I32, Kind::F32},
            {Kind::I32, Kind::F32}, {Kind::I64, Kind::F32}, {Kind::I64, Kind::F32}, {Kind::F64, Kind::F32},
            {Kind::I32, Kind::F64}, {Kind::I32, Kind::F64}, {Kind::I64, Kind::F64}, {Kind::I64, Kind::F64},
            {Kind::F32, Kind::F64}, {Kind::F32, Kind::I32}, {Kind::F64, Kind::I64}, {Kind::I32, Kind::F32},
            {Kind::I64, Kind::F64}, {Kind::I32, Kind::I32}, {Kind::I32, Kind::I32}, {Kind::I64, Kind::I64},
            {Kind::I64, Kind::I64}, {Kind::I64, Kind::I64},
        };
        auto [in, out] = conversions[opcode - 0xA7];
        unary(ValType{in}, ValType{out});
    } else {
        // Among the rest: the legacy exception encoding (try, catch, rethrow,
        // delegate, catch_all), which is not accepted.
        invalid();
    }
}

void Validator::prefixed_fc(Reader& reader) {
    std::uint32_t sub = reader.u32();
    const_only(false);
    if (sub <= 7) {
        ValType in = (sub & 2) ? t_f64 : t_f32;
        ValType out = sub < 4 ? t_i32 : t_i64;
        unary(in, out);
        return;
    }
    switch (sub) {
    case 8: {  // memory.init
        data_index(reader);
        ValType at = address(memory(reader));
        pop(t_i32);
        pop(t_i32);
        pop(at);
        return;
    }
    case 9:  // data.drop
        data_index(reader);
        return;
    case 10: {  // memory.copy
        ValType to = address(memory(reader));
        ValType from = address(memory(reader));
        bool narrow = to == t_i32 || from == t_i32;
        pop(narrow ? t_i32 : t_i64);
        pop(from);
        pop(to);
        return;
    }
    case 11: {  // memory.fill
        ValType at = address(memory(reader));
        pop(at);
        pop(t_i32);
        pop(at);
        return;
    }
    case 12: {  // table.init
        ValType element = element_segment(reader);
        auto const& target = table(reader.u32());
        require(m_types.sub(element, target.element));
        pop(t_i32);
        pop(t_i32);
        pop(target.wide ? t_i64 : t_i32);
        return;
    }
    case 13:  // elem.drop
        element_segment(reader);
        return;
    case 14: {  // table.copy
        auto const& to = table(reader.u32());
        auto const& from = table(reader.u32());
        require(m_types.sub(from.element, to.element));
        bool narrow = !to.wide || !from.wide;
        pop(narrow ? t_i32 : t_i64);
        pop(from.wide ? t_i64 : t_i32);
        pop(to.wide ? t_i64 : t_i32);
        return;
    }
    case 15: {  // table.grow
        auto const& target = table(reader.u32());
        ValType at = target.wide ? t_i64 : t_i32;
        pop(at);
        pop(target.element);
        push(at);
        return;
    }
    case 16: {  // table.size
        auto const& target = table(reader.u32());
        push(target.wide ? t_i64 : t_i32);
        return;
    }
    case 17: {  // table.fill
        auto const& target = table(reader.u32());
        ValType at = target.wide ? t_i64 : t_i32;
        pop(at);
        pop(target.element);
        pop(at);
        return;
    }
    case 19:  // i64.add128
    case 20:  // i64.sub128
        pop({t_i64, t_i64, t_i64, t_i64});
        push({t_i64, t_i64});
        return;
    case 21:  // i64.mul_wide_s
    case 22:  // i64.mul_wide_u
        pop({t_i64, t_i64});
        push({t_i64, t_i64});
        return;
    default:
        invalid();
    }
}

void Validator::prefixed_fd(Reader& reader) {
    std::uint32_t sub = reader.u32();
    if (sub == 12) {  // v128.const is allowed in constants
        reader.skip(16);
        push(t_v128);
        return;
    }
    const_only(false);
    // Shapes of the lane-free instructions from 14 on: U v->v, B vv->v, T vvv->v,
    // S shift (v i32)->v, R v->i32, X not an instruction; lowercase marks those
    // handled before the table.
    static constexpr char shapes[] =
        "BxxxxxxxxxxxxxxxxxxxxBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBU"
        "BBBBTRxxxxxxxxxxUUUUURRBBUUUUSSSBBBBBBUUBBBBUBUUUUUUBRRBBUUUUSSS"
        "BBBBBBUBBBBBXBBBBBUUXRRXXUUUUSSSBXXBXXXBBBBBBXBBBBUUXRRXXUUUUSSS"
        "BXXBXXXBBBBBBBBBBBUUXUBBBBBBBBUUXUBBBBBBBBUUUUUUUU";
    static_assert(sizeof(shapes) - 1 == 256 - 14);
    if (sub <= 11) {
        static constexpr std::uint8_t natural[] = {4, 3, 3, 3, 3, 3, 3, 0, 1, 2, 3, 4};
        if (sub == 11) {
            store(reader, natural[sub], t_v128);
        } else {
            load(reader, natural[sub], t_v128);
        }
        return;
    }
    if (sub == 13) {  // i8x16.shuffle
        for (int i = 0; i < 16; ++i) {
            require(reader.byte() < 32);
        }
        binary(t_v128, t_v128);
        return;
    }
    if (sub >= 15 && sub <= 20) {  // splats
        static constexpr Kind lane[] = {Kind::I32, Kind::I32, Kind::I32, Kind::I64, Kind::F32, Kind::F64};
        unary(ValType{lane[sub - 15]}, t_v128);
        return;
    }
    if (sub >= 21 && sub <= 34) {  // extract_lane and replace_lane
        struct Lane {
            std::uint8_t lanes;
            Kind scalar;
            bool replace;
        };
        static constexpr Lane lanes[] = {
            {16, Kind::I32, false}, {16, Kind::I32, false}, {16, Kind::I32, true}, {8, Kind::I32, false},
            {8, Kind::I32, false},  {8, Kind::I32, true},   {4, Kind::I32, false}, {4, Kind::I32, true},
            {2, Kind::I64, false},  {2, Kind::I64, true},   {4, Kind::F32, false}, {4, Kind::F32, true},
            {2, Kind::F64, false},  {2, Kind::F64, true},
        };
        Lane lane = lanes[sub - 21];
        require(reader.byte() < lane.lanes);
        if (lane.replace) {
            pop(ValType{lane.scalar});
            pop(t_v128);
            push(t_v128);
        } else {
            unary(t_v128, ValType{lane.scalar});
        }
        return;
    }
    if (sub >= 84 && sub <= 91) {  // load and store of one lane
        unsigned natural = (sub - 84) % 4;
        auto memory = memory_argument(reader, natural);
        require(reader.byte() < (16u >> natural));
        pop(t_v128);
        pop(address(memory));
        if (sub <= 87) {
            push(t_v128);
        }
        return;
    }
    if (sub == 92 || sub == 93) {  // load32_zero, load64_zero
        load(reader, sub == 92 ? 2 : 3, t_v128);
        return;
    }
    if (sub >= 0x100 && sub <= 0x113) {  // relaxed SIMD
        static constexpr char relaxed[] = "BUUUUTTTTTTTTBBBBBBT";
        char shape = relaxed[sub - 0x100];
        if (shape == 'U') {
            unary(t_v128, t_v128);
        } else if (shape == 'B') {
            binary(t_v128, t_v128);
        } else {
            pop({t_v128, t_v128, t_v128});
            push(t_v128);
        }
        return;
    }
    require(sub >= 14 && sub <= 255);
    switch (shapes[sub - 14]) {
    case 'U':
        unary(t_v128, t_v128);
        return;
    case 'B':
        binary(t_v128, t_v128);
        return;
    case 'T':
        pop({t_v128, t_v128, t_v128});
        push(t_v128);
        return;
    case 'S':
        pop(t_i32);
        pop(t_v128);
        push(t_v128);
        return;
    case 'R':
        unary(t_v128, t_i32);
        return;
    default:
        invalid();
    }
}

void Validator::prefixed_fe(Reader& reader) {
    std::uint32_t sub = reader.u32();
    if (sub == 0x03) {  // atomic.fence
        require(reader.byte() == 0x00);
        return;
    }
    if (sub <= 0x02) {
        auto memory = memory_argument(reader, sub == 0x02 ? 3 : 2, true);
        if (sub == 0x00) {
            pop(t_i32);
        } else {
            pop(t_i64);
            pop(sub == 0x01 ? t_i32 : t_i64);
        }
        pop(address(memory));
        push(t_i32);
        return;
    }
    // Every atomic access in the order i32, i64, i32 8, i32 16, i64 8, i64 16, i64 32,
    // in groups: load, store, add, sub, and, or, xor, exchange, compare-exchange.
    static constexpr std::uint8_t natural[] = {2, 3, 0, 1, 0, 1, 2};
    static constexpr Kind value[] = {Kind::I32, Kind::I64, Kind::I32, Kind::I32, Kind::I64, Kind::I64, Kind::I64};
    require(sub >= 0x10 && sub <= 0x4E);
    std::uint32_t group = (sub - 0x10) / 7;
    std::uint32_t width = (sub - 0x10) % 7;
    auto memory = memory_argument(reader, natural[width], true);
    ValType t{value[width]};
    if (group == 0) {
        pop(address(memory));
        push(t);
    } else if (group == 1) {
        pop(t);
        pop(address(memory));
    } else if (group < 8) {
        pop(t);
        pop(address(memory));
        push(t);
    } else {
        pop(t);
        pop(t);
        pop(address(memory));
        push(t);
    }
}

void Validator::prefixed_fb(Reader& reader) {
    std::uint32_t sub = reader.u32();
    // Allocation, i31 and the extern/any conversions may appear in constants.
    const_only(sub <= 1 || (sub >= 6 && sub <= 8) || (sub >= 26 && sub <= 28));
    auto type_index = [&] {
        std::uint32_t index = reader.u32();
        m_types.at(index);
        return index;
    };
    auto to = [](std::uint32_t index, bool nullable) { return ref(static_cast<std::int32_t>(index), nullable); };
    auto field_of = [&](SubType const& type) {
        std::uint32_t index = reader.u32();
        require(index < type.fields.size());
        return type.fields[index];
    };
    auto numeric_storage = [](ValType t) { return is_packed(t) || is_num_or_vec(t); };
    switch (sub) {
    case 0:    // struct.new
    case 1: {  // struct.new_default
        auto index = type_index();
        auto const& type = m_types.struct_(index);
        for (auto it = type.fields.rbegin(); it != type.fields.rend(); ++it) {
            if (sub == 0) {
                pop(unpacked(it->type));
            } else {
                require(defaultable(it->type));
            }
        }
        push(to(index, false));
        return;
    }
    case 2:    // struct.get
    case 3:    // struct.get_s
    case 4:    // struct.get_u
    case 5: {  // struct.set
        auto index = type_index();
        Field field = field_of(m_types.struct_(index));
        if (sub == 5) {
            require(field.mutable_);
            pop(unpacked(field.type));
            pop(to(index, true));
            return;
        }
        require((sub == 2) != is_packed(field.type));
        pop(to(index, true));
        push(unpacked(field.type));
        return;
    }
    case 6:    // array.new
    case 7:    // array.new_default
    case 8:    // array.new_fixed
    case 9:    // array.new_data
    case 10: {  // array.new_elem
        auto index = type_index();
        Field element = m_types.array(index).fields[0];
        if (sub == 8) {
            std::uint32_t count = reader.u32();
            require(count <= 10'000);
            for (std::uint32_t i = 0; i < count; ++i) {
                pop(unpacked(element.type));
            }
        } else if (sub == 9 || sub == 10) {
            if (sub == 9) {
                require(numeric_storage(element.type));
                data_index(reader);
            } else {
                require(m_types.sub(element_segment(reader), element.type));
            }
            pop(t_i32);
            pop(t_i32);
        } else {
            pop(t_i32);
            if (sub == 6) {
                pop(unpacked(element.type));
            } else {
                require(defaultable(element.type));
            }
        }
        push(to(index, false));
        return;
    }
    case 11:    // array.get
    case 12:    // array.get_s
    case 13:    // array.get_u
    case 14:    // array.set
    case 16: {  // array.fill
        auto index = type_index();
        Field element = m_types.array(index).fields[0];
        if (sub == 14 || sub == 16) {
            require(element.mutable_);
            if (sub == 16) {
                pop(t_i32);
            }
            pop(unpacked(element.type));
            pop(t_i32);
            pop(to(index, true));
            return;
        }
        require((sub == 11) != is_packed(element.type));
        pop(t_i32);
        pop(to(index, true));
        push(unpacked(element.type));
        return;
    }
    case 15:  // array.len
        pop(ref(h_array, true));
        push(t_i32);
        return;
    case 17: {  // array.copy
        auto to_index = type_index();
        auto from_index = type_index();
        Field target = m_types.array(to_index).fields[0];
        Field source = m_types.array(from_index).fields[0];
        require(target.mutable_);
        require(is_packed(target.type) || is_packed(source.type) ? target.type == source.type
                                                                 : m_types.sub(source.type, target.type));
        pop({to(to_index, true), t_i32, to(from_index, true), t_i32, t_i32});
        return;
    }
    case 18:    // array.init_data
    case 19: {  // array.init_elem
        auto index = type_index();
        Field element = m_types.array(index).fields[0];
        require(element.mutable_);
        if (sub == 18) {
            require(numeric_storage(element.type));
            data_index(reader);
        } else {
            require(m_types.sub(element_segment(reader), element.type));
        }
        pop({to(index, true), t_i32, t_i32, t_i32});
        return;
    }
    case 20:    // ref.test
    case 21:    // ref.test null
    case 22:    // ref.cast
    case 23: {  // ref.cast null
        ValType target = heap_ref(reader, sub == 21 || sub == 23);
        ValType actual = pop_ref();
        require(actual.kind == Kind::Bot || m_types.top(actual.heap) == m_types.top(target.heap));
        push(sub <= 21 ? t_i32 : target);
        return;
    }
    case 24:    // br_on_cast
    case 25: {  // br_on_cast_fail
        std::uint8_t flags = reader.byte();
        require(flags <= 3);
        std::uint32_t depth = reader.u32();
        ValType from = heap_ref(reader, flags & 1);
        ValType cast = heap_ref(reader, flags & 2);
        require(m_types.sub(cast, from));
        pop(from);
        ValType rest = ref(from.heap, from.nullable && !cast.nullable);
        branch_with_last(depth, sub == 24 ? cast : rest);
        push(sub == 24 ? rest : cast);
        return;
    }
    case 26: {  // any.convert_extern
        ValType t = pop(ref(h_extern, true));
        push(ref(h_any, t.nullable));
        return;
    }
    case 27: {  // extern.convert_any
        ValType t = pop(ref(h_any, true));
        push(ref(h_extern, t.nullable));
        return;
    }
    case 28:  // ref.i31
        pop(t_i32);
        push(ref(h_i31, false));
        return;
    case 29:  // i31.get_s
    case 30:  // i31.get_u
        pop(ref(h_i31, true));
        push(t_i32);
        return;
    default:
        invalid();
    }
}

void ModuleWalk::const_expr(Reader& reader, ValType expected) {
    Validator validator(*this, m_module);
    validator.constant(reader, expected);
}

void ModuleWalk::code_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    require(count == m_declared_functions);
    Validator validator(*this, m_module);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = reader.u32();
        require(size <= reader.left());
        Reader body(reader.position(), reader.position() + size);
        reader.skip(size);
        auto const& type = m_module.types.func(m_module.functions[m_module.imported_functions + i]);
        validator.function(body, type);
    }
}

void ModuleWalk::run() {
    Reader& reader = m_reader;
    require(reader.left() >= 8);
    reader.skip(4);
    // A core module is version 1; the component encoding (version 0x0d, layer 1) and
    // anything else fail.
    std::uint8_t version[4];
    for (auto& b : version) {
        b = reader.byte();
    }
    require(version[0] == 1 && version[1] == 0 && version[2] == 0 && version[3] == 0);

    // The sections' place in the module, in the order they must come.
    auto order_of = [](std::uint8_t id) -> int {
        static constexpr int order[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 11, 6};
        return id < 14 ? order[id] : -1;
    };
    int last = 0;
    bool code_seen = false;
    while (!reader.done()) {
        std::uint8_t id = reader.byte();
        std::uint32_t size = reader.u32();
        require(size <= reader.left());
        Reader section(reader.position(), reader.position() + size);
        reader.skip(size);
        if (id == 0) {
            custom_section(section);
            continue;
        }
        int place = order_of(id);
        require(place > last);
        last = place;
        switch (id) {
        case 1:
            type_section(section);
            break;
        case 2:
            import_section(section);
            break;
        case 3:
            function_section(section);
            break;
        case 4:
            table_section(section);
            break;
        case 5:
            memory_section(section);
            break;
        case 6:
            global_section(section);
            break;
        case 7:
            export_section(section);
            break;
        case 8:
            start_section(section);
            break;
        case 9:
            element_section(section);
            break;
        case 10:
            code_section(section);
            code_seen = true;
            break;
        case 11:
            data_section(section);
            break;
        case 12:
            m_module.data_count = section.u32();
            break;
        case 13:
            tag_section(section);
            break;
        }
        require(section.done());
    }
    require(code_seen || m_declared_functions == 0);
}

}  // namespace

WasmCheck validate_mod_wasm(std::string_view module) {
    try {
        ModuleWalk walk(module);
        walk.run();
        return walk.passed() ? WasmCheck::Passed : WasmCheck::Invalid;
    } catch (Invalid const&) {
        return WasmCheck::Invalid;
    } catch (std::bad_alloc const&) {
        return WasmCheck::Invalid;
    }
}

}  // namespace varneth::mod_package::files
