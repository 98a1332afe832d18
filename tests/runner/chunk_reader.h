// One chunk written alone into a data file and read through the full load's table, with a
// chance to damage it first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "datafile_writer.h"
#include "runner/data_load.h"

namespace chunktest {

struct ChunkRead {
    std::vector<uint8_t> image;  // the data file, which the loaded records point into
    std::string console;         // what the reader wrote
    bool ok = false;             // read without a load error
};

// `write` adds the chunk; `damage` may change its data (given its address) before the read.
inline void ReadChunk(ChunkRead& out, const char* tag, const std::function<vxdf::Chunk&(vxdf::Writer&)>& write,
                      const std::function<void(uint8_t* chunk)>& damage)
{
    vxdf::Writer w;
    vxdf::Chunk& c = write(w);
    out.image = w.Finish();
    g_pWADBaseAddress = out.image.data();
    g_pWADEndAddress = out.image.data() + out.image.size();
    uint8_t* chunk = out.image.data() + w.OffsetOf(vxdf::Label{c.Index(), 0});
    if (damage) damage(chunk);
    LoadError_Clear();
    testing::internal::CaptureStdout();
    const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag(tag));
    out.ok = row->read(chunk, static_cast<uint32_t>(c.Data().size()), out.image.data()) && !LoadError_Occurred();
    out.console = testing::internal::GetCapturedStdout();
}

}  // namespace chunktest
