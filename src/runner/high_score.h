// The table of the ten best scores, each with a name, kept in "hiscore.dat" in the save area: read
// when the built-ins are registered, written back at shutdown when it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kHighScorePlaces = 10;
// A name is at most this many bytes in the file.
constexpr int32_t kHighScoreNameMax = 256;

struct VXHiScore {
    std::optional<std::string> name;  // none: an entry without a name
    int32_t score = 0;
};

// Place 1 (the best) is index 0.
extern VXHiScore g_hiScores[kHighScorePlaces];

// Every place back to "<nobody>" and 0; the changed flag stays as it was.
void HighScore_Clear();
// Inserts ahead of the first lower score (equal scores keep the older entry ahead) and sets the
// changed flag; nothing when no stored score is lower.
void HighScore_Add(const char* name, int32_t score);
// Place 1 to 10; 0 for any other place.
int32_t HighScore_Value(int place);
// Place 1 to 10; null for an entry without a name and for any other place.
const char* HighScore_Name(int place);
bool HighScore_Changed();

// Reads a file image into the table. A wrong tag or a recorded length past the data reads
// nothing; a name length outside 0..256, or an entry that would run past the recorded length,
// ends the reading with that entry and the rest as they were.
void HighScore_Read(const uint8_t* data, size_t size);
// The file image of the table.
std::vector<uint8_t> HighScore_Bytes();

// Loads "hiscore.dat" from the save area; clears the changed flag.
void HighScore_InitLoad();
void INITIALIZE_Score();
// Writes "hiscore.dat" when the table changed; clears the changed flag.
void FINALIZE_Score();
