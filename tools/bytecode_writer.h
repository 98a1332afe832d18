// Bytecode bodies for a data file: the "CODE" records in either layout with the "VARI" and "FUNC"
// chunks that bind the names their words use, and the debug-info file beside the data file with
// the bodies' source texts ("SCPT") and line maps ("DBGI"). The words come from the assembler's
// text form (vm_asm.h); references to names are written as 0 and filled in by the loader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct BytecodeBody {
    std::string name;
    uint16_t locals = 0;
    uint16_t arguments = 0;  // low 13 bits the count, top 3 the flags (current layout)
    uint32_t startOffset = 0;
    std::vector<uint32_t> words;
    // Word positions that hold a variable reference (the id goes into the low 27 bits, current
    // layout; the low 27 below the top five, older layout) and a function id (the whole word).
    std::vector<std::pair<size_t, std::string>> variables;
    std::vector<std::pair<size_t, std::string>> functions;
    // Debug-info file: the source text ("" writes none) and {code offset, source character} pairs.
    std::string source;
    std::vector<std::pair<int32_t, int32_t>> lines;
};

// A body from assembly text whose operands may be symbolic: "$name" in a variable operand
// ("push.v self:$count") is a variable the loader binds by name (VARI), "call $name N" a built-in
// or script it binds by name (FUNC), and push.s "text" a string pooled in w (STRG). The body's
// source is the text, and the first character of each line maps to that line's instruction. A
// malformed line throws as vmasm::Assemble does.
BytecodeBody AssembleBody(Writer& w, const std::string& name, const std::string& text, uint16_t arguments = 0,
                          uint16_t locals = 0);

// "CODE", "VARI" and "FUNC" for the bodies in the layout of format `version` (older below 15,
// whose words get the older opcodes: see OlderLayoutWords). The current layout's "VARI" counts
// `globals` globals and the bodies' names as instance variables. The label of each body's first
// word, in body order.
std::vector<Label> WriteBytecode(Writer& w, const std::vector<BytecodeBody>& bodies, int version = 17,
                                 int32_t globals = 0);

// The older layout's form of current-layout words: each instruction's opcode back to its older
// number (a comparison to 16 + its comparison code). The push shortcuts (opcodes 1-4) have no
// older form: std::invalid_argument.
std::vector<uint32_t> OlderLayoutWords(const std::vector<uint32_t>& words);

// The debug-info file of the bodies, by code index: a 4-byte tag, the length less 8, then "SCPT"
// and "DBGI" chunks. A body without source or lines has none of that kind. With instance names, an
// "INST" chunk names the instances' creation code, one per creation code in order.
std::vector<uint8_t> WriteDebugFile(const std::vector<BytecodeBody>& bodies,
                                    const std::vector<std::string>& instanceNames = {});

}  // namespace vxdf
