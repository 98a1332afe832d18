/*
 * Turns assembly text into bytecode bodies and writes them out. AssembleBody replaces symbolic
 * operands with 0 or with pooled string indices, assembles the text and records where names and
 * lines fall. WriteBytecode emits CODE through WriteCode, slices the word labels back per body,
 * and uses Occurrences to group name uses into VARI and FUNC records whose chains point at those
 * words. WriteDebugFile builds a separate buffer with the local Put32/Append32 helpers, and its
 * offsets count from that buffer's start.
 */
#include "bytecode_writer.h"

#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include "vm_asm.h"

namespace vxdf {

namespace {

// Occurrences of each name in first-use order, as labels of the words in the code chunk.
template <typename Record>
std::vector<Record> Occurrences(const std::vector<BytecodeBody>& bodies, const std::vector<std::vector<Label>>& words,
                                std::vector<std::pair<size_t, std::string>> BytecodeBody::*uses)
{
    // The map gives each name one record, created at its first use across the bodies in order.
    // words[b].at throws if a use points past its body's words.
    std::vector<Record> records;
    std::map<std::string, size_t> index;
    for (size_t b = 0; b < bodies.size(); ++b) {
        for (const auto& [word, name] : bodies[b].*uses) {
            auto [it, added] = index.emplace(name, records.size());
            if (added) {
                records.emplace_back();
                records.back().name = name;
            }
            records[it->second].occurrences.push_back(words[b].at(word));
        }
    }
    return records;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // Host byte order; the caller must already have grown out to hold at + 4 bytes.
    std::memcpy(out.data() + at, &v, 4);
}

size_t Append32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    Put32(out, at, v);
    return at;
}

// A chunk's tag and size, the size filled in by the returned closer.
size_t OpenChunk(std::vector<uint8_t>& out, const char tag[4])
{
    out.insert(out.end(), tag, tag + 4);
    // Returns the position of the size word, for CloseChunk.
    return Append32(out, 0);
}

void CloseChunk(std::vector<uint8_t>& out, size_t sizeAt)
{
    while (out.size() % 4) out.push_back(0);
    // Pads to 4, then stores the size without the tag and size words. With the size word at 12 and
    // 10 bytes of content, padding brings out to 28 and the size is 12.
    Put32(out, sizeAt, static_cast<uint32_t>(out.size() - sizeAt - 4));
}

}  // namespace

std::vector<uint32_t> OlderLayoutWords(const std::vector<uint32_t>& words)
{
    // Immediate bytes by first type, as the runner decodes them.
    static const int kImmediate[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> out = words;
    for (size_t i = 0; i < out.size();) {
        const uint32_t word = out[i];
        // The opcode is bits 24-28; the 0xE0FFFFFF mask below keeps the top three bits as they
        // are.
        const uint32_t opcode = (word >> 24) & 31;
        uint32_t old = opcode;
        if ((word >> 24) == 0xFF) old = opcode;
        else if (opcode >= 1 && opcode <= 4) throw std::invalid_argument("push shortcuts have no older form");
        else if (opcode >= 5 && opcode <= 20) old = opcode - 4;
        else if (opcode == 21) old = 16 + ((word >> 8) & 0xFF);
        else if (opcode >= 22 && opcode <= 29) old = opcode + 1;
        else if (opcode == 30) old = 31;
        // A comparison becomes 16 + its code from bits 8-15, so only codes 1-6 (old opcodes 17-22)
        // are accepted.
        if (opcode == 21 && (old < 17 || old > 22)) throw std::invalid_argument("comparison code outside 1-6");
        out[i] = (word & 0xE0FFFFFFu) | (old << 24);
        // Bit 30 marks an immediate whose size comes from the type in bits 16-19. Skipping its
        // words keeps immediates from being renumbered as if they were instructions.
        i += 1 + ((word & 0x40000000u) ? kImmediate[(word >> 16) & 15] / 4 : 0);
    }
    return out;
}

std::vector<Label> WriteBytecode(Writer& w, const std::vector<BytecodeBody>& bodies, int version, int32_t globals)
{
    std::vector<CodeRecord> records;
    for (const BytecodeBody& b : bodies)
        records.push_back({b.name, b.locals, b.arguments, version < 15 ? OlderLayoutWords(b.words) : b.words,
                           b.startOffset});
    std::vector<Label> all;
    // WriteCode pushes one label for each word of each body, in order, which the loop below relies
    // on to slice them per body.
    WriteCode(w, records, &all, version);
    std::vector<std::vector<Label>> words;
    std::vector<Label> firsts;
    size_t next = 0;
    for (const BytecodeBody& b : bodies) {
        words.emplace_back(all.begin() + static_cast<long>(next), all.begin() + static_cast<long>(next + b.words.size()));
        firsts.push_back(b.words.empty() ? Label{} : all[next]);
        next += b.words.size();
    }
    auto variables = Occurrences<VariableRecord>(bodies, words, &BytecodeBody::variables);
    auto functions = Occurrences<FunctionRecord>(bodies, words, &BytecodeBody::functions);
    // The older layout writes bare VARI and FUNC records. The current one adds counts, counts
    // every named variable as an instance variable, and writes no local names.
    if (version < 15) {
        WriteOldVariables(w, variables);
        WriteOldFunctions(w, functions);
        return firsts;
    }
    WriteVariables(w, globals, static_cast<int32_t>(variables.size()), 0, variables);
    WriteFunctions(w, functions, {});
    return firsts;
}

namespace {

// A table of count entries, each the offset of a word holding the offset of a text ("" none).
void WriteTextTable(std::vector<uint8_t>& out, const std::vector<std::string>& texts)
{
    Append32(out, static_cast<uint32_t>(texts.size()));
    const size_t table = out.size();
    out.resize(table + 4 * texts.size());
    // Two passes: all holder words come right after the table, then all texts, each NUL-terminated
    // and padded to 4. An empty text leaves its slot 0 and gets no holder.
    std::vector<size_t> holders(texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        Put32(out, table + 4 * i, static_cast<uint32_t>(out.size()));
        holders[i] = Append32(out, 0);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        Put32(out, holders[i], static_cast<uint32_t>(out.size()));
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        out.push_back(0);
        while (out.size() % 4) out.push_back(0);
    }
}

}  // namespace

BytecodeBody AssembleBody(Writer& w, const std::string& name, const std::string& text, uint16_t arguments, uint16_t locals)
{
    BytecodeBody body;
    body.name = name;
    body.arguments = arguments;
    body.locals = locals;
    body.source = text;
    static const std::regex symbol(R"(\$([A-Za-z_][A-Za-z0-9_]*))");
    static const std::regex quoted("\"([^\"]*)\"");
    std::istringstream in(text);
    std::string line, plain;
    std::vector<std::string> names;  // per line: the symbol it uses, if any
    std::vector<int> positions;      // per line: the character position of its start
    int position = 0;
    while (std::getline(in, line)) {
        positions.push_back(position);
        // Positions count the original line plus its newline, before any substitution, so they
        // index into the body's source text.
        position += static_cast<int>(line.size()) + 1;
        std::smatch m;
        std::string name;
        if (std::regex_search(line, m, symbol)) {
            name = m[1];
            // Only the first $name on a line is taken; it becomes 0 for the loader to fill in.
            line = m.prefix().str() + "0" + m.suffix().str();
        }
        // Likewise, only the first quoted text is replaced, by its index in the writer's pool,
        // where equal texts share an index.
        if (std::regex_search(line, m, quoted)) line = m.prefix().str() + std::to_string(w.Pool(m[1])) + m.suffix().str();
        names.push_back(name);
        plain += line + "\n";
    }
    const vmasm::Program program = vmasm::Assemble(plain);
    body.words = program.words;
    for (const auto& [lineNumber, offset] : program.lineOffsets) {
        // lineOffsets pairs 1-based line numbers with the byte offset of each line's instruction.
        const size_t k = static_cast<size_t>(lineNumber - 1);
        body.lines.push_back({offset, positions.at(k)});
        if (names.at(k).empty()) continue;
        // The name's word is the instruction's immediate.
        const size_t word = static_cast<size_t>(offset) / 4 + 1;
        // A use counts as a function only when the source line starts with "call " at its first
        // character; the name on any other line counts as a variable.
        const bool call = text.compare(static_cast<size_t>(positions[k]), 5, "call ") == 0;
        (call ? body.functions : body.variables).push_back({word, names[k]});
    }
    return body;
}

std::vector<uint8_t> WriteDebugFile(const std::vector<BytecodeBody>& bodies, const std::vector<std::string>& instanceNames)
{
    std::vector<uint8_t> out = {'D', 'B', 'U', 'G', 0, 0, 0, 0};
    const auto count = static_cast<uint32_t>(bodies.size());

    // SCPT: per code index the offset of a word holding the offset of the text.
    size_t sizeAt = OpenChunk(out, "SCPT");
    std::vector<std::string> sources;
    for (const BytecodeBody& b : bodies) sources.push_back(b.source);
    WriteTextTable(out, sources);
    CloseChunk(out, sizeAt);

    // DBGI: per code index a record number (-1 none), then the records' offsets, then the records.
    sizeAt = OpenChunk(out, "DBGI");
    Append32(out, count);
    int32_t records = 0;
    // Bodies with lines get record numbers 0, 1, ... in order; the -1 of the others is stored as
    // 0xFFFFFFFF.
    for (const BytecodeBody& b : bodies) Append32(out, static_cast<uint32_t>(b.lines.empty() ? -1 : records++));
    Append32(out, static_cast<uint32_t>(records));
    const size_t offsets = out.size();
    out.resize(offsets + 4 * static_cast<size_t>(records));
    int32_t r = 0;
    for (const BytecodeBody& b : bodies) {
        if (b.lines.empty()) continue;
        Put32(out, offsets + 4 * static_cast<size_t>(r++), static_cast<uint32_t>(out.size()));
        // Each record starts with the number of words after it, two for each line pair.
        Append32(out, static_cast<uint32_t>(2 * b.lines.size()));
        for (const auto& [code, position] : b.lines) {
            Append32(out, static_cast<uint32_t>(code));
            Append32(out, static_cast<uint32_t>(position));
        }
    }
    CloseChunk(out, sizeAt);
    if (!instanceNames.empty()) {
        sizeAt = OpenChunk(out, "INST");
        WriteTextTable(out, instanceNames);
        CloseChunk(out, sizeAt);
    }
    // The length after the first 8 bytes fills the header word left at 0.
    Put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

}  // namespace vxdf
