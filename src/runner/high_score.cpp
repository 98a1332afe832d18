/*
 * Keeps the ten-place high score table in memory and converts it to and from the hiscore.dat
 * image. The image starts with the tag bytes and a little-endian total length. Each place then
 * holds a 32-bit name length, the name bytes padded with 0xF0 to a multiple of four, and a 32-bit
 * score. HighScore_Add sets g_changed, and FINALIZE_Score writes the file only when it is set.
 */
#include "runner/high_score.h"

#include <algorithm>
#include <cstring>
#include "buffer/load_save.h"
#include "platform/memory_manager.h"

VXHiScore g_hiScores[kHighScorePlaces];

namespace {

constexpr char kFileName[] = "hiscore.dat";
constexpr char kTag[4] = {'H', 'I', 'S', 'C'};
constexpr char kDefaultName[] = "<nobody>";
constexpr uint8_t kPadding = 0xF0;
bool g_changed = false;

// Little-endian: byte 0 is the lowest.
int32_t ReadS32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t Padding(size_t length)
{
    // The bytes needed to reach the next multiple of four: a 5-byte name takes 3, an 8-byte name
    // none.
    return (4 - length % 4) % 4;
}

}  // namespace

void HighScore_Clear()
{
    for (VXHiScore& entry : g_hiScores) entry = VXHiScore{std::string(kDefaultName), 0};
}

void HighScore_Add(const char* name, int32_t score)
{
    int place = 0;
    while (place < kHighScorePlaces && g_hiScores[place].score >= score) ++place;
    if (place == kHighScorePlaces) return;
    // Shifts the lower places down by one from the bottom, dropping the last entry.
    for (int i = kHighScorePlaces - 1; i > place; --i) g_hiScores[i] = std::move(g_hiScores[i - 1]);
    g_hiScores[place] = VXHiScore{name != nullptr ? std::optional<std::string>(name) : std::nullopt, score};
    g_changed = true;
}

int32_t HighScore_Value(int place)
{
    return place >= 1 && place <= kHighScorePlaces ? g_hiScores[place - 1].score : 0;
}

const char* HighScore_Name(int place)
{
    if (place < 1 || place > kHighScorePlaces) return nullptr;
    const std::optional<std::string>& name = g_hiScores[place - 1].name;
    return name ? name->c_str() : nullptr;
}

bool HighScore_Changed()
{
    return g_changed;
}

void HighScore_Read(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 8 || std::memcmp(data, kTag, 4) != 0) return;
    const uint32_t recorded = static_cast<uint32_t>(ReadS32(data + 4));
    // A recorded length beyond the data leaves the whole table untouched.
    if (recorded > size) return;
    // Every read stays inside the recorded length, so a lying name length cannot reach past it.
    const size_t end = recorded;
    size_t at = 8;
    for (VXHiScore& entry : g_hiScores) {
        if (end < at + 4) return;
        const int32_t length = ReadS32(data + at);
        if (length < 0 || length > kHighScoreNameMax) return;
        const size_t n = static_cast<size_t>(length);
        // An entry spans its length field, name, padding and score; a 3-byte name takes 4 + 3 + 1
        // + 4 = 12 bytes.
        const size_t next = at + 4 + n + Padding(n) + 4;
        if (next > end) return;
        // A zero length reads back as no name, so an empty name that was written also comes back
        // as none.
        entry.name = n == 0 ? std::nullopt
                            : std::optional<std::string>(std::string(reinterpret_cast<const char*>(data + at + 4), n));
        entry.score = ReadS32(data + next - 4);
        at = next;
    }
}

std::vector<uint8_t> HighScore_Bytes()
{
    std::vector<uint8_t> out(kTag, kTag + 4);
    // A placeholder for the total length, filled in once every entry has been appended.
    PutU32(out, 0);
    for (const VXHiScore& entry : g_hiScores) {
        // A longer name would not read back; the file keeps its first 256 bytes.
        const size_t n = entry.name ? std::min(entry.name->size(), static_cast<size_t>(kHighScoreNameMax)) : 0;
        PutU32(out, static_cast<uint32_t>(n));
        if (n > 0) out.insert(out.end(), entry.name->begin(), entry.name->begin() + static_cast<std::ptrdiff_t>(n));
        out.insert(out.end(), Padding(n), kPadding);
        PutU32(out, static_cast<uint32_t>(entry.score));
    }
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return out;
}

void HighScore_InitLoad()
{
    int length = 0;
    if (LoadSave::SaveFileExists(kFileName)) {
        if (uint8_t* data = LoadSave::ReadSaveFile(kFileName, &length)) {
            HighScore_Read(data, static_cast<size_t>(length));
            MemoryManager::Free(data);
        }
    }
    // Cleared even when no file was read, so a freshly loaded table is not written back unchanged.
    g_changed = false;
}

void INITIALIZE_Score()
{
    HighScore_Clear();
}

void FINALIZE_Score()
{
    if (!g_changed) return;
    const std::vector<uint8_t> bytes = HighScore_Bytes();
    LoadSave::WriteFile(kFileName, bytes.data(), static_cast<int>(bytes.size()));
    g_changed = false;
}
