/*
 * Plays the legacy sound interface through OpenAL: one music player chosen by file path, and sound
 * records whose kLegacyVoices players share the same samples and are used in turn by Mac_Play.
 * Each player owns one buffer and one source, and a shared pointer keeps whatever owns its samples
 * alive, whether decoded PCM or a file image. Music files are read whole from the resource folder,
 * and the player is reused while the same path, ignoring letter case, is asked for again. Records
 * are listed in g_Records so that Mac_QuitAudio can free them.
 */
#include "audio/legacy_sound.h"

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>
#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/wav_image.h"
#include "platform/console.h"
#include "platform/game_folder.h"

LegacySoundPlayer* g_MP3Player = nullptr;
std::string g_MP3FileName;
bool g_MP3Playing = false;
float g_MP3Volume = 1.0f;
float g_MasterVolume = 1.0f;
int32_t g_ID = 0;

namespace {

LegacySoundGamePath g_pGamePath = nullptr;
// Every record made and not yet freed, for Mac_QuitAudio.
std::vector<LegacySoundRecord*> g_Records;

}  // namespace

// Returns the previous source so that a caller can restore it.
LegacySoundGamePath LegacySound_SetGamePathSource(LegacySoundGamePath source)
{
    const LegacySoundGamePath previous = g_pGamePath;
    g_pGamePath = source;
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Players

std::unique_ptr<LegacySoundPlayer> LegacySoundPlayer::Over(const uint8_t* bytes, size_t size, uint32_t format, int rate,
                                                           std::shared_ptr<const void> keep)
{
    // alBufferData takes an int size, so larger blocks are refused, and no AL call is made without
    // a current context.
    if (size == 0 || size > size_t(INT_MAX) || alcGetCurrentContext() == nullptr) return nullptr;
    std::unique_ptr<LegacySoundPlayer> player(new LegacySoundPlayer());
    player->m_bytes = bytes;
    player->m_size = size;
    player->m_format = format;
    player->m_rate = rate;
    // keep holds whatever owns bytes for as long as the player lives; with a null keep, the caller
    // must keep bytes alive.
    player->m_keep = std::move(keep);
    // Clears any earlier error so that the check below reports only these calls.
    alGetError();
    alGenBuffers(1, &player->m_buffer);
    alGenSources(1, &player->m_source);
    // On this return the unique_ptr deletes the player, and its destructor frees whichever of
    // buffer and source was made.
    if (player->m_buffer == 0 || player->m_source == 0) return nullptr;
    alBufferData(player->m_buffer, format, bytes, static_cast<int>(size), rate);
    alSourcei(player->m_source, AL_BUFFER, static_cast<int>(player->m_buffer));
    // Not placed in the room: every channel at the volume, as the system's sound player played.
    alSourcei(player->m_source, AL_DIRECT, 1);
    if (alGetError() != AL_NONE) return nullptr;
    return player;
}

std::unique_ptr<LegacySoundPlayer> LegacySoundPlayer::FromImage(const uint8_t* image, size_t length,
                                                                std::shared_ptr<const void> owner, std::string& why)
{
    std::unique_ptr<LegacySoundPlayer> player;
    switch (Legacy_KindOf(image, length)) {
    case LegacyKind::Wav: {
        // The samples are played where they lie in the image.
        WavImageInfo info;
        if (!Wav_Inspect(image, length, info, why) || !info.playable) {
            // A refusal with an empty why gets a reason here, so the caller always has one.
            if (why.empty()) why = "is a WAV image the device does not play";
            return nullptr;
        }
        const uint32_t format = info.channels == 1 ? (info.bits == 8 ? uint32_t(AL_FORMAT_MONO8) : uint32_t(AL_FORMAT_MONO16))
                                                   : (info.bits == 8 ? uint32_t(AL_FORMAT_STEREO8) : uint32_t(AL_FORMAT_STEREO16));
        player = Over(image + info.dataOffset, info.frameBytes, format, int(info.rate), std::move(owner));
        break;
    }
    case LegacyKind::Midi:
    case LegacyKind::Mp3: {
        auto pcm = std::make_shared<LegacyPcm>();
        // MIDI renders at the engine's sample rate, while MP3 keeps the stream's own rate.
        const bool decoded = Legacy_KindOf(image, length) == LegacyKind::Midi
                                 ? Legacy_RenderMidi(image, length, static_cast<int>(Audio_GetEngineSampleRate()), *pcm, why)
                                 : Legacy_DecodeMp3(image, length, *pcm, why);
        if (!decoded) return nullptr;
        const LegacyPcm& samples = *pcm;
        // The shared PCM becomes the player's keep, so its bytes stay valid after this function
        // returns.
        player = Over(samples.bytes.data(), samples.bytes.size(), samples.format, samples.rate, std::move(pcm));
        break;
    }
    case LegacyKind::Unknown: why = "is not a WAV, MP3 or MIDI file"; return nullptr;
    }
    // Covers a refusal from Over after the image was decoded or inspected.
    if (player == nullptr) why = "cannot be given to the audio device";
    return player;
}

std::unique_ptr<LegacySoundPlayer> LegacySoundPlayer::Twin() const
{
    // A second buffer and source over the same bytes, sharing keep; the extra voices of a record
    // are made this way.
    return Over(m_bytes, m_size, m_format, m_rate, m_keep);
}

LegacySoundPlayer::~LegacySoundPlayer()
{
    // The source goes first, so that the mixer no longer reads the buffer's samples.
    if (m_source != 0) {
        alSourceStop(m_source);
        alDeleteSources(1, &m_source);
    }
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
}

// Negative volumes are clamped to 0; there is no upper clamp here.
void LegacySoundPlayer::SetVolume(float volume) { alSourcef(m_source, AL_GAIN, std::max(volume, 0.0f)); }
void LegacySoundPlayer::SetLooping(bool loop) { alSourcei(m_source, AL_LOOPING, loop ? 1 : 0); }
void LegacySoundPlayer::Rewind() { alSourcef(m_source, AL_SAMPLE_OFFSET, 0.0f); }

void LegacySoundPlayer::Play()
{
    // Stop followed by Play restarts a voice, because Play itself does nothing on a source that is
    // already playing.
    if (!IsPlaying()) alSourcePlay(m_source);
}

void LegacySoundPlayer::Stop()
{
    alSourceStop(m_source);
    // Rewinding after stopping makes the next Play start at the beginning.
    Rewind();
}

void LegacySoundPlayer::Pause()
{
    if (IsPlaying()) alSourcePause(m_source);
}

void LegacySoundPlayer::Resume()
{
    int state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Only a paused source resumes; a stopped one stays stopped.
    if (state == AL_PAUSED) alSourcePlay(m_source);
}

bool LegacySoundPlayer::IsPlaying() const
{
    int state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

LegacySoundRecord::~LegacySoundRecord()
{
    for (LegacySoundPlayer*& voice : voices) {
        delete voice;
        voice = nullptr;
    }
    magic = 0;
}

// ---------------------------------------------------------------------------------------------
// Music

namespace {

bool IsFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder the runner's resources lie in: the data file's, else the executable's.
std::string ResourceFolder()
{
    std::string folder;
    // A game path source that yields a folder wins; otherwise the executable's folder is used,
    // found through /proc/self/exe.
    if (g_pGamePath != nullptr && GameFolderOf(g_pGamePath(), &folder)) return folder;
    char exe[4096];
    // readlink does not terminate the string, so one byte is left free for the terminator.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    exe[n] = '\0';
    return GameFolderOf(exe, &folder) ? folder : std::string(".");
}

// The music file's path: the lower-cased name in the resource folder; as this file system minds
// letter case where the original's did not, a name found only as given is taken as given.
std::string MusicPath(const char* name)
{
    std::string lower(name);
    // ASCII letters only: "Music/Title.MP3" becomes "music/title.mp3", and other bytes stay as
    // they are.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const std::string folder = ResourceFolder();
    const std::string path = folder + "/" + lower;
    // The lower-cased path is used when it exists or when neither path exists, so a missing file
    // is reported under its lower-cased name.
    if (!IsFile(path) && IsFile(folder + "/" + name)) return folder + "/" + name;
    return path;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// No music file is this large; reading one would only exhaust memory.
constexpr std::streamoff kMaxMusicFile = 256 << 20;

std::unique_ptr<LegacySoundPlayer> PlayerFromFile(const std::string& path, std::string& why)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        why = "cannot be opened";
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    // The limit is 268,435,456 bytes; an empty file or a failed tellg of -1 is also refused.
    if (size <= 0 || size > kMaxMusicFile) {
        why = size <= 0 ? "is empty" : "is too large";
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
        why = "cannot be read";
        return nullptr;
    }
    // The player keeps the file's image: a WAV image plays from it.
    const std::vector<uint8_t>& image = *bytes;
    return LegacySoundPlayer::FromImage(image.data(), image.size(), std::move(bytes), why);
}

void ForgetMusic()
{
    delete g_MP3Player;
    g_MP3Player = nullptr;
}

}  // namespace

void Mac_InitAudio() { g_MP3Player = nullptr; }

void Mac_QuitAudio()
{
    ForgetMusic();
    g_MP3FileName.clear();
    g_MP3Playing = false;
    // Every listed record is deleted, so record pointers held by callers must not be used after
    // this.
    for (LegacySoundRecord* record : g_Records) delete record;
    g_Records.clear();
}

void Mac_Tick() {}
void Mac_CloseAudio() {}

void Mac_PlayMP3(const char* name, bool loop)
{
    if (name == nullptr) return;
    const std::string path = MusicPath(name);
    // A new player is made only when there is none or the path differs beyond letter case;
    // otherwise the loaded one is rewound and played again.
    if (g_MP3Player == nullptr || !SameIgnoringCase(path, g_MP3FileName)) {
        ForgetMusic();
        std::string why;
        g_MP3Player = PlayerFromFile(path, why).release();
        g_MP3FileName = path;
        if (g_MP3Player == nullptr) dbg_csol->Output("MP3 error - %s (%s)\n", path.c_str(), why.c_str());
    }
    if (g_MP3Player == nullptr) {
        dbg_csol->Output("MP3 error - %s\n", path.c_str());
        // Cleared so that the next call tries the file again rather than matching the failed path.
        g_MP3FileName.clear();
        return;
    }
    g_MP3Player->SetVolume(g_MP3Volume);
    g_MP3Player->Rewind();
    g_MP3Player->SetVolume(g_MP3Volume);
    g_MP3Player->Play();
    // Looping is set after Play and applies to the source while it plays.
    g_MP3Player->SetLooping(loop);
    g_MP3Playing = true;
}

void Mac_StopMP3()
{
    if (g_MP3Player != nullptr) g_MP3Player->Stop();
}

void Mac_PauseMP3()
{
    if (g_MP3Player != nullptr) g_MP3Player->Pause();
}

void Mac_ResumeMP3()
{
    if (g_MP3Player != nullptr) g_MP3Player->Resume();
}

bool Mac_PlayingMP3() { return g_MP3Player != nullptr && g_MP3Player->IsPlaying(); }

void Mac_MP3_SetVolume(float v)
{
    g_MP3Volume = v;
    // The stored music volume leaves out the master volume, which is multiplied in here when the
    // volume is applied.
    if (g_MP3Player != nullptr) g_MP3Player->SetVolume(v * g_MasterVolume);
}

// Players pick up the new master volume only when their volume is next set.
void Mac_SetMasterVolume(float v) { g_MasterVolume = v; }

// ---------------------------------------------------------------------------------------------
// Sound records

LegacySoundRecord* Mac_InitWAV(void* data, int length)
{
    if (data == nullptr || length <= 0) return nullptr;
    std::string why;
    // No owner is passed, so WAV samples play from data itself, which must outlive the record.
    std::unique_ptr<LegacySoundPlayer> first = LegacySoundPlayer::FromImage(static_cast<const uint8_t*>(data), size_t(length), nullptr, why);
    if (first == nullptr) {
        dbg_csol->Output("Mac_InitWAV() - sound %s\n", why.c_str());
        return nullptr;
    }
    auto record = std::make_unique<LegacySoundRecord>();
    record->voices[0] = first.release();
    for (int i = 1; i < kLegacyVoices; ++i) {
        record->voices[i] = record->voices[0]->Twin().release();
        // Returning here drops the record, and its destructor deletes the voices made so far.
        if (record->voices[i] == nullptr) return nullptr;
    }
    for (LegacySoundPlayer* voice : record->voices) voice->SetLooping(false);
    record->nextVoice = 0;
    record->volume = 1.0f;
    record->magic = kLegacySoundMagic;
    // ids are handed out in creation order from g_ID.
    record->id = g_ID++;
    g_Records.push_back(record.get());
    return record.release();
}

void Mac_Play(LegacySoundRecord* record, bool loop)
{
    if (record == nullptr) return;
    const int index = record->nextVoice;
    LegacySoundPlayer* voice = record->voiceTable[index];
    if (voice != nullptr) voice->SetLooping(loop);
    // Voices are used in turn: from the last voice, nextVoice wraps to 0, so play number
    // kLegacyVoices + 1 reuses the first voice and cuts it off.
    record->nextVoice = (index + 1) % kLegacyVoices;
    if (voice == nullptr) {
        dbg_csol->Output("Mac_Play() - something went wrong - debugger time! %d %d\n", index, record->nextVoice);
        return;
    }
    voice->SetVolume(record->volume);
    voice->SetVolume(record->volume * g_MasterVolume);
    // Stop also rewinds, so a voice that is still sounding restarts from the beginning.
    voice->Stop();
    voice->Play();
}

void Mac_Stop(LegacySoundRecord* record)
{
    if (record == nullptr) return;
    for (LegacySoundPlayer* voice : record->voices)
        if (voice != nullptr) voice->Stop();
    // The turn order starts again from the first voice.
    record->nextVoice = 0;
}

void Mac_WAV_SetVolume(LegacySoundRecord* record, float v)
{
    if (record == nullptr) return;
    // Only an upper clamp here; negative values reach SetVolume, which clamps them to 0.
    if (v > 1.0f) v = 1.0f;
    record->volume = v;
    for (LegacySoundPlayer* voice : record->voices)
        if (voice != nullptr && voice->IsPlaying()) voice->SetVolume(v * g_MasterVolume);
    record->nextVoice = 0;
}

bool Mac_Playing(LegacySoundRecord* record)
{
    if (record == nullptr) return false;
    for (LegacySoundPlayer* voice : record->voices)
        if (voice != nullptr) return voice->IsPlaying();
    return false;
}
