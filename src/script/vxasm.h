// The assembler for script text: it keeps the text and produces no output blocks yet.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;

class VXASM {
public:
    explicit VXASM(const char* text);
    ~VXASM();
    VXASM(const VXASM&) = delete;
    VXASM& operator=(const VXASM&) = delete;

    // Produces nothing.
    void assemble();

    const char* Text() const { return m_pText; }
    int32_t Length() const { return m_length; }

private:
    struct Block {
        Block* next;
    };
    char* m_pText;
    int32_t m_length;
    Block* m_pBlocks = nullptr;
};

// "vxAsm": takes its argument as text and has no other effect; the result stays undefined.
void F_VXAsm(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
