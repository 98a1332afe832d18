// The asset tag store: each asset's list of text tags, from the data file's "TAGS" chunk and
// changed by scripts. Tag texts are interned, one pointer per text, and compared by pointer; an
// asset is keyed type << 24 | (index & 0xffffff).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include "datafile/wad_span.h"
#include "value/rvalue.h"

struct STagList {
    std::vector<const char*> tags;  // interned; no tag twice
    int count() const { return static_cast<int>(tags.size()); }
};

class CTagManager {
public:
    // Empties the store, then reads the chunk: a version other than 1 writes
    // "unknown TAGS_VERSION:%d expected:%d\n" and reads nothing; damage is a load error.
    static bool LoadFromChunk(const uint8_t* data, uint32_t size, const WadSpan& image);
    // The asset's list, or null.
    static STagList* GetTags(int index, int type);
    // Interns new non-empty texts; true when the list grew. The tags array is compacted in place.
    static bool AddTags(int index, int type, const char** tags, int count);
    static bool RemoveTags(int index, int type, const char** tags, int count);
    static bool RemoveAllTags(int index, int type);
    static bool AssetHasTags(int index, int type, const char** tags, int count, bool all);
    // Indices of the assets of that type (-1: any) carrying any of the tags, in the map's slot order.
    static std::vector<int32_t> FindAssetsIds(const char** tags, int type, int count);
    // Names of the assets carrying any of the tags, in the map's slot order.
    static std::vector<const char*> FindAssetNames(const char** tags, int count);
    // Back to an empty store (texts interned at run time stay).
    static void Clear();
};

// The chunk reader of the full load.
bool Tags_Load(uint8_t* data, uint32_t size, uint8_t* base);

// The tags argument at position: a string gives one tag, an array its string elements (others
// are left out). An array without storage writes "%s: array parameter %d invalid\n", anything else
// "%s: parameter %d should be string or array of strings\n" (the function's name, position + 1),
// and the answer is none.
std::optional<std::vector<const char*>> ParseTagsArray(RValue* args, int position, const char* function);

class CInstance;
void F_TagGetAssetIds(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TagGetAssets(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
