// The room and layer records of the game-state save. Reading trusts no count: each is judged
// against the bytes left, so a damaged save is refused instead of building a room that later
// reads out of bounds. Asset indices are kept as read: scripts can set missing ones too, and
// whoever draws an element looks its asset up.
#include <string>
#include <unordered_set>
#include "buffer/buffer.h"
#include "buffer/save_stream.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/conversions.h"

namespace {

// Element names live as long as the process, as the data file's names do: elements never free
// their names.
const char* InternName(char* text)
{
    // A set of std::string is node-based, so each kept string keeps its address as others are
    // added and the returned pointer stays valid. A name seen before returns the earlier copy. The
    // text passed in is freed after it is copied; null returns null and frees nothing.
    static std::unordered_set<std::string> names;
    if (text == nullptr) return nullptr;
    const char* kept = names.insert(text).first->c_str();
    MemoryManager::Free(text);
    return kept;
}

// -1 for a method (or any object), else the value as a 32-bit integer.
int32_t SavedScript(const RValue& v)
{
    return KIND_RValue(&v) == VALUE_OBJECT ? -1 : INT32_RValue(&v);
}

int32_t SavedEffect(const RValue& v)
{
    // Like SavedScript, except an undefined value also saves as -1. A layer without an effect
    // therefore writes -1.
    const uint32_t kind = KIND_RValue(&v);
    return kind == VALUE_OBJECT || kind == VALUE_UNDEFINED ? -1 : INT32_RValue(&v);
}

// The two directions of a save field: Out writes a value, In reads one into the field. A record's
// field order is spelled once, in a template taking either, and serves both saving and loading.
struct Out {
    // Holds the writer by reference. S32 narrows any integer or enum field to 32 bits before
    // writing.
    SaveWriter& w;
    template <typename T> void Bool(const T& v) { w.Bool(v); }
    template <typename T> void S32(const T& v) { w.S32(static_cast<int32_t>(v)); }
    template <typename T> void U32(const T& v) { w.U32(v); }
    template <typename T> void F32(const T& v) { w.F32(v); }
};

struct In {
    SaveReader& r;
    // S32 casts the read 32-bit value to the field's own type, so enum and bool-like fields take
    // it directly.
    template <typename T> void Bool(T& v) { v = r.Bool(); }
    template <typename T> void S32(T& v) { v = static_cast<T>(r.S32()); }
    template <typename T> void U32(T& v) { v = r.U32(); }
    template <typename T> void F32(T& v) { v = r.F32(); }
};

// Changing the order or the calls here changes the save format in both directions at once. Saves
// written with the old order would no longer line up.
template <typename IO, typename B> void BackgroundFields(IO& io, B& b)
{
    io.Bool(b.visible);
    io.Bool(b.foreground);
    io.S32(b.index);
    io.F32(b.x);
    io.F32(b.y);
    io.Bool(b.htiled);
    io.Bool(b.vtiled);
    // A braced list holds pointers of one type, so only fields of the same type (here float) can
    // share a loop.
    for (auto* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) io.F32(*f);
    io.S32(b.blend);
    io.F32(b.alpha);
}

template <typename IO, typename V> void ViewFields(IO& io, V& v)
{
    io.Bool(v.visible);
    for (auto* f : {&v.xview, &v.yview, &v.wview, &v.hview}) io.S32(*f);
    for (auto* n : {&v.xport, &v.yport, &v.wport, &v.hport}) io.S32(*n);
    io.F32(v.angle);
    // Seven 32-bit integers follow the angle, ending with the surface and camera ids.
    for (auto* n : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.camera}) io.S32(*n);
}

template <typename IO, typename T> void TileFields(IO& io, T& t)
{
    io.F32(t.x);
    io.F32(t.y);
    // Five integers: the tile's index, then its source rectangle.
    for (auto* n : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) io.S32(*n);
    io.F32(t.depth);
    io.S32(t.id);
    io.F32(t.xscale);
    io.F32(t.yscale);
    io.S32(t.blend);
    io.F32(t.alpha);
    io.Bool(t.visible);
}

// The background record of a background layer element.
template <typename IO, typename B> void BackgroundElementFields(IO& io, B& b)
{
    io.Bool(b.visible);
    io.Bool(b.foreground);
    io.S32(b.index);
    io.Bool(b.htiled);
    io.Bool(b.vtiled);
    io.F32(b.xscale);
    io.F32(b.yscale);
    io.Bool(b.stretch);
    io.S32(b.blend);
    io.F32(b.alpha);
    io.F32(b.imageIndex);
    io.F32(b.imageSpeed);
    io.S32(b.playbackSpeedType);
}

template <typename IO, typename T> void TileElementFields(IO& io, T& t)
{
    // The same record serves room reads and, through Out, the minimum size measured in Minimums.
    io.Bool(t.m_visible);
    io.S32(t.m_index);
    io.F32(t.m_x);
    io.F32(t.m_y);
    io.S32(t.m_w);
    io.S32(t.m_h);
    // m_spare is saved too, so all three floats round-trip.
    for (auto* f : {&t.m_xscale, &t.m_yscale, &t.m_spare}) io.F32(*f);
    io.U32(t.m_blend);
    io.F32(t.m_alpha);
    io.S32(t.m_xo);
    io.S32(t.m_yo);
}

RTile ReadTile(SaveReader& r)
{
    // Value-initialised, so any field the record does not cover starts at zero.
    RTile t{};
    In in{r};
    TileFields(in, t);
    return t;
}

void WriteTilemap(SaveWriter& w, const CLayerTilemapElement& t)
{
    // Written field by field, not through a template, because the cell count depends on the width
    // and height just written.
    w.S32(t.m_backgroundIndex);
    w.Text(t.m_pName);
    w.F32(t.m_x);
    w.F32(t.m_y);
    w.S32(t.m_mapWidth);
    w.S32(t.m_mapHeight);
    w.F32(t.m_animationFrame);
    // The product is taken in 64 bits. With 70000 x 70000 cells a 32-bit product would wrap.
    const int64_t cells = int64_t(t.m_mapWidth) * t.m_mapHeight;
    // A tilemap without a tile array writes zeros, so the number of cells written always equals
    // width times height, as the reader expects.
    for (int64_t c = 0; c < cells; ++c) w.U32(t.m_pTiles != nullptr ? t.m_pTiles[c] : 0u);
    w.U32(t.m_tiledataMask);
}

void WriteSprite(SaveWriter& w, const CLayerSpriteElement& s)
{
    w.S32(s.m_spriteIndex);
    w.F32(s.m_imageSpeed);
    w.S32(s.m_playbackspeedtype);
    for (float f : {s.m_imageScaleX, s.m_imageScaleY, s.m_imageAngle}) w.F32(f);
    w.U32(s.m_imageBlend);
    for (float f : {s.m_imageAlpha, s.m_x, s.m_y}) w.F32(f);
}

// The bytes of the smallest record of each kind, measured by writing one (empty names, no cells,
// no elements): counts are judged by these against what is left, so a field added to a writer
// moves its minimum with it and a valid save is never refused for its number of records.
struct RecordMinimums {
    // Filled in this order by the initializer in Minimums.
    int layer, background, tilemap, sprite, tile, roomTile;
};

template <typename F> int WrittenBytes(F&& write)
{
    // A buffer that grows from size 0; after the write its index equals the bytes written.
    Buffer_Standard scratch(0, eBuffer_Format_Grow, 1);
    write(&scratch);
    return static_cast<int>(scratch.m_BufferIndex);
}

template <typename R, typename F> int FieldBytes(F&& fields)
{
    // The record is value-initialised, so the measure is the bytes of a zeroed record of that
    // kind.
    return WrittenBytes([&fields](IBuffer* b) {
        SaveWriter w(b);
        Out out{w};
        R record{};
        fields(out, record);
    });
}

const RecordMinimums& Minimums()
{
    // A function-local static, so every minimum is measured once, on the first call.
    static const RecordMinimums minimums{
        WrittenBytes([](IBuffer* b) {
            CLayer layer;
            layer.m_pName = "";
            layer.Serialize(b);
            // The literal is lent only for the write and cleared before the layer is destroyed.
            layer.m_pName = nullptr;
        }),
        FieldBytes<CBackQS2>([](Out& out, CBackQS2& r) { BackgroundElementFields(out, r); }),
        WrittenBytes([](IBuffer* b) {
            SaveWriter w(b);
            CLayerTilemapElement t;
            // A tilemap of 0 x 0 cells writes only its fixed fields.
            t.m_pName = "";
            WriteTilemap(w, t);
        }),
        WrittenBytes([](IBuffer* b) {
            SaveWriter w(b);
            WriteSprite(w, CLayerSpriteElement());
        }),
        FieldBytes<CLayerTileElement>([](Out& out, CLayerTileElement& r) { TileElementFields(out, r); }),
        FieldBytes<RTile>([](Out& out, RTile& r) { TileFields(out, r); }),
    };
    return minimums;
}

template <typename T> T* Attach(CRoom* room, CLayer* layer, T* element)
{
    // Ids come from the manager's global counter, one per element, in the order elements are read.
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
    return element;
}

// Instances of one list: new instances of the dummy object, appended before they are read, so that
// the room holds one whose record is damaged too. Nothing enters the id map, the object lists or
// the collector's roots here.
bool ReadInstances(SaveReader& r, LinkedList<CInstance>& list, bool deactivated)
{
    // A count whose minimum bytes exceed what is left fails the reader. For example, 1000 records
    // of at least 100 bytes cannot come from 5000 remaining bytes.
    const int32_t count = r.Count("instance", CInstance::SaveRecordMinBytes());
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        CInstance* instance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        list.Append(instance);
        // A failed read stops the loop. The instance stays in the list, and the caller sees the
        // failure through r.Ok().
        if (!instance->DeSerialise(r, false)) break;
        // The flag is set only on an instance whose record was read in full.
        if (deactivated) instance->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
    }
    return r.Ok();
}

}  // namespace

void CLayer::Serialize(IBuffer* buffer)
{
    SaveWriter w(buffer);
    Out out{w};
    // These header fields must stay in the order DeSerializeLayer reads them: id, name, depth,
    // four floats, two flags, two scripts, effect, shader.
    w.S32(m_id);
    w.Text(m_pName);
    w.S32(m_depth);
    for (float f : {m_xoffset, m_yoffset, m_hspeed, m_vspeed}) w.F32(f);
    w.Bool(m_visible);
    w.Bool(m_dynamic);
    w.S32(SavedScript(m_beginScript));
    w.S32(SavedScript(m_endScript));
    w.S32(SavedEffect(m_effect));
    w.S32(m_shaderID);
    // Counted in a first pass because each group's count must be written before its records.
    int counts[4] = {0, 0, 0, 0};
    const int32_t kinds[4] = {eLayerElementType_Background, eLayerElementType_Tilemap, eLayerElementType_Sprite,
                              eLayerElementType_Tile};
    for (const CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        for (int k = 0; k < 4; ++k) {
            // A background element without its record is neither counted nor written, so each
            // group's count equals the records that follow it.
            const bool hasRecord = e->m_type != eLayerElementType_Background ||
                                   static_cast<const CLayerBackgroundElement*>(e)->m_pBackground != nullptr;
            if (e->m_type == kinds[k] && hasRecord) ++counts[k];
        }
    }
    // Groups go out in the fixed order background, tilemap, sprite, tile, which DeSerializeLayer
    // reads back in that order. Element types outside these four are not saved with the layer;
    // instances are saved with the room's lists.
    for (int k = 0; k < 4; ++k) {
        w.S32(counts[k]);
        for (const CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            if (e->m_type != kinds[k]) continue;
            switch (e->m_type) {
            case eLayerElementType_Background: {
                const CBackQS2* b = static_cast<const CLayerBackgroundElement*>(e)->m_pBackground;
                if (b == nullptr) break;
                BackgroundElementFields(out, *b);
                break;
            }
            case eLayerElementType_Tilemap:
                WriteTilemap(w, *static_cast<const CLayerTilemapElement*>(e));
                break;
            case eLayerElementType_Sprite:
                WriteSprite(w, *static_cast<const CLayerSpriteElement*>(e));
                break;
            case eLayerElementType_Tile: {
                TileElementFields(out, *static_cast<const CLayerTileElement*>(e));
                break;
            }
            default:
                break;
            }
        }
    }
}

bool CLayerManager::DeSerializeLayer(CRoom* room, SaveReader& r)
{
    // A null room is refused before anything is read.
    if (room == nullptr) return false;
    const int32_t id = r.S32();
    char* name = r.Text();
    const int32_t depth = r.S32();
    float offsets[4];
    for (float& f : offsets) f = r.F32();
    const bool visible = r.Bool();
    const bool dynamic = r.Bool();
    const int32_t begin = r.S32();
    const int32_t end = r.S32();
    const int32_t effect = r.S32();
    const int32_t shader = r.S32();
    // The whole header is read into locals and checked once. A truncated header takes no layer
    // from the pool and frees the name that was read.
    if (!r.Ok()) {
        MemoryManager::Free(name);
        return false;
    }
    CLayer* layer = m_LayerPool.GetFromPool();
    layer->m_id = id;
    // Ownership of the read name passes to the layer.
    layer->m_pName = name;
    layer->m_depth = depth;
    layer->m_xoffset = offsets[0];
    layer->m_yoffset = offsets[1];
    layer->m_hspeed = offsets[2];
    layer->m_vspeed = offsets[3];
    layer->m_visible = visible;
    layer->m_dynamic = dynamic;
    // Scripts are stored back as reals, while the effect becomes an int32 value.
    const RValue beginValue = RealRValue(begin), endValue = RealRValue(end);
    Layer_StoreValue(layer, &layer->m_beginScript, &beginValue);
    Layer_StoreValue(layer, &layer->m_endScript, &endValue);
    RValue effectValue;
    // The 64-bit payload is cleared first so the bytes beyond v32 are zero.
    effectValue.v64 = 0;
    effectValue.v32 = effect;
    effectValue.flags = 0;
    effectValue.kind = VALUE_INT32;
    Layer_StoreValue(layer, &layer->m_effect, &effectValue);
    layer->m_shaderID = shader;
    // Linked at once, so the room frees it with its other layers whatever happens below.
    InsertLayerIntoActiveList(room, layer);
    In in{r};

    const int32_t backgrounds = r.Count("background element", Minimums().background);
    for (int32_t i = 0; i < backgrounds && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewBackgroundElement());
        // Each background element gets its own record, which the field template then fills.
        e->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
        BackgroundElementFields(in, *e->m_pBackground);
    }
    const int32_t tilemaps = r.Count("tilemap element", Minimums().tilemap);
    for (int32_t i = 0; i < tilemaps && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewTilemapElement());
        e->m_backgroundIndex = r.S32();
        // Interned, because elements never free their names.
        e->m_pName = InternName(r.Text());
        e->m_x = r.F32();
        e->m_y = r.F32();
        const int32_t width = r.S32();
        const int32_t height = r.S32();
        e->m_animationFrame = r.F32();
        // A short element header stops the loop. The element stays attached with no cells, and the
        // failure is in the reader.
        if (!r.Ok()) break;
        // Each cell is 4 bytes. A 100 x 50 map needs 20000 bytes left, and a negative side is
        // refused outright. The product is 64-bit so huge sides cannot wrap past the check.
        if (width < 0 || height < 0 || int64_t(width) * height * 4 > r.Remaining()) {
            r.Fail("tilemap of " + std::to_string(width) + " x " + std::to_string(height) + " cells is beyond the data");
            break;
        }
        // The size is stored only after the check, so the element never claims cells it lacks.
        e->m_mapWidth = width;
        e->m_mapHeight = height;
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
        // A 0-cell map allocates nothing and leaves its tile pointer as the element had it.
        if (cells > 0) e->m_pTiles = static_cast<uint32_t*>(VX_MM_ALLOC(cells * 4, true));
        for (size_t c = 0; c < cells && r.Ok(); ++c) e->m_pTiles[c] = r.U32();
        e->m_tiledataMask = r.U32();
    }
    const int32_t sprites = r.Count("sprite element", Minimums().sprite);
    for (int32_t i = 0; i < sprites && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewSpriteElement());
        e->m_spriteIndex = r.S32();
        e->m_imageSpeed = r.F32();
        e->m_playbackspeedtype = r.S32();
        for (float* f : {&e->m_imageScaleX, &e->m_imageScaleY, &e->m_imageAngle}) *f = r.F32();
        // Written with U32 and read as S32 then cast back, so the same four bytes return.
        e->m_imageBlend = static_cast<uint32_t>(r.S32());
        for (float* f : {&e->m_imageAlpha, &e->m_x, &e->m_y}) *f = r.F32();
    }
    const int32_t tiles = r.Count("tile element", Minimums().tile);
    for (int32_t i = 0; i < tiles && r.Ok(); ++i) {
        // Tile elements read straight into the attached element through the shared field template.
        TileElementFields(in, *Attach(room, layer, GetNewTileElement()));
    }
    return r.Ok();
}

void CRoom::Serialise(IBuffer* buffer)
{
    if (m_physicsWorld) VXError("ERROR: game_save unavailable for rooms using physics");
    SaveWriter w(buffer);
    // A null caption or creation code is written as empty text, so after loading the room holds ""
    // rather than null.
    w.Text(m_pCaption != nullptr ? m_pCaption : "");
    w.S32(m_width);
    w.S32(m_height);
    w.S32(m_speed);
    w.Bool(m_persistent);
    w.U32(m_colour);
    w.Bool(m_showColour);
    w.Text(m_pCreationCodeText != nullptr ? m_pCreationCodeText : "");
    Out out{w};
    // Every background and view slot is written without a count. The reader fills its own slots in
    // the same order, so both rooms need the same number of slots.
    for (const CBackQS* b : m_pBackgrounds) BackgroundFields(out, *b);
    w.Bool(m_enableViews);
    for (const CViewQS* v : m_pViews) ViewFields(out, *v);
    w.S32(m_numTiles);
    for (int i = 0; i < m_numTiles && m_pTiles != nullptr; ++i) TileFields(out, m_pTiles[i]);
    int layers = 0;
    // Layer and instance counts are found by walking the lists, since each count must precede its
    // records.
    for (const CLayer* l = m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) ++layers;
    w.S32(layers);
    for (CLayer* l = m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) l->Serialize(buffer);
    // Active instances go first, then deactivated ones, the order DeSerialise reads them in.
    for (LinkedList<CInstance>* list : {&m_Active, &m_Deactive}) {
        int count = 0;
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) ++count;
        w.S32(count);
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) i->Serialise(buffer);
    }
}

bool CRoom::DeSerialise(SaveReader& r)
{
    // A restored room shares nothing with its definition: record lists it takes on later are its
    // own to free.
    m_ownsRecords = true;
    // The old caption and creation code are freed before the saved text replaces them.
    MemoryManager::Free(m_pCaption);
    m_pCaption = r.Text();
    m_width = r.S32();
    m_height = r.S32();
    m_speed = r.S32();
    m_persistent = r.Bool();
    m_colour = r.U32();
    m_showColour = r.Bool();
    MemoryManager::Free(m_pCreationCodeText);
    m_pCreationCodeText = r.Text();
    In in{r};
    for (CBackQS* b : m_pBackgrounds) BackgroundFields(in, *b);
    m_enableViews = r.Bool();
    for (CViewQS* v : m_pViews) ViewFields(in, *v);

    const int32_t tiles = r.Count("tile", Minimums().roomTile);
    // The room's previous tiles are dropped. The array is then sized exactly to the saved count,
    // so AddTile has room for all of them.
    MemoryManager::Free(m_pTiles);
    m_pTiles = nullptr;
    m_numTiles = 0;
    m_TilesCapacity = 0;
    if (tiles > 0) {
        m_pTiles = static_cast<RTile*>(VX_MM_ALLOC(sizeof(RTile) * static_cast<size_t>(tiles), true));
        m_TilesCapacity = tiles;
    }
    for (int32_t i = 0; i < tiles && r.Ok(); ++i) {
        // Read into a local and added only when the whole record was read.
        const RTile tile = ReadTile(r);
        if (!r.Ok()) break;
        const int at = AddTile(&tile);
        // The saved id is put back over the one AddTile set, and the tile-id counter is lowered by
        // one for each tile read.
        m_pTiles[at].id = tile.id;
        Room_Set_maxtileid(Room_Get_maxtileid() - 1);
    }

    const int32_t layers = r.Count("layer", Minimums().layer);
    // A failed layer stops the loop through r.Ok(); its own return value is not checked
    // separately.
    for (int32_t i = 0; i < layers && r.Ok(); ++i) CLayerManager::DeSerializeLayer(this, r);
    // Instances are read only if everything before them succeeded, active list first.
    if (r.Ok()) ReadInstances(r, m_Active, false);
    if (r.Ok()) ReadInstances(r, m_Deactive, true);
    return r.Ok();
}
