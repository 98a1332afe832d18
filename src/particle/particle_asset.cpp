/*
 * Loads particle emitter templates from a PSEM chunk and particle system assets from a PSYS chunk
 * of the data file, and turns stored assets into live particle systems. Each loader checks every
 * record first (offsets, names, counts and indices) and only then replaces the global lists, so a
 * chunk that fails leaves the earlier state in place. The chunks may load in either order: PSYS
 * checks its emitter indices against g_PSEmitters once emitters have loaded, and PSEM checks
 * assets already loaded through AssetsFitTemplates. MakeInstance copies an asset's emitter
 * templates into a new runtime particle system.
 */
#include "particle/particle_asset.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "datafile/wad_span.h"
#include "particle/particle_layers.h"

// Emitter templates; each parttype indexes parttypes, and each name points into g_PSEmitterNames.
std::vector<RParticleEmitter> g_PSEmitters;
std::vector<CParticleSystem*> CParticleSystem::instances;

namespace {

// Stable storage for the emitter templates' names (the live emitters borrow them).
std::deque<std::string> g_PSEmitterNames;

// The fixed part of a PSYS record: five 32-bit words for the name offset, x, y, draw order and
// emitter count, with the emitter indices right after.
constexpr uint32_t kPsysHeader = 20;

// The offsets list after the chunk's leading word; false with a load error when it does not fit.
bool RecordOffsets(const uint8_t* data, uint32_t size, const char* tag, const char* items, uint32_t& count)
{
    if (size < 4) {
        LoadError("%s chunk holds %u bytes, less than its leading word", tag, size);
        return false;
    }
    return DataFile_CountedList(data + 4, size - 4, tag, items, count);
}

// The record at the offset of slot i, when `bytes` of it lie inside the chunk.
const uint8_t* RecordAt(const uint8_t* data, uint32_t size, uint32_t i, uint64_t bytes, const char* tag)
{
    const WadSpan wad = Wad();
    const uint64_t start = wad.OffsetOf(data), end = start + size;
    // Slot i's offset word sits at byte 8 + 4*i, after the leading word and the list's count;
    // offsets count from the start of the data file, not from the chunk.
    const uint32_t offset = WadU32(data + 8 + 4 * static_cast<size_t>(i));
    // A chunk at file offset 1000 with 200 bytes and a record at 1190 needing 20 bytes has only 10
    // left, so it fails; offset is tested against end before the subtraction, so the subtraction
    // cannot wrap.
    if (offset < start || offset > end || end - offset < bytes) {
        LoadError("%s chunk: record %u (offset %u) lies outside the chunk", tag, i, offset);
        return nullptr;
    }
    return wad.base + offset;
}

// A name offset: 0 for none, else a text inside the file. False with a load error otherwise.
bool NameAt(uint32_t offset, const char* tag, uint32_t i, const char*& out)
{
    out = nullptr;
    if (offset == 0) return true;
    out = Wad().Text(offset);
    if (out == nullptr) LoadError("%s chunk: the name of record %u lies outside the data file", tag, i);
    return out != nullptr;
}

// The type indices that the next n creations will give, lowest free slot first.
std::vector<int> NextTypeSlots(uint32_t n)
{
    // With parttypes [A, null, B, null] and n = 3, for example, the slots are 1, 3 and 4; the
    // emitter loader counts on ParticleType_Create handing out indices in this order.
    std::vector<int> slots;
    for (size_t k = 0; k < parttypes.size() && slots.size() < n; ++k)
        if (parttypes[k] == nullptr) slots.push_back(static_cast<int>(k));
    for (int k = static_cast<int>(parttypes.size()); slots.size() < n; ++k) slots.push_back(k);
    return slots;
}

bool TypeMade(const std::vector<int>& made, int32_t type)
{
    return std::find(made.begin(), made.end(), type) != made.end();
}

// Every asset's emitter indices name a template.
bool AssetsFitTemplates(size_t templates)
{
    // Checks assets loaded earlier against the new template count.
    for (const CParticleSystem* asset : CParticleSystem::instances)
        for (int32_t e : asset->m_emitters)
            if (e < 0 || static_cast<size_t>(e) >= templates) {
                LoadError("PSYS chunk: particle system %d lists emitter %d, but PSEM holds %zu", asset->m_index, e, templates);
                return false;
            }
    return true;
}

// Whether PSEM has loaded; until it has, PSYS only checks that emitter indices are non-negative.
bool g_EmittersLoaded = false;

// Creates a particle type from the record and returns its index; colours use colour mode 2 with
// three colours, each alpha taken from the colour's top byte.
int MakeType(const VXParticleEmitterRecord& r)
{
    const int t = ParticleType_Create();
    RParticleType& p = *parttypes[static_cast<size_t>(t)];
    p.sprite = r.sprite;
    p.subimage = static_cast<int32_t>(r.frame);
    p.animate = r.animate != 0;
    p.stretch = r.stretch != 0;
    p.random = r.random != 0;
    p.shape = r.partshape;
    p.size_min = r.size[0];
    p.size_max = r.size[1];
    p.size_incr = r.size[2];
    p.size_wiggle = r.size[3];
    p.xscale = r.xscale;
    p.yscale = r.yscale;
    p.life_min = static_cast<int32_t>(r.life_min);
    p.life_max = static_cast<int32_t>(r.life_max);
    p.death_type = r.death_type;
    p.death_number = r.death_number;
    p.step_type = r.step_type;
    p.step_number = r.step_number;
    p.speed_min = r.speed[0];
    p.speed_max = r.speed[1];
    p.speed_incr = r.speed[2];
    p.speed_wiggle = r.speed[3];
    p.dir_min = r.dir[0];
    p.dir_max = r.dir[1];
    p.dir_incr = r.dir[2];
    p.dir_wiggle = r.dir[3];
    p.grav_amount = r.grav_amount;
    p.grav_dir = r.grav_dir;
    p.ang_min = r.ang[0];
    p.ang_max = r.ang[1];
    p.ang_incr = r.ang[2];
    p.ang_wiggle = r.ang[3];
    p.ang_relative = r.ang_relative != 0;
    p.colmode = 2;
    for (int k = 0; k < 3; ++k) p.colpar[k] = r.colour[k];
    // A colour of 0x80FFFFFF, for example, gives an alpha of 128/255, about 0.5.
    p.alpha1 = static_cast<float>(r.colour[0] >> 24) / 255.0f;
    p.alpha2 = static_cast<float>(r.colour[1] >> 24) / 255.0f;
    p.alpha3 = static_cast<float>(r.colour[2] >> 24) / 255.0f;
    p.additive = r.additive != 0;
    return t;
}

// A float field as an int32 for truncation: NaN and values outside the integers are damage.
bool Truncatable(float v)
{
    // 2147483648.0f is the first float past the int32 range and is rejected; -2147483648.0f is
    // exactly the minimum and is allowed.
    return v == v && v >= -2147483648.0f && v < 2147483648.0f;
}

}  // namespace

bool ParticleSystem_Emitters_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    uint32_t count = 0;
    if (!RecordOffsets(data, size, "PSEM", "emitters", count)) return false;
    std::vector<VXParticleEmitterRecord> records(count);
    std::vector<const char*> names(count);
    // Computed before any type is created, so it lists the indices this chunk's types will get,
    // and spawn links can be checked against them.
    const std::vector<int> made = NextTypeSlots(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = RecordAt(data, size, i, sizeof(VXParticleEmitterRecord), "PSEM");
        if (at == nullptr) return false;
        VXParticleEmitterRecord& r = records[i];
        std::memcpy(&r, at, sizeof r);
        if (!NameAt(r.name, "PSEM", i, names[i])) return false;
        if (!Truncatable(r.life_min) || !Truncatable(r.life_max) || !Truncatable(r.frame)) {
            LoadError("PSEM chunk: emitter %u's life or start frame is not a number of steps", i);
            return false;
        }
        // A death or step type is checked only when its count is non-zero.
        if ((r.death_number != 0 && !TypeMade(made, r.death_type)) || (r.step_number != 0 && !TypeMade(made, r.step_type))) {
            LoadError("PSEM chunk: emitter %u spawns particle type %d or %d, which the chunk does not make", i,
                      r.death_type, r.step_type);
            return false;
        }
    }
    if (!AssetsFitTemplates(count)) return false;
    // Nothing can fail past this point, so the globals are replaced only after a chunk that is
    // valid throughout.
    g_PSEmitters.clear();
    g_PSEmitterNames.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const VXParticleEmitterRecord& r = records[i];
        RParticleEmitter e;
        if (names[i] != nullptr) e.name = g_PSEmitterNames.emplace_back(names[i]).c_str();
        e.enabled = r.enabled != 0;
        e.mode = r.mode;
        e.number = r.number;
        e.distribution = r.distribution;
        e.shape = r.shape;
        // The record holds the region's centre and size; the emitter keeps the region's edges.
        e.xmin = r.x - r.width / 2;
        e.xmax = r.x + r.width / 2;
        e.ymin = r.y - r.height / 2;
        e.ymax = r.y + r.height / 2;
        // Types are created in record order, so record i's type gets made[i].
        e.parttype = MakeType(r);
        g_PSEmitters.push_back(std::move(e));
    }
    g_EmittersLoaded = true;
    return true;
}

bool ParticleSystems_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    uint32_t count = 0;
    if (!RecordOffsets(data, size, "PSYS", "particle systems", count)) return false;
    struct Read {
        const char* name;
        int32_t x, y, order;
        std::vector<int32_t> emitters;
    };
    std::vector<Read> reads(count);
    const WadSpan wad = Wad();
    // File offset of the chunk's end, used to bound each record's emitter list.
    const uint64_t end = wad.OffsetOf(data) + size;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = RecordAt(data, size, i, kPsysHeader, "PSYS");
        if (at == nullptr) return false;
        Read& r = reads[i];
        if (!NameAt(WadU32(at), "PSYS", i, r.name)) return false;
        r.x = WadS32(at + 4);
        r.y = WadS32(at + 8);
        r.order = WadS32(at + 12);
        const int32_t m = WadS32(at + 16);
        // With 12 bytes left after the header, m = 4 needs 16 bytes and fails; the product is
        // taken in 64 bits, so a large m cannot wrap.
        if (m < 0 || static_cast<uint64_t>(m) * 4 > end - wad.OffsetOf(at + kPsysHeader)) {
            LoadError("PSYS chunk: particle system %u lists %d emitters, past the end of the chunk", i, m);
            return false;
        }
        for (int32_t k = 0; k < m; ++k) {
            const int32_t e = WadS32(at + kPsysHeader + 4 * static_cast<size_t>(k));
            // Before PSEM has loaded, the upper bound is left to AssetsFitTemplates.
            if (e < 0 || (g_EmittersLoaded && static_cast<size_t>(e) >= g_PSEmitters.size())) {
                LoadError("PSYS chunk: particle system %u lists emitter %d, but PSEM holds %zu", i, e, g_PSEmitters.size());
                return false;
            }
            r.emitters.push_back(e);
        }
    }
    CParticleSystem::FreeAll();
    // Assets are created in record order, so each asset's m_index is its record number.
    for (Read& r : reads) CParticleSystem::CreateFromWAD(r.name, r.x, r.y, r.order, std::move(r.emitters));
    return true;
}

void ParticleAssets_Init()
{
    ParticleAssets_Free();
}

void ParticleAssets_Free()
{
    CParticleSystem::FreeAll();
    g_PSEmitters.clear();
    g_PSEmitterNames.clear();
    g_EmittersLoaded = false;
}

CParticleSystem* CParticleSystem::Get(int index)
{
    // Out-of-range indices give nullptr.
    if (index < 0 || index >= Count()) return nullptr;
    return instances[static_cast<size_t>(index)];
}

void CParticleSystem::FreeAll()
{
    for (CParticleSystem* a : instances) delete a;
    instances.clear();
}

void CParticleSystem::CreateFromWAD(const char* name, int32_t xorigin, int32_t yorigin, int32_t drawOrder,
                                    std::vector<int32_t> emitters)
{
    auto* a = new CParticleSystem();
    // m_hasName tells a missing name apart from an empty one.
    a->m_hasName = name != nullptr;
    if (name != nullptr) a->m_name = name;
    a->m_originX = xorigin;
    a->m_originY = yorigin;
    a->m_drawOrder = drawOrder;
    // Count() taken before the push is the new asset's position in instances.
    a->m_index = Count();
    a->m_emitters = std::move(emitters);
    instances.push_back(a);
}

// Builds a runtime particle system for this asset, either on the layer or for the element, and
// returns its index, or -1 on failure.
int CParticleSystem::MakeInstance(int layerId, bool persistent, CLayerParticleElement* element)
{
    const int ps = element != nullptr ? ParticleSystem_CreateForElement(-1, persistent, element)
                                      : ParticleSystem_Create(layerId, persistent);
    if (ps == -1) return -1;
    // A draw order of 0 sets oldtonew.
    partsystems[static_cast<size_t>(ps)]->oldtonew = m_drawOrder == 0;
    // Walks the emitter list from the end, so the last listed template is created first.
    for (auto it = m_emitters.rbegin(); it != m_emitters.rend(); ++it) {
        // Templates are checked against the assets at load; a game without "PSEM" has none.
        if (*it < 0 || static_cast<size_t>(*it) >= g_PSEmitters.size()) continue;
        const RParticleEmitter& t = g_PSEmitters[static_cast<size_t>(*it)];
        const int e = ParticleSystem_Emitter_Create(ps);
        RParticleEmitter& em = *partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)];
        // The name is borrowed from g_PSEmitterNames and stays valid until the templates are
        // reloaded or freed.
        em.name = t.name;
        em.enabled = t.enabled;
        em.mode = t.mode;
        em.number = t.number;
        em.distribution = t.distribution;
        em.shape = t.shape;
        em.xmin = t.xmin;
        em.xmax = t.xmax;
        em.ymin = t.ymin;
        em.ymax = t.ymax;
        em.parttype = t.parttype;
        // Enabled templates with a non-zero mode call ParticleSystem_Emitter_Burst with their type
        // and number when the instance is made.
        if (t.enabled && t.mode != 0) ParticleSystem_Emitter_Burst(ps, e, t.parttype, t.number);
    }
    return ps;
}
