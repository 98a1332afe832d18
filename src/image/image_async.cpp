// Decoding on job-system workers: each job decodes its record's data and hands the pixels to
// the callback on the worker that decoded.
#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/job_manager.h"
#include "platform/memory_manager.h"

namespace {

// Heap record that carries one decode request from Queue to the worker. Once queued, the job owns
// it and Run deletes it after the callback. data is only pointed at, so the caller must keep it
// alive until the callback runs. scale holds 0 or 1.
struct ReadJob {
    const void* data;
    int length;
    uint8_t scale;
    ImageReadCallback callback;
    uint64_t user;
};

// The PNG job decodes in a record of its own into a block it owns, never the current decode.
uint8_t* DecodePNG(const ReadJob& job, int* width, int* height)
{
    int w = -1, h = -1;
    if (!ReadPNGFileHeader(job.data, job.length, &w, &h, false)) return nullptr;
    vxPNGFile file;
    file.data = static_cast<const uint8_t*>(job.data);
    file.length = job.length;
    // The header read above supplies w and h, so this block is width x height x 4 bytes (for
    // example 100 x 50 gives 20000). Because file.pixels is set in advance, ReadPNG decodes into
    // this block and does not use the shared current decode.
    file.pixels = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(w) * h * 4, false));
    if (!ReadPNG(&file)) {
        // Passing true frees this block along with the library structures.
        FreePNG(&file, true);
        return nullptr;
    }
    if (job.scale) ApplyTextureScale(file.pixels, &file.width, &file.height);
    // Passing false releases the library structures and the row table but keeps the pixels, which
    // go to the callback.
    FreePNG(&file, false);
    *width = file.width;
    *height = file.height;
    return file.pixels;
}

// Run is one job entry per decoder. The job argument is the ReadJob pointer carried as a 64-bit
// integer.
template <uint8_t* (*Decode)(const ReadJob&, int*, int*)>
void Run(int64_t argument)
{
    auto* job = reinterpret_cast<ReadJob*>(argument);
    int width = -1, height = -1;
    uint8_t* pixels = Decode(*job, &width, &height);
    // After a failure, -1 is forced whatever the decoder wrote, as the callback contract requires.
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    // The callback has already read job->user, so freeing the record here is in order.
    delete job;
}

uint8_t* DecodeJPEG(const ReadJob& job, int* w, int* h) { return ReadJPEGFile(job.data, job.length, w, h, job.scale); }
uint8_t* DecodeGIF(const ReadJob& job, int* w, int* h) { return ReadGIFFile(job.data, job.length, w, h, job.scale, true); }
uint8_t* DecodeQOI(const ReadJob& job, int* w, int* h) { return ReadQOIFFile(job.data, job.length, w, h, job.scale); }

bool Queue(JobFunc func, const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token,
           bool scale)
{
    // Returns false without queueing anything when there is no data, the length is zero, there is
    // no callback or there is no job manager. In that case the callback is never called.
    if (data == nullptr || length == 0 || callback == nullptr || g_pJobMan == nullptr) return false;
    auto* job = new ReadJob{data, length, static_cast<uint8_t>(scale), callback, user};
    const int64_t id = g_pJobMan->AddNewJob(func, nullptr, reinterpret_cast<int64_t>(job), token, nullptr, 0, false);
    // -1 means the job was not queued. No worker will delete the record, so it is freed here.
    if (id == -1) {
        delete job;
        return false;
    }
    return true;
}

}  // namespace

bool ReadPNGFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Queue(Run<DecodePNG>, data, length, callback, user, token, scale);
}

bool ReadJPEGFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Queue(Run<DecodeJPEG>, data, length, callback, user, token, scale);
}

bool ReadGIFFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Queue(Run<DecodeGIF>, data, length, callback, user, token, scale);
}

bool ReadQOIFFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Queue(Run<DecodeQOI>, data, length, callback, user, token, scale);
}
