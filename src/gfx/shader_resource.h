// Game shaders: the shader assets of the data file ("SHDR"), the table scripts address by index,
// and the one in force.
#pragma once

#include <cstdint>

struct Shader {
    int index = -1;
    // Texts point into the data file; null where the record has none.
    const char* name = nullptr;
    int32_t type = 0;  // the low 31 bits of the record's type word, kept as read
    // The eight source texts in record order; this platform compiles the third and fourth.
    const char* sources[8] = {};
    const char* glslVertex = nullptr;
    const char* glslFragment = nullptr;
    // The extended layout's blobs: four with byte sizes, two without; kept, not used here.
    const uint8_t* blobs[6] = {};
    uint32_t blobSizes[4] = {};
    int attributeCount = 0;
    char** attributeNames = nullptr;  // pointers into the data file; the table's array is its own
    // Compile or link log of a failed build (memory-manager block); null while the shader is fine.
    char* error = nullptr;
    bool fragmentFailed = false;  // the failing stage was the fragment stage
    int programIndex = -1;        // in the shader manager's table
    int baseTextureStage = -1;    // stage of qs_BaseTexture, -1 when the program has none
    // Uniform handles of the built-in inputs a game shader may declare; -1 when absent.
    int matricesHandle = -1;
    int lightsDirectionHandle = -1;
    int lightsPosRangeHandle = -1;
    int lightsColourHandle = -1;
    int ambientColourHandle = -1;
    int lightingEnabledHandle = -1;
};

// The game shader in force; null for none. The uniform setters act on its program.
extern Shader* g_ActiveUserShader;
// The shader requested (null for none), and whether it differs from the one in force.
extern Shader* g_NextActiveUserShader;
extern bool g_ShaderDirty;

// What scripts defined of the lights, in the form a game shader's built-in inputs take.
struct ShaderScriptLights {
    float ambient[4] = {};
    float direction[8][4] = {};
    float colour[8][4] = {};  // already multiplied by each light's enable factor
    float posRange[8][4] = {};
    int lightingEnabled = 0;
};
// Fills in the script lights; installed at start-up by their owner. Without it a game shader
// receives them all zero.
extern void (*g_pShaderScriptLights)(ShaderScriptLights& out);

// The shader table, by index.
extern Shader** g_ShaderArray;
extern int g_ShaderTotal;

// Reads the "SHDR" chunk into a new table and compiles each shader; a shader that does not
// compile stays with its error text. False, with a load error and the table empty, when a count,
// offset or text of the chunk lies outside it or the data file.
bool Shader_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// Frees the table's records.
void Shader_FreeTable();
Shader* GetShader(int index);
bool ShaderExists(int index);
// The index of the first shader whose name equals the text exactly, or -1.
int Shader_Find(const char* name);
// Its name, or "<undefined>" when out of range or without one.
const char* Shader_Name(int index);

// Requests a shader (null for none) without applying it.
void Shader_Set(Shader* shader);
// Applies the requested shader: what was batched is drawn first, then the shader's program comes
// into force and receives the matrices and the script lights.
void FlushShader();
// Scripts' choice of shader by index, -1 for none: applied at once unless nothing changes. Any
// other index outside the table raises "Illegal shader handle".
void VXQSL_shader_set(int index);
// Back to the built-in shaders.
void VXQSL_shader_reset();
