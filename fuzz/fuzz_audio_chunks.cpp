// The sound chunk readers and the WAV image check on any bytes. The first byte chooses: 'W' the
// rest is a WAV image, 'G' an audio-group file, anything else a data file ("FORM" and chunks)
// whose SOND, AGRP and AUDO chunks are read in order. Nothing crashes or reads out of bounds, and
// what a reader accepts lies inside the input: every sound's wave entry, and every WAV image of an
// uncompressed sound passes the check and is made into a device buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/wav_image.h"
#include "audio_device.h"
#include "datafile/load_error.h"
#include "platform/console.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void CheckSounds(const WadSpan& file)
{
    for (auto& slot : mSounds) {
        if (!slot || slot->m_pWaveData == nullptr) continue;
        const uint64_t at = file.OffsetOf(slot->m_pWaveData);
        CHECK(file.Contains(at, 4));
        const uint32_t length = U32(slot->m_pWaveData);
        CHECK(file.Contains(at + 4, length));
        if (slot->m_bStreamed || slot->m_bCompressed || slot->m_bDecompressOnLoad) continue;
        WavImageInfo info;
        std::string why;
        CHECK(Wav_Inspect(slot->m_pWaveData + 4, length, info, why));
        slot->m_nALBuffer = 0;
        slot->Prepare(slot->m_nGroup);
        if (info.playable && info.dataSize >= info.channels * info.bits / 8u) CHECK(slot->m_nALBuffer > 0);
    }
}

void ReadDataFile(std::vector<uint8_t>& bytes)
{
    const WadSpan file{bytes.data(), bytes.size()};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0) return;
    uint64_t pos = 8;
    while (pos + 8 <= bytes.size()) {
        uint8_t* header = bytes.data() + pos;
        const uint32_t size = U32(header + 4);
        if (!file.Contains(pos + 8, size)) break;
        uint8_t* chunk = header + 8;
        if (std::memcmp(header, "SOND", 4) == 0) Audio_Load(file, chunk, size);
        if (std::memcmp(header, "AGRP", 4) == 0) AudioGroup_Load(file, chunk, size);
        if (std::memcmp(header, "AUDO", 4) == 0 && Audio_WAVs(file, chunk, size, 0)) CheckSounds(file);
        pos += 8 + uint64_t(size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzAudioDevice device;
    if (size < 1 || size > 1 << 20) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    LoadError_Clear();
    g_fNoAudio = false;
    switch (data[0]) {
    case 'W': {
        WavImageInfo info;
        std::string why;
        if (Wav_Inspect(bytes.data(), bytes.size(), info, why)) {
            CHECK(uint64_t(info.dataOffset) + info.dataSize <= bytes.size());
            CHECK(info.channels > 0 && info.rate >= kWavMinRate && info.rate <= kWavMaxRate);
            const uint32_t buffer = alutCreateBufferFromFileImage(bytes.data(), static_cast<int>(bytes.size()));
            if (buffer != 0) alDeleteBuffers(1, &buffer);
        }
        break;
    }
    case 'G':
        if (Audio_LoadGroupFile(bytes.data(), bytes.size(), 0)) CheckSounds(WadSpan{bytes.data(), bytes.size()});
        break;
    default:
        ReadDataFile(bytes);
        break;
    }
    mSounds.clear();
    g_AudioNames.clear();
    g_AudioGroups.Finalise();
    return 0;
}
