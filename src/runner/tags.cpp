/*
 * Keeps each asset's tag list in a hash map under a packed type/index key, and each tag text in a
 * second map that answers one interned pointer per text, so lists hold and compare pointers only.
 * LoadFromChunk fills both maps from the data file. The add, remove and query methods first pass
 * their input through InternTags, and the two searches walk the asset map's slots. Texts from the
 * data file are used in place; texts first seen at run time are copied into a deque that is never
 * freed. The script functions parse their tag argument with ParseTagsArray and turn the search
 * results into arrays.
 */
#include "runner/tags.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "runner/asset_lookup.h"
#include "script/arg_getters.h"
#include "value/array.h"
#include "value/ref_string.h"

namespace {

// The only chunk version this reader understands; on any other, LoadFromChunk reads nothing.
constexpr int32_t kTagsVersion = 1;

// Both maps start with 128 buckets.
using AssetMap = CHashMap<int, STagList*, 7>;
using TextMap = CHashMap<const char*, const char*, 7>;

struct Store {
    AssetMap assets;
    TextMap texts;
    Store()
    {
        assets.Init();
        texts.Init();
    }
};

Store& TheStore()
{
    static Store* store = new Store();  // lives to the process's end, like the texts it points at
    return *store;
}

// Texts first seen at run time; never freed, since lists and the text map point into them.
std::deque<std::string>& RuntimeTexts()
{
    // A deque never moves its existing elements on emplace_back, so the c_str pointers already
    // handed to lists and to the text map stay valid.
    static auto* texts = new std::deque<std::string>();
    return *texts;
}

int32_t Key(int index, int type)
{
    // The type takes the top 8 bits and the index the low 24. For example, index 5 of type 2 gives
    // 0x02000005. An index above 0xFFFFFF shares its key with its low 24 bits, and a type of 128
    // or more makes the key negative.
    return static_cast<int32_t>((static_cast<uint32_t>(type) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

STagList* ListOf(int32_t key)
{
    AssetMap& m = TheStore().assets;
    // A negative position means the key is absent.
    const int p = m.FindPositionCheckKey(key);
    return p >= 0 ? m.m_elements[p].v : nullptr;
}

const char* Interned(const char* text)
{
    TextMap& m = TheStore().texts;
    const int p = m.FindPositionCheckKey(text);
    return p >= 0 ? m.m_elements[p].v : nullptr;
}

void Intern(const char* text)
{
    // Key and value are the same pointer, so a lookup answers the interned pointer itself.
    TheStore().texts.Insert(text, text);
}

// Replaces each text by its interned pointer and drops unknown ones (adding: interns a copy of a
// new non-empty one); the kept ones move to the front. The number kept, and whether any was new.
int InternTags(const char** tags, int count, bool adding, bool* sawNew = nullptr)
{
    // Null entries are skipped and not kept. Any unknown text sets sawNew, even an empty one and
    // even when not adding. For example, {"a", null, "zz"} with only "a" known and adding false
    // leaves tags[0] as the interned "a", returns 1 and sets sawNew.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const char* text = tags[i];
        if (text == nullptr) continue;
        const char* interned = Interned(text);
        if (interned == nullptr) {
            if (sawNew != nullptr) *sawNew = true;
            if (!adding || text[0] == '\0') continue;
            // The copy is interned rather than the caller's text, so the map never points into a
            // buffer the caller may free.
            RuntimeTexts().emplace_back(text);
            interned = RuntimeTexts().back().c_str();
            Intern(interned);
        }
        tags[kept++] = interned;
    }
    return kept;
}

bool Contains(const STagList& list, const char* tag)
{
    // A pointer comparison, which holds only because both the list and the argument are interned.
    return std::find(list.tags.begin(), list.tags.end(), tag) != list.tags.end();
}

bool CarriesAny(const STagList& list, const char* const* tags, int count)
{
    return std::any_of(tags, tags + count, [&](const char* t) { return Contains(list, t); });
}

// Visits every asset carrying any of the tags, in slot order: visit(index, type).
template <typename Visit> void WalkCarriers(const char** tags, int count, Visit&& visit)
{
    // The caller's array is rewritten in place. An unknown tag can be on no list, so it is
    // dropped; when none is left, nothing can match.
    const int kept = InternTags(tags, count, false);
    if (kept == 0) return;
    const AssetMap& m = TheStore().assets;
    // Walks every slot up to m_curSize; a hash of 0 marks an unused slot. Each key is split back
    // into index (low 24 bits) and type (top 8 bits, 0 to 255).
    for (int i = 0; i < m.m_curSize; ++i) {
        const auto& e = m.m_elements[i];
        if (e.hash == 0 || e.v == nullptr || !CarriesAny(*e.v, tags, kept)) continue;
        const uint32_t key = static_cast<uint32_t>(e.k);
        visit(static_cast<int>(key & 0xFFFFFFu), static_cast<int>(key >> 24));
    }
}

}  // namespace

// Deletes the list in every used slot before both maps are initialised again. Texts from the data
// file are then unknown until the next load.
void CTagManager::Clear()
{
    Store& s = TheStore();
    for (int i = 0; i < s.assets.m_curSize; ++i)
        if (s.assets.m_elements[i].hash != 0) delete s.assets.m_elements[i].v;
    s.assets.Init();
    s.texts.Init();
    // Texts interned at run time stay known: scripts may hold lists that name them.
    for (const std::string& t : RuntimeTexts()) Intern(t.c_str());
}

bool CTagManager::LoadFromChunk(const uint8_t* data, uint32_t size, const WadSpan& image)
{
    // The store is emptied first, so a load that fails part way keeps only the lists read before
    // the failure.
    Clear();
    WadReader r(data, size);
    int32_t version = 0;
    if (!r.S32(version)) {
        LoadError("TAGS chunk holds %u bytes, less than its version", size);
        return false;
    }
    if (version != kTagsVersion) {
        dbg_csol->Output("unknown TAGS_VERSION:%d expected:%d\n", version, kTagsVersion);
        // A wrong version is not a load failure: the load goes on with an empty tag store.
        return true;
    }
    int32_t tagCount = 0;
    // Checking count * 4 against the bytes left, in 64 bits so a large count cannot wrap, lets the
    // following U32 reads go unchecked. For example, 3 tags need 12 bytes.
    if (!r.S32(tagCount) || tagCount < 0 || static_cast<uint64_t>(tagCount) * 4 > r.Remaining()) {
        LoadError("TAGS chunk lists %d tags but holds %u bytes", tagCount, size);
        return false;
    }
    for (int32_t i = 0; i < tagCount; ++i) {
        uint32_t ref = 0;
        r.U32(ref);
        const char* text = image.Text(ref);
        if (text == nullptr) {
            LoadError("TAGS chunk: tag %d lies outside the data file", i);
            return false;
        }
        // This first list only makes the texts known; the asset records below may name the same
        // texts again.
        if (Interned(text) == nullptr) Intern(text);
    }
    int32_t assetCount = 0;
    if (!r.S32(assetCount) || assetCount < 0 || static_cast<uint64_t>(assetCount) * 4 > r.Remaining()) {
        LoadError("TAGS chunk lists %d tagged assets but holds %u bytes", assetCount, size);
        return false;
    }
    for (int32_t i = 0; i < assetCount; ++i) {
        uint32_t ref = 0;
        r.U32(ref);
        // An asset record has an 8-byte head, the key at 0 and the tag count at 4, followed by
        // count 4-byte text references. A missing head or a negative count ends the load with an
        // error.
        const uint8_t* head = image.At(ref, 8);
        const int32_t count = head != nullptr ? WadS32(head + 4) : -1;
        // The 8ull keeps the offset in 64 bits, so a reference near 2^32 cannot wrap round to a
        // low address.
        const uint8_t* refs = count >= 0 ? image.At(ref + 8ull, 4ull * static_cast<uint64_t>(count)) : nullptr;
        if (refs == nullptr) {
            LoadError("TAGS chunk: the record of tagged asset %d lies outside the data file", i);
            return false;
        }
        auto* list = new STagList();
        for (int32_t t = 0; t < count; ++t) {
            const char* text = image.Text(WadU32(refs + 4 * static_cast<size_t>(t)));
            if (text == nullptr) {
                delete list;
                LoadError("TAGS chunk: a tag of tagged asset %d lies outside the data file", i);
                return false;
            }
            const char* interned = Interned(text);
            if (interned == nullptr) {
                Intern(text);
                // An unknown text from the file becomes the interned pointer itself.
                interned = text;
            }
            // A tag repeated within one record is kept once.
            if (!Contains(*list, interned)) list->tags.push_back(interned);
        }
        // The key is taken from the record as it is, not rebuilt with Key. A later record with the
        // same key replaces the earlier list: the old one is deleted (delete of null does
        // nothing), and its slot is removed and then filled again.
        const int32_t key = WadS32(head);
        delete ListOf(key);
        TheStore().assets.DeleteCheckKey(key);
        TheStore().assets.Insert(key, list);
    }
    return true;
}

bool Tags_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    // The base argument is not used; references resolve through the loaded file's span.
    return CTagManager::LoadFromChunk(data, size, Wad());
}

STagList* CTagManager::GetTags(int index, int type)
{
    // A negative index never has a list.
    return index < 0 ? nullptr : ListOf(Key(index, type));
}

bool CTagManager::AddTags(int index, int type, const char** tags, int count)
{
    // The asset gets a list even when nothing is kept, so after the call it has one, possibly
    // empty. For example, a list {a} and tags {a, b, ""} keep a and b, drop the empty text, append
    // b and return true.
    if (index < 0) return false;
    const int32_t key = Key(index, type);
    STagList* list = ListOf(key);
    if (list == nullptr) {
        list = new STagList();
        TheStore().assets.Insert(key, list);
    }
    const int kept = InternTags(tags, count, true);
    const size_t before = list->tags.size();
    list->tags.reserve(before + static_cast<size_t>(kept));
    for (int i = 0; i < kept; ++i)
        if (!Contains(*list, tags[i])) list->tags.push_back(tags[i]);
    return list->tags.size() > before;
}

bool CTagManager::RemoveTags(int index, int type, const char** tags, int count)
{
    STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    // Unknown texts are on no list, so they are dropped here without being interned.
    const int kept = InternTags(tags, count, false);
    if (kept == 0 || list->tags.empty()) return false;
    bool removed = false;
    for (int i = 0; i < kept; ++i) {
        // No list holds a tag twice, so each tag matches at most once. For example, removing a
        // from {a, b, c} leaves {c, b}.
        auto it = std::find(list->tags.begin(), list->tags.end(), tags[i]);
        if (it == list->tags.end()) continue;
        // The last entry fills the gap: the order of the rest is not kept.
        *it = list->tags.back();
        list->tags.pop_back();
        removed = true;
    }
    return removed;
}

bool CTagManager::RemoveAllTags(int index, int type)
{
    STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    // The list stays in the map, empty, and the answer is true even when it was already empty.
    list->tags.clear();
    return true;
}

bool CTagManager::AssetHasTags(int index, int type, const char** tags, int count, bool all)
{
    const STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    bool sawNew = false;
    // With all set, any unknown text, even an empty one, makes the answer false, since no list can
    // carry it. Null entries do not count. With no tags at all, all_of over the empty range gives
    // true, while the any case gives false because kept is 0.
    const int kept = InternTags(tags, count, false, &sawNew);
    if (all) {
        if (sawNew) return false;
        return std::all_of(tags, tags + kept, [&](const char* t) { return Contains(*list, t); });
    }
    return kept > 0 && CarriesAny(*list, tags, kept);
}

std::vector<int32_t> CTagManager::FindAssetsIds(const char** tags, int type, int count)
{
    std::vector<int32_t> found;
    WalkCarriers(tags, count, [&](int index, int assetType) {
        // A type of -1 takes assets of every type.
        if (type == -1 || assetType == type) found.push_back(index);
    });
    return found;
}

std::vector<const char*> CTagManager::FindAssetNames(const char** tags, int count)
{
    std::vector<const char*> found;
    WalkCarriers(tags, count, [&](int index, int assetType) {
        // Assets without a name are left out.
        if (const char* name = ResourceGetName(index, assetType)) found.push_back(name);
    });
    return found;
}

std::optional<std::vector<const char*>> ParseTagsArray(RValue* args, int position, const char* function)
{
    RValue& arg = args[position];
    // A string whose text is null still gives a one-entry vector; InternTags skips that null
    // later.
    if (KIND_RValue(&arg) == VALUE_STRING) return std::vector<const char*>{StringText(&arg)};
    if (KIND_RValue(&arg) == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = arg.pArray;
        // An array with storage but no elements gives an empty vector, which every search answers
        // with nothing.
        if (array == nullptr || array->m_Array == nullptr) {
            dbg_csol->Output("%s: array parameter %d invalid\n", function, position + 1);
            return std::nullopt;
        }
        std::vector<const char*> tags;
        for (int i = 0; i < array->length; ++i) {
            const RValue* e = &array->m_Array[i];
            // Elements that are not strings are left out without a message.
            if (KIND_RValue(e) == VALUE_STRING && StringText(e) != nullptr) tags.push_back(StringText(e));
        }
        return tags;
    }
    dbg_csol->Output("%s: parameter %d should be string or array of strings\n", function, position + 1);
    return std::nullopt;
}

namespace {

void AppendReal(RValue& array, double d)
{
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.val = d;
    AddRValueToArray(&array, &v);
}

void AppendString(RValue& array, const char* text)
{
    RValue v;
    SetUndefined(&v);
    // The local copy is freed after it is added to the array.
    VXCreateString(&v, text);
    AddRValueToArray(&array, &v);
    FREE_RValue(&v);
}

}  // namespace

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is made an empty array before any check, so every way out, errors included,
    // returns an array.
    CreateArray(&result, 0);
    if (argc != 2) {
        VXErrorC("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::optional<std::vector<const char*>> tags = ParseTagsArray(args, 0, "tag_get_asset_ids");
    if (!tags) return;
    // The second argument is the asset type, with -1 for any.
    const int type = VXGetInt32(args, 1);
    // Indices are appended as reals; names are appended as strings below.
    for (int32_t index : CTagManager::FindAssetsIds(tags->data(), type, static_cast<int>(tags->size())))
        AppendReal(result, index);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CreateArray(&result, 0);
    if (argc != 1) {
        VXErrorC("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::optional<std::vector<const char*>> tags = ParseTagsArray(args, 0, "tag_get_assets");
    if (!tags) return;
    for (const char* name : CTagManager::FindAssetNames(tags->data(), static_cast<int>(tags->size())))
        AppendString(result, name);
}
