// Binding the compiled code to the loaded game: the global variables and the global object made
// before the chunks are read, the names bound to ids after them, and the chunks that carry
// code-binding data ("FUNC", "VARI", "GLOB", "QSEN", "FEAT").
#pragma once

#include <cstdint>

// Game-end scripts ("QSEN"): code-entry indices; the game end sets the count to -1 once run.
extern int g_numGameEndScripts;
extern const uint32_t* g_pGameEndScripts;
// Feature flags ("FEAT"): names in the data file; an entry may be null.
extern int g_numFeatureFlags;
extern const char** g_ppFeatureFlags;
// Slot count of a locals scope.
extern int g_nLocalVariables;

// Chunk readers: data and size of the chunk, base of the file image. Damaged data is reported
// through LoadError and patches nothing.
bool FUNC_Load(uint8_t* data, uint32_t size, uint8_t* base);
// False (with both name tables empty) for a chunk shorter than 32 bytes.
bool VARI_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The layouts of format versions below 15 ("FUNC_Load" and "VARI_Load" hand them on).
bool OLD_FUNC_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool OLD_VARI_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool GLOB_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool QSEN_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool FEAT_Load(uint8_t* data, uint32_t size, uint8_t* base);

bool IsFeatureEnabled(const char* name);

// Before the first chunk of the full load: the compiled code's global variables get their ids,
// the global object and the global container are made, and the collector thread starts.
void Code_Load_SetupGlobals();
// After the last chunk: the variable and called-function lists and the compiled functions' own
// records get their ids.
void Code_Load_BindNames();
// Forgets the code-binding lists (the data they point into is about to go).
void Code_Load_Reset();
