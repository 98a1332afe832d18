/*
 * Writes the "SHDR" chunk, with one reference slot per input entry and then each present shader's
 * record: its name, a type word, its source texts, an attribute count with the attribute names,
 * and in the extended layout a version word and blob words. Each blob's offset word is written as
 * 0 and its label is kept. Once the record's words are done, the blob bytes are appended and each
 * offset is patched through the Writer.
 */
#include "shader_writer.h"

namespace vxdf {

Chunk& WriteShaders(Writer& w, const std::vector<std::optional<ShaderRecord>>& shaders)
{
    Chunk& c = w.Add("SHDR");
    // Slots are allocated for absent entries too, so slot i always matches input index i.
    RefTable table(w, c, shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (!shaders[i]) continue;
        const ShaderRecord& s = *shaders[i];
        table.PointHere(i);
        c.Text(s.name);
        // The top bit flags the extended layout; for example, type 3 with a version set writes
        // 0x80000003.
        c.U32(static_cast<uint32_t>(s.type) | (s.extendedVersion ? 0x80000000u : 0u));
        for (const std::string& source : s.sources) TextOrNull(c, source);
        // The count can differ from the names written next.
        c.U32(s.attributeCountOverride.value_or(static_cast<uint32_t>(s.attributes.size())));
        for (const std::string& a : s.attributes) c.Text(a);
        if (!s.extendedVersion) continue;
        const uint32_t version = *s.extendedVersion;
        c.U32(version);
        if (version == 0) continue;
        // The blob words first, their bytes after the record.
        std::vector<std::pair<Label, const std::vector<uint8_t>*>> refs;
        auto blob = [&](const std::vector<uint8_t>& bytes, bool sized) {
            // The offset word's label is kept so it can be patched once the bytes' position is
            // known.
            refs.emplace_back(c.Here(), &bytes);
            c.U32(0);
            if (sized) c.U32(static_cast<uint32_t>(bytes.size()));
        };
        for (int b = 0; b < 4; ++b) blob(s.blobs[b], true);
        if (version != 1) {
            blob(s.blobs[4], true);  // the word after it is not read
            blob(s.blobs[5], true);
        }
        for (auto& [at, bytes] : refs) {
            // An empty blob keeps offset 0 and appends nothing.
            if (bytes->empty()) continue;
            w.FixOffset(at, c.Here());
            // Padding puts the next blob or record on a word boundary.
            c.Bytes(bytes->data(), bytes->size()).Align4();
        }
    }
    return c;
}

}  // namespace vxdf
