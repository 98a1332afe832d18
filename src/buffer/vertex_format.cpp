#include "buffer/vertex_format.h"

#include <algorithm>
#include <vector>

namespace {

// Slots by index; an id is its slot with kVertexFormatIdBit.
std::vector<VertexFormat*>& Table()
{
    static std::vector<VertexFormat*> table;
    return table;
}

int g_VertexFormatCount = 0;

}  // namespace

VertexFormat* GetVertexFormat(int id)
{
    if ((id & kVertexFormatIdBit) == 0) return nullptr;
    const int slot = id & ~kVertexFormatIdBit;
    if (slot < 0 || slot >= static_cast<int>(Table().size())) return nullptr;
    return Table()[slot];
}

int AddVertexFormat(const VertexElement* elements, int count, int stride)
{
    count = (elements != nullptr && count > 0) ? count : 0;
    auto* format = new VertexFormat{};
    format->id = static_cast<int>(Table().size()) | kVertexFormatIdBit;
    format->count = count;
    format->stride = stride;
    format->elements = new VertexElement[count > 0 ? count : 1];
    std::copy_n(elements, count, format->elements);
    format->native = nullptr;
    Table().push_back(format);
    ++g_VertexFormatCount;
    return format->id;
}

int VertexFormatTableLength()
{
    return static_cast<int>(Table().size());
}

VertexFormat* VertexFormatAt(int slot)
{
    return (slot >= 0 && slot < VertexFormatTableLength()) ? Table()[slot] : nullptr;
}

int VertexFormatCount()
{
    return g_VertexFormatCount;
}

void EmptyVertexFormats()
{
    for (VertexFormat*& format : Table()) {
        if (format == nullptr) continue;
        delete[] format->elements;
        delete format;
        format = nullptr;
        --g_VertexFormatCount;
    }
    Table().clear();
}
