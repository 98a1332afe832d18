/*
 * Implements the zip built-ins on top of asynchronous buffer loads and saves and the job manager.
 * Unpacking runs in this order: the archive is loaded into a buffer, its bytes are copied and the
 * buffer dropped, a worker decompresses the copy, a main-thread job turns each entry into a buffer
 * saved to its file, and the last save to finish applies permissions and sends the event. Building
 * keeps entries on a VXZipFile; saving loads every source, the last load queues a worker that
 * compresses copies, and a main-thread job writes the result through an output buffer before
 * EndSave reports and releases the object. Lifetimes hang on counters that the callbacks
 * decrement, and m_saving blocks adding or saving while a save runs.
 */
#include "builtin/zip_builtins.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "buffer/zip_archive.h"
#include "builtin/buffer_builtins.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/job_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

constexpr int kSaveLoadEvent = 72;

// Status is 0 for success and -1 for failure everywhere in this file.
void SendEvent(int id, int status)
{
    CreateAsynEventWithDSMap(CreateDsMap(2, "id", static_cast<double>(id), nullptr, "status",
                                         static_cast<double>(status), nullptr),
                             kSaveLoadEvent);
}

// m_InUse counts holds taken with ++m_InUse in this file; each hold is given back once through
// here, and the warning is only logged, the decrement happens regardless.
void LowerInUse(IBuffer* buffer)
{
    if (buffer->m_InUse <= 0) rel_csol->Output("%s", "Decrementing buffer ref count to less than zero\n");
    --buffer->m_InUse;
}

// Lowers the buffer's in-use count and deletes it; nothing for a buffer that is gone.
void DropBuffer(int index)
{
    // An index whose buffer is already gone does nothing.
    if (IBuffer* buffer = GetIBuffer(index)) {
        LowerInUse(buffer);
        FreeIBuffer(index);
    }
}

// The bytes a load put in the buffer.
std::vector<uint8_t> BytesOf(const IBuffer* buffer)
{
    // A negative used size is treated as empty.
    const int used = buffer->m_UsedSize > 0 ? buffer->m_UsedSize : 0;
    return std::vector<uint8_t>(buffer->m_Data, buffer->m_Data + used);
}

// The archive a script names: the save-area file when there is one, else the bundle's, else the
// save-area path.
std::string ArchivePath(const char* name)
{
    char path[LoadSave::kPathSize];
    // The bundle is used only when the save area lacks the file; a name present in both resolves
    // to the save area, and one present in neither still gets the save-area path.
    if (!LoadSave::SaveFileExists(name) && LoadSave::BundleFileExists(name))
        LoadSave::_GetBundleFileName(path, LoadSave::kPathSize, name);
    else
        LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, name);
    return path;
}

bool QueueJob(JobFunc job, JobFunc cancel, void* argument, bool onMainThread)
{
    // False when there is no job manager or AddNewJob returns a negative id; the argument travels
    // as an int64.
    return g_pJobMan != nullptr &&
           g_pJobMan->AddNewJob(job, cancel, reinterpret_cast<int64_t>(argument), -1, nullptr, 0, onMainThread) >= 0;
}

// ---- Unpacking in the background ----

struct UnzipAsyncPayload {
    struct File {
        std::string path;  // destination/name, as the script names it
        // -1 means no buffer was created for this entry.
        int buffer = -1;
        uint32_t attributes = 0;
        // Matched against request->m_ID in the save callback; -1 means no save started.
        int request = -1;
    };
    // The archive load's request id, set when the load completes and carried by every event for
    // this unpack.
    int requestId = -1;
    std::string archive;
    std::string destination;
    // The buffer the archive is loaded into; it is dropped as soon as its bytes are copied.
    int bufferId = -1;
    // One count per started save plus one guard count, decremented atomically because saves
    // complete separately.
    std::atomic<int> pendingSaves{0};
    // Stays 0 unless some step fails or an entry was refused; then -1 is reported once at the end.
    int status = 0;
    // The worker reads a copy of the archive and hands back copies of the entries, so it touches
    // no buffer that a script could change or delete meanwhile.
    std::vector<uint8_t> bytes;
    // Filled by the worker; its files are moved out on the main thread.
    ZipMemoryRead read;
    std::vector<File> files;

    // Each entry buffer is freed whenever the payload is deleted, whether after the last save, a
    // failure or a cancel.
    ~UnzipAsyncPayload()
    {
        for (const File& f : files) FreeIBuffer(f.buffer);
    }
};

// Reports -1 under the request id and deletes the payload; callers must not touch it afterwards.
void FailUnzip(UnzipAsyncPayload* payload)
{
    SendEvent(payload->requestId, -1);
    delete payload;
}

// A cancelled job deletes the payload without sending any event.
void CancelUnzip(int64_t argument)
{
    delete reinterpret_cast<UnzipAsyncPayload*>(argument);
}

// The permission bits the archive stored, set once every file is written.
void ApplyModes(const UnzipAsyncPayload& payload)
{
    for (const UnzipAsyncPayload::File& f : payload.files) {
        // The upper 16 bits of the stored attributes hold the Unix mode and only the permission
        // bits are kept; for example 0x81A40000 >> 16 = 0x81A4, and & 0777 gives 0644.
        const mode_t mode = static_cast<mode_t>((f.attributes >> 16) & 0777);
        // Entries stored without a mode keep whatever permissions the save gave them.
        if (mode == 0) continue;
        char path[LoadSave::kPathSize];
        LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, f.path.c_str());
        // An empty resolved path is skipped rather than passed to chmod.
        if (path[0] != 0) ::chmod(path, mode);
    }
}

void FinishUnzipSave(UnzipAsyncPayload* payload)
{
    // Only the caller whose decrement reaches zero finishes; with three files the count starts at
    // 4, and the three callbacks plus the guard call bring it to 0.
    if (--payload->pendingSaves > 0) return;
    ApplyModes(*payload);
    SendEvent(payload->requestId, payload->status);
    delete payload;
}

int UnzipFileSaved(HTTP_REQ_CONTEXT* request, void* data, int*)
{
    // Every file's save uses this same callback, so the entry is found by request id.
    auto* payload = static_cast<UnzipAsyncPayload*>(data);
    for (UnzipAsyncPayload::File& f : payload->files) {
        if (f.request != request->m_ID) continue;
        IBuffer* buffer = GetIBuffer(f.buffer);
        if (!BufferAsyncSucceeded(request)) {
            if (buffer == nullptr)
                rel_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", f.path.c_str(), f.buffer);
            else
                rel_csol->Output("Couldn't write file: %s\n", f.path.c_str());
            // A failed write or a buffer deleted meanwhile marks the whole unpack as failed, but
            // the other files still finish.
            payload->status = -1;
        } else if (buffer == nullptr) {
            rel_csol->Output("File %s written, but buffer %d no longer exists\n", f.path.c_str(), f.buffer);
            payload->status = -1;
        } else {
            // Success gives back the hold taken when the entry's buffer was filled.
            LowerInUse(buffer);
        }
    }
    // Each callback accounts for one finished save, whether it succeeded or not.
    FinishUnzipSave(payload);
    return -1;
}

// Main thread: each entry read becomes a buffer saved to its file.
void SaveUnzippedFiles(int64_t argument)
{
    auto* payload = reinterpret_cast<UnzipAsyncPayload*>(argument);
    // An archive that could not be opened fails the whole unpack at once.
    if (!payload->read.opened) {
        FailUnzip(payload);
        return;
    }
    // Refused entries make the final status -1, but the readable entries are still written.
    if (payload->read.refused > 0) payload->status = -1;
    std::vector<ZipExtracted> extracted = std::move(payload->read.files);
    if (extracted.empty()) {
        // Nothing with data: no save starts, and only a refusal is reported.
        if (payload->status != 0) SendEvent(payload->requestId, payload->status);
        delete payload;
        return;
    }
    for (ZipExtracted& e : extracted) {
        UnzipAsyncPayload::File f;
        // For example, destination "out" and entry "a/b.txt" give "out/a/b.txt".
        f.path = payload->destination + "/" + e.name;
        f.attributes = e.attributes;
        f.buffer = CreateBuffer(static_cast<int>(e.data.size()), eBuffer_Format_Grow, 1);
        if (IBuffer* buffer = GetIBuffer(f.buffer)) {
            buffer->Write(e.data.data(), 1, e.data.size());
            // The hold keeps the buffer counted as in use until its save callback gives it back.
            ++buffer->m_InUse;
        } else {
            rel_csol->Output("Couldn't allocate buffer for file %s in zip %s\n", e.name.c_str(), payload->archive.c_str());
            // The entry is kept with buffer -1, so its save is skipped below and counted as a
            // failure.
            f.buffer = -1;
        }
        // The entry's data is released as soon as it is copied, so only one copy is held at a
        // time.
        e.data = {};
        payload->files.push_back(std::move(f));
    }
    // Set before any save starts, so no callback can bring the count to zero while saves are still
    // being queued.
    payload->pendingSaves = static_cast<int>(payload->files.size()) + 1;
    for (UnzipAsyncPayload::File& f : payload->files) {
        f.request = f.buffer >= 0 ? BufferSaveAsync(f.buffer, f.path.c_str(), 0, -1, &UnzipFileSaved, 0, payload, false, "", false) : -1;
        // A save that could not start is failed and its count removed at once.
        if (f.request < 0) {
            payload->status = -1;
            --payload->pendingSaves;
        }
    }
    // The extra count keeps the payload until every save above is queued.
    FinishUnzipSave(payload);
}

// Worker: the archive's entries out of its bytes.
void DecompressArchive(int64_t argument)
{
    // Runs on a worker thread, since it was queued with onMainThread false.
    auto* payload = reinterpret_cast<UnzipAsyncPayload*>(argument);
    payload->read = Zip_ReadMemory(payload->bytes.data(), payload->bytes.size(), payload->archive.c_str());
    // The archive copy is released once decoded.
    payload->bytes = {};
    // Writing the files is queued back onto the main thread; if that cannot be queued, the payload
    // is failed here.
    if (!QueueJob(&SaveUnzippedFiles, &CancelUnzip, payload, true)) {
        rel_csol->Output("Unable to start job to write files from zip %s\n", payload->archive.c_str());
        FailUnzip(payload);
    }
}

int UnzipArchiveLoaded(HTTP_REQ_CONTEXT* request, void* data, int*)
{
    auto* payload = static_cast<UnzipAsyncPayload*>(data);
    // The same id the script got back from the load is used for the events.
    payload->requestId = request->m_ID;
    IBuffer* buffer = GetIBuffer(payload->bufferId);
    if (!BufferAsyncSucceeded(request) || buffer == nullptr) {
        if (buffer == nullptr)
            rel_csol->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", payload->archive.c_str(),
                             payload->bufferId);
        else
            rel_csol->Output("Couldn't load zip file: %s\n", payload->archive.c_str());
        // Even on failure the load buffer is dropped before the event is sent.
        DropBuffer(payload->bufferId);
        FailUnzip(payload);
        return -1;
    }
    // Copy first, then drop the buffer, so the worker never reads a buffer a script owns.
    payload->bytes = BytesOf(buffer);
    DropBuffer(payload->bufferId);
    if (!QueueJob(&DecompressArchive, &CancelUnzip, payload, false)) FailUnzip(payload);
    return -1;
}

// ---- Building archives ----

class VXZipFile : public VXObjectBase {
public:
    // Registered with the collector and tagged with the zip kind, which is how ZipArg recognises
    // it.
    explicit VXZipFile(int level) : VXObjectBase(0, VALUE_UNSET), m_level(level)
    {
        GCRegisterNewObject(this);
        m_kind = OBJECT_KIND_ZIP_FILE;
    }
    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // Never recycled. While saving it is a root, so it holds no buffer when freed.
    void Free(bool keepMap) override
    {
        // Free calls PreFree before releasing variables; ThreadFree does not, and is given the
        // collector context.
        PreFree();
        FreeVars(this, keepMap, nullptr);
        delete this;
    }
    void ThreadFree(bool keepMap, GCContext* ctx) override
    {
        FreeVars(this, keepMap, ctx);
        delete this;
    }

    struct Entry {
        std::string path;    // inside the archive
        std::string source;  // the file it is read from
        int level = 0;       // kept; archives use the default compression
        // -1 whenever no load buffer exists for the entry, including after its load callback.
        int buffer = -1;
        int request = -1;
        // Only loaded entries go into the archive.
        bool loaded = false;
        std::vector<uint8_t> bytes;  // the source as its load found it
    };

    // The request id of the first entry's load, returned by zip_save and carried by the save
    // event.
    int m_saveId = -1;
    int m_level;
    // Set to the number of loads started; the callback that brings it to zero moves the save on.
    std::atomic<int> m_pendingLoads{0};
    // Bit 0 is set while a save is running; adding and saving both check it.
    std::atomic<uint8_t> m_saving{0};
    std::string m_outputPath;
    // Holds one in-use count from zip_save until EndSave.
    int m_outputBuffer = -1;
    int m_status = 0;
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_archive;  // written by the worker
};

VXZipFile* ZipArg(const RValue* args, int i)
{
    const RValue* v = &args[i];
    // Anything other than a non-null object of the zip kind gives null.
    if (KIND_RValue(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_ZIP_FILE) return nullptr;
    return static_cast<VXZipFile*>(v->pObj);
}

bool IsString(const RValue* args, int i)
{
    // A string kind with no text counts as not a string.
    return KIND_RValue(&args[i]) == VALUE_STRING && StringText(&args[i]) != nullptr;
}

// The end of a save: the event, the output buffer's hold given back, the object free to save again.
void EndSave(VXZipFile* zip, int status)
{
    // The event goes out first; then the output hold is given back and the buffer freed, the
    // copies dropped, the flag cleared, and the root from zip_save removed last.
    SendEvent(zip->m_saveId, status);
    if (IBuffer* output = GetIBuffer(zip->m_outputBuffer)) LowerInUse(output);
    FreeIBuffer(zip->m_outputBuffer);
    zip->m_outputBuffer = -1;
    zip->m_archive = {};
    for (VXZipFile::Entry& e : zip->m_entries) e.bytes = {};
    zip->m_saving = 0;
    RemoveGlobalObject(zip);
}

void CancelSave(int64_t argument)
{
    // A cancelled job still ends the save with -1, so the flag and the root are released.
    EndSave(reinterpret_cast<VXZipFile*>(argument), -1);
}

int ZipWritten(HTTP_REQ_CONTEXT* request, void* data, int*)
{
    auto* zip = static_cast<VXZipFile*>(data);
    IBuffer* output = GetIBuffer(zip->m_outputBuffer);
    if (!BufferAsyncSucceeded(request)) {
        if (output == nullptr)
            rel_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", zip->m_outputPath.c_str(), zip->m_outputBuffer);
        else
            rel_csol->Output("Couldn't write file: %s\n", zip->m_outputPath.c_str());
        // Either failure is only recorded here; EndSave reports it along with any earlier failure.
        zip->m_status = -1;
    } else if (output == nullptr) {
        rel_csol->Output("File %s written, but buffer %d no longer exists\n", zip->m_outputPath.c_str(), zip->m_outputBuffer);
        zip->m_status = -1;
    }
    EndSave(zip, zip->m_status);
    return -1;
}

// Main thread: the archive into the output buffer and out to its file.
void WriteArchive(int64_t argument)
{
    auto* zip = reinterpret_cast<VXZipFile*>(argument);
    IBuffer* output = GetIBuffer(zip->m_outputBuffer);
    // The output buffer was deleted while the worker ran.
    if (output == nullptr) {
        rel_csol->Output("Couldn't save buffers for zip: %s\n", zip->m_outputPath.c_str());
        EndSave(zip, -1);
        return;
    }
    // The archive is copied into the output buffer and its own copy released before the write
    // starts.
    output->Write(zip->m_archive.data(), 1, zip->m_archive.size());
    zip->m_archive = {};
    // A write that could not start ends the save right away.
    if (BufferSaveAsync(zip->m_outputBuffer, zip->m_outputPath.c_str(), 0, -1, &ZipWritten, 0, zip, false, "", false) < 0)
        EndSave(zip, -1);
}

// Worker: the archive from the loaded files.
void CompressArchive(int64_t argument)
{
    auto* zip = reinterpret_cast<VXZipFile*>(argument);
    std::vector<ZipSourceFile> files;
    for (const VXZipFile::Entry& e : zip->m_entries)
        if (e.loaded) files.push_back({e.path, e.bytes.data(), e.bytes.size()});
    std::string why;
    if (!Zip_WriteMemory(files, zip->m_archive, why)) {
        rel_csol->Output("Couldn't finish creation of zip: %s\n", zip->m_outputPath.c_str());
        zip->m_archive = {};
        // The failure is ended through a main-thread CancelSave job; if even that cannot be
        // queued, only the saving flag is cleared.
        if (!QueueJob(&CancelSave, &CancelSave, zip, true)) zip->m_saving = 0;
        return;
    }
    // Writing the output is queued back onto the main thread.
    if (!QueueJob(&WriteArchive, &CancelSave, zip, true)) {
        rel_csol->Output("Unable to start job to write zip file %s\n", zip->m_outputPath.c_str());
        zip->m_saving = 0;
    }
}

int ZipSourceLoaded(HTTP_REQ_CONTEXT* request, void* data, int*)
{
    auto* zip = static_cast<VXZipFile*>(data);
    for (VXZipFile::Entry& e : zip->m_entries) {
        // Entries whose buffer is already -1 are skipped, so a second callback for the same
        // request changes nothing.
        if (e.request != request->m_ID || e.buffer < 0) continue;
        IBuffer* buffer = GetIBuffer(e.buffer);
        if (!BufferAsyncSucceeded(request) || buffer == nullptr) {
            if (buffer == nullptr)
                rel_csol->Output("Couldn't load file: %s, as buffer %d no longer exists\n", e.source.c_str(), e.buffer);
            else if (!zip->m_outputPath.empty())
                rel_csol->Output("Couldn't load file: %s to add to zip: %s\n", e.source.c_str(), zip->m_outputPath.c_str());
            else
                rel_csol->Output("Couldn't load file: %s to add to zip\n", e.source.c_str());
            // One missing source fails the whole save, but the other loads are still counted down.
            zip->m_status = -1;
        } else {
            // The worker compresses a copy, so the buffer goes now.
            e.bytes = BytesOf(buffer);
            e.loaded = true;
        }
        // The load buffer is dropped whether or not the load worked.
        DropBuffer(e.buffer);
        e.buffer = -1;
    }
    // Only the last load to finish continues past here.
    if (--zip->m_pendingLoads > 0) return -1;
    if (zip->m_status == 0 && GetIBuffer(zip->m_outputBuffer) == nullptr) {
        rel_csol->Output("Couldn't save buffers for zip: %s\n", zip->m_outputPath.c_str());
        zip->m_status = -1;
    }
    // Any earlier failure, or a worker that cannot be queued, ends the save with -1 before
    // compression.
    if (zip->m_status != 0 || !QueueJob(&CompressArchive, &CancelSave, zip, false)) {
        if (zip->m_status == 0) rel_csol->Output("Couldn't start creation of zip: %s\n", zip->m_outputPath.c_str());
        EndSave(zip, -1);
    }
    return -1;
}

}  // namespace

int Command_Unzip_Async(const char* archive, const char* destination)
{
    auto* payload = new UnzipAsyncPayload;
    // Null names become empty strings.
    payload->archive = archive != nullptr ? archive : "";
    payload->destination = destination != nullptr ? destination : "";
    payload->bufferId = CreateBuffer(0, eBuffer_Format_Grow, 1);
    const int id = BufferLoadAsync(payload->bufferId, payload->archive.c_str(), 0, -1, &UnzipArchiveLoaded, 0, payload,
                                   false, "", false);
    // A load that could not start frees its buffer and payload here and sends no event; the caller
    // only sees -1.
    if (id < 0) {
        FreeIBuffer(payload->bufferId);
        delete payload;
    }
    return id;
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The name is resolved through ArchivePath before the unzip runs, which happens during the
    // call.
    const std::string archive = ArchivePath(VXGetString(args, 0));
    SetResultReal(result, Command_Unzip(archive.c_str(), VXGetString(args, 1), 0, 0, nullptr));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // -1 is returned unless the unzip actually starts.
    SetResultReal(result, -1.0);
    if (IsInBufferGroupOperation()) {
        VXError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    // Unlike zip_unzip, the name is passed on unresolved.
    const std::string archive = VXGetString(args, 0);
    SetResultReal(result, Command_Unzip_Async(archive.c_str(), VXGetString(args, 1)));
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing level means 0; an out-of-range one such as 12 is logged and also becomes 0.
    int level = argc > 0 ? VXGetInt32(args, 0) : 0;
    if (level < 0 || level > 9) {
        rel_csol->Output("zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to default\n",
                         level);
        level = 0;
    }
    SetResult(result, VALUE_OBJECT, 0);
    result.pObj = new VXZipFile(level);
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Returns -1 until every check passes, then 0.
    SetResultReal(result, -1.0);
    if (argc < 3) {
        VXError("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* zip = ZipArg(args, 0);
    if (zip == nullptr) {
        VXError("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, 1)) {
        VXError("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (!IsString(args, 2)) {
        VXError("zip_add_file() - third argument should be path to source file");
        return;
    }
    // Entries cannot change while a save reads them.
    if ((zip->m_saving.load() & 1) != 0) {
        VXError("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    VXZipFile::Entry entry;
    entry.path = StringText(&args[1]);
    entry.source = StringText(&args[2]);
    // Stored only; CompressArchive does not pass it on.
    entry.level = argc > 3 ? VXGetInt32(args, 3) : 0;
    // No duplicate check: adding the same path twice adds two entries.
    zip->m_entries.push_back(std::move(entry));
    SetResultReal(result, 0.0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Returns -1 unless at least one load starts; then it returns the save id.
    SetResultReal(result, -1.0);
    if (IsInBufferGroupOperation()) {
        VXError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    // Exactly two arguments are required.
    if (argc != 2) {
        VXError("zip_save() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* zip = ZipArg(args, 0);
    if (zip == nullptr) {
        VXError("zip_save() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, 1)) {
        VXError("zip_save() - second argument should be output path");
        return;
    }
    if ((zip->m_saving.load() & 1) != 0) {
        VXError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    // Rooting the object before any async work keeps it alive until EndSave removes the root.
    AddGlobalObject(zip);
    zip->m_outputPath = StringText(&args[1]);
    zip->m_saving = 1;
    zip->m_status = 0;
    zip->m_outputBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    IBuffer* output = GetIBuffer(zip->m_outputBuffer);
    if (output == nullptr) {
        zip->m_saving = 0;
        RemoveGlobalObject(zip);
        VXError("zip_save() - couldn't create buffer for output zip");
        return;
    }
    // The hold on the output buffer lasts until EndSave gives it back.
    ++output->m_InUse;
    // Set before any load starts and lowered for each load that fails to start, so it ends equal
    // to the loads actually started.
    zip->m_pendingLoads = static_cast<int>(zip->m_entries.size());
    bool first = true;
    int started = 0;
    for (VXZipFile::Entry& e : zip->m_entries) {
        e.bytes = {};
        e.loaded = false;
        e.buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
        e.request = BufferLoadAsync(e.buffer, e.source.c_str(), 0, -1, &ZipSourceLoaded, 0, zip, false, "", false);
        // Only the first entry's request, when it starts, becomes the save id.
        if (first && e.request >= 0) zip->m_saveId = e.request;
        first = false;
        if (e.request < 0) {
            --zip->m_pendingLoads;
            FreeIBuffer(e.buffer);
            e.buffer = -1;
        } else {
            ++started;
        }
    }
    // With no entries, or none that started, everything is undone, no event is sent and the result
    // stays -1.
    if (started == 0) {
        zip->m_saving = 0;
        LowerInUse(output);
        FreeIBuffer(zip->m_outputBuffer);
        zip->m_outputBuffer = -1;
        RemoveGlobalObject(zip);
        return;
    }
    SetResultReal(result, zip->m_saveId);
}
