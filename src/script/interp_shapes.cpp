/*
 * Checks a bytecode buffer by abstract interpretation and records, for each instruction, the typed
 * stack layout it sees. Layouts are shared parent-linked nodes, so equal layouts get equal ids,
 * and Flow merges the states of paths that meet until a LIFO worklist empties. The analysis fails
 * on underflow, wrong entry types, or depths or types that differ where paths meet. It records the
 * layout kept below each instruction's operands, the operand byte counts, the try-hook targets and
 * the offsets allowed to use scopes -9 and -10. The run-time helpers then read those results to
 * check requests, release stack memory by layout or box the top entry.
 */
#include "script/interp_shapes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include "platform/memory_manager.h"
#include "script/function_table.h"
#include "script/interp.h"
#include "script/interp_handlers.h"
#include "value/ref_string.h"

namespace {

// Legitimate code keeps a shallow stack; deeper layouts are refused before they cost memory.
constexpr size_t kMaxDepth = 4096;

// One abstract stack entry: t is a type letter ('d', 'l', 's', 'f', 'i', 'b', 'v', or 'w' for a
// with-block record). c is meaningful only when known is set.
struct Ent {
    char t;
    bool known;  // an int or a variable whose value is the constant c
    int64_t c;
};

// Bytes an entry of type t takes on the stack; 'w' and unknown letters give 0, because a
// with-record's size is only read at run time.
int EntrySize(char t)
{
    switch (t) {
    case 'd': case 'l': case 's': return 8;
    case 'f': case 'i': case 'b': return 4;
    case 'v': return 16;
    default: return 0;
    }
}

char TypeChar(int type)
{
    // Type numbers 0 to 7 index this table, with 6 and 7 both giving 's'; anything else yields
    // '?', which no entry matches except through EntrySize, where it is 0.
    static const char kChars[8] = {'d', 'f', 'i', 'l', 'b', 'v', 's', 's'};
    return type >= 0 && type <= 7 ? kChars[type] : '?';
}

// An operand declared as want may be read from entry have: the same kind, or a plain number of the
// same width (its bits are only reinterpreted).
bool Fits(char want, char have)
{
    if (want == have) return true;
    auto narrow = [](char t) { return t == 'f' || t == 'i' || t == 'b'; };
    auto wide = [](char t) { return t == 'd' || t == 'l'; };
    // For example, want 'i' accepts an 'f' or 'b' entry, and want 'd' accepts 'l', but want 'd'
    // never accepts 'i', and 's' or 'v' only match themselves.
    return (narrow(want) && narrow(have)) || (wide(want) && wide(have));
}

// The entry a standard-semantics binary instruction leaves for non-variable operands, or 0 when
// its handler refuses the pair.
char BinaryResult(int opcode, char l, char r)
{
    // Outside ADD and MUL, a string operand is treated as a real. So SUB of 's' and 'i' gives
    // widest('d', 'i') = 'd'.
    const bool numbersOnly = opcode != OP_ADD && opcode != OP_MUL;
    if (numbersOnly) {
        if (l == 's') l = 'd';
        if (r == 's') r = 'd';
    }
    auto num = [](char t) { return t == 'd' || t == 'i' || t == 'l'; };
    auto widest = [](char a, char b) { return a == 'd' || b == 'd' ? 'd' : a == 'l' || b == 'l' ? 'l' : 'i'; };
    // Worked cases: ADD 's','s' gives 's'; ADD 'i','s' gives 'i'; MUL 'd','s' gives 's'; AND
    // 'b','d' gives 'd' but XOR 'b','d' gives 0; SHL 'i','l' gives 'l'; any 'f' or 'b' operand
    // reaching the last line gives 0.
    switch (opcode) {
    case OP_ADD:
        if (l == 's' && r == 's') return 's';
        if (r == 's' && num(l)) return l;
        break;
    case OP_MUL:
        if (r == 's' && (l == 'd' || l == 'i')) return 's';
        break;
    case OP_AND: case OP_OR: case OP_XOR:
        if (l == 'b' && r == 'b') return 'b';
        if (opcode != OP_XOR && ((l == 'b' && r == 'd') || (l == 'd' && r == 'b'))) return 'd';
        break;
    case OP_SHL: case OP_SHR:
        if (!num(l) || !num(r)) return 0;
        if (l == 'd' || r == 'd') return 'd';
        return l == 'i' && r == 'i' ? 'i' : 'l';
    default:
        break;
    }
    return num(l) && num(r) ? widest(l, r) : 0;
}

// Stack states are layout nodes (hash-consed, sharing their lower entries), so following a path
// costs one lookup per push and paths meet by comparing two numbers.
struct Analysis {
    // Analysis-only data for a node, kept in the same order as out.nodes, so one id indexes both
    // vectors.
    struct Extra {
        bool known;
        int64_t c;
        int32_t depth;
    };
    // Identity of a node: its parent node plus its own entry. Hash-consing on this key makes equal
    // layouts share one id.
    struct Key {
        int32_t parent;
        char t;
        bool known;
        int64_t c;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            // Mixes the constant, the parent, the type letter and the known bit into one integer.
            // Equality is still decided by Key::operator==, so collisions only cost time.
            return std::hash<int64_t>()(k.c * 1000003 + (static_cast<int64_t>(k.parent) << 9) + (k.t << 1) + k.known);
        }
    };

    const VMBuffer& buffer;
    VMShapes& out;
    std::vector<int32_t> offsets;  // per instruction
    std::vector<int32_t> indexOf;  // per word: instruction number or -1
    // The node -1 stands for the empty stack.
    std::vector<int32_t> states;   // per instruction: node on entry, -2 not reached yet
    int32_t endState = -2;
    std::vector<Extra> extra;      // per node
    std::vector<int32_t> work;
    std::unordered_map<Key, int32_t, KeyHash> nodeOf;
    std::string error;

    Analysis(const VMBuffer& b, VMShapes& o) : buffer(b), out(o) {}

    bool Fail(const char* what, int32_t offset)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s at %d", what, offset);
        error = text;
        return false;
    }

    // The empty stack (-1) has depth 0; every other node is one deeper than its parent.
    int32_t Depth(int32_t node) const { return node < 0 ? 0 : extra[static_cast<size_t>(node)].depth; }
    Ent EntOf(int32_t node) const
    {
        const Extra& e = extra[static_cast<size_t>(node)];
        return {out.nodes[static_cast<size_t>(node)].type, e.known, e.c};
    }
    int32_t Parent(int32_t node) const { return out.nodes[static_cast<size_t>(node)].parent; }

    // Returns the node for entry e pushed on parent, reusing an existing node when one matches.
    // New nodes are appended to out.nodes and extra together.
    int32_t Child(int32_t parent, const Ent& e)
    {
        // The constant is zeroed when not known, so all unknown entries of one type over the same
        // parent share a node.
        const Key key{parent, e.t, e.known, e.known ? e.c : 0};
        auto it = nodeOf.find(key);
        if (it != nodeOf.end()) return it->second;
        out.nodes.push_back({parent, e.t});
        extra.push_back({e.known, key.c, Depth(parent) + 1});
        const auto id = static_cast<int32_t>(out.nodes.size() - 1);
        nodeOf.emplace(key, id);
        return id;
    }

    // The entries of node, bottom first.
    std::vector<Ent> Entries(int32_t node) const
    {
        std::vector<Ent> v;
        // Walks from the top to the bottom, so the vector is reversed afterwards.
        for (; node >= 0; node = Parent(node)) v.push_back(EntOf(node));
        std::reverse(v.begin(), v.end());
        return v;
    }

    // Joins a state into the instruction at target (or the end); false when the layouts differ.
    bool Flow(int32_t target, int32_t state, int32_t from)
    {
        int32_t* slot;
        int32_t index = -1;
        // Offset buffer.size is the end of the code. It has no instruction index, so reaching it
        // never queues work.
        if (target == buffer.size) {
            slot = &endState;
        } else {
            index = indexOf[static_cast<size_t>(target / 4)];
            slot = &states[static_cast<size_t>(index)];
        }
        // First arrival: take the state as it is and queue the instruction.
        if (*slot == -2) {
            *slot = state;
            if (index >= 0) work.push_back(index);
            return true;
        }
        if (*slot == state) return true;
        // Same-depth layouts are compared entry by entry, bottom first, and a merged chain is
        // rebuilt over the empty stack.
        if (Depth(*slot) != Depth(state)) return Fail("stack depth differs where paths meet", from);
        std::vector<Ent> have = Entries(*slot), come = Entries(state);
        int32_t merged = -1;
        for (size_t i = 0; i < have.size(); ++i) {
            if (have[i].t != come[i].t) return Fail("stack entry types differ where paths meet", from);
            Ent e = have[i];
            // A constant survives only if both paths agree on it. Merging can only clear known
            // bits, so each instruction is re-queued a bounded number of times.
            if (e.known && (!come[i].known || come[i].c != e.c)) e.known = false;
            merged = Child(merged, e);
        }
        // Only a changed layout re-queues the instruction, which is what lets the worklist empty.
        if (merged != *slot) {
            *slot = merged;
            if (index >= 0) work.push_back(index);
        }
        return true;
    }

    bool Run(const std::vector<int32_t>& entries);
    bool Step(int32_t k);
};

bool Analysis::Run(const std::vector<int32_t>& entries)
{
    const int words = buffer.size / 4;
    indexOf.assign(static_cast<size_t>(words) + 1, -1);
    // Decodes instruction lengths: 4 bytes, plus the parameter size for the type in bits 16-19
    // when the immediate bit is set. indexOf then maps each starting word to its instruction
    // number.
    for (int o = 0; o < buffer.size;) {
        indexOf[static_cast<size_t>(o / 4)] = static_cast<int32_t>(offsets.size());
        offsets.push_back(o);
        const uint32_t word = VM_InstructionAt(buffer.pCode + o);
        o += 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
    }
    states.assign(offsets.size(), -2);
    out.keep.assign(offsets.size(), -2);
    out.operandBytes.assign(offsets.size(), 0);
    // Each entry must be the end offset or the start of an instruction, and starts with an empty
    // stack.
    for (int32_t start : entries) {
        if (start < 0 || start > buffer.size || (start & 3) || (start < buffer.size && indexOf[static_cast<size_t>(start / 4)] < 0))
            return Fail("entry point is not an instruction", start);
        if (!Flow(start, -1, start)) return false;
    }
    while (!work.empty()) {
        const int32_t k = work.back();
        work.pop_back();
        if (!Step(k)) return false;
    }
    out.end = endState;
    // Sorted and deduplicated so VM_StackScopeAllowed can binary-search it.
    std::sort(out.stackScopes.begin(), out.stackScopes.end());
    out.stackScopes.erase(std::unique(out.stackScopes.begin(), out.stackScopes.end()), out.stackScopes.end());
    return true;
}

bool Analysis::Step(int32_t k)
{
    const int32_t o = offsets[static_cast<size_t>(k)];
    const uint32_t word = VM_InstructionAt(buffer.pCode + o);
    const bool hasData = (word & VM_IMMEDIATE_BIT) != 0;
    const int32_t next = o + 4 + (hasData ? g_paramSize[(word >> 16) & 15] : 0);
    uint32_t imm = 0;
    // The 4-byte immediate is read only when it lies inside the buffer; otherwise it stays 0.
    if (hasData && o + 8 <= buffer.size) std::memcpy(&imm, buffer.pCode + o + 4, 4);
    const int t1 = static_cast<int>((word >> 16) & 15), t2 = static_cast<int>((word >> 20) & 15);
    // low is the low half-word as a signed value, for example 0xFFF7 gives -9.
    const int low = static_cast<int16_t>(word & 0xFFFF);
    int32_t s = states[static_cast<size_t>(k)];
    int operandBytes = 0;

    // Pops the top entry of the working state s, checking its type against want. The byte count
    // uses the entry's actual size, so an 'l' read as 'd' still adds 8.
    auto pop = [&](char want, Ent* got = nullptr) {
        if (s < 0) return Fail("stack underflow", o);
        const Ent e = EntOf(s);
        if (e.t == 'w' || !Fits(want, e.t)) return Fail("stack entry of the wrong type", o);
        if (got != nullptr) *got = e;
        operandBytes += EntrySize(e.t);
        s = Parent(s);
        return true;
    };
    auto push = [&](char t, bool known = false, int64_t c = 0) {
        s = Child(s, {t, known, c});
        // A push that would go past kMaxDepth fails the whole analysis.
        return static_cast<size_t>(Depth(s)) <= kMaxDepth || Fail("stack grows too deep", o);
    };
    // The top n entries, top first, popped without checks (their types are checked by the caller).
    auto take = [&](size_t n, std::vector<Ent>& v) {
        if (static_cast<size_t>(Depth(s)) < n) return Fail("stack underflow", o);
        v.clear();
        for (size_t i = 0; i < n; ++i, s = Parent(s)) v.push_back(EntOf(s));
        return true;
    };
    // The branch displacement is the low 23 bits, sign-extended, counted in words from this
    // instruction. For example, all 23 bits set gives -1, so the target is o - 4.
    auto target = [&]() { return o + 4 * (static_cast<int32_t>(word << 9) >> 9); };
    // The reference words of a variable push or pop, and the values scopes -9 and -10 take.
    auto reference = [&](bool isPush) {
        if (!hasData) return true;
        // Bit 31 means no index operand, bit 28 asks a push to pop one anyway, bit 29 takes the
        // scope from low instead of the stack, and bit 30 adds 100000 to the scope.
        const bool noIndex = (imm & 0x80000000u) != 0, prepare = (imm & 0x10000000u) != 0;
        if ((!noIndex || (isPush && prepare)) && !pop('i')) return false;
        int64_t scope = low;
        bool known = true, popped = false;
        if (!(imm & 0x20000000u)) {
            Ent e;
            if (!pop('i', &e)) return false;
            known = e.known;
            scope = e.c;
            popped = true;
        }
        if (!known) return true;  // the loop refuses -9 and -10 from an unproven scope
        if (imm & 0x40000000u) scope += 100000;
        if (scope != -9 && scope != -10) return true;
        // Only scopes taken from the stack are recorded. The offset is later accepted by
        // VM_StackScopeAllowed.
        if (popped) out.stackScopes.push_back(o);
        if (!pop('v')) return false;
        // Scope -9 takes one extra variable operand; -10 takes two.
        return scope != -10 || pop('v');
    };
    // Records the layout left below the operands just popped.
    auto finish = [&]() {
        // Called after the operands are popped and before results are pushed, so keep is the
        // layout the instruction leaves untouched.
        out.keep[static_cast<size_t>(k)] = s;
        out.operandBytes[static_cast<size_t>(k)] = operandBytes;
    };
    std::vector<Ent> top;

    // Each break code below has its own fixed operand and result entries.
    if ((word >> 24) == 0xFF) {  // break codes other than breakpoints
        Ent e;
        switch (low) {
        // Pops the int and pushes it back with its constant, so keep records the layout under it.
        case -1: if (!pop('i', &e)) return false; finish(); push(e.t, e.known, e.c); break;
        case -2: if (!pop('i') || !pop('v')) return false; finish(); push('v'); break;
        case -3: if (!pop('i') || !pop('v') || !pop('v')) return false; finish(); break;
        case -4: if (!pop('i') || !pop('v')) return false; finish(); push('v'); break;
        case -5: if (!pop('i')) return false; finish(); break;
        case -6: finish(); push('i'); break;
        // The popped entry can only be 'v', since Fits accepts nothing else for 'v'. A 'v' and
        // then an 'i' are pushed on top.
        case -10: if (!pop('v', &e)) return false; finish(); push(e.t); push('i'); break;
        case -7: case -8: case -9: finish(); break;
        default: return Fail("break instruction without a breakpoint", o);
        }
        return Flow(next, s, o);
    }
    const int opcode = static_cast<int>((word >> 24) & 31);
    switch (opcode) {
    case OP_PUSH:
        if (t1 == VMT_VARIABLE) {
            if (!reference(true)) return false;
            finish();
            if (!push('v')) return false;
        } else {
            finish();
            if (t1 == VMT_SHORT) {
                if (!push('i', true, low)) return false;
            } else if (!push(TypeChar(t1), t1 == VMT_INT, static_cast<int32_t>(imm))) {
                return false;
            }
        }
        break;
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN:
        finish();
        if (!push('v')) return false;
        break;
    case OP_PUSHI:
        finish();
        if (!push('i', true, low)) return false;
        break;
    case OP_POP:
        if (t1 == VMT_SHORT) {
            const int size = ParamSizeOnStack(t2);
            const int n = 4 * static_cast<int8_t>(word & 0xFF);
            // When the first byte matches the type's stack size, the top two entries swap. For [A,
            // B] with B on top, take gives [B, A], and pushing B then A leaves A on top.
            if (n == size && size > 0) {
                if (!take(2, top)) return false;
                if (EntrySize(top[0].t) != size || EntrySize(top[1].t) != size) return Fail("stack entry of the wrong type", o);
                push(top[0].t, top[0].known, top[0].c);
                push(top[1].t, top[1].known, top[1].c);
            }
            int drop = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
            if (drop < 0) return Fail("stack reordering pushes unknown data", o);
            // Dropped bytes are not released: only plain numbers may go this way.
            while (drop > 0) {
                if (s < 0) return Fail("stack underflow", o);
                const char t = EntOf(s).t;
                // The drop must be covered exactly by numeric entries. For example, 12 bytes
                // accepts an 'l' over an 'i', but not an 'l' over another 'l'.
                if (t == 'v' || t == 's' || t == 'w' || EntrySize(t) > drop)
                    return Fail("stack reordering drops a value it cannot release", o);
                drop -= EntrySize(t);
                s = Parent(s);
            }
            finish();
            break;
        }
        if (t1 == VMT_INT) {
            if (t2 == VMT_UNDEFINED) return Fail("malformed instruction", o);
            if (!pop(TypeChar(t2)) || !reference(false)) return false;
            finish();
        } else {
            if (!reference(false)) return false;
            // A delete pops nothing more and leaves a 'b'.
            if (t2 == VMT_DELETE) {
                finish();
                if (!push('b')) return false;
            } else {
                if (t2 != VMT_UNDEFINED && !pop(TypeChar(t2))) return false;
                finish();
            }
        }
        break;
    case OP_DUP: {
        const int type = static_cast<int>((word >> 16) & 0xFF);
        // Type numbers above 6 change nothing in the layout.
        if (type > 6) {
            finish();
            break;
        }
        const char want = TypeChar(type);
        if (word & 0x8000u) {
            if (type != VMT_INT && type != VMT_VARIABLE) return Fail("malformed instruction", o);
            const size_t a = word & 0x7FF, b = (word >> 11) & 15;
            if (!take(a + b, top)) return false;
            for (const Ent& e : top)
                if (EntrySize(e.t) != EntrySize(want) || e.t == 'w' || (want == 'v') != (e.t == 'v'))
                    return Fail("stack entry of the wrong type", o);
            finish();
            // The a entries on top go below the next b: push the a first, then the b.
            for (size_t i = a; i-- > 0;) push(top[i].t, top[i].known, top[i].c);
            // Worked example with a = 1, b = 2 on [X, Y, Z], Z on top: top is [Z, Y, X]. Pushing
            // Z, then X, Y gives [Z, X, Y]. The depth is unchanged, so these pushes cannot exceed
            // the limit.
            for (size_t i = a + b; i-- > a;) push(top[i].t, top[i].known, top[i].c);
            break;
        }
        // Duplicates the top count entries in order, for example count 2 turns [A, B] into [A, B,
        // A, B].
        const size_t count = (word & 0x7FFF) + 1;
        if (!take(count, top)) return false;
        for (const Ent& e : top)
            if (e.t == 'w' || !Fits(want, e.t)) return Fail("stack entry of the wrong type", o);
        finish();
        for (int copy = 0; copy < 2; ++copy)
            for (size_t i = count; i-- > 0;)
                if (!push(top[i].t, top[i].known, top[i].c)) return false;
        break;
    }
    case OP_CONV: {
        Ent e{};
        if (t1 != VMT_UNDEFINED && !pop(TypeChar(t1), &e)) return false;
        finish();
        if (word & 0x300u) {  // script-object conversion: a boolean, or a number as a variable
            if (!push((word & 0x100u) ? 'b' : 'v')) return false;
            break;
        }
        // An int constant keeps its value as a real variable (try block targets are passed so).
        const bool known = e.known && t1 == VMT_INT && (t2 == VMT_VARIABLE || t2 == VMT_INT);
        if (!push(TypeChar(t2), known, e.c)) return false;
        break;
    }
    case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB: case OP_AND: case OP_OR:
    case OP_XOR: case OP_SHL: case OP_SHR: {
        Ent r{}, l{};
        // The right operand (t1) is on top and is popped first, then the left (t2). An undefined
        // type pops nothing, and its entry keeps type 0.
        if ((t1 != VMT_UNDEFINED && !pop(TypeChar(t1), &r)) || (t2 != VMT_UNDEFINED && !pop(TypeChar(t2), &l))) return false;
        const bool structMode = (word & 0xF00u) != 0 && opcode != OP_REM;
        char result = 'v';
        // Variable operands and struct modes always give a 'v'. Otherwise the result type follows
        // the actual popped entries.
        if (!structMode && t1 != VMT_VARIABLE && t2 != VMT_VARIABLE) {
            result = BinaryResult(opcode, l.t, r.t);
            if (result == 0) {
                // Its handler reports the pair as an error: no path goes on from here.
                finish();
                return true;
            }
        }
        finish();
        if (!push(result)) return false;
        break;
    }
    case OP_NEG: case OP_NOT: {
        Ent e{'v', false, 0};
        if (t1 != VMT_UNDEFINED && !pop(TypeChar(t1), &e)) return false;
        finish();
        // A string operand gives a variable, and so does a missing operand. A nonzero mode in bits
        // 8-11 gives 'b' only for NOT mode 1.
        char result = e.t == 's' ? 'v' : e.t;
        if (((word >> 8) & 15) != 0) result = (opcode == OP_NOT && ((word >> 8) & 15) == 1) ? 'b' : 'v';
        if (!push(result)) return false;
        break;
    }
    case OP_SET:
        if ((t1 != VMT_UNDEFINED && !pop(TypeChar(t1))) || (t2 != VMT_UNDEFINED && !pop(TypeChar(t2)))) return false;
        finish();
        if (!push('b')) return false;
        break;
    // An unconditional branch has no fall-through; only the target receives the state.
    case OP_B:
        finish();
        return Flow(target(), s, o);
    case OP_BT: case OP_BF:
        // The condition int is popped before both successors get the same state.
        if (!pop('i')) return false;
        finish();
        if (!Flow(target(), s, o)) return false;
        break;
    case OP_CALL: {
        // The first popped argument is the top of the stack and becomes the catch target; the
        // second becomes the finally target.
        const int n = static_cast<int>(word & 0xFFFF);
        Ent catchArg{}, finallyArg{};
        for (int i = 0; i < n; ++i) {
            Ent e;
            if (!pop('v', &e)) return false;
            if (i == 0) catchArg = e;
            if (i == 1) finallyArg = e;
        }
        // A variable call also pops two more variable operands below the arguments.
        if (t1 == VMT_VARIABLE && (!pop('v') || !pop('v'))) return false;
        finish();
        const int32_t id = static_cast<int32_t>(imm);
        if (t1 == VMT_INT && n == 2 && id >= 0 && id < the_numb && the_functions[id].function == F_JSTryHook) {
            // The targets are where an exception resumes: known, instructions, and with the
            // stack below the hook's arguments plus the exception value.
            if (!catchArg.known || !finallyArg.known) return Fail("try block targets that are not constants", o);
            // s is the layout under the arguments, before the call's own result is pushed.
            const int32_t resume = Child(s, {'v', false, 0});
            for (int64_t t : {catchArg.c, finallyArg.c}) {
                // A target of -1 means that handler is absent.
                if (t == -1) continue;
                if (t < 0 || t >= buffer.size || (t & 3) || indexOf[static_cast<size_t>(t / 4)] < 0)
                    return Fail("try block target outside the instructions", o);
                if (!Flow(static_cast<int32_t>(t), resume, o)) return false;
            }
            // VM_TryAllowed later accepts exactly this triple of return offset, catch target and
            // finally target.
            out.tries.push_back({next, static_cast<int32_t>(catchArg.c), static_cast<int32_t>(finallyArg.c)});
        }
        if (!push('v')) return false;
        break;
    }
    case OP_PUSHENV:
        // With bit 23 set, a variable becomes a with-record and execution only falls through.
        // Otherwise the state flows to the branch target as well, with the record on the stack.
        if (word & 0x800000u) {
            if (!pop('v')) return false;
            finish();
            push('w');
            break;
        } else {
            Ent e;
            if (!pop('i', &e)) return false;
            // A known scope of -9 takes one more variable and marks this offset as allowed.
            if (e.known && e.c == -9) {
                out.stackScopes.push_back(o);
                if (!pop('v')) return false;
            }
            finish();
            push('w');
            if (!Flow(target(), s, o)) return false;
        }
        break;
    case OP_POPENV:
        if (s < 0 || EntOf(s).t != 'w') return Fail("with-block end without its record", o);
        // Unless bits 16-23 are 0xF0, the target receives the layout with the record still on top,
        // before it is popped here.
        if (((word >> 16) & 0xFF) != 0xF0 && !Flow(target(), s, o)) return false;
        s = Parent(s);
        finish();
        // -1 in place of a byte count, since the record's size is only read at run time.
        out.operandBytes[static_cast<size_t>(k)] = -1;
        break;
    case OP_RET:
        // Returns end their path: no successor state is passed on.
        if (t1 != VMT_SHORT && !pop(TypeChar(t1))) return false;
        finish();
        return true;
    case OP_EXIT:
        finish();
        return true;
    // Any other opcode pops one operand of type t1 and pushes nothing.
    default:  // discard
        if (!pop(TypeChar(t1))) return false;
        finish();
        break;
    }
    // Fall-through; next may equal buffer.size, which joins into the end state.
    return Flow(next, s, o);
}

}  // namespace

std::string VM_AnalyseStack(const VMBuffer& buffer, const std::vector<int32_t>& entries, VMShapes& out)
{
    // out is reset first. On failure it may hold partial results, and the error text (offset
    // included) is returned; success returns an empty string.
    out = VMShapes();
    out.entries = entries;
    Analysis a(buffer, out);
    if (!a.Run(entries)) return a.error;
    return std::string();
}

bool VM_StackScopeAllowed(const VMBuffer* buffer, int32_t offset)
{
    // Without analysis results nothing is allowed.
    if (buffer == nullptr || buffer->pShapes == nullptr) return false;
    const auto& v = buffer->pShapes->stackScopes;
    return std::binary_search(v.begin(), v.end(), offset);
}

bool VM_TryAllowed(const VMBuffer* buffer, int32_t after, int32_t catchOffset, int32_t finallyOffset)
{
    if (buffer == nullptr || buffer->pShapes == nullptr) return false;
    // Linear scan; all three offsets must match one recorded try hook.
    for (const VMTryTarget& t : buffer->pShapes->tries)
        if (t.after == after && t.catchOffset == catchOffset && t.finallyOffset == finallyOffset) return true;
    return false;
}

void VM_ReleaseLayout(const VMShapes& shapes, int32_t node, uint8_t* sp, const uint8_t* limit)
{
    // Walks from the top node downward while sp rises through memory, releasing each entry by its
    // type.
    for (; node >= 0; node = shapes.nodes[static_cast<size_t>(node)].parent) {
        const char t = shapes.nodes[static_cast<size_t>(node)].type;
        int size = EntrySize(t);
        if (t == 'w') {
            const int64_t first = Peek<int64_t>(sp);
            // The with-record's size comes from its first 64-bit word: 0 gives 24 bytes, -1 gives
            // 40 and anything else 32.
            size = first == 0 ? 24 : first == -1 ? 40 : 32;
        }
        // A non-null limit stops the walk once sp reaches it, leaving deeper entries untouched.
        if (limit != nullptr && sp >= limit) return;
        switch (t) {
        // The slot is set undefined after freeing, so a second release finds nothing to free.
        case 'v': {
            RValue v = PeekValue(sp);
            FREE_RValue(&v);
            SetUndefined(&v);
            PokeValue(sp, v);
            break;
        }
        case 's':
            // The reference count drops and the slot is nulled, so it is not dropped twice.
            if (auto* str = Peek<RefString*>(sp)) str->dec();
            Poke<RefString*>(sp, nullptr);
            break;
        case 'w':
            // Only the 40-byte record form owns the pointer at offset 16.
            if (size == 40) {
                MemoryManager::Free(Peek<void*>(sp + 16));
                Poke<void*>(sp + 16, nullptr);
            }
            break;
        default:
            break;
        }
        sp += size;
    }
}

int VM_BoxTop(const VMShapes& shapes, int32_t node, uint8_t* sp, RValue* out)
{
    // Returns the bytes consumed by the top entry: 0 with *out undefined for an empty stack, -1
    // for a with-record.
    SetUndefined(out);
    if (node < 0) return 0;
    const char t = shapes.nodes[static_cast<size_t>(node)].type;
    switch (t) {
    case 'd': *out = RealRValue(Peek<double>(sp)); break;
    case 'f': *out = RealRValue(Peek<float>(sp)); break;
    case 'i': *out = RealRValue(Peek<int32_t>(sp)); break;
    case 'l': *out = Int64RValue(Peek<int64_t>(sp)); break;
    case 'b': *out = BoolRValue(Peek<int32_t>(sp) != 0); break;
    // The value moves out and its slot is left undefined, so a later VM_ReleaseLayout does not
    // free it again.
    case 'v': {
        *out = PeekValue(sp);
        RValue none;
        SetUndefined(&none);
        PokeValue(sp, none);
        break;
    }
    case 's': {
        auto* str = Peek<RefString*>(sp);
        Poke<RefString*>(sp, nullptr);
        // Ownership of the reference moves to *out. A null slot is replaced by a newly created
        // empty string.
        out->pRefString = str != nullptr ? str : RefString::Create("");
        out->flags = 0;
        out->kind = VALUE_STRING;
        break;
    }
    default: return -1;  // a with-block record is no value
    }
    return EntrySize(t);
}
