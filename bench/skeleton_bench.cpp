// 100 instances of a skeleton of 30 bones and 40 slots (20 regions, 20 meshes of 25 vertices and
// 32 triangles) posed and drawn every frame. us_per_skeleton is the main thread's time per
// skeleton (posing, world vertices, batch writes and flushes; the driver's glDrawArrays left
// out); triangles_per_ms is the triangles sent per millisecond of that time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "skeleton_writer.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"

namespace {

// A kGrid x kGrid mesh has 25 vertices and 4 x 4 cells of two triangles, which gives 32 triangles.
constexpr int kBones = 30, kSlots = 40, kInstances = 100, kGrid = 5;

std::string SkeletonJson()
{
    std::string j = R"({"bones": [{"name": "b0"})";
    // Bone b hangs from bone (b - 1) / 2, a binary tree, each bone 6 along its parent with a
    // rotation in -20..19; bone 3, for example, has parent 1 and rotation 21 - 20 = 1.
    for (int b = 1; b < kBones; ++b)
        j += ",{\"name\": \"b" + std::to_string(b) + "\", \"parent\": \"b" + std::to_string((b - 1) / 2) +
             "\", \"x\": 6, \"rotation\": " + std::to_string(b * 7 % 40 - 20) + "}";
    j += R"(], "slots": [)";
    for (int s = 0; s < kSlots; ++s)
        j += std::string(s ? "," : "") + "{\"name\": \"s" + std::to_string(s) + "\", \"bone\": \"b" +
             std::to_string(s % kBones) + "\", \"attachment\": \"a\"}";
    j += R"(], "skins": [{"name": "default", "attachments": {)";
    std::string mesh = R"({"type": "mesh", "path": "r", "vertices": [)";
    std::string uvs, tris;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const bool first = x == 0 && y == 0;
            // Vertices lie 3 units apart, a 12 x 12 mesh, and the uvs x / 4.0 and y / 4.0 span
            // 0..1 over the 16 x 16 region.
            mesh += (first ? "" : ",") + std::to_string(x * 3) + "," + std::to_string(y * 3);
            uvs += (first ? "" : ",") + std::to_string(x / 4.0) + "," + std::to_string(y / 4.0);
        }
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // Cell i gives triangles (i, i+1, i+5) and (i+1, i+6, i+5); cell 0 gives 0,1,5 and
            // 1,6,5.
            const int i = y * kGrid + x;
            tris += (tris.empty() ? "" : ",") + std::to_string(i) + "," + std::to_string(i + 1) + "," +
                    std::to_string(i + kGrid) + "," + std::to_string(i + 1) + "," + std::to_string(i + kGrid + 1) +
                    "," + std::to_string(i + kGrid);
        }
    mesh += "], \"uvs\": [" + uvs + "], \"triangles\": [" + tris + "]}";
    // Odd slots get the mesh and even slots a 10 x 10 region: 20 of each.
    for (int s = 0; s < kSlots; ++s)
        j += std::string(s ? "," : "") + "\"s" + std::to_string(s) + "\": {\"a\": " +
             (s % 2 ? mesh : std::string(R"({"path": "r", "width": 10, "height": 10})")) + "}";
    j += R"(}}], "animations": {"sway": {"bones": {)";
    // Every bone turns from 0 to 30 degrees and back over 2 seconds.
    for (int b = 0; b < kBones; ++b)
        j += std::string(b ? "," : "") + "\"b" + std::to_string(b) +
             R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 30}, {"time": 2, "angle": 0}]})";
    j += "}}}}";
    return j;
}

void BM_SkeletonFrame(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string json = SkeletonJson();
    // One 16 x 16 page holding a single region r, the path that both the region and the mesh
    // attachments name.
    const std::string atlas = "page inline 16 16\nregion r 0 0 16 16 0 0 0 0 0\n";
    vxdf::SkeletonTexture texture{16, 16, std::vector<uint8_t>(16 * 16 * 4, 200), 0};
    const std::vector<uint8_t> block = vxdf::WriteSkeletonBlock(1, json, atlas, {texture});
    CSkeletonSprite sprite(block.data() + 28, static_cast<uint32_t>(json.size()), static_cast<uint32_t>(atlas.size()),
                           static_cast<uint32_t>(texture.bytes.size()), 16, 16);
    if (!sprite.HasData()) {
        // When the JSON was parsed but rejected, its error text is the skip reason.
        state.SkipWithError(sprite.m_pJson != nullptr ? sprite.m_pJson->error.c_str() : "no skeleton");
        return;
    }
    // Spine's y axis is set to point down, matching screen coordinates.
    spBone_setYDown(1);
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    for (int i = 0; i < kInstances; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(&sprite));
    float frame = 0;
    auto draw = [&] {
        // The time moves one step per frame, and each instance is offset by its index, so the 100
        // skeletons are in different poses.
        frame += 1;
        for (int i = 0; i < kInstances; ++i) {
            CSkeletonInstance& si = *instances[static_cast<size_t>(i)];
            // A 10 x 10 grid 24 apart: instance 37 is at (20 + 7 * 24, 20 + 3 * 24) = (188, 92).
            const float x = static_cast<float>(20 + (i % 10) * 24), y = static_cast<float>(20 + (i / 10) * 24);
            si.SetAnimationTransform(frame + static_cast<float>(i), x, y, 1, 1, 0, nullptr, nullptr);
            sprite.DrawSkeleton(si.m_pSpineSkeleton, 0xFFFFFF, 1, 0, x, y);
        }
    };
    const benchgl::FrameTimes t = benchgl::TimeFrames(state, draw);
    const double frames = static_cast<double>(state.iterations());
    const double mainSeconds = t.frameSeconds - t.driverSeconds;
    // Each instance sends 20 regions x 2 triangles + 20 meshes x 32 = 680 triangles, 68 000 a
    // frame.
    const double perFrameTriangles = static_cast<double>(kSlots / 2 * 2 + kSlots / 2 * 32) * kInstances;
    state.counters["us_per_skeleton"] = mainSeconds * 1e6 / (frames * kInstances);
    state.counters["triangles_per_ms"] = perFrameTriangles * frames / (mainSeconds * 1e3);
    state.counters["draws_per_frame"] = t.drawsPerFrame;
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

}  // namespace
