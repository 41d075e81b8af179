// The parts of the mod.wasm check (wasm_check.cpp) that its module walk and its
// validator of function bodies (wasm_instructions.cpp) share: the failure they throw,
// value and heap types with subtyping, the byte reader, the module's tables as the walk
// fills them, and the walk itself. Internal to the check; callers use wasm_check.hpp.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/text.hpp"

namespace varneth::mod_package::files::detail {

// Thrown inside the validator only; `validate_mod_wasm` turns it into code 4.
struct Invalid {};

[[noreturn]] inline void invalid() { throw Invalid{}; }

// Checks throughout the walk go through here, so a failed one unwinds by exception and callers
// never have to test a result.
inline void require(bool condition) {
    if (!condition) {
        invalid();
    }
}

// ---- 2. Value types, heap types and subtyping -----------------------------------

enum class Kind : std::uint8_t { I32, I64, F32, F64, V128, Ref, I8, I16, Bot };

// Abstract heap types by their one-byte encodings read as signed 7-bit numbers;
// concrete ones are type indices (0 and up).
enum : std::int32_t {
    // For example, the byte 0x70 is 112, and read as a signed 7-bit number it is 112 - 128 = -16,
    // which is h_func. Being negative keeps these values apart from type indices.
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

// nullable and heap carry meaning only when kind is Ref. The defaulted comparison still looks at
// all three, so other kinds must leave them at their defaults, as the constants below do, or equal
// types would compare unequal.
struct ValType {
    Kind kind = Kind::Bot;
    bool nullable = false;
    std::int32_t heap = 0;

    bool operator==(ValType const&) const = default;
};

inline constexpr ValType t_i32{Kind::I32};
inline constexpr ValType t_i64{Kind::I64};
inline constexpr ValType t_f32{Kind::F32};
inline constexpr ValType t_f64{Kind::F64};
inline constexpr ValType t_v128{Kind::V128};
inline constexpr ValType t_bot{Kind::Bot};

constexpr ValType ref(std::int32_t heap, bool nullable) { return {Kind::Ref, nullable, heap}; }

// Relies on the order of Kind: I32 to V128 come first, so a new kind placed among them would count
// as numeric or vector.
inline bool is_num_or_vec(ValType t) { return t.kind <= Kind::V128; }
inline bool is_packed(ValType t) { return t.kind == Kind::I8 || t.kind == Kind::I16; }
inline ValType unpacked(ValType t) { return is_packed(t) ? t_i32 : t; }
// Only a non-nullable reference has no default, because null is the one default a reference could
// take.
inline bool defaultable(ValType t) { return t.kind != Kind::Ref || t.nullable; }

enum class Composite : std::uint8_t { Func, Struct, Array };

struct Field {
    ValType type;
    bool mutable_ = false;
};

struct SubType {
    Composite composite = Composite::Func;
    bool final = true;
    // An index into Types::list, or -1 for no supertype. The negative value is what ends the walk
    // in heap_sub.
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

// Holds the module's types by type index. The lookups by index check the range and throw, but top
// and heap_sub index the list directly, so a heap type of 0 or more must have been checked against
// the list before it reaches them or sub.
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

    // Gives the root of the hierarchy a heap type belongs to. The default case takes in any, eq,
    // i31, struct, array and none, which all meet at h_any.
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

    // Says whether heap type a may stand where b is expected. Equal types are settled first, then
    // an abstract b by its place in the hierarchy, then a concrete b by the bottom types or by a's
    // declared supertypes.
    bool heap_sub(std::int32_t a, std::int32_t b) const {
        if (a == b) {
            return true;
        }
        if (b < 0) {
            switch (b) {
            case h_any:
                // Compares roots, so struct and array indices pass along with the abstract types
                // under any, while functions, externs and exceptions do not.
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
            // The bottom types land here: nothing but themselves is below them, and the equality
            // test above has already accepted that case.
            default:
                return false;
            }
        }
        // From here b is a type index. The bottom type none is below every struct and array type,
        // and nofunc below every function type.
        if (a == h_none) {
            return list[b].composite != Composite::Func;
        }
        if (a == h_nofunc) {
            return list[b].composite == Composite::Func;
        }
        if (a < 0) {
            return false;
        }
        // Follows declared supertypes upward. If type 5 has super 3 and type 3 has super 1, asking
        // for 5 under 1 visits 3, then 1, and succeeds. The chain must not loop, or this would not
        // end.
        for (std::int64_t at = list[a].super; at >= 0; at = list[at].super) {
            if (at == b) {
                return true;
            }
        }
        return false;
    }

    // Bot is tested before the kinds are compared so that it fits any expected type, references
    // included. The reverse does not hold: only Bot itself fits where Bot is expected.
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
        // A value that may be null cannot go where null is ruled out; a non-null one may go where
        // null is allowed.
        if (a.nullable && !b.nullable) {
            return false;
        }
        return heap_sub(a.heap, b.heap);
    }

    // A mutable field must match exactly, because code holding the supertype could otherwise write
    // a value the subtype's field does not admit. A read-only field may be narrower.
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
                // The arguments are swapped for parameters: an override must accept at least what
                // its supertype accepts, while its results below may only be narrower.
                require(sub(super.params[i], type.params[i]));
            }
            for (std::size_t i = 0; i < type.results.size(); ++i) {
                require(sub(type.results[i], super.results[i]));
            }
            return;
        }
        // A struct may add fields after those of its supertype, so three fields can extend two,
        // and only the shared leading ones are compared. An array must have the same count.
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
    // Keeps two pointers and owns nothing, so the bytes must outlive the reader and any view taken
    // from it. A copy moves on independently.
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

    // Reads a LEB128 number of at most the given width, seven bits per byte, lowest first: 0x80
    // 0x02 gives 0 + (2 << 7) = 256. With 32 bits the fifth byte sits at shift 28 and may carry
    // only four bits, so a payload of 16 or more fails.
    std::uint64_t unsigned_(unsigned bits) {
        std::uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            std::uint8_t b = byte();
            // Refuses a byte too many, such as a sixth one for 32 bits at shift 35. It also keeps
            // the shifts below within the 64-bit value.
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
                // For 32 bits the fifth byte has used = 4, so rest is the sign bit and the three
                // bits above it. 0x7F gives 15 and passes as negative; 0x0F gives 1 and fails.
                std::uint8_t rest = static_cast<std::uint8_t>((b & 0x7F) >> (used - 1));
                require(rest == 0 || rest == (0x7F >> (used - 1)));
            }
            value |= static_cast<std::int64_t>(static_cast<std::uint64_t>(b & 0x7F) << shift);
            shift += 7;
        } while (b & 0x80);
        // Fills the bits above the last byte with its sign: a lone 0x7F gives 127, then -1. After
        // ten bytes shift is 70, bit 63 is already set from the data, and shifting by that much
        // would be undefined.
        if (shift < 64 && (b & 0x40)) {
            value |= static_cast<std::int64_t>(~std::uint64_t{0} << shift);
        }
        return value;
    }

    // The cast loses nothing, since unsigned_ has already refused anything wider than 32 bits.
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned_(32)); }
    std::uint64_t u64() { return unsigned_(64); }

    std::string_view name() {
        std::uint32_t size = u32();
        // The size comes from the input, so it is checked before a view is built on it. The view
        // points into the module's bytes and is not a copy.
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

// ---- 4. The module walk (its definitions are in wasm_check.cpp) -------------------

struct Module {
    Types types;
    std::vector<std::uint32_t> functions;  // type index of every function
    // Imports take the lowest indices in wasm, so the first function defined in the module has
    // this index.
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
    // The walk keeps pointers into these bytes, so they must stay alive and unchanged while it is
    // in use.
    explicit ModuleWalk(std::string_view bytes) : m_reader(bytes.data(), bytes.data() + bytes.size()) {}
    void run();
    // All four flags start out false, so this stays false until each of them has been set.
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

}  // namespace varneth::mod_package::files::detail
