#include "runner/code_binding.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "datafile/wad_span.h"
#include "platform/console.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/script.h"
#include "script/variable_binding.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/variable_names.h"

int g_numGameEndScripts = 0;
const uint32_t* g_pGameEndScripts = nullptr;
int g_numFeatureFlags = 0;
const char** g_ppFeatureFlags = nullptr;
int g_nLocalVariables = 0;

namespace {

std::vector<const char*> g_featureFlags;

// The words of an occurrence chain: count words, the first at `first`, each next one at the word's
// position plus the distance that step() takes from its old value. Every word must lie inside the
// image on a 4-byte boundary; positions go to `out`. False, with the reason reported, otherwise.
template <typename Step>
bool FollowChain(const WadSpan& wad, int64_t first, int32_t count, const char* kind, const char* name, Step step,
                 std::vector<uint32_t>& out)
{
    out.clear();
    if (count < 0 || static_cast<uint64_t>(count) > wad.length / 4) {
        LoadError("%s %s has %d occurrences, more than the data file can hold", kind, name, count);
        return false;
    }
    int64_t pos = first;
    for (int32_t k = 0; k < count; ++k) {
        if (pos < 0 || (pos & 3) != 0 || !wad.Contains(static_cast<uint64_t>(pos), 4)) {
            LoadError("%s %s: occurrence %d at offset %lld lies outside the data file", kind, name, k,
                      static_cast<long long>(pos));
            return false;
        }
        out.push_back(static_cast<uint32_t>(pos));
        pos += step(WadU32(wad.base + pos));
    }
    return true;
}

// A code-index list: u32 count, then count s32 indices.
bool ReadCodeList(uint8_t* data, uint32_t size, const char* tag, int& count, const uint32_t*& list)
{
    uint32_t n = 0;
    if (!DataFile_CountedList(data, size, tag, "code entries", n)) return false;
    count = static_cast<int>(n);
    list = reinterpret_cast<const uint32_t*>(data + 4);
    return true;
}

}  // namespace

namespace {

// A "FUNC" or "VARI" chunk read before any header cannot tell its layout.
bool KnownLayout(const char* tag)
{
    if (g_wadVersion >= WAD_VERSION_OLDEST) return true;
    LoadError("%s chunk before the header", tag);
    return false;
}

// The older "FUNC" and "VARI" layouts: 12-byte records {name, occurrence count, first
// occurrence counted from 4 bytes past the file's start} filling the chunk. Every name is resolved
// and every chain followed before any word is patched. resolve(name) gives the id or -1; step
// and patch take a word's old value.
template <typename Resolve, typename Step, typename Patch>
bool OldBindingLoad(const uint8_t* data, uint32_t size, const char* tag, const char* kind, Resolve resolve,
                    Step step, Patch patch)
{
    const WadSpan wad = Wad();
    if (size % 12 != 0) {
        LoadError("%s chunk of %u bytes does not hold whole 12-byte records", tag, size);
        return false;
    }
    struct Binding {
        int id;
        std::vector<uint32_t> words;
    };
    std::vector<Binding> bindings(size / 12);
    for (uint32_t j = 0; j < size / 12; ++j) {
        const uint8_t* record = data + 12 * static_cast<size_t>(j);
        const char* name = wad.Text(WadU32(record));
        if (WadU32(record) == 0 || name == nullptr) {
            LoadError("%s chunk: the name of %s %u lies outside the data file", tag, kind, j);
            return false;
        }
        const int id = resolve(name);
        if (id < 0) {
            LoadError("Unable to find %s %s", kind, name);
            return false;
        }
        bindings[j].id = id;
        if (!FollowChain(wad, static_cast<int64_t>(WadS32(record + 8)) + 4, WadS32(record + 4), kind, name, step,
                         bindings[j].words))
            return false;
    }
    for (const Binding& b : bindings)
        for (uint32_t at : b.words) {
            const uint32_t word = patch(WadU32(wad.base + at), b.id);
            std::memcpy(wad.base + at, &word, 4);
        }
    return true;
}

}  // namespace

bool OLD_FUNC_Load(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    return OldBindingLoad(
        data, size, "FUNC", "function",
        [](const char* name) {
            int id = -1;
            return Code_Function_Find(name, &id) ? id : -1;
        },
        [](uint32_t w) { return static_cast<int32_t>(w); },
        [](uint32_t, int id) { return static_cast<uint32_t>(id); });
}

bool OLD_VARI_Load(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    // The low 29 bits of each word are the signed distance to the next occurrence; the id goes
    // into the low 27 below the word's top five bits.
    return OldBindingLoad(
        data, size, "VARI", "variable", [](const char* name) { return Code_Variable_Find(name); },
        [](uint32_t w) { return static_cast<int32_t>(w << 3) >> 3; },
        [](uint32_t w, int id) { return (w & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu); });
}

bool FUNC_Load(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (!KnownLayout("FUNC")) return false;
    if (g_wadVersion < WAD_VERSION_CURRENT_LAYOUT) return OLD_FUNC_Load(data, size, base);
    const WadSpan wad = Wad();
    WadReader in(data, size);
    int32_t f = 0;
    if (!in.S32(f) || f < 0 || static_cast<uint64_t>(f) > in.Remaining() / 12) {
        LoadError("FUNC chunk lists %d functions but holds %u bytes", f, size);
        return false;
    }
    // Every record is resolved and every chain followed before any word is patched.
    struct Patch {
        int id;
        std::vector<uint32_t> words;
    };
    std::vector<Patch> patches(static_cast<size_t>(f));
    for (int32_t j = 0; j < f; ++j) {
        uint32_t nameOffset = 0;
        int32_t count = 0;
        int32_t first = 0;
        in.U32(nameOffset);
        in.S32(count);
        in.S32(first);
        const char* name = wad.Text(nameOffset);
        if (nameOffset == 0 || name == nullptr) {
            LoadError("FUNC chunk: the name of function %d lies outside the data file", j);
            return false;
        }
        int id = -1;
        if (!Code_Function_Find(name, &id)) {
            LoadError("Unable to find function %s", name);
            return false;
        }
        patches[static_cast<size_t>(j)].id = id;
        if (!FollowChain(wad, first, count, "function", name, [](uint32_t w) { return static_cast<int32_t>(w); },
                         patches[static_cast<size_t>(j)].words))
            return false;
    }
    for (const Patch& p : patches)
        for (uint32_t at : p.words) std::memcpy(base + at, &p.id, 4);
    return Code_Variable_Read_Local_Names(in.Position(), in.Remaining(), base, wad.length) != nullptr;
}

bool VARI_Load(uint8_t* data, uint32_t size, uint8_t* base)
{
    if (size < 32) {
        Code_Variable_Init(0, 0, 0);
        return false;
    }
    if (!KnownLayout("VARI")) return false;
    const WadSpan wad = Wad();
    g_nGlobalVariables = 0;
    g_nInstanceVariables = 0;
    g_nLocalVariables = 0;
    if (g_wadVersion < WAD_VERSION_CURRENT_LAYOUT) {
        const bool read = OLD_VARI_Load(data, size, base);
        // The older chunk counts nothing: every name it binds may be a global, and a global object
        // sized by a count of 0 would drop each store into it.
        g_nGlobalVariables = VarNumb;
        return read;
    }
    int32_t globals = WadS32(data);
    int32_t instances = WadS32(data + 4);
    const int32_t locals = WadS32(data + 8);
    if (instances == 0) instances = 2;
    // The counts size the name tables and the global object: each variable has its name in the
    // file, so no count can be larger than a quarter of it.
    const uint64_t most = wad.length / 4;
    if (globals < 0 || instances < 0 || locals < 0 || static_cast<uint64_t>(globals) > most ||
        static_cast<uint64_t>(instances) > most || static_cast<uint64_t>(locals) > most) {
        LoadError("VARI chunk: variable counts (%d, %d, %d) that the data file cannot hold", globals, instances,
                  locals);
        return false;
    }
    g_nGlobalVariables = globals;
    g_nInstanceVariables = instances;
    g_nLocalVariables = locals;
    Code_Variable_Init(globals, static_cast<int>((static_cast<uint64_t>(size) + 7) / 20), locals);

    std::vector<uint32_t> words;
    for (uint32_t at = 12; size - at >= 20; at += 20) {
        const uint8_t* record = data + at;
        const uint32_t nameOffset = WadU32(record);
        if (nameOffset == 0) break;
        const int32_t type = WadS32(record + 4);
        const int32_t id = WadS32(record + 8);
        const int32_t count = WadS32(record + 12);
        const int32_t first = WadS32(record + 16);
        const char* name = wad.Text(nameOffset);
        if (name == nullptr) {
            LoadError("VARI chunk: the name of variable %u lies outside the data file", (at - 12) / 20);
            return false;
        }
        // The low 28 bits of each word are the signed distance to the next occurrence.
        auto step = [](uint32_t w) { return static_cast<int32_t>(w << 4) >> 4; };
        if (!FollowChain(wad, static_cast<int64_t>(first) + 4, count, "variable", name, step, words)) return false;
        const int result = Code_Variable_Find_Set(name, id == -6 ? -6 : type, id);
        if (result < 0) {
            LoadError("Unable to find variable %s", name);
            return false;
        }
        for (uint32_t w : words) {
            const uint32_t old = WadU32(base + w);
            const uint32_t patched = (old & 0xF8000000u) | (static_cast<uint32_t>(result) & 0x07FFFFFFu);
            std::memcpy(base + w, &patched, 4);
        }
    }
    return true;
}

bool GLOB_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    return ReadCodeList(data, size, "GLOB", g_numGlobalScripts, g_pGlobalScripts);
}

bool QSEN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    return ReadCodeList(data, size, "QSEN", g_numGameEndScripts, g_pGameEndScripts);
}

bool FEAT_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const WadSpan wad = Wad();
    const int32_t n = size >= 4 ? WadS32(data) : -1;
    if (n < 0 || static_cast<uint64_t>(n) > (size - 4) / 4) {
        LoadError("FEAT chunk lists %d feature flags but holds %u bytes", n, size);
        return false;
    }
    std::vector<const char*> flags(static_cast<size_t>(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t ref = WadU32(data + 4 + 4 * static_cast<size_t>(i));
        if (ref == 0) continue;
        flags[static_cast<size_t>(i)] = wad.Text(ref);
        if (flags[static_cast<size_t>(i)] == nullptr) {
            LoadError("FEAT chunk: the name of feature flag %d lies outside the data file", i);
            return false;
        }
    }
    g_featureFlags.swap(flags);
    g_numFeatureFlags = n;
    g_ppFeatureFlags = g_featureFlags.data();
    return true;
}

bool IsFeatureEnabled(const char* name)
{
    if (name == nullptr) return false;
    for (int i = 0; i < g_numFeatureFlags; ++i)
        if (g_ppFeatureFlags[i] != nullptr && std::strcmp(g_ppFeatureFlags[i], name) == 0) return true;
    return false;
}

void Code_Load_SetupGlobals()
{
    Variable_Global_Init();
    // Sets the counts from the hand-over (the global count only while no global object exists)
    // and gives the first global-count names their ids.
    Code_Variable_BindGlobals(g_pLLVMVars);
    for (int i = 0; i < kNumGCGenerations; ++i) g_GCGens[i].m_index = i;
    g_NewObjGCgen = 4;

    const int slots = std::max(g_nGlobalVariables, g_nInstanceVariables);
    VXObjectBase* global =
        VXObjectBase::Alloc(static_cast<uint32_t>(std::max(slots, 0)), static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    g_pGlobal = global;
    g_pScopeHead = global;
    global->m_pNextObject = nullptr;
    auto* container = new GCObjectContainer();
    g_pGCObjectContainer = container;
    global->Add("ObjectContainer", container);
    if (g_fGarbageCollection) {
        g_GCGens[4].AddRoot(global);
        // The runner reaches the container through g_pGCObjectContainer, never through the
        // variable, which a game may overwrite (global.ObjectContainer, or a restored save whose
        // globals cover its slot): the pointer keeps it alive until FreeAllObjects clears both.
        g_GCGens[4].AddRoot(container);
        StartGCThread();
    }
}

namespace {
// The load binds by name and checks nothing; a name that matched nothing would only show when a
// unit first uses it, so each one gets a line now.
void ReportUnbound(SCompiledSymbol** list, const char* what)
{
    if (list == nullptr || rel_csol == nullptr) return;
    for (SCompiledSymbol** p = list; *p != nullptr; ++p)
        if ((*p)->id < 0) rel_csol->Output("The compiled code's %s %s is bound to nothing\n", what, (*p)->pName);
}
}  // namespace

void Code_Load_BindNames()
{
    Code_Variable_BindCompiled(g_pLLVMVars);
    Code_Function_BindCompiled(g_pLLVMVars);
    if (g_pLLVMVars != nullptr) {
        ReportUnbound(g_pLLVMVars->ppVars, "variable");
        ReportUnbound(g_pLLVMVars->ppFuncs, "function");
    }
    g_NewObjGCgen = 0;
}

void Code_Load_Reset()
{
    g_numGlobalScripts = 0;
    g_pGlobalScripts = nullptr;
    g_numGameEndScripts = 0;
    g_pGameEndScripts = nullptr;
    g_featureFlags.clear();
    g_numFeatureFlags = 0;
    g_ppFeatureFlags = nullptr;
}
