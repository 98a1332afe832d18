/*
 * Writes the PATH chunk as one reference table over all slots. Each filled slot's entry is pointed
 * at the record written right after it.
 */
#include "path_writer.h"

namespace vxdf {

Chunk& WritePaths(Writer& w, const std::vector<std::optional<PathRecord>>& paths)
{
    Chunk& c = w.Add("PATH");
    RefTable table(w, c, paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathRecord& p = *paths[i];
        table.PointHere(i);
        c.Text(p.name).S32(p.kind).S32(p.closed ? 1 : 0).S32(p.precision);
        // With an override of 3 and two points, the count reads 3 but only two point triples
        // follow.
        c.S32(p.countOverride.value_or(static_cast<int32_t>(p.points.size())));
        for (const PathPointRecord& point : p.points) c.F32(point.x).F32(point.y).F32(point.speed);
    }
    return c;
}

}  // namespace vxdf
