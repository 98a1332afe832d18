// The interpreter's assembler in text form: one instruction per line, labels as "name:",
// comments after ";". Types are letters: d f i l b v s ds del u e (0-9, 15).
//   push.T value        push.v SCOPE:ID[]   (scope self other global local arg builtin static or a
//                                             number; "[]" pops an index; "pushi N"; "push.e N")
//   push.T @LABEL       the label's byte offset as the value
//   pushloc ID  pushglb ID  pushbltn ID
//   pop.T1.T2 SCOPE:ID[]   pop.e.T ROTATE,DROP   popz.T   dup.T N   dup.T.swap A,B
//   conv.FROM.TO   OP.LEFT.RIGHT (add sub mul div rem mod and or xor shl shr; ".u" after the
//   types for shr unsigned)   neg.T  not.T   cmp.CODE.LEFT.RIGHT (lt le eq ne ge gt or a number)
//   b/bt/bf LABEL   call ID ARGC   callv ARGC   ret.T   exit   pushenv LABEL  pushenv.struct LABEL
//   popenv LABEL   popenv.drop   break CODE   raw WORD
// Tests, benchmarks and the data-file writer make their bytecode with it; the words go into a
// VMWriteBuffer or a code record as they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vmasm {

struct Program {
    std::vector<uint32_t> words;
    std::map<int, int> lineOffsets;  // 1-based source line -> byte offset of its instruction
};

// The words of the text. A malformed line (unknown mnemonic, type, scope or label):
// std::runtime_error, or std::invalid_argument from a number that does not parse.
Program Assemble(const std::string& text);

}  // namespace vmasm
