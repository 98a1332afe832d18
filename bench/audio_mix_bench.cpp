// One output period of the audio device layer: 256 playing voices dry on the main bus (still or
// moving round the listener), or through one bus with a gain effect (or a reverb), 10 ms periods
// at 48 kHz stereo. The counter "core_pct"
// is the CPU time of a period as a share of the period's 10 ms of one core.
//
// BM_AudioMixPeriodOpenALSoft mixes the same 256 dry voices with OpenAL Soft (Debian's libopenal1,
// opened at run time so that its API names do not meet ours) through its loopback device, with
// its linear resampler, for a comparison in the same run:
//   vxbench --benchmark_filter='BM_AudioMixPeriod' --benchmark_enable_random_interleaving=true
//           --benchmark_repetitions=10
// Instructions per period: run one benchmark under valgrind --tool=callgrind with
// --toggle-collect='aluMixData*' --toggle-collect='aluAdvanceSource*' (ours) or
// --toggle-collect=alcRenderSamplesSOFT (OpenAL Soft) and divide the collected count by the calls
// that callgrind_annotate --inclusive=yes --tree=caller lists.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "audio_bench_util.h"
#include "audio/emitter.h"
#include "audio/gain_effect.h"

namespace {

constexpr int kFrames = 480;
constexpr int kDry = -1;  // the voices on the main bus, no effect

// One second of a 44.1 kHz tone, looped by every voice from its own place and start.
std::vector<int16_t> Tone()
{
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.0627));
    return tone;
}
// A voice's place; moving voices go round the listener, a little further each period, so that
// their gains ramp in every period.
float VoiceX(int v, int period = 0) { return 5 * std::cos(v * 0.3f + period * 0.01f); }
float VoiceZ(int v, int period = 0) { return 5 * std::sin(v * 0.3f + period * 0.01f); }
float VoiceOffset(int v) { return float(v * 97 % 44100); }

// Root mean square of the last period's output, so that the two mixers are seen to mix the same
// amount of sound.
double Rms(const std::vector<float>& block)
{
    double sum = 0;
    for (float v : block) sum += double(v) * v;
    return block.empty() ? 0.0 : std::sqrt(sum / double(block.size()));
}

void BM_AudioMixPeriod(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int effect = static_cast<int>(state.range(1));
    const bool moving = state.range(2) != 0;

    ALCdevice_struct device;
    ALCcontext_struct* context = StartBenchMixer(device);
    AudioBus* bus = g_pAudioMixer.load()->GetMainBus();
    CEmitter emitter;
    AudioEffectStruct* gain = nullptr;
    if (effect != kDry) {
        bus = g_pAudioMixer.load()->CreateBus();
        g_pAudioMixer.load()->LinkEmitterToBus(&emitter, bus);
        gain = AudioEffectStruct::Create(effect, nullptr);
        bus->SetEffect(0, gain);
    }

    const std::vector<int16_t> tone = Tone();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), 44100);
    std::vector<uint32_t> sources(voices);
    alGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
        alSourcei(sources[v], AL_BUFFER, int(buffer));
        alSourcei(sources[v], AL_LOOPING, 1);
        alSource3f(sources[v], AL_POSITION, VoiceX(v), 0, VoiceZ(v));
        alSourcef(sources[v], AL_SAMPLE_OFFSET, VoiceOffset(v));
        alSourceBus(sources[v], bus);
        alSourcePlay(sources[v]);
    }
    std::vector<float> block(size_t(kFrames) * 2);
    int period = 0;
    for (auto _ : state) {
        if (moving) {
            ++period;
            for (int v = 0; v < voices; ++v) alSource3f(sources[v], AL_POSITION, VoiceX(v, period), 0, VoiceZ(v, period));
        }
        aluMixData(&device, block.data(), kFrames, true);
        aluAdvanceSource(&device, kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    // Per iteration 10 ms of sound, so elapsed / (iterations x 0.01 s) is the share of a core.
    state.counters["rms"] = Rms(block);
    state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) * 0.0001,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    if (effect != kDry) {
        VXObjectBase::Free(gain, false);
        VXObjectBase::Free(bus, false);
    }
    StopBenchMixer(context);
}
BENCHMARK(BM_AudioMixPeriod)
    ->ArgNames({"voices", "effect", "moving"})
    ->Args({256, kDry, 0})
    ->Args({256, kDry, 1})
    ->Args({256, AudioEffect::Gain, 0})
    ->Args({256, AudioEffect::Reverb1, 0})
    ->Unit(benchmark::kMicrosecond);

// The few entry points of OpenAL Soft the comparison calls, looked up in its shared library.
class OpenALSoft {
public:
    using Device = void;
    using Context = void;
    Device* (*LoopbackOpenDevice)(const char*) = nullptr;
    Context* (*CreateContext)(Device*, const int*) = nullptr;
    char (*MakeContextCurrent)(Context*) = nullptr;
    void (*DestroyContext)(Context*) = nullptr;
    char (*CloseDevice)(Device*) = nullptr;
    void (*RenderSamples)(Device*, void*, int) = nullptr;
    void (*GenBuffers)(int, unsigned*) = nullptr;
    void (*DeleteBuffers)(int, const unsigned*) = nullptr;
    void (*BufferData)(unsigned, int, const void*, int, int) = nullptr;
    void (*GenSources)(int, unsigned*) = nullptr;
    void (*DeleteSources)(int, const unsigned*) = nullptr;
    void (*Sourcei)(unsigned, int, int) = nullptr;
    void (*Sourcef)(unsigned, int, float) = nullptr;
    void (*Source3f)(unsigned, int, float, float, float) = nullptr;
    void (*SourcePlayv)(int, const unsigned*) = nullptr;
    int (*GetError)() = nullptr;
    int (*GetInteger)(int) = nullptr;
    const char* (*GetStringi)(int, int) = nullptr;

    // Opens the library; false (with the reason in error) when it or an entry point is missing.
    bool Open(std::string& error)
    {
        // The loopback device needs no output back end; none is probed.
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_library = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr) {
            error = "libopenal.so.1 is not installed (Debian package libopenal1)";
            return false;
        }
        void* (*procAddress)(const char*) = nullptr;
        void* (*alcProcAddress)(void*, const char*) = nullptr;
        bool ok = Find(procAddress, "alGetProcAddress") && Find(alcProcAddress, "alcGetProcAddress") &&
                  Find(CreateContext, "alcCreateContext") && Find(MakeContextCurrent, "alcMakeContextCurrent") &&
                  Find(DestroyContext, "alcDestroyContext") && Find(CloseDevice, "alcCloseDevice") &&
                  Find(GenBuffers, "alGenBuffers") && Find(DeleteBuffers, "alDeleteBuffers") &&
                  Find(BufferData, "alBufferData") && Find(GenSources, "alGenSources") &&
                  Find(DeleteSources, "alDeleteSources") && Find(Sourcei, "alSourcei") && Find(Sourcef, "alSourcef") &&
                  Find(Source3f, "alSource3f") && Find(SourcePlayv, "alSourcePlayv") && Find(GetError, "alGetError") &&
                  Find(GetInteger, "alGetInteger");
        if (ok) {
            LoopbackOpenDevice = reinterpret_cast<decltype(LoopbackOpenDevice)>(alcProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            RenderSamples = reinterpret_cast<decltype(RenderSamples)>(alcProcAddress(nullptr, "alcRenderSamplesSOFT"));
            GetStringi = reinterpret_cast<decltype(GetStringi)>(procAddress("alGetStringiSOFT"));
            ok = LoopbackOpenDevice != nullptr && RenderSamples != nullptr && GetStringi != nullptr;
        }
        if (!ok) error = "libopenal.so.1 lacks the loopback device or the resampler choice";
        return ok;
    }
    ~OpenALSoft()
    {
        if (m_library != nullptr) dlclose(m_library);
    }

private:
    template <typename F>
    bool Find(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(m_library, name));
        return function != nullptr;
    }
    void* m_library = nullptr;
};

void BM_AudioMixPeriodOpenALSoft(benchmark::State& state)
{
    // The names and values of the loopback, limiter and resampler extensions.
    constexpr int kAlcFrequency = 0x1007, kAlcMonoSources = 0x1010, kAlcStereoSources = 0x1011;
    constexpr int kAlcFormatChannels = 0x1990, kAlcFormatType = 0x1991, kAlcStereo = 0x1501, kAlcFloat = 0x1406;
    constexpr int kAlcHrtf = 0x1992, kAlcOutputLimiter = 0x199A;
    constexpr int kAlBuffer = 0x1009, kAlLooping = 0x1007, kAlPosition = 0x1004, kAlSampleOffset = 0x1025;
    constexpr int kAlFormatMono16 = 0x1101, kAlNumResamplers = 0x1210, kAlSourceResampler = 0x1212,
                  kAlResamplerName = 0x1213;

    const int voices = static_cast<int>(state.range(0));
    const bool moving = state.range(1) != 0;
    OpenALSoft al;
    std::string error;
    if (!al.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    OpenALSoft::Device* device = al.LoopbackOpenDevice(nullptr);
    const int attributes[] = {kAlcFormatChannels, kAlcStereo, kAlcFormatType, kAlcFloat, kAlcFrequency, 48000,
                              kAlcHrtf, 0, kAlcOutputLimiter, 0, kAlcMonoSources, voices, kAlcStereoSources, 1, 0};
    OpenALSoft::Context* context = device != nullptr ? al.CreateContext(device, attributes) : nullptr;
    if (context == nullptr || !al.MakeContextCurrent(context)) {
        state.SkipWithError("OpenAL Soft made no loopback context");
        if (device != nullptr) al.CloseDevice(device);
        return;
    }
    int linear = -1;
    for (int i = 0; i < al.GetInteger(kAlNumResamplers); ++i)
        if (std::strcmp(al.GetStringi(kAlResamplerName, i), "Linear") == 0) linear = i;

    const std::vector<int16_t> tone = Tone();
    unsigned buffer = 0;
    al.GenBuffers(1, &buffer);
    al.BufferData(buffer, kAlFormatMono16, tone.data(), int(tone.size() * 2), 44100);
    std::vector<unsigned> sources(voices);
    al.GenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
        al.Sourcei(sources[v], kAlBuffer, int(buffer));
        al.Sourcei(sources[v], kAlLooping, 1);
        if (linear >= 0) al.Sourcei(sources[v], kAlSourceResampler, linear);
        al.Source3f(sources[v], kAlPosition, VoiceX(v), 0, VoiceZ(v));
        al.Sourcef(sources[v], kAlSampleOffset, VoiceOffset(v));
    }
    al.SourcePlayv(voices, sources.data());
    if (al.GetError() != 0 || linear < 0) {
        state.SkipWithError("OpenAL Soft refused the voices or has no linear resampler");
    } else {
        std::vector<float> block(size_t(kFrames) * 2);
        int period = 0;
        for (auto _ : state) {
            if (moving) {
                ++period;
                for (int v = 0; v < voices; ++v) al.Source3f(sources[v], kAlPosition, VoiceX(v, period), 0, VoiceZ(v, period));
            }
            al.RenderSamples(device, block.data(), kFrames);
            benchmark::DoNotOptimize(block.data());
        }
        state.counters["rms"] = Rms(block);
    state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) * 0.0001,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    al.DeleteSources(voices, sources.data());
    al.DeleteBuffers(1, &buffer);
    al.MakeContextCurrent(nullptr);
    al.DestroyContext(context);
    al.CloseDevice(device);
}
BENCHMARK(BM_AudioMixPeriodOpenALSoft)
    ->ArgNames({"voices", "moving"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
