// The PATH chunk of an otherwise valid data file, from any bytes: the paths load or the file is
// refused with an error, without a crash, leak or over-read; every loaded path answers positions
// along its curve and survives the edits scripts make of a copy (reverse, mirror, flip, rotate,
// scale, shift, append, kind and precision changes).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chunk_frame.h"
#include "fuzz_support.h"
#include "instance/path.h"
#include "runner/data_load.h"
#include "seed_frames.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))


// Same bits, so that NaN answers NaN.
bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

void Positions(const CPath& path)
{
    static const float kAt[] = {-1.0f, 0.0f, 0.001f, 0.25f, 0.5f, 0.75f, 0.999f, 1.0f, 2.0f, NAN};
    for (float t : kAt) {
        float x, y, speed;
        path.GetPosition(t, x, y, speed);
        CHECK(Same(x, path.XPosition(t)) && Same(y, path.YPosition(t)) && Same(speed, path.Speed(t)));
    }
    float x, y, speed;
    path.GetPosition(0.0f, x, y, speed);
    if (path.GetCurveCount() == 0) CHECK(x == 0.0f && y == 0.0f && speed == 100.0f);
    else CHECK(Same(x, path.CurvePoint(0).x) && Same(y, path.CurvePoint(0).y));
    for (int i = -1; i <= path.GetCount(); ++i) (void)path.GetPoint(i);
    float cx, cy;
    path.Center(cx, cy);
}

void Exercise(int index)
{
    CPath* path = Path_Data(index);
    if (path == nullptr) return;
    const int found = Path_Find(Path_Name(index));
    CHECK(found >= 0 && found <= index);
    CHECK(path->GetPrecision() >= 0 && path->GetPrecision() <= 8);
    Positions(*path);

    const int copy = Path_Duplicate(index);
    CPath* edited = Path_Data(copy);
    CHECK(edited != nullptr && edited->GetCount() == path->GetCount());
    edited->Reverse();
    edited->Mirror();
    edited->Flip();
    edited->Rotate(37.0f);
    edited->Scale(2.0f, -0.5f);
    edited->Shift(5.0f, -5.0f);
    Positions(*edited);
    edited->SetKind(1 - path->GetKind());
    edited->SetClosed(!path->GetClosed());
    Positions(*edited);
    edited->Append(path);
    CHECK(edited->GetCount() == 2 * path->GetCount());
    Positions(*edited);
    if (edited->GetCount() > 0) edited->DeletePoint(0);
    CHECK(Path_Delete(copy));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::LoadSetup setup;
    static const fuzzframe::Layout frame = fuzzframe::BuildEmpty(fuzzframe::kPathAreas, fuzzframe::WritePathFrame);
    std::vector<uint8_t> image;
    if (!fuzzframe::Splice(frame, fuzzframe::kPathAreas, {{data, size}}, image)) return 0;
    const auto length = static_cast<uint32_t>(image.size());
    if (GetResolution(image.data(), length) && LoadGameData(image.data(), length))
        // Thousands of slots may name one record: the first few tell as much, at a bearable cost.
        for (int i = 0, n = std::min(Path_Number(), 16); i < n; ++i) Exercise(i);
    Path_Init();
    testsupport::EndPlayedGame();
    return 0;
}
