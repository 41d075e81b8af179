// The mod.wasm check: the cache of passed digests and the outer check, and the module
// walk over sections, imports, exports and dylink.0. The types, the byte reader and the
// walk's declaration it shares with the validator of function bodies and constant
// expressions are in wasm_walk.hpp (its sections 2 and 3); that validator, with the
// walk's code section, is in wasm_instructions.cpp (section 5).
//
// The check accepts the core language with these proposals: mutable globals,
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
#include <string>
#include <unordered_set>
#include <vector>

#include "base/digest.hpp"
#include "mod_package/files/wasm_walk.hpp"

namespace varneth::mod_package::files {

// ---- 1. The cache and the outer check -------------------------------------------

namespace {

// The SHA-512 texts of modules that passed validation in this process. `mutex` guards `digests`,
// so hold it for every lookup and insertion; entries are not removed.
struct PassedDigests {
    std::mutex mutex;
    std::unordered_set<std::string> digests;
};

// The set is built on the first call, which C++ makes safe when several threads arrive together,
// and later calls get the same object.
PassedDigests& passed_digests() {
    static PassedDigests s_passed;
    return s_passed;
}

// Relaxed order is enough for a plain count, since no other data is published through it.
std::atomic<std::uint64_t> s_validations{0};

}  // namespace

std::string wasm_sha512_hex(std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha512, bytes); }

// Runs the cheap tests before the hash and the hash before the walk. The digest is computed from
// the bytes even when the module is cached, so a cache hit speaks for these bytes and not just for
// the text the manifest gave.
WasmCheck check_mod_wasm_cached(std::string_view expected_sha512, std::string_view module) {
    if (module.size() > k_mod_wasm_size_limit) {
        return WasmCheck::TooLarge;
    }
    // The length test must come first because memcmp reads four bytes. The magic starts with a
    // zero byte, so a string comparison would stop at once.
    if (module.size() < 4 || std::memcmp(module.data(), "\0asm", 4) != 0) {
        return WasmCheck::NotWasm;
    }
    std::string digest = wasm_sha512_hex(module);
    if (digest != expected_sha512) {
        return WasmCheck::DigestMismatch;
    }
    auto& passed = passed_digests();
    {
        // The inner scope releases the lock before the slow validation. Two threads bringing the
        // same new module can therefore both validate it, and the count then rises by two.
        std::lock_guard lock(passed.mutex);
        if (passed.digests.contains(digest)) {
            return WasmCheck::Passed;
        }
    }
    s_validations.fetch_add(1, std::memory_order_relaxed);
    // A failure is returned without being stored, so the same bad module is validated again on the
    // next call.
    if (auto check = validate_mod_wasm(module); check != WasmCheck::Passed) {
        return check;
    }
    std::lock_guard lock(passed.mutex);
    // If another thread has stored the same digest meanwhile, the insertion changes nothing.
    passed.digests.insert(std::move(digest));
    return WasmCheck::Passed;
}

std::uint64_t wasm_validation_count() { return s_validations.load(std::memory_order_relaxed); }

namespace detail {

// ---- 4. The module walk ------------------------------------------------------------

std::int32_t ModuleWalk::heap_type(Reader& reader, std::size_t type_limit) {
    // A signed 33-bit number holds every 32-bit type index as a non-negative value and leaves the
    // negative ones for the abstract heap types. The one byte 0x70, for example, reads as 0x70 -
    // 0x80 = -16.
    std::int64_t value = reader.signed_(33);
    if (value >= 0) {
        // `type_limit` is the number of types that may be named here: the end of the current group
        // inside the type section, the whole list elsewhere.
        require(static_cast<std::uint64_t>(value) < type_limit);
        return static_cast<std::int32_t>(value);
    }
    require(value >= h_exn && value <= h_noexn);
    return static_cast<std::int32_t>(value);
}

// Peeks first, because the short reference forms are themselves the heap type: their byte must
// stay unread for `heap_type`. The other forms consume their leading byte here. 0x64 makes a
// non-null reference and 0x63 a nullable one.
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
        // These bytes are the one-byte heap types, so 0x70 alone means the same as 0x63 0x70: a
        // nullable function reference.
        if ((b >= 0x69 && b <= 0x74)) {
            return ref(heap_type(reader, type_limit), true);
        }
        invalid();
    }
}

// Reads a full value type and then refuses numbers and vectors, for places such as table elements
// where just a reference may stand.
ValType ModuleWalk::reference_type(Reader& reader) {
    ValType type = value_type(reader, m_module.types.list.size());
    require(type.kind == Kind::Ref);
    return type;
}

// Reads the types group by group into one list whose positions are the type indices. A type may
// refer to any type of its own group, later ones included, but not to a later group.
void ModuleWalk::type_section(Reader& reader) {
    auto& types = m_module.types;
    std::uint32_t groups = reader.u32();
    for (std::uint32_t g = 0; g < groups; ++g) {
        std::uint32_t count = 1;
        // 0x4E opens a group with a written count. Without it the single type that follows is a
        // group of one, and its byte stays unread.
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
            // 0x50 and 0x4F put an optional supertype before the actual form, 0x4F also closing
            // the type to further subtypes. A form without this prefix keeps the defaults of
            // SubType.
            if (form == 0x50 || form == 0x4F) {
                type.final = form == 0x4F;
                std::uint32_t supers = reader.u32();
                require(supers <= 1);
                if (supers == 1) {
                    std::uint32_t super = reader.u32();
                    // A supertype must have a lower index, which rules out cycles: type 3 may
                    // extend types 0 to 2, not itself or type 4.
                    require(super < index);
                    type.super = super;
                }
                form = reader.byte();
            }
            if (form == 0x60) {
                type.composite = Composite::Func;
                std::uint32_t params = reader.u32();
                // Each parameter takes at least one byte, so a count above the bytes left is a
                // lie. Refusing it here stops a tiny section from asking for billions of entries.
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
                // An array has exactly one element type and no count in the bytes, so it is read
                // as a struct with one field.
                std::uint32_t fields = form == 0x5F ? reader.u32() : 1;
                require(fields <= reader.left());
                for (std::uint32_t i = 0; i < fields; ++i) {
                    Field field;
                    std::uint8_t b = reader.peek();
                    // The packed 8-bit and 16-bit types exist in fields alone, so they are handled
                    // here; `value_type` refuses both bytes.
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
        // Supertypes are compared after the whole group is read, because a parameter or field may
        // refer to a later type of the group that was still an empty slot in the first pass.
        for (std::size_t index = group_start; index < group_end; ++index) {
            auto const& type = types.list[index];
            if (type.super >= 0) {
                types.check_super(type, types.list[type.super]);
            }
        }
    }
}

// Reads a minimum and, when bit 0 of `flags` is set, a maximum, and keeps min <= max <= ceiling.
// `wide` selects 64-bit numbers. Callers check the other flag bits themselves.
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
    // The sizes are not kept, but this call must stay: it checks them and moves the reader past
    // them. The ceilings are the full 64-bit and 32-bit ranges.
    limits(reader, flags, table.wide, table.wide ? ~std::uint64_t{0} : 0xFFFF'FFFFull);
    return table;
}

// Returns whether the memory has 64-bit addresses, which is all the module keeps of it. Data
// offsets later take their type from that.
bool ModuleWalk::memory_type(Reader& reader) {
    std::uint8_t flags = reader.byte();
    require((flags & ~0x07) == 0);
    bool shared = flags & 0x02;
    bool wide = flags & 0x04;
    // The ceilings count pages of 64 KiB: 65536 pages make 4 GiB for a 32-bit memory, and 2^48
    // pages make 2^64 bytes for a 64-bit one.
    auto result = limits(reader, flags, wide, wide ? (1ull << 48) : 65536);
    // A shared memory must state its maximum.
    require(!shared || result.max);
    return wide;
}

GlobalType ModuleWalk::global_type(Reader& reader) {
    GlobalType global;
    global.type = value_type(reader, m_module.types.list.size());
    std::uint8_t mutability = reader.byte();
    // Any byte other than 0 or 1 is refused instead of being read as true.
    require(mutability <= 1);
    global.mutable_ = mutability == 1;
    return global;
}

std::uint32_t ModuleWalk::tag_type(Reader& reader) {
    require(reader.byte() == 0x00);
    std::uint32_t index = reader.u32();
    // A tag's type describes what an exception carries, so it may have parameters but no results.
    require(m_module.types.func(index).results.empty());
    return index;
}

// Adds one import to its index space and then tests its name against what the group and the game
// provide. Imports come first in each space: with two imported functions and three defined ones,
// the defined ones have indices 2 to 4.
void ModuleWalk::import_entry(Reader& reader, std::string_view module_name, std::string_view field) {
    std::uint8_t kind = reader.byte();
    bool allowed = false;
    auto& module = m_module;
    switch (kind) {
    case 0x00: {
        std::uint32_t index = reader.u32();
        // Called for its check of the index; the returned type isn't needed.
        module.types.func(index);
        module.functions.push_back(index);
        ++module.imported_functions;
        // Any function name passes from `env`. From `varneth` it must be one of the two host calls
        // or contain both `::` and `#`: `a::b#c` passes, `a::b` does not.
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
        // `env` globals are limited to three names, while the two GOT modules take any name, since
        // there the field names a symbol.
        allowed = (module_name == "env" &&
                   (field == "__memory_base" || field == "__table_base" || field == "__stack_pointer")) ||
                  module_name == "GOT.mem" || module_name == "GOT.func";
        break;
    }
    case 0x04:
        // `allowed` stays false, so a tag import is refused even when its type is sound.
        module.tags.push_back(tag_type(reader));
        break;
    default:
        invalid();
    }
    require(allowed);
}

// Reads and checks an import type without adding anything to the module. The compact form needs
// this, because `import_entry` adds the item once for each name.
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
        // An ordinary import may have an empty field name too, but its next byte is then a kind
        // from 0 to 4, so 0x7F and 0x7E can't be mistaken for one.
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
                // Moves the main reader past the shared type to the names. It also checks that
                // type when the list of names is empty.
                skip_import_type(reader);
                std::uint32_t fields = reader.u32();
                for (std::uint32_t f = 0; f < fields; ++f) {
                    std::string_view name = reader.name();
                    // A fresh copy starts at the type again while `reader` stays among the names;
                    // using `reader` itself would lose its place.
                    Reader type_again = type_start;
                    import_entry(type_again, module_name, name);
                }
            }
            continue;
        }
        import_entry(reader, module_name, field);
    }
}

// Records the type index of each function the module defines, after the imported ones. The bodies
// come later, in the code section.
void ModuleWalk::function_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    require(count <= reader.left());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = reader.u32();
        m_module.types.func(index);
        m_module.functions.push_back(index);
    }
    // Kept so that `run` can tell at the end whether bodies were owed.
    m_declared_functions = count;
}

void ModuleWalk::table_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        // 0x40 can't begin a reference type, so it marks a table with an initial value for its
        // slots. That form may hold non-null references; the plain form starts out with defaults
        // and so needs a type that has one.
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
        // Added after its initializer is checked, so while global 3 is read the list holds just 0
        // to 2 and a global can't refer to itself or a later one.
        m_module.globals.push_back(global);
    }
}

void ModuleWalk::export_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    std::set<std::string_view> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name = reader.name();
        // Export names must be unique across all kinds: a function and a memory can't share one.
        require(names.insert(name).second);
        std::uint8_t kind = reader.byte();
        std::uint32_t index = reader.u32();
        switch (kind) {
        case 0x00:
            require(index < m_module.functions.size());
            // WebAssembly lets a body take a reference to a function just when something outside
            // the bodies mentions it. Exports and element segments fill this set, and both come
            // before the code section.
            m_module.declared_functions.insert(index);
            // Set in the function case alone, so a global or memory of the same name doesn't count
            // as an entry point. `|=` keeps a flag set by an earlier export.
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
    // Two lookups: the function index gives a type index, and that gives the type.
    auto const& type = m_module.types.func(m_module.functions[index]);
    require(type.params.empty() && type.results.empty());
}

// Reads element segments in their eight forms, chosen by three flag bits. Flags 0 is an active
// segment for table 0 with function indices; flags 6 names its table and its element type and
// lists expressions.
void ModuleWalk::element_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flags = reader.u32();
        require(flags <= 7);
        bool passive_or_declarative = flags & 0x01;
        // On a segment that isn't active this bit marks it as declarative and no table index
        // follows, which is why it is used for the table inside the active branch alone.
        bool explicit_table = flags & 0x02;
        bool expressions = flags & 0x04;
        std::optional<std::uint32_t> table;
        if (!passive_or_declarative) {
            table = explicit_table ? reader.u32() : 0;
            require(*table < m_module.tables.size());
            // The offset has the address type of the table, 64-bit for a wide one.
            const_expr(reader, m_module.tables[*table].wide ? t_i64 : t_i32);
        }
        ValType element = ref(h_func, true);
        // Flags 0 and 4 carry no type at all. Flags 4 keeps the nullable function reference set
        // above, because its expressions may yield null.
        if (passive_or_declarative || explicit_table) {
            if (expressions) {
                element = reference_type(reader);
            } else {
                require(reader.byte() == 0x00);
            }
        }
        if (!expressions) {
            // A list of function indices can't contain null, so the segment gets the stricter type
            // and also fits a table of non-null references.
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
        // Just active segments have a table to fit. The others keep their type in `elements`, to
        // be compared where they are used.
        if (table) {
            require(m_module.types.sub(element, m_module.tables[*table].element));
        }
        m_module.elements.push_back(element);
    }
}

void ModuleWalk::data_section(Reader& reader) {
    std::uint32_t count = reader.u32();
    // The data count section is optional, but when present it must agree, since the code before
    // this section was checked with nothing else to go by.
    require(!m_module.data_count || *m_module.data_count == count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flags = reader.u32();
        require(flags <= 2);
        // Flags 1 is a passive segment with neither memory nor offset. Flags 0 means memory 0, and
        // flags 2 writes the memory index out.
        if (flags != 1) {
            std::uint32_t memory = flags == 2 ? reader.u32() : 0;
            require(memory < m_module.memories.size());
            const_expr(reader, m_module.memories[memory] ? t_i64 : t_i32);
        }
        std::uint32_t size = reader.u32();
        reader.skip(size);
    }
}

// Walks the subsections of the dynamic linking data and checks their form; the values are not
// kept. One such section at most is accepted, with exactly one memory information entry.
void ModuleWalk::dylink_section(Reader& reader) {
    require(!m_saw_dylink);
    m_saw_dylink = true;
    int memory_info = 0;
    while (!reader.done()) {
        std::uint8_t id = reader.byte();
        std::uint32_t size = reader.u32();
        require(size <= reader.left());
        // A separate reader confines each subsection to its stated size, while the outer one
        // already stands at the next.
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
            // Unknown subsections are passed over, and taking their bytes lets the check below
            // hold for them too.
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
        // This uses up the section or fails, so the skip below then has nothing left to pass.
        // Other custom sections need just a readable name.
        dylink_section(reader);
    }
    reader.skip(reader.left());
}


// Drives the walk: each section gets its own reader and fills `m_module` for the sections after
// it. The order therefore matters beyond form, as later checks look up types, functions and tables
// read earlier.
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
        // Ids don't follow the required order: tags (13) stand between memories and globals, at
        // place 6, and the data count (12) between elements and code, at place 11. An unknown id
        // gives -1, which the comparison with `last` refuses.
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
            // Custom sections may stand anywhere and repeat, so they leave `last` alone.
            custom_section(section);
            continue;
        }
        int place = order_of(id);
        // Strictly greater refuses a repeated section as well as a misplaced one. After globals
        // (place 7), a tag section (place 6) fails.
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
            // Stored before the code section so that bodies naming a data segment can be checked,
            // though the segments themselves come later.
            m_module.data_count = section.u32();
            break;
        case 13:
            tag_section(section);
            break;
        }
        // A section must end exactly where its size says; leftover bytes make the module invalid.
        require(section.done());
    }
    // Without a code section no function may have been declared, or it would lack a body.
    require(code_seen || m_declared_functions == 0);
}

}  // namespace detail

// Uses a new walk for each call and shares no state, so threads can validate at the same time. The
// walk must finish and `passed` must then agree.
WasmCheck validate_mod_wasm(std::string_view module) {
    try {
        detail::ModuleWalk walk(module);
        walk.run();
        return walk.passed() ? WasmCheck::Passed : WasmCheck::Invalid;
    } catch (detail::Invalid const&) {
        // Malformed bytes leave the walk by exception from any depth, so its methods return no
        // error codes.
        return WasmCheck::Invalid;
    } catch (std::bad_alloc const&) {
        // Running out of memory also counts as invalid. As failures aren't cached, a later call
        // can still pass.
        return WasmCheck::Invalid;
    }
}

}  // namespace varneth::mod_package::files
