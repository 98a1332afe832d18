/*
 * Script built-ins that name an asset at run time and pass it to the resource lookup or the tag
 * store. Each tag built-in runs in the same order: ArgumentsFit checks the argument count, Resolve
 * turns the first argument into an index and type, and add, remove and has then parse the tag
 * array before calling CTagManager. A failure at any step returns with the preset result: 0, or an
 * empty array for asset_get_tags. The type sits one past the fixed arguments, so each caller's
 * `extra` and its typePosition move together (0 and 1, or 1 and 2).
 */
#include "builtin/asset_builtins.h"

#include <optional>
#include <string>
#include <vector>
#include "platform/error_raise.h"
#include "runner/tags.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/resource.h"
#include "script/result.h"
#include "value/array.h"
#include "value/ref_string.h"

namespace {

// The index and type pair passed to every CTagManager call; both start at -1.
struct Asset {
    int index = -1;
    int type = -1;
};

// A name string resolves by name (no asset: index and type -1); an index takes its type from the
// argument at typePosition.
Asset Resolve(RValue* args, int typePosition)
{
    Asset asset;
    if (KIND_RValue(&args[0]) == VALUE_STRING) {
        eAssetType type = eAssetType_None;
        // ResourceGetTypeIndex returns the index and writes the type through its reference, which
        // is preset to eAssetType_None.
        asset.index = ResourceGetTypeIndex(StringText(&args[0]), type);
        asset.type = type;
    } else {
        // Example: with typePosition 2, the arguments (5, tags, 2) give index 5 and type 2.
        asset.index = VXGetInt32(args, 0);
        asset.type = VXGetInt32(args, typePosition);
    }
    return asset;
}

// The argument count rule shared by the tag built-ins: the asset, `extra` more, and an optional
// type that an asset given by index needs. Raises "<name>() - ..." and answers false otherwise.
bool ArgumentsFit(const char* name, int argc, RValue* args, int extra)
{
    // Example with extra 1 (the tag array): argc 2 or 3 passes, and any other count is raised.
    if (argc != 1 + extra && argc != 2 + extra) {
        VXError("%s() - wrong number of arguments", name);
        return false;
    }
    // An index alone does not say which kind of asset it is, so the shortest form is accepted only
    // when the first argument is a name string.
    if (KIND_RValue(&args[0]) != VALUE_STRING && argc == 1 + extra) {
        VXError("%s() - asset type argument is required", name);
        return false;
    }
    return true;
}

// The tags of an add or remove: the store's answer as 1/0.
template <typename Change> void ChangeTags(RValue& result, int argc, RValue* args, const char* name, Change change)
{
    // Preset to 0, so every early return below answers false.
    SetResultReal(result, 0);
    if (!ArgumentsFit(name, argc, args, 1)) return;
    const Asset asset = Resolve(args, 2);
    // An empty optional ends the call with the 0 already set.
    std::optional<std::vector<const char*>> tags = ParseTagsArray(args, 1, name);
    if (!tags) return;
    // The store receives a pointer into the vector plus its count, so the vector must outlive the
    // call; change is a static member such as &CTagManager::AddTags.
    SetResultReal(result, change(asset.index, asset.type, tags->data(), static_cast<int>(tags->size())) ? 1 : 0);
}

// Same flow as ChangeTags, but it queries AssetHasTags; `all` is passed through unchanged, true
// from F_AssetHasTags and false from F_AssetHasAnyTag.
void HasTags(RValue& result, int argc, RValue* args, const char* name, bool all)
{
    SetResultReal(result, 0);
    if (!ArgumentsFit(name, argc, args, 1)) return;
    const Asset asset = Resolve(args, 2);
    std::optional<std::vector<const char*>> tags = ParseTagsArray(args, 1, "asset_has_tag");
    if (!tags) return;
    const bool has = CTagManager::AssetHasTags(asset.index, asset.type, tags->data(), static_cast<int>(tags->size()), all);
    SetResultReal(result, has ? 1 : 0);
}

}  // namespace

void F_ResourceGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The name is looked up with Code_Constant_Find, and the val field of the filled RValue is
    // returned as a real.
    RValue found;
    Code_Constant_Find(VXGetString(args, 0), &found);
    SetResultReal(result, found.val);
}

void F_ResourceGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Only the type that ResourceGetTypeIndex writes is answered; the index it returns is dropped.
    eAssetType type = eAssetType_None;
    ResourceGetTypeIndex(VXGetString(args, 0), type);
    SetResultReal(result, type);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is set to an empty array before any check, so a bad call answers [] rather than
    // 0.
    CreateArray(&result, 0);
    if (!ArgumentsFit("asset_get_tags", argc, args, 0)) return;
    const Asset asset = Resolve(args, 1);
    const STagList* list = CTagManager::GetTags(asset.index, asset.type);
    // A null tag list also answers the empty array.
    if (list == nullptr) return;
    for (const char* tag : list->tags) {
        RValue v;
        SetUndefined(&v);
        VXCreateString(&v, tag);
        AddRValueToArray(&result, &v);
        // v is freed after each append, so each pass starts from a fresh undefined value.
        FREE_RValue(&v);
    }
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeTags(result, argc, args, "asset_add_tags", &CTagManager::AddTags);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeTags(result, argc, args, "asset_remove_tags", &CTagManager::RemoveTags);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HasTags(result, argc, args, "asset_has_tag", true);
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    HasTags(result, argc, args, "asset_has_any_tag", false);
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    if (!ArgumentsFit("asset_clear_tags", argc, args, 0)) return;
    const Asset asset = Resolve(args, 1);
    // There is no tag array here, so the type sits at position 1.
    SetResultReal(result, CTagManager::RemoveAllTags(asset.index, asset.type) ? 1 : 0);
}
