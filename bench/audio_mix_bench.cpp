// One output period of the audio device layer: 256 playing voices through one bus with a gain
// effect (or a reverb), 10 ms periods at 48 kHz stereo. The counter "core_pct" is the CPU time of a period as a
// share of the period's 10 ms of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "audio_bench_util.h"
#include "audio/emitter.h"
#include "audio/gain_effect.h"

namespace {

void BM_AudioMixPeriod(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    constexpr int kFrames = 480;

    ALCdevice_struct device;
    ALCcontext_struct* context = StartBenchMixer(device);
    AudioBus* bus = g_pAudioMixer.load()->CreateBus();
    CEmitter emitter;
    g_pAudioMixer.load()->LinkEmitterToBus(&emitter, bus);
    AudioEffectStruct* gain = AudioEffectStruct::Create(static_cast<int32_t>(state.range(1)), nullptr);
    bus->SetEffect(0, gain);

    // One second of a 44.1 kHz tone, looped by every voice from its own place and direction.
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.0627));
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), 44100);
    std::vector<uint32_t> sources(voices);
    alGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
        alSourcei(sources[v], AL_BUFFER, int(buffer));
        alSourcei(sources[v], AL_LOOPING, 1);
        alSource3f(sources[v], AL_POSITION, 5 * std::cos(v * 0.3f), 0, 5 * std::sin(v * 0.3f));
        alSourcef(sources[v], AL_SAMPLE_OFFSET, float(v * 97 % 44100));
        alSourceBus(sources[v], bus);
        alSourcePlay(sources[v]);
    }
    std::vector<float> block(size_t(kFrames) * 2);
    for (auto _ : state) {
        aluMixData(&device, block.data(), kFrames, true);
        aluAdvanceSource(&device, kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    // Per iteration 10 ms of sound, so elapsed / (iterations x 0.01 s) is the share of a core.
    state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) * 0.0001,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    VXObjectBase::Free(gain, false);
    VXObjectBase::Free(bus, false);
    StopBenchMixer(context);
}
BENCHMARK(BM_AudioMixPeriod)
    ->ArgNames({"voices", "effect"})
    ->Args({256, AudioEffect::Gain})
    ->Args({256, AudioEffect::Reverb1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
