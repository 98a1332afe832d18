/*
 * Builds a data file in memory. Writer::Add hands out Chunks that append fields to their own byte
 * buffers. Text and reference fields are written as 0 and recorded as fixes on the Writer. Finish
 * appends the pooled texts as STRG, orders the chunks for loading, computes each chunk's file
 * offset, resolves every fix, and concatenates a FORM header with the chunks. Labels are (chunk
 * index, offset in chunk) pairs, so they stay valid under any chunk order; file offsets exist only
 * once Finish has run.
 */
#include "datafile_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vxdf {

Chunk::Chunk(Writer* writer, int index, const char tag[4]) : m_writer(writer), m_index(index)
{
    // m_tag holds five characters, so the four-byte tag also works as a C string, as LoadRank's
    // strcmp needs.
    std::memcpy(m_tag, tag, 4);
    m_tag[4] = '\0';
}

Chunk& Chunk::U8(uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

Chunk& Chunk::U16(uint16_t v)
{
    // Multi-byte values are copied in the host's byte order.
    return Bytes(&v, 2);
}

Chunk& Chunk::U32(uint32_t v)
{
    return Bytes(&v, 4);
}

Chunk& Chunk::U64(uint64_t v)
{
    return Bytes(&v, 8);
}

Chunk& Chunk::F32(float v)
{
    return Bytes(&v, 4);
}

Chunk& Chunk::Bytes(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    m_data.insert(m_data.end(), b, b + n);
    return *this;
}

Chunk& Chunk::Zeros(size_t n)
{
    m_data.resize(m_data.size() + n, 0);
    return *this;
}

Chunk& Chunk::Align4()
{
    while (m_data.size() % 4) m_data.push_back(0);
    return *this;
}

Chunk& Chunk::Text(const std::string& text)
{
    // A kind-2 fix holds the text's pool index; Finish replaces the 0 with the offset of that
    // text's bytes in STRG.
    m_writer->m_fixes.push_back({Here(), Label{}, 2, m_writer->Pool(text)});
    return U32(0);
}

Chunk& Chunk::Ref(Label target)
{
    // An invalid label leaves the word 0, as a null reference.
    if (target.Valid()) m_writer->FixOffset(Here(), target);
    return U32(0);
}

void Chunk::PutU32(uint32_t at, uint32_t v)
{
    // Patches only bytes already written; a write reaching past the chunk throws.
    if (at + 4 > m_data.size()) throw std::out_of_range("PutU32 past the chunk");
    std::memcpy(m_data.data() + at, &v, 4);
}

uint32_t Chunk::GetU32(uint32_t at) const
{
    uint32_t v = 0;
    if (at + 4 > m_data.size()) throw std::out_of_range("GetU32 past the chunk");
    std::memcpy(&v, m_data.data() + at, 4);
    return v;
}

Chunk& Writer::Add(const char tag[4])
{
    // The chunk's index is its position in m_chunks, the index that labels and m_chunkStarts use.
    m_chunks.emplace_back(this, static_cast<int>(m_chunks.size()), tag);
    return m_chunks.back();
}

uint32_t Writer::Pool(const std::string& text)
{
    // Linear search: a text already pooled returns its existing index, so each distinct text is
    // stored once.
    for (size_t i = 0; i < m_texts.size(); ++i)
        if (m_texts[i] == text) return static_cast<uint32_t>(i);
    m_texts.push_back(text);
    return static_cast<uint32_t>(m_texts.size() - 1);
}

void Writer::FixOffset(Label at, Label target, uint32_t bias)
{
    m_fixes.push_back({at, target, 0, bias});
}

void Writer::FixDistance(Label at, Label target, uint32_t keepMask)
{
    m_fixes.push_back({at, target, 1, keepMask});
}

uint32_t Writer::OffsetOf(Label label) const
{
    // Valid only after Finish has filled m_chunkStarts; before that, at throws.
    return m_chunkStarts.at(static_cast<size_t>(label.chunk)) + label.offset;
}

namespace {

// The loader reads the chunks in file order, and its readers rely on a few coming first: the
// header before every chunk that reads the format version, the options before the audio groups,
// and the texture-page entries, texture groups and embedded images before the texture pages, whose
// reader rewrites the entries. Everything else keeps the order it was added in.
int LoadRank(const char* tag)
{
    static const char* const kFirst[] = {"GEN8", "OPTN", "TPAG", "TGIN", "EMBI"};
    for (size_t i = 0; i < std::size(kFirst); ++i)
        if (std::strcmp(tag, kFirst[i]) == 0) return static_cast<int>(i);
    // Unlisted tags share the last rank, and the stable sort keeps their order.
    return static_cast<int>(std::size(kFirst));
}

}  // namespace

std::vector<uint8_t> Writer::Finish()
{
    // The pooled texts go last, each as its length, its bytes and a NUL.
    std::vector<Label> textLabels;
    if (!m_texts.empty()) {
        Chunk& strg = Add("STRG");
        strg.U32(static_cast<uint32_t>(m_texts.size()));
        // refs is the offset of the table of text offsets, right after the count.
        const uint32_t refs = static_cast<uint32_t>(strg.Data().size());
        strg.Zeros(4 * m_texts.size());
        for (const std::string& t : m_texts) {
            strg.U32(static_cast<uint32_t>(t.size()));
            // Each label points at the text's bytes, past its length word; every reference to the
            // text receives that offset.
            textLabels.push_back(strg.Here());
            strg.Bytes(t.data(), t.size()).U8(0);
        }
        for (size_t i = 0; i < m_texts.size(); ++i)
            FixOffset(Label{strg.Index(), refs + 4 * static_cast<uint32_t>(i)}, textLabels[i]);
    }

    std::vector<Chunk*> order;
    for (Chunk& c : m_chunks) order.push_back(&c);
    // With m_keepGivenOrder set, chunks are laid out exactly in the order they were added.
    if (!m_keepGivenOrder)
        std::stable_sort(order.begin(), order.end(),
                         [](const Chunk* a, const Chunk* b) { return LoadRank(a->Tag()) < LoadRank(b->Tag()); });

    size_t total = 8;
    m_chunkStarts.assign(m_chunks.size(), 0);
    for (Chunk* c : order) {
        // Each chunk is padded to 4 before its size is counted, so each one starts on a 4-byte
        // boundary.
        c->Align4();
        // Data starts 8 bytes past the chunk's start, after its tag and size. After the 8-byte
        // FORM header, the first chunk's data is at 16; with 20 bytes of data, total becomes 36
        // and the next chunk's data is at 44.
        m_chunkStarts[static_cast<size_t>(c->Index())] = static_cast<uint32_t>(total + 8);
        total += 8 + c->Data().size();
    }
    if (total > 0xFFFFFFFFull) throw std::length_error("data file over 4 GiB");
    m_textOffsets.clear();
    for (const Label& l : textLabels) m_textOffsets.push_back(OffsetOf(l));

    for (const Fix& f : m_fixes) {
        Chunk& c = m_chunks.at(static_cast<size_t>(f.at.chunk));
        switch (f.kind) {
        case 0:
            // Kind 0: the target's file offset less the bias.
            c.PutU32(f.at.offset, OffsetOf(f.target) - f.value);
            break;
        case 1: {
            // Kind 1: the file distance from the patched word to the target. Bits inside the mask
            // keep the word's current value; the others take the distance.
            const uint32_t distance = OffsetOf(f.target) - OffsetOf(f.at);
            c.PutU32(f.at.offset, (c.GetU32(f.at.offset) & f.value) | (distance & ~f.value));
            break;
        }
        default:
            // Kind 2: the text's file offset, looked up by pool index.
            c.PutU32(f.at.offset, m_textOffsets.at(f.value));
            break;
        }
    }

    std::vector<uint8_t> file;
    file.reserve(total);
    auto put32 = [&file](uint32_t v) {
        // The FORM header and chunk headers are written little-endian explicitly.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        file.insert(file.end(), b, b + 4);
    };
    file.insert(file.end(), {'F', 'O', 'R', 'M'});
    // The size excludes the 8-byte FORM header, and each chunk's size below likewise excludes its
    // tag and size.
    put32(static_cast<uint32_t>(total - 8));
    for (const Chunk* c : order) {
        file.insert(file.end(), c->m_tag, c->m_tag + 4);
        put32(static_cast<uint32_t>(c->Data().size()));
        file.insert(file.end(), c->Data().begin(), c->Data().end());
    }
    return file;
}

bool Writer::WriteFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = Finish();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when opening or writing failed.
    return static_cast<bool>(out);
}

void TextOrNull(Chunk& c, const std::string& text)
{
    // An empty text is written as a 0 word instead of being pooled.
    if (text.empty()) c.U32(0);
    else c.Text(text);
}

namespace {

// A chain of patched words: the first is referred to by `first` (offset less bias), each holds
// the distance to the next in the bits outside keepMask.
void Chain(Writer& w, Chunk& c, const std::vector<Label>& occurrences, uint32_t bias, uint32_t keepMask)
{
    if (occurrences.empty()) {
        c.U32(0);
        return;
    }
    // With bias 4, occurrences at file offsets 1000, 1040 and 1100 give 996 here, 40 in the word
    // at 1000 and 60 in the word at 1040. The last word is not patched.
    w.FixOffset(c.Here(), occurrences[0], bias);
    c.U32(0);
    for (size_t i = 0; i + 1 < occurrences.size(); ++i) w.FixDistance(occurrences[i], occurrences[i + 1], keepMask);
}

}  // namespace

Chunk& WriteHeader(Writer& w, const Header& h)
{
    Chunk& c = w.Add("GEN8");
    // Byte 0 is the debug flag, byte 1 the format version, then six zero bytes.
    c.U8(h.debug).U8(h.version).U16(0).U32(0);
    TextOrNull(c, h.config);
    c.S32(h.maxInstanceId).S32(h.maxTileId).S32(h.gameId).Bytes(h.guid, 16);
    TextOrNull(c, h.projectName);
    // Versions 6 and 7 end their fixed fields here: the room-order count follows at 44.
    if (h.version >= 8)
        c.S32(h.generation).Zeros(12).U32(h.width).U32(h.height).U32(h.flags).U32(h.crc).Bytes(h.md5, 16).U64(0);
    if (h.version >= 10) TextOrNull(c, h.displayName);
    if (h.version >= 11) c.U64(h.mask104);
    if (h.version >= 12) c.U64(h.functionMask);
    if (h.version >= 13) c.U32(h.steamAppId);
    if (h.version >= 14) c.U32(h.debuggerPort);
    c.U32(static_cast<uint32_t>(h.roomOrder.size()));
    for (int32_t r : h.roomOrder) c.S32(r);
    // From version 14, 40 zero bytes and the game speed follow the room order.
    if (h.version >= 14) c.Zeros(40).F32(h.gameSpeed);
    return c;
}

Chunk& WriteOptions(Writer& w, const Options& o)
{
    Chunk& c = w.Add("OPTN");
    c.S32(-1).S32(2).U64(o.bits).S32(o.scale).U32(o.windowColour).Zeros(12).S32(o.syncVertex).S32(o.priority);
    c.Zeros(8).S32(0).S32(o.loadAlpha).S32(static_cast<int32_t>(o.constants.size()));
    // Each constant is a pair of pooled texts, name then value.
    for (const auto& [name, value] : o.constants) c.Text(name).Text(value);
    return c;
}

Chunk& WriteTextures(Writer& w, const std::vector<TexturePage>& pages)
{
    Chunk& c = w.Add("TXTR");
    RefTable table(w, c, pages.size());
    std::vector<uint32_t> imageFields;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePage& p = pages[i];
        table.PointHere(i);
        c.U32(p.flags).U32(p.mipmaps).U32(static_cast<uint32_t>(p.image.size())).U32(p.width).U32(p.height);
        c.U32(p.groupIndex);
        // The chunk offset of each page's image word, patched once the images are placed after all
        // page records.
        imageFields.push_back(c.Here().offset);
        c.U32(0);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        // A page without image data keeps a 0 image offset.
        if (pages[i].image.empty()) continue;
        w.FixOffset(Label{c.Index(), imageFields[i]}, c.Here());
        c.Bytes(pages[i].image.data(), pages[i].image.size()).Align4();
    }
    return c;
}

Chunk& WriteTexturePageEntries(Writer& w, const std::vector<PageEntry>& entries, std::vector<Label>* labels)
{
    Chunk& c = w.Add("TPAG");
    RefTable table(w, c, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const PageEntry& e = entries[i];
        table.PointHere(i);
        if (labels) labels->push_back(c.Here());
        c.S16(e.x).S16(e.y).S16(e.width).S16(e.height).S16(e.xOffset).S16(e.yOffset);
        c.S16(e.croppedWidth).S16(e.croppedHeight).S16(e.fullWidth).S16(e.fullHeight).S16(e.texture);
        // Eleven 16-bit fields take 22 bytes, padded to 24.
        c.Align4();
    }
    return c;
}

Chunk& WriteFunctions(Writer& w, const std::vector<FunctionRecord>& functions, const std::vector<LocalNames>& locals)
{
    Chunk& c = w.Add("FUNC");
    c.S32(static_cast<int32_t>(functions.size()));
    for (const FunctionRecord& f : functions) {
        c.Text(f.name).S32(static_cast<int32_t>(f.occurrences.size()));
        // Bias 0 and no kept bits: each function-use word is overwritten whole by the distance to
        // the next.
        Chain(w, c, f.occurrences, 0, 0);
    }
    c.S32(static_cast<int32_t>(locals.size()));
    for (const LocalNames& l : locals) {
        c.S32(static_cast<int32_t>(l.names.size())).Text(l.function);
        // Local names are numbered by their position in the list.
        for (size_t i = 0; i < l.names.size(); ++i) c.S32(static_cast<int32_t>(i)).Text(l.names[i]);
    }
    return c;
}

Chunk& WriteVariables(Writer& w, int32_t globals, int32_t instances, int32_t locals,
                      const std::vector<VariableRecord>& variables)
{
    Chunk& c = w.Add("VARI");
    c.S32(globals).S32(instances).S32(locals);
    for (const VariableRecord& v : variables) {
        c.Text(v.name).S32(v.instanceType).S32(v.id).S32(static_cast<int32_t>(v.occurrences.size()));
        // The first occurrence counts from 4 bytes past the file's start; each word keeps its
        // top four bits and holds the distance to the next in the low 28.
        Chain(w, c, v.occurrences, 4, 0xF0000000u);
    }
    return c;
}

Chunk& WriteOldFunctions(Writer& w, const std::vector<FunctionRecord>& functions)
{
    Chunk& c = w.Add("FUNC");
    for (const FunctionRecord& f : functions) {
        c.Text(f.name).S32(static_cast<int32_t>(f.occurrences.size()));
        // The older FUNC has no leading count, and its chain's first link uses bias 4.
        Chain(w, c, f.occurrences, 4, 0);
    }
    return c;
}

Chunk& WriteOldVariables(Writer& w, const std::vector<VariableRecord>& variables)
{
    Chunk& c = w.Add("VARI");
    for (const VariableRecord& v : variables) {
        c.Text(v.name).S32(static_cast<int32_t>(v.occurrences.size()));
        // Each word keeps its top three bits and holds the distance to the next in the low 29.
        Chain(w, c, v.occurrences, 4, 0xE0000000u);
    }
    return c;
}

Chunk& WriteCodeList(Writer& w, const char tag[4], const std::vector<int32_t>& codeIndices)
{
    Chunk& c = w.Add(tag);
    c.U32(static_cast<uint32_t>(codeIndices.size()));
    for (int32_t i : codeIndices) c.S32(i);
    return c;
}

Chunk& WriteFeatures(Writer& w, const std::vector<std::string>& names)
{
    Chunk& c = w.Add("FEAT");
    c.S32(static_cast<int32_t>(names.size()));
    for (const std::string& n : names) TextOrNull(c, n);
    return c;
}

Chunk& WriteLanguages(Writer& w, const std::vector<std::string>& stringIds, const std::vector<LanguageRecord>& languages)
{
    Chunk& c = w.Add("LANG");
    c.U32(0).S32(static_cast<int32_t>(languages.size())).S32(static_cast<int32_t>(stringIds.size()));
    for (const std::string& id : stringIds) TextOrNull(c, id);
    for (const LanguageRecord& l : languages) {
        c.Text(l.name).Text(l.region);
        // A language with fewer texts than ids gets 0 for the rest.
        for (size_t i = 0; i < stringIds.size(); ++i) TextOrNull(c, i < l.texts.size() ? l.texts[i] : std::string());
    }
    return c;
}

Chunk& WriteTags(Writer& w, const std::vector<std::string>& tags, const std::vector<TaggedAsset>& assets,
                 int32_t version)
{
    Chunk& c = w.Add("TAGS");
    c.S32(version).S32(static_cast<int32_t>(tags.size()));
    for (const std::string& t : tags) c.Text(t);
    RefTable table(w, c, assets.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        table.PointHere(i);
        c.S32(assets[i].key).S32(static_cast<int32_t>(assets[i].tags.size()));
        for (const std::string& t : assets[i].tags) c.Text(t);
    }
    return c;
}

Chunk& WriteScripts(Writer& w, const std::vector<ScriptRecord>& scripts)
{
    Chunk& c = w.Add("SCPT");
    RefTable table(w, c, scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
        // A script with no name writes no record, and PointHere is not called for its entry.
        if (scripts[i].name.empty()) continue;
        table.PointHere(i);
        c.Text(scripts[i].name).U32(scripts[i].codeIndex);
    }
    return c;
}

Chunk& WriteCode(Writer& w, const std::vector<CodeRecord>& code, std::vector<Label>* bytecode, int version)
{
    Chunk& c = w.Add("CODE");
    RefTable table(w, c, code.size());
    if (version < 15) {
        for (size_t i = 0; i < code.size(); ++i) {
            table.PointHere(i);
            // Older layout: name, byte length, then the words inline.
            c.Text(code[i].name).U32(static_cast<uint32_t>(4 * code[i].bytecode.size()));
            for (uint32_t word : code[i].bytecode) {
                if (bytecode) bytecode->push_back(c.Here());
                c.U32(word);
            }
        }
        return c;
    }
    std::vector<uint32_t> relField;
    for (size_t i = 0; i < code.size(); ++i) {
        const CodeRecord& r = code[i];
        table.PointHere(i);
        c.Text(r.name).U32(static_cast<uint32_t>(4 * r.bytecode.size())).U16(r.locals).U16(r.arguments);
        relField.push_back(c.Here().offset);
        // This S32 is patched below with the distance from itself to the body's words, which all
        // follow the headers.
        c.S32(0).U32(r.startOffset);
    }
    for (size_t i = 0; i < code.size(); ++i) {
        // For example, a field at offset 100 with words starting at 300 stores 200.
        c.PutU32(relField[i], c.Here().offset - relField[i]);
        for (uint32_t word : code[i].bytecode) {
            // Labels are pushed in word order across all bodies, the order in which WriteBytecode
            // slices them.
            if (bytecode) bytecode->push_back(c.Here());
            c.U32(word);
        }
    }
    return c;
}

}  // namespace vxdf
