// Furniture: the base object oObject's starting values, and the 153 item objects, which only give
// an instance its three sprites and its placement.
#include "game/unit.h"
#include "instance/event_dispatch.h"
#include "value/rvalue.h"

namespace {

constexpr int kEntry = 2;

double RealOf(const VXRValue& v)
{
    return REAL_RValue(&v);
}

enum class Place { Floor, Wall, Rug };

// An item's set-up after its parent's: its three sprites, its placement, and its collision mask
// from the moment it exists.
void SetUp(const char* name, CInstance* self, CInstance* other, int sprite, int mask, int thumb, Place place)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    unit::Self(self, g_VAR_sprite) = sprite;
    unit::Self(self, g_VAR_mask) = mask;
    unit::Self(self, g_VAR_thumb) = thumb;
    if (place == Place::Wall) unit::Self(self, g_VAR_wall) = VXRValue(true);
    if (place == Place::Rug) unit::Self(self, g_VAR_rug) = VXRValue(true);
    frame.line = 3;
    unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
}

}  // namespace

// ---- The base object ----

void qsl_Object_oObject_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_PreCreate_0", self);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    unit::Self(self, g_VAR_rug) = VXRValue(false);
    unit::Self(self, g_VAR_wall) = VXRValue(false);
    unit::Self(self, g_VAR_sprite) = 131;
    unit::Self(self, g_VAR_mask) = 696;
    unit::Self(self, g_VAR_thumb) = 468;
    frame.line = 3;
    unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
    frame.line = 4;
    unit::Self(self, g_VAR_selected) = VXRValue(false);
    unit::Self(self, g_VAR_locked) = VXRValue(true);
    unit::Self(self, g_VAR_grab) = VXRValue(false);
    unit::Self(self, g_VAR_xx) = 0;
    unit::Self(self, g_VAR_yy) = 0;
    unit::Self(self, g_VAR_safe) = VXRValue(true);
    unit::Self(self, g_VAR_state) = kEntry;
    unit::Self(self, g_VAR_selectedItem) = 0;
    unit::Self(self, g_VAR_dTotal) = 0;
    unit::Self(self, g_VAR_objectDepth) = 0;
}

void qsl_Object_oObject_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oObject_Create_0", self);
    frame.line = 1;
    unit::Self(self, g_VAR_hover) = VXRValue(false);
}

// ---- The items ----

#define VX_FURNITURE(X)                                                                            \
    X(o0_0, 715, 715, 468, Floor) X(o0_1, 70, 70, 283, Rug) X(o1_1, 302, 628, 502, Floor)          \
    X(o1_3, 780, 780, 491, Rug) X(o1_5, 241, 369, 93, Floor) X(o1_7, 372, 312, 697, Floor)         \
    X(o1_9, 620, 60, 62, Floor) X(o1_10, 207, 217, 675, Floor) X(o1_11, 579, 87, 341, Floor)       \
    X(o1_12, 552, 490, 142, Floor) X(o1_13, 421, 421, 376, Rug) X(o1_14, 221, 601, 100, Floor)     \
    X(o5_1, 487, 401, 83, Floor) X(o5_3, 629, 356, 587, Floor) X(o5_4, 457, 319, 523, Floor)       \
    X(o5_5, 759, 215, 332, Floor) X(o5_6, 707, 125, 656, Floor) X(o5_9, 392, 333, 348, Floor)      \
    X(o5_14, 437, 386, 674, Floor) X(o5_17, 132, 513, 394, Floor) X(o5_21, 149, 273, 558, Floor)   \
    X(o5_22, 784, 763, 593, Floor) X(o5_23, 133, 275, 387, Floor) X(o5_24, 270, 389, 521, Floor)   \
    X(o6_1, 532, 415, 310, Floor) X(o6_2, 765, 508, 753, Floor) X(o6_4, 111, 382, 304, Floor)      \
    X(o6_8, 433, 363, 526, Floor) X(o8_1, 557, 609, 159, Floor) X(o8_2, 65, 534, 234, Floor)       \
    X(o8_3, 326, 686, 637, Floor) X(o8_4, 104, 199, 464, Floor) X(o8_5, 113, 153, 365, Floor)      \
    X(o8_6, 471, 174, 190, Floor) X(o8_7, 325, 135, 769, Floor) X(o8_8, 173, 528, 123, Floor)      \
    X(o8_9, 667, 545, 779, Floor) X(o8_10, 424, 671, 206, Floor) X(o8_11, 98, 33, 186, Floor)      \
    X(o8_12, 204, 34, 3, Rug) X(o8_13, 783, 736, 51, Floor) X(o8_14, 622, 24, 214, Floor)          \
    X(o8_16, 665, 407, 459, Floor) X(o8_17, 259, 619, 116, Floor) X(o8_18, 170, 652, 409, Floor)   \
    X(o8_19, 336, 559, 35, Floor) X(o8_20, 337, 301, 108, Floor) X(o8_21, 634, 157, 76, Floor)     \
    X(o8_22, 500, 260, 15, Floor) X(o8_24, 412, 194, 626, Floor) X(o8_25, 235, 606, 499, Floor)    \
    X(o12_1, 114, 114, 781, Wall) X(o12_2, 613, 613, 367, Wall) X(o12_3, 48, 48, 708, Wall)        \
    X(o12_4, 36, 36, 543, Wall) X(o12_9, 10, 10, 181, Wall) X(o12_10, 280, 280, 41, Wall)          \
    X(o12_11, 61, 61, 251, Wall) X(o12_12, 501, 501, 660, Wall) X(o12_13, 564, 564, 117, Wall)     \
    X(o12_14, 177, 177, 662, Wall) X(o12_16, 669, 669, 195, Wall) X(o12_17, 569, 569, 247, Wall)   \
    X(o12_18, 584, 476, 165, Floor) X(o12_21, 473, 658, 358, Floor) X(o12_22, 435, 435, 404, Floor)\
    X(o12_24, 709, 119, 255, Floor) X(o12_25, 42, 661, 560, Floor) X(o14_1, 366, 354, 723, Floor)  \
    X(o14_2, 517, 538, 757, Floor) X(o14_3, 383, 568, 446, Floor) X(o14_5, 210, 357, 680, Floor)   \
    X(o14_7, 381, 774, 611, Floor) X(o14_8, 730, 58, 657, Floor) X(o14_9, 663, 475, 271, Floor)    \
    X(o14_10, 208, 690, 539, Floor) X(o14_11, 420, 224, 727, Floor) X(o14_12, 556, 46, 775, Floor) \
    X(o14_13, 40, 520, 496, Floor) X(o14_14, 285, 285, 103, Wall) X(o14_15, 705, 705, 329, Floor)  \
    X(o14_16, 638, 678, 73, Floor) X(o14_17, 222, 222, 284, Wall) X(o15_1, 422, 349, 505, Floor)   \
    X(o15_2, 729, 683, 732, Floor) X(o15_3, 649, 17, 592, Floor) X(o15_4, 527, 668, 489, Floor)    \
    X(o15_5, 466, 444, 498, Floor) X(o15_6, 220, 227, 586, Floor) X(o15_7, 196, 198, 30, Floor)    \
    X(o15_8, 596, 447, 80, Floor) X(o15_9, 296, 591, 375, Floor) X(o15_10, 486, 486, 512, Rug)     \
    X(o15_11, 718, 175, 107, Wall) X(o15_12, 399, 618, 749, Floor) X(o15_13, 31, 673, 262, Wall)   \
    X(o16_1, 733, 452, 750, Floor) X(o16_2, 607, 236, 4, Floor) X(o16_3, 334, 158, 276, Floor)     \
    X(o16_4, 120, 481, 223, Floor) X(o16_5, 246, 393, 738, Floor) X(o16_6, 542, 328, 160, Floor)   \
    X(o16_7, 465, 191, 84, Floor) X(o16_8, 5, 699, 268, Floor) X(o16_9, 253, 448, 47, Floor)       \
    X(o16_10, 741, 361, 463, Floor) X(o16_11, 701, 516, 455, Floor) X(o16_12, 6, 148, 712, Floor)  \
    X(o16_13, 89, 751, 767, Floor) X(o17_1, 492, 115, 321, Floor) X(o17_2, 493, 497, 230, Floor)   \
    X(o17_3, 281, 495, 171, Floor) X(o17_4, 682, 45, 201, Floor) X(o17_5, 771, 192, 56, Floor)     \
    X(o17_6, 721, 202, 740, Floor) X(o17_6_1, 768, 202, 551, Floor) X(o18_1, 82, 82, 379, Rug)     \
    X(o18_2, 21, 21, 590, Rug) X(o18_3, 679, 679, 374, Rug) X(o18_4, 313, 313, 578, Rug)           \
    X(o18_5, 66, 66, 755, Rug) X(o18_6, 78, 78, 434, Rug) X(o19_1, 167, 167, 734, Wall)            \
    X(o19_2, 655, 655, 75, Wall) X(o19_3, 550, 550, 570, Wall) X(o19_4, 161, 161, 143, Wall)       \
    X(o20_1, 747, 200, 744, Floor) X(o20_2, 700, 151, 105, Floor) X(o20_3, 88, 589, 340, Floor)    \
    X(o20_4, 172, 576, 462, Floor) X(o20_5, 245, 286, 406, Floor) X(o20_6, 256, 737, 713, Floor)   \
    X(o20_7, 478, 478, 218, Rug) X(o20_8, 494, 494, 303, Wall) X(o20_9, 441, 599, 292, Floor)      \
    X(o21_1, 233, 233, 86, Floor) X(o21_2, 716, 716, 773, Wall) X(o21_3, 377, 377, 122, Floor)     \
    X(o21_4, 514, 514, 315, Floor) X(o21_5, 213, 213, 479, Floor) X(o21_6, 240, 240, 575, Floor)   \
    X(o22_1, 761, 630, 305, Floor) X(o22_2, 12, 630, 322, Floor) X(o22_3, 145, 630, 134, Floor)    \
    X(o22_4, 766, 630, 725, Floor) X(o22_5, 295, 295, 524, Wall) X(o22_6, 384, 384, 59, Wall)      \
    X(o23_1, 74, 411, 685, Floor) X(o23_2, 110, 484, 9, Floor) X(o23_3, 121, 52, 237, Floor)       \
    X(o23_5, 428, 232, 19, Floor) X(o23_6, 511, 758, 287, Floor) X(oDoor, 377, 377, 122, Wall)

#define VX_FURNITURE_UNIT(object, sprite, mask, thumb, place)                                          \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                         \
    {                                                                                                 \
        SetUp("qsl_Object_" #object "_PreCreate_0", self, other, sprite, mask, thumb, Place::place); \
    }
VX_FURNITURE(VX_FURNITURE_UNIT)
#undef VX_FURNITURE_UNIT

// This item is ordered by its position from its first frame and carries two offsets of its own.
void qsl_Object_o8_6_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_o8_6_Create_0", self);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    unit::Set(self, g_VAR_depth, VXRValue(-RealOf(unit::Get(self, g_VAR_y))));
    // Its other writes repeat what its set-up already gave it.
    frame.line = 3;
    unit::Self(self, g_VAR_lx) = 0;
    unit::Self(self, g_VAR_ly) = 0;
}

