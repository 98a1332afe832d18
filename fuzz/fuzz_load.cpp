// The data-file loader over any bytes: both scans and the debug-info reader either load the file
// or refuse it with an error, without a crash, leak or out-of-bounds access.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "datafile/load_error.h"
#include "instance/event.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/console.h"
#include "room/room_table.h"
#include "fuzz_support.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "runner/debug_info.h"
#include "script/function_table.h"
#include "support/code_entries.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

namespace {

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

struct Setup {
    Setup()
    {
        fuzzsupport::SetUpLoad();
        // The seeds' FUNC chunks name these.
        Function_Add("fz_first", F_Nothing, 0, false);
        Function_Add("fz_second", F_Nothing, 0, false);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 20)) return 0;
    // Readers patch the image, so each scan works on its own copy.
    std::vector<uint8_t> image(data, data + size);
    const auto length = static_cast<uint32_t>(size);
    if (GetResolution(image.data(), length)) LoadGameData(image.data(), length);
    std::vector<uint8_t> debug(data, data + size);
    LoadDebugInfo(debug.data(), length);
    for (int i = 0; i < 4; ++i) (void)GetDebugInfo(i);

    DebugInfo_Free();
    FINALIZE_Room_Main();
    testsupport::FreeCodeEntries();
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    DataFile_Free();
    FreeAllObjects();
    DoFullGC();
    ResetGC();
    VXObjectBase::FreeAll();
    LoadError_Clear();
    return 0;
}
