// Reads a built game data file back into plain records, for the checker and the builder's tests:
// the chunks the builder writes, in the layouts it writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace builder {

struct FileHeader {
    std::string project, caption;
    int width = 0, height = 0;
    int maxInstanceId = 0;
    float speed = 0;
    std::vector<int> roomOrder;
};

struct FilePage {
    int width = 0, height = 0;
    uint32_t offset = 0, length = 0;  // the image's bytes in the file
};

struct FilePageEntry {
    int x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0;
    int croppedWidth = 0, croppedHeight = 0, fullWidth = 0, fullHeight = 0, texture = 0;
};

struct FileSprite {
    std::string name;
    int width = 0, height = 0, originX = 0, originY = 0;
    int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int bboxMode = 0, collisionCheck = 0;
    float playbackSpeed = 0;
    std::vector<int> frames;  // page-entry indices
    int masks = 0;
};

struct FileEvent {
    int type = 0, subtype = 0, code = 0;
    bool operator==(const FileEvent&) const = default;
    bool operator<(const FileEvent& o) const
    {
        return type != o.type ? type < o.type : subtype != o.subtype ? subtype < o.subtype : code < o.code;
    }
};

struct FileObject {
    std::string name;
    int sprite = -1, mask = -1, parent = -1;
    bool visible = true, persistent = false;
    std::vector<FileEvent> events;
};

struct FileInstance {
    int x = 0, y = 0, object = 0, id = 0;
    float xscale = 1, yscale = 1;
};

struct FileLayer {
    std::string name;
    int id = 0, kind = 0, depth = 0;
    int sprite = -1;  // a background layer's
    std::vector<int> instances;
};

struct FileRoom {
    std::string name;
    int width = 0, height = 0, speed = 0, persistent = 0, creationCode = -1;
    std::vector<FileInstance> instances;
    std::vector<FileLayer> layers;
};

struct FileSound {
    std::string name;
    int kind = 0, group = 0, audioFile = 0;
    float volume = 0;
};

struct GameFile {
    FileHeader header;
    std::vector<FilePage> pages;
    std::vector<FilePageEntry> entries;
    std::vector<std::optional<FileSprite>> sprites;
    std::vector<std::optional<FileSound>> sounds;
    std::vector<std::optional<std::vector<uint8_t>>> audio;
    std::vector<std::optional<FileObject>> objects;
    std::vector<std::optional<FileRoom>> rooms;
    std::vector<std::string> code;
    std::vector<std::pair<std::string, int>> scripts;  // name, code entry
    std::vector<int> globalInit;
    std::vector<std::string> variables, functions;
};

// False with a message naming the chunk and what is wrong when the file is not one the builder
// writes (a reference outside the file, a chunk missing).
bool ReadGameFile(const std::vector<uint8_t>& bytes, GameFile& out, std::string& error);

// The length in seconds of an Ogg Vorbis stream (its last granule position over its rate);
// nothing when the stream is not one.
std::optional<double> OggSeconds(const std::vector<uint8_t>& ogg);

}  // namespace builder
