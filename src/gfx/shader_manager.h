// The shader manager: GLSL programs built from source pairs, their samplers, uniforms and
// attributes, the game program in force, and the uniform setters behind the script built-ins.
#pragma once

struct Shader;

struct GLSLSampler {
    char* name;
    int location;
    int stage;
};

struct GLSLAttribute {
    int location;
    int usage;       // 1 position, 2 colour, 3 normal, 4 texture coordinate
    int usageIndex;  // earlier attributes of the same usage
};

struct GLSLUniform {
    char* name;
    int location;
    unsigned type;
    int columns;
    int rows;
    int elements;
    int arraySize;
};

struct GLSLShader {
    int vertexShader = 0;    // GL names: 0 never made, -1 deleted (rebuild pending)
    int fragmentShader = 0;
    int program = 0;
    char* vertexText = nullptr;
    char* fragmentText = nullptr;
    GLSLSampler* samplers = nullptr;
    int samplerCount = 0;
    int posAttrib = -1, normalAttrib = -1, texcoordAttrib = -1, colourAttrib = -1;
    GLSLAttribute* attributes = nullptr;
    int attributeCount = 0;
    int matricesLoc = -1, baseTextureLoc = -1, lightingEnabledLoc = -1, vsFogEnabledLoc = -1;
    int fogStartLoc = -1, rcpFogRangeLoc = -1, psFogEnabledLoc = -1, fogColourLoc = -1;
    int alphaTestEnabledLoc = -1, alphaRefValueLoc = -1;
    int lightAmbientLoc = -1, lightDirLoc = -1, lightDirColourLoc = -1, lightPosRangeLoc = -1,
        lightPointColourLoc = -1;
    GLSLUniform* uniforms = nullptr;
    int uniformCount = 0;
    int matrixSetID = -1;
};

extern GLSLShader** g_Shaders;
extern int g_ShaderCount;
extern int g_ActiveUserShaderM;
extern int g_NextActiveUserShaderM;
extern bool g_ShaderDirtyM;
extern int g_currentNativeShaderID;

int Shader_Add(const char* vertex, const char* fragment, char** error = nullptr, bool* fragmentFailed = nullptr,
               int attributeCount = 0, char** attributeNames = nullptr);
GLSLShader* Shader_Setup(const char* vertex, const char* fragment, char** error, bool* fragmentFailed,
                         int attributeCount, char** attributeNames);
bool Shader_Build(GLSLShader* shader, char** error, bool* fragmentFailed, int attributeCount, char** attributeNames);
unsigned LoadShader(unsigned stage, const char* text, char** error);
void SetupErrorString(char** out, const char* text);
void InitialiseUniforms(GLSLShader* shader);
void InitialisePreParsedAttribs(GLSLShader* shader, int count, char** names);
// Compiles a game shader and fills in its program index, base texture stage and uniform handles.
bool Shader_Load(Shader* shader);
// A program from two files (save area first, then the bundle) behind the built-in common code.
int Shader_Load(const char* vertexPath, const char* pixelPath);
// The whole file plus a zero byte (a memory-manager block), or null when it is in neither place.
char* LoadFile(const char* path, unsigned& size);
int GetColumnsFromType(unsigned type);
int GetRowsFromType(unsigned type);

GLSLShader* Shader_Get(int index);
void Shader_SetM(int index);
void Shader_Commit();
void BindShader(int program);
void SetShader(Shader* shader);
int Shader_Get_Uniform_Handle(Shader* shader, const char* name);
int Shader_Get_Sampler_Index(Shader* shader, const char* name);

// Handle-based setters send to the program of the game shader in force; false when nothing was sent.
bool Shader_Set_Uniform_I(int handle, int count, double x, double y, double z, double w);
bool Shader_Set_Uniform_F(int handle, int count, double x, double y, double z, double w);
bool Shader_Set_Uniform_B(int handle, int count, double x, double y, double z, double w);
bool Shader_Set_Uniform_IA(int handle, int count, const int* values);
bool Shader_Set_Uniform_FA(int handle, int count, const float* values);
bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values);
// Location-based setters send to the bound program; nothing for location -1 or null values.
void Shader_Set_Uniform_I(int location, int components, int count, const int* values);
void Shader_Set_Uniform_F(int location, int components, int count, const float* values);
void Shader_Set_Uniform_Matrix(int location, int rows, int count, const float* values);
void Shader_Set_Texture(int stage, void* texture);

void InitShaderManagerResources();
void FreeShaderManagerResources();
void DeleteShaderManagerResources();
void Shader_Reload_All();
void Shader_Reload(int index);
void Shader_Flush_All();
