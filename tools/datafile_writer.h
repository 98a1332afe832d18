// Writes a data file chunk by chunk: the "FORM" container with 4-byte aligned chunks, a pool of
// texts written once each into a "STRG" chunk, and 32-bit file offsets that are fixed up once
// the layout is known. Tests and the game builder make their data files with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vxdf {

class Writer;

// A place in a chunk: the chunk's number and the byte within its data.
struct Label {
    int chunk = -1;
    uint32_t offset = 0;
    bool Valid() const { return chunk >= 0; }
};

// The data of one chunk. Values are little-endian; references are filled in by Writer::Finish.
class Chunk {
public:
    Chunk(Writer* writer, int index, const char tag[4]);

    Chunk& U8(uint8_t v);
    Chunk& U16(uint16_t v);
    Chunk& S16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    Chunk& U32(uint32_t v);
    Chunk& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Chunk& U64(uint64_t v);
    Chunk& F32(float v);
    Chunk& Bytes(const void* p, size_t n);
    Chunk& Zeros(size_t n);
    Chunk& Align4();
    // A reference to a pooled text (the offset of its first character).
    Chunk& Text(const std::string& text);
    // A reference to a place in this or another chunk; an invalid label writes 0.
    Chunk& Ref(Label target);
    // Where the next byte goes.
    Label Here() const { return Label{m_index, static_cast<uint32_t>(m_data.size())}; }
    void PutU32(uint32_t at, uint32_t v);
    uint32_t GetU32(uint32_t at) const;

    const char* Tag() const { return m_tag; }
    std::vector<uint8_t>& Data() { return m_data; }
    const std::vector<uint8_t>& Data() const { return m_data; }
    int Index() const { return m_index; }

private:
    friend class Writer;
    Writer* m_writer;
    int m_index;
    char m_tag[5];
    std::vector<uint8_t> m_data;
};

class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A new chunk at the end of the file; the reference stays valid for the writer's life.
    Chunk& Add(const char tag[4]);
    // The index of a pooled text (added on first use).
    uint32_t Pool(const std::string& text);

    // Deferred writes resolved by Finish.
    // The u32 at `at` becomes the file offset of `target` less `bias`.
    void FixOffset(Label at, Label target, uint32_t bias = 0);
    // The u32 at `at` keeps the bits of `keepMask` and takes (distance to `target`) & ~keepMask.
    void FixDistance(Label at, Label target, uint32_t keepMask = 0);

    // Lays out the file: the chunks in the order the loader needs whatever order they were added
    // in (below), then the "STRG" chunk when a text was pooled.
    std::vector<uint8_t> Finish();
    // Finish, written to path; false when the file cannot be written.
    bool WriteFile(const std::string& path);

    // The file offset of a label (valid after Finish).
    uint32_t OffsetOf(Label label) const;

    // Lays the chunks out in the order they were added, even where the loader cannot use it: for
    // tests of the loader's own order checks.
    void KeepGivenOrder() { m_keepGivenOrder = true; }

private:
    friend class Chunk;
    struct Fix {
        Label at;
        Label target;
        int kind;         // 0 offset, 1 distance, 2 pooled text
        uint32_t value;   // bias, keep mask or text index
    };
    std::deque<Chunk> m_chunks;
    std::vector<std::string> m_texts;
    std::vector<Fix> m_fixes;
    std::vector<uint32_t> m_chunkStarts;  // file offset of each chunk's data
    std::vector<uint32_t> m_textOffsets;  // file offset of each pooled text
    bool m_keepGivenOrder = false;
};

// A reference to a pooled text, or 0 for "".
void TextOrNull(Chunk& c, const std::string& text);

// A count and a table of references, filled as each record is written after the table.
class RefTable {
public:
    RefTable(Writer& w, Chunk& c, size_t count) : m_writer(w), m_chunk(c)
    {
        c.U32(static_cast<uint32_t>(count));
        m_table = c.Here().offset;
        c.Zeros(4 * count);
    }
    // Entry i refers to the next byte of the chunk.
    void PointHere(size_t i)
    {
        m_writer.FixOffset(Label{m_chunk.Index(), m_table + 4 * static_cast<uint32_t>(i)}, m_chunk.Here());
    }

private:
    Writer& m_writer;
    Chunk& m_chunk;
    uint32_t m_table = 0;
};

// ---- Chunk writers, in the layouts of format version 15 and later unless they say otherwise ----

// "GEN8": the header record, laid out for its format version (6 and later): the fields a version
// does not carry are not written.
struct Header {
    uint8_t debug = 0;
    uint8_t version = 17;
    std::string config = "Default";    // empty: reference 0
    int32_t maxInstanceId = 100000;
    int32_t maxTileId = 10000000;
    int32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string projectName = "Test";  // empty: reference 0 (invalid)
    int32_t generation = 2;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t flags = 0;
    uint32_t crc = 0;
    uint8_t md5[16] = {};
    std::string displayName;           // empty: reference 0
    uint64_t mask104 = 0;
    uint64_t functionMask = ~0ull;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
};
Chunk& WriteHeader(Writer& w, const Header& h);

// "OPTN", newer layout (layout version 2). Audio is off by default: a game that plays sounds sets
// kNewAudio in `bits`, or the runner starts no audio engine and every audio call answers its empty
// value. (Off, so that the many test games that play nothing open no audio device.)
struct Options {
    static constexpr uint64_t kNewAudio = 1ull << 2;
    uint64_t bits = (1ull << 4) | (1ull << 29);  // show cursor, copy-on-write arrays
    int32_t scale = 100;
    uint32_t windowColour = 0xffffff;
    int32_t syncVertex = 0;
    int32_t priority = 0;
    int32_t loadAlpha = 1;
    std::vector<std::pair<std::string, std::string>> constants;
};
Chunk& WriteOptions(Writer& w, const Options& o);

// "TXTR": texture-page records. An empty image writes a reference 0 (page not in the file).
struct TexturePage {
    uint32_t flags = 0;
    uint32_t mipmaps = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t groupIndex = 0;
    std::vector<uint8_t> image;
};
Chunk& WriteTextures(Writer& w, const std::vector<TexturePage>& pages);

// "TPAG": texture-page entries, eleven 16-bit fields each.
struct PageEntry {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xOffset = 0, yOffset = 0, croppedWidth = 0, croppedHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    int16_t texture = 0;
};
// Labels of the entries (records that refer to them) go to `labels` when given.
Chunk& WriteTexturePageEntries(Writer& w, const std::vector<PageEntry>& entries, std::vector<Label>* labels = nullptr);

// "FUNC": functions with the words they patch, and the local-name blocks.
struct FunctionRecord {
    std::string name;
    std::vector<Label> occurrences;  // words elsewhere in the file, chained in this order
};
struct LocalNames {
    std::string function;
    std::vector<std::string> names;
};
Chunk& WriteFunctions(Writer& w, const std::vector<FunctionRecord>& functions, const std::vector<LocalNames>& locals);

// "VARI": variables with the words they patch.
struct VariableRecord {
    std::string name;
    int32_t instanceType = -1;
    int32_t id = 0;
    std::vector<Label> occurrences;
};
Chunk& WriteVariables(Writer& w, int32_t globals, int32_t instances, int32_t locals,
                      const std::vector<VariableRecord>& variables);

// "FUNC" and "VARI" of format versions below 15: records of name and occurrences only.
Chunk& WriteOldFunctions(Writer& w, const std::vector<FunctionRecord>& functions);
Chunk& WriteOldVariables(Writer& w, const std::vector<VariableRecord>& variables);

// "GLOB" and "QSEN": code-entry indices.
Chunk& WriteCodeList(Writer& w, const char tag[4], const std::vector<int32_t>& codeIndices);
// "FEAT": feature-flag names.
Chunk& WriteFeatures(Writer& w, const std::vector<std::string>& names);

// "LANG": string ids and, per language, a name, a region and one text per id (an empty id or
// text writes a reference 0).
struct LanguageRecord {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // one per string id
};
Chunk& WriteLanguages(Writer& w, const std::vector<std::string>& stringIds, const std::vector<LanguageRecord>& languages);

// "TAGS": the tag texts and the tagged assets (key: asset type << 24 | index).
struct TaggedAsset {
    int32_t key = 0;
    std::vector<std::string> tags;
};
Chunk& WriteTags(Writer& w, const std::vector<std::string>& tags, const std::vector<TaggedAsset>& assets,
                 int32_t version = 1);

// "SCPT": scripts by position; an empty name writes an empty position.
struct ScriptRecord {
    std::string name;
    uint32_t codeIndex = 0;  // bit 31: constructor
};
Chunk& WriteScripts(Writer& w, const std::vector<ScriptRecord>& scripts);

// "CODE": code records (no bytecode of their own in a compiled game); below format version 15 in
// the older layout, the bytecode right after each record's name and length.
struct CodeRecord {
    std::string name;
    uint16_t locals = 0;
    uint16_t arguments = 0;
    std::vector<uint32_t> bytecode;
    uint32_t startOffset = 0;
};
// Labels of each record's bytecode words go to `bytecode` when given (FUNC and VARI occurrences).
Chunk& WriteCode(Writer& w, const std::vector<CodeRecord>& code, std::vector<Label>* bytecode = nullptr,
                 int version = 17);

}  // namespace vxdf
