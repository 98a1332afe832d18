// The 62 particle built-ins: names, order, argument counts, each with its native.
#include <gtest/gtest.h>

#include <string>
#include "builtin/builtin_table.h"
#include "particle/particle_builtins.h"

// Each row pairs a script name with its expected argument count. Only part_system_create and
// part_system_create_layer are expected to have -1.
TEST(ParticleRegistration, SixtyTwoRowsInOrderEachBound)
{
    struct Row {
        const char* name;
        int count;
    };
    const Row rows[] = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
        {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
        {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
        {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
        {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_colour_mix", 3}, {"part_type_colour_rgb", 7},
        {"part_type_colour_hsv", 7}, {"part_type_colour1", 2}, {"part_type_colour2", 3}, {"part_type_colour3", 4},
        {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_blend", 2},
        {"particle_get_info", 1}, {"part_system_create", -1}, {"part_system_destroy", 1}, {"part_system_exists", 1},
        {"part_system_clear", 1}, {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
        {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
        {"part_system_drawit", 1}, {"part_system_create_layer", -1}, {"part_system_get_layer", 1},
        {"part_system_layer", 2}, {"part_particles_create", 5}, {"part_particles_create_color", 6},
        {"part_particles_create_colour", 6}, {"part_particles_clear", 1}, {"part_particles_count", 1},
        {"part_emitter_create", 1}, {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1},
        {"part_emitter_exists", 2}, {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4},
        {"part_emitter_stream", 4}, {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
    };
    // The particle group is a contiguous slice of the global built-in table, given by its first
    // index and its count.
    const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(BuiltinGroup::InitParticlesFunctions)];
    ASSERT_EQ(slice.count, 62);
    // Both sizes are checked first, so the loop below indexes neither the table slice nor the rows
    // past their end.
    ASSERT_EQ(std::size(rows), 62u);
    for (int i = 0; i < 62; ++i) {
        const BuiltinRegistration& r = g_BuiltinTable[slice.first + i];
        // The index is streamed into the failure message, so a name out of order shows where the
        // order broke.
        EXPECT_EQ(std::string(r.name), rows[i].name) << i;
        EXPECT_EQ(r.argumentCount, rows[i].count) << r.name;
        EXPECT_NE(r.function, nullptr) << r.name;
    }
    // The colour spellings share their natives.
    auto native = [&](int i) { return g_BuiltinTable[slice.first + i].function; };
    // Indices 15 to 20 are part_type_color_mix through part_type_color3, and 21 to 26 are their
    // colour spellings in the same order. Indices 47 and 48 are part_particles_create_color and
    // part_particles_create_colour.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(native(15 + i), native(21 + i));
    EXPECT_EQ(native(47), native(48));
}
