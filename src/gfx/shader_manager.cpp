/*
 * Keeps a growing table of GLSL programs, each built from a kept pair of vertex and fragment
 * texts, with tables of its samplers, uniforms and attributes. Shader_Add runs Shader_Setup,
 * Shader_Build and LoadShader, reads the standard locations, the uniform tables and any given
 * attribute names, then appends the program, whose table index is its handle. Choosing a program
 * takes two steps: Shader_SetM records a request and Shader_Commit binds it through BindShader,
 * which caches the bound program. Shader_Flush_All deletes only the GL objects and marks them -1,
 * so InitShaderManagerResources and the reload calls can rebuild from the kept texts.
 */
#include "gfx/shader_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "buffer/load_save.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/shader_resource.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"

// Programs in the order Shader_Add appended them, and an index into this table is a program
// handle. In this file slots are only appended, and DeleteShaderManagerResources drops them all
// together.
GLSLShader** g_Shaders = nullptr;
int g_ShaderCount = 0;
// Index of the program Shader_Commit made active, or -1 for none. g_NextActiveUserShaderM is the
// index last requested, and g_ShaderDirtyM marks a pending commit.
int g_ActiveUserShaderM = -1;
int g_NextActiveUserShaderM = -1;
bool g_ShaderDirtyM = false;
// GL program last passed to UseProgram, or 0 for none. BindShader skips any bind that matches it,
// so every UseProgram must either go through BindShader or update this value.
int g_currentNativeShaderID = 0;

namespace {

constexpr int kMaxUniformName = 128;
constexpr int kMinLogLength = 1024;

int s_capacity = 0;

std::span<GLSLShader*> Table() { return {g_Shaders, static_cast<size_t>(g_ShaderCount)}; }

void AppendToTable(GLSLShader* shader)
{
    // Capacity doubles starting from 64: the 65th append reallocates the table to 128 slots.
    if (g_ShaderCount == s_capacity) {
        s_capacity = s_capacity == 0 ? 64 : s_capacity * 2;
        g_Shaders = static_cast<GLSLShader**>(VX_MM_REALLOC(g_Shaders, sizeof(GLSLShader*) * s_capacity));
    }
    g_Shaders[g_ShaderCount++] = shader;
}

// Copies exactly length bytes and then adds the terminator, so text need not be terminated at
// length; the result is a memory-manager block.
char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* CopyText(const char* text) { return CopyText(text, std::strlen(text)); }

// Concatenation of the given texts in a new memory-manager block.
char* JoinTexts(std::initializer_list<const char*> parts)
{
    size_t length = 0;
    for (const char* p : parts) length += std::strlen(p);
    auto* text = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
    char* end = text;
    // stpcpy returns the end of what it wrote, so each part starts on the previous part's
    // terminator, and the last part leaves the final one.
    for (const char* p : parts) end = ::stpcpy(end, p);
    return text;
}

// Only positive GL names count: 0 marks a program that was never made and -1 one that was deleted
// and awaits a rebuild.
bool IsLive(const GLSLShader* s) { return s != nullptr && s->program > 0; }

// Deletes whichever GL names exist, then sets all three to -1 even where one was 0. That value is
// the rebuild-pending mark that InitShaderManagerResources and Shader_Reload_All look for.
void DeleteGLObjects(GLSLShader* s)
{
    if (s->program > 0) gl.DeleteProgram(static_cast<GLuint>(s->program));
    if (s->vertexShader > 0) gl.DeleteShader(static_cast<GLuint>(s->vertexShader));
    if (s->fragmentShader > 0) gl.DeleteShader(static_cast<GLuint>(s->fragmentShader));
    s->program = s->vertexShader = s->fragmentShader = -1;
}

// Zeroing the counts puts every old uniform handle out of range.
void FreeUniformTables(GLSLShader* s)
{
    for (int i = 0; i < s->samplerCount; ++i) VX_MM_FREE(s->samplers[i].name);
    for (int i = 0; i < s->uniformCount; ++i) VX_MM_FREE(s->uniforms[i].name);
    delete[] s->samplers;
    delete[] s->uniforms;
    s->samplers = nullptr;
    s->uniforms = nullptr;
    s->samplerCount = s->uniformCount = 0;
}

void DestroyShader(GLSLShader* s)
{
    if (s == nullptr) return;
    // Unbinds first so the cache never holds a deleted program's name. GL may hand that name out
    // again, and BindShader would then skip the bind.
    if (g_currentNativeShaderID != 0 && g_currentNativeShaderID == s->program) BindShader(0);
    DeleteGLObjects(s);
    FreeUniformTables(s);
    delete[] s->attributes;
    VX_MM_FREE(s->vertexText);
    VX_MM_FREE(s->fragmentText);
    delete s;
}

// Builds a program again from its kept texts, after its GL objects were deleted.
void RebuildShader(GLSLShader* s)
{
    // The matrix-set record is cleared because the new program has been sent no matrices. The
    // rebuild passes no error target and no attribute names, so a failure stays silent and the
    // attribute table stays as it was.
    DeleteGLObjects(s);
    FreeUniformTables(s);
    s->matrixSetID = -1;
    // A failed rebuild stays marked, so the next rebuild tries again and nothing binds it.
    if (!Shader_Build(s, nullptr, nullptr, 0, nullptr)) DeleteGLObjects(s);
}

void BindActiveAgain()
{
    GLSLShader* active = Shader_Get(g_ActiveUserShaderM);
    if (!IsLive(active)) {
        g_ActiveUserShaderM = -1;
        return;
    }
    // The context may be new: whatever the cache says, the driver is told.
    gl.UseProgram(static_cast<GLuint>(active->program));
    g_currentNativeShaderID = active->program;
}

int UniformLocation(GLuint program, const char* name) { return gl.GetUniformLocation(program, name); }

// Each lookup gives -1 when the linked program does not use that name.
void ReadStandardLocations(GLSLShader* s)
{
    const auto program = static_cast<GLuint>(s->program);
    s->posAttrib = gl.GetAttribLocation(program, "in_Position");
    s->normalAttrib = gl.GetAttribLocation(program, "in_Normal");
    s->texcoordAttrib = gl.GetAttribLocation(program, "in_TextureCoord");
    s->colourAttrib = gl.GetAttribLocation(program, "in_Colour");
    struct Named {
        int GLSLShader::*field;
        const char* name;
    };
    static const Named kUniforms[] = {
        {&GLSLShader::matricesLoc, "qs_Matrices"},
        {&GLSLShader::baseTextureLoc, "qs_BaseTexture"},
        {&GLSLShader::lightingEnabledLoc, "qs_LightingEnabled"},
        {&GLSLShader::vsFogEnabledLoc, "qs_VS_FogEnabled"},
        {&GLSLShader::fogStartLoc, "qs_FogStart"},
        {&GLSLShader::rcpFogRangeLoc, "qs_RcpFogRange"},
        {&GLSLShader::psFogEnabledLoc, "qs_PS_FogEnabled"},
        {&GLSLShader::fogColourLoc, "qs_FogColour"},
        {&GLSLShader::alphaTestEnabledLoc, "qs_AlphaTestEnabled"},
        {&GLSLShader::alphaRefValueLoc, "qs_AlphaRefValue"},
        {&GLSLShader::lightAmbientLoc, "u_LightEnv.ambientcol"},
        {&GLSLShader::lightDirLoc, "u_LightEnv.m_dirLights_dir"},
        {&GLSLShader::lightDirColourLoc, "u_LightEnv.m_dirLights_diffusecol"},
        {&GLSLShader::lightPosRangeLoc, "u_LightEnv.m_pointLights_posrange"},
        {&GLSLShader::lightPointColourLoc, "u_LightEnv.m_pointLights_diffusecol"},
    };
    for (const Named& u : kUniforms) s->*u.field = UniformLocation(program, u.name);
}

// The returned codes match GLSLAttribute::usage. in_Colour or in_Color gives 2 when it has no
// suffix or a suffix from 0 to 16, and every other name, the empty one included, gives 4. For
// example, in_Colour1 gives 2, while in_Colour17, in_Color01 and in_ColourA give 4.
int UsageOfAttribute(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return 1;
    if (std::strcmp(name, "in_Normal") == 0) return 3;
    for (const char* stem : {"in_Colour", "in_Color"}) {
        const size_t n = std::strlen(stem);
        if (std::strncmp(name, stem, n) != 0) continue;
        const char* digits = name + n;
        if (*digits == 0) return 2;
        // "0" to "16", no leading zeros beyond a lone "0".
        const size_t len = std::strlen(digits);
        if (len > 2 || std::strspn(digits, "0123456789") != len || (len == 2 && digits[0] == '0')) continue;
        if (std::atoi(digits) <= 16) return 2;
    }
    return 4;
}

// The program in force of the game shader in force, with the uniform a handle names; null when
// the handle names nothing there.
GLSLShader* ProgramForHandle(int handle, GLSLUniform** uniform)
{
    // Works from the script-level g_ActiveUserShader, not from g_ActiveUserShaderM, and binds the
    // program because glUniform calls write to the bound program.
    if (handle < 0 || g_ActiveUserShader == nullptr) return nullptr;
    GLSLShader* s = Shader_Get(g_ActiveUserShader->programIndex);
    if (!IsLive(s) || handle >= s->uniformCount) return nullptr;
    BindShader(s->program);
    *uniform = &s->uniforms[handle];
    return s;
}

template <typename T>
bool SendVector(int handle, int count, double x, double y, double z, double w)
{
    GLSLUniform* u = nullptr;
    if (ProgramForHandle(handle, &u) == nullptr) return false;
    // Sends only as many components as the uniform has, and only to its first element: count 4 on
    // a vec2 sends x and y, and a count of 0 or less sends nothing.
    count = std::min(count, u->columns);
    if (count <= 0) return false;
    const double in[4] = {x, y, z, w};
    T values[4];
    // The int path truncates toward zero, so 2.7 is sent as 2 and -1.5 as -1.
    for (int i = 0; i < count; ++i) values[i] = static_cast<T>(in[i]);
    if constexpr (std::is_same_v<T, int>) Shader_Set_Uniform_I(u->location, count, 1, values);
    else Shader_Set_Uniform_F(u->location, count, 1, values);
    return true;
}

template <typename T>
bool SendArray(int handle, int count, const T* values, const char* builtinName)
{
    GLSLUniform* u = nullptr;
    if (values == nullptr || count <= 0 || ProgramForHandle(handle, &u) == nullptr) return false;
    // A rows value of 2 or more marks a square float matrix, and count is measured in floats. A
    // mat4 with count 40 sends 2 matrices and ignores 8 values, while count 10 sends none. Integer
    // input is converted to float on this path.
    if (u->rows >= 2) {
        const int matrices = std::min(count / u->elements, u->arraySize);
        if (matrices == 0) return false;
        std::vector<float> floats(values, values + matrices * u->elements);
        Shader_Set_Uniform_Matrix(u->location, u->rows, matrices, floats.data());
        return true;
    }
    // For vectors rows is 1, so a vec3[4] accepts at most 12 values.
    const int total = u->rows * u->columns * u->arraySize;
    if (count > total) {
        VXError("%s: Array too large for shader", builtinName);
        return false;
    }
    // A short array fills whole vectors; the last one's missing components are 0.
    const int vectors = (count + u->columns - 1) / u->columns;
    // For count 7 on a vec3[4], vectors is 3 and the buffer holds 9 values, the last two of them
    // zero.
    std::vector<T> padded(static_cast<size_t>(vectors) * u->columns, T(0));
    std::copy_n(values, count, padded.begin());
    if constexpr (std::is_same_v<T, int>) Shader_Set_Uniform_I(u->location, u->columns, vectors, padded.data());
    else Shader_Set_Uniform_F(u->location, u->columns, vectors, padded.data());
    return true;
}

}  // namespace

// Vectors report their width and float matrices their column count; every other type, vec4 and
// mat4 included, reports 4.
int GetColumnsFromType(unsigned type)
{
    switch (type) {
    case GL_INT: case GL_FLOAT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: return 3;
    default: return 4;
    }
}

// Only the three square float matrices report more than one row, which is the test SendArray uses
// to choose its matrix path.
int GetRowsFromType(unsigned type)
{
    switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
    }
}

// Replaces any earlier text in *out. Nothing happens when either argument is null, and that is how
// rebuilds discard their errors.
void SetupErrorString(char** out, const char* text)
{
    if (out == nullptr || text == nullptr) return;
    dbg_csol->Output("Copying error %s\n", text);
    VX_MM_FREE(*out);
    *out = CopyText(text);
}

// Returns the compiled GL shader name, or 0 with the reason in *error. A shader object that fails
// to compile is deleted here.
unsigned LoadShader(unsigned stage, const char* text, char** error)
{
    const GLuint object = gl.CreateShader(stage);
    GLErrorCheck("LoadShader #1");
    if (object == 0) {
        SetupErrorString(error, "Could not create GL shader object\n");
        return 0;
    }
    const char* sources[2] = {"#extension GL_OES_standard_derivatives : enable\n", text};
    // On GLES, with the flag set, fragment shaders get the derivatives extension line as a
    // separate first source string. The null lengths make GL read each string up to its
    // terminator.
    const bool derivatives = g_IsGLES && g_AppendDerivativesExtToShader && stage == GL_FRAGMENT_SHADER;
    gl.ShaderSource(object, derivatives ? 2 : 1, derivatives ? sources : sources + 1, nullptr);
    GLErrorCheck("LoadShader #2");
    gl.CompileShader(object);
    GLErrorCheck("LoadShader #3");
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(object, GL_COMPILE_STATUS, &compiled);
    GLErrorCheck("LoadShader #4");
    if (compiled) return object;

    GLint length = 0;
    gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    GLErrorCheck("LoadShader #5");
    // The driver may report 0 when it has no log; the extra zeroed byte keeps the buffer
    // terminated.
    if (length <= 1) length = kMinLogLength;
    std::vector<char> log(static_cast<size_t>(length) + 1, 0);
    gl.GetShaderInfoLog(object, length, nullptr, log.data());
    GLErrorCheck("LoadShader #6");
    dbg_csol->Output("Error compiling shader:\n%s\n", log.data());
    dbg_csol->Output("\n%s\n", text);
    SetupErrorString(error, log.data());
    gl.DeleteShader(object);
    GLErrorCheck("LoadShader #7");
    GLErrorCheck("LoadShader #8");
    return 0;
}

// Compiles the vertex stage, then the fragment stage, then links. *fragmentFailed is set true only
// when the fragment stage fails to compile. On failure the objects made so far stay in the record
// for the caller to delete, as Shader_Setup and RebuildShader do.
bool Shader_Build(GLSLShader* shader, char** error, bool* fragmentFailed, int attributeCount, char** attributeNames)
{
    auto fail = [&](bool fragment) {
        if (fragmentFailed != nullptr) *fragmentFailed = fragment;
        return false;
    };
    shader->vertexShader = static_cast<int>(LoadShader(GL_VERTEX_SHADER, shader->vertexText, error));
    GLErrorCheck("Shader_Build #1");
    if (shader->vertexShader == 0) return fail(false);
    shader->fragmentShader = static_cast<int>(LoadShader(GL_FRAGMENT_SHADER, shader->fragmentText, error));
    GLErrorCheck("Shader_Build #2");
    if (shader->fragmentShader == 0) return fail(true);
    shader->program = static_cast<int>(gl.CreateProgram());
    GLErrorCheck("Shader_Build #3");
    if (shader->program == 0) {
        SetupErrorString(error, "Could not create GL program object\n");
        return fail(false);
    }
    const auto program = static_cast<GLuint>(shader->program);
    gl.AttachShader(program, static_cast<GLuint>(shader->vertexShader));
    gl.AttachShader(program, static_cast<GLuint>(shader->fragmentShader));
    GLErrorCheck("Shader_Build #4");
    gl.LinkProgram(program);
    GLErrorCheck("Shader_Build #5");
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    GLErrorCheck("Shader_Build #6");
    if (linked) {
        ReadStandardLocations(shader);
        InitialiseUniforms(shader);
        if (attributeCount > 0 && attributeNames != nullptr)
            InitialisePreParsedAttribs(shader, attributeCount, attributeNames);
        GLErrorCheck("Shader_Build #7");
        return true;
    }
    GLint length = 0;
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) length = kMinLogLength;
    std::vector<char> log(static_cast<size_t>(length) + 1, 0);
    gl.GetProgramInfoLog(program, length, nullptr, log.data());
    GLErrorCheck("Shader_Build #7");
    dbg_csol->Output("Error linking program:\n%s\n", log.data());
    SetupErrorString(error, log.data());
    return fail(false);
}

// Binds the program so the sampler stages can be set with glUniform1i, then binds 0, whatever
// program was bound before.
void InitialiseUniforms(GLSLShader* shader)
{
    const auto program = static_cast<GLuint>(shader->program);
    BindShader(shader->program);
    GLint active = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);

    struct Listed {
        std::string name;
        GLint size;
        GLenum type;
    };
    std::vector<Listed> samplers, uniforms;
    bool hasBase = false;
    for (GLint i = 0; i < active; ++i) {
        char name[kMaxUniformName] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, static_cast<GLuint>(i), kMaxUniformName, &length, &size, &type, name);
        // Cube samplers go into neither table, so they get no stage and no handle.
        if (type == GL_SAMPLER_CUBE) continue;
        if (type == GL_SAMPLER_2D) {
            hasBase = hasBase || std::strcmp(name, "qs_BaseTexture") == 0;
            samplers.push_back({name, size, type});
        } else {
            uniforms.push_back({name, size, type});
        }
    }

    shader->samplerCount = static_cast<int>(samplers.size());
    shader->samplers = samplers.empty() ? nullptr : new GLSLSampler[samplers.size()];
    // qs_BaseTexture always takes stage 0, and the other 2D samplers take the next stages in
    // listing order. The list [u_Noise, qs_BaseTexture, u_Mask] gives stages 1, 0, 2; without the
    // base sampler, [u_Noise, u_Mask] gives 0, 1.
    int nextStage = hasBase ? 1 : 0;
    for (size_t i = 0; i < samplers.size(); ++i) {
        GLSLSampler& entry = shader->samplers[i];
        entry.name = CopyText(samplers[i].name.c_str());
        entry.location = UniformLocation(program, entry.name);
        entry.stage = samplers[i].name == "qs_BaseTexture" ? 0 : nextStage++;
        gl.Uniform1i(entry.location, entry.stage);
    }

    shader->uniformCount = static_cast<int>(uniforms.size());
    // A uniform's handle is its position in this table, which follows the driver's listing order.
    shader->uniforms = uniforms.empty() ? nullptr : new GLSLUniform[uniforms.size()];
    for (size_t i = 0; i < uniforms.size(); ++i) {
        GLSLUniform& entry = shader->uniforms[i];
        entry.name = CopyText(uniforms[i].name.c_str());
        entry.location = UniformLocation(program, entry.name);
        entry.type = uniforms[i].type;
        entry.columns = GetColumnsFromType(entry.type);
        entry.rows = GetRowsFromType(entry.type);
        entry.elements = entry.rows * entry.columns;
        entry.arraySize = uniforms[i].size;
    }
    BindShader(0);
}

// Replaces any earlier table, and usageIndex counts earlier names with the same usage. The list
// [in_Position, in_TextureCoord, in_TextureCoord1, in_Colour] gives usage/index pairs 1/0, 4/0,
// 4/1, 2/0. A null name is read as an empty one.
void InitialisePreParsedAttribs(GLSLShader* shader, int count, char** names)
{
    delete[] shader->attributes;
    shader->attributes = new GLSLAttribute[count];
    shader->attributeCount = count;
    int perUsage[5] = {};
    for (int i = 0; i < count; ++i) {
        GLSLAttribute& a = shader->attributes[i];
        const char* name = names[i] != nullptr ? names[i] : "";
        a.location = gl.GetAttribLocation(static_cast<GLuint>(shader->program), name);
        a.usage = UsageOfAttribute(name);
        a.usageIndex = perUsage[a.usage]++;
    }
}

// Null or empty texts give null and leave *error untouched. The record owns copies of both texts,
// and a failed build is destroyed together with its partial GL objects.
GLSLShader* Shader_Setup(const char* vertex, const char* fragment, char** error, bool* fragmentFailed,
                         int attributeCount, char** attributeNames)
{
    if (vertex == nullptr || fragment == nullptr || vertex[0] == 0 || fragment[0] == 0) return nullptr;
    auto* shader = new GLSLShader;
    shader->vertexText = CopyText(vertex);
    shader->fragmentText = CopyText(fragment);
    if (!Shader_Build(shader, error, fragmentFailed, attributeCount, attributeNames)) {
        DestroyShader(shader);
        return nullptr;
    }
    return shader;
}

int Shader_Add(const char* vertex, const char* fragment, char** error, bool* fragmentFailed, int attributeCount,
               char** attributeNames)
{
    GLSLShader* shader = Shader_Setup(vertex, fragment, error, fragmentFailed, attributeCount, attributeNames);
    if (shader == nullptr) return -1;
    AppendToTable(shader);
    return g_ShaderCount - 1;
}

bool Shader_Load(Shader* shader)
{
    shader->programIndex = Shader_Add(shader->glslVertex, shader->glslFragment, &shader->error,
                                      &shader->fragmentFailed, shader->attributeCount, shader->attributeNames);
    if (shader->programIndex < 0) return false;
    // Each value is -1 when the program lacks that sampler or uniform.
    shader->baseTextureStage = Shader_Get_Sampler_Index(shader, "qs_BaseTexture");
    shader->matricesHandle = Shader_Get_Uniform_Handle(shader, "qs_Matrices");
    shader->lightsDirectionHandle = Shader_Get_Uniform_Handle(shader, "qs_Lights_Direction");
    shader->lightsPosRangeHandle = Shader_Get_Uniform_Handle(shader, "qs_Lights_PosRange");
    shader->lightsColourHandle = Shader_Get_Uniform_Handle(shader, "qs_Lights_Colour");
    shader->ambientColourHandle = Shader_Get_Uniform_Handle(shader, "qs_AmbientColour");
    shader->lightingEnabledHandle = Shader_Get_Uniform_Handle(shader, "qs_LightingEnabled");
    return true;
}

char* LoadFile(const char* path, unsigned& size)
{
    int length = 0;
    uint8_t* data = LoadSave::ReadSaveFile(path, &length);
    if (data == nullptr) data = LoadSave::ReadBundleFile(path, &length);
    size = data != nullptr ? static_cast<unsigned>(length) : 0;
    return reinterpret_cast<char*>(data);
}

// Both files must load. Each gets the built-in preamble and common code in front, and the joined
// texts are freed once Shader_Add has copied them.
int Shader_Load(const char* vertexPath, const char* pixelPath)
{
    unsigned vertexSize = 0, pixelSize = 0;
    char* vertexFile = LoadFile(vertexPath, vertexSize);
    char* pixelFile = LoadFile(pixelPath, pixelSize);
    int index = -1;
    if (vertexFile != nullptr && pixelFile != nullptr) {
        char* vertex = JoinTexts({VS_Preamble_GL, VS_Common, vertexFile});
        char* pixel = JoinTexts({PS_Preamble_GL, PS_Common, pixelFile});
        index = Shader_Add(vertex, pixel);
        VX_MM_FREE(vertex);
        VX_MM_FREE(pixel);
    }
    VX_MM_FREE(vertexFile);
    VX_MM_FREE(pixelFile);
    return index;
}

GLSLShader* Shader_Get(int index) { return index >= 0 && index < g_ShaderCount ? g_Shaders[index] : nullptr; }

// Records a request without touching GL. For example, with 2 active, requesting 5 and then 2
// leaves the flag clear, so the next commit does nothing.
void Shader_SetM(int index)
{
    if (index == g_NextActiveUserShaderM) return;
    g_ShaderDirtyM = index != g_ActiveUserShaderM;
    g_NextActiveUserShaderM = index;
}

// A request that does not name a live program sets the active index to -1 but leaves the GL
// binding as it was.
void Shader_Commit()
{
    if (!g_ShaderDirtyM) return;
    g_ShaderDirtyM = false;
    GLSLShader* next = Shader_Get(g_NextActiveUserShaderM);
    if (IsLive(next)) {
        g_ActiveUserShaderM = g_NextActiveUserShaderM;
        BindShader(next->program);
    } else {
        g_ActiveUserShaderM = -1;
    }
}

void BindShader(int program)
{
    if (program == g_currentNativeShaderID) return;
    gl.UseProgram(static_cast<GLuint>(program));
    g_currentNativeShaderID = program;
}

void SetShader(Shader* shader) { Shader_SetM(shader != nullptr ? shader->programIndex : -1); }

// Matches by location rather than by name, so an array uniform answers both to its name and to
// name[0]. Returns -1 unless the program is live.
int Shader_Get_Uniform_Handle(Shader* shader, const char* name)
{
    GLSLShader* s = shader != nullptr ? Shader_Get(shader->programIndex) : nullptr;
    if (!IsLive(s) || s->uniforms == nullptr || name == nullptr) return -1;
    const int location = UniformLocation(static_cast<GLuint>(s->program), name);
    if (location < 0) return -1;  // built-in gl_ uniforms are listed with location -1
    for (int i = 0; i < s->uniformCount; ++i)
        if (s->uniforms[i].location == location) return i;
    return -1;
}

// Returns the sampler's stage, not its table position. Because it reads only the tables, it still
// answers while the GL objects are deleted.
int Shader_Get_Sampler_Index(Shader* shader, const char* name)
{
    GLSLShader* s = shader != nullptr ? Shader_Get(shader->programIndex) : nullptr;
    if (s == nullptr || name == nullptr) return -1;
    for (int i = 0; i < s->samplerCount; ++i)
        if (std::strcmp(s->samplers[i].name, name) == 0) return s->samplers[i].stage;
    return -1;
}

bool Shader_Set_Uniform_I(int handle, int count, double x, double y, double z, double w)
{
    return SendVector<int>(handle, count, x, y, z, w);
}

bool Shader_Set_Uniform_F(int handle, int count, double x, double y, double z, double w)
{
    return SendVector<float>(handle, count, x, y, z, w);
}

bool Shader_Set_Uniform_B(int handle, int count, double x, double y, double z, double w)
{
    return SendVector<int>(handle, count, x, y, z, w);
}

bool Shader_Set_Uniform_IA(int handle, int count, const int* values)
{
    return SendArray(handle, count, values, "shader_set_uniform_i_array");
}

bool Shader_Set_Uniform_FA(int handle, int count, const float* values)
{
    return SendArray(handle, count, values, "shader_set_uniform_f_array");
}

// Here count is measured in matrices and capped at the uniform's array length, so values must hold
// 16 floats for each matrix sent.
bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values)
{
    GLSLUniform* u = nullptr;
    if (values == nullptr || count <= 0 || ProgramForHandle(handle, &u) == nullptr || u->columns != 4) return false;
    Shader_Set_Uniform_Matrix(u->location, 4, std::min(count, u->arraySize), values);
    return true;
}

// Flushes the batch before the value changes. A components value outside 1 to 4 sends nothing.
void Shader_Set_Uniform_I(int location, int components, int count, const int* values)
{
    if (location == -1 || values == nullptr) return;
    Graphics::Flush();
    switch (components) {
    case 1: gl.Uniform1iv(location, count, values); break;
    case 2: gl.Uniform2iv(location, count, values); break;
    case 3: gl.Uniform3iv(location, count, values); break;
    case 4: gl.Uniform4iv(location, count, values); break;
    default: break;
    }
}

void Shader_Set_Uniform_F(int location, int components, int count, const float* values)
{
    if (location == -1 || values == nullptr) return;
    switch (components) {
    case 1: gl.Uniform1fv(location, count, values); break;
    case 2: gl.Uniform2fv(location, count, values); break;
    case 3: gl.Uniform3fv(location, count, values); break;
    case 4: gl.Uniform4fv(location, count, values); break;
    default: break;
    }
}

void Shader_Set_Uniform_Matrix(int location, int rows, int count, const float* values)
{
    if (location == -1 || values == nullptr) return;
    Graphics::Flush();
    switch (rows) {
    case 2: gl.UniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: gl.UniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: gl.UniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

// Skips an out-of-range stage, a null texture, and a texture the stage already holds, so repeating
// the same set costs no flush.
void Shader_Set_Texture(int stage, void* texture)
{
    if (stage < 0 || stage >= kTextureStages || texture == nullptr || texture == _pLastTexture[stage]) return;
    Graphics::Flush();
    Graphics::SetTexture(stage, static_cast<Texture*>(texture));
}

// Run after a new context: rebuilds each program marked -1, drops any pending request, and binds
// the active program again whatever the cache says.
void InitShaderManagerResources()
{
    for (GLSLShader* s : Table())
        if (s->program == -1) RebuildShader(s);
    g_NextActiveUserShaderM = g_ActiveUserShaderM;
    g_ShaderDirtyM = false;
    BindActiveAgain();
}

// Unbinds first so the cache holds 0, then deletes every GL object; the texts and tables stay for
// the rebuild.
void Shader_Flush_All()
{
    BindShader(0);
    for (GLSLShader* s : Table()) DeleteGLObjects(s);
}

void FreeShaderManagerResources()
{
    GLErrorCheck("FreeShaderManagerResources 1");
    Shader_Flush_All();
    GLErrorCheck("FreeShaderManagerResources 2");
}

void DeleteShaderManagerResources()
{
    for (int i = 0; i < g_ShaderCount; ++i) DestroyShader(g_Shaders[i]);
    VX_MM_FREE(g_Shaders);
    g_Shaders = nullptr;
    g_ShaderCount = s_capacity = 0;
    // Indices into the emptied table would name whatever program comes next.
    g_ActiveUserShaderM = g_NextActiveUserShaderM = -1;
    g_ShaderDirtyM = false;
}

void Shader_Reload_All()
{
    for (GLSLShader* s : Table())
        if (s->program == -1) RebuildShader(s);
    BindActiveAgain();
}

// Rebuilds one program whatever its state. If it is the active one, it is bound again, or dropped
// to none when the rebuild failed.
void Shader_Reload(int index)
{
    GLSLShader* s = Shader_Get(index);
    if (s == nullptr) return;
    RebuildShader(s);
    if (index == g_ActiveUserShaderM) BindActiveAgain();
}
