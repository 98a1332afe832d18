// What the validator proves about the untagged interpreter stack, kept with the buffer: the
// layout of entries each instruction leaves below its operands, so that an activation stopped by
// an error or left by an exception releases exactly the values it still holds. Internal to the
// interpreter's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VMBuffer;
class VMExec;
struct RValue;

// Stack entry kinds of a layout: the stack types d f i l b v s, and w for a with-block record.
struct VMShapeNode {
    int32_t parent;  // the entry below, -1 for the bottom one
    char type;
};

// A try block the validator accepted: the hook call that ends at after, with its two targets.
struct VMTryTarget {
    int32_t after;
    int32_t catchOffset;
    int32_t finallyOffset;
};

struct VMShapes {
    std::vector<int32_t> entries;       // start offsets analysed
    std::vector<VMShapeNode> nodes;     // layouts share their lower entries; -1 is the empty stack
    std::vector<int32_t> keep;          // per instruction: layout below its operands (-2: not reached)
    std::vector<int32_t> operandBytes;  // per instruction: bytes of its operands
    int32_t end = -2;                   // layout when the code runs off its end
    std::vector<int32_t> stackScopes;   // sorted offsets whose scope popped from the stack is -9 or -10
    std::vector<VMTryTarget> tries;
};

// Follows every path from the entries with the types each instruction pops and pushes; empty on
// success, else why the code could misread its stack.
std::string VM_AnalyseStack(const VMBuffer& buffer, const std::vector<int32_t>& entries, VMShapes& out);

// Whether the instruction at offset was proven to pop a scope of -9 or -10 (its extra values).
bool VM_StackScopeAllowed(const VMBuffer* buffer, int32_t offset);
// Whether a try block with these targets was accepted for the hook call ending at after.
bool VM_TryAllowed(const VMBuffer* buffer, int32_t after, int32_t catchOffset, int32_t finallyOffset);

// Releases the values of layout node held from top upward, the top entry at sp; entries that
// start below limit only when limit is given (the ones newer than a catch's saved stack).
void VM_ReleaseLayout(const VMShapes& shapes, int32_t node, uint8_t* sp, const uint8_t* limit = nullptr);
// Moves the top entry of layout node (at sp) into out as a value, boxed by its type; its size,
// or -1 when the top is a with-block record.
int VM_BoxTop(const VMShapes& shapes, int32_t node, uint8_t* sp, RValue* out);
