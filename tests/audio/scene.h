// Sample buffers of the mixing scenes: their bytes for the device layer and their values as
// JSON for the oracle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "audio/al.h"

namespace audiotest {

struct BufferSpec {
    uint32_t format;
    int frequency;
    int frames;
    unsigned seed;
    double amplitude = 1.0;  // share of full scale
};

// Sample bytes of a buffer and their values as the oracle reads them.
struct BufferData {
    std::vector<uint8_t> bytes;
    std::string json;
};

inline BufferData MakeBuffer(const BufferSpec& spec)
{
    const int channels = static_cast<int>(channelsFromFormat(spec.format));
    const int bytes = static_cast<int>(bytesFromFormat(spec.format));
    BufferData out;
    std::ostringstream values;
    unsigned state = spec.seed * 2654435761u + 1;
    const int count = spec.frames * channels;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // A smooth wave plus noise, so that interpolation errors show.
        const double wave = std::sin(i * 0.05 + spec.seed) * 0.7 + ((state >> 8) % 1000) / 1000.0 * 0.3 - 0.15;
        const double v = wave * spec.amplitude;
        if (i > 0) values << ",";
        if (bytes == 1) {
            const uint8_t b = static_cast<uint8_t>(std::lround(std::clamp(v * 127.0 + 128.0, 0.0, 255.0)));
            out.bytes.push_back(b);
            values << int(b);
        } else if (bytes == 2) {
            const int16_t s = static_cast<int16_t>(std::lround(std::clamp(v * 32767.0, -32768.0, 32767.0)));
            out.bytes.push_back(uint8_t(s & 0xFF));
            out.bytes.push_back(uint8_t((s >> 8) & 0xFF));
            values << s;
        } else {
            const float f = static_cast<float>(v);
            uint8_t raw[4];
            std::memcpy(raw, &f, 4);
            out.bytes.insert(out.bytes.end(), raw, raw + 4);
            char text[32];
            std::snprintf(text, sizeof(text), "%.9g", double(f));
            values << text;
        }
    }
    std::ostringstream json;
    json << "{\"channels\":" << channels << ",\"kind\":\"" << (bytes == 1 ? "u8" : bytes == 2 ? "s16" : "f32")
         << "\",\"freq\":" << spec.frequency << ",\"data\":[" << values.str() << "]}";
    out.json = json.str();
    return out;
}

}  // namespace audiotest
