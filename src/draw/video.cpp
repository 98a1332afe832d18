/*
 * Plays one video through a GStreamer playbin whose pictures arrive at an app sink as RGBA, and
 * hands them to scripts as a surface. VXVideoOpen builds the player and pauses it so it prerolls;
 * VXVideoPoll, run on the main thread, reads the bus and, on the first preroll, starts playing, on
 * end loops or closes, and on error drops the player. F_VideoDraw polls, keeps a buffer and
 * surface of the video's size, pulls the newest picture into the buffer and copies it into the
 * surface. The file-level globals hold the one playback, the looping flag, the reported status and
 * the volume.
 */
#include "draw/video.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "draw/surface.h"
#include "ds/ds_services.h"
#include "gfx/texture_table.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"

namespace {

// Event kind under which the "video_start" and "video_end" maps are posted.
constexpr int kVideoEvent = 70;

// The open video. The framework's threads only queue messages on the bus; everything here runs
// on the main thread.
struct VideoPlayback {
    // Owned references, both released together by ClosePlayer; null while no video is open.
    GstElement* player = nullptr;
    GstElement* sink = nullptr;  // the app sink the pictures arrive at
    bool ready = false;          // the first preroll has been answered
    int width = 0, height = 0;
};

// Created by VXVideoOpen and reused by later opens; deleted by VXVideoClose, including from OnEnd
// while VXVideoPoll is running.
VideoPlayback* mVideo = nullptr;
bool looping = false;
int video_status = VIDEO_CLOSED;
// 0 while pictures come, -2 otherwise; only OnReady sets 0.
int VideoToSurfaceStatus = -2;
// Kept across opens, so a volume set before opening is applied once the video is ready.
double volume = 1.0;

// video_draw's transfer state.
double VideoPlayer_surface = -4, VideoPlayer_buffer = -4, VideoPlayer_w = -4, VideoPlayer_h = -4;

void PostEvent(const char* type)
{
    CreateAsynEventWithDSMap(CreateDsMap(1, "type", 0.0, type), kVideoEvent);
}

// Stopping the pipeline before dropping the references lets it release its streams; the fields are
// cleared even when no player was open.
void ClosePlayer(VideoPlayback* v)
{
    if (v->player != nullptr) {
        gst_element_set_state(v->player, GST_STATE_NULL);
        gst_object_unref(v->sink);
        gst_object_unref(v->player);
    }
    v->player = v->sink = nullptr;
    v->ready = false;
}

bool Reachable(const std::string& path)
{
    // The empty string means getcwd failed in FindVideo, so it is refused here.
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// The bundle's file, its "games/" file, the working directory's, or the path itself.
std::string FindVideo(const char* path)
{
    char full[LoadSave::kPathSize];
    for (const std::string& name : {std::string(path), "games/" + std::string(path)})
        if (LoadSave::BundleFileExists(name.c_str())) {
            LoadSave::_GetBundleFileName(full, sizeof full, name.c_str());
            return full;
        }
    char cwd[LoadSave::kPathSize];
    // An empty result when getcwd fails makes the next check fail and falls through to the path as
    // given.
    const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : std::string();
    if (Reachable(here)) return here;
    return path;
}

// The player reached its first preroll: the pictures' size is known and playing starts.
void OnReady(VideoPlayback* v)
{
    v->ready = true;
    gint videoTracks = 0;
    // Both checks are needed: a file with no video stream, or caps that give no size, leaves ready
    // true but never starts playing, so the status stays -2.
    g_object_get(v->player, "n-video", &videoTracks, nullptr);
    GstPad* pad = gst_element_get_static_pad(v->sink, "sink");
    GstCaps* caps = pad != nullptr ? gst_pad_get_current_caps(pad) : nullptr;
    GstVideoInfo info;
    const bool sized = caps != nullptr && gst_video_info_from_caps(&info, caps);
    if (caps != nullptr) gst_caps_unref(caps);
    if (pad != nullptr) gst_object_unref(pad);
    if (videoTracks <= 0 || !sized) {
        dbg_csol->Output("Unable to find any Video tracks in video\n");
        return;
    }
    v->width = GST_VIDEO_INFO_WIDTH(&info);
    v->height = GST_VIDEO_INFO_HEIGHT(&info);
    dbg_csol->Output("Ready to play, adding output to item\n");
    // The stored volume goes on the player only now, when the first preroll is answered.
    g_object_set(v->player, "volume", volume, nullptr);
    gst_element_set_state(v->player, GST_STATE_PLAYING);
    VideoToSurfaceStatus = 0;
    video_status = VIDEO_PLAYING;
    PostEvent("video_start");
}

void OnEnd(VideoPlayback* v)
{
    if (looping) {
        // A flushing seek to 0 restarts playback without closing, so no "video_end" is posted and
        // the transfer surface stays.
        gst_element_seek_simple(v->player, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        return;
    }
    // Deletes mVideo; VXVideoPoll notices this and stops reading the bus.
    VXVideoClose();
    VideoToSurfaceStatus = -2;
    PostEvent("video_end");
}

}  // namespace

void VXVideoPoll()
{
    if (mVideo == nullptr || mVideo->player == nullptr) return;
    // The bus reference is held on its own, so unreffing it stays valid after OnEnd has deleted
    // the player.
    GstBus* bus = gst_element_get_bus(mVideo->player);
    while (GstMessage* m = gst_bus_pop(bus)) {
        VideoPlayback* v = mVideo;
        // Only the type is needed, so the message is released at once.
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        gst_message_unref(m);
        if (v == nullptr || v->player == nullptr) break;
        // Seeks, including those made for looping, finish with further ASYNC_DONE messages; ready
        // makes only the first one count.
        if (type == GST_MESSAGE_ASYNC_DONE && !v->ready) OnReady(v);
        else if (type == GST_MESSAGE_EOS) OnEnd(v);
        else if (type == GST_MESSAGE_ERROR) {
            // The video never starts: no event, and no pictures.
            dbg_csol->Output("Error attempting to play media\n");
            // Only the player is released; mVideo remains, so the loop goes on reading the held
            // bus.
            ClosePlayer(v);
        }
        if (mVideo == nullptr) break;
    }
    gst_object_unref(bus);
}

void VXVideoOpen(const char* path)
{
    if (path == nullptr) return;
    // Initialises GStreamer lazily, on the first open.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    if (mVideo == nullptr) mVideo = new VideoPlayback();
    VideoToSurfaceStatus = -2;
    // Opening again replaces any playing video.
    ClosePlayer(mVideo);
    video_status = VIDEO_CLOSED;
    const std::string file = FindVideo(path);
    // Only logged: the open still goes ahead and a missing file fails later on the bus.
    if (!Reachable(file)) dbg_csol->Output("Error reaching video resource %s error:%s\n", file.c_str(), std::strerror(errno));
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(file.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    GstElement* player = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (player == nullptr || sink == nullptr || uri == nullptr) {
        dbg_csol->Output("Error attempting to play media\n");
        if (player != nullptr) gst_object_unref(player);
        if (sink != nullptr) gst_object_unref(sink);
        g_free(uri);
        video_status = VIDEO_OPENING;
        return;
    }
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA");
    // Only the newest picture is kept: a game that draws slower than the video skips frames, and
    // the end comes on time whether or not the last picture was taken.
    g_object_set(sink, "caps", caps, "max-buffers", 1, "drop", TRUE, "sync", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(caps);
    // A reference of our own besides the one playbin takes, balanced by the sink unref in
    // ClosePlayer.
    gst_object_ref(sink);
    g_object_set(player, "uri", uri, "video-sink", sink, nullptr);
    g_free(uri);
    mVideo->player = player;
    mVideo->sink = sink;
    mVideo->width = mVideo->height = 0;
    // Pausing makes the pipeline preroll; its ASYNC_DONE reaches OnReady through VXVideoPoll.
    gst_element_set_state(player, GST_STATE_PAUSED);
    video_status = VIDEO_OPENING;
}

void VXVideoClose()
{
    video_status = VIDEO_CLOSED;
    if (mVideo == nullptr) return;
    ClosePlayer(mVideo);
    delete mVideo;
    mVideo = nullptr;
}

bool VXVideoDraw(unsigned char* dest, int width, int height)
{
    if (mVideo == nullptr || mVideo->sink == nullptr || dest == nullptr) return false;
    // A zero timeout: returns at once with no sample when no new picture has come.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(mVideo->sink), 0);
    if (sample == nullptr) return false;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    bool written = false;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && GST_VIDEO_INFO_WIDTH(&info) == width &&
        GST_VIDEO_INFO_HEIGHT(&info) == height && buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        const size_t offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
        // The last row needs only width*4 bytes, not a full stride; for 640x360 with a 2560-byte
        // stride at offset 0 that is 2560*359+2560 = 921600 bytes.
        if (offset + static_cast<size_t>(stride) * (height - 1) + static_cast<size_t>(width) * 4 <= map.size) {
            for (int y = 0; y < height; ++y)
                std::memcpy(dest + static_cast<size_t>(y) * width * 4, map.data + offset + static_cast<size_t>(y) * stride,
                            static_cast<size_t>(width) * 4);
            // A height of 0 copies nothing and reports no picture.
            written = height >= 1;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return written;
}

double VXVideoW() { return mVideo != nullptr ? mVideo->width : 0; }
double VXVideoH() { return mVideo != nullptr ? mVideo->height : 0; }
double VXVideoStatus() { return mVideo != nullptr ? VideoToSurfaceStatus : -2; }

void VXVideoPause()
{
    if (mVideo == nullptr) return;
    // Pause and resume report the same status.
    video_status = VIDEO_PAUSED_OR_RESUMED;
    if (mVideo->player != nullptr) gst_element_set_state(mVideo->player, GST_STATE_PAUSED);
}

void VXVideoResume()
{
    if (mVideo == nullptr) return;
    video_status = VIDEO_PAUSED_OR_RESUMED;
    if (mVideo->player != nullptr) gst_element_set_state(mVideo->player, GST_STATE_PLAYING);
}

// Script truth: 0.5 and above turns looping on, so 1 loops and 0.4 does not.
void VXVideoEnableLoop(double loop) { looping = loop >= 0.5; }

void VXVideoSeekTo(double ms)
{
    if (mVideo == nullptr || mVideo->player == nullptr) return;
    // GST_MSECOND turns milliseconds into the framework's nanoseconds: 2500 ms seeks to 2.5e9 ns.
    gst_element_seek_simple(mVideo->player, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(ms * GST_MSECOND));
}

namespace {

// A time of the player in milliseconds, through 32-bit float seconds.
template <typename Query> double Milliseconds(Query&& query)
{
    // A failed query or a negative time gives 0.
    if (mVideo == nullptr || mVideo->player == nullptr) return 0.0;
    gint64 t = 0;
    if (!query(mVideo->player, &t) || t < 0) t = 0;
    // The seconds are rounded to float precision before scaling: 1.5 s gives 1500.0.
    return static_cast<double>(static_cast<float>(static_cast<double>(t) / GST_SECOND)) * 1000.0;
}

}  // namespace

double VXVideoGetDuration()
{
    return Milliseconds([](GstElement* p, gint64* t) { return gst_element_query_duration(p, GST_FORMAT_TIME, t); });
}

double VXVideoGetPosition()
{
    return Milliseconds([](GstElement* p, gint64* t) { return gst_element_query_position(p, GST_FORMAT_TIME, t); });
}

int VXVideoGetStatus() { return video_status; }
bool VXVideoIsLooping() { return looping; }
double VXVideoGetVolume() { return volume; }

void VXVideoSetVolume(double v)
{
    volume = v;
    if (mVideo != nullptr && mVideo->player != nullptr)
        g_object_set(mVideo->player, "volume", static_cast<double>(static_cast<float>(v)), nullptr);
}

// ---- Built-ins ----

#define VX_ARGS RValue& result, CInstance*, CInstance*, int, RValue* args

namespace {

// A handle is freed only while it still names a live surface or buffer; both become -1 either way.
void ReleaseTransfer()
{
    if (VideoPlayer_surface >= 0 && GR_Surface_Exists(static_cast<int>(VideoPlayer_surface)))
        GR_Surface_Free(static_cast<int>(VideoPlayer_surface), false);
    if (VideoPlayer_buffer >= 0 && GetIBuffer(static_cast<int>(VideoPlayer_buffer)) != nullptr)
        FreeIBuffer(static_cast<int>(VideoPlayer_buffer));
    VideoPlayer_surface = VideoPlayer_buffer = -1;
}

void Triple(RValue& result, double a, double b, double c)
{
    // Frees whatever the result held before it becomes a new three-element array.
    FREE_RValue(&result);
    CreateArray(&result, 3, a, b, c);
}

}  // namespace

void F_VideoOpen(VX_ARGS)
{
    VXVideoOpen(VXGetString(args, 0));
    SetResultReal(result, 0.0);
}

void F_VideoClose(VX_ARGS)
{
    VXVideoClose();
    SetResultReal(result, 0.0);
}

void F_VideoDraw(VX_ARGS)
{
    // Polling first means a ready, end or error reported since the last step is acted on before
    // the status is read.
    VXVideoPoll();
    const double status = VXVideoStatus();
    // While no pictures come the transfer resources are freed and the size is forgotten, so a
    // later video of the same size makes them again.
    if (status != 0) {
        ReleaseTransfer();
        VideoPlayer_w = VideoPlayer_h = -1;
        Triple(result, status, -1, -1);
        return;
    }
    // A 1x1 surface with a 4-byte buffer stands in until the video's size is known or differs.
    if (VideoPlayer_surface < 0 || !GR_Surface_Exists(static_cast<int>(VideoPlayer_surface))) {
        VideoPlayer_w = VideoPlayer_h = 1;
        VideoPlayer_surface = GR_Surface_Create(1, 1, -1, 6);
        if (VideoPlayer_buffer >= 0 && GetIBuffer(static_cast<int>(VideoPlayer_buffer)) != nullptr)
            FreeIBuffer(static_cast<int>(VideoPlayer_buffer));
        VideoPlayer_buffer = CreateBuffer(4, eBuffer_Format_Fixed, 1);
    }
    const double w = VXVideoW(), h = VXVideoH();
    // A size of 0 means no size is known yet, which keeps the 1x1 pair.
    if (w != 0 && h != 0 && (w != VideoPlayer_w || h != VideoPlayer_h)) {
        ReleaseTransfer();
        VideoPlayer_w = w, VideoPlayer_h = h;
        // The video's surface needs no depth buffer.
        const bool depth = g_createsurfacedepthbuffers;
        // The global flag is lowered only around this creation and then restored.
        g_createsurfacedepthbuffers = false;
        VideoPlayer_surface = GR_Surface_Create(static_cast<int>(w), static_cast<int>(h), -1, 6);
        g_createsurfacedepthbuffers = depth;
        VideoPlayer_buffer = CreateBuffer(static_cast<int>(w) * static_cast<int>(h) * 4, eBuffer_Format_Fixed, 1);
    }
    IBuffer* buffer = GetIBuffer(static_cast<int>(VideoPlayer_buffer));
    // No new picture since the last call also lands here, returning -1 in every slot.
    if (buffer == nullptr || !VXVideoDraw(buffer->m_Data, static_cast<int>(VideoPlayer_w), static_cast<int>(VideoPlayer_h))) {
        Triple(result, -1, -1, -1);
        return;
    }
    // Copies the buffer's RGBA bytes into the surface.
    buffer->SetSurface(static_cast<int>(VideoPlayer_surface), 0);
    // Returns the status (0 here) and the surface handle.
    Triple(result, VXVideoStatus(), VideoPlayer_surface, -1);
}

void F_VideoSetVolume(VX_ARGS) { VXVideoSetVolume(VXGetReal(args, 0)); SetResultReal(result, 0.0); }
void F_VideoPause(VX_ARGS) { VXVideoPause(); SetResultReal(result, 0.0); }
void F_VideoResume(VX_ARGS) { VXVideoResume(); SetResultReal(result, 0.0); }
void F_VideoEnableLoop(VX_ARGS) { VXVideoEnableLoop(VXGetReal(args, 0)); SetResultReal(result, 0.0); }
void F_VideoSeekTo(VX_ARGS) { VXVideoSeekTo(VXGetReal(args, 0)); SetResultReal(result, 0.0); }
void F_VideoGetDuration(VX_ARGS) { SetResultReal(result, VXVideoGetDuration()); }
void F_VideoGetPosition(VX_ARGS) { SetResultReal(result, VXVideoGetPosition()); }
void F_VideoGetStatus(VX_ARGS) { VXVideoPoll(); SetResultReal(result, VXVideoGetStatus()); }
// Always 0.
void F_VideoGetFormat(VX_ARGS) { SetResultReal(result, 0.0); }
void F_VideoIsLooping(VX_ARGS) { SetResultReal(result, VXVideoIsLooping() ? 1.0 : 0.0); }
void F_VideoGetVolume(VX_ARGS) { SetResultReal(result, VXVideoGetVolume()); }
