/*
 * Implements the buffer_* script built-ins over buffer slots, and queues asynchronous buffer saves
 * and loads, alone or in named groups. Each built-in reads its arguments, resolves the slot
 * through BufferArg or GetIBuffer, reports a bad index through VXError and forwards to an IBuffer
 * method. An asynchronous call becomes a one-file request at once, or, while a group opened by
 * buffer_async_group_begin is open, joins the global save or load list until
 * buffer_async_group_end turns that list into one request. A request's Process does all its file
 * work in one per-frame call, and the default completion then gives back the holds that loads took
 * on their buffers and builds the event map.
 */
#include "builtin/buffer_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "buffer/vertex_format.h"
#include "buffer/whitelist.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/conversions.h"
#include "value/ref_string.h"

// Text options are owned copies made through ReplaceText; null means the option was never set or
// was cleared.
char* g_SaveSubTitle = nullptr;
char* g_SaveSlotTitle = nullptr;
char* g_PS4_TitleId = nullptr;
char* g_PS4_Fingerprint = nullptr;
char* g_PS5_TitleId = nullptr;
char* g_PS5_Fingerprint = nullptr;
bool g_ShowSaveDialogs = true;
// Numeric options are written only by buffer_async_group_option, and g_AccountId goes back to -1
// each time a group ends.
int32_t g_PadSaveIndex = -1;
int32_t g_SaveSlotSize = -1;
int32_t g_PSNOutofspaceMessage = 0;
int32_t g_AccountId = -1;
int32_t g_PS_Create_Backup = 0;
bool g_PS5NoSpaceDialog = true;
bool g_PS5RetrySaveWhenNoSpace = true;
// Its get hook stays null until the vertex-buffer side installs it; VertexBytes then reports every
// vertex buffer as missing.
BufferVertexSource g_BufferVertexSource;

namespace {

// The event kind that AsyncSaveLoadCreateUpdateMap returns for every finished save or load
// request.
constexpr int kAsyncSaveLoadEvent = 72;

// One queued file. The file name is an owned copy. For a save, data owns a copy of the bytes taken
// at queue time, and offset and size describe that span; for a load, data stays null, and offset
// and size are handed to the copy into the buffer. done marks a load entry that Process has
// already handled.
struct SAsyncBuffer {
    SAsyncBuffer* next = nullptr;
    int index = -1;
    char* file = nullptr;
    uint8_t* data = nullptr;
    int size = 0;
    int offset = 0;
    long user = 0;
    bool done = false;
};

// Pending entries of the open group, newest first; at most one of the two lists is meant to be
// non-empty, since QueueAsync refuses to mix kinds inside a group.
SAsyncBuffer* g_pAsyncSaveBuffers = nullptr;
SAsyncBuffer* g_pAsyncLoadBuffers = nullptr;
// Owned copy of the open group's name; non-null exactly while a group is open.
char* g_pAsyncGroup = nullptr;

// Frees a whole chain, each node's file and data included, so the caller must not touch the nodes
// afterwards.
void FreeEntries(SAsyncBuffer* entry)
{
    while (entry != nullptr) {
        SAsyncBuffer* next = entry->next;
        MemoryManager::Free(entry->file);
        MemoryManager::Free(entry->data);
        delete entry;
        entry = next;
    }
}

// Loads that will never run give back the holds they took on their buffers: nothing else would
// lower them, and a held buffer cannot be deleted.
void GiveBackHolds(SAsyncBuffer* loads)
{
    for (SAsyncBuffer* e = loads; e != nullptr; e = e->next)
        if (IBuffer* b = GetIBuffer(e->index)) --b->m_InUse;
}

// Frees the old text before storing a copy; passing null leaves the slot null.
void ReplaceText(char*& slot, const char* text)
{
    MemoryManager::Free(slot);
    slot = text != nullptr ? VXStrDup(text) : nullptr;
}

// One queued save or load request. It owns its entry chain and its group-name copy, both freed by
// the destructor, and runs through the per-frame hook set in the constructor.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncCompletion completion, SAsyncBuffer* list, const char* name, bool isSave,
                                bool isGroup, void* user)
        : HTTP_REQ_CONTEXT("", 0, completion, nullptr, user, true),
          entries(list),
          group(VXStrDup(name != nullptr ? name : "")),
          save(isSave),
          grouped(isGroup),
          nameEmpty(name == nullptr || name[0] == '\0'),
          userPointer(user)
    {
        // The request does its work only when this hook is called for it.
        m_pPerFrame = &Process;
    }
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override
    {
        FreeEntries(entries);
        MemoryManager::Free(group);
    }
    static void Process(HTTP_REQ_CONTEXT* base);

    SAsyncBuffer* entries;
    char* group;
    bool save;
    // Starts at 1 and drops to 0 once any file fails; BufferAsyncSucceeded and the default
    // completion's map read it.
    int32_t status = 1;
    int32_t error = 0;
    bool grouped;
    // True for a null or empty group name; Process then uses each file name as it is, without a
    // folder prefix.
    bool nameEmpty;
    void* userPointer;
};

// Example: ("slot1", "a.dat", false) gives "slot1/a.dat"; with bare true, or an empty folder, it
// gives "a.dat".
std::string JoinPath(const char* folder, const char* file, bool bare)
{
    if (bare || folder == nullptr || folder[0] == '\0') return file;
    return std::string(folder) + "/" + file;
}

// The file from the save area, else the bundle; null when neither has it.
uint8_t* ReadAnywhere(const std::string& name, int* length)
{
    // The save area is checked first, so a saved file hides a bundle file of the same name.
    if (LoadSave::SaveFileExists(name.c_str())) return LoadSave::ReadSaveFile(name.c_str(), length);
    if (LoadSave::BundleFileExists(name.c_str())) return LoadSave::ReadBundleFile(name.c_str(), length);
    return nullptr;
}

void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* base)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // Once complete, later per-frame calls do nothing.
    if (r->m_State == HTTP_STATE_COMPLETE) return;
    if (r->save) {
        for (SAsyncBuffer* e = r->entries; e != nullptr; e = e->next) {
            // Mapped as one name, so a file name that climbs out of the group's folder is
            // refused like any other name outside the save area.
            const std::string name = JoinPath(r->group, e->file, r->nameEmpty);
            // A failed write marks the whole request failed but does not stop the writes of later
            // entries.
            if (!LoadSave::WriteFile(name.c_str(), e->data, e->size)) r->status = 0;
        }
    } else {
        for (SAsyncBuffer* e = r->entries; e != nullptr; e = e->next) {
            if (e->done) continue;
            int length = 0;
            // The group-prefixed name is tried first, then the plain file name, each in the save
            // area and then the bundle.
            uint8_t* file = ReadAnywhere(JoinPath(r->group, e->file, r->nameEmpty), &length);
            if (file == nullptr) file = ReadAnywhere(e->file, &length);
            IBuffer* buffer = GetIBuffer(e->index);
            // A missing file or an empty buffer slot only marks the request failed; the entry is
            // still marked done, and any bytes read are freed.
            if (file == nullptr || buffer == nullptr) {
                r->status = 0;
            } else {
                // Copies the file's bytes into the entry's buffer, using the entry's size and
                // offset.
                IBuffer::CopyMemoryToBuffer(buffer, file, length, 0, e->size, e->offset, true, false, false);
            }
            MemoryManager::Free(file);
            e->done = true;
        }
    }
    // Every entry is handled in the one call, so a request completes on the first frame it is
    // processed.
    r->m_State = HTTP_STATE_COMPLETE;
}

// Turns a list of entries into one request; its id or -1.
int KickAsyncBuffer(bool save, SAsyncBuffer* entries, const char* name, bool group, bool,
                    BufferAsyncCompletion completion, void* userPointer, bool clearLists, bool)
{
    if (clearLists) {
        g_pAsyncSaveBuffers = nullptr;
        g_pAsyncLoadBuffers = nullptr;
    }
    if (!save) {
        int count = 0;
        bool inBundle = false;
        for (SAsyncBuffer* e = entries; e != nullptr; e = e->next) ++count;
        if (count > 1) {
            // The loop stops at the first file found in the bundle.
            for (SAsyncBuffer* e = entries; e != nullptr && !inBundle; e = e->next) {
                dbg_csol->Output("LOAD: checking file %s\n", e->file);
                // Only the part after the last slash is checked, e.g. "saves/a.dat" is looked up
                // as "a.dat".
                char* bare = const_cast<char*>(std::strrchr(e->file, '/'));
                inBundle = LoadSave::BundleFileExists(bare != nullptr ? bare + 1 : e->file);
            }
        }
        dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, inBundle ? 1 : 0);
        if (inBundle) {
            GiveBackHolds(entries);
            FreeEntries(entries);
            VXError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(completion != nullptr ? completion : &AsyncSaveLoadCreateUpdateMap,
                                                    entries, name, save, group, userPointer);
    return request->m_ID;
}

// Builds one entry for a save or load. Inside an open group it joins the matching global list and
// the result is -1; otherwise it is sent at once as its own request.
int QueueAsync(bool save, int index, const char* file, int offset, int size, BufferAsyncCompletion completion,
               long user, void* userPointer, bool useGroup, const char* groupName)
{
    // One group request does only one kind of work, so a save is refused while group loads are
    // pending, and a load while group saves are pending.
    if (useGroup && g_pAsyncGroup != nullptr && (save ? g_pAsyncLoadBuffers : g_pAsyncSaveBuffers) != nullptr) {
        VXError("mixing async save and loads in the same group");
        return -1;
    }
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return -1;
    }
    auto* entry = new SAsyncBuffer;
    entry->index = index;
    entry->file = VXStrDup(file != nullptr ? file : "");
    entry->user = user;
    if (save) {
        // Example: used size 100, offset 90, size 20: 90 + 20 passes 100, so size becomes 10; a
        // negative size also means up to the used end.
        offset = std::min(std::max(offset, 0), buffer->m_UsedSize);
        if (size < 0 || int64_t(offset) + size > buffer->m_UsedSize) size = buffer->m_UsedSize - offset;
        entry->offset = offset;
        entry->size = size;
        // One extra byte is allocated, so even a zero-byte save gets a block.
        entry->data = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(size) + 1, false));
        if (size > 0) std::memcpy(entry->data, buffer->m_Data + offset, static_cast<size_t>(size));
    } else {
        // The hold makes buffer_delete refuse this buffer until the completion gives it back.
        ++buffer->m_InUse;
        entry->offset = offset;
        entry->size = size;
    }
    // Entries are pushed at the front, so the group list holds them newest first and Process walks
    // them in that order.
    if (useGroup && g_pAsyncGroup != nullptr) {
        SAsyncBuffer*& list = save ? g_pAsyncSaveBuffers : g_pAsyncLoadBuffers;
        entry->next = list;
        list = entry;
        return -1;
    }
    // Outside a group the folder is groupName or "default" and nameEmpty is false, so file "a.sav"
    // is written as "default/a.sav".
    return KickAsyncBuffer(save, entry, groupName != nullptr ? groupName : "default", false, false, completion,
                           userPointer, true, false);
}

// Reads the slot index from argument i; a null message leaves the error unreported and only gives
// null.
IBuffer* BufferArg(RValue* args, int i, const char* message = "Illegal Buffer Index %d")
{
    const int index = VXGetInt32(args, i);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr && message != nullptr) VXError(message, index);
    return buffer;
}

void SetPointerResult(RValue& result, void* p)
{
    SetResult(result, VALUE_PTR, 0);
    result.ptr = p;
}

// The slot a value names, or -1; a text that is no number names none rather than raising.
bool NamesOccupiedSlot(const RValue* v)
{
    switch (KIND_RValue(v)) {
    case VALUE_STRING: {
        const char* text = StringText(v);
        char* end = nullptr;
        const double d = text != nullptr ? std::strtod(text, &end) : 0.0;
        if (text == nullptr || end == text || *end != '\0' || !(d >= 0.0 && d < 2147483648.0)) return false;
        return GetIBuffer(static_cast<int>(d)) != nullptr;
    }
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return GetIBuffer(INT32_RValue(v)) != nullptr;
    default:
        return false;
    }
}

// The index of a new table buffer over block, or -1 when there is none.
int TableBufferFrom(uint8_t* block, unsigned int length, const IBuffer& like)
{
    if (block == nullptr || length == 0) {
        MemoryManager::Free(block);
        return -1;
    }
    const int index = AllocateIBuffer(block, static_cast<int>(length), true, like.m_Type, like.m_Alignment);
    // A fast buffer copies the bytes, so the block is freed here; a standard buffer was made with
    // owns set and keeps the block.
    if (like.m_Type == eBuffer_Format_Fast) MemoryManager::Free(block);
    return index;
}

bool SurfaceExists(int surface)
{
    // With no exists hook installed, no surface counts as existing.
    return g_BufferSurfaceHooks.exists != nullptr && g_BufferSurfaceHooks.exists(surface);
}

// The checks the vertex-buffer conversions share: bytes, vertex count and stride of the
// vertex buffer, or false after the message (prefix + text).
bool VertexBytes(int vb, const char* prefix, const char* missing, const char* frozenText, const char* emptyText,
                 const unsigned char** bytes, int* count, int* stride)
{
    int format = -1;
    bool frozen = false;
    if (g_BufferVertexSource.get == nullptr || !g_BufferVertexSource.get(vb, bytes, count, &format, &frozen)) {
        VXError("%s%s", prefix, missing);
        return false;
    }
    if (frozen) {
        VXError("%s%s", prefix, frozenText);
        return false;
    }
    const VertexFormat* f = GetVertexFormat(format);
    if (*count <= 0 || f == nullptr) {
        VXError("%s%s", prefix, emptyText);
        return false;
    }
    *stride = f->stride;
    return true;
}

// A buffer that was filled takes a new slot, whose index is the result; otherwise it is dropped
// and the result is -1.
void KeepNewBuffer(RValue& result, IBuffer* buffer, bool filled)
{
    if (!filled) {
        delete buffer;
        SetResultReal(result, -1.0);
        return;
    }
    const int index = AllocBuffer();
    BufferManager_SetSlot(index, buffer);
    SetResultReal(result, index);
}

}  // namespace

// Takes a new slot whatever the format. A fast buffer gets its own copy of data through
// WriteArray, while a standard buffer wraps data, owning it when owns is set. The used size is set
// to the full size, so the bytes count as written.
int AllocateIBuffer(void* data, int size, bool owns, int format, int alignment)
{
    const int index = AllocBuffer();
    IBuffer* buffer;
    if (format == eBuffer_Format_Fast) {
        buffer = new Buffer_Fast(size, eBuffer_Format_Fast, alignment);
        buffer->WriteArray(eBuffer_U8, static_cast<const unsigned char*>(data), size);
    } else {
        buffer = new Buffer_Standard(data, size, static_cast<eBuffer_Format>(format), alignment, owns);
    }
    buffer->m_UsedSize = buffer->m_Size;
    BufferManager_SetSlot(index, buffer);
    return index;
}

int Buffer_Write_Array(int index, unsigned char* bytes, int count)
{
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return -1;
    }
    // Returns whatever WriteArray returns; only an unknown index gives the -1 here.
    return buffer->WriteArray(eBuffer_U8, bytes, count);
}

bool IsInBufferGroupOperation() { return g_pAsyncGroup != nullptr; }

int BufferSaveAsync(int index, const char* file, int offset, int size, BufferAsyncCompletion completion, long user,
                    void* userPointer, bool useGroup, const char* groupName, bool)
{
    return QueueAsync(true, index, file, offset, size, completion, user, userPointer, useGroup, groupName);
}

int BufferLoadAsync(int index, const char* file, int offset, int size, BufferAsyncCompletion completion, long user,
                    void* userPointer, bool useGroup, const char* groupName, bool)
{
    return QueueAsync(false, index, file, offset, size, completion, user, userPointer, useGroup, groupName);
}

bool BufferAsyncSucceeded(HTTP_REQ_CONTEXT* request)
{
    // Only valid for requests made here; status 1 means no file failed.
    return static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request)->status == 1;
}

// For loads, it lowers each entry's buffer hold, logging and skipping bad indices and missing
// buffers. It then builds the map with the request id, its status and an error of 0, and returns
// the save/load event kind.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* base, void*, int* map)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!r->save) {
        for (SAsyncBuffer* e = r->entries; e != nullptr; e = e->next) {
            if (e->index < 0 || e->index >= BufferManager_GetBufferCount()) {
                dbg_csol->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", e->index);
                continue;
            }
            IBuffer* buffer = GetIBuffer(e->index);
            if (buffer == nullptr) {
                dbg_csol->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", e->index);
                continue;
            }
            if (buffer->m_InUse <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
            --buffer->m_InUse;
        }
    }
    *map = CreateDsMap(3, "id", static_cast<double>(r->m_ID), nullptr, "status", static_cast<double>(r->status), nullptr,
                       "error", 0.0, nullptr);
    return kAsyncSaveLoadEvent;
}

// Load holds are given back before the entries are freed, because the entries carry the buffer
// indices.
void Buffer_AsyncReset()
{
    GiveBackHolds(g_pAsyncLoadBuffers);
    FreeEntries(g_pAsyncSaveBuffers);
    FreeEntries(g_pAsyncLoadBuffers);
    g_pAsyncSaveBuffers = nullptr;
    g_pAsyncLoadBuffers = nullptr;
    MemoryManager::Free(g_pAsyncGroup);
    g_pAsyncGroup = nullptr;
}

// The result is -1 unless creation is reached; alignment must be in 1..1024, and a negative size
// is refused.
void F_BUFFER_Create(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int size = VXGetInt32(args, 0);
    const int alignment = VXGetInt32(args, 2);
    SetResultReal(result, -1.0);
    if (size < 0) {
        VXError("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        VXError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetResultReal(result, CreateBuffer(size, static_cast<eBuffer_Format>(VXGetInt32(args, 1)), alignment));
}

void F_BUFFER_Delete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // An unknown index is ignored silently, unlike most built-ins here.
    const int index = VXGetInt32(args, 0);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return;
    // A buffer held by a pending load is refused instead of freed.
    if (buffer->m_InUse > 0) {
        VXError("Cannot delete buffer, it's in use by %d others", buffer->m_InUse);
        return;
    }
    FreeIBuffer(index);
}

void F_BUFFER_Write(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    // The value to write is argument 2, and the type is argument 1.
    if (IBuffer* b = BufferArg(args, 0)) SetResultReal(result, b->Write(static_cast<eBuffer_Type>(VXGetInt32(args, 1)), &args[2]));
}

void F_BUFFER_Read(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // Only a nonzero Read whose result is the real -3 is treated as a read past the end, and then
    // the result becomes 0.
    if (b->Read(static_cast<eBuffer_Type>(VXGetInt32(args, 1)), &result) != 0 && KIND_RValue(&result) == VALUE_REAL &&
        result.val == -3.0) {
        VXError("Attempting to read from outside the buffer, returning 0");
        SetResultReal(result, 0.0);
    }
}

void F_BUFFER_Poke(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->Poke(VXGetInt32(args, 1), static_cast<eBuffer_Type>(VXGetInt32(args, 2)), &args[3]);
}

void F_BUFFER_Peek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result stays undefined when the buffer does not exist.
    SetResult(result, VALUE_UNDEFINED, 0);
    if (IBuffer* b = BufferArg(args, 0)) b->Peek(VXGetInt32(args, 1), static_cast<eBuffer_Type>(VXGetInt32(args, 2)), &result);
}

void F_BUFFER_Seek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    if (IBuffer* b = BufferArg(args, 0))
        SetResultReal(result, b->Seek(static_cast<eBuffer_Seek>(VXGetInt32(args, 1)), VXGetInt32(args, 2)));
}

// A save that could not be written gives -1; the file on disk is then as it was.
void F_BUFFER_Save(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (IBuffer* b = BufferArg(args, 0); b != nullptr && !b->Save(VXGetString(args, 1), 0, -1)) SetResultReal(result, -1.0);
}

void F_BUFFER_Save_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* b = BufferArg(args, 0);
    // Arguments 2 and 3 are the offset and size handed to Save.
    if (b != nullptr && !b->Save(VXGetString(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3))) SetResultReal(result, -1.0);
}

void F_BUFFER_Load(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* file = VXGetString(args, 0);
    // A fresh standard buffer is loaded and only takes a slot when the load succeeds; otherwise
    // the result is -1.
    auto* buffer = new Buffer_Standard();
    const bool loaded = buffer->Load(file, 0, -1, 0);
    if (!loaded) rel_csol->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", file != nullptr ? file : "");
    KeepNewBuffer(result, buffer, loaded);
}

void F_BUFFER_Load_Ext(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Argument 2 is passed as Load's last parameter, with the range left at 0 and -1 as in
    // buffer_load.
    if (IBuffer* b = BufferArg(args, 0)) b->Load(VXGetString(args, 1), 0, -1, VXGetInt32(args, 2));
}

void F_BUFFER_Load_Partial(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 2, 3 and 4 go to Load in that order.
    if (IBuffer* b = BufferArg(args, 0))
        b->Load(VXGetString(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4));
}

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The group flag is set, so inside an open group the save is queued and -1 returned; otherwise
    // it is sent under the "default" folder.
    SetResultReal(result, BufferSaveAsync(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2),
                                          VXGetInt32(args, 3), nullptr, 0, nullptr, true, nullptr, false));
}

void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, BufferLoadAsync(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2),
                                          VXGetInt32(args, 3), nullptr, 0, nullptr, true, nullptr, false));
}

void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Only one group may be open at a time.
    if (g_pAsyncGroup != nullptr) {
        VXError("only one buffer group at a time");
        return;
    }
    const char* name = VXGetString(args, 0);
    if (name == nullptr) name = "";
    // The name becomes a folder prefix in JoinPath, so whitespace and slashes are refused.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        VXError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_pAsyncGroup = VXStrDup(name);
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, -1.0);
    if (g_pAsyncGroup == nullptr) {
        VXError("no matching buffer_group_begin");
        return;
    }
    // Pending loads make it a load group; with no loads, the pending saves are sent.
    const bool save = g_pAsyncLoadBuffers == nullptr;
    SAsyncBuffer* list = save ? g_pAsyncSaveBuffers : g_pAsyncLoadBuffers;
    if (list == nullptr) {
        VXError("no content in group to save");
        return;
    }
    // The group is closed whatever becomes of the request, also when it is refused.
    const std::string name = g_pAsyncGroup;
    // The account option applies to one group only and is reset here.
    g_AccountId = -1;
    MemoryManager::Free(g_pAsyncGroup);
    g_pAsyncGroup = nullptr;
    // The group flag is set and clearLists detaches both global lists, which the request now owns;
    // a refused load group gives -1.
    SetResultReal(result, KickAsyncBuffer(save, list, name.c_str(), true, false, nullptr, nullptr, true, false));
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    const char* option = VXGetString(args, 0);
    if (option == nullptr) option = "";
    const std::string o = option;
    // Text from argument 1 when it is a string; any other kind, or no text, counts as an empty
    // string.
    auto text = [&]() -> const char* {
        const char* t = KIND_RValue(&args[1]) == VALUE_STRING ? StringText(&args[1]) : nullptr;
        return t != nullptr ? t : "";
    };
    // An empty text leaves the slot null, while subtitle and slottitle keep an empty copy.
    auto keepUnlessEmpty = [&](char*& slot) {
        ReplaceText(slot, nullptr);
        if (text()[0] != '\0') ReplaceText(slot, text());
        SetResultReal(result, 1.0);
    };
    if (o == "subtitle") {
        ReplaceText(g_SaveSubTitle, text());
        SetResultReal(result, 1.0);
    } else if (o == "ps4_titleid") {
        keepUnlessEmpty(g_PS4_TitleId);
    } else if (o == "ps4_fingerprint") {
        keepUnlessEmpty(g_PS4_Fingerprint);
    } else if (o == "ps5_titleid") {
        keepUnlessEmpty(g_PS5_TitleId);
    } else if (o == "ps5_fingerprint") {
        keepUnlessEmpty(g_PS5_Fingerprint);
    } else if (o == "slottitle") {
        ReplaceText(g_SaveSlotTitle, text());
        SetResultReal(result, 1.0);
    } else if (o == "showdialog") {
        g_ShowSaveDialogs = VXGetBool(args, 1);
        SetResultReal(result, 1.0);
    } else if (o == "temprloc") {
        // Adds the text to the save whitelist; this option, like the numeric ones below, leaves
        // the result at 0.
        AddToWhiteList(&g_pSaveWhitelist, text(), true);
    } else if (o == "savepadindex") {
        g_PadSaveIndex = VXGetInt32(args, 1);
    } else if (o == "saveslotsize") {
        g_SaveSlotSize = VXGetInt32(args, 1);
    } else if (o == "vita_outofspace_msg") {
        g_PSNOutofspaceMessage = VXGetInt32(args, 1);
    } else if (o == "accountindex") {
        g_AccountId = VXGetInt32(args, 1);
    } else if (o == "ps_create_backup") {
        g_PS_Create_Backup = VXGetInt32(args, 1);
    } else if (o == "ps5_nospace_dialog") {
        g_PS5NoSpaceDialog = VXGetInt32(args, 1) != 0;
    } else if (o == "ps5_retrysavewhennospace") {
        g_PS5RetrySaveWhenNoSpace = VXGetInt32(args, 1) != 0;
    } else {
        // Unknown options are logged and give 0.
        dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

void F_BUFFER_Copy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments: source index, offset and size, then destination index and destination offset.
    IBuffer* src = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    if (src == nullptr) return;
    IBuffer* dst = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    if (dst == nullptr) return;
    // The same buffer as source and destination is refused.
    if (src == dst) {
        VXError("Source and Destination buffers can't be the same");
        return;
    }
    src->Copy(VXGetInt32(args, 1), VXGetInt32(args, 2), dst, VXGetInt32(args, 4));
    SetResultReal(result, 0.0);
}

void F_BUFFER_Exists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Never raises for a bad argument; see NamesOccupiedSlot.
    SetResultBool(result, NamesOccupiedSlot(&args[0]));
}

void F_BUFFER_Get_Type(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The index is read again from the argument only once NamesOccupiedSlot has found the slot
    // live.
    SetResultReal(result, NamesOccupiedSlot(&args[0]) ? GetIBuffer(INT32_RValue(&args[0]))->m_Type : -1);
}

void F_BUFFER_Get_Alignment(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, NamesOccupiedSlot(&args[0]) ? GetIBuffer(INT32_RValue(&args[0]))->m_Alignment : -1);
}

void F_BUFFER_Fill(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments: offset 1, type 2, value 3, size 4.
    if (IBuffer* b = BufferArg(args, 0))
        b->Fill(VXGetInt32(args, 1), VXGetInt32(args, 4), static_cast<eBuffer_Type>(VXGetInt32(args, 2)), &args[3], -1, true);
}

void F_BUFFER_Get_Size(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    // The full allocated size, not the used size.
    if (IBuffer* b = BufferArg(args, 0)) SetResultReal(result, b->m_Size);
}

void F_BUFFER_Tell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    // Gives the buffer's current read/write position (m_BufferIndex).
    if (IBuffer* b = BufferArg(args, 0)) SetResultReal(result, b->m_BufferIndex);
}

void F_BUFFER_Resize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->Resize(VXGetInt32(args, 1));
}

void F_BUFFER_MD5(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 1 and 2 are the offset and size hashed; the hash functions below take them the
    // same way.
    if (IBuffer* b = BufferArg(args, 0)) b->MD5(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_BUFFER_SHA1(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->SHA1(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_BUFFER_CRC32(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->CRC32(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_BUFFER_Base64_Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->Base64encode(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

void F_BUFFER_Base64_Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Decodes into a fresh standard buffer, which only takes a slot when Base64decode succeeds;
    // otherwise -1.
    auto* buffer = new Buffer_Standard();
    KeepNewBuffer(result, buffer, buffer->Base64decode(VXGetString(args, 0), 0, -1));
}

void F_BUFFER_Base64_Decode_Ext(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Decodes into an existing buffer at the offset in argument 2.
    if (IBuffer* b = BufferArg(args, 0)) b->Base64decode(VXGetString(args, 1), VXGetInt32(args, 2), -1);
}

void F_BUFFER_Sizeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, IBuffer::SizeOf(static_cast<eBuffer_Type>(VXGetInt32(args, 0))));
}

void F_BUFFER_Get_Address(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Gives the raw data pointer as a pointer value.
    if (IBuffer* b = BufferArg(args, 0)) SetPointerResult(result, b->m_Data);
}

namespace {

// The buffer and surface of the surface transfers; null after the error for either.
IBuffer* SurfaceArgs(RValue* args, int& surface)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return nullptr;
    surface = VXGetInt32(args, 1);
    if (!SurfaceExists(surface)) {
        VXError("surface does not exist %d", surface);
        return nullptr;
    }
    return b;
}

}  // namespace

void F_BUFFER_Get_Surface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int surface = -1;
    IBuffer* b = SurfaceArgs(args, surface);
    if (b == nullptr) return;
    // The read position is moved to the offset in argument 2 before GetSurface.
    b->Seek(eBuffer_Start, VXGetInt32(args, 2));
    b->GetSurface(surface);
}

void F_BUFFER_Set_Surface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int surface = -1;
    if (IBuffer* b = SurfaceArgs(args, surface)) b->SetSurface(surface, VXGetInt32(args, 2));
}

void F_BUFFER_Set_Used_Size(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int size = VXGetInt32(args, 1);
    // A negative size is refused.
    if (size < 0) {
        VXError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    b->m_UsedSize = std::min(std::max(b->m_UsedSize, size), b->m_Size);
}

namespace {

// The two creating conversions: first and count (count < 0: every vertex) pick the vertices
// copied into a new table buffer.
void CreateFromVertexBuffer(RValue& result, RValue* args, const char* prefix, bool ranged)
{
    SetResultReal(result, -1.0);
    const unsigned char* bytes = nullptr;
    int count = 0, stride = 0;
    if (!VertexBytes(VXGetInt32(args, 0), prefix, "Specified vertex buffer doesn't exist.",
                     "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.", &bytes,
                     &count, &stride))
        return;
    const int alignment = VXGetInt32(args, 2);
    if (alignment < 1 || alignment > 1024) {
        VXError("%sIllegal alignment size", prefix);
        return;
    }
    // The unranged form copies every vertex from the start.
    int first = 0, verts = count;
    if (ranged) {
        first = VXGetInt32(args, 3);
        verts = VXGetInt32(args, 4);
        if (verts < 1) {
            VXError("%sSpecified number of verts invalid.", prefix);
            return;
        }
        if (first < 0 || first >= count) {
            VXError("%sSpecified start vertex out of range.", prefix);
            return;
        }
        // The requested count is cut to the vertices left after first.
        verts = std::min(verts, count - first);
    }
    const int total = verts * stride;
    const int index = CreateBuffer(total, static_cast<eBuffer_Format>(VXGetInt32(args, 1)), alignment);
    if (index < 0) {
        VXError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    // The 64-bit multiply keeps the start offset from overflowing int before it is added to the
    // pointer.
    IBuffer::CopyMemoryToBuffer(GetIBuffer(index), bytes + int64_t(first) * stride, total, 0, -1, 0, false, false, false);
    SetResultReal(result, index);
}

}  // namespace

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateFromVertexBuffer(result, args, "buffer_create_from_vertex_buffer: ", false);
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateFromVertexBuffer(result, args, "buffer_create_from_vertex_buffer_ext: ", true);
}

// Arguments: vertex buffer, first vertex, vertex count, destination buffer, destination offset.
// The vertex checks run before the destination is resolved.
void F_BUFFER_Copy_From_Vertex_Buffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const unsigned char* bytes = nullptr;
    int count = 0, stride = 0;
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    if (!VertexBytes(VXGetInt32(args, 0), prefix, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                     "Can't copy from empty vertex buffer.", &bytes, &count, &stride))
        return;
    const int first = VXGetInt32(args, 1);
    int verts = VXGetInt32(args, 2);
    if (verts < 1) {
        VXError("%sSpecified number of verts invalid.", prefix);
        return;
    }
    if (first < 0 || first >= count) {
        VXError("%sSpecified start vertex out of range.", prefix);
        return;
    }
    IBuffer* dst = BufferArg(args, 3, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    if (dst == nullptr) return;
    // Example with 10 vertices of stride 32: first 8 and count 5 copy 2 vertices, i.e. 64 bytes
    // starting 256 bytes into the vertex data.
    verts = std::min(verts, count - first);
    // The first flag is set for a grow-format or empty destination, the second for a wrap-format
    // one.
    IBuffer::CopyMemoryToBuffer(dst, bytes, count * stride, first * stride, verts * stride, VXGetInt32(args, 4),
                                dst->m_Type == eBuffer_Format_Grow || dst->m_Size == 0, dst->m_Type == eBuffer_Format_Wrap,
                                false);
}

void F_BUFFER_Compress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    IBuffer* b = BufferArg(args, 0, "Error in buffer_compress(): Illegal Buffer Index");
    if (b == nullptr) return;
    unsigned int length = 0;
    // Arguments 1 and 2 are passed to Compress, which reports the block length through length.
    uint8_t* block = b->Compress(VXGetInt32(args, 1), VXGetInt32(args, 2), length);
    // The compressed bytes become a new buffer of the source's type and alignment, or -1 when
    // there are none.
    SetResultReal(result, TableBufferFrom(block, length, *b));
}

void F_BUFFER_Decompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    IBuffer* b = BufferArg(args, 0, "Error in buffer_decompress(): Illegal Buffer Index");
    if (b == nullptr) return;
    unsigned int length = 0;
    // The decompressed bytes become a new buffer like the source; a null or empty result gives -1.
    uint8_t* block = b->Decompress(length);
    SetResultReal(result, TableBufferFrom(block, length, *b));
}
