// Builds a file image holding one "OPTN" chunk, in the older or the newer layout, with its
// constants' texts after the chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class OptnImage {
public:
    // Older layout: 36 s32/u32 fields (offsets 0..140 step 4) before the constants.
    static OptnImage Older() { return OptnImage(144); }
    // Newer layout: marker -1, layout version 2.
    static OptnImage Newer(int32_t layoutVersion = 2)
    {
        OptnImage image(64);
        image.Set32(0, uint32_t(-1));
        image.Set32(4, uint32_t(layoutVersion));
        return image;
    }

    OptnImage& Set32(uint32_t offset, uint32_t value)
    {
        std::memcpy(m_fields.data() + offset, &value, 4);
        return *this;
    }
    OptnImage& Bits(uint64_t bits)
    {
        std::memcpy(m_fields.data() + 8, &bits, 8);
        return *this;
    }
    OptnImage& Constant(std::string name, std::string value)
    {
        m_constants.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // A constant whose references are given raw.
    OptnImage& RawConstant(uint32_t nameRef, uint32_t valueRef)
    {
        m_raw.emplace_back(nameRef, valueRef);
        return *this;
    }

    // Lays the image out: 8 bytes of container header, the chunk, then the texts.
    void Build()
    {
        const uint32_t count = uint32_t(m_constants.size() + m_raw.size());
        Set32(uint32_t(m_fields.size()) - 4, count);
        bytes.assign(8, 0);
        std::memcpy(bytes.data(), "FORM", 4);
        chunkOffset = bytes.size();
        bytes.insert(bytes.end(), m_fields.begin(), m_fields.end());
        const size_t pairs = bytes.size();
        bytes.resize(bytes.size() + 8 * count);
        chunkSize = uint32_t(bytes.size() - chunkOffset);
        size_t at = pairs;
        for (auto& [name, value] : m_constants) {
            Put32(at, AddText(name));
            Put32(at + 4, AddText(value));
            at += 8;
        }
        for (auto [n, v] : m_raw) {
            Put32(at, n);
            Put32(at + 4, v);
            at += 8;
        }
    }
    const uint8_t* base() const { return bytes.data(); }
    const uint8_t* data() const { return bytes.data() + chunkOffset; }
    const uint8_t* end() const { return bytes.data() + bytes.size(); }

    std::vector<uint8_t> bytes;
    size_t chunkOffset = 0;
    uint32_t chunkSize = 0;

private:
    explicit OptnImage(size_t fixed) : m_fields(fixed, 0) {}
    uint32_t AddText(const std::string& text)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    void Put32(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

    std::vector<uint8_t> m_fields;
    std::vector<std::pair<std::string, std::string>> m_constants;
    std::vector<std::pair<uint32_t, uint32_t>> m_raw;
};

}  // namespace testsupport
