// "SOND" sound records, "AUDO" wave entries (a 32-bit length, then a WAV image or Ogg data),
// "AGRP" audio groups, and the audio-group files "audiogroup%d.dat" written beside a data file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct SoundRecord {
    std::string name;
    int32_t kind = 101;      // 100 streamed, 101 WAV image, 102 Ogg from memory, 103 Ogg decoded at load
    std::string fileName;    // empty: reference 0
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audioFile = 0;   // entry in the group's AUDO chunk
};

// Slots without a record are empty (offset 0).
Chunk& WriteSounds(Writer& w, const std::vector<std::optional<SoundRecord>>& sounds);
// Entries without bytes are empty (offset 0). Each entry is 4-byte aligned.
Chunk& WriteAudio(Writer& w, const std::vector<std::optional<std::vector<uint8_t>>>& entries);
// An empty name writes reference 0.
Chunk& WriteAudioGroups(Writer& w, const std::vector<std::string>& names);

// An audio-group file: an 8-byte lead, then an AUDO chunk whose offsets count from the file's start.
std::vector<uint8_t> MakeAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& entries);
// Writes "audiogroup%d.dat" for groups 1 and up into dir (groups[0] is the data file's own and
// is skipped); false when a file cannot be written.
bool WriteAudioGroupFiles(const std::string& dir, const std::vector<std::vector<std::optional<std::vector<uint8_t>>>>& groups);

// A WAV file image of integer PCM; samples are the raw little-endian frames.
std::vector<uint8_t> MakeWav(uint16_t channels, uint16_t bits, uint32_t rate, const std::vector<uint8_t>& samples);
// The same for 16-bit samples.
std::vector<uint8_t> MakeWav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);

}  // namespace vxdf
