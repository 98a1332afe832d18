/*
 * Reads the sound chunks of a data file or audio-group file into the global tables mSounds,
 * g_AudioNames and g_AudioGroups, and later prepares the loaded sounds for playback. Each loader
 * first checks every offset and builds its results aside, and only then writes the tables, so an
 * error return changes nothing. Audio_Load must fill mSounds before Audio_WAVs can attach entries
 * to it. Audio_WAVs resolves each sound's audio file index through the AUDO offset list, and the
 * group count at that moment decides which call attaches which sounds.
 */
#include "audio/audio_chunks.h"

#include <cstring>
#include <string>
#include <vector>
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/wav_image.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "platform/console.h"

namespace {

// Each record is copied whole, so a record offset needs at least this many bytes before the
// chunk's end.
constexpr uint32_t kSoundRecordSize = sizeof(VXSound);

// The chunk's offset list: count words after the count.
uint32_t ListEntry(const uint8_t* chunk, uint32_t i) { return WadU32(chunk + 4 + 4 * static_cast<size_t>(i)); }

// Only sounds that are not streamed, not compressed and not decompressed on load are played
// straight from an in-memory WAV image, so only their entries are inspected as WAV.
bool PlaysFromWavImage(const cAudio_Sound& sound)
{
    return !sound.m_bStreamed && !sound.m_bCompressed && !sound.m_bDecompressOnLoad;
}

}  // namespace

bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    // The third argument is ignored; offsets are resolved against the whole data file from Wad().
    return Audio_Load(Wad(), chunk, size);
}

bool Audio_Load(const WadSpan& file, uint8_t* chunk, uint32_t size)
{
    if (init_csol) init_csol->Output("Audio_Load()\n");
    uint32_t count = 0;
    // A false return here happens before any table is touched.
    if (!DataFile_CountedList(chunk, size, "SOND", "sounds", count)) return false;
    // Record offsets are absolute file offsets, so the chunk's own span in the file bounds them.
    const uint64_t chunkStart = file.OffsetOf(chunk), chunkEnd = chunkStart + size;
    struct Entry {
        VXSound record;
        const char* name;
        const char* fileName;
    };
    // Records are gathered here and copied into the tables only after all of them pass; an empty
    // optional marks an empty asset slot.
    std::vector<std::optional<Entry>> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ListEntry(chunk, i);
        // A zero offset is an empty slot, kept so that later asset indices stay aligned.
        if (offset == 0) continue;
        // offset is tested against chunkEnd before the subtraction, so chunkEnd - offset cannot
        // wrap; an offset 4 bytes before chunkEnd fails whenever the record is longer than 4
        // bytes.
        if (offset < chunkStart || offset > chunkEnd || chunkEnd - offset < kSoundRecordSize) {
            LoadError("sound %u's record (offset %u) lies outside the SOND chunk", i, offset);
            return false;
        }
        Entry e{};
        // memcpy needs no alignment of the file offset, unlike reading through a VXSound pointer.
        std::memcpy(&e.record, file.base + offset, sizeof e.record);
        e.name = file.Text(e.record.name);
        if (e.name == nullptr) {
            LoadError("sound %u's name lies outside the data file", i);
            return false;
        }
        // A zero file-name offset means the sound has none, and fileName stays null from the
        // zero-initialised Entry.
        if (e.record.fileName != 0) {
            e.fileName = file.Text(e.record.fileName);
            if (e.fileName == nullptr) {
                LoadError("sound %u's file name lies outside the data file", i);
                return false;
            }
        }
        entries[i] = e;
    }
    // Every slot is reset and rebuilt, so nothing from an earlier load survives.
    mSounds.resize(count);
    g_AudioNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        mSounds[i].reset();
        g_AudioNames[i].reset();
        if (!entries[i]) continue;
        mSounds[i] = std::make_unique<cAudio_Sound>();
        mSounds[i]->LoadFromChunk(entries[i]->record, entries[i]->fileName);
        g_AudioNames[i] = entries[i]->name;
    }
    return true;
}

bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t*)
{
    // The data file's own AUDO always belongs to group 0.
    return Audio_WAVs(Wad(), chunk, size, 0);
}

bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* fileStart, uint64_t fileLength, int group)
{
    // A group file's offsets count from that file's start, so the span covers it rather than the
    // data file.
    return Audio_WAVs(WadSpan{fileStart, static_cast<size_t>(fileLength)}, chunk, size, group);
}

bool Audio_WAVs(const WadSpan& file, uint8_t* chunk, uint32_t size, int group)
{
    if (init_csol) init_csol->Output("Audio_WAVs()\n");
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "AUDO", "entries", count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ListEntry(chunk, i);
        if (offset == 0) continue;
        // Each entry is a 4-byte length followed by that many bytes; the end is computed in 64
        // bits so an offset close to the 32-bit limit cannot wrap.
        const uint8_t* lengthField = file.At(offset, 4);
        if (lengthField == nullptr || !file.Contains(uint64_t(offset) + 4, WadU32(lengthField))) {
            LoadError("audio entry %u (offset %u) runs past the end of its file", i, offset);
            return false;
        }
    }
    // Read when this call runs: an AGRP loaded later does not affect it.
    const bool groupsExist = g_AudioGroups.GetGroupCount() > 0;
    // Yields the entry's length word, not its payload, or null when the file index is out of range
    // or its offset is 0.
    auto entryOf = [&](const cAudio_Sound& sound) -> const uint8_t* {
        if (sound.m_nAudioFileIndex < 0 || uint32_t(sound.m_nAudioFileIndex) >= count) return nullptr;
        const uint32_t offset = ListEntry(chunk, uint32_t(sound.m_nAudioFileIndex));
        return offset == 0 ? nullptr : file.base + offset;
    };
    // With groups, a call takes only sounds of its own group; without them, only the call for
    // group 0 takes any sound.
    auto takes = [&](const cAudio_Sound& sound) { return groupsExist ? sound.m_nGroup == group : group == 0; };
    // Every image is checked before any sound changes.
    for (size_t i = 0; i < mSounds.size(); ++i) {
        const cAudio_Sound* sound = mSounds[i].get();
        if (sound == nullptr || !takes(*sound) || !PlaysFromWavImage(*sound)) continue;
        const uint8_t* entry = entryOf(*sound);
        if (entry == nullptr) continue;
        WavImageInfo info;
        std::string why;
        // The payload starts 4 bytes past the length word; why carries the reason into the load
        // error.
        if (!Wav_Inspect(entry + 4, WadU32(entry), info, why)) {
            LoadError("sound %zu's audio entry %d %s", i, sound->m_nAudioFileIndex, why.c_str());
            return false;
        }
    }
    for (auto& slot : mSounds) {
        if (!slot) continue;
        cAudio_Sound& sound = *slot;
        // Without groups every sound is moved to group 0, and a call for any other group clears
        // its wave data.
        if (!groupsExist) {
            sound.m_nGroup = 0;
            sound.m_pWaveData = group == 0 ? entryOf(sound) : nullptr;
        } else if (sound.m_nGroup == group) {
            sound.m_pWaveData = entryOf(sound);
        }
    }
    return true;
}

bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    return AudioGroup_Load(Wad(), chunk, size);
}

bool AudioGroup_Load(const WadSpan& file, uint8_t* chunk, uint32_t size)
{
    if (init_csol) init_csol->Output("AudioGroup_Load()\n");
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "AGRP", "audio groups", count)) return false;
    // Names are collected first so that a bad record refuses the chunk before any group exists; a
    // zero name offset leaves that group's name null.
    std::vector<const char*> names(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = file.At(ListEntry(chunk, i), 4);
        if (record == nullptr) {
            LoadError("audio group %u's record lies outside the data file", i);
            return false;
        }
        const uint32_t nameOffset = WadU32(record);
        if (nameOffset == 0) continue;
        names[i] = file.Text(nameOffset);
        if (names[i] == nullptr) {
            LoadError("audio group %u's name lies outside the data file", i);
            return false;
        }
    }
    // An empty AGRP creates no groups, so Audio_WAVs then treats every sound as group 0.
    if (count == 0) return true;
    g_AudioGroups.CreateGroups(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        if (CAudioGroup* g = g_AudioGroups.GetGroup(static_cast<int>(i))) g->SetName(names[i]);
    return true;
}

AudioGroupHeader AudioGroupFile_Header(const WadSpan& file, uint32_t& size)
{
    // Bytes 8 to 15 hold the tag and the chunk size; as the chunk begins at byte 16, a 1000-byte
    // file accepts a size of at most 984.
    const uint8_t* header = file.At(8, 8);
    if (header == nullptr || std::memcmp(header, "AUDO", 4) != 0) return AudioGroupHeader::NoChunk;
    size = WadU32(header + 4);
    if (size == 0 || !file.Contains(16, size)) return AudioGroupHeader::BadSize;
    return AudioGroupHeader::Ok;
}

bool Audio_LoadGroupFile(uint8_t* file, uint64_t length, int group)
{
    const WadSpan span{file, static_cast<size_t>(length)};
    uint32_t size = 0;
    switch (AudioGroupFile_Header(span, size)) {
    case AudioGroupHeader::NoChunk:
        LoadError("audiogroup%d.dat does not hold an AUDO chunk", group);
        return false;
    case AudioGroupHeader::BadSize:
        LoadError("audiogroup%d.dat's AUDO chunk size %u does not fit the file", group, size);
        return false;
    case AudioGroupHeader::Ok:
        break;
    }
    // The span is the whole file and the chunk begins at byte 16, matching the absolute offsets
    // the chunk holds.
    return Audio_WAVs(span, file + 16, size, group);
}

void Audio_Prepare()
{
    // While audio is off nothing is prepared and the groups get no sound lists.
    if (!Audio_IsOn()) return;
    std::vector<cAudio_Sound*> sounds;
    sounds.reserve(mSounds.size());
    // Empty slots go in as null so that positions in the array match asset indices.
    for (auto& s : mSounds) sounds.push_back(s.get());
    g_AudioGroups.InitSoundLists(sounds.data(), static_cast<int>(sounds.size()));
    // Every present sound is prepared with 0, whatever its own group.
    for (auto& s : mSounds)
        if (s) s->Prepare(0);
}

void Audio_PrepareGroup(int group)
{
    CAudioGroup* g = g_AudioGroups.GetGroup(group);
    for (auto& s : mSounds) {
        if (!s || s->m_nGroup != group) continue;
        s->Prepare(group);
        // The load count rises once per prepared sound; a group GetGroup does not return still has
        // its sounds prepared.
        if (g != nullptr) g->IncLoadCount();
    }
}

int Audio_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Searching downward makes a duplicated name resolve to its highest index; empty slots are
    // skipped.
    for (size_t i = g_AudioNames.size(); i-- > 0;)
        if (g_AudioNames[i] && *g_AudioNames[i] == name) return static_cast<int>(i);
    return -1;
}
