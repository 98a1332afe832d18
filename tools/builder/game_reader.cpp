/*
 * Parses a built data file: a "FORM" container of chunks, each a 4-byte tag and a 32-bit size
 * followed by that many bytes. ReadGameFile indexes the chunks by tag, demands thirteen of them,
 * then runs one reader per chunk in a fixed order, naming the current chunk so a thrown fault says
 * where it arose. References inside chunks are absolute file offsets, and every read goes through
 * File, which throws on any place outside the bytes. TPAG must be read before SPRT, since sprite
 * frames are resolved through the offset-to-index map ReadEntries fills.
 */
#include "builder/game_reader.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace builder {

namespace {

// Reads words at file offsets; a read outside the file throws with the place named.
class File {
public:
    // Keeps a reference, not a copy, so the byte vector must outlive the File.
    explicit File(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t U32(uint64_t at) const
    {
        Need(at, 4);
        uint32_t v = 0;
        // Words are copied in the host's byte order.
        std::memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }
    int32_t S32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t S16(uint64_t at) const
    {
        Need(at, 2);
        int16_t v = 0;
        std::memcpy(&v, m_bytes.data() + at, 2);
        return v;
    }
    float F32(uint64_t at) const
    {
        const uint32_t bits = U32(at);
        float v = 0;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // A text reference: the offset of its first character, 0 for none.
    std::string Text(uint64_t at) const
    {
        const uint32_t ref = U32(at);
        if (ref == 0) return {};
        // Checking one byte proves ref is inside the file, so the search below starts at a valid
        // place with a length of at least one.
        Need(ref, 1);
        const auto* begin = reinterpret_cast<const char*>(m_bytes.data() + ref);
        // The terminator search is bounded by the file's end, so a text with no zero byte throws
        // instead of reading past the bytes.
        const void* end = std::memchr(begin, 0, m_bytes.size() - ref);
        if (end == nullptr) throw std::runtime_error("a text at " + std::to_string(ref) + " runs past the file's end");
        return std::string(begin, static_cast<const char*>(end));
    }
    void Need(uint64_t at, uint64_t n) const
    {
        // Comparing size minus at, after first checking at against size, cannot wrap where at plus
        // n could; a read of zero bytes exactly at the end passes.
        if (at > m_bytes.size() || m_bytes.size() - at < n)
            throw std::runtime_error("a read of " + std::to_string(n) + " bytes at " + std::to_string(at) +
                                     " lies outside the file");
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    const std::vector<uint8_t>& m_bytes;
};

struct Chunk {
    uint64_t data = 0, size = 0;
};

// A counted list of references; 0 marks an empty slot.
std::vector<uint32_t> RefList(const File& f, uint64_t at)
{
    const uint32_t count = f.U32(at);
    // The whole list is bounds-checked before any slot is read, so a corrupt, huge count throws at
    // once; 4ull keeps the product from overflowing 32 bits.
    f.Need(at + 4, 4ull * count);
    std::vector<uint32_t> refs;
    for (uint32_t i = 0; i < count; ++i) refs.push_back(f.U32(at + 4 + 4ull * i));
    return refs;
}

// Each slot of a counted list of references: empty where the reference is 0, else the record that
// `read` makes of the place referred to.
template <typename T, typename Read>
void Slots(const File& f, const Chunk& c, std::vector<std::optional<T>>& out, Read read)
{
    // Empty slots are kept, so index i of out stays the resource with index i even when some slots
    // are 0.
    for (uint32_t ref : RefList(f, c.data)) {
        if (ref == 0)
            out.emplace_back();
        else
            out.emplace_back(read(ref));
    }
}

void ReadHeader(const File& f, const Chunk& c, FileHeader& h)
{
    const uint64_t d = c.data;
    h.maxInstanceId = f.S32(d + 12);
    h.project = f.Text(d + 40);
    h.width = f.S32(d + 60);
    h.height = f.S32(d + 64);
    h.caption = f.Text(d + 100);
    const uint32_t rooms = f.U32(d + 128);
    // Room indices follow their count directly; the speed lies 40 bytes past the list's end, e.g.
    // with 3 rooms at d + 132 + 12 + 40 = d + 184.
    for (uint32_t i = 0; i < rooms; ++i) h.roomOrder.push_back(f.S32(d + 132 + 4ull * i));
    h.speed = f.F32(d + 132 + 4ull * rooms + 40);
}

void ReadPages(const File& f, const Chunk& c, std::vector<FilePage>& pages)
{
    for (uint32_t ref : RefList(f, c.data)) {
        FilePage p;
        p.length = f.U32(ref + 8);
        p.width = f.S32(ref + 12);
        p.height = f.S32(ref + 16);
        p.offset = f.U32(ref + 24);
        // Only checks that the image's bytes lie in the file; the bytes stay in place.
        f.Need(p.offset, p.length);
        pages.push_back(p);
    }
}

void ReadEntries(const File& f, const Chunk& c, std::vector<FilePageEntry>& entries, std::map<uint32_t, int>& byOffset)
{
    for (uint32_t ref : RefList(f, c.data)) {
        FilePageEntry e;
        int* fields[] = {&e.x,         &e.y,          &e.width,        &e.height,
                         &e.xOffset,   &e.yOffset,    &e.croppedWidth, &e.croppedHeight,
                         &e.fullWidth, &e.fullHeight, &e.texture};
        // Eleven consecutive 16-bit fields at ref + 0 through ref + 20, each sign-extended into an
        // int.
        for (size_t i = 0; i < 11; ++i) *fields[i] = f.S16(ref + 2 * i);
        // Keyed by the record's file offset, which is what sprite frames refer to; the value is
        // the entry's position in entries.
        byOffset[ref] = static_cast<int>(entries.size());
        entries.push_back(e);
    }
}

void ReadSprites(const File& f, const Chunk& c, const std::map<uint32_t, int>& entries,
                 std::vector<std::optional<FileSprite>>& sprites)
{
    Slots(f, c, sprites, [&](uint32_t ref) {
        FileSprite s;
        s.name = f.Text(ref);
        s.width = f.S32(ref + 4);
        s.height = f.S32(ref + 8);
        s.bboxLeft = f.S32(ref + 12);
        s.bboxRight = f.S32(ref + 16);
        s.bboxBottom = f.S32(ref + 20);
        s.bboxTop = f.S32(ref + 24);
        s.bboxMode = f.S32(ref + 40);
        s.collisionCheck = f.S32(ref + 44);
        s.originX = f.S32(ref + 48);
        s.originY = f.S32(ref + 52);
        // Only the form marked by -1 at +56 is understood; any other sprite fails the whole read.
        if (f.S32(ref + 56) != -1) throw std::runtime_error("sprite " + s.name + " is not in the extended form");
        const int version = f.S32(ref + 60);
        s.playbackSpeed = f.F32(ref + 68);
        // Each version from 2 up adds one word before the frame count, e.g. version 3 puts the
        // count at ref + 84.
        uint64_t at = ref + 76 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
        const uint32_t frames = f.U32(at);
        at += 4;
        for (uint32_t i = 0; i < frames; ++i, at += 4) {
            // A frame reference that is not the offset of some TPAG record throws rather than
            // yielding an index.
            const auto e = entries.find(f.U32(at));
            if (e == entries.end()) throw std::runtime_error("a frame of sprite " + s.name + " names no page entry");
            s.frames.push_back(e->second);
        }
        // The mask count is the word just after the last frame reference.
        s.masks = f.S32(at);
        return s;
    });
}

void ReadSounds(const File& f, const Chunk& c, std::vector<std::optional<FileSound>>& sounds)
{
    Slots(f, c, sounds, [&](uint32_t ref) {
        FileSound s;
        s.name = f.Text(ref);
        s.kind = f.S32(ref + 4);
        s.volume = f.F32(ref + 20);
        s.group = f.S32(ref + 28);
        s.audioFile = f.S32(ref + 32);
        return s;
    });
}

void ReadAudio(const File& f, const Chunk& c, std::vector<std::optional<std::vector<uint8_t>>>& audio)
{
    Slots(f, c, audio, [&](uint32_t ref) {
        const uint32_t length = f.U32(ref);
        // A length-prefixed block; the length is checked against the file before the bytes are
        // copied out.
        f.Need(ref + 4, length);
        return std::vector<uint8_t>(f.Bytes().begin() + ref + 4, f.Bytes().begin() + ref + 4 + length);
    });
}

void ReadObjects(const File& f, const Chunk& c, std::vector<std::optional<FileObject>>& objects)
{
    // The physics block (format version 17): twelve words and the shape's points.
    constexpr uint64_t kPhysics = 36, kPointCount = 32;
    Slots(f, c, objects, [&](uint32_t ref) {
        FileObject o;
        o.name = f.Text(ref);
        o.sprite = f.S32(ref + 4);
        o.visible = f.S32(ref + 8) != 0;
        o.persistent = f.S32(ref + 24) != 0;
        o.parent = f.S32(ref + 28);
        o.mask = f.S32(ref + 32);
        // The shape's point count sits 32 bytes into the physics block, at ref + 68.
        const uint32_t points = f.U32(ref + kPhysics + kPointCount);
        // The event table starts 16 bytes after the point count plus 8 bytes for each point.
        uint64_t at = ref + kPhysics + kPointCount + 16 + 8ull * points;
        const uint32_t types = f.U32(at);
        for (uint32_t type = 0; type < types; ++type) {
            // One event-list reference per event type; the type is the position in this table.
            const uint32_t list = f.U32(at + 4 + 4ull * type);
            for (uint32_t event : RefList(f, list)) {
                // An event record holds its subtype at 0, its action count at 4 and its first
                // action's reference at 8; only that first action's code (at action + 32) is kept.
                const uint32_t actions = f.U32(event + 4);
                if (actions == 0) throw std::runtime_error("an event of object " + o.name + " has no action");
                const uint32_t action = f.U32(event + 8);
                o.events.push_back({static_cast<int>(type), f.S32(event), f.S32(action + 32)});
            }
        }
        return o;
    });
}

void ReadRooms(const File& f, const Chunk& c, std::vector<std::optional<FileRoom>>& rooms)
{
    Slots(f, c, rooms, [&](uint32_t ref) {
        FileRoom r;
        r.name = f.Text(ref);
        r.width = f.S32(ref + 8);
        r.height = f.S32(ref + 12);
        r.speed = f.S32(ref + 16);
        r.persistent = f.S32(ref + 20);
        r.creationCode = f.S32(ref + 32);
        // The instance list's reference is stored at ref + 48 and walked as a counted list.
        for (uint32_t i : RefList(f, f.U32(ref + 48))) {
            FileInstance n;
            n.x = f.S32(i);
            n.y = f.S32(i + 4);
            n.object = f.S32(i + 8);
            n.id = f.S32(i + 12);
            n.xscale = f.F32(i + 20);
            n.yscale = f.F32(i + 24);
            r.instances.push_back(n);
        }
        for (uint32_t l : RefList(f, f.U32(ref + 88))) {
            FileLayer layer;
            layer.name = f.Text(l);
            layer.id = f.S32(l + 4);
            layer.kind = f.S32(l + 8);
            layer.depth = f.S32(l + 12);
            const uint32_t params = f.U32(l + 44);
            // The layer's body follows its parameter count and 12 bytes per parameter.
            const uint64_t body = l + 48 + 12ull * params;
            if (layer.kind == 1) layer.sprite = f.S32(body + 8);
            // Only kinds 1 and 2 read a body; any other kind keeps sprite -1 and no instances.
            if (layer.kind == 2) {
                const uint32_t count = f.U32(body);
                for (uint32_t i = 0; i < count; ++i) layer.instances.push_back(f.S32(body + 4 + 4ull * i));
            }
            r.layers.push_back(std::move(layer));
        }
        return r;
    });
}

void ReadCodeChunks(const File& f, const std::map<std::string, Chunk>& chunks, GameFile& g)
{
    // Each code entry's name is the text referred to by the record's first word.
    for (uint32_t ref : RefList(f, chunks.at("CODE").data)) g.code.push_back(f.Text(ref));
    for (uint32_t ref : RefList(f, chunks.at("SCPT").data))
        if (ref != 0) g.scripts.emplace_back(f.Text(ref), f.S32(ref + 4));
    const Chunk& glob = chunks.at("GLOB");
    const uint32_t count = f.U32(glob.data);
    for (uint32_t i = 0; i < count; ++i) g.globalInit.push_back(f.S32(glob.data + 4 + 4ull * i));
    // Variable records (name, kind, id, occurrence count, first occurrence) run to the chunk's end.
    const Chunk& vari = chunks.at("VARI");
    // Records of 20 bytes start 12 bytes into the chunk; the loop stops when no whole record
    // remains, and each record's first word refers to its name.
    for (uint64_t at = vari.data + 12; at + 20 <= vari.data + vari.size; at += 20) g.variables.push_back(f.Text(at));
    const Chunk& func = chunks.at("FUNC");
    const uint32_t functions = f.U32(func.data);
    // Function records are 12 bytes each after the count; only the name in the first word is kept.
    for (uint32_t i = 0; i < functions; ++i) g.functions.push_back(f.Text(func.data + 4 + 12ull * i));
}

}  // namespace

bool ReadGameFile(const std::vector<uint8_t>& bytes, GameFile& g, std::string& error)
{
    const File f(bytes);
    // Updated before each reader runs, so the message names the chunk whose read threw.
    std::string where = "the container";
    try {
        if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0)
            throw std::runtime_error("the file does not start with FORM");
        std::map<std::string, Chunk> chunks;
        // Walks chunk after chunk until fewer than 8 bytes remain; a repeated tag replaces the
        // earlier one.
        for (uint64_t at = 8; at + 8 <= bytes.size();) {
            const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
            const Chunk c{at + 8, f.U32(at + 4)};
            // A chunk whose stated size runs past the file's end fails here, before any reader
            // touches it.
            f.Need(c.data, c.size);
            chunks[tag] = c;
            at = c.data + c.size;
        }
        for (const char* tag :
             {"GEN8", "TXTR", "TPAG", "SPRT", "SOND", "AUDO", "OBJT", "ROOM", "CODE", "SCPT", "GLOB", "VARI", "FUNC"})
            if (!chunks.contains(tag)) throw std::runtime_error(std::string("the chunk ") + tag + " is missing");
        // Filled while reading TPAG and used while reading SPRT, so that order must hold.
        std::map<uint32_t, int> entries;
        where = "GEN8", ReadHeader(f, chunks["GEN8"], g.header);
        where = "TXTR", ReadPages(f, chunks["TXTR"], g.pages);
        where = "TPAG", ReadEntries(f, chunks["TPAG"], g.entries, entries);
        where = "SPRT", ReadSprites(f, chunks["SPRT"], entries, g.sprites);
        where = "SOND", ReadSounds(f, chunks["SOND"], g.sounds);
        where = "AUDO", ReadAudio(f, chunks["AUDO"], g.audio);
        where = "OBJT", ReadObjects(f, chunks["OBJT"], g.objects);
        where = "ROOM", ReadRooms(f, chunks["ROOM"], g.rooms);
        where = "the code chunks", ReadCodeChunks(f, chunks, g);
    } catch (const std::exception& e) {
        // For example "SPRT: a frame of sprite ... names no page entry".
        error = where + ": " + e.what();
        return false;
    }
    return true;
}

std::optional<double> OggSeconds(const std::vector<uint8_t>& ogg)
{
    // Pages: "OggS", version, flags, granule position (64 bits) at 6, ..., segment count at 26.
    uint32_t rate = 0;
    // -1 marks that no page has yet given a non-negative granule position.
    int64_t granule = -1;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        // Any bytes that are not a page header end the walk with nothing; fewer than 27 trailing
        // bytes are ignored.
        if (std::memcmp(ogg.data() + at, "OggS", 4) != 0) return std::nullopt;
        const size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) return std::nullopt;
        size_t body = 0;
        // The body's length is the sum of the page's segment lengths.
        for (size_t s = 0; s < segments; ++s) body += ogg[at + 27 + s];
        const size_t data = at + 27 + segments;
        if (data + body > ogg.size()) return std::nullopt;
        // The identification packet: type 1, "vorbis", version, channels, then the rate.
        if (rate == 0 && body >= 16 && std::memcmp(ogg.data() + data, "\x01vorbis", 7) == 0)
            std::memcpy(&rate, ogg.data() + data + 12, 4);
        int64_t g = 0;
        std::memcpy(&g, ogg.data() + at + 6, 8);
        // Negative granule positions are skipped, and the largest seen is kept, so the walk does
        // not rely on page order.
        if (g >= 0) granule = std::max(granule, g);
        at = data + body;
    }
    if (rate == 0 || granule < 0) return std::nullopt;
    // With a last granule of 88200 and a rate of 44100 the result is 2.0 seconds.
    return static_cast<double>(granule) / rate;
}

}  // namespace builder
