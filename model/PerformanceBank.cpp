// The factory performances: names, tones and variants, and their level trims;
// the names and categories the loaders show, and the categories' names.
#include "model/Performances.h"

namespace orbek::nesko {

// Each row holds a name, a category, one tone per layer and a variant. The position of a tone
// matters: makeFactoryPerformance loads tones[i] into layer i, and volume, pan and transposition
// follow from i, so swapping two tones changes the sound. Blue Velvet has tone 135 on layer 0 at a
// base volume of 0.33 and tone 117 on layer 3 at 0.22. The variant counts from 0 to 9 within each
// category and steers tempo, cutoff and lane patterns. performanceTrim is matched to this table by
// position alone, so a row that moves must take its trim along.
const PerformanceEntry performanceBank[performanceCount] = {
    {"Blue Velvet",        0, {135,  61,  42, 117}, 0},
    {"Silver Horizon",     0, { 32,  22,  24,  28}, 1},
    {"Quiet Lagoon",       0, { 41,  20,  60, 135}, 2},
    {"Warm Constellation", 0, { 61,  29, 117,  32}, 3},
    {"Soft Architecture",  0, { 22,  42,  28,  41}, 4},
    {"Moonlit Glass",      0, { 20,  24, 135,  61}, 5},
    {"Cloud Atlas",        0, { 29,  60,  32,  22}, 6},
    {"Pacific Dawn",       0, { 42, 117,  41,  20}, 7},
    {"Opal Field",         0, { 24,  28,  61,  29}, 8},
    {"Luminous Air",       0, { 60, 135,  22,  42}, 9},

    {"Prism Current",      1, { 62,  35,  43,  32}, 0},
    {"Tidal Memory",       1, { 29,  25, 135,  57}, 1},
    {"Slow Kaleidoscope",  1, { 27,  28,  61,  62}, 2},
    {"Amber Rotation",     1, { 35, 117,  32,  29}, 3},
    {"Crystal Garden",     1, { 25,  43,  57,  27}, 4},
    {"Orbiting Mirrors",   1, { 28, 135,  62,  35}, 5},
    {"Morphing Silk",      1, {117,  61,  29,  25}, 6},
    {"Northern Signals",   1, { 43,  32,  27,  28}, 7},
    {"Liquid Geometry",    1, {135,  57,  35, 117}, 8},
    {"Four Seasons",       1, { 61,  62,  25,  43}, 9},

    {"Glass Carousel",     2, { 34, 126, 137,  83}, 0},
    {"Neon Stairway",      2, { 26, 124,  78,  70}, 1},
    {"Clockwork Rain",     2, { 73,  53,  77,  34}, 2},
    {"Copper Satellites",  2, {126,  85,  83,  26}, 3},
    {"Polar Steps",        2, {124, 137,  70,  73}, 4},
    {"Pearl Circuit",      2, { 53,  78,  34, 126}, 5},
    {"Lantern Parade",     2, { 85,  77,  26, 124}, 6},
    {"Lattice Runner",     2, {137,  83,  73,  53}, 7},
    {"Velvet Machine",     2, { 78,  70, 126,  85}, 8},
    {"Dancing Comets",     2, { 77,  34, 124, 137}, 9},

    {"Opal Keys",          3, { 70,  85,  67,  71}, 0},
    {"Rain Piano",         3, {128, 137,  82,  77}, 1},
    {"Golden Music Box",   3, {126,  79,  84,  70}, 2},
    {"Frosted Rhodes",     3, { 85,  78,  71, 128}, 3},
    {"Bell Canopy",        3, {137,  67,  77, 126}, 4},
    {"Porcelain Echo",     3, { 79,  82,  70,  85}, 5},
    {"Wooden Stars",       3, { 78,  84, 128, 137}, 6},
    {"Celestial Clavi",    3, { 67,  71, 126,  79}, 7},
    {"Moon Marimba",       3, { 82,  77,  85,  78}, 8},
    {"Electric Dew",       3, { 84,  70, 137,  67}, 9},

    {"Deep Current",       4, {184,  92, 190, 180}, 0},
    {"Rubber Orbit",       4, {186, 142, 192, 196}, 1},
    {"Subway Pulse",       4, {178,  95, 182, 184}, 2},
    {"Night Engine",       4, { 92, 189, 180, 186}, 3},
    {"Copper Bassline",    4, {142, 190, 196, 178}, 4},
    {"Elastic Steps",      4, { 95, 192, 184,  92}, 5},
    {"Low Tide",           4, {189, 182, 186, 142}, 6},
    {"Gravity Circuit",    4, {190, 180, 178,  95}, 7},
    {"Dusk Runner",        4, {192, 196,  92, 189}, 8},
    {"Velvet Pressure",    4, {182, 184, 142, 190}, 9},

    {"Choir of Glass",     5, { 22,  42,  19,  47}, 0},
    {"Silver Chamber",     5, { 23,  32, 117,  39}, 1},
    {"Cello Clouds",       5, { 41,  50, 135,  22}, 2},
    {"Violet Ensemble",    5, { 42,  49,  47,  23}, 3},
    {"Human Horizon",      5, { 32,  19,  39,  41}, 4},
    {"Soft Cathedral",     5, { 50, 117,  22,  42}, 5},
    {"String Lanterns",    5, { 49, 135,  23,  32}, 6},
    {"Choral Tides",       5, { 19,  47,  41,  50}, 7},
    {"Velvet Quartet",     5, {117,  39,  42,  49}, 8},
    {"Distant Opera",      5, {135,  22,  32,  19}, 9},

    {"Deep Observatory",   6, { 43,  29,  27,  32}, 0},
    {"Floating Cities",    6, { 44,  61,  28,  41}, 1},
    {"Aurora Station",     6, {135,  62, 117,  43}, 2},
    {"Glass Nebula",       6, { 29,  25,  32,  44}, 3},
    {"Distant Shore",      6, { 61,  27,  41, 135}, 4},
    {"Magnetic Sky",       6, { 62,  28,  43,  29}, 5},
    {"Ocean of Signals",   6, { 25, 117,  44,  61}, 6},
    {"Lunar Passage",      6, { 27,  32, 135,  62}, 7},
    {"Sleeping Satellite", 6, { 28,  41,  29,  25}, 8},
    {"Afterglow",          6, {117,  43,  61,  27}, 9},
};

// In performanceBank order, five to a row.
const float performanceTrim[performanceCount] = {
    0.7140123f, 0.8252718f, 0.7818139f, 0.9455839f, 1.032302f,
    1.2886358f, 1.2477018f, 1.2716277f, 1.9697902f, 0.7751605f,

    1.2842503f, 1.2606533f, 2.006321f, 1.2662431f, 1.4552988f,
    1.0688156f, 1.216295f, 1.4043624f, 0.8893652f, 1.0746131f,

    1.1143563f, 1.237956f, 2.0983624f, 1.360949f, 1.2255118f,
    1.3893431f, 1.5771651f, 2.7041345f, 1.3798478f, 1.3215703f,

    1.2898419f, 1.7680647f, 1.1880313f, 1.1473925f, 1.4061067f,
    1.6880319f, 1.5057652f, 1.2371346f, 2.1959033f, 1.3239992f,

    0.9799321f, 0.5319594f, 0.7899976f, 0.4868879f, 0.9953171f,
    0.8095483f, 0.5258176f, 1.191649f, 0.7606514f, 1.178666f,

    1.002621f, 1.037811f, 0.7362693f, 1.1913803f, 0.9936323f,
    0.9852931f, 1.0201752f, 1.2019515f, 1.3239439f, 0.6795117f,

    1.5992868f, 0.9658094f, 0.7469393f, 1.7945912f, 0.7568193f,
    1.8499979f, 1.3903791f, 1.1146306f, 1.7097936f, 1.0444795f,
};

// Indexed by the category number in the bank rows, so the order here must follow those numbers:
// Deep Current has category 4 and belongs to "Bass & Pulses". The array size is fixed by
// performanceCategoryCount: a surplus name does not compile, but a missing one does and leaves a
// null pointer at the end.
const char* const performanceCategoryNames[performanceCategoryCount] = {
    "Pads", "Evolving", "Arps", "Keys & Mallets", "Bass & Pulses", "Strings & Voices", "Atmospheres"};

// Accepts any index. The ones outside the bank are named INIT, in step with
// makeFactoryPerformance, which returns the initial performance for exactly the same indices;
// change both range checks together. The pointer refers to static text, so the caller must not
// free it.
const char* performanceName(int index)
{
    // The range test comes first and the table is read only if it passes: 0 gives Blue Velvet, 69
    // gives Afterglow and -1 gives INIT.
    return index >= 0 && index < performanceCount ? performanceBank[index].name : "INIT";
}

// Gives the category number of a bank row, or -1 for an index outside the bank, where the initial
// performance has no category. Check for -1 before using the result as an index into
// performanceCategoryNames.
int performanceCategory(int index)
{
    // Index 47, Gravity Circuit, gives 4. The number is read from the row rather than worked out
    // as index / 10, so categories need not stay in blocks of ten for this to hold.
    return index >= 0 && index < performanceCount ? performanceBank[index].category : -1;
}

} // namespace orbek::nesko
