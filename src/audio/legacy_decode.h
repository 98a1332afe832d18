// Decoding of the legacy sound interface's music and effect files into whole sample blocks that a
// device buffer plays: MP3 through libmpg123, MIDI rendered by FluidSynth with the General MIDI
// sound font, WAV images kept as they are. Everything is read from memory; nothing is written to
// disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples in a device buffer format (AL_FORMAT_*16 or AL_FORMAT_*_FLOAT32).
struct LegacyPcm {
    std::vector<uint8_t> bytes;
    uint32_t format = 0;
    int rate = 0;
    int channels = 0;
    size_t Frames() const;
};

enum class LegacyKind { Unknown, Wav, Mp3, Midi };

// The kind of a file image by its first bytes: "RIFF"/"WAVE", "MThd", an ID3 tag or an MPEG
// audio frame header.
LegacyKind Legacy_KindOf(const uint8_t* data, size_t length);

// Whole-file MP3 decoding to 16-bit samples at the stream's own rate and channels, as
// `mpg123 -w` writes them. A stream with no frame, one shorter than its Info tag counts, or one
// that ends inside a frame is refused with why and out left empty.
bool Legacy_DecodeMp3(const uint8_t* data, size_t length, LegacyPcm& out, std::string& why);

// A standard MIDI file's chunk and event structure, every length checked against the bytes.
bool Legacy_CheckMidi(const uint8_t* data, size_t length, std::string& why);

// The MIDI file rendered in stereo floats at rate by FluidSynth with the sound font, in 64-frame
// blocks until the file's player finishes, as `fluidsynth -F` renders it. The file is checked
// first (Legacy_CheckMidi).
bool Legacy_RenderMidi(const uint8_t* data, size_t length, int rate, LegacyPcm& out, std::string& why);

// The General MIDI sound font MIDI files are rendered with (Debian's timgm6mb-soundfont).
extern std::string g_LegacySoundFont;
