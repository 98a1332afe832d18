/*
 * Loads the game's shader records from the SHDR chunk and tracks which one scripts have in force.
 * Shader_Load checks every record against the chunk and the data file before any is kept, then
 * compiles each one through the manager, keeping records that fail with an error text. Selection
 * is deferred: Shader_Set and the script entries record a next shader and a dirty flag.
 * FlushShader then makes that shader active, commits its program index to the manager, and sends
 * the built-in matrices and lights. Record texts point into the data file.
 */
#include "gfx/shader_resource.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <cstring>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "gfx/gl_api.h"
#include "gfx/shader_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"

// The shader in force and the shader requested; g_ShaderDirty marks a FlushShader that is still
// pending.
Shader* g_ActiveUserShader = nullptr;
Shader* g_NextActiveUserShader = nullptr;
bool g_ShaderDirty = false;
// Fills the light values that SendBuiltInInputs sends; when this is null, default-constructed
// values are sent.
void (*g_pShaderScriptLights)(ShaderScriptLights& out) = nullptr;
// Owned records, in a compacted table whose indices skip zero offsets.
Shader** g_ShaderArray = nullptr;
int g_ShaderTotal = 0;

namespace {

constexpr uint32_t kRecordWords = 11;  // name, type, eight sources, attribute count
// More attributes than any vertex format has inputs: a count beyond it is damage.
constexpr uint32_t kMaxAttributes = 64;

// The text a reference names, or null for 0; false when the text does not end inside the file.
bool TextAt(const WadSpan& wad, uint32_t ref, const char** out)
{
    *out = nullptr;
    if (ref == 0) return true;
    *out = wad.Text(ref);
    return *out != nullptr;
}

// A record of the table: its error text and attribute-name array are its own.
void FreeShader(Shader* s)
{
    if (s == nullptr) return;
    if (s->error != nullptr) MemoryManager::Free(s->error);
    // Names and sources point into the data file, so only the pointer array is freed.
    delete[] s->attributeNames;
    delete s;
}

using ShaderPtr = std::unique_ptr<Shader, decltype(&FreeShader)>;

// One record at its file offset, checked against the chunk (its words) and the file (its texts
// and blobs). Null, with a load error, on damage.
ShaderPtr ReadRecord(const WadSpan& wad, uint64_t chunkStart, uint64_t chunkEnd, uint32_t offset,
                                   uint32_t slot)
{
    // offset > chunkEnd is tested before the subtraction so the subtraction cannot wrap. 44 bytes
    // must remain for the fixed words.
    if (offset < chunkStart || offset > chunkEnd || chunkEnd - offset < 4 * kRecordWords) {
        LoadError("shader %u's record (offset %u) lies outside the SHDR chunk", slot, offset);
        return ShaderPtr(nullptr, &FreeShader);
    }
    const uint8_t* r = wad.base + offset;
    ShaderPtr s(new Shader, &FreeShader);
    bool textsOk = TextAt(wad, WadU32(r), &s->name);
    const uint32_t typeWord = WadU32(r + 4);
    // The top bit flags an extended record, and the low 31 bits are the type.
    s->type = static_cast<int32_t>(typeWord & 0x7FFFFFFFu);
    // TextAt runs before the &&, so every reference is resolved and a single error covers all bad
    // texts.
    for (int i = 0; i < 8; ++i) textsOk = TextAt(wad, WadU32(r + 8 + 4 * i), &s->sources[i]) && textsOk;
    s->glslVertex = s->sources[2];
    s->glslFragment = s->sources[3];
    const uint32_t attributes = WadU32(r + 40);
    // The sum is 64-bit so a huge count cannot wrap. For example, 3 attributes end the list at
    // offset + 56.
    const uint64_t attributesEnd = offset + 4ull * kRecordWords + 4ull * attributes;
    if (attributes > kMaxAttributes || attributesEnd > chunkEnd) {
        LoadError("shader %u lists %u attributes, past the end of the SHDR chunk", slot, attributes);
        return ShaderPtr(nullptr, &FreeShader);
    }
    s->attributeCount = static_cast<int>(attributes);
    s->attributeNames = new char*[attributes > 0 ? attributes : 1]();
    for (uint32_t i = 0; i < attributes; ++i) {
        const char* text = nullptr;
        textsOk = TextAt(wad, WadU32(r + 44 + 4 * i), &text) && textsOk;
        s->attributeNames[i] = const_cast<char*>(text);
    }
    if (!textsOk) {
        LoadError("shader %u names a text outside the data file", slot);
        return ShaderPtr(nullptr, &FreeShader);
    }
    if ((typeWord & 0x80000000u) == 0) return s;
    // The extension follows the attribute list. Its first word is a version, and 0 means nothing
    // follows.
    const uint64_t ext = attributesEnd;
    if (ext + 4 > chunkEnd) {
        LoadError("shader %u's extended record runs past the end of the SHDR chunk", slot);
        return ShaderPtr(nullptr, &FreeShader);
    }
    const uint32_t version = WadU32(wad.base + ext);
    if (version == 0) return s;
    // Version 1 holds four reference/size pairs after the version word, 36 bytes in all; later
    // versions add two references without sizes, 48 bytes in all.
    const uint64_t extBytes = version == 1 ? 36 : 48;
    if (ext + extBytes > chunkEnd) {
        LoadError("shader %u's extended record runs past the end of the SHDR chunk", slot);
        return ShaderPtr(nullptr, &FreeShader);
    }
    const uint8_t* e = wad.base + ext;
    for (int i = 0; i < 4; ++i) {
        const uint32_t ref = WadU32(e + 4 + 8 * i), bytes = WadU32(e + 8 + 8 * i);
        if (ref != 0 && !wad.Contains(ref, bytes)) {
            LoadError("shader %u's blob %d lies outside the data file", slot, i + 1);
            return ShaderPtr(nullptr, &FreeShader);
        }
        s->blobs[i] = ref != 0 ? wad.base + ref : nullptr;
        s->blobSizes[i] = bytes;
    }
    if (version != 1) {
        for (int i = 0; i < 2; ++i) {
            const uint32_t ref = WadU32(e + 36 + 8 * i);
            // These references have no size word, so only their first byte is checked.
            if (ref != 0 && !wad.Contains(ref, 1)) {
                LoadError("shader %u's blob %d lies outside the data file", slot, i + 5);
                return ShaderPtr(nullptr, &FreeShader);
            }
            s->blobs[4 + i] = ref != 0 ? wad.base + ref : nullptr;
        }
    }
    return s;
}

// The uniform of the shader's program a handle names; null when none.
const GLSLUniform* UniformOf(const Shader* shader, int handle)
{
    const GLSLShader* program = Shader_Get(shader->programIndex);
    if (program == nullptr || handle < 0 || handle >= program->uniformCount) return nullptr;
    return &program->uniforms[handle];
}

void SendBuiltInInputs(Shader* shader)
{
    GLSLShader* program = Shader_Get(shader->programIndex);
    // Sends only to a live program that the manager has committed.
    if (program == nullptr || program->program <= 0 || g_ActiveUserShaderM != shader->programIndex) return;
    if (const GLSLUniform* matrices = UniformOf(shader, shader->matricesHandle)) {
        // Sends up to eMatrix_MAX 4x4 matrices, fewer when the uniform array is shorter;
        // matrixSetID records which matrix set the program now holds.
        gl.UniformMatrix4fv(matrices->location, std::min<int>(eMatrix_MAX, matrices->arraySize), GL_FALSE,
                            m_CurrentMatrix[0].m);
        program->matrixSetID = g_MatrixSetID;
    }
    ShaderScriptLights lights;
    if (g_pShaderScriptLights != nullptr) g_pShaderScriptLights(lights);
    const struct {
        int handle;
        int count;
        const float* values;
    } vectors[] = {
        {shader->ambientColourHandle, 1, lights.ambient},
        {shader->lightsDirectionHandle, 8, lights.direction[0]},
        {shader->lightsColourHandle, 8, lights.colour[0]},
        {shader->lightsPosRangeHandle, 8, lights.posRange[0]},
    };
    for (const auto& v : vectors) {
        // A shorter array than the lights takes its first entries; more would be a GL error.
        if (const GLSLUniform* u = UniformOf(shader, v.handle))
            gl.Uniform4fv(u->location, std::min(v.count, u->arraySize), v.values);
    }
    if (const GLSLUniform* enabled = UniformOf(shader, shader->lightingEnabledHandle))
        gl.Uniform1i(enabled->location, lights.lightingEnabled);
}

}  // namespace

// Records a request only. It is dirty when it differs from the active shader, so requesting the
// active one again cancels a pending change.
void Shader_Set(Shader* shader)
{
    if (shader == g_NextActiveUserShader) return;
    g_NextActiveUserShader = shader;
    g_ShaderDirty = shader != g_ActiveUserShader;
}

void FlushShader()
{
    Graphics::Flush();
    g_ShaderDirty = false;
    g_ActiveUserShader = g_NextActiveUserShader;
    SetShader(g_ActiveUserShader);
    Shader_Commit();
    if (g_ActiveUserShader == nullptr) {
        g_DefaultTextureStage = 0;
        return;
    }
    // Takes the shader's qs_BaseTexture stage, which is -1 when its program has no such sampler.
    g_DefaultTextureStage = g_ActiveUserShader->baseTextureStage;
    SendBuiltInInputs(g_ActiveUserShader);
}

// -1 selects no shader, and any other index must name a record. For example, with A active and B
// pending, setting A cancels the change without a flush, while setting B again flushes because the
// flag is still set.
void VXQSL_shader_set(int index)
{
    Shader* shader = nullptr;
    if (index != -1) {
        shader = GetShader(index);
        if (shader == nullptr) {
            VXError("Illegal shader handle");
            return;
        }
    }
    if (shader != g_NextActiveUserShader) {
        Shader_Set(shader);
        if (shader == g_ActiveUserShader) return;
    } else if (!g_ShaderDirty) {
        return;
    }
    FlushShader();
}

void VXQSL_shader_reset()
{
    // Always flushes the batch, then clears the selection only if a shader is in force or pending.
    Graphics::Flush();
    if (g_NextActiveUserShader != nullptr) {
        g_NextActiveUserShader = nullptr;
        g_ShaderDirty = g_ActiveUserShader != nullptr;
        if (g_ActiveUserShader != nullptr) FlushShader();
    } else if (g_ShaderDirty) {
        FlushShader();
    }
}

// Also clears the selection so no pointer outlives the records; the manager's programs are left as
// they are.
void Shader_FreeTable()
{
    for (int i = 0; i < g_ShaderTotal; ++i) FreeShader(g_ShaderArray[i]);
    delete[] g_ShaderArray;
    g_ShaderArray = nullptr;
    g_ShaderTotal = 0;
    g_ActiveUserShader = nullptr;
    g_NextActiveUserShader = nullptr;
    g_ShaderDirty = false;
}

bool Shader_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    // The old table is freed even if the new chunk then fails.
    Shader_FreeTable();
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "SHDR", "shaders", count)) return false;
    const WadSpan wad = Wad();
    const uint64_t chunkStart = wad.OffsetOf(chunk), chunkEnd = chunkStart + size;
    // Every record is checked before the table is made, so a damaged chunk leaves none.
    std::vector<ShaderPtr> read;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        // Zero offsets are skipped, so table indices close up: offsets [a, 0, b] give indices 0
        // and 1.
        if (offset == 0) continue;
        ShaderPtr s = ReadRecord(wad, chunkStart, chunkEnd, offset, i);
        // One damaged record abandons the whole load; the unique pointers free the records already
        // read, and the table stays empty.
        if (s == nullptr) return false;
        read.push_back(std::move(s));
    }
    g_ShaderArray = new Shader*[read.empty() ? 1 : read.size()];
    for (ShaderPtr& s : read) {
        Shader* shader = s.release();
        shader->index = g_ShaderTotal;
        g_ShaderArray[g_ShaderTotal++] = shader;
        // A record that fails to compile stays in the table. When the build left no error text, a
        // fixed one is set.
        if (!Shader_Load(shader) && shader->error == nullptr) {
            dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name != nullptr ? shader->name : "");
            const char text[] = "Invalid shader";
            shader->error = static_cast<char*>(VX_MM_ALLOC(sizeof text, false));
            std::memcpy(shader->error, text, sizeof text);
        }
    }
    return true;
}

Shader* GetShader(int index)
{
    return index >= 0 && index < g_ShaderTotal ? g_ShaderArray[index] : nullptr;
}

bool ShaderExists(int index)
{
    return GetShader(index) != nullptr;
}

// Returns the first record whose name matches exactly; records without a name never match.
int Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_ShaderTotal; ++i)
        if (g_ShaderArray[i]->name != nullptr && std::strcmp(g_ShaderArray[i]->name, name) == 0) return i;
    return -1;
}

const char* Shader_Name(int index)
{
    const Shader* s = GetShader(index);
    // "<undefined>" is returned for an unknown index and for a missing or empty name.
    return s != nullptr && s->name != nullptr && s->name[0] != 0 ? s->name : "<undefined>";
}
