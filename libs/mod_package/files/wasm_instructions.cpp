// The mod.wasm check's validator of function bodies and constant expressions: one pass
// over the instructions with an operand stack and a control stack, no intermediate form,
// for the core language and the proposals wasm_check.cpp lists; and the module walk's
// code section and constant expressions, which run it.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "mod_package/files/wasm_walk.hpp"

namespace varneth::mod_package::files::detail {

// ---- 5. Function bodies and constant expressions ----------------------------------


using Types_ = std::span<ValType const>;

// A block's parameters and results without an allocation: a function type's lists, or
// one value type kept inline.
struct Signature {
    // The pointers refer to the lists of a SubType and own nothing, so that type has to outlive
    // the signature. When has_single is set, the result is the inline value and the results
    // pointer is not used.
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
    // With has_single the span points into this object, so it is valid only while this Signature
    // stays where it is. A span taken from a frame on the control stack must not be used after
    // that stack grows or the frame is popped.
    Types_ result_types() const { return has_single ? Types_(&single, 1) : Types_(results, result_count); }
};

// One open block on the control stack. height is the operand stack's size at entry, after the
// block's parameters were popped; operands below it belong to enclosing blocks and can't be popped
// from inside. init_height does the same for the list of locals that became ready.
struct Frame {
    std::uint8_t opcode;  // block, loop, if, else, try_table, or 0 for the function
    Signature signature;
    std::size_t height;
    std::size_t init_height;
    bool unreachable = false;

    Types_ params() const { return signature.param_types(); }
    Types_ results() const { return signature.result_types(); }
    // A branch to a loop goes back to its start and so has to supply the parameters; a branch to
    // another block leaves it and supplies the results.
    Types_ labels() const { return opcode == 0x03 ? params() : results(); }
};

// Checks code by running it on types instead of values: an instruction pops the types it needs and
// pushes those it yields, and a frame per open block limits how deep it may pop. function() and
// constant() set up the state and run the same instruction loop, which ends when the outermost
// frame is popped.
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
    // At the frame's height, no operand of this block is left. In reachable code that fails the
    // check; after an unconditional jump it yields Bot, which stands for a value of whatever type
    // is wanted.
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
    // Equal types skip the subtype test. For Bot the expected type is returned, so callers that
    // read the result, such as the extern and any conversions, get a real type.
    ValType pop(ValType expected) {
        ValType actual = pop();
        if (actual == expected) {
            return actual;
        }
        require(m_types.sub(actual, expected));
        return actual.kind == Kind::Bot ? expected : actual;
    }
    void pop(std::initializer_list<ValType> types) { pop(Types_(types.begin(), types.size())); }
    // The last type of a list is on top of the stack, so the list is popped backwards: for i32,
    // i64 the i64 goes first.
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
    // Afterwards the stack holds the listed types, not the ones that were there: a subtype is
    // widened, and operands missing in unreachable code become real entries.
    void pop_push_check(Types_ types) {
        pop(types);
        push(types);
    }
    // Code after an unconditional jump is still checked. The block's remaining operands are
    // dropped, and from here pop() makes up what is missing. The resize can only shrink the stack,
    // because pop() does not go below the height.
    void unreachable() {
        m_stack.resize(m_frames.back().height);
        m_frames.back().unreachable = true;
    }

    // The caller pops the block's parameters first and pushes them again afterwards, so that they
    // lie above the recorded height and the block may use them.
    void push_frame(std::uint8_t opcode, Signature signature) {
        m_frames.push_back(Frame{opcode, signature, m_stack.size(), m_inits.size()});
    }
    Frame pop_frame() {
        require(!m_frames.empty());
        Frame& frame = m_frames.back();
        pop(frame.results());
        // After the results are popped nothing of the block may remain: a block with one i32
        // result that ends with two i32 on the stack fails here.
        require(m_stack.size() == frame.height);
        // Locals that first became ready inside this block lose that state at its end, since the
        // code after it may be reached without the assignment.
        for (std::size_t i = frame.init_height; i < m_inits.size(); ++i) {
            m_local_ready[m_inits[i]] = false;
        }
        m_inits.resize(frame.init_height);
        // The frame is taken out before pop_back(), because the reference points into the vector.
        Frame done = std::move(frame);
        m_frames.pop_back();
        return done;
    }
    // Depth 0 is the innermost block. With three frames open, depth 2 is the function's own frame,
    // so a branch there works as a return.
    Frame const& label(std::uint32_t depth) const {
        require(depth < m_frames.size());
        return m_frames[m_frames.size() - 1 - depth];
    }

    Signature block_type(Reader& reader);
    std::uint32_t memory_argument(Reader& reader, unsigned natural, bool exact = false);
    // An entry of the memories list is true for a 64-bit memory, whose addresses are i64.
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
        // Bodies come before the data section, so a segment index can only be checked against the
        // data count section, which is therefore required.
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
    // The callee returns straight to this function's caller, so its results must match this
    // function's own, one by one, with subtypes allowed. Nothing after the call is reached.
    void return_call(SubType const& type) {
        auto own = m_frames.front().results();
        require(type.results.size() == own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            require(m_types.sub(type.results[i], own[i]));
        }
        pop(type.params);
        unreachable();
    }
    // Passes in a function body whatever the argument is; in a constant expression it passes only
    // for instructions marked as allowed.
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
    // Runs parallel to m_locals; 0 marks a local that can't be read yet.
    std::vector<std::uint8_t> m_local_ready;
    // Indexes of locals that became ready by an assignment, in order, so that pop_frame() can undo
    // the ones made inside the block it closes.
    std::vector<std::uint32_t> m_inits;
    bool m_constant = false;
    // How many globals existed when the constant expression began; it may refer only to those.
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
    // Read as a signed 33-bit number so that a 32-bit type index fits as a non-negative value;
    // negative ones are refused.
    std::int64_t index = reader.signed_(33);
    require(index >= 0);
    return Signature::of(m_types.func(static_cast<std::uint64_t>(index)));
}

// The alignment is an exponent of two, and natural is the exponent of the access size. Bit 6 says
// that a memory index follows: 0x42 means alignment 4, then an index. Without it memory 0 is used.
// Atomic accesses pass exact and need the natural alignment itself; others may state less.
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
    // A 32-bit memory takes offsets up to 0xFFFFFFFF; a 64-bit one takes the full range.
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
        // Tested before the insert, so a group that claims four billion locals is refused without
        // allocating them. The sum is 64 bits wide and can't wrap, and it includes the parameters.
        require(total <= 50'000);
        ValType t = m_walk.value_type(reader, m_types.list.size());
        m_locals.insert(m_locals.end(), count, t);
    }
    // Parameters are ready from the start. A declared local is ready only if its type has a
    // default value; a non-nullable reference has none and must be assigned first.
    m_local_ready.assign(m_locals.size(), true);
    for (std::size_t i = type.params.size(); i < m_locals.size(); ++i) {
        m_local_ready[i] = defaultable(m_locals[i]);
    }
    // One validator runs through all the bodies of a code section, so the state of the previous
    // body is cleared here.
    m_stack.clear();
    m_frames.clear();
    m_inits.clear();
    m_constant = false;
    // The function frame gets results but no parameters, because those are reached as locals and
    // are not on the operand stack.
    Signature signature;
    signature.results = type.results.data();
    signature.result_count = static_cast<std::uint32_t>(type.results.size());
    push_frame(0, signature);
    instructions(reader);
    // The final end must be the last byte of the body.
    require(reader.done());
}

// The expression runs as a frame with one result, the expected type, and with no locals. Bytes
// after its end are left in the reader, since the caller's section goes on there.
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
    // The end that closes the outermost frame empties the control stack and stops the loop;
    // nothing else shortens it to zero.
    while (!m_frames.empty()) {
        instruction(reader, reader.byte());
    }
}

// For branches that hand over a reference which is not on the stack at this point: it is compared
// with the label's last type, and the stack has to hold the others. Those stay there for the path
// that doesn't branch.
void Validator::branch_with_last(std::uint32_t depth, ValType last_at_most) {
    auto types = label(depth).labels();
    require(!types.empty());
    require(m_types.sub(last_at_most, types.back()));
    pop_push_check(types.first(types.size() - 1));
}

// Immediates are read in encoding order and operands popped from the top down. Cases that may
// appear in a constant expression leave out the const_only(false) call; prefixed opcodes decide it
// in their own methods. Plain numeric and memory opcodes fall through the switch to the ranges
// below it.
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
        // The condition lies above the block's parameters, so it is popped first.
        pop(t_i32);
        pop(signature.param_types());
        push_frame(opcode, signature);
        push(signature.param_types());
        return;
    }
    case 0x05: {  // else
        const_only(false);
        require(m_frames.size() > 1 && m_frames.back().opcode == 0x04);
        // pop_frame() checks the results of the first branch. The new frame has opcode 0x05, so a
        // second else is refused and the rule for an if without else no longer applies at end.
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
        // When the function's own frame closes there is no enclosing block to receive the results.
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
        // The condition is on top. The label's operands stay on the stack for the path that
        // doesn't branch.
        pop(t_i32);
        pop_push_check(types);
        return;
    }
    case 0x0E: {  // br_table
        const_only(false);
        std::uint32_t count = reader.u32();
        // A label takes at least one byte, so a count larger than the rest of the input is refused
        // before the loop runs.
        require(count <= reader.left());
        pop(t_i32);
        std::optional<std::size_t> arity;
        // Runs count + 1 times, because the default label follows the listed ones. With count 0
        // there is just the default.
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
        // The table has to hold function references; the index popped next is i64 for a 64-bit
        // table.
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
        // Without a type immediate only numbers and vectors can be selected; references need the
        // typed form below.
        require(a.kind == Kind::Bot || is_num_or_vec(a));
        require(b.kind == Kind::Bot || is_num_or_vec(b));
        require(a.kind == Kind::Bot || b.kind == Kind::Bot || a == b);
        // If one operand is Bot the other one gives the type; if both are, the result stays Bot.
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
        // The catch labels are looked up before the try_table's own frame is pushed, so depth 0
        // means the block around it.
        for (std::uint32_t i = 0; i < catches; ++i) {
            std::uint8_t kind = reader.byte();
            require(kind <= 3);
            std::vector<ValType> carried;
            // Kinds 0 and 1 name a tag and carry its parameters, 2 and 3 catch everything. Kinds 1
            // and 3 add the exception reference last: kind 1 with a tag of one i32 carries i32,
            // then a non-null exn reference, and the label must take exactly these.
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
        // Recorded only on the first assignment. A local that was already ready before an inner
        // block is thus not reset when that block ends.
        if (!m_local_ready[index]) {
            m_local_ready[index] = true;
            m_inits.push_back(index);
        }
        if (opcode == 0x22) {
            // Pushes the local's declared type, which may be wider than the type of the value
            // popped.
            push(m_locals[index]);
        }
        return;
    }
    case 0x23: {  // global.get
        std::uint32_t index = reader.u32();
        if (m_constant) {
            // A constant may read only immutable globals that came before it. The index test comes
            // first, so the list is not accessed out of range.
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
        // The value is on top, the index below it.
        pop(target.element);
        pop(target.wide ? t_i64 : t_i32);
        return;
    }
    case 0x3F:    // memory.size
    case 0x40: {  // memory.grow
        const_only(false);
        // memory.size only pushes; memory.grow also takes the number of pages, in the memory's
        // address type.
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
        // A ref.func in a constant declares the function for later use in bodies, so the constants
        // have to be walked before the code section. A body may name only functions that are
        // already declared.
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
        // The branch drops the null reference, so the label sees just the operands below it. The
        // path that goes on keeps the reference, now known to be non-null.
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
        // Both tables are indexed from 0x28. i32.load8_s is 0x2C, entry 4: natural alignment 0,
        // that is one byte, and an i32 result.
        static constexpr std::uint8_t natural[] = {2, 3, 2, 3, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2};
        static constexpr Kind result[] = {Kind::I32, Kind::I64, Kind::F32, Kind::F64, Kind::I32,
                                          Kind::I32, Kind::I32, Kind::I32, Kind::I64, Kind::I64,
                                          Kind::I64, Kind::I64, Kind::I64, Kind::I64};
        load(reader, natural[opcode - 0x28], ValType{result[opcode - 0x28]});
        return;
    }
    if (opcode >= 0x36 && opcode <= 0x3E) {
        // Indexed from 0x36: i32.store16 is 0x3B, entry 5, with alignment exponent 1 and an i32
        // operand.
        static constexpr std::uint8_t natural[] = {2, 3, 2, 3, 0, 1, 0, 1, 2};
        static constexpr Kind value[] = {Kind::I32, Kind::I64, Kind::F32, Kind::F64, Kind::I32,
                                         Kind::I32, Kind::I64, Kind::I64, Kind::I64};
        store(reader, natural[opcode - 0x36], ValType{value[opcode - 0x36]});
        return;
    }
    // The ranges group neighbouring opcodes with the same operand and result types. The add, sub
    // and mul opcodes of i32 and i64 lie inside two of the ranges but were already handled in the
    // switch.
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
        // Pairs of operand and result. 0xB2 gives entry 11, i32 to f32, which is
        // f32.convert_i32_s.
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
        // The saturating truncations: bit 1 chooses the float type, and values from 4 on give i64.
        // 6 is i64.trunc_sat_f64_s, so f64 to i64.
        ValType in = (sub & 2) ? t_f64 : t_f32;
        ValType out = sub < 4 ? t_i32 : t_i64;
        unary(in, out);
        return;
    }
    switch (sub) {
    case 8: {  // memory.init
        data_index(reader);
        ValType at = address(memory(reader));
        // The length and the offset into the segment are i32 even for a 64-bit memory; only the
        // destination follows the memory.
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
        // The length is i64 only if both memories are 64-bit, since it can't exceed what the
        // smaller one can hold.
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
        // As with memory.copy, one 32-bit table is enough to make the length i32.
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
        // A 128-bit number is passed as two i64 halves, so two operands are four entries and the
        // result is two.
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
    // The table is indexed by sub - 14, so a missing or extra letter would shift the shapes after
    // it; this catches a wrong length at compile time.
    static_assert(sizeof(shapes) - 1 == 256 - 14);
    if (sub <= 11) {
        // 0 and 11 are the full 16-byte load and store, 1 to 6 read 8 bytes and widen them, and 7
        // to 10 repeat one lane of 1, 2, 4 or 8 bytes.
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
            // The 16 immediates pick bytes from both operands together, so the indexes run from 0
            // to 31.
            require(reader.byte() < 32);
        }
        binary(t_v128, t_v128);
        return;
    }
    if (sub >= 15 && sub <= 20) {  // splats
        // Lanes of 8 and 16 bits are filled from an i32.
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
        // The entry gives the limit for the lane number: 23 is i8x16.replace_lane, entry 2, with
        // 16 lanes and an i32 to put in.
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
        // The four widths repeat for loads and stores. 86 gives exponent 2, a 4-byte lane, and 16
        // >> 2 = 4 lanes, so the lane number must be below 4.
        unsigned natural = (sub - 84) % 4;
        auto memory = memory_argument(reader, natural);
        require(reader.byte() < (16u >> natural));
        pop(t_v128);
        pop(address(memory));
        // 84 to 87 are loads and return the changed vector; 88 to 91 are stores and return
        // nothing.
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
    // Keeps the index inside the table. The instructions handled above are marked x in it, so they
    // would be refused here if their branch were missing.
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
        // The shift count is one i32 for all lanes, on top of the vector.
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
        // Notify and the 32-bit wait access 4 bytes, the 64-bit wait 8.
        auto memory = memory_argument(reader, sub == 0x02 ? 3 : 2, true);
        if (sub == 0x00) {
            pop(t_i32);
        } else {
            // A wait has the timeout on top, then the expected value; a notify has the count
            // instead of both.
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
    // Nine groups of seven widths fill 0x10 to 0x4E. 0x1E is 14 past the start: group 2, width 0,
    // which is the i32 add.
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
        // Compare-exchange takes two values, the replacement on top of the expected one, and
        // returns the old one.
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
    // Data segments hold plain bytes, so they can fill packed and numeric elements but not
    // references.
    auto numeric_storage = [](ValType t) { return is_packed(t) || is_num_or_vec(t); };
    switch (sub) {
    case 0:    // struct.new
    case 1: {  // struct.new_default
        auto index = type_index();
        auto const& type = m_types.struct_(index);
        // The last field is on top of the stack. struct.new_default pops nothing and instead
        // requires that all the fields have a default value.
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
        // The plain get is for unpacked fields and the signed and unsigned ones are for packed
        // fields, which need to know how to extend; the comparison fails for both wrong pairings.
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
            // Bounds the loop, since the count comes from the module and could be as high as 2^32
            // - 1.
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
            // The length and the offset into the segment.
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
            // array.fill is array.set with a length on top.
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
        // Packed elements are copied unchanged, so both arrays must have the same element type;
        // otherwise a subtype is enough.
        require(is_packed(target.type) || is_packed(source.type) ? target.type == source.type
                                                                 : m_types.sub(source.type, target.type));
        // Listed from the bottom of the stack up: target and its index, source and its index, and
        // the length on top.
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
        // A cast makes sense only within one hierarchy, so both types must have the same top type.
        // Bot fits with every target.
        require(actual.kind == Kind::Bot || m_types.top(actual.heap) == m_types.top(target.heap));
        push(sub <= 21 ? t_i32 : target);
        return;
    }
    case 24:    // br_on_cast
    case 25: {  // br_on_cast_fail
        std::uint8_t flags = reader.byte();
        require(flags <= 3);
        std::uint32_t depth = reader.u32();
        // Flag bit 0 makes the source type nullable, bit 1 the target type.
        ValType from = heap_ref(reader, flags & 1);
        ValType cast = heap_ref(reader, flags & 2);
        require(m_types.sub(cast, from));
        pop(from);
        // The type left over when the cast fails. A null passes a cast to a nullable type, so null
        // remains possible here only if the source is nullable and the target is not.
        ValType rest = ref(from.heap, from.nullable && !cast.nullable);
        // br_on_cast branches with the cast type and goes on with the rest; br_on_cast_fail does
        // the reverse.
        branch_with_last(depth, sub == 24 ? cast : rest);
        push(sub == 24 ? rest : cast);
        return;
    }
    case 26: {  // any.convert_extern
        ValType t = pop(ref(h_extern, true));
        // The conversion keeps nullability: a non-null operand gives a non-null result. In
        // unreachable code pop() returned the nullable expected type.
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
    // Function types and bodies stand in separate sections and are matched by position, so the
    // counts must agree.
    require(count == m_declared_functions);
    Validator validator(*this, m_module);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = reader.u32();
        require(size <= reader.left());
        // The body gets a reader limited to its declared size, and the section's reader moves past
        // it first. A body thus can't run into the next one.
        Reader body(reader.position(), reader.position() + size);
        reader.skip(size);
        // Imported functions take the first indexes: with two imports, body 0 belongs to function
        // 2.
        auto const& type = m_module.types.func(m_module.functions[m_module.imported_functions + i]);
        validator.function(body, type);
    }
}

}  // namespace varneth::mod_package::files::detail
