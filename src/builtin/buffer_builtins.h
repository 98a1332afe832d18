// The buffer_* built-ins and the asynchronous save and load of buffers, alone or in groups.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;
struct HTTP_REQ_CONTEXT;

#define BUFFER_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
BUFFER_BUILTIN(F_BUFFER_Create);
BUFFER_BUILTIN(F_BUFFER_Delete);
BUFFER_BUILTIN(F_BUFFER_Write);
BUFFER_BUILTIN(F_BUFFER_Read);
BUFFER_BUILTIN(F_BUFFER_Poke);
BUFFER_BUILTIN(F_BUFFER_Peek);
BUFFER_BUILTIN(F_BUFFER_Seek);
BUFFER_BUILTIN(F_BUFFER_Save);
BUFFER_BUILTIN(F_BUFFER_Save_Ext);
BUFFER_BUILTIN(F_BUFFER_Load);
BUFFER_BUILTIN(F_BUFFER_Load_Ext);
BUFFER_BUILTIN(F_BUFFER_Load_Partial);
BUFFER_BUILTIN(F_BUFFER_Save_Async);
BUFFER_BUILTIN(F_BUFFER_Load_Async);
BUFFER_BUILTIN(F_BUFFER_Async_Group_Begin);
BUFFER_BUILTIN(F_BUFFER_Async_Group_End);
BUFFER_BUILTIN(F_BUFFER_Async_Group_Option);
BUFFER_BUILTIN(F_BUFFER_Copy);
BUFFER_BUILTIN(F_BUFFER_Exists);
BUFFER_BUILTIN(F_BUFFER_Get_Type);
BUFFER_BUILTIN(F_BUFFER_Get_Alignment);
BUFFER_BUILTIN(F_BUFFER_Fill);
BUFFER_BUILTIN(F_BUFFER_Get_Size);
BUFFER_BUILTIN(F_BUFFER_Tell);
BUFFER_BUILTIN(F_BUFFER_Resize);
BUFFER_BUILTIN(F_BUFFER_MD5);
BUFFER_BUILTIN(F_BUFFER_SHA1);
BUFFER_BUILTIN(F_BUFFER_CRC32);
BUFFER_BUILTIN(F_BUFFER_Base64_Encode);
BUFFER_BUILTIN(F_BUFFER_Base64_Decode);
BUFFER_BUILTIN(F_BUFFER_Base64_Decode_Ext);
BUFFER_BUILTIN(F_BUFFER_Sizeof);
BUFFER_BUILTIN(F_BUFFER_Get_Address);
BUFFER_BUILTIN(F_BUFFER_Get_Surface);
BUFFER_BUILTIN(F_BUFFER_Set_Surface);
BUFFER_BUILTIN(F_BUFFER_Set_Used_Size);
BUFFER_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer);
BUFFER_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext);
BUFFER_BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer);
BUFFER_BUILTIN(F_BUFFER_Compress);
BUFFER_BUILTIN(F_BUFFER_Decompress);
#undef BUFFER_BUILTIN

// A table buffer wrapping data (a fast buffer takes a copy); its used size is the size.
int AllocateIBuffer(void* data, int size, bool owns, int format, int alignment);
// WriteArray(buffer_u8) on a table buffer; -1 after "Illegal Buffer Index %d".
int Buffer_Write_Array(int index, unsigned char* bytes, int count);
// Whether an asynchronous group is open.
bool IsInBufferGroupOperation();

// Completions have the request queue's signature and return the event kind to raise; their data
// is the user pointer the request was queued with.
using BufferAsyncCompletion = int (*)(HTTP_REQ_CONTEXT* request, void* data, int* map);
// One queued file: the request id, or -1 (inside an open group, or refused).
int BufferSaveAsync(int index, const char* file, int offset, int size, BufferAsyncCompletion completion, long user,
                    void* userPointer, bool useGroup, const char* groupName, bool);
int BufferLoadAsync(int index, const char* file, int offset, int size, BufferAsyncCompletion completion, long user,
                    void* userPointer, bool useGroup, const char* groupName, bool);
// Whether every file of a save or load request was written or read (for completions).
bool BufferAsyncSucceeded(HTTP_REQ_CONTEXT* request);
// The default completion: gives back the loads' holds on their buffers, makes the event's map
// {"id", "status", "error"} and names the save/load event (72).
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* data, int* map);

// Vertex buffers, as the vertex-buffer floor shows them to the buffer built-ins; left null, no
// vertex buffer exists.
struct BufferVertexSource {
    // False for no such vertex buffer; else its bytes, vertex count, format id and frozen flag.
    bool (*get)(int vertexBuffer, const unsigned char** bytes, int* vertexCount, int* format, bool* frozen) = nullptr;
};
extern BufferVertexSource g_BufferVertexSource;

// Group options kept for other platforms' save services.
extern char* g_SaveSubTitle;
extern char* g_SaveSlotTitle;
extern char* g_PS4_TitleId;
extern char* g_PS4_Fingerprint;
extern char* g_PS5_TitleId;
extern char* g_PS5_Fingerprint;
extern bool g_ShowSaveDialogs;
extern int32_t g_PadSaveIndex;
extern int32_t g_SaveSlotSize;
extern int32_t g_PSNOutofspaceMessage;
extern int32_t g_AccountId;
extern int32_t g_PS_Create_Backup;
extern bool g_PS5NoSpaceDialog;
extern bool g_PS5RetrySaveWhenNoSpace;

// Drops the open group and its pending entries, giving back the holds of its loads (game end).
void Buffer_AsyncReset();
