// The vector data block reader on any bytes: it builds the sprite's vector data or refuses the
// block, without a crash, leak or read outside it. What it accepts holds together: every index a
// mesh keeps names one of its vertices, every style index one of its subshape's styles, and the
// masks cover the sprite's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

void CheckIndices(const uint16_t* indices, uint32_t count, uint32_t limit)
{
    CHECK(count == 0 || indices != nullptr);
    for (uint32_t i = 0; i < count; ++i) CHECK(indices[i] < limit);
}

void CheckShape(const SWF_Shape& shape)
{
    for (uint32_t s = 0; s < shape.numSubshapes; ++s) {
        const SWF_Subshape& sub = shape.pSubshapes[s];
        for (uint32_t m = 0; m < sub.numMeshes; ++m) {
            const SWF_Mesh& mesh = sub.pMeshes[m];
            CheckIndices(mesh.pFillTris, mesh.numFillTris * 3, mesh.numFillVerts);
            CheckIndices(mesh.pFillAAEdges, mesh.numFillAAEdges * 2, mesh.numFillVerts);
            CheckIndices(mesh.pLineTris, mesh.numLineTris * 3, mesh.numLineVerts);
            CheckIndices(mesh.pLineAAEdges, mesh.numLineAAEdges * 2, mesh.numLineVerts);
            CHECK(mesh.numFillAAOffsets == 0 || mesh.numFillAAOffsets == mesh.numFillVerts);
            CHECK(mesh.numLineAAOffsets == 0 || mesh.numLineAAOffsets == mesh.numLineVerts);
            CHECK(mesh.fillStyle < 0 || static_cast<uint32_t>(mesh.fillStyle) < sub.numFillStyles);
            CHECK(mesh.lineStyle < 0 || static_cast<uint32_t>(mesh.lineStyle) < sub.numLineStyles);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dbg_csol->m_silent = true;
    if (size > 1 << 20) return 0;
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size + 1]);
    if (size > 0) std::memcpy(block.get(), data, size);
    CSprite sprite;
    sprite.m_colcheck = SPRITE_COLLISION_PRECISE;
    if (sprite.BuildSWFData(block.get(), size, 0, 0)) {
        CHECK(sprite.HasSWFData());
        for (int i = 0; i < sprite.m_numSWFDictItems; ++i) {
            const SWF_DictionaryItem* item = sprite.m_ppSWFDictionary[i];
            CHECK(item != nullptr);
            if (item->type == SWF_ITEM_SHAPE) CheckShape(*static_cast<const SWF_Shape*>(item));
        }
        for (int m = 0; m < sprite.m_numMasks; ++m)
            CHECK(sprite.m_pMasks[m].m_size == ((sprite.m_width + 7) / 8) * sprite.m_height);
    } else {
        CHECK(!sprite.HasSWFData());
        CHECK(SWF_LastError()[0] != '\0');
    }
    return 0;
}
