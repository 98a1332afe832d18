// Translations, the asset tag store and its built-ins, and assets looked up by name, over chunks
// and data files the data-file writer made.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>
#include "background_writer.h"
#include "builtin/asset_builtins.h"
#include "builtin/builtin_call.h"
#include "datafile/header.h"
#include "datafile_writer.h"
#include "objt_writer.h"
#include "room/room_table.h"
#include "room_writer.h"
#include "runner/language.h"
#include "runner/load_game.h"
#include "runner/tags.h"
#include "support/chunk_bytes.h"

using namespace builtintest::names;
using builtintest::CallArgs;

namespace {

// A file image holding one chunk that `write` makes, and that chunk's data.
struct OneChunk {
    // The bytes hold the whole file. Data is the offset just past the chunk's 8-byte header, and
    // size is the length that header gives.
    std::vector<uint8_t> bytes;
    size_t data = 0;
    uint32_t size = 0;
    // The span covers the whole file and not only the chunk, since the loaders are handed it
    // together with the chunk data.
    WadSpan Image() { return WadSpan{bytes.data(), bytes.size()}; }
    const uint8_t* Data() const { return bytes.data() + data; }
};

// The tag is looked up in the finished file. The size is read 4 bytes past the tag and the data
// starts 8 bytes past it.
template <typename Write> OneChunk MakeChunk(const char* tag, Write write)
{
    vxdf::Writer w;
    write(w);
    OneChunk c;
    c.bytes = w.Finish();
    const size_t at = testsupport::ChunkAt(c.bytes, tag);
    c.data = at + 8;
    c.size = testsupport::U32At(c.bytes, at + 4);
    return c;
}

// Both parts come back as empty optionals when no language is active.
std::pair<std::optional<std::string>, std::optional<std::string>> Active()
{
    std::optional<std::string> name, region;
    CLangMan::GetActiveLanguage(name, region);
    return {name, region};
}

TEST(Language, NoStringsMeansNoLanguagesAndTheRequestsPickByNameThenEmptyRegion)
{
    OneChunk empty = MakeChunk("LANG", [](vxdf::Writer& w) {
        vxdf::WriteLanguages(w, {}, {{"en", "US", {}}, {"fr", "", {}}});
    });
    // Two languages with no strings load as a failure, leaving no languages and no active one.
    EXPECT_EQ(CLangMan::LoadFrom(empty.Data(), empty.size, empty.Image()), -1);
    EXPECT_EQ(CLangMan::m_NumLanguages, 0);
    EXPECT_EQ(CLangMan::m_nActiveLanguage, -1);
    EXPECT_EQ(Active(), std::make_pair(std::optional<std::string>(), std::optional<std::string>()));

    OneChunk three = MakeChunk("LANG", [](vxdf::Writer& w) {
        vxdf::WriteLanguages(w, {"greet", "bye"},
                             {{"en", "US", {"Howdy", "Later"}}, {"en", "", {"Hello", ""}}, {"fr", "FR", {"Salut", "Adieu"}}});
    });
    // A good load makes the first language active.
    ASSERT_EQ(CLangMan::LoadFrom(three.Data(), three.size, three.Image()), 0);
    EXPECT_EQ(CLangMan::m_nActiveLanguage, 0);
    EXPECT_STREQ(CLangMan::m_StringIDs[1], "bye");
    EXPECT_STREQ(CLangMan::m_pLanguages[2].texts[0], "Salut");
    EXPECT_EQ(CLangMan::m_pLanguages[1].texts[1], nullptr);  // a reference of 0
    const struct {
        const char* name;
        const char* region;
        int chosen;
    } requests[] = {{"en", "GB", 1}, {"en", "US", 0}, {"fr", "CA", 2}, {"de", "DE", 0}};
    for (const auto& r : requests) {
        // The active language is reset before each request, so each result comes from that request
        // alone.
        CLangMan::m_nActiveLanguage = -1;
        CLangMan::SetActiveLanguage(r.name, r.region);
        EXPECT_EQ(CLangMan::m_nActiveLanguage, r.chosen) << r.name << "/" << r.region;
    }
    CLangMan::SetActiveLanguage("en", "GB");
    EXPECT_EQ(Active().first, "en");
    // Language 1 has an empty region, so that is what is reported back, not the GB that was asked
    // for.
    EXPECT_EQ(Active().second, "");
    CLangMan::SetActiveLanguage(nullptr, "US");  // a null text changes nothing
    EXPECT_EQ(CLangMan::m_nActiveLanguage, 1);

    // A chunk that claims more than it holds is a load error, not a read past it.
    std::vector<uint8_t> cut(three.Data(), three.Data() + 20);
    EXPECT_EQ(CLangMan::LoadFrom(cut.data(), 20, three.Image()), -1);
    EXPECT_STREQ(LoadError_Text(), "LANG chunk lists 3 languages of 2 strings but holds 20 bytes");
    LoadError_Clear();
    // Clear empties the language store so that later tests start with none loaded.
    CLangMan::Clear();
}

// The store after a chunk tagging sprite 0 [a, b, c], sprite 1 [b], object 2 [a] and room 3 [c].
class Tags : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_chunk = MakeChunk("TAGS", [](vxdf::Writer& w) {
            // Each key packs the asset type above bit 24 and the index below it, so 3 << 24 | 3 is
            // type 3, index 3.
            vxdf::WriteTags(w, {"a", "b", "c"},
                            {{1 << 24 | 0, {"a", "b", "c"}}, {1 << 24 | 1, {"b"}}, {0 << 24 | 2, {"a"}}, {3 << 24 | 3, {"c"}}});
        });
        ASSERT_TRUE(CTagManager::LoadFromChunk(m_chunk.Data(), m_chunk.size, m_chunk.Image()));
    }
    void TearDown() override { CTagManager::Clear(); }

    static std::vector<std::string> TagsOf(int index, int type)
    {
        std::vector<std::string> out;
        // An asset with no list gives an empty vector.
        if (const STagList* list = CTagManager::GetTags(index, type))
            for (const char* t : list->tags) out.emplace_back(t);
        return out;
    }
    // A multiset compares the ids without regard to their order.
    static std::multiset<double> Numbers(const Val& array)
    {
        std::multiset<double> out;
        for (int i = 0; i < array.v.pArray->length; ++i) out.insert(array.v.pArray->m_Array[i].val);
        return out;
    }
    static std::vector<std::string> Texts(const Val& array)
    {
        std::vector<std::string> out;
        for (int i = 0; i < array.v.pArray->length; ++i) out.emplace_back(StringText(&array.v.pArray->m_Array[i]));
        return out;
    }

    OneChunk m_chunk;
};

TEST_F(Tags, AVersionOtherThanOneIsNotedAndTagsNothing)
{
    // The load still reports success, but after printing the note it stores no tags.
    OneChunk v2 = MakeChunk("TAGS", [](vxdf::Writer& w) { vxdf::WriteTags(w, {"a"}, {{1 << 24 | 0, {"a"}}}, 2); });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CTagManager::LoadFromChunk(v2.Data(), v2.size, v2.Image()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown TAGS_VERSION:2 expected:1\n");
    EXPECT_EQ(CTagManager::GetTags(0, 1), nullptr);
    const char* a[] = {"a"};
    EXPECT_TRUE(CTagManager::FindAssetsIds(a, -1, 1).empty());

    // A record outside the file is a load error.
    std::vector<uint8_t> bytes = m_chunk.bytes;
    testsupport::PutU32(bytes, m_chunk.data + 24, 0x7FFFFFF0u);  // first asset record's offset
    // With the record offset pointed far past the file's end, the load fails instead of reading
    // there.
    EXPECT_FALSE(CTagManager::LoadFromChunk(bytes.data() + m_chunk.data, m_chunk.size, WadSpan{bytes.data(), bytes.size()}));
    EXPECT_STREQ(LoadError_Text(), "TAGS chunk: the record of tagged asset 0 lies outside the data file");
    LoadError_Clear();
}

TEST_F(Tags, TheStoreAddsOnceRemovesByMovingTheLastAndTellsNewTagsApart)
{
    EXPECT_EQ(TagsOf(0, 1), (std::vector<std::string>{"a", "b", "c"}));
    // Texts from the chunk and from scripts intern to one pointer each.
    const char* first = CTagManager::GetTags(0, 1)->tags[0];
    // The same text from two assets' lists is the same pointer.
    EXPECT_EQ(CTagManager::GetTags(2, 0)->tags[0], first);

    const char* aba[] = {"a", "b", "a"};
    // The repeated a is stored once, and true reports that something was added.
    EXPECT_TRUE(CTagManager::AddTags(7, 1, aba, 3));
    EXPECT_EQ(TagsOf(7, 1), (std::vector<std::string>{"a", "b"}));
    const char* b[] = {"b"};
    // A tag the asset already has adds nothing, so the call returns false.
    EXPECT_FALSE(CTagManager::AddTags(7, 1, b, 1));
    const char* fresh[] = {"zz", ""};
    EXPECT_TRUE(CTagManager::AddTags(7, 1, fresh, 2));  // a new text is interned; an empty one dropped
    EXPECT_EQ(TagsOf(7, 1), (std::vector<std::string>{"a", "b", "zz"}));
    // A negative index is refused.
    EXPECT_FALSE(CTagManager::AddTags(-1, 1, b, 1));

    const char* a[] = {"a"};
    EXPECT_TRUE(CTagManager::RemoveTags(0, 1, a, 1));
    // Removing a moves the last tag, c, into its slot, giving c, b.
    EXPECT_EQ(TagsOf(0, 1), (std::vector<std::string>{"c", "b"}));
    const char* unknown[] = {"never"};
    EXPECT_FALSE(CTagManager::RemoveTags(0, 1, unknown, 1));
    EXPECT_FALSE(CTagManager::RemoveTags(9, 1, b, 1));  // no list

    // Clearing leaves an empty list, and a check against that list is false.
    EXPECT_TRUE(CTagManager::RemoveAllTags(0, 1));
    EXPECT_EQ(TagsOf(0, 1), std::vector<std::string>{});
    const char* c[] = {"c"};
    EXPECT_FALSE(CTagManager::AssetHasTags(0, 1, c, 1, false));  // an empty list
    // Asset 42 has no list to clear, so the call returns false.
    EXPECT_FALSE(CTagManager::RemoveAllTags(42, 1));
}

TEST_F(Tags, TheBuiltinsResolveNamesOrIndicesAndSearchEveryType)
{
    // has-tags: a new tag makes all-mode false and is ignored in any-mode.
    EXPECT_EQ(Num(CallArgs(F_AssetHasTags, {0, "b", 1})), 1.0);
    RValue both;
    SetUndefined(&both);
    CreateArray(&both, 0);
    for (const char* t : {"b", "newtag"}) {
        RValue s;
        SetUndefined(&s);
        VXCreateString(&s, t);
        AddRValueToArray(&both, &s);
        FREE_RValue(&s);
    }
    const Val withNew(both);
    EXPECT_EQ(Num(CallArgs(F_AssetHasTags, {0, withNew, 1})), 0.0);
    EXPECT_EQ(Num(CallArgs(F_AssetHasAnyTag, {0, withNew, 1})), 1.0);

    // Indices of every type, mixed; or one type.
    EXPECT_EQ(Numbers(CallArgs(F_TagGetAssetIds, {"a", -1})), (std::multiset<double>{0, 2}));
    EXPECT_EQ(Numbers(CallArgs(F_TagGetAssetIds, {"c", -1})), (std::multiset<double>{0, 3}));
    EXPECT_EQ(Numbers(CallArgs(F_TagGetAssetIds, {"a", 1})), (std::multiset<double>{0}));

    testing::internal::CaptureStdout();
    // A number where tags belong prints a note and returns an empty array.
    const Val none = CallArgs(F_TagGetAssets, {5});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tag_get_assets: parameter 1 should be string or array of strings\n");
    EXPECT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(none.v.pArray->length, 0);

    // A numeric asset with no type is an error, while a name can be resolved without one, as
    // AssetLookup shows.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_AssetAddTags, {5, "t"}); }), "asset_add_tags() - asset type argument is required");
    EXPECT_EQ(ErrorOf([] { CallArgs(F_TagGetAssetIds, {"a"}); }), "tag_get_asset_ids() - wrong number of arguments");
    EXPECT_EQ(ErrorOf([] { CallArgs(F_AssetHasTags, {5, "t"}); }), "asset_has_tag() - asset type argument is required");
    // With the type given, an asset that has no list yet gets one.
    EXPECT_EQ(Num(CallArgs(F_AssetAddTags, {5, "t", 1})), 1.0);
    EXPECT_EQ(TagsOf(5, 1), std::vector<std::string>{"t"});

    // Numbers among the tags are left out.
    RValue mixed;
    SetUndefined(&mixed);
    // The array holds 1, 2 and then u, and only u becomes a tag.
    CreateArray(&mixed, 2, 1.0, 2.0);
    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, "u");
    AddRValueToArray(&mixed, &s);
    FREE_RValue(&s);
    const Val mixedTags(mixed);
    EXPECT_EQ(Num(CallArgs(F_AssetAddTags, {6, mixedTags, 1})), 1.0);
    EXPECT_EQ(TagsOf(6, 1), std::vector<std::string>{"u"});
    EXPECT_EQ(Texts(CallArgs(F_AssetGetTags, {6, 1})), std::vector<std::string>{"u"});
    EXPECT_EQ(Num(CallArgs(F_AssetClearTags, {6, 1})), 1.0);
    EXPECT_EQ(Texts(CallArgs(F_AssetGetTags, {6, 1})), std::vector<std::string>{});
    // Asset 0 still has a from the chunk, so removing it reports 1.
    EXPECT_EQ(Num(CallArgs(F_AssetRemoveTags, {0, "a", 1})), 1.0);
}

TEST(TagsBeforeAnyChunk, ActOnAnEmptyStore)
{
    CTagManager::Clear();
    const char* a[] = {"a"};
    EXPECT_EQ(CTagManager::GetTags(0, 1), nullptr);
    EXPECT_FALSE(CTagManager::AssetHasTags(0, 1, a, 1, true));
    EXPECT_TRUE(CTagManager::FindAssetsIds(a, -1, 1).empty());
    // Adding works on a store no chunk has filled.
    EXPECT_TRUE(CTagManager::AddTags(0, 1, a, 1));
    CTagManager::Clear();
}

// A written game with an object and a room both named "twin", a background "bg" and sprites.
class AssetLookup : public loadtest::LoadedGame {
protected:
    // The tag store, the languages and the room data are cleared before the loaded game is torn
    // down, so that none of them outlive it.
    void TearDown() override
    {
        CTagManager::Clear();
        CLangMan::Clear();
        FINALIZE_Room_Main();
        loadtest::LoadedGame::TearDown();
    }
    // Generations of 2 and above pass newer to the background writer. The tag x goes on object 0
    // and room 0, and the single language is de/AT.
    bool LoadWith(int generation)
    {
        loadtest::GameShape shape;
        shape.header.generation = generation;
        const bool newer = generation >= 2;
        shape.write = [newer](vxdf::Writer& w) {
            vxdf::ObjectRecord twin;
            twin.name = "twin";
            vxdf::WriteObjects(w, {twin});
            vxdf::Room room;
            room.name = "twin";
            vxdf::WriteRooms(w, {room});
            vxdf::BackgroundRecord bg;
            bg.name = "bg";
            vxdf::WriteBackgrounds(w, {bg}, newer);
            vxdf::WriteTags(w, {"x"}, {{0 << 24 | 0, {"x"}}, {3 << 24 | 0, {"x"}}});
            vxdf::WriteLanguages(w, {"hi"}, {{"de", "AT", {"Servus"}}});
        };
        loadtest::GameFile game = loadtest::MakeGame(shape);
        // The file image is kept in the fixture for the rest of the test.
        m_image = game.bytes;
        return Load(m_image);
    }
    static Val TypeOf(const char* name) { return CallArgs(F_ResourceGetType, {name}); }
    static Val IndexOf(const char* name) { return CallArgs(F_ResourceGetIndex, {name}); }

    std::vector<uint8_t> m_image;
};

TEST_F(AssetLookup, ObjectsComeBeforeRoomsAndBackgroundsAreTilesetsInTheNewerGeneration)
{
    ASSERT_TRUE(LoadWith(2)) << LoadError_Text();
    ASSERT_TRUE(g_isOstrel);
    // Both an object and a room are named twin, and the object is the one found: type 0 at index
    // 0.
    EXPECT_EQ(Num(TypeOf("twin")), 0.0);
    EXPECT_EQ(Num(IndexOf("twin")), 0.0);
    // In this generation bg reports type 9. The older generation gives 4.
    EXPECT_EQ(Num(TypeOf("bg")), 9.0);
    // Script ids are numbered from 100000 up, and the script type is 6.
    EXPECT_GE(Num(IndexOf("qsl_Script_sc_sum")), 100000.0);
    EXPECT_EQ(Num(TypeOf("qsl_Script_sc_sum")), 6.0);
    EXPECT_EQ(Num(IndexOf("nothing_by_this_name")), -1.0);
    EXPECT_EQ(Num(TypeOf("nothing_by_this_name")), -1.0);
    // The file's tags came with it; names come back for every type.
    std::vector<std::string> names;
    const Val found = CallArgs(F_TagGetAssets, {"x"});
    for (int i = 0; i < found.v.pArray->length; ++i) names.emplace_back(StringText(&found.v.pArray->m_Array[i]));
    // Object 0 and room 0 both carry x, and both are named twin.
    EXPECT_EQ(names, (std::vector<std::string>{"twin", "twin"}));
    // The asset is given by name with no type, and the name resolves.
    EXPECT_EQ(Num(CallArgs(F_AssetHasTags, {"twin", "x"})), 1.0);
    // The file's translations came too.
    ASSERT_EQ(CLangMan::m_NumLanguages, 1);
    EXPECT_STREQ(CLangMan::m_pLanguages[0].texts[0], "Servus");
}

TEST_F(AssetLookup, BackgroundsAreBackgroundsInTheOlderGeneration)
{
    ASSERT_TRUE(LoadWith(1)) << LoadError_Text();
    ASSERT_FALSE(g_isOstrel);
    // The older generation keeps bg as type 4, while twin is still the object.
    EXPECT_EQ(Num(TypeOf("bg")), 4.0);
    EXPECT_EQ(Num(TypeOf("twin")), 0.0);
}

}  // namespace
