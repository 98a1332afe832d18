/*
 * Writes the sequence, animation-curve and timeline chunks. A sequence record is its scalar fields
 * followed by four counted lists: message keys, tracks, events and moment keys. Tracks recurse
 * into their sub-tracks and end with keyframes when their model carries keys. WriteChannels is
 * shared by the curve chunk and by curves embedded in tracks. Sprite sequences are appended after
 * the table's records.
 */
#include "sequence_writer.h"

namespace vxdf {

namespace {

void WriteChannels(Chunk& c, const CurveRecord& curve)
{
    c.S32(static_cast<int32_t>(curve.channels.size()));
    for (const CurveChannelRecord& ch : curve.channels) {
        TextOrNull(c, ch.name);
        c.S32(ch.type).S32(ch.iterations).S32(static_cast<int32_t>(ch.points.size()));
        for (const CurvePointRecord& p : ch.points) c.F32(p.x).F32(p.value).F32(p.inX).F32(p.inY).F32(p.outX).F32(p.outY);
    }
}

void WriteEmbeddedCurve(Chunk& c, const CurveRecord& curve)
{
    // An embedded curve has no name, only the zero word that the curve chunk writes after its
    // name.
    c.S32(0);
    WriteChannels(c, curve);
}

void WriteTrack(Chunk& c, const TrackRecord& t)
{
    TextOrNull(c, t.model);
    TextOrNull(c, t.name);
    c.S32(t.builtin).S32(t.traits).S32(t.once);
    // All three counts are written before any of the lists, so the reader learns the sizes of the
    // tags, resources and sub-tracks up front.
    c.S32(static_cast<int32_t>(t.tags.size())).S32(static_cast<int32_t>(t.resources.size()));
    c.S32(static_cast<int32_t>(t.subTracks.size()));
    for (const TrackTagRecord& tag : t.tags) {
        c.S32(tag.kind);
        if (tag.kind == 0) c.S32(tag.linkedId);
    }
    for (const OwnedResourceRecord& r : t.resources) {
        TextOrNull(c, r.type);
        // A QSAnimCurve resource without a curve writes an empty CurveRecord, which is the zero
        // word followed by a channel count of 0.
        if (r.type == "QSAnimCurve") WriteEmbeddedCurve(c, r.curve.value_or(CurveRecord{}));
    }
    for (const TrackRecord& sub : t.subTracks) WriteTrack(c, sub);
    // Group and clip-mask models stop after their sub-tracks, with no alignment and no key list.
    if (!TrackModelHasKeys(t.model)) return;
    c.Align4();
    // The first two characters are dropped, so "GMRealTrack" compares as "RealTrack"; a model of
    // two characters or fewer compares as empty.
    const std::string model = t.model.size() > 2 ? t.model.substr(2) : "";
    if (model == "RealTrack" || model == "ColourTrack") c.S32(t.interpolation);
    c.S32(static_cast<int32_t>(t.keys.size()));
    for (const KeyRecord& k : t.keys) {
        c.F32(k.key).F32(k.length).S32(k.stretch).S32(k.disabled).S32(static_cast<int32_t>(k.channels.size()));
        for (const KeyChannelRecord& ch : k.channels) {
            c.S32(ch.channel);
            for (const KeyWord& word : ch.words) {
                switch (word.kind) {
                case KeyWord::Int: c.S32(word.i); break;
                case KeyWord::Float: c.F32(word.f); break;
                case KeyWord::Text: TextOrNull(c, word.text); break;
                // The words are written as given, with no count before them, so the reader has no
                // way to find their end from the data alone.
                case KeyWord::Curve: WriteEmbeddedCurve(c, *word.curve); break;
                }
            }
        }
    }
}

}  // namespace

bool TrackModelHasKeys(const std::string& model)
{
    // The model is stripped the same way as in WriteTrack; any other name, including an empty or
    // short one, counts as having keys.
    const std::string m = model.size() > 2 ? model.substr(2) : "";
    return m != "GroupTrack" && m != "ClipMaskTrack" && m != "ClipMask_Mask" && m != "ClipMask_Subject";
}

Label WriteSequenceRecord(Chunk& c, const SequenceRecord& s)
{
    const Label at = c.Here();
    TextOrNull(c, s.name);
    c.S32(s.loopMode).F32(s.playbackSpeed).S32(s.playbackSpeedType).F32(s.length);
    c.F32(s.xOrigin).F32(s.yOrigin).F32(s.volume);
    c.S32(static_cast<int32_t>(s.messages.size()));
    for (const MessageKeyRecord& k : s.messages) {
        c.F32(k.key).F32(k.length).S32(k.stretch).S32(k.disabled).S32(static_cast<int32_t>(k.channels.size()));
        for (const auto& [channel, texts] : k.channels) {
            c.S32(channel).S32(static_cast<int32_t>(texts.size()));
            for (const std::string& text : texts) TextOrNull(c, text);
        }
    }
    c.S32(static_cast<int32_t>(s.tracks.size()));
    for (const TrackRecord& t : s.tracks) WriteTrack(c, t);
    c.S32(static_cast<int32_t>(s.events.size()));
    for (const auto& [event, function] : s.events) {
        c.S32(event);
        TextOrNull(c, function);
    }
    c.S32(static_cast<int32_t>(s.moments.size()));
    for (const MomentKeyRecord& k : s.moments) {
        c.F32(k.key).F32(k.length).S32(k.stretch).S32(k.disabled).S32(static_cast<int32_t>(k.channels.size()));
        for (const MomentChannelRecord& ch : k.channels) {
            c.S32(ch.channel).S32(ch.nameCount);
            // A nameCount of 0 or less writes no function reference, leaving the entry at two
            // words.
            if (ch.nameCount > 0) TextOrNull(c, ch.function);
        }
    }
    return at;
}

Chunk& WriteSequences(Writer& w, const std::vector<std::optional<SequenceRecord>>& sequences,
                      const std::vector<SequenceRecord>& spriteSequences, std::vector<Label>* spriteLabels)
{
    Chunk& c = w.Add("SEQN");
    c.U32(1);
    RefTable table(w, c, sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i]) continue;
        table.PointHere(i);
        WriteSequenceRecord(c, *sequences[i]);
    }
    for (const SequenceRecord& s : spriteSequences) {
        // Alignment comes before taking the label, so both the leading zero word and the record
        // after it start on 4-byte boundaries.
        c.Align4();
        if (spriteLabels != nullptr) spriteLabels->push_back(c.Here());
        c.U32(0);
        WriteSequenceRecord(c, s);
    }
    return c;
}

Chunk& WriteCurves(Writer& w, const std::vector<CurveRecord>& curves)
{
    Chunk& c = w.Add("ACRV");
    c.U32(1);
    RefTable table(w, c, curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        table.PointHere(i);
        TextOrNull(c, curves[i].name);
        c.S32(0);
        WriteChannels(c, curves[i]);
    }
    return c;
}

Chunk& WriteTimelines(Writer& w, const std::vector<std::optional<TimelineRecord>>& timelines)
{
    Chunk& c = w.Add("TMLN");
    RefTable table(w, c, timelines.size());
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (!timelines[i]) continue;
        table.PointHere(i);
        TextOrNull(c, timelines[i]->name);
        c.S32(static_cast<int32_t>(timelines[i]->moments.size()));
        // Each moment is written as two words: the step, then the reference to its event record.
        for (const auto& [step, event] : timelines[i]->moments) c.S32(step).Ref(event);
    }
    return c;
}

}  // namespace vxdf
