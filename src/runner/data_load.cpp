#include "runner/data_load.h"

#include <cstring>
#include <string>
#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "camera/camera.h"
#include "room/room_draw_views.h"
#include "camera/camera_manager.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "gfx/shader_resource.h"
#include "gfx/texture_group.h"
#include "instance/object.h"
#include "instance/path.h"
#include "particle/particle_asset.h"
#include "particle/particle_draw.h"
#include "platform/console.h"
#include "platform/mem_log.h"
#include "room/effect_info.h"
#include "room/room_table.h"
#include "runner/code_binding.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "runner/code_chunk.h"
#include "runner/language.h"
#include "runner/tags.h"
#include "runner/debug_info.h"
#include "runner/command_line.h"
#include "runner/extension/extension_package.h"
#include "runner/extension/native_call.h"
#include "runner/options.h"
#include "runner/texture_chunk.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/registrar_hooks.h"
#include "script/script.h"
#include "sequence/sequence.h"
#include "sequence/timeline.h"
#include "sprite/background.h"
#include "sprite/sprite_table.h"

namespace {

constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// The tag as printable text.
struct TagText {
    char text[5];
    explicit TagText(uint32_t tag)
    {
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
            text[i] = c >= 0x20 && c < 0x7F ? c : '?';
        }
        text[4] = '\0';
    }
};

// "-inawindow" overrides the full-screen bit of the header's window flags.
void KeepInAWindow()
{
    if (g_fInAWindow) g_InitialScreenFlags &= ~1u;
}

// The scan's header read; the data file's generation it records decides which built-ins are
// registered.
bool ReadHeaderInfo(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (!Header_ReadInfo(data, size, base)) return false;
    KeepInAWindow();
    if (init_csol) init_csol->Output("InitQSLFunctions\n");
    // The table is filled once per process; a second scan of the same process finds it filled.
    int id = -1;
    if (!Code_Function_Find("is_bool", &id)) Registration_AfterHeader();
    return true;
}

// The full load's header read; the rooms take their order and id counters from the record.
bool ReadHeader(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (!Header_Load(data, size, base)) return false;
    KeepInAWindow();
    Room_Set_maxid(WadS32(data + 12));
    Room_Set_maxtileid(WadS32(data + 16));
    Room_LoadOrder(data, size);
    return true;
}

// Whether this load has read the texture pages: their reader rewrites the entries it was shown,
// so entries that come later would keep page numbers where texture ids belong.
bool g_texturePagesRead = false;

bool ReadTexturePages(uint8_t* data, uint32_t size, uint8_t* base)
{
    g_texturePagesRead = true;
    return Texture_Load(data, size, base);
}

// Texture groups and embedded images are read before the pages, which link to them.
bool BeforeTexturePages(const char* tag)
{
    if (!g_texturePagesRead) return true;
    LoadError("The data file's %s chunk comes after its texture pages (TXTR); it must come before them", tag);
    return false;
}

bool ReadTextureGroups(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (!BeforeTexturePages("TGIN")) return false;
    // A version this runner does not read leaves the game without groups; damage is a load error.
    if (!TextureGroupInfo_Load(data, size, base) && rel_csol) rel_csol->Output("Texture groups not read\n");
    return true;
}

bool ReadEmbeddedImages(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (!BeforeTexturePages("EMBI")) return false;
    if (!EmbeddedImages_Load(data, size, base) && rel_csol) rel_csol->Output("Embedded images not read\n");
    Part_SetupEmbeddedImages();
    return true;
}

bool RememberTexturePages(uint8_t* data, uint32_t size, uint8_t*)
{
    if (g_texturePagesRead) {
        LoadError("The data file's texture-page entries (TPAG) come after its texture pages (TXTR); they must come "
                  "before them");
        return false;
    }
    g_pTexturePageChunk = data;
    g_TexturePageChunkSize = size;
    return true;
}

// The compiled code looks its scripts up by their full names ("qsl_Script_sc_walls"): a script
// named otherwise would leave every call of it unbound, so the load says which one.
bool ScriptNamesMatchCompiledCode()
{
    if (g_pLLVMVars == nullptr || g_pLLVMVars->pFunctions == nullptr) return true;
    static constexpr char kPrefix[] = "qsl_Script_";
    for (int i = 0; i < Script_Main_number; ++i) {
        const char* name = Script_Main_names[i];
        if (name == nullptr || std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0) continue;
        LoadError("Script %d is named \"%s\": the compiled code knows its scripts as \"%s%s\"", i, name, kPrefix,
                  name);
        return false;
    }
    return true;
}

bool ReadScripts(uint8_t* data, uint32_t size, uint8_t* base)
{
    return Script_Load(data, size, base, Wad().length) && ScriptNamesMatchCompiledCode();
}

bool ReadOptions(uint8_t* data, uint32_t size, uint8_t* base)
{
    return Option_Load(data, size, base, g_pWADEndAddress);
}

// Audio groups exist only with the new audio system.
bool ReadAudioGroups(uint8_t* data, uint32_t size, uint8_t* base)
{
    return !g_UseNewAudio || AudioGroup_Load(data, size, base);
}

// A chunk without languages is no damage: the game runs untranslated. Damage is a load error.
bool ReadLanguage(uint8_t* data, uint32_t size, uint8_t* base)
{
    CLangMan::Language_Load(data, size, base);
    return true;
}

bool NineSlice(uint8_t*, uint32_t, uint8_t*)
{
    if (rel_csol) rel_csol->Output("Nine-slice resource type not handled yet\n");
    return true;
}

// The full load's table. Rows without a function are recognised and skipped: the first pass read
// them, or the reader named arrives with its subsystem.
const ChunkHandler kChunks[] = {
    {"GEN8", "Header_Load", ReadHeader},
    {"OPTN", "Option_Load", ReadOptions},
    {"LANG", "CLangMan::Language_Load", ReadLanguage},
    {"TXTR", "Texture_Load", ReadTexturePages},
    {"TPAG", "g_pTexturePageChunk", RememberTexturePages},
    {"TGIN", "TextureGroupInfo_Load", ReadTextureGroups},
    {"EMBI", "EmbeddedImages_Load", ReadEmbeddedImages},
    {"SHDR", "Shader_Load", Shader_Load},
    {"FONT", "Font_Load", Font_Load},
    {"SPRT", "Sprite_Load", Sprite_Load},
    {"BGND", "Background_Load", Background_Load},
    {"SOND", "Audio_Load", Audio_Load},
    {"AUDO", "Audio_WAVs", Audio_WAVs},
    {"AGRP", "AudioGroup_Load", ReadAudioGroups},
    {"PATH", "Path_Load", Path_Load},
    {"OBJT", "Object_Load", Object_Load},
    {"ROOM", "Room_Load", Room_Load},
    {"FEDS", "EffectDefs_Load", EffectDefs_Load},
    {"TAGS", "Tags_Load", Tags_Load},
    {"SCPT", "Script_Load", ReadScripts},
    {"CODE", "Code_Patch", Code_Patch},
    {"FUNC", "FUNC_Load", FUNC_Load},
    {"GLOB", "GLOB_Load", GLOB_Load},
    {"QSEN", "QSEN_Load", QSEN_Load},
    {"FEAT", "FEAT_Load", FEAT_Load},
    {"TMLN", "TimeLine_Load", TimeLine_Load},
    {"SEQN", "Sequence_Load", Sequence_Load},
    {"ACRV", "AnimCurve_Load", AnimCurve_Load},
    {"PSYS", "ParticleSystems_Load", ParticleSystems_Load},
    {"PSEM", "ParticleSystem_Emitters_Load", ParticleSystem_Emitters_Load},
    {"NINE", "Nine-slice", NineSlice},
    {"STRG", "", nullptr},
    {"VARI", "", nullptr},
    {"DAFL", "", nullptr},
    {"EXTN", "", nullptr},
    {"HELP", "", nullptr},
    {"RASP", "", nullptr},
    {"PSPS", "", nullptr},
    {"STAT", "", nullptr},
};

// The container's 8-byte head: "FORM" (or "MROF") and a size.
bool CheckContainer(const uint8_t* image, uint32_t length, const char* what, bool compareTag)
{
    if (image == nullptr || length == 0) {
        LoadError("The %s is empty", what);
        return false;
    }
    if (length < 8) {
        LoadError("The %s is truncated: %u bytes, less than its 8-byte header", what, length);
        return false;
    }
    const uint32_t tag = WadU32(image);
    if (compareTag && tag != Tag("FORM") && tag != Tag("MROF")) {
        LoadError("The %s does not start with FORM (it starts with %s)", what, TagText(tag).text);
        return false;
    }
    // A file cut short is named as such before any chunk inside it reads as damaged.
    const uint64_t whole = 8 + static_cast<uint64_t>(WadU32(image + 4));
    if (whole > length) {
        LoadError("The %s is truncated: %u bytes, less than the %llu its FORM size gives", what, length,
                  static_cast<unsigned long long>(whole));
        return false;
    }
    // Bytes past the FORM's end belong to no chunk: a file joined to something else, or a size
    // that was never written.
    if (whole < length) {
        LoadError("The %s is %u bytes, more than the %llu its FORM size gives", what, length,
                  static_cast<unsigned long long>(whole));
        return false;
    }
    return true;
}

// Walks the chunks from offset 8, calling visit(tag, data, size) for each; a chunk that is not
// 4-byte aligned or runs past the end stops the walk (false). visit returns false to stop.
template <typename Visit> bool WalkChunks(const WadSpan& file, const char* what, Visit&& visit)
{
    uint64_t offset = 8;
    while (offset < file.length) {
        if ((offset & 3) != 0) {
            LoadError("The %s is damaged: the chunk at offset %llu is not 4-byte aligned", what,
                      static_cast<unsigned long long>(offset));
            return false;
        }
        if (!file.Contains(offset, 8)) {
            LoadError("The %s is damaged: the chunk header at offset %llu runs past its end (%zu bytes)", what,
                      static_cast<unsigned long long>(offset), file.length);
            return false;
        }
        const uint32_t tag = WadU32(file.base + offset);
        const uint32_t size = WadU32(file.base + offset + 4);
        if (!file.Contains(offset + 8, size)) {
            LoadError("The %s is damaged: chunk %s at offset %llu holds %u bytes, past its end (%zu bytes)", what,
                      TagText(tag).text, static_cast<unsigned long long>(offset), size, file.length);
            return false;
        }
        if (!visit(tag, file.base + offset + 8, size)) return false;
        offset += 8 + static_cast<uint64_t>(size);
    }
    return true;
}

// Runs a reader; damage it reports, or a script error it raises, stops the walk.
bool RunReader(ChunkReadFunc read, uint8_t* data, uint32_t size, uint8_t* base)
{
    const int errors = LoadError_Count();
    try {
        read(data, size, base);
    } catch (const VXQSLException& e) {
        std::string message = VXQSLException_Message(e);
        const std::string prefix = "Error on load\n";
        if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
        while (!message.empty() && message.back() == '\n') message.pop_back();
        LoadError("%s", message.c_str());
    }
    return LoadError_Count() == errors;
}

// "STRG": a list of references to texts; each must end inside the file.
bool RememberStrings(uint8_t* data, uint32_t size)
{
    const WadSpan wad = Wad();
    uint32_t count = 0;
    if (!DataFile_CountedList(data, size, "STRG", "strings", count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ref = WadU32(data + 4 + 4 * static_cast<size_t>(i));
        if (ref != 0 && wad.Text(ref) == nullptr) {
            LoadError("string %u lies outside the data file", i);
            return false;
        }
    }
    g_ppVXString = reinterpret_cast<uint32_t*>(data + 4);
    g_VXStringCount = static_cast<int>(count);
    return true;
}

}  // namespace

const ChunkHandler* DataFile_FindChunk(uint32_t tag)
{
    for (const ChunkHandler& h : kChunks)
        if (DataFile_Tag(h.tag) == tag) return &h;
    return nullptr;
}

bool GetResolution(uint8_t* image, uint32_t length)
{
    LoadError_Clear();
    g_pWADBaseAddress = image;
    g_pWADEndAddress = image ? image + length : nullptr;
    if (!CheckContainer(image, length, "data file", true)) return false;
    return WalkChunks(Wad(), "data file", [image](uint32_t tag, uint8_t* data, uint32_t size) {
        if (size == 0) return true;
        switch (tag) {
        case Tag("GEN7"):
        case Tag("GEN8"):
        case Tag("GENL"):
            return RunReader(ReadHeaderInfo, data, size, image);
        case Tag("CODE"):
            if (init_csol) init_csol->Output("Code_Load()\n");
            return RunReader(Code_Load, data, size, image);
        case Tag("STRG"):
            if (init_csol) init_csol->Output("ID_STRG\n");
            return RememberStrings(data, size);
        case Tag("VARI"):
            if (init_csol) init_csol->Output("VARI_Load()\n");
            return RunReader(VARI_Load, data, size, image);
        case Tag("EXTN"):
            if (!Extension_Load(data, size, image, Wad().length)) return false;
            Extension_PrePrepare();
            return true;
        default:
            return true;
        }
    });
}

bool LoadGameData(uint8_t* image, uint32_t length)
{
    LoadError_Clear();
    if (init_csol) init_csol->Output("initialise everything! %p, %u\n", static_cast<void*>(image), length);
    // The asset tables that exist so far; paths, timelines and
    // options reset theirs here as they arrive.
    Script_Init();
    Object_Init();
    Font_Init();
    Room_Init();
    Sprite_Init();
    Background_Init();
    Path_Init();
    ParticleAssets_Init();
    TimeLine_Init();
    FINALIZE_Sequence_Main();
    if (g_isOstrel) {
        // The rooms read below make their view cameras after the default one.
        g_CM.Clean();
        CreateDefaultCamera();
    }
    Code_Load_Reset();
    g_pTexturePageChunk = nullptr;
    g_TexturePageChunkSize = 0;
    g_texturePagesRead = false;
    TextureGroupInfo_Free();
    Part_SetupEmbeddedImages();
    Code_Load_SetupGlobals();
    if (image == nullptr) {
        LoadError("There is no data file to load");
        return false;
    }
    if (image != g_pWADBaseAddress || image + length != g_pWADEndAddress) {
        // The full load reads the image the resolution scan recorded.
        g_pWADBaseAddress = image;
        g_pWADEndAddress = image + length;
    }
    if (!CheckContainer(image, length, "data file", true)) return false;

    bool result = true;
    const bool whole = WalkChunks(Wad(), "data file", [&](uint32_t tag, uint8_t* data, uint32_t size) {
        const TagText text(tag);
        if (init_csol)
            init_csol->Output("Process Chunk: %s   %u  (%4.2fMB)\n", text.text, size,
                             static_cast<double>(static_cast<float>(size) * (1.0f / 1048576.0f)));
        // The memory log names what is allocated while the chunk is read.
        memLogPushContext(text.text);
        struct PopContext {
            ~PopContext() { memLogPopContext(); }
        } pop;
        if (size == 0) return true;
        const ChunkHandler* handler = DataFile_FindChunk(tag);
        if (handler == nullptr) {
            if (rel_csol) rel_csol->Output("unknown Chunk %s:%d\n", text.text, static_cast<int32_t>(tag));
            LoadError("The data file holds an unknown chunk %s", text.text);
            result = false;
            return true;
        }
        if (handler->read == nullptr) return true;
        return RunReader(handler->read, data, size, image);
    });
    // The order checks belong to one load: a chunk read on its own later is not "after" its pages.
    g_texturePagesRead = false;
    if (!whole) return false;
    SetupFallbackTexture();
    Font_Setup_SDF_Shader();
    Code_Load_BindNames();
    return result;
}

bool LoadDebugInfo(uint8_t* image, uint32_t length)
{
    DebugInfo_Free();
    LoadError_Clear();
    g_pDEBUGBaseAddress = image;
    g_DEBUGLength = length;
    if (image == nullptr || length < 8 || WadU32(image + 4) != length - 8) return true;
    const bool whole = WalkChunks(WadSpan{image, length}, "debug-info file", [image](uint32_t tag, uint8_t* data, uint32_t size) {
        if (init_csol) init_csol->Output("Process Chunk: %s   %d\n", TagText(tag).text, static_cast<int>(size));
        if (size == 0) return true;
        switch (tag) {
        case Tag("DBGI"):
            return RunReader(DebugInfo_Load, data, size, image);
        case Tag("INST"):
            return RunReader(DebugInstNames_Load, data, size, image);
        case Tag("SCPT"):
            return RunReader(DebugScript_Load, data, size, image);
        default:
            return true;
        }
    });
    // A damaged file gives no debug information at all, rather than part of it.
    if (!whole) DebugInfo_Free();
    return whole;
}

void DataFile_Free()
{
    Room_Free();
    // Data-file fonts read their glyphs and page entries in place.
    Font_EmptyTable();
    // Sprites hold page entries and masks inside the image.
    Sprite_Free();
    // Backgrounds hold page entries and tile ids inside the image.
    Background_Free();
    ParticleAssets_Free();
    Script_Free();
    Code_Load_Reset();
    Code_Free();
    Header_Free();
    Texture_Free();
    g_pTexturePageChunk = nullptr;
    g_TexturePageChunkSize = 0;
    g_ppVXString = nullptr;
    g_VXStringCount = 0;
    g_pWADBaseAddress = nullptr;
    g_pWADEndAddress = nullptr;
}
