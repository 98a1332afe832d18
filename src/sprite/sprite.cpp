/*
 * Reads a sprite from its data-file record and keeps its frame bookkeeping and teardown.
 * LoadFromChunk first clears the sprite, then reads the record through RecordReader, which bounds
 * every read by the end of the file and reports each failure with the sprite's name. The header
 * words set the size, box, flags, origin and frame count. A frame count of -1 switches to the
 * extended form, which adds a version and a kind and, under g_isOstrel, playback speed, sequence
 * and nine-slice offsets. The kind then selects bitmap entries and masks, vector data, or a
 * skeleton block. Clear releases what the sprite owns and restores the empty-sprite defaults.
 */
#include "sprite/sprite.h"
#include "sprite/skeleton/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/memory_manager.h"
#include "sprite/vector_sprite.h"
#include "sprite/nine_slice.h"
#include "value/gc_collect.h"

namespace {
// The sequence hooks stay null until Sprite_SetSequenceHooks runs. While they are null, a record's
// sequence offset is still bounds-checked, but no sequence is loaded and Clear releases none.
SpriteSequenceLoader g_loadSequence = nullptr;
SpriteSequenceReleaser g_releaseSequence = nullptr;
SpriteSequenceOrigin g_sequenceOrigin = nullptr;
}  // namespace

void Sprite_SetSequenceHooks(SpriteSequenceLoader load, SpriteSequenceReleaser release, SpriteSequenceOrigin origin)
{
    g_loadSequence = load;
    g_releaseSequence = release;
    g_sequenceOrigin = origin;
}

bool CSprite::ms_ignoreCull = false;

CSprite::CSprite()
{
    // The member initializers have already run, so Clear starts from null pointers and zero counts
    // and then sets the empty-sprite defaults.
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

// Local entries are owned one by one: each of the first m_numLocalTPE entries is freed, then the
// array. An array built by the loader holds pointers into the data file, so only the array itself
// is freed. When both flags are set, nulling m_ppTPE first makes the second free act on null.
void CSprite::FreeLocalTPE()
{
    if (m_localTPE && m_ppTPE != nullptr) {
        for (int i = 0; i < m_numLocalTPE; ++i) MemoryManager::Free(m_ppTPE[i]);
        MemoryManager::Free(m_ppTPE);
        m_ppTPE = nullptr;
    }
    m_localTPE = false;
    if (m_ownsTPEArray) MemoryManager::Free(m_ppTPE);
    m_ownsTPEArray = false;
}

void CSprite::FreeTexture()
{
    for (int i = 0; i < m_numTextures; ++i) {
        if (m_pTextures[i] >= 0) GR_Texture_Free(m_pTextures[i]);
        m_pTextures[i] = -1;
    }
}

void CSprite::Clear()
{
    delete m_pSkeletonSprite;
    m_pSkeletonSprite = nullptr;
    ClearSWFData();
    m_numSWFTPE = 0;
    FreeLocalTPE();
    // Only an installed releaser frees the sequence; without one the pointer is simply dropped.
    if (m_sequence != nullptr && g_releaseSequence != nullptr) g_releaseSequence(m_sequence);
    m_sequence = nullptr;
    if (m_pProxy != nullptr) m_pProxy->Detach();
    m_pProxy = nullptr;
    // With the collector on it frees the settings once nothing else holds them.
    if (!g_fGarbageCollection) delete m_pNineSlice;
    m_pNineSlice = nullptr;
    FreeTexture();
    MemoryManager::Free(m_pTextures);
    m_pTextures = nullptr;
    m_numTextures = 0;
    // FreeLocalTPE leaves m_ppTPE in place when neither ownership flag is set, so it is nulled
    // here.
    m_ppTPE = nullptr;
    m_numb = 0;
    for (float& v : m_bbox) v = 0.0f;
    m_width = m_height = 1;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxmode = 0;
    m_colcheck = SPRITE_COLLISION_PRECISE;
    m_xorigin = m_yorigin = 0;
    // Masks stored in the data file are read in place, so dropping m_pMaskBase is all they need.
    FreeMask();
    FreeBitmapData();
    m_pMasks = nullptr;
    m_numMasks = 0;
    m_pMaskBase = nullptr;
    m_maskCount = 0;
    m_pName = nullptr;
    m_index = 0;
    m_kind = SPRITE_KIND_BITMAP;
}

void CSprite::ComputeCullRadius()
{
    // The squares are taken in doubles and the radius clamped: a damaged size or origin near the
    // 32-bit limits must neither overflow nor convert out of range.
    double radius = 0.0;
    // Each corner's distance from the origin is checked, and the largest is rounded up. For a 32 x
    // 32 sprite with its origin at (16, 16), every corner is sqrt(512) = 22.6 away, giving 23.
    // With the origin at (0, 0), the far corner is sqrt(2048) = 45.25 away, giving 46.
    for (const int64_t dx : {int64_t{m_xorigin}, int64_t{m_width} - m_xorigin})
        for (const int64_t dy : {int64_t{m_yorigin}, int64_t{m_height} - m_yorigin}) {
            const auto squared = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            radius = std::max(radius, static_cast<double>(std::ceil(std::sqrt(squared))));
        }
    m_cullRadius = static_cast<int>(std::min(radius, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int CSprite::WrapOutside(int frame) const
{
    if (m_numb <= 0) return 0;
    // The remainder takes the sign of frame, so negative results are shifted up. With 4 frames, -1
    // gives -1 and then 3, and -6 gives -2 and then 2.
    int f = frame % m_numb;
    return f < 0 ? f + m_numb : f;
}

intptr_t CSprite::GetTexture(int frame) const
{
    // Only a bitmap sprite has an entry per frame: a skeleton's few entries are its atlas pages,
    // against a frame count of 2147483647.
    if (m_kind == SPRITE_KIND_VECTOR || m_kind == SPRITE_KIND_SKELETON || m_numb <= 0) return -1;
    const int f = WrapFrame(frame);
    // Page entries take precedence over texture ids. Texture ids are used only when there are no
    // entries, and a frame beyond the ids gives -1.
    if (m_ppTPE != nullptr) return reinterpret_cast<intptr_t>(m_ppTPE[f]);
    if (m_pTextures != nullptr && f < m_numTextures) return m_pTextures[f];
    return -1;
}

float fwrap(float value, float divisor)
{
    // A zero, negative or NaN divisor leaves the value unchanged.
    if (!(divisor > 0.0f)) return value;
    // A NaN index takes the first frame rather than poisoning every later computation.
    if (std::isnan(value)) return 0.0f;
    if (value >= 0.0f && value < divisor) return value;
    // For example, fwrap(-0.5, 4) gives fmod -0.5, then 3.5 after adding 4, and finally 3.5.
    // fwrap(9.5, 4) gives 1.5, then 5.5, and finally 1.5.
    const float r = std::fmod(std::fmod(value, divisor) + divisor, divisor);
    // Rounding can land exactly on the divisor for tiny negative values.
    return r < divisor ? r : 0.0f;
}

namespace {

// Sequential reads of one record, bounded by the end of the data file; every failure names the
// sprite and what was being read.
class RecordReader {
public:
    // The inner reader is limited to the bytes between the record and the end of the file, so no
    // read can go past the file.
    RecordReader(const WadSpan& wad, uint8_t* record)
        : m_wad(wad), m_reader(record, wad.length - static_cast<size_t>(wad.OffsetOf(record)))
    {
    }
    bool S32(int32_t& out, const char* what)
    {
        if (m_reader.S32(out)) return true;
        return Fail("its %s runs past the end of the data file", what);
    }
    bool U32(uint32_t& out, const char* what)
    {
        if (m_reader.U32(out)) return true;
        return Fail("its %s runs past the end of the data file", what);
    }
    bool Skip(uint64_t n, const char* what)
    {
        if (m_reader.Skip(n)) return true;
        return Fail("its %s run past the end of the data file", what);
    }
    // A count of page-entry offsets followed by the offsets, each 0 or an entry inside the file.
    bool Entries(int32_t count, VXTPageEntry**& out)
    {
        out = nullptr;
        if (count < 0) return Fail("it has a negative frame count (%d)", count);
        // The count is checked against the remaining bytes before any allocation, so a damaged
        // count fails without a huge request. Multiplying in 64 bits cannot overflow for a 32-bit
        // count.
        if (static_cast<uint64_t>(count) * 4 > m_reader.Remaining())
            return Fail("its %d frames run past the end of the data file", count);
        if (count == 0) return true;
        auto** entries = static_cast<VXTPageEntry**>(
            MemoryManager::Alloc(sizeof(VXTPageEntry*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < count; ++i) {
            uint32_t offset = 0;
            // The result is not checked because the remaining length was already confirmed for the
            // whole count.
            m_reader.U32(offset);
            // An offset of 0 gives that frame no entry; this loop does not write its slot.
            if (offset == 0) continue;
            uint8_t* entry = m_wad.At(offset, sizeof(VXTPageEntry));
            if (entry == nullptr) {
                MemoryManager::Free(entries);
                return Fail("frame %d's texture-page entry (offset %u) lies outside the data file", i, offset);
            }
            // Entries are read in place as 16-bit fields.
            if ((offset & 1) != 0) {
                MemoryManager::Free(entries);
                return Fail("frame %d's texture-page entry (offset %u) is not 2-byte aligned", i, offset);
            }
            entries[i] = reinterpret_cast<VXTPageEntry*>(entry);
        }
        out = entries;
        return true;
    }
    // A record the offset points at must lie whole inside the file.
    bool Refers(uint32_t offset, uint64_t size, const char* what)
    {
        // An offset of 0 means there is no such record, so it passes.
        if (offset == 0 || m_wad.Contains(offset, size)) return true;
        return Fail("its %s (offset %u) lies outside the data file", what, offset);
    }
    uint8_t* Position() const { return const_cast<uint8_t*>(m_reader.Position()); }
    size_t Remaining() const { return m_reader.Remaining(); }

    void Name(const char* name) { m_name = name; }
    // Fail always returns false so callers can write `return r.Fail(...)`. The detail text is cut
    // to 255 characters.
    template <typename... A> bool Fail(const char* format, A... args)
    {
        char text[256];
        std::snprintf(text, sizeof text, format, args...);
        LoadError("sprite %s is damaged: %s", m_name, text);
        return false;
    }

private:
    const WadSpan& m_wad;
    WadReader m_reader;
    const char* m_name = "?";
};

// kExtendedForm is the frame-count word that marks the extended layout. kMaxSide is the largest
// signed 16-bit side. kNineSliceWords is the number of 32-bit words in a nine-slice record.
constexpr int32_t kExtendedForm = -1;
constexpr int32_t kMaxSide = 32767;
constexpr uint64_t kNineSliceWords = 10;

}  // namespace

bool CSprite::LoadFromChunk(uint8_t* record, uint8_t* /*chunkBase*/)
{
    Clear();
    const WadSpan wad = Wad();
    RecordReader r(wad, record);
    uint32_t nameRef = 0;
    if (!r.U32(nameRef, "name")) return false;
    const char* name = wad.Text(nameRef);
    r.Name(name != nullptr ? name : "?");
    // Fourteen signed words are read in order; kWords names each one for the failure message.
    int32_t w[14] = {};
    static const char* const kWords[] = {"width", "height", "bounding box", "bounding box", "bounding box",
                                         "bounding box", "flags", "flags", "flags", "bounding-box mode",
                                         "collision kind", "origin", "origin", "frame count"};
    for (int i = 0; i < 14; ++i)
        if (!r.S32(w[i], kWords[i])) return false;
    m_width = w[0];
    m_height = w[1];
    // Stored left, right, bottom, top.
    m_bbox[0] = static_cast<float>(w[2]);
    m_bbox[2] = static_cast<float>(w[3]);
    m_bbox[3] = static_cast<float>(w[4]);
    m_bbox[1] = static_cast<float>(w[5]);
    m_transparent = w[6] != 0;
    m_smooth = w[7] != 0;
    m_preload = w[8] != 0;
    m_bboxmode = w[9];
    m_colcheck = w[10];
    m_xorigin = w[11];
    m_yorigin = w[12];
    m_numb = w[13];
    m_fromDataFile = true;
    // Frames are texture-page entries, whose sizes are 16-bit: a larger image, or a box far outside
    // any image, is damage, and would have every pixel test over it sample without end.
    if (m_width < 0 || m_height < 0 || m_width > kMaxSide || m_height > kMaxSide)
        return r.Fail("its size (%d x %d) is not one a texture page can hold", m_width, m_height);
    // Each box edge must lie between -32767 and 65534.
    for (int i = 2; i < 6; ++i)
        if (w[i] < -kMaxSide || w[i] > 2 * kMaxSide)
            return r.Fail("its bounding box (%d, %d, %d, %d) lies far outside its image", w[2], w[5], w[3], w[4]);

    const bool extended = w[13] == kExtendedForm;
    int32_t kind = SPRITE_KIND_BITMAP;
    if (!extended) {
        // In the plain form under g_isOstrel, a zero frame count is followed by a second
        // frame-count word that replaces it.
        if (g_isOstrel && m_numb == 0 && !r.S32(m_numb, "frame count")) return false;
    } else {
        int32_t version = 0;
        if (!r.S32(version, "version") || !r.S32(kind, "kind")) return false;
        m_numb = 0;
        if (g_isOstrel) {
            uint32_t speed = 0;
            if (!r.U32(speed, "playback speed") || !r.S32(m_playbackspeedtype, "playback speed type")) return false;
            // The speed is read as a raw 32-bit word and copied into the float, which keeps its
            // bit pattern without type punning.
            std::memcpy(&m_playbackspeed, &speed, sizeof speed);
            uint32_t sequence = 0, nineSlice = 0;
            if (version >= 2 && !r.U32(sequence, "sequence offset")) return false;
            if (version >= 3 && !r.U32(nineSlice, "nine-slice offset")) return false;
            // Both offsets are checked before use: 8 bytes for the sequence and 40 bytes for the
            // nine-slice record. Because the check passed, wad.At below finds the record.
            if (!r.Refers(sequence, 8, "sequence") || !r.Refers(nineSlice, 4 * kNineSliceWords, "nine-slice record"))
                return false;
            if (nineSlice != 0) {
                int32_t words[kNineSliceWords];
                std::memcpy(words, wad.At(nineSlice, 4 * kNineSliceWords), sizeof words);
                Sprite_SetNineSliceData(this, NineSlice_FromRecord(words));
            }
            // The offset points 4 bytes before the sequence record.
            if (sequence != 0 && g_loadSequence != nullptr) {
                // A null sequence fails the whole load. The origin hook may then replace the
                // origin read from the header.
                m_sequence = g_loadSequence(sequence + 4, name != nullptr ? name : "?");
                if (m_sequence == nullptr) return false;
                if (g_sequenceOrigin != nullptr) g_sequenceOrigin(m_sequence, &m_xorigin, &m_yorigin);
            }
        }
    }
    m_kind = kind;

    if (kind == SPRITE_KIND_BITMAP) {
        // An extended bitmap record outside g_isOstrel carries no entries or masks.
        if (extended && !g_isOstrel) {
            m_numb = 0;
        } else {
            if (extended && !r.S32(m_numb, "frame count")) return false;
            if (!r.Entries(m_numb, m_ppTPE)) return false;
            // The ownership flag is set only when an array was allocated, that is, for a positive
            // count.
            m_ownsTPEArray = m_ppTPE != nullptr;
        }
        if (!extended || g_isOstrel) {
            int32_t masks = 0;
            if (!r.S32(masks, "mask count")) return false;
            if (masks < 0) return r.Fail("it has a negative mask count (%d)", masks);
            if (masks > 0) {
                // Each mask is (width + 7) >> 3 bytes per row times height rows, computed in 64
                // bits. For example, 3 masks of a 20 x 10 sprite take 3 * 10 * 3 = 90 bytes. The
                // masks stay in the file at m_pMaskBase and count as separate only when there is
                // one per frame.
                const uint64_t bytes = static_cast<uint64_t>((static_cast<uint64_t>(m_width) + 7) >> 3) *
                                       static_cast<uint64_t>(m_height) * static_cast<uint64_t>(masks);
                if (bytes > r.Remaining()) return r.Fail("its %d masks run past the end of the data file", masks);
                m_pMaskBase = r.Position();
                m_sepMasks = masks == m_numb;
            } else {
                m_pMaskBase = nullptr;
            }
            m_maskCount = masks;
        }
        // Only bitmap sprites get their cull radius here.
        ComputeCullRadius();
    } else if (kind == SPRITE_KIND_VECTOR) {
        // The frame count comes from the vector data block after the entries.
        int32_t vectorVersion = 0;
        if (!r.S32(vectorVersion, "vector data version")) return false;
        // From version 8 on, vector data carries its own page entries ahead of the data, and
        // BuildSWFData reads everything that remains of the file.
        if (vectorVersion >= 8) {
            int32_t count = 0;
            if (!r.S32(count, "entry count") || !r.Entries(count, m_ppTPE)) return false;
            m_ownsTPEArray = m_ppTPE != nullptr;
            m_numSWFTPE = count;
        }
        if (!BuildSWFData(r.Position(), r.Remaining(), m_xorigin, m_yorigin))
            return r.Fail("its vector data is damaged: %s", SWF_LastError());
    } else if (kind == SPRITE_KIND_SKELETON) {
        // The atlas pages stay; the skeleton block after them belongs to the skeleton runtime.
        int32_t count = 0;
        if (!r.S32(count, "entry count") || !r.Entries(count, m_ppTPE)) return false;
        m_ownsTPEArray = m_ppTPE != nullptr;
        std::string why;
        // Only a damaged block fails the load. Texts that do not read still return true and leave
        // the sprite without a skeleton.
        if (!SkeletonSprite_LoadBlock(this, r.Position(), r.Remaining(), count, &why)) return r.Fail("%s", why.c_str());
        // The frame count is set only after the entry count has been read, because the skeleton's
        // entries are atlas pages rather than frames.
        m_numb = kSkeletonFrameCount;
    }
    return true;
}
