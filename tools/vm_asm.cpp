/*
 * Assembles text into 32-bit VM instruction words. Each line, after anything from ';' is dropped,
 * is blank, a "name:" label, or a mnemonic with dot-separated type suffixes and up to two
 * operands. A word packs an 8-bit opcode, two 4-bit type codes and a 16-bit low field, and operand
 * words follow it when VM_IMMEDIATE_BIT is set. Label references are queued as fixes and resolved
 * after every line is read, so forward references work. Each instruction line's starting byte
 * offset is recorded in lineOffsets. Malformed input throws through std::runtime_error or the
 * std::stoi family.
 */
#include "vm_asm.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include "script/interp.h"

namespace vmasm {

namespace {

int TypeCode(const std::string& t)
{
    // Maps type suffixes to 4-bit codes; an unknown suffix throws.
    static const std::map<std::string, int> codes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4}, {"v", 5},
                                                     {"s", 6}, {"ds", 7}, {"del", 8}, {"u", 9}, {"e", 15}};
    auto it = codes.find(t);
    if (it == codes.end()) throw std::runtime_error("unknown type " + t);
    return it->second;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

uint32_t Word(int opcode, int t1, int t2, uint32_t low)
{
    // The opcode goes in bits 24–31, t2 in 20–23, t1 in 16–19 and low in 0–15; Word(5, 2, 6, 0) is
    // 0x05620000.
    return (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(t2 & 15) << 20) |
           (static_cast<uint32_t>(t1 & 15) << 16) | (low & 0xFFFFu);
}

int ScopeCode(const std::string& s)
{
    static const std::map<std::string, int> names = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4},
                                                     {"global", -5}, {"builtin", -6}, {"local", -7}, {"stacktop", -9},
                                                     {"container", -10}, {"argscope", -13}, {"arg", -15}, {"static", -16}};
    auto it = names.find(s);
    // Unlisted scopes are parsed as integers, and std::stoi throws on non-numeric text.
    return it != names.end() ? it->second : std::stoi(s);
}

// "SCOPE:ID" or "SCOPE:ID[]" into the word's low field and the reference word.
void VarRef(const std::string& text, uint32_t& low, uint32_t& ref)
{
    std::string t = text;
    bool indexed = false;
    // The size check keeps a bare "[]" from being taken as the indexed form.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) {
        indexed = true;
        t.resize(t.size() - 2);
    }
    const auto colon = t.find(':');
    int scope = ScopeCode(t.substr(0, colon));
    const int id = std::stoi(t.substr(colon + 1));
    // The id keeps its low 27 bits; bit 29 is always set, and bit 31 is set only for the plain
    // form.
    ref = static_cast<uint32_t>(id) & 0x07FFFFFFu;
    ref |= 0x20000000u;  // scope in the word
    if (!indexed) ref |= 0x80000000u;
    // Scopes of 100000 and above are shifted down and flagged in bit 30, so 100005 gives scope 5
    // with 0x40000000 set.
    if (scope >= 100000) {
        scope -= 100000;
        ref |= 0x40000000u;
    }
    // Negative scopes keep their low 16 bits, so self (−1) becomes 0xFFFF.
    low = static_cast<uint32_t>(scope) & 0xFFFFu;
}

}  // namespace

Program Assemble(const std::string& text)
{
    Program p;
    std::map<std::string, int> labels;
    struct Fix {
        size_t word;
        std::string label;
        // Non-absolute fixes instead patch a relative word distance into the low 23 bits.
        bool absolute = false;  // the word is the label's byte offset
    };
    std::vector<Fix> fixes;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    static const std::map<std::string, int> binary = {{"mul", 8}, {"div", 9}, {"rem", 10}, {"mod", 11}, {"add", 12},
                                                      {"sub", 13}, {"and", 14}, {"or", 15}, {"xor", 16}, {"shl", 19},
                                                      {"shr", 20}};
    static const std::map<std::string, int> compares = {{"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6}};
    while (std::getline(in, line)) {
        ++lineNumber;
        const auto semi = line.find(';');
        if (semi != std::string::npos) line.resize(semi);
        std::istringstream ls(line);
        std::string op, a, b;
        // Only the first three whitespace-separated tokens are read; anything after them is
        // ignored.
        ls >> op >> a >> b;
        if (op.empty()) continue;
        if (op.back() == ':') {
            // Labels hold word indices, not byte offsets, and redefining a label overwrites it.
            labels[op.substr(0, op.size() - 1)] = static_cast<int>(p.words.size());
            continue;
        }
        // Blank and label-only lines record no entry here.
        p.lineOffsets[lineNumber] = static_cast<int>(p.words.size() * 4);
        const auto parts = Split(op, '.');
        const std::string& m = parts[0];
        auto emit = [&](uint32_t w) { p.words.push_back(w); };
        auto branch = [&](int opcode, uint32_t extra) {
            // The fix's index is the branch word itself, since it is taken before the emit.
            fixes.push_back({p.words.size(), a});
            emit((static_cast<uint32_t>(opcode) << 24) | extra);
        };
        if (m == "push") {
            const int t = TypeCode(parts.at(1));
            // An "e" push carries its value in the low field with no operand word.
            if (t == 15) {
                emit(Word(0, 15, 0, static_cast<uint32_t>(std::stoi(a))));
            } else if (t == 5) {
                uint32_t low, ref;
                VarRef(a, low, ref);
                emit(Word(0, 5, 0, low) | VM_IMMEDIATE_BIT);
                emit(ref);
            } else if (!a.empty() && a[0] == '@') {
                emit(Word(0, t, 0, 0) | VM_IMMEDIATE_BIT);
                fixes.push_back({p.words.size(), a.substr(1), true});
                emit(0);
            } else {
                emit(Word(0, t, 0, 0) | VM_IMMEDIATE_BIT);
                if (t == 0) {
                    // The double's bits are emitted low word first, as is the long's below.
                    const double d = std::strtod(a.c_str(), nullptr);
                    uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    emit(static_cast<uint32_t>(bits));
                    emit(static_cast<uint32_t>(bits >> 32));
                } else if (t == 3) {
                    // Base 0 accepts a "0x" prefix, and a leading 0 means octal.
                    const auto v = static_cast<uint64_t>(std::stoll(a, nullptr, 0));
                    emit(static_cast<uint32_t>(v));
                    emit(static_cast<uint32_t>(v >> 32));
                } else if (t == 1) {
                    const float f = std::strtof(a.c_str(), nullptr);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    emit(bits);
                } else {
                    // The remaining types parse as a 64-bit integer and keep its low 32 bits.
                    emit(static_cast<uint32_t>(std::stoll(a, nullptr, 0)));
                }
            }
        } else if (m == "pushi") {
            emit(Word(4, 15, 0, static_cast<uint32_t>(std::stoi(a))));
        } else if (m == "pushloc" || m == "pushglb" || m == "pushbltn") {
            const int opcode = m == "pushloc" ? 1 : m == "pushglb" ? 2 : 3;
            emit(Word(opcode, 5, 0, 0) | VM_IMMEDIATE_BIT);
            // These are the same high bits VarRef sets for a non-indexed reference (bits 31 and
            // 29), with the id in the low 27 bits.
            emit(0xA0000000u | (static_cast<uint32_t>(std::stoi(a)) & 0x07FFFFFFu));
        } else if (m == "pop") {
            const int t1 = TypeCode(parts.at(1)), t2 = TypeCode(parts.at(2));
            if (t1 == 15) {
                const auto v = Split(a, ',');
                // "pop.e.T a,b" packs two bytes into the low field, so "3,1" gives 0x0103.
                emit(Word(5, 15, t2, (static_cast<uint32_t>(std::stoi(v.at(0))) & 0xFF) |
                                         ((static_cast<uint32_t>(std::stoi(v.at(1))) & 0xFF) << 8)));
            } else {
                uint32_t low, ref;
                VarRef(a, low, ref);
                emit(Word(5, t1, t2, low) | VM_IMMEDIATE_BIT);
                emit(ref);
            }
        } else if (m == "popz") {
            emit(Word(30, TypeCode(parts.at(1)), 0, 0));
        } else if (m == "dup") {
            const int t = TypeCode(parts.at(1));
            if (parts.size() > 2 && parts[2] == "swap") {
                const auto v = Split(a, ',');
                // The swap form sets bit 15, puts the first value in bits 0–10 and the second in
                // bits 11–14, so "2,1" gives 0x8802.
                emit(Word(6, t, 0, 0x8000u | (static_cast<uint32_t>(std::stoi(v.at(0))) & 0x7FF) |
                                       ((static_cast<uint32_t>(std::stoi(v.at(1))) & 15) << 11)));
            } else {
                emit(Word(6, t, 0, static_cast<uint32_t>(std::stoi(a))));
            }
        } else if (m == "conv") {
            emit(Word(7, TypeCode(parts.at(1)), TypeCode(parts.at(2)), 0));
        } else if (binary.count(m)) {
            // A fourth suffix "u" sets bit 15 of the low field.
            uint32_t low = parts.size() > 3 && parts[3] == "u" ? 0x8000u : 0;
            if (m == "shr" && parts.size() > 1 && parts[1] == "u") throw std::runtime_error("write shr.L.R.u");
            // The first suffix lands in bits 20–23 and the second in 16–19, so add.i.d is
            // 0x0C200000.
            emit(Word(binary.at(m), TypeCode(parts.at(2)), TypeCode(parts.at(1)), low));
        } else if (m == "neg" || m == "not") {
            emit(Word(m == "neg" ? 17 : 18, TypeCode(parts.at(1)), 0, 0));
        } else if (m == "cmp") {
            // Either a named comparison or a number is accepted; it goes in bits 8–15 of the low
            // field.
            const int code = compares.count(parts.at(1)) ? compares.at(parts[1]) : std::stoi(parts[1]);
            emit(Word(21, TypeCode(parts.at(3)), TypeCode(parts.at(2)), static_cast<uint32_t>(code) << 8));
        } else if (m == "b" || m == "bt" || m == "bf") {
            branch(m == "b" ? 22 : m == "bt" ? 23 : 24, 0);
        } else if (m == "call") {
            // For "call a b", b (the argument count) goes in the low field and a follows as the
            // operand word.
            emit(Word(25, 2, 0, static_cast<uint32_t>(std::stoi(b))) | VM_IMMEDIATE_BIT);
            emit(static_cast<uint32_t>(std::stoi(a)));
        } else if (m == "callv") {
            emit(Word(25, 5, 0, static_cast<uint32_t>(std::stoi(a))));
        } else if (m == "pushenv") {
            if (parts.size() > 1 && parts[1] == "struct") {
                fixes.push_back({p.words.size(), a});
                // Bit 23 is set. The relative patch keeps bits 23–31, so the flag survives
                // resolution.
                emit((26u << 24) | 0x800000u);
            } else {
                branch(26, 0);
            }
        } else if (m == "popenv") {
            // The drop form sets bits 20–23 and takes no label.
            if (parts.size() > 1 && parts[1] == "drop") emit((27u << 24) | 0xF00000u);
            else branch(27, 0);
        } else if (m == "ret") {
            emit(Word(28, TypeCode(parts.at(1)), 0, 0));
        } else if (m == "exit") {
            emit(Word(29, 15, 0, 0));
        } else if (m == "break") {
            // The top 16 bits are all set and the operand fills the low 16.
            emit(0xFFFF0000u | (static_cast<uint32_t>(std::stoi(a)) & 0xFFFFu));
        } else if (m == "raw") {
            emit(static_cast<uint32_t>(std::stoul(a, nullptr, 0)));
        } else {
            throw std::runtime_error("unknown mnemonic " + op);
        }
    }
    for (const Fix& f : fixes) {
        // A branch written without an operand queues an empty label, and its word keeps distance
        // 0.
        if (f.label.empty()) continue;
        auto it = labels.find(f.label);
        if (it == labels.end()) throw std::runtime_error("unknown label " + f.label);
        if (f.absolute) {
            // Absolute fixes turn the word index into bytes, so word 3 is written as 12.
            p.words[f.word] = static_cast<uint32_t>(it->second * 4);
            continue;
        }
        const int delta = it->second - static_cast<int>(f.word);
        // The distance is in words from the branch word, as 23-bit two's complement; a label at
        // word 2 from word 5 gives 0x7FFFFD.
        p.words[f.word] = (p.words[f.word] & 0xFF800000u) | (static_cast<uint32_t>(delta) & 0x7FFFFFu);
    }
    return p;
}

}  // namespace vmasm
