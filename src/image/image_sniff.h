// The kind of an encoded image told by its first bytes, whatever its file name says.
#pragma once

#include <cstdint>
#include <cstring>

enum class ImageKind { None, JPEG, GIF, PNG };

inline ImageKind SniffImage(const uint8_t* data, int length)
{
    if (data == nullptr) return ImageKind::None;
    if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::JPEG;
    if (length >= 4 && std::memcmp(data, "GIF8", 4) == 0) return ImageKind::GIF;
    if (length >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) return ImageKind::PNG;
    return ImageKind::None;
}
