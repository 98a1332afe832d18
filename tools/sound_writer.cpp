/*
 * Writes sound chunks through the chunk Writer and builds standalone byte images with local
 * little-endian helpers. The chunk writers are "SOND" records, "AUDO" length-prefixed entries and
 * "AGRP" names. Each chunk writer sizes a RefTable to its input and calls PointHere(i) before an
 * entry's bytes, so slot i stays tied to index i. MakeAudioGroupFile lays out its own AUDO chunk
 * by hand with file-relative offsets, and WriteAudioGroupFiles writes one such file per group.
 * MakeWav wraps raw PCM in a RIFF header.
 */
#include "sound_writer.h"

#include <cstring>
#include <fstream>

namespace vxdf {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Exactly four bytes are copied, with no terminator.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

Chunk& WriteSounds(Writer& w, const std::vector<std::optional<SoundRecord>>& sounds)
{
    Chunk& c = w.Add("SOND");
    RefTable table(w, c, sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sounds[i]) continue;
        const SoundRecord& s = *sounds[i];
        table.PointHere(i);
        c.Text(s.name).S32(s.kind).U32(0);
        TextOrNull(c, s.fileName);
        c.U32(0).F32(s.volume).U32(0).S32(s.group).S32(s.audioFile);
    }
    return c;
}

Chunk& WriteAudio(Writer& w, const std::vector<std::optional<std::vector<uint8_t>>>& entries)
{
    Chunk& c = w.Add("AUDO");
    RefTable table(w, c, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        // Alignment comes before PointHere, so the recorded offset is the aligned start of the
        // length word.
        c.Align4();
        table.PointHere(i);
        c.U32(static_cast<uint32_t>(entries[i]->size())).Bytes(entries[i]->data(), entries[i]->size());
    }
    return c;
}

Chunk& WriteAudioGroups(Writer& w, const std::vector<std::string>& names)
{
    Chunk& c = w.Add("AGRP");
    RefTable table(w, c, names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Every name gets its slot pointed, even an empty one whose reference is 0.
        table.PointHere(i);
        TextOrNull(c, names[i]);
    }
    return c;
}

std::vector<uint8_t> MakeAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& entries)
{
    // The chunk body starts 16 bytes into the file: "FORM" and its size, then "AUDO" and its size.
    constexpr uint32_t kChunkStart = 16;
    std::vector<uint8_t> chunk;
    Put32(chunk, static_cast<uint32_t>(entries.size()));
    // One zeroed 4-byte offset slot per entry follows the count; absent entries keep 0.
    chunk.resize(chunk.size() + 4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        while (chunk.size() % 4 != 0) chunk.push_back(0);
        // Example: with two entries the count and slots take 12 bytes, so the first entry's offset
        // is 16 + 12 = 28.
        const uint32_t offset = kChunkStart + static_cast<uint32_t>(chunk.size());
        // This fills slot i, which sits after the count word at byte 0.
        std::memcpy(chunk.data() + 4 + 4 * i, &offset, 4);
        Put32(chunk, static_cast<uint32_t>(entries[i]->size()));
        chunk.insert(chunk.end(), entries[i]->begin(), entries[i]->end());
    }
    while (chunk.size() % 4 != 0) chunk.push_back(0);
    std::vector<uint8_t> file;
    PutTag(file, "FORM");
    // The FORM size covers the "AUDO" tag, its size word and the chunk body.
    Put32(file, static_cast<uint32_t>(8 + chunk.size()));
    PutTag(file, "AUDO");
    Put32(file, static_cast<uint32_t>(chunk.size()));
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

bool WriteAudioGroupFiles(const std::string& dir, const std::vector<std::vector<std::optional<std::vector<uint8_t>>>>& groups)
{
    for (size_t g = 1; g < groups.size(); ++g) {
        const std::vector<uint8_t> file = MakeAudioGroupFile(groups[g]);
        std::ofstream out(dir + "/audiogroup" + std::to_string(g) + ".dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // The check after the write also catches a file that failed to open.
        if (!out) return false;
    }
    return true;
}

std::vector<uint8_t> MakeWav(uint16_t channels, uint16_t bits, uint32_t rate, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // 36 covers "WAVE" (4), the fmt chunk (8 + 16) and the data header (8); the odd pad byte is
    // counted too.
    Put32(out, static_cast<uint32_t>(36 + samples.size() + (samples.size() & 1)));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    // Format 1 is integer PCM.
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, rate);
    // Block align is bytes per frame. For 2 channels at 16 bits that is 4, giving 176400 bytes per
    // second at 44100 Hz.
    const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
    Put32(out, rate * block);
    Put16(out, block);
    Put16(out, bits);
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    // The pad byte keeps the chunk even-sized; the data size written above excludes it.
    if (samples.size() & 1) out.push_back(0);
    return out;
}

std::vector<uint8_t> MakeWav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Low byte first. The cast through uint16_t keeps the two's-complement pattern, so -2
        // becomes FE FF.
        bytes[2 * i] = static_cast<uint8_t>(samples[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return MakeWav(channels, 16, rate, bytes);
}

}  // namespace vxdf
