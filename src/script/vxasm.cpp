/*
 * Holds a private, NUL-terminated copy of assembler text along with its length. Assembling emits
 * nothing, and the script function only copies its string argument and frees the copy at once.
 */
#include "script/vxasm.h"

#include <cstring>
#include "platform/memory_manager.h"
#include "script/arg_getters.h"

namespace {

char* CopyOf(const char* text, size_t n)
{
    auto* copy = static_cast<char*>(VX_MM_ALLOC(n + 1, false));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

VXASM::VXASM(const char* text)
{
    // Null text is stored as an empty string with length 0.
    const char* t = text != nullptr ? text : "";
    const size_t n = std::strlen(t);
    m_pText = CopyOf(t, n);
    m_length = static_cast<int32_t>(n);
}

VXASM::~VXASM()
{
    MemoryManager::Free(m_pText);
    // Walks the block list to its end, freeing each block after reading its next pointer.
    while (m_pBlocks != nullptr) {
        Block* next = m_pBlocks->next;
        MemoryManager::Free(m_pBlocks);
        m_pBlocks = next;
    }
}

void VXASM::assemble() {}

void F_VXAsm(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = VXGetString(args, 0);
    if (text != nullptr) MemoryManager::Free(CopyOf(text, std::strlen(text)));
}
