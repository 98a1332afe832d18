// The legacy sound interface's music files on any bytes: the kind told by the first bytes, an
// MP3 decoded whole or refused, a MIDI file's structure checked (and, when small, rendered). A
// decoded MP3 is whole 16-bit frames at a real rate; a refusal always says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/legacy_decode.h"
#include "platform/console.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dbg_csol->m_silent = true;
    if (size > 1 << 16) return 0;
    // An exact copy, so that a read past the file is a read past the allocation.
    const std::vector<uint8_t> file(data, data + size);
    LegacyPcm pcm;
    std::string why;
    switch (Legacy_KindOf(file.data(), file.size())) {
    case LegacyKind::Mp3:
        if (Legacy_DecodeMp3(file.data(), file.size(), pcm, why)) {
            CHECK(pcm.channels == 1 || pcm.channels == 2);
            CHECK(pcm.format == (pcm.channels == 1 ? uint32_t(AL_FORMAT_MONO16) : uint32_t(AL_FORMAT_STEREO16)));
            CHECK(pcm.rate >= 8000 && pcm.rate <= 48000);
            CHECK(pcm.Frames() > 0 && pcm.bytes.size() == pcm.Frames() * 2 * size_t(pcm.channels));
        } else {
            CHECK(!why.empty() && pcm.Frames() == 0);
        }
        break;
    case LegacyKind::Midi:
        if (!Legacy_CheckMidi(file.data(), file.size(), why)) {
            CHECK(!why.empty());
            CHECK(!Legacy_RenderMidi(file.data(), file.size(), 8000, pcm, why));
        } else if (size < 256) {
            // Rendering is slow; a small file's events stay short unless its times are long.
            if (Legacy_RenderMidi(file.data(), file.size(), 8000, pcm, why)) CHECK(pcm.Frames() % 64 == 0 && pcm.channels == 2);
        }
        break;
    default: break;
    }
    return 0;
}
