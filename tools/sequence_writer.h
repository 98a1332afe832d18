// "SEQN", "ACRV" and "TMLN": sequences with their tracks, keyframes and event keys, animation
// curves, and timelines with their moments. Sequence records can also be written for sprites that
// carry a sequence of their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct CurvePointRecord {
    float x = 0, value = 0, inX = 0, inY = 0, outX = 0, outY = 0;
};
struct CurveChannelRecord {
    std::string name;
    int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePointRecord> points;
};
struct CurveRecord {
    std::string name;  // written by the curve chunk only
    std::vector<CurveChannelRecord> channels;
};

// One word of a key channel entry after its channel number.
struct KeyWord {
    enum Kind { Int, Float, Text, Curve } kind = Int;
    int32_t i = 0;
    float f = 0;
    std::string text;  // empty: reference 0
    std::shared_ptr<CurveRecord> curve;  // an embedded curve record
    static KeyWord I(int32_t v) { return {Int, v, 0, {}, {}}; }
    static KeyWord F(float v) { return {Float, 0, v, {}, {}}; }
    static KeyWord T(std::string v) { return {Text, 0, 0, std::move(v), {}}; }
    static KeyWord C(CurveRecord c) { return {Curve, 0, 0, {}, std::make_shared<CurveRecord>(std::move(c))}; }
};
struct KeyChannelRecord {
    int32_t channel = 0;
    std::vector<KeyWord> words;
};
struct KeyRecord {
    float key = 0, length = 1;
    int32_t stretch = 0, disabled = 0;
    std::vector<KeyChannelRecord> channels;
};

struct TrackTagRecord {
    int32_t kind = 0;      // 0 link, 1 invisible, 2 disable
    int32_t linkedId = 0;  // written for links only
};
struct OwnedResourceRecord {
    std::string type;                  // "QSAnimCurve" writes the curve
    std::optional<CurveRecord> curve;
};
struct TrackRecord {
    std::string model;  // as stored: two characters, then the model name ("GMRealTrack")
    std::string name;
    int32_t builtin = 0, traits = 0, once = 0;
    std::vector<TrackTagRecord> tags;
    std::vector<OwnedResourceRecord> resources;
    std::vector<TrackRecord> subTracks;
    int32_t interpolation = 0;  // real and colour tracks
    std::vector<KeyRecord> keys;
};

struct MessageKeyRecord {
    float key = 0, length = 0;
    int32_t stretch = 0, disabled = 0;
    std::vector<std::pair<int32_t, std::vector<std::string>>> channels;
};
struct MomentChannelRecord {
    int32_t channel = 0;
    int32_t nameCount = 1;  // the function name follows when above 0
    std::string function;
};
struct MomentKeyRecord {
    float key = 0, length = 0;
    int32_t stretch = 0, disabled = 0;
    std::vector<MomentChannelRecord> channels;
};

struct SequenceRecord {
    std::string name;
    int32_t loopMode = 0;
    float playbackSpeed = 30, length = 60;
    int32_t playbackSpeedType = 0;
    float xOrigin = 0, yOrigin = 0, volume = 1;
    std::vector<MessageKeyRecord> messages;
    std::vector<TrackRecord> tracks;
    std::vector<std::pair<int32_t, std::string>> events;  // event number, function name
    std::vector<MomentKeyRecord> moments;
};

// Whether tracks of the model (as stored) carry keyframe data.
bool TrackModelHasKeys(const std::string& model);
// A sequence record at the chunk's end; its label.
Label WriteSequenceRecord(Chunk& c, const SequenceRecord& s);
// "SEQN": empty slots write offset 0. Each of `spriteSequences` follows the table's records, with
// one word before it; spriteLabels receives the label of that word, which a sprite record's
// sequence offset refers to.
Chunk& WriteSequences(Writer& w, const std::vector<std::optional<SequenceRecord>>& sequences,
                      const std::vector<SequenceRecord>& spriteSequences = {}, std::vector<Label>* spriteLabels = nullptr);
// "ACRV".
Chunk& WriteCurves(Writer& w, const std::vector<CurveRecord>& curves);

struct TimelineRecord {
    std::string name;  // empty: reference 0
    // Step and the moment's event record (an invalid label writes 0).
    std::vector<std::pair<int32_t, Label>> moments;
};
// "TMLN": empty slots write offset 0.
Chunk& WriteTimelines(Writer& w, const std::vector<std::optional<TimelineRecord>>& timelines);

}  // namespace vxdf
