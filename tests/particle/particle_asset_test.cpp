// Particle-system assets: the two chunks as the data-file writer makes them, the live systems
// made from them, their description for scripts, and damaged chunks refused.
#include <json-c/json.h>

#include <cstring>
#include <functional>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "ds/json_conversion.h"
#include "particle/particle_asset.h"
#include "particle/particle_builtins.h"
#include "particle/particle_fixture.h"
#include "particle_writer.h"
#include "support/value_tree.h"

namespace {

struct Loaded {
    std::vector<uint8_t> image;
    uint32_t psem = 0, psys = 0;  // data offsets
};

class ParticleAssets : public ParticleTest {
public:
    void TearDown() override
    {
        ParticleAssets_Free();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        LoadError_Clear();
        ParticleTest::TearDown();
    }

    void Write(const std::vector<vxdf::ParticleEmitterRecord>& emitters, const std::vector<vxdf::ParticleSystemRecord>& systems)
    {
        vxdf::Writer w;
        vxdf::Chunk& sys = vxdf::WriteParticleSystems(w, systems);
        vxdf::Chunk& em = vxdf::WriteParticleEmitters(w, emitters);
        m_file.image = w.Finish();
        m_file.psys = w.OffsetOf(vxdf::Label{sys.Index(), 0});
        m_file.psem = w.OffsetOf(vxdf::Label{em.Index(), 0});
    }

    uint32_t Size(uint32_t data) const
    {
        uint32_t size;
        std::memcpy(&size, m_file.image.data() + data - 4, 4);
        return size;
    }

    // Both readers in the full load's order; false at the first refusal.
    bool Load()
    {
        LoadError_Clear();
        ParticleAssets_Init();
        g_pWADBaseAddress = m_file.image.data();
        g_pWADEndAddress = m_file.image.data() + m_file.image.size();
        uint8_t* base = m_file.image.data();
        return ParticleSystems_Load(base + m_file.psys, Size(m_file.psys), base) &&
               ParticleSystem_Emitters_Load(base + m_file.psem, Size(m_file.psem), base);
    }

    void PutU32(uint32_t at, uint32_t v) { std::memcpy(m_file.image.data() + at, &v, 4); }
    uint32_t GetU32(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, m_file.image.data() + at, 4);
        return v;
    }

    Loaded m_file;
};

vxdf::ParticleEmitterRecord Emitter(const char* name, int mode, int number)
{
    vxdf::ParticleEmitterRecord e;
    e.name = name;
    e.mode = mode;
    e.number = number;
    e.width = 10;
    e.height = 20;
    e.x = 5;
    e.y = 10;
    return e;
}

}  // namespace

TEST_F(ParticleAssets, EmittersComeInReverseAndTypesCarryTheRecord)
{
    auto a = Emitter("A", 1, 30), b = Emitter("B", 0, 2), c = Emitter("C", 0, 1);
    a.colour[0] = 0x80123456;
    a.lifeMin = 7.9f;
    a.lifeMax = 9.2f;
    c.enabled = false;
    Write({a, b, c}, {{"sys", 3, 4, 0, {0, 1, 2}, std::nullopt}});
    ASSERT_TRUE(Load()) << LoadError_Text();
    const RParticleType& type = *ParticleType_Get(g_PSEmitters[0].parttype);
    EXPECT_FLOAT_EQ(type.alpha1, 128 / 255.0f);
    EXPECT_EQ(type.colpar[0] & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(type.colmode, 2);
    EXPECT_EQ(type.life_min, 7);
    EXPECT_EQ(type.life_max, 9);
    EXPECT_FLOAT_EQ(g_PSEmitters[0].xmin, 0);
    EXPECT_FLOAT_EQ(g_PSEmitters[0].ymax, 20);

    const int ps = CParticleSystem::Get(0)->MakeInstance(-1, true, nullptr);
    ASSERT_GE(ps, 0);
    RParticleSystem& s = *partsystems[static_cast<size_t>(ps)];
    ASSERT_EQ(s.EmitterCount(), 3);
    EXPECT_STREQ(s.emitters[0]->name, "C");
    EXPECT_STREQ(s.emitters[2]->name, "A");
    EXPECT_FALSE(s.emitters[0]->enabled);
    EXPECT_EQ(s.xdraw, 0.0f);  // the origin is not applied
    EXPECT_EQ(Count(ps, 2), 30);  // the burst, once
    EXPECT_EQ(Count(ps, 1), 0);   // the stream starts with the next update
    ParticleSystem_Update(ps);
    EXPECT_EQ(Count(ps, 2), 30);
    EXPECT_EQ(Count(ps, 1), 2);
    EXPECT_EQ(Count(ps, 0), 0);
}

TEST_F(ParticleAssets, DescriptionListsItsKeysInOrder)
{
    auto a = Emitter("A", 1, 3);
    a.sprite = 4;
    Write({a}, {{"sys", 3, 4, 1, {0}, std::nullopt}});
    ASSERT_TRUE(Load()) << LoadError_Text();
    HeldRValue result;
    RValue arg;
    arg.kind = VALUE_REAL;
    arg.val = 0;
    F_ParticleGetInfo(result.value, nullptr, nullptr, 1, &arg);
    ASSERT_EQ(KIND_RValue(&result.value), static_cast<uint32_t>(VALUE_OBJECT));
    json_object* json = EncodeObject(result.value.pObj);
    const std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    // Members are listed in the struct's own (hashed) order: each key is looked for with its value.
    const char* members[] = {"\"name\":\"sys\"", "\"xorigin\":3.0", "\"yorigin\":4.0", "\"oldtonew\":false",
                             "\"mode\":1.0", "\"number\":3.0", "\"xmin\":0.0", "\"xmax\":10.0", "\"ymin\":0.0",
                             "\"ymax\":20.0", "\"distribution\":0.0", "\"ind\":0.0", "\"sprite\":4.0", "\"frame\":0.0",
                             "\"animate\":false", "\"stretch\":false", "\"random\":false", "\"size_min\":1.0",
                             "\"size_max\":1.0", "\"size_incr\":0.0", "\"size_wiggle\":0.0", "\"xscale\":1.0",
                             "\"yscale\":1.0", "\"life_min\":100.0", "\"life_max\":100.0", "\"death_type\":0.0",
                             "\"death_number\":0.0", "\"step_type\":0.0", "\"step_number\":0.0", "\"speed_min\":0.0",
                             "\"speed_max\":0.0", "\"speed_incr\":0.0", "\"speed_wiggle\":0.0", "\"dir_min\":0.0",
                             "\"dir_max\":0.0", "\"dir_incr\":0.0", "\"dir_wiggle\":0.0", "\"grav_amount\":0.0",
                             "\"grav_dir\":270.0", "\"ang_min\":0.0", "\"ang_max\":0.0", "\"ang_incr\":0.0",
                             "\"ang_wiggle\":0.0", "\"ang_relative\":false", "\"color1\":4294967295.0",
                             "\"color2\":4294967295.0", "\"color3\":4294967295.0", "\"alpha1\":1.0", "\"alpha2\":1.0",
                             "\"alpha3\":1.0", "\"additive\":false", "\"emitters\":[{", "\"parttype\":{"};
    for (const char* member : members) EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
    arg.val = 5;
    HeldRValue none;
    F_ParticleGetInfo(none.value, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(KIND_RValue(&none.value), static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(ParticleAssets, DamagedChunksAreRefused)
{
    auto spawner = Emitter("A", 0, 1);
    spawner.stepNumber = 1;
    spawner.stepType = 0;
    const std::vector<vxdf::ParticleSystemRecord> fine = {{"sys", 0, 0, 0, {0}, std::nullopt}};
    struct Case {
        const char* what;
        std::function<void(ParticleAssets&)> damage;
        std::vector<vxdf::ParticleEmitterRecord> emitters;
        std::vector<vxdf::ParticleSystemRecord> systems;
    };
    const std::vector<Case> cases = {
        {"emitter count past the chunk", [](ParticleAssets& t) { t.PutU32(t.m_file.psem + 4, 1000); }, {spawner}, fine},
        {"emitter offset past the chunk", [](ParticleAssets& t) { t.PutU32(t.m_file.psem + 8, t.m_file.psem + 40); }, {spawner}, fine},
        {"system count past the chunk", [](ParticleAssets& t) { t.PutU32(t.m_file.psys + 4, 0x40000000); }, {spawner}, fine},
        {"system offset past the image", [](ParticleAssets& t) { t.PutU32(t.m_file.psys + 8, 0xFFFFFFF0u); }, {spawner}, fine},
        {"emitter list past the chunk", nullptr, {spawner}, {{"sys", 0, 0, 0, {0}, 5000}}},
        {"emitter index past PSEM", nullptr, {spawner}, {{"sys", 0, 0, 0, {0, 1}, std::nullopt}}},
        {"negative emitter index", nullptr, {spawner}, {{"sys", 0, 0, 0, {-1}, std::nullopt}}},
        {"step type not made", [](ParticleAssets& t) {
             const uint32_t record = t.GetU32(t.m_file.psem + 8);
             t.PutU32(record + 184, 7);
         }, {spawner}, fine},
        {"death type not made", [](ParticleAssets& t) {
             const uint32_t record = t.GetU32(t.m_file.psem + 8);
             t.PutU32(record + 176, 0xFFFFFFFFu);
             t.PutU32(record + 180, 2);
         }, {spawner}, fine},
        {"chunk without its leading word", [](ParticleAssets& t) { t.PutU32(t.m_file.psem - 4, 2); }, {spawner}, fine},
    };
    for (const Case& c : cases) {
        Write(c.emitters, c.systems);
        if (c.damage) {
            ASSERT_TRUE(Load()) << c.what << " (undamaged): " << LoadError_Text();
            c.damage(*this);
            INITIALIZE_Particle_Main();
        }
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_TRUE(LoadError_Occurred()) << c.what;
        EXPECT_NE(std::string(LoadError_Text()).find("chunk"), std::string::npos) << c.what << ": " << LoadError_Text();
    }
}
