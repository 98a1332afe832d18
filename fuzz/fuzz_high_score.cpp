// The "hiscore.dat" reader: no crash or over-read on any bytes, names within the file's limit,
// and a table that survives its own file image unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "runner/high_score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HighScore_Clear();
    // A copy of exactly the input, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    HighScore_Read(bytes.data(), bytes.size());
    VXHiScore read[kHighScorePlaces];
    for (int i = 0; i < kHighScorePlaces; ++i) {
        read[i] = g_hiScores[i];
        CHECK(!read[i].name || read[i].name->size() <= static_cast<size_t>(kHighScoreNameMax));
    }
    const std::vector<uint8_t> image = HighScore_Bytes();
    HighScore_Clear();
    HighScore_Read(image.data(), image.size());
    for (int i = 0; i < kHighScorePlaces; ++i) {
        CHECK(g_hiScores[i].score == read[i].score);
        CHECK(g_hiScores[i].name == read[i].name);
    }
    return 0;
}
