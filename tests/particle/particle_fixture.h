// Particle tests start from an empty type and system table with the layer system in use and no
// room running; script errors are counted rather than thrown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "datafile/header.h"
#include "particle/particle_layers.h"
#include "particle/particle_system.h"
#include "particle/particle_update.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wasOstrel = g_isOstrel;
        g_isOstrel = true;
        INITIALIZE_Particle_Main();
        Errors().clear();
        m_oldHandler = ErrorRaise_SetHandler([](const char* message, bool, bool) { Errors().push_back(message); });
        InitRandom(0);
    }
    void TearDown() override
    {
        INITIALIZE_Particle_Main();
        ErrorRaise_SetHandler(m_oldHandler);
        g_isOstrel = m_wasOstrel;
    }
    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    // Particle i of emitter e of system ps.
    static RParticle& P(int ps, int e, int i)
    {
        return partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)]->particles.slots[static_cast<size_t>(i)];
    }
    static int Count(int ps, int e)
    {
        return partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)]->particles.count;
    }
    // A type that lives long, moves not and is white.
    static int StillType(int life = 100)
    {
        const int t = ParticleType_Create();
        ParticleType_Life(t, life, life);
        return t;
    }

private:
    bool m_wasOstrel = false;
    ErrorActionHandler m_oldHandler = nullptr;
};
