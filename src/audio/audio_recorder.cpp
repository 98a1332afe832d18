/*
 * Enumerates capture devices and runs recorders on them through the OpenAL capture API.
 * Audio_GetRecorderCount rebuilds g_recordingDevices, whose positions are the device numbers the
 * other calls take. Audio_StartRecording opens or reuses a recorder for a device, matched by name,
 * and returns its slot in g_recorders. Audio_RecordingTick drains each recording device into a new
 * buffer. Stopping closes the device and empties the slot without shifting the vector, so other
 * recorder indices stay valid.
 */
#include "audio/audio_recorder.h"

#include <algorithm>
#include <cstring>
#include "audio/alc_device.h"
#include "audio/audio_engine.h"
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "value/ref_string.h"

std::vector<std::unique_ptr<SRecordingDevice>> g_recordingDevices;
std::vector<std::unique_ptr<SRecordingInfo>> g_recorders;

namespace {

// Every capture is 16 kHz mono 16-bit; the ring holds 32000 samples, two seconds at that rate.
constexpr int kRecordingEvent = 73;
constexpr int kCaptureRate = 16000;
constexpr int kCaptureRingSamples = 32000;
constexpr int kBufferTypeS16 = 4;

}  // namespace

SRecordingDevice::~SRecordingDevice()
{
    VXStrFree(m_pName);
}

SRecordingInfo::~SRecordingInfo()
{
    VXStrFree(m_pDeviceName);
}

int Audio_GetRecorderCount()
{
    // Old entries go first, so a device number from an earlier enumeration may now name another
    // device or be out of range.
    g_recordingDevices.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (list == nullptr) return 0;
    // The ALC capture specifier is a list of names, each ending in a zero byte, with an extra zero
    // byte after the last name; an empty name ends the walk.
    for (const char* name = list; *name != 0; name += std::strlen(name) + 1) {
        auto device = std::make_unique<SRecordingDevice>();
        device->m_pName = VXStrDup(name);
        g_recordingDevices.push_back(std::move(device));
    }
    return static_cast<int>(g_recordingDevices.size());
}

int Audio_GetRecorderInfo(int device)
{
    const int count = static_cast<int>(g_recordingDevices.size());
    if (device < 0 || device > count) {
        dbg_csol->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (device == count || g_recordingDevices[device] == nullptr) {
        dbg_csol->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    return CreateDsMap(5, "name", 0.0, g_recordingDevices[device]->m_pName, "index", double(device), nullptr,
                       "data_format", double(kBufferTypeS16), nullptr, "sample_rate", double(kCaptureRate), nullptr,
                       "channels", 0.0, nullptr);
}

int Audio_StartRecording(int device)
{
    const int count = static_cast<int>(g_recordingDevices.size());
    if (device < 0 || device > count) {
        dbg_csol->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == count || g_recordingDevices[device] == nullptr || g_recordingDevices[device]->m_pName == nullptr) {
        dbg_csol->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const char* name = g_recordingDevices[device]->m_pName;
    SRecordingInfo* recorder = nullptr;
    for (const auto& r : g_recorders) {
        // A recorder is matched to the device by name, not by device number, so re-enumerating
        // devices does not lose it.
        if (r == nullptr || r->m_pDeviceName == nullptr || std::strcmp(r->m_pDeviceName, name) != 0) continue;
        if (r->m_recording) {
            dbg_csol->Output("audio_start_recording: device %d already recording\n", device);
            return -1;
        }
        recorder = r.get();
        break;
    }
    if (recorder == nullptr) {
        // Reuse the first empty slot left by a stopped recorder, else append, so existing recorder
        // indices never move.
        auto slot = std::find(g_recorders.begin(), g_recorders.end(), nullptr);
        if (slot == g_recorders.end()) slot = g_recorders.insert(g_recorders.end(), nullptr);
        *slot = std::make_unique<SRecordingInfo>();
        recorder = slot->get();
        // Clearing the pending error first makes checkAL report only what the open call raised.
        alGetError();
        ALCdevice_struct* capture = alcCaptureOpenDevice(name, kCaptureRate, AL_FORMAT_MONO16, kCaptureRingSamples);
        checkAL("alcCaptureOpenDevice");
        if (capture == nullptr) {
            // Empty the slot again so a failed open leaves no half-made recorder behind.
            slot->reset();
            dbg_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
            return -1;
        }
        recorder->m_pDevice = capture;
        recorder->m_sampleRate = kCaptureRate;
        recorder->m_format = AL_FORMAT_MONO16;
        recorder->m_pDeviceName = VXStrDup(name);
    }
    alGetError();
    alcCaptureStart(recorder->m_pDevice);
    checkAL("alcCaptureStart");
    recorder->m_recording = true;
    // The return value is the recorder's slot, found again by address because the loop above does
    // not keep the slot index.
    for (size_t i = 0; i < g_recorders.size(); ++i)
        if (g_recorders[i].get() == recorder) return static_cast<int>(i);
    dbg_csol->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int Audio_StopRecording(int index)
{
    if (index < 0 || index >= static_cast<int>(g_recorders.size()) || g_recorders[index] == nullptr ||
        !g_recorders[index]->m_recording) {
        dbg_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    SRecordingInfo* recorder = g_recorders[index].get();
    alcCaptureStop(recorder->m_pDevice);
    alcCaptureCloseDevice(recorder->m_pDevice);
    // The slot becomes null, so a later start may reuse this index.
    g_recorders[index].reset();
    return 0;
}

void Audio_RecordingTick()
{
    for (size_t i = 0; i < g_recorders.size(); ++i) {
        SRecordingInfo* recorder = g_recorders[i].get();
        if (recorder == nullptr || !recorder->m_recording || recorder->m_sampleRate <= 0) continue;
        int samples = 0;
        alcGetIntegerv(recorder->m_pDevice, ALC_CAPTURE_SAMPLES, 1, &samples);
        // Waits for more than a tenth of a second: at 16000 Hz that is above 1600 samples.
        if (double(samples) / recorder->m_sampleRate <= 0.1) continue;
        // Two bytes per sample, because capture is mono 16-bit.
        const int bytes = samples * 2;
        const int bufferId = CreateBuffer(bytes, eBuffer_Format_Fast, 0);
        IBuffer* buffer = GetIBuffer(bufferId);
        if (buffer == nullptr) continue;
        alcCaptureSamples(recorder->m_pDevice, buffer->m_Data, samples);
        // The used size never exceeds the buffer's own size.
        buffer->m_UsedSize = std::min(bytes, buffer->m_Size);
        // The buffer id goes to the game with the event; "channel_index" carries the recorder
        // index.
        const int map = CreateDsMap(3, "buffer_id", double(bufferId), nullptr, "channel_index", double(i), nullptr,
                                    "data_len", double(bytes), nullptr);
        CreateAsynEventWithDSMapAndBuffer(map, bufferId, kRecordingEvent);
    }
}

void Audio_StopAllRecorders()
{
    for (size_t i = 0; i < g_recorders.size(); ++i)
        if (g_recorders[i] != nullptr && g_recorders[i]->m_recording) Audio_StopRecording(static_cast<int>(i));
    // Also drops slots of recorders not recording, leaving the vector empty.
    g_recorders.clear();
}
