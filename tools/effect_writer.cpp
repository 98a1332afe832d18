/*
 * Writes the "FEDS" chunk: an unread zero word, then a reference table whose entries each point at
 * a record of two pooled-text references.
 */
#include "effect_writer.h"

namespace vxdf {

Chunk& WriteEffectDefs(Writer& w, const std::vector<EffectDefRecord>& effects)
{
    Chunk& c = w.Add("FEDS");
    c.U32(0);  // not read
    RefTable table(w, c, effects.size());
    for (size_t i = 0; i < effects.size(); ++i) {
        table.PointHere(i);
        TextOrNull(c, effects[i].name);
        TextOrNull(c, effects[i].json);
    }
    return c;
}

}  // namespace vxdf
