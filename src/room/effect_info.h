// Effect types: what a layer effect is (a filter drawn by a shader, or an effect made by a
// script) and its parameters, read from the data file's effect definitions, from a game's
// "<name>_info" global string, or made up from the name alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;

enum EffectKind : int32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };

struct EffectParameterInfo {
    EffectParameterInfo() = default;
    ~EffectParameterInfo();
    EffectParameterInfo(const EffectParameterInfo&) = delete;
    EffectParameterInfo& operator=(const EffectParameterInfo&) = delete;
    EffectParameterInfo(EffectParameterInfo&& other) noexcept;

    // Values of one element: float 4 bytes, int 4, bool 1, sampler 8 (an owned text).
    int ValueSize() const;
    // elements x max(array size, 1).
    int Count() const;

    std::string name;
    std::string displayName;
    int32_t type = 0;  // EffectParamType, 0 for an unknown type
    int32_t elements = 0;
    int32_t arraySize = 0;
    // Count() values of ValueSize() bytes each, or empty.
    std::vector<uint8_t> defaults, min, max;
    bool repeat = false;
    bool filter = false;
};

struct EffectInfo {
    // Fills the info from a JSON description. A text that does not parse raises "JSON parse
    // error" and leaves the info empty; one that is not an object leaves it empty. A description
    // without a "name" or without a string "type", and a parameter without a string "type", are
    // passed over with a console line.
    void SetupFromJson(const char* text);
    // The same from a parsed description.
    void SetupFromValue(const RValue& description);
    const EffectParameterInfo* FindParam(const char* name) const;

    std::string name;
    std::string displayName;
    std::string shaderOrScript;
    int32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameterInfo> params;
};

// Reads the "FEDS" chunk into the effect-type map; a later record of a name replaces an earlier
// one. False, with a load error and the map unchanged, when a count, offset or text of the chunk
// lies outside it or the data file.
bool EffectDefs_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// The info of a name: the map's, else one filled from the game's global string "<name>_info",
// else one made up from the name; stored on first request, never null.
EffectInfo* EffectInfo_Get(const char* name);
// Fills an info from the JSON text and stores it under the name, replacing an earlier one.
EffectInfo* EffectInfo_Add(const char* name, const char* json);
// Empties the map.
void EffectInfo_Clear();
