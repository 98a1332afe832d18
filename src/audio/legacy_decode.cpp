/*
 * Sorts legacy sound file images by their first bytes and turns MP3 and MIDI images held in memory
 * into whole blocks of interleaved PCM. MP3 goes through libmpg123 with reader callbacks over a
 * MemoryReader, and the result is then checked against the stream's Info tag and its last frame
 * for truncation. MIDI is first walked chunk by chunk and event by event, then played by a
 * FluidSynth player into 64-frame float blocks. Both public entry points clear the output before
 * and after a failure, so a false result leaves it empty with why set.
 */
#include "audio/legacy_decode.h"

#include <fluidsynth.h>
#include <mpg123.h>
#include <sys/types.h>
#include <cstring>
#include <mutex>
#include "audio/al.h"
#include "platform/console.h"

// Read by every MIDI render, so a change applies from the next render on.
std::string g_LegacySoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

size_t LegacyPcm::Frames() const
{
    // A zero frame size gives 0 frames instead of a division by zero; for AL_FORMAT_STEREO16 it is
    // 2 x 2 = 4 bytes, so 4000 bytes are 1000 frames.
    const uint32_t frameBytes = channelsFromFormat(format) * bytesFromFormat(format);
    return frameBytes == 0 ? 0 : bytes.size() / frameBytes;
}

namespace {

bool Fail(std::string& why, const char* text)
{
    why = text;
    return false;
}

// An MPEG frame header starts with eleven set bits: 0xFF and then the top three bits of the next
// byte.
bool IsFrameSync(const uint8_t* p, size_t available) { return available >= 2 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

}  // namespace

LegacyKind Legacy_KindOf(const uint8_t* data, size_t length)
{
    // Fewer than four bytes never match a kind; MIDI is tested before the frame sync, and a WAV
    // needs both "RIFF" at offset 0 and "WAVE" at offset 8.
    if (data == nullptr || length < 4) return LegacyKind::Unknown;
    if (std::memcmp(data, "MThd", 4) == 0) return LegacyKind::Midi;
    if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return LegacyKind::Wav;
    if (std::memcmp(data, "ID3", 3) == 0 || IsFrameSync(data, length)) return LegacyKind::Mp3;
    return LegacyKind::Unknown;
}

// ---------------------------------------------------------------------------------------------
// MP3

namespace {

// A read position over a caller's buffer for the libmpg123 callbacks; position stays within
// 0..length.
struct MemoryReader {
    const uint8_t* data;
    size_t length;
    size_t position;
};

mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t count)
{
    auto* r = static_cast<MemoryReader*>(handle);
    // A read at the end copies and returns 0 bytes.
    const size_t n = std::min(count, r->length - r->position);
    std::memcpy(buffer, r->data + r->position, n);
    r->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence)
{
    auto* r = static_cast<MemoryReader*>(handle);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->position) : off_t(r->length);
    // Offsets beyond plus or minus length are refused before the addition, so base + offset cannot
    // overflow; for example SEEK_END with -10 on 100 bytes moves to 90.
    if (offset > off_t(r->length) || offset < -off_t(r->length)) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > off_t(r->length)) return -1;
    r->position = static_cast<size_t>(target);
    return target;
}

// The stream bytes that the encoder's Xing/Info tag in the first frame counts, and where that
// frame starts; false without such a tag or a byte count in it.
bool InfoTagBytes(const uint8_t* data, size_t length, size_t& start, uint32_t& bytes)
{
    start = 0;
    if (length >= 10 && std::memcmp(data, "ID3", 3) == 0) {
        // A syncsafe size, ten bytes of header and ten of footer when flagged.
        const size_t size = size_t(data[6] & 0x7F) << 21 | size_t(data[7] & 0x7F) << 14 | size_t(data[8] & 0x7F) << 7 | (data[9] & 0x7F);
        // Each size byte carries seven bits, so 00 00 02 01 gives 2*128 + 1 = 257, and the first
        // frame is looked for at 10 + 257 = 267, or at 277 when bit 0x10 of byte 5 flags a footer.
        start = 10 + size + ((data[5] & 0x10) ? 10 : 0);
    }
    if (start >= length || !IsFrameSync(data + start, length - start) || length - start < 4) return false;
    const uint8_t* h = data + start;
    const bool mpeg1 = ((h[1] >> 3) & 3) == 3;
    const bool mono = (h[3] >> 6) == 3;
    // The tag follows the four header bytes and the side information, which takes 32 bytes for
    // MPEG-1 stereo, 17 for MPEG-1 mono or MPEG-2/2.5 stereo, and 9 for MPEG-2/2.5 mono.
    const size_t tag = start + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    // Sixteen bytes cover the tag name, the flags and, at most, a frame count and a byte count.
    if (tag + 16 > length || (std::memcmp(data + tag, "Xing", 4) != 0 && std::memcmp(data + tag, "Info", 4) != 0)) return false;
    const uint32_t flags = uint32_t(data[tag + 4]) << 24 | uint32_t(data[tag + 5]) << 16 | uint32_t(data[tag + 6]) << 8 | data[tag + 7];
    // Flag bit 2 says a byte count is present; flag bit 1 says a four-byte frame count comes
    // before it, and that count is skipped.
    if ((flags & 2) == 0) return false;
    const uint8_t* b = data + tag + 8 + ((flags & 1) ? 4 : 0);
    bytes = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

// Closes and deletes the decoder on every return path of DecodeMp3.
struct Mpg123Handle {
    mpg123_handle* h = nullptr;
    ~Mpg123Handle()
    {
        if (h != nullptr) {
            mpg123_close(h);
            mpg123_delete(h);
        }
    }
};

}  // namespace

namespace {

bool DecodeMp3(const uint8_t* data, size_t length, LegacyPcm& out, std::string& why)
{
    if (data == nullptr || length == 0) return Fail(why, "is empty");
    static std::once_flag initialised;
    // mpg123_init runs once per process, even when decodes start on several threads.
    std::call_once(initialised, [] { mpg123_init(); });
    Mpg123Handle mh;
    int error = MPG123_OK;
    mh.h = mpg123_new(nullptr, &error);
    if (mh.h == nullptr) return Fail(why, "has no decoder");
    mpg123_param(mh.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every rate and channel count the stream has, always as 16-bit samples.
    mpg123_format_none(mh.h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // Each supported rate is enabled for mono and stereo at signed 16-bit only, and the format
    // check after opening refuses anything else.
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    MemoryReader reader{data, length, 0};
    if (mpg123_replace_reader_handle(mh.h, &ReadMemory, &SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh.h, &reader) != MPG123_OK)
        return Fail(why, "cannot be opened as MPEG audio");
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // getformat reads ahead to the first frame, so failing here means no MPEG audio was found.
    if (mpg123_getformat(mh.h, &rate, &channels, &encoding) != MPG123_OK) return Fail(why, "has no MPEG audio frame");
    if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2) return Fail(why, "has an unplayable format");

    uint8_t block[32768];
    for (;;) {
        size_t got = 0;
        const int r = mpg123_read(mh.h, block, sizeof block, &got);
        // Bytes are appended before the status is examined, so data that comes with an end or a
        // new-format status is kept.
        out.bytes.insert(out.bytes.end(), block, block + got);
        if (r == MPG123_OK) continue;
        if (r == MPG123_DONE) break;
        if (r == MPG123_NEW_FORMAT) {
            long nowRate = 0;
            int nowChannels = 0;
            mpg123_getformat(mh.h, &nowRate, &nowChannels, &encoding);
            // A new format is accepted only when rate and channels stay the same, because the
            // block carries one format.
            if (nowRate != rate || nowChannels != channels) return Fail(why, "changes its format in the middle");
            continue;
        }
        return Fail(why, "has a frame the decoder cannot read");
    }
    out.channels = channels;
    out.rate = static_cast<int>(rate);
    // Frames() needs the format set first; stereo 16-bit at 44100 Hz is 176400 bytes per second.
    out.format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    if (out.Frames() == 0) return Fail(why, "has no MPEG audio frame");

    // The decoder plays what there is of a cut file; the player refuses it. The encoder's Info tag
    // counts the stream's bytes and samples; past the last whole frame, a frame header means a
    // frame cut short.
    size_t start = 0;
    uint32_t counted = 0;
    if (InfoTagBytes(data, length, start, counted)) {
        const bool id3v1 = length - start >= 128 && std::memcmp(data + length - 128, "TAG", 3) == 0;
        // The count runs from the first frame and leaves out a trailing 128-byte ID3v1 "TAG"
        // block; 10000 bytes from the frame with ID3v1 leave 9872, so a tag counting 9900 fails.
        if (length - start - (id3v1 ? 128 : 0) < counted) return Fail(why, "ends before the bytes its Info tag counts");
    }
    long delay = -1;
    double unused = 0;
    mpg123_getstate(mh.h, MPG123_ENC_DELAY, &delay, &unused);
    const off_t promised = mpg123_length(mh.h);
    // delay stays -1 if getstate reports nothing, and only a non-negative delay together with a
    // positive length lets the decoded frame count be compared with the promised sample count.
    if (delay >= 0 && promised > 0 && out.Frames() < static_cast<size_t>(promised))
        return Fail(why, "ends before the samples its Info tag counts");
    mpg123_frameinfo2 info{};
    // framepos gives the byte offset of the last frame decoded; adding its size gives where that
    // frame ends, and a frame header found there is a further frame the decoder could not finish.
    const off_t lastFrame = mpg123_framepos(mh.h);
    if (lastFrame >= 0 && mpg123_info2(mh.h, &info) == MPG123_OK && info.framesize > 0) {
        const size_t end = static_cast<size_t>(lastFrame) + static_cast<size_t>(info.framesize);
        if (end < length && IsFrameSync(data + end, length - end)) return Fail(why, "ends inside a frame");
    }
    return true;
}

}  // namespace

bool Legacy_DecodeMp3(const uint8_t* data, size_t length, LegacyPcm& out, std::string& why)
{
    // Cleared first so earlier contents never mix with this decode, and cleared again so a false
    // result leaves out empty.
    out = LegacyPcm{};
    if (DecodeMp3(data, length, out, why)) return true;
    out = LegacyPcm{};
    return false;
}

// ---------------------------------------------------------------------------------------------
// MIDI

namespace {

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A variable-length quantity of at most four bytes at p; false past end.
bool ReadVarLength(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    value = 0;
    // Seven bits per byte with the high bit set on every byte but the last: 81 00 is 128 and FF 7F
    // is 16383; a fifth byte is refused.
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

bool CheckTrack(const uint8_t* p, const uint8_t* end, std::string& why)
{
    // Running status: a channel status carries over to following events that begin with a data
    // byte, and 0 means none has been seen yet in this track.
    uint8_t running = 0;
    while (p < end) {
        uint32_t delta = 0;
        if (!ReadVarLength(p, end, delta)) return Fail(why, "has an event time past its track's end");
        if (p >= end) return Fail(why, "has a track that ends after an event time");
        uint8_t status = *p;
        if (status & 0x80) {
            ++p;
        } else if (running == 0) {
            return Fail(why, "has a data byte without a status");
        } else {
            status = running;
        }
        uint32_t size = 0;
        if (status == 0xFF) {
            if (p >= end) return Fail(why, "has a meta event past its track's end");
            const uint8_t type = *p++;
            if (!ReadVarLength(p, end, size) || size > size_t(end - p)) return Fail(why, "has a meta event past its track's end");
            p += size;
            // End of track (meta type 0x2F) ends the walk at once, so bytes after it in the chunk
            // are not examined.
            if (type == 0x2F) return true;
            continue;
        }
        // System exclusive events carry their own length and leave the running status unchanged.
        if (status == 0xF0 || status == 0xF7) {
            if (!ReadVarLength(p, end, size) || size > size_t(end - p)) return Fail(why, "has a system exclusive event past its track's end");
            p += size;
            continue;
        }
        // 0xF1 to 0xFE are system common or real-time bytes, which are refused inside a file's
        // tracks.
        if (status >= 0xF0) return Fail(why, "has a status byte that does not belong in a file");
        running = status;
        // Program change (0xCn) and channel pressure (0xDn) take one data byte; every other
        // channel message takes two.
        size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (size > size_t(end - p)) return Fail(why, "has a channel event past its track's end");
        p += size;
    }
    return true;
}

// FluidSynth's own messages go to the console, errors only.
void FluidLog(int level, const char* message, void*)
{
    // Installed by RenderMidi for the panic and error levels only.
    dbg_csol->Output("FluidSynth: %s\n", message);
}

struct FluidRender {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    ~FluidRender()
    {
        // Player, then synth, then settings: the reverse of their creation order.
        if (player != nullptr) delete_fluid_player(player);
        if (synth != nullptr) delete_fluid_synth(synth);
        if (settings != nullptr) delete_fluid_settings(settings);
    }
};

// No legacy music runs longer; a file whose times say otherwise is cut here.
constexpr int kMaxMidiSeconds = 600;

}  // namespace

bool Legacy_CheckMidi(const uint8_t* data, size_t length, std::string& why)
{
    // Fourteen bytes hold the "MThd" mark, its length field and the six header bytes.
    if (data == nullptr || length < 14 || std::memcmp(data, "MThd", 4) != 0) return Fail(why, "is not a MIDI file");
    const uint32_t headerSize = BigEndian32(data + 4);
    // With length at least 14, length - 8 cannot wrap; a header longer than six bytes is allowed
    // and skipped.
    if (headerSize < 6 || headerSize > length - 8) return Fail(why, "has a header that runs past the end");
    const uint16_t format = BigEndian16(data + 8);
    const uint16_t tracks = BigEndian16(data + 10);
    if (format > 2) return Fail(why, "has an unknown format");
    if (tracks == 0) return Fail(why, "has no track");
    // A division of zero would give no ticks per beat.
    if (BigEndian16(data + 12) == 0) return Fail(why, "has a time division of zero");
    size_t pos = 8 + size_t(headerSize);
    unsigned found = 0;
    // Chunks other than "MTrk" are skipped without being counted, and each accepted size keeps pos
    // within length, so length - pos never wraps.
    while (found < tracks) {
        if (length - pos < 8) return Fail(why, "has fewer tracks than its header counts");
        const uint32_t size = BigEndian32(data + pos + 4);
        if (size > length - pos - 8) return Fail(why, "has a chunk that runs past the end");
        if (std::memcmp(data + pos, "MTrk", 4) == 0) {
            if (!CheckTrack(data + pos + 8, data + pos + 8 + size, why)) return false;
            ++found;
        }
        pos += 8 + size_t(size);
    }
    return true;
}

namespace {

bool RenderMidi(const uint8_t* data, size_t length, int rate, LegacyPcm& out, std::string& why)
{
    if (!Legacy_CheckMidi(data, length, why)) return false;
    static std::once_flag logging;
    std::call_once(logging, [] {
        fluid_set_log_function(FLUID_PANIC, &FluidLog, nullptr);
        fluid_set_log_function(FLUID_ERR, &FluidLog, nullptr);
        // Warnings, information and debug messages get no handler.
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
    FluidRender f;
    f.settings = new_fluid_settings();
    if (f.settings == nullptr) return Fail(why, "cannot be rendered: no synthesiser settings");
    fluid_settings_setnum(f.settings, "synth.sample-rate", rate);
    // The player follows the rendered samples, not the clock, as a file render does.
    fluid_settings_setstr(f.settings, "player.timing-source", "sample");
    // Keeps the synth from locking its sample memory into RAM.
    fluid_settings_setint(f.settings, "synth.lock-memory", 0);
    f.synth = new_fluid_synth(f.settings);
    if (f.synth == nullptr) return Fail(why, "cannot be rendered: no synthesiser");
    // The font is loaded on every render, and the 1 resets the presets to it.
    if (fluid_synth_sfload(f.synth, g_LegacySoundFont.c_str(), 1) == FLUID_FAILED)
        return Fail(why, "cannot be rendered: the General MIDI sound font cannot be loaded");
    f.player = new_fluid_player(f.synth);
    // The player reads the file image from memory; play only starts it, and the samples come from
    // write_float below.
    if (f.player == nullptr || fluid_player_add_mem(f.player, data, length) != FLUID_OK || fluid_player_play(f.player) != FLUID_OK)
        return Fail(why, "cannot be played by the synthesiser");

    constexpr int kBlock = 64;
    const size_t limit = size_t(rate) * kMaxMidiSeconds;
    float block[kBlock * 2];
    size_t frames = 0;
    // Rendering stops when the player has passed its last event or when the frame limit is
    // reached.
    while (fluid_player_get_status(f.player) == FLUID_PLAYER_PLAYING) {
        if (frames >= limit) {
            dbg_csol->Output("MIDI file longer than %d seconds: cut there\n", kMaxMidiSeconds);
            break;
        }
        // Left samples go to the even slots and right samples to the odd slots of one array
        // (offsets 0 and 1, stride 2), giving interleaved stereo in 64 * 2 * 4 = 512 bytes per
        // block.
        if (fluid_synth_write_float(f.synth, kBlock, block, 0, 2, block, 1, 2) != FLUID_OK) return Fail(why, "stopped rendering");
        const auto* bytes = reinterpret_cast<const uint8_t*>(block);
        out.bytes.insert(out.bytes.end(), bytes, bytes + sizeof block);
        frames += kBlock;
    }
    out.format = AL_FORMAT_STEREO_FLOAT32;
    out.rate = rate;
    out.channels = 2;
    if (out.Frames() == 0) return Fail(why, "renders no samples");
    return true;
}

}  // namespace

bool Legacy_RenderMidi(const uint8_t* data, size_t length, int rate, LegacyPcm& out, std::string& why)
{
    out = LegacyPcm{};
    if (RenderMidi(data, length, rate, out, why)) return true;
    out = LegacyPcm{};
    return false;
}
