// The sound chunks as the loader reads them from writer-made data files, audio-group files, and
// the WAV images inside them; damaged chunks and images are refused with a load error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include "audio/audio_chunks.h"
#include "audio/audio_group.h"
#include "audio/wav_image.h"
#include "audio_world.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "engine_world.h"
#include "runner/data_load.h"
#include "sound_writer.h"

namespace {

using Entries = std::vector<std::optional<std::vector<uint8_t>>>;

// Builds a stereo 16-bit WAV image of the given frame count: frames * 2 samples, each a sawtooth
// value from (i * 37) % 2000 - 1000. The same frames and rate give the same bytes, which the tests
// compare against byte by byte.
std::vector<uint8_t> Tone(int frames, uint32_t rate = 22050)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 37) % 2000 - 1000);
    return vxdf::MakeWav16(2, rate, samples);
}

// The record's file name is the name plus ".wav". audioFile indexes the audio entries, with -1
// used for the streamed sound that has no entry. The kind number decides how the loader flags the
// sound, as the first test's table shows.
vxdf::SoundRecord Sound(const char* name, int kind, int audioFile, int group = 0, float volume = 1.0f)
{
    vxdf::SoundRecord s;
    s.name = name;
    s.kind = kind;
    s.fileName = std::string(name) + ".wav";
    s.audioFile = audioFile;
    s.group = group;
    s.volume = volume;
    return s;
}

// Load writes chunks with vxdf::Writer into m_image and records each chunk's index and data offset
// in m_chunks; ReadAll feeds them to the loader. TearDown empties the global tables the loader
// fills and clears the WAD bounds, which point into m_image.
class SoundChunks : public ::testing::Test {
protected:
    void TearDown() override
    {
        mSounds.clear();
        g_AudioNames.clear();
        g_AudioGroups.Finalise();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    }

    // Writes the chunks and reads them with the loader's rows in file order; true without an error.
    bool Load(const std::vector<std::optional<vxdf::SoundRecord>>& sounds, const Entries& audio,
              const std::vector<std::string>* groups = nullptr)
    {
        vxdf::Writer w;
        std::vector<int> chunks;
        // The group chunk is written first when there is one, so ChunkData(0) is the AGRP chunk in
        // group tests and the SOND chunk otherwise.
        if (groups != nullptr) chunks.push_back(vxdf::WriteAudioGroups(w, *groups).Index());
        chunks.push_back(vxdf::WriteSounds(w, sounds).Index());
        chunks.push_back(vxdf::WriteAudio(w, audio).Index());
        m_image = w.Finish();
        // This appends rather than replaces, so a test that loads twice clears m_chunks first;
        // otherwise ReadAll would also read the old offsets.
        for (int index : chunks) m_chunks.push_back({index, w.OffsetOf(vxdf::Label{index, 0})});
        return ReadAll();
    }
    bool ReadAll()
    {
        // The loader checks offsets against these bounds. They must point at m_image's current
        // buffer, which each Load replaces.
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        LoadError_Clear();
        for (auto [index, offset] : m_chunks) {
            uint8_t* chunk = m_image.data() + offset;
            uint32_t size = 0;
            // Each chunk's data is preceded by a 4-byte tag and then a 4-byte size, so the size
            // sits 4 bytes back and the tag 8 bytes back. DataFile_FindChunk picks the reader for
            // that tag, and the chunks are read in file order.
            std::memcpy(&size, chunk - 4, 4);
            uint32_t tag = 0;
            std::memcpy(&tag, chunk - 8, 4);
            // A reader returning false stops the reads at once. An error a reader recorded while
            // still returning true is caught by LoadError_Occurred afterwards.
            if (!DataFile_FindChunk(tag)->read(chunk, size, m_image.data())) return false;
        }
        return !LoadError_Occurred();
    }
    // The chunk data of the n-th chunk written, to damage by hand.
    uint8_t* ChunkData(size_t n) { return m_image.data() + m_chunks[n].second; }

    std::vector<uint8_t> m_image;
    std::vector<std::pair<int, uint32_t>> m_chunks;
};

TEST_F(SoundChunks, RecordsTakeTheirKindGainGroupAndData)
{
    // The load runs with g_UseNewAudio on, as in the other group tests, and the flag is turned off
    // again before the checks.
    g_UseNewAudio = true;
    const std::vector<std::string> groups = {"audiogroup_default", "music"};
    // nullopt leaves slot 1 empty, and sndStream has no entry and is in group 1. sndOgg and
    // sndDecoded point at entry 1, four bytes of an Ogg header. sndA is named twice, at index 0
    // and index 6.
    ASSERT_TRUE(Load({Sound("sndA", 101, 0, 0, 0.5f), std::nullopt, Sound("sndStream", 5, -1, 1), Sound("sndOgg", 102, 1),
                      Sound("sndDecoded", 103, 1), Sound("sndOld", 0, 0), Sound("sndA", 104, 0)},
                     {Tone(100), std::vector<uint8_t>{'O', 'g', 'g', 'S'}}, &groups))
        << LoadError_Text();
    g_UseNewAudio = false;
    ASSERT_EQ(mSounds.size(), 7u);
    EXPECT_EQ(mSounds[1], nullptr);
    // Expected flags per kind: 101, 0 and 104 give plain sounds, 5 gives streamed and compressed,
    // 102 gives compressed, and 103 gives decompress-on-load. Each record also starts with no AL
    // buffer and a length of -1.
    struct {
        int index;
        bool streamed, compressed, decompress;
        int group;
    } kinds[] = {
        {0, false, false, false, 0}, {2, true, true, false, 1},   {3, false, true, false, 0},
        {4, false, false, true, 0},  {5, false, false, false, 0}, {6, false, false, false, 0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.index);
        const cAudio_Sound& s = *mSounds[size_t(k.index)];
        EXPECT_EQ(s.m_bStreamed, k.streamed);
        EXPECT_EQ(s.m_bCompressed, k.compressed);
        EXPECT_EQ(s.m_bDecompressOnLoad, k.decompress);
        EXPECT_EQ(s.m_nGroup, k.group);
        EXPECT_EQ(s.m_nALBuffer, 0);
        EXPECT_EQ(s.m_fLengthInSeconds, -1.0f);
    }
    EXPECT_FLOAT_EQ(mSounds[0]->m_gain.Get(), 0.5f);
    EXPECT_STREQ(mSounds[0]->m_pFileName, "sndA.wav");
    // Group 0's sounds point at their entries; the streamed sound of group 1 gets none here.
    ASSERT_NE(mSounds[0]->m_pWaveData, nullptr);
    uint32_t length = 0;
    // The wave pointer lands on the AUDO entry's 4-byte length prefix. The length therefore equals
    // Tone(100)'s size, and the bytes after it match the image.
    std::memcpy(&length, mSounds[0]->m_pWaveData, 4);
    EXPECT_EQ(length, Tone(100).size());
    EXPECT_EQ(std::memcmp(mSounds[0]->m_pWaveData + 4, Tone(100).data(), length), 0);
    EXPECT_EQ(mSounds[2]->m_pWaveData, nullptr);
    // Names: the higher index wins a tie; empty slots have none.
    EXPECT_EQ(Audio_Find("sndA"), 6);
    EXPECT_EQ(Audio_Find("sndStream"), 2);
    EXPECT_EQ(Audio_Find("nothing"), -1);
    ASSERT_EQ(g_AudioGroups.GetGroupCount(), 2);
    EXPECT_STREQ(g_AudioGroups.GetGroupName(1), "music");
}

TEST_F(SoundChunks, WithoutGroupsEverySoundIsInGroupZeroAndACountOfZeroEmptiesTheTable)
{
    // With no AGRP chunk, the requested group 3 becomes 0. Sound b asks for entry 7 when only one
    // entry exists.
    ASSERT_TRUE(Load({Sound("a", 101, 0, 3), Sound("b", 101, 7)}, {Tone(10)}));
    EXPECT_EQ(mSounds[0]->m_nGroup, 0);
    EXPECT_NE(mSounds[0]->m_pWaveData, nullptr);
    EXPECT_EQ(mSounds[1]->m_pWaveData, nullptr) << "an index past the AUDO count gets no data";
    m_chunks.clear();
    // Loading an empty SOND chunk must empty the tables the first load filled.
    ASSERT_TRUE(Load({}, {}));
    EXPECT_TRUE(mSounds.empty());
    EXPECT_TRUE(g_AudioNames.empty());
    EXPECT_EQ(Audio_Find("a"), -1);
}

// Damage done to a good file after it is written; each is refused and leaves the table as it was.
TEST_F(SoundChunks, DamagedChunksAreRefusedWithALoadError)
{
    // chunk picks which written chunk's data the damage function receives. The function also gets
    // the whole image so that it can follow offsets stored in the chunk. message is a substring
    // the load error must contain.
    struct Case {
        const char* what;
        size_t chunk;  // 0 SOND, 1 AUDO
        std::function<void(uint8_t* data, std::vector<uint8_t>& image)> damage;
        const char* message;
    } cases[] = {
        {"sound count past the chunk", 0, [](uint8_t* d, auto&) { const uint32_t n = 1000; std::memcpy(d, &n, 4); }, "SOND chunk lists 1000 sounds"},
        {"record outside the chunk", 0, [](uint8_t* d, auto& img) { const uint32_t o = uint32_t(img.size() - 8); std::memcpy(d + 4, &o, 4); }, "lies outside the SOND chunk"},
        {"name outside the file", 0, [](uint8_t* d, auto& img) {
             // The SOND chunk's word at 4 is the first record's offset, and that record's first
             // word is its name offset, here pointed past the image's end.
             uint32_t rec = 0; std::memcpy(&rec, d + 4, 4);
             const uint32_t bad = uint32_t(img.size() + 10); std::memcpy(img.data() + rec, &bad, 4); }, "name lies outside"},
        {"entry length past the file", 1, [](uint8_t* d, auto& img) {
             // The AUDO chunk's word at 4 is the first entry's offset, and the entry's first word
             // is its length.
             uint32_t e = 0; std::memcpy(&e, d + 4, 4);
             const uint32_t len = 0x7FFFFFFF; std::memcpy(img.data() + e, &len, 4); }, "runs past the end of its file"},
        {"entry offset past the file", 1, [](uint8_t* d, auto&) { const uint32_t o = 0xFFFFFFF0u; std::memcpy(d + 4, &o, 4); }, "runs past the end of its file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_chunks.clear();
        ASSERT_TRUE(Load({Sound("keep", 101, 0)}, {Tone(10)}));
        cAudio_Sound* before = mSounds[0].get();
        // The damage changes m_image in place, and ReadAll reruns the readers on the same offsets.
        c.damage(ChunkData(c.chunk), m_image);
        EXPECT_FALSE(ReadAll());
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << LoadError_Text();
        // For SOND damage, the table must still hold exactly one record, the same object the good
        // load made.
        if (c.chunk == 0) EXPECT_EQ(mSounds.size() == 1 ? mSounds[0].get() : nullptr, before);
    }
}

TEST_F(SoundChunks, DamagedGroupChunksAreRefusedBeforeAnyGroupIsMade)
{
    g_UseNewAudio = true;
    const std::vector<std::string> groups = {"audiogroup_default", "music"};
    struct {
        const char* what;
        // Word 0 of the AGRP data is the count, and the word at byte 8 is group 1's record offset.
        size_t at;  // byte of the AGRP chunk's data
        uint32_t value;
        const char* message;
    } cases[] = {
        {"count past the chunk", 0, 50, "AGRP chunk lists 50 audio groups"},
        {"record outside the file", 8, 0xFFFFFF00u, "audio group 1's record lies outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_chunks.clear();
        ASSERT_TRUE(Load({}, {}, &groups));
        // Finalise empties the groups the good load made, so a count of 0 after the failed reread
        // shows that the reader made none.
        g_AudioGroups.Finalise();
        std::memcpy(ChunkData(0) + c.at, &c.value, 4);
        EXPECT_FALSE(ReadAll());
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << LoadError_Text();
        EXPECT_EQ(g_AudioGroups.GetGroupCount(), 0);
    }
    // A name that does not end inside the file.
    m_chunks.clear();
    ASSERT_TRUE(Load({}, {}, &groups));
    g_AudioGroups.Finalise();
    uint32_t record = 0;
    // The first word of group 1's record is its name offset, here set 4 bytes past the image's
    // end.
    std::memcpy(&record, ChunkData(0) + 8, 4);
    const uint32_t bad = uint32_t(m_image.size() + 4);
    std::memcpy(m_image.data() + record, &bad, 4);
    EXPECT_FALSE(ReadAll());
    EXPECT_NE(std::string(LoadError_Text()).find("audio group 1's name lies outside"), std::string::npos) << LoadError_Text();
    g_UseNewAudio = false;
}

// The tone is 50 frames, edited in place by change. The offsets used below are those of the
// canonical 44-byte PCM header: fmt size at 16, format tag at 20, channels at 22, rate at 24,
// block align at 32, bits at 34 and data size at 40.
std::vector<uint8_t> WavWith(std::function<void(std::vector<uint8_t>&)> change)
{
    std::vector<uint8_t> wav = Tone(50);
    change(wav);
    return wav;
}

// These write x in host byte order, and the offset plus the width must lie inside v.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); }

// The WAV images of uncompressed sounds: damage refuses the load; a format the device does not
// play is not damage.
TEST_F(SoundChunks, DamagedWavImagesAreRefusedAndUnplayableOnesLoad)
{
    // For the kept cases, each load must succeed. For the others it must fail with an error naming
    // sound 0's audio entry 0. The 24-bit and float cases keep the block align consistent (2
    // channels × 3 or 4 bytes), so they count as unplayable but not damaged. "No data chunk" cuts
    // the image to RIFF + fmt (36 bytes) and sets the RIFF size to 28.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool loads;
    } cases[] = {
        {"good", Tone(50), true},
        {"data size past the image", WavWith([](auto& w) { Put32(w, 40, 1000000); }), false},
        {"format size past the image", WavWith([](auto& w) { Put32(w, 16, 5000); }), false},
        {"zero channels", WavWith([](auto& w) { Put16(w, 22, 0); }), false},
        {"rate of zero", WavWith([](auto& w) { Put32(w, 24, 0); }), false},
        {"rate of four billion", WavWith([](auto& w) { Put32(w, 24, 4000000000u); }), false},
        {"block size not matching", WavWith([](auto& w) { Put16(w, 32, 3); }), false},
        {"not RIFF", WavWith([](auto& w) { w[0] = 'X'; }), false},
        {"no data chunk", WavWith([](auto& w) { w.resize(36); Put32(w, 4, 28); }), false},
        {"24-bit samples", WavWith([](auto& w) { Put16(w, 34, 24); Put16(w, 32, 6); }), true},
        {"float samples", WavWith([](auto& w) { Put16(w, 20, 3); Put16(w, 34, 32); Put16(w, 32, 8); }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_chunks.clear();
        EXPECT_EQ(Load({Sound("s", 101, 0)}, {c.image}), c.loads) << LoadError_Text();
        if (!c.loads) EXPECT_NE(std::string(LoadError_Text()).find("sound 0's audio entry 0"), std::string::npos) << LoadError_Text();
    }
    // An Ogg sound's entry is not a WAV image and is not read as one.
    m_chunks.clear();
    // The entry belongs to a kind-102 sound, so its three bytes are never inspected as a WAV
    // image.
    EXPECT_TRUE(Load({Sound("o", 102, 0)}, {std::vector<uint8_t>{1, 2, 3}}));
}

// The writer's images against Python's own WAV reader.
TEST(WavImages, TheWritersImagesReadBackInPythonsWaveModule)
{
    // Six samples over two channels make 3 frames and 12 data bytes, as both Python and
    // Wav_Inspect report.
    std::vector<int16_t> samples = {0, 100, -100, 32767, -32768, 5};
    const std::vector<uint8_t> wav = vxdf::MakeWav16(2, 32000, samples);
    // Sent as hex so the image crosses stdin as text.
    std::string hex;
    for (uint8_t b : wav) {
        char t[3];
        std::snprintf(t, sizeof t, "%02x", b);
        hex += t;
    }
    const std::string out = audiotest::Python(R"PY(
import io, sys, wave, struct
w = wave.open(io.BytesIO(bytes.fromhex(sys.stdin.read().strip())))
frames = w.readframes(w.getnframes())
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), *struct.unpack('<%dh' % (len(frames) // 2), frames))
)PY", hex);
    EXPECT_EQ(out, "2 2 32000 3 0 100 -100 32767 -32768 5\n");
    WavImageInfo info;
    std::string why;
    ASSERT_TRUE(Wav_Inspect(wav.data(), wav.size(), info, why)) << why;
    EXPECT_TRUE(info.playable);
    EXPECT_EQ(info.dataSize, 12u);
}

// An audio-group file written beside the data file: its sounds get their data from it.
TEST_F(SoundChunks, AudioGroupFilesGiveTheirGroupsSoundsTheirData)
{
    g_UseNewAudio = true;
    const std::vector<std::string> groups = {"audiogroup_default", "sfx"};
    // Sound one is in group 1 and uses entry 1 of its group's file. After the main load it has no
    // data until that file is loaded.
    ASSERT_TRUE(Load({Sound("zero", 101, 0, 0), Sound("one", 101, 1, 1)}, {Tone(10)}, &groups));
    g_UseNewAudio = false;
    EXPECT_EQ(mSounds[1]->m_pWaveData, nullptr);
    testsupport::TempDir dir;
    // Group 1's file has an empty entry 0 and a 20-frame tone at entry 1; group 0 gets an empty
    // list.
    const Entries groupOne = {std::nullopt, Tone(20)};
    ASSERT_TRUE(vxdf::WriteAudioGroupFiles(dir.Path(), {{}, groupOne}));
    const std::string text = testsupport::ReadText(dir.Path() + "/audiogroup1.dat");
    std::vector<uint8_t> file(text.begin(), text.end());
    ASSERT_TRUE(Audio_LoadGroupFile(file.data(), file.size(), 1));
    ASSERT_NE(mSounds[1]->m_pWaveData, nullptr);
    // The pointer goes into the caller's buffer at a fixed 28 bytes, not into a copy, so the data
    // stays usable only while file lives.
    EXPECT_EQ(mSounds[1]->m_pWaveData, file.data() + 16 + 12);
    EXPECT_NE(mSounds[0]->m_pWaveData, nullptr) << "group 0 keeps its data";

    struct {
        const char* what;
        size_t at;
        uint32_t value;
    } damage[] = {{"chunk size 0", 12, 0}, {"chunk size past the file", 12, 1u << 30}, {"not AUDO", 8, 0x41414141}};
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        // Each case damages a fresh copy of the good file, the size word at 12 or the tag at 8.
        std::vector<uint8_t> bad = file;
        std::memcpy(bad.data() + d.at, &d.value, 4);
        EXPECT_FALSE(Audio_LoadGroupFile(bad.data(), bad.size(), 1));
    }
}

}  // namespace
