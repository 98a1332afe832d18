// Truth values of the built-ins as compiled code reads them: every native that answers a bool is
// called in a case where the answer is true, and the answer must pass BOOL_RValue (a bool whose
// payload holds the integer 1 reads as false). A scan of src/ keeps the table complete: every bool
// is made by BoolRValue, a built-in's through SetResultBool, and every native that reaches
// SetResultBool is in the table.
#include <limits>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "audio/engine_world.h"
#include "buffer/buffer_manager.h"
#include "buffer/ini_builtins.h"
#include "builtin/audio_builtins.h"
#include "builtin/buffer_builtins.h"
#include "builtin/collision_builtins.h"
#include "builtin/device_builtins.h"
#include "builtin/file_builtins.h"
#include "builtin/geometry_builtins.h"
#include "builtin/maths.h"
#include "builtin/string_builtins.h"
#include "ds/ds_builtins.h"
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "ds/ds_pools.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gamepad_layer.h"
#include "platform/dialogs.h"
#include "room/layer_builtins.h"
#include "room/layer_manager.h"
#include "room/tilemap.h"
#include "rollback/rollback_builtins.h"
#include "runner/stage_fixture.h"
#include "runner/time_source_builtins.h"
#include "sequence/seq_layer_builtins.h"
#include "script/js_array_natives.h"
#include "script/script.h"
#include "script/struct_natives.h"
#include "sprite/background.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "builtin/skeleton_builtins.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"
#include "value/conversions.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "builtin/array_builtins.h"
#include "builtin/array_walks.h"
#include "builtin/type_tests.h"
#include "builtin/variable_builtins.h"

namespace {

using dstest::Call;
using dstest::Native;
using dstest::Num;
using dstest::Val;

Val ObjectValue(VXObjectBase* obj) { return Val(testsupport::RawObject(obj)); }

// A native and how to reach a case where it answers true.
struct TruthCase {
    const char* name;  // the native's name in the source
    Native native;
    std::function<std::vector<Val>()> trueCase;
    CInstance* self = nullptr;
};
#define NATIVE(f) #f, f

class BoolResults : public stagetest::StageGame {
public:
    void SetUp() override
    {
        StageGame::SetUp();
        testsupport::ScriptErrorsThrow();
        File_InitTables();
        CLayerManager::Init();
        Background_Init();
    }
    void TearDown() override
    {
        FINALIZE_Function_File();
        FreeAllDataStructures();
        for (int buffer : m_buffers) FreeIBuffer(buffer);
        if (m_ownGlobal) g_pGlobal = nullptr;
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
        CLayerManager::CleanRoomLayers(&m_room);
        Background_Init();
        StageGame::TearDown();
    }

    VXObjectBase* Made(VXObjectBase* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }
    VXObjectBase* Struct(const char* className = nullptr, VXObjectBase* prototype = nullptr)
    {
        VXObjectBase* s = Made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
        s->m_class = className;
        s->m_prototype = prototype;
        return s;
    }
    // A weak reference to a struct that lives on.
    Val WeakRef()
    {
        const Val weak = Call(F_WeakRefCreate, {ObjectValue(Struct())});
        Made(weak.v.pObj);
        Made(weak.v.pObj->InternalReadVXVar(Code_Variable_Find_Slot_From_Name(weak.v.pObj, "ref"))->pObj);
        return weak;
    }
    // A method whose script is a class that the value has among its prototypes.
    std::vector<Val> InstanceOfClass()
    {
        RValue method;
        SetUndefined(&method);
        VXSetScriptRef(&method);
        Made(method.pObj);
        static_cast<CScriptRef*>(method.pObj)->m_callScript = &m_vector2;
        VXObjectBase* value = Struct(nullptr, Struct("Vector3", Struct("Vector2")));
        return {ObjectValue(value), ObjectValue(method.pObj)};
    }
    // A function object whose prototype (under key 0) is the value's prototype.
    std::vector<Val> InstanceOfFunction()
    {
        VXObjectBase* function = Made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
        VXObjectBase* proto = Struct();
        *function->InternalGetVXVar(0) = testsupport::RawObject(proto);
        return {ObjectValue(function), ObjectValue(Struct(nullptr, proto))};
    }
    // An instance of object 0 wearing a one-bone skeleton that plays a one-second animation once.
    CInstance* Skeletal()
    {
        static const char kJson[] = R"({"bones": [{"name": "root"}],
            "animations": {"once": {"bones": {"root": {"rotate": [{"time": 1, "angle": 5}]}}}}})";
        static const char kAtlas[] = "page p.png 4 4\n";
        static CSkeletonSprite sprite(reinterpret_cast<const uint8_t*>(""), 0, 0, 0, nullptr);
        if (!sprite.HasData()) {
            sprite.m_pAtlas = spAtlas_create(kAtlas, sizeof(kAtlas) - 1, "", nullptr);
            sprite.m_pJson = spSkeletonJson_create(sprite.m_pAtlas);
            sprite.m_pSkeletonData = spSkeletonJson_readSkeletonData(sprite.m_pJson, kJson);
        }
        CInstance* inst = Add(0);
        inst->m_pSkeletonAnimation = new CSkeletonInstance(&sprite);
        inst->m_pSkeletonAnimation->SelectAnimation("once", false, nullptr);
        spAnimationState_getCurrent(inst->m_pSkeletonAnimation->m_pAnimationState, 0)->trackTime = 2;
        return inst;
    }
    // An instance of object 0 on a layer of the room.
    const CInstance* OnALayer()
    {
        CInstance* inst = Add(0);
        CLayerManager::AddInstanceToLayer(&m_room, CLayerManager::AddLayer(&m_room, 0, "instances"), inst);
        return inst;
    }
    // A sequence element playing sequence index on a layer of the room.
    void SequenceElementOf(int index)
    {
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = index;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(&m_room, CLayerManager::AddLayer(&m_room, 0, "sequences"), e, false);
    }
    // A tilemap of 4 x 4 cells of a 16 x 8 tileset, at the room's origin.
    Val Tilemap()
    {
        const int tileset = Background_AddEmpty();
        CBackground* bg = Background_Data(tileset);
        bg->m_TileWidth = 16;
        bg->m_TileHeight = 8;
        bg->m_TileCount = 8;
        CLayer* layer = CLayerManager::AddLayer(&m_room, 0, "ground");
        return Call(F_LayerTilemapCreate, {layer->m_id, 0, 0, tileset, 4, 4});
    }
    // A text file of the save area opened for reading, with its first string read.
    Val TextFileAfterFirstString(const char* name, const char* text)
    {
        testsupport::WriteText(m_area.SaveArea() + "/" + name, text);
        const Val file = Call(F_FileTextOpenRead, {name});
        Call(F_FileTextReadString, {file});
        return file;
    }
    std::string Save(const std::string& name) const { return m_area.SaveArea() + "/" + name; }
    // An array of reals, freed with the fixture's objects.
    Val Array(std::initializer_list<double> elements)
    {
        Val array;
        CreateArray(&array.v, 0);
        Made(array.v.pArray);
        for (double e : elements) {
            RValue r = testsupport::RawReal(e);
            AddRValueToArray(&array.v, &r);
        }
        return array;
    }
    // A global object of the test's own while the game has none.
    void UseGlobalObject()
    {
        if (g_pGlobal != nullptr) return;
        // Room for a few variables: the global scope writes only into an object that has some.
        g_pGlobal = Made(VXObjectBase::Alloc(16, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
        m_ownGlobal = true;
    }
    // A method value that calls a native.
    Val Method(JSNativeFunction native)
    {
        RValue method;
        SetUndefined(&method);
        VXSetScriptRef(&method);
        Made(method.pObj);
        static_cast<CScriptRef*>(method.pObj)->m_callCpp = native;
        return ObjectValue(method.pObj);
    }

    testsupport::SandboxedSaveArea m_area;
    std::vector<VXObjectBase*> m_objects;
    std::vector<int> m_buffers;
    CScript m_vector2{"Vector2"};
    bool m_ownGlobal = false;
};

// The natives that answer a truth value, each in a case where it answers true.
// The audio engine is needed only when the cases are run.
std::vector<TruthCase> TrueCases(BoolResults& t, CInstance* meeting, audiotest::EngineWorld* audio)
{
    using V = std::vector<Val>;
    return {
        {NATIVE(F_Bool), [] { return V{5}; }},
        {NATIVE(F_StringStartsWith), [] { return V{"hello", "he"}; }},
        {NATIVE(F_StringEndsWith), [] { return V{"hello", "lo"}; }},
        {NATIVE(F_IniKeyExists),
         [] {
             VXQSL_ini_open_from_string("[S]\nk=1\n");
             return V{"S", "k"};
         }},
        {NATIVE(F_IniSectionExists),
         [] {
             VXQSL_ini_open_from_string("[S]\nk=1\n");
             return V{"S"};
         }},
        {NATIVE(F_FileExists),
         [&t] {
             testsupport::WriteText(t.Save("here.txt"), "x");
             return V{"here.txt"};
         }},
        {NATIVE(F_FileDelete),
         [&t] {
             testsupport::WriteText(t.Save("gone.txt"), "x");
             return V{"gone.txt"};
         }},
        {NATIVE(F_FileRename),
         [&t] {
             testsupport::WriteText(t.Save("from.txt"), "x");
             return V{"from.txt", "to.txt"};
         }},
        {NATIVE(F_DirectoryExists),
         [&t] {
             std::filesystem::create_directories(t.Save("dir"));
             return V{"dir"};
         }},
        {NATIVE(F_DirectoryCreate), [] { return V{"made/deep"}; }},
        {NATIVE(F_FileTextEof), [&t] { return V{t.TextFileAfterFirstString("end.txt", "cd")}; }},
        {NATIVE(F_FileTextEoln), [&t] { return V{t.TextFileAfterFirstString("lines.txt", "ab\r\ncd")}; }},
        {NATIVE(F_BUFFER_Exists),
         [&t] {
             t.m_buffers.push_back(CreateBuffer(16, eBuffer_Format_Fixed, 1));
             return V{t.m_buffers.back()};
         }},
        {NATIVE(F_DsListIsMap),
         [] {
             const Val list = Call(F_DsListCreate, {});
             Call(F_DsListAdd, {list, Call(F_DsMapCreate, {})});
             Call(F_DsListMarkAsMap, {list, 0});
             return V{list, 0};
         }},
        {NATIVE(F_DsListIsList),
         [] {
             const Val list = Call(F_DsListCreate, {});
             Call(F_DsListAdd, {list, Call(F_DsListCreate, {})});
             Call(F_DsListMarkAsList, {list, 0});
             return V{list, 0};
         }},
        {NATIVE(F_DsMapIsMap),
         [] {
             const Val map = Call(F_DsMapCreate, {});
             Call(F_DsMapAddMap, {map, "inner", Call(F_DsMapCreate, {})});
             return V{map, "inner"};
         }},
        {NATIVE(F_DsMapIsList),
         [] {
             const Val map = Call(F_DsMapCreate, {});
             Call(F_DsMapAddList, {map, "inner", Call(F_DsListCreate, {})});
             return V{map, "inner"};
         }},
        {NATIVE(F_WeakRefAlive), [&t] { return V{t.WeakRef()}; }},
        {NATIVE(F_WeakRefAnyAlive),
         [&t] {
             Val array;
             CreateArray(&array.v, 0);
             t.Made(array.v.pArray);
             const Val weak = t.WeakRef();
             AddRValueToArray(&array.v, const_cast<RValue*>(&weak.v));
             return V{array};
         }},
        {NATIVE(F_IsInstanceof), [&t] { return t.InstanceOfClass(); }},
        {NATIVE(F_JSInstanceOf), [&t] { return t.InstanceOfFunction(); }},
        {NATIVE(F_JS_Array_isArray), [&t] { return V{ObjectValue(t.Struct("Array"))}; }},
        {NATIVE(F_PositionMeeting), [] { return V{5, 5, 0}; }, meeting},
        {NATIVE(F_TilemapSet), [&t] { return V{t.Tilemap(), 1, 2, 3}; }},
        {NATIVE(F_TilemapSetAtPixel), [&t] { return V{t.Tilemap(), 1, 17, 9}; }},
        {NATIVE(F_LayerHasInstance),
         [&t] {
             const CInstance* inst = t.OnALayer();
             return V{inst->m_nLayerID, inst->i_objectindex};
         }},
        {NATIVE(F_SequenceInstanceExists),
         [&t] {
             t.SequenceElementOf(3);
             return V{3};
         }},
        {NATIVE(F_AudioSystemIsAvailable), [] { return V{}; }},
        {NATIVE(F_SkeletonAnimationIsFinished), [] { return V{0}; }, t.Skeletal()},
        {NATIVE(F_SkeletonAnimationIsLooping),
         [] { return V{0}; },
         [&t] {
             CInstance* inst = t.Skeletal();
             inst->m_pSkeletonAnimation->SelectAnimation("once", true, nullptr);
             return inst;
         }()},
        {NATIVE(F_SkeletonAttachmentExists),
         [] { return V{"patch"}; },
         [&t] {
             CInstance* inst = t.Skeletal();
             auto* patch = new spRegionAttachment;
             patch->name = "patch";
             inst->m_pSkeletonAnimation->StoreAttachment(patch, new spAtlas);
             return inst;
         }()},
        {NATIVE(F_AudioSystemIsInitialised), [] { return V{}; }},
        {NATIVE(F_AudioEmitterExists), [] { return V{Call(F_AudioEmitterCreate, {})}; }},
        {NATIVE(F_AudioSoundGetLoop), [audio] { return V{Call(F_AudioPlaySound, {audio->AddLongSound(), 1, true})}; }},
        {NATIVE(F_IsArray), [&t] { return V{t.Array({1})}; }},
        {NATIVE(F_IsBool), [] { return V{Val(BoolRValue(true))}; }},
        {NATIVE(F_IsCallable), [&t] { return V{t.Method(F_IsReal)}; }},
        {NATIVE(F_IsInfinity), [] { return V{std::numeric_limits<double>::infinity()}; }},
        {NATIVE(F_IsInt32), [] { return V{Val(testsupport::RawInt32(5))}; }},
        {NATIVE(F_IsInt64), [] { return V{Val(testsupport::RawInt32(5, VALUE_INT64))}; }},
        {NATIVE(F_IsMethod), [&t] { return V{t.InstanceOfClass()[1]}; }},
        {NATIVE(F_IsNan), [] { return V{"abc"}; }},
        {NATIVE(F_IsNumeric), [] { return V{5}; }},
        {NATIVE(F_IsPtr),
         [] {
             RValue p;
             p.kind = VALUE_PTR;
             p.flags = 0;
             p.ptr = &p;
             return V{Val(p)};
         }},
        {NATIVE(F_IsReal), [] { return V{5}; }},
        {NATIVE(F_IsString), [] { return V{"x"}; }},
        {NATIVE(F_IsStruct), [&t] { return V{ObjectValue(t.Struct())}; }},
        {NATIVE(F_IsUndefined), [] { return V{Val()}; }},
        {NATIVE(F_ArrayAll), [&t] { return V{t.Array({1, 2}), t.Method(F_IsReal)}; }},
        {NATIVE(F_ArrayAny), [&t] { return V{t.Array({1}), t.Method(F_IsReal)}; }},
        {NATIVE(F_ArrayContains), [&t] { return V{t.Array({1, 2}), 2}; }},
        {NATIVE(F_ArrayContainsExt), [&t] { return V{t.Array({1, 2}), t.Array({2})}; }},
        {NATIVE(F_ArrayEquals), [&t] { return V{t.Array({1, 2}), t.Array({1, 2})}; }},
        {NATIVE(F_VariableGlobalExists),
         [&t] {
             t.UseGlobalObject();
             Call(F_VariableGlobalSet, {"truthTestGlobal", 1});
             return V{"truthTestGlobal"};
         }},
        {NATIVE(F_VariableInstanceExists),
         [&t] {
             const Val s = ObjectValue(t.Struct());
             Call(F_VariableInstanceSet, {s, "present", 1});
             return V{s, "present"};
         }},
        {NATIVE(F_ClipboardHasText),
         [] {
             ClipboardSetText("copied");
             return V{};
         }},
        {NATIVE(F_TimeSourceExists), [] { return V{0}; }},  // the global source
        {NATIVE(F_GamepadSetOption),
         [] {
             if (QSGamePad::Get(0) == nullptr) GamepadInitM();
             QSGamePad* pad = QSGamePad::Get(0);
             pad->UpdateOptionCount(1);
             pad->InitOptionInt32("mode", 1);
             return V{0, "mode", 2};
         }},
    };
}

TEST_F(BoolResults, EveryNativeAnsweringATruthValueAnswersTrueAsCompiledCodeReadsIt)
{
    // The clipboard of SDL's offscreen driver lives in the process.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Video may be up already for the process's OpenGL context: the clipboard then takes no
    // reference of its own, and quitting video here would close that context's window and unload
    // the GL library under the graphics layer's entry points.
    const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    audiotest::EngineWorld audio;
    Load({stagetest::Obj("C")});
    CInstance* meeting = Add(0);
    SetBox(meeting, 0, 0, 10, 10);

    for (const TruthCase& c : TrueCases(*this, meeting, &audio)) {
        SCOPED_TRACE(c.name);
        std::vector<Val> args = c.trueCase();
        std::vector<RValue> raw;
        for (Val& a : args) raw.push_back(a.v);
        Val result;
        c.native(result.v, c.self, nullptr, static_cast<int>(raw.size()), raw.data());
        EXPECT_EQ(result.Kind(), static_cast<uint32_t>(VALUE_BOOL));
        EXPECT_TRUE(BOOL_RValue(&result.v));
        EXPECT_EQ(Num(result), 1.0);
    }

    // Whether the machine has a network is its own affair: the answer reads as the platform's.
    const Val network = Call(F_Vexlo_IsNetworkConnected, {});
    EXPECT_EQ(network.Kind(), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(BOOL_RValue(&network.v), GetIsNetworkConnected());
    EXPECT_EQ(Num(network), GetIsNetworkConnected() ? 1.0 : 0.0);

    // Without a game there is no frame to synchronise on. (Joining, which always answers false
    // here, is checked with the rollback built-ins, where its side effects are undone.)
    const Val sync = Call(F_RollbackSyncOnFrame, {});
    EXPECT_EQ(sync.Kind(), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_FALSE(BOOL_RValue(&sync.v));
    EXPECT_EQ(Num(sync), 0.0);

    if (!videoWasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ::unsetenv("SDL_VIDEODRIVER");
}

// ---- The scan of the runner's source ----

struct SourceFile {
    std::string path;  // relative to src/
    std::vector<std::string> lines;
};

std::vector<SourceFile> ReadSources()
{
    std::vector<SourceFile> files;
    const std::filesystem::path root = VX_SOURCE_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        SourceFile file{std::filesystem::relative(entry.path(), root).string(), {}};
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) file.lines.push_back(line);
        files.push_back(std::move(file));
    }
    return files;
}

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::set<std::string> Identifiers(const std::string& text)
{
    std::set<std::string> names;
    for (size_t i = 0; i < text.size();) {
        if (!IdentChar(text[i]) || std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && IdentChar(text[j])) ++j;
        names.insert(text.substr(i, j - i));
        i = j;
    }
    return names;
}

// The name a definition's signature gives: the identifier before its first parenthesis, or the
// one inside a defining macro's parentheses (DS_NATIVE(F_DsListIsMap)).
std::string DefinedName(const std::string& signature)
{
    const size_t open = signature.find('(');
    if (open == std::string::npos) return "";
    size_t end = open;
    while (end > 0 && signature[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > 0 && IdentChar(signature[begin - 1])) --begin;
    std::string name = signature.substr(begin, end - begin);
    const bool macro = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
    });
    if (macro) {
        size_t i = open + 1, j = open + 1;
        while (j < signature.size() && IdentChar(signature[j])) ++j;
        name = signature.substr(i, j - i);
    }
    return name;
}

// The functions defined at the outer level of the sources (their bodies open and close on lines of
// their own, or all on the signature's line), each with the identifiers its body names.
std::multimap<std::string, std::set<std::string>> Functions(const std::vector<SourceFile>& files)
{
    std::multimap<std::string, std::set<std::string>> functions;
    for (const SourceFile& file : files) {
        const std::vector<std::string>& lines = file.lines;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line == "{") {
                // The signature: continuation lines, indented, under a first line at column 0.
                size_t start = i;
                while (start > 0 && !lines[start - 1].empty() && lines[start - 1][0] == ' ') --start;
                if (start > 0 && !lines[start - 1].empty()) --start;
                std::string signature;
                for (size_t k = start; k < i; ++k) signature += lines[k] + " ";
                std::string body;
                size_t k = i + 1;
                for (; k < lines.size() && !(lines[k].size() >= 1 && lines[k][0] == '}'); ++k) body += lines[k] + "\n";
                const std::string name = DefinedName(signature);
                if (!name.empty()) functions.emplace(name, Identifiers(body));
                i = k;
            } else if (!line.empty() && line[0] != ' ' && line[0] != '#' && line[0] != '/') {
                // A definition on one line, perhaps with a comment after it.
                const std::string code = line.substr(0, line.find("//"));
                const size_t brace = code.find('{');
                if (brace == std::string::npos || code.find('(') > brace || code.find('}', brace) == std::string::npos)
                    continue;
                const std::string name = DefinedName(code.substr(0, brace));
                if (!name.empty()) functions.emplace(name, Identifiers(code.substr(brace)));
            }
        }
    }
    return functions;
}

// Every native (F_...) that reaches SetResultBool, directly or through the functions it names.
std::set<std::string> NativesAnsweringBools(const std::vector<SourceFile>& files)
{
    const auto functions = Functions(files);
    std::set<std::string> reach = {"SetResultBool"};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, names] : functions) {
            if (reach.count(name) != 0) continue;
            for (const std::string& n : names) {
                if (reach.count(n) != 0) {
                    reach.insert(name);
                    grew = true;
                    break;
                }
            }
        }
    }
    std::set<std::string> natives;
    for (const std::string& name : reach)
        if (name.rfind("F_", 0) == 0) natives.insert(name);
    return natives;
}

TEST_F(BoolResults, EveryBoolIsMadeByBoolRValueAndEveryNativeAnsweringOneHasACase)
{
    const std::vector<SourceFile> files = ReadSources();
    ASSERT_GT(files.size(), 100u);

    // Only BoolRValue writes the kind; a built-in's result goes through SetResultBool, other bools
    // (properties, descriptors, compiled code's constants) through BoolRValue in these files.
    // The interpreter's bool stack entries and an extension's "True"/"False" options and struct members
    // are values, not results.
    const std::set<std::string> boolMakers = {"value/rvalue.h", "script/result.h", "value/object_base.cpp",
                                              "value/struct_property.cpp", "value/vx_rvalue.h",
                                              "script/interp_arith.cpp", "script/interp_ops.cpp",
                                              "runner/extension/extension_package.cpp",
                                              "runner/extension/runner_interface.cpp",
                                              "script/interp_shapes.cpp", "script/interp_struct_ops.cpp",
                                              "rollback/rollback_builtins.cpp", "rollback/rollback_runner.cpp"};
    for (const SourceFile& file : files) {
        for (size_t i = 0; i < file.lines.size(); ++i) {
            const std::string& line = file.lines[i];
            const std::string where = file.path + ":" + std::to_string(i + 1) + ": " + line;
            const size_t kind = line.find("kind = VALUE_BOOL");
            EXPECT_TRUE(kind == std::string::npos || file.path == "value/rvalue.h") << where;
            const size_t set = line.find("SetResult(");
            EXPECT_TRUE(set == std::string::npos || line.find("VALUE_BOOL", set) == std::string::npos) << where;
            EXPECT_TRUE(line.find("BoolRValue(") == std::string::npos || boolMakers.count(file.path) != 0) << where;
        }
    }

    std::set<std::string> listed = {"F_Vexlo_IsNetworkConnected", "F_RollbackJoinGame", "F_RollbackSyncOnFrame"};
    for (const TruthCase& c : TrueCases(*this, nullptr, nullptr)) listed.insert(c.name);
    const std::set<std::string> found = NativesAnsweringBools(files);
    for (const std::string& name : found) EXPECT_EQ(listed.count(name), 1u) << name << " answers a bool but has no case";
    for (const std::string& name : listed) EXPECT_EQ(found.count(name), 1u) << name << " has a case but makes no bool";
}

}  // namespace
