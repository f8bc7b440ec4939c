/*
 * Generates the JSON text of a collaboration project of any size, in which each element has its
 * own id. MakeProjectStore writes the account, the project with its datasets, levels and axis
 * grid, and then deals out bays of elements to the datasets. Bay assembles each element's
 * parameters from the small text helpers and passes them to a Writer, which appends to the one
 * output string. The element id and the number of elements left run on through all datasets, so
 * the total comes out exactly as asked.
 */
#include "ProjectStore.h"

#include <algorithm>
#include <cstdio>

namespace kvbench {

namespace {

// One bay of 6 m by 6 m on one floor: four columns, three beams, two walls with
// an opening in the first, a slab with an opening. Hosts come before openings,
// so a store cut short anywhere still names only hosts it holds.
constexpr int kBayElements = 12;
// Lengths are in millimetres; MakeProjectStore divides by 1000 for the level elevations.
constexpr double kBay = 6000.0;
constexpr double kStorey = 3600.0;

std::string FloorKey(int floor) { return "F" + std::to_string(floor + 1); }

// Appends to a string it does not own, which must outlive it. A new Writer is needed for each
// array, since First decides whether a comma goes before the element.
struct Writer
{
    std::string& Out;
    bool First = true;

    void Element(long long id, const char* name, const std::string& parameters)
    {
        Out += First ? "\n" : ",\n";
        First = false;
        Out += "{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "-" + std::to_string(id) +
               "\",\"parameters\":{" + parameters + "}}";
    }
};

// Seventeen significant digits bring a double back exactly when it is read, and %g drops trailing
// zeros, so 6000.0 is written as 6000.
std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Placement(double x, double y)
{
    return "Origin{X=" + Number(x) + " Y=" + Number(y) + " Z=0},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}";
}

std::string Line(double x0, double y0, double x1, double y1)
{
    return "Line2d((" + Number(x0) + "," + Number(y0) + "),(" + Number(x1) + "," + Number(y1) + "))";
}

std::string Rectangle(double x0, double y0, double x1, double y1)
{
    return "Polygon([(" + Number(x0) + "," + Number(y0) + "),(" + Number(x1) + "," + Number(y0) + "),(" + Number(x1) +
           "," + Number(y1) + "),(" + Number(x0) + "," + Number(y1) + ")])";
}

// Begins without a comma, so it has to come first in an element's parameters; the pieces joined
// after it bring their own. The texts are inserted unescaped and must hold no quotes or
// backslashes.
std::string Common(const char* category, const char* family, const char* type, int floor)
{
    return "\"43111117\":\"" + std::string(category) + "\",\"43111131\":\"" + family + "\",\"43111133\":\"" + type +
           "\",\"43311511\":\"" + FloorKey(floor) + "\",\"18500000\":\"18503000\"";
}

// An element of floor 0 runs from F1 to F2. The highest floor therefore names a level above it,
// which MakeProjectStore provides.
std::string Levels(int floor)
{
    return ",\"4323231501\":\"" + FloorKey(floor) + "\",\"4323231502\":0,\"4323231901\":\"" + FloorKey(floor + 1) +
           "\",\"4323231902\":0";
}

// The elements of bay `bay` (of `count` still wanted), numbered from `id`.
void Bay(Writer& w, long long bay, long long& id, std::size_t count)
{
    // Bays fill the floors first and then move on, 100 places to a row. If there were 10 floors,
    // bay 1234 would be on floor 4 at place 123, giving x = 23 * 6000 = 138000 and y = 1 * 6000 =
    // 6000.
    const int floor = static_cast<int>(bay % kProjectFloors);
    const long long place = bay / kProjectFloors;
    const double x = static_cast<double>(place % 100) * kBay;
    const double y = static_cast<double>(place / 100) * kBay;
    // Asked before each element. Once the count is used up it keeps answering no, so the rest of
    // the bay is skipped and no ids are spent on it.
    const auto more = [&] {
        if (count == 0)
            return false;
        --count;
        return true;
    };

    const double corners[4][2] = {{x, y}, {x + kBay, y}, {x, y + kBay}, {x + kBay, y + kBay}};
    for (const auto& corner : corners)
        if (more())
            w.Element(id++, "KZ",
                      Common("31211000", "矩形柱", "500x500", floor) +
                          ",\"43511311\":\"4351131101\",\"4323192102\":500,\"4323192101\":500,\"43231311\":\"" +
                          Placement(corner[0], corner[1]) + "\"" + Levels(floor) +
                          ",\"43231715\":3600,\"43231357\":0,\"43511310\":\"4351131011\"");
    const double beams[3][4] = {{x, y, x + kBay, y}, {x, y + kBay, x + kBay, y + kBay}, {x, y, x, y + kBay}};
    for (const auto& beam : beams)
        if (more())
            w.Element(id++, "KL",
                      Common("31211900", "矩形梁", "300x600", floor) +
                          ",\"43511311\":\"4351131101\",\"4323192102\":300,\"4323192101\":600,\"43231711\":6000,"
                          "\"43511313\":\"4351131301\",\"43232325\":0,\"43232327\":0,\"4323231901\":\"" +
                          FloorKey(floor + 1) + "\",\"4323231902\":0,\"43231355\":\"4323135501\",\"43231321\":\"" +
                          Line(beam[0], beam[1], beam[2], beam[3]) + "\"");
    // Keeps the id of the first wall for the opening. In a bay starting at 1000 the columns take
    // 1000 to 1003, the beams 1004 to 1006 and the walls 1007 and 1008; the wall opening 1009
    // names 1007, and the slab opening 1011 names slab 1010.
    long long wall = 0;
    const double walls[2][4] = {{x + kBay, y, x + kBay, y + kBay}, {x, y, x, y + kBay}};
    for (const auto& segment : walls)
        if (more())
        {
            if (!wall)
                wall = id;
            w.Element(id++, "Q",
                      Common("31211300", "剪力墙", "200", floor) + ",\"43511315\":\"4351131501\",\"43231321\":\"" +
                          Line(segment[0], segment[1], segment[2], segment[3]) + "\"" + Levels(floor) +
                          ",\"4323231503\":3600,\"43232320\":200,\"43231717\":200,\"43231715\":3600,"
                          "\"43231711\":6000");
        }
    // Placed halfway along the first wall, which runs from y to y + 6000 at x + 6000.
    if (more())
        w.Element(id++, "DK",
                  Common("31212810", "矩形洞口", "1000x2100", floor) +
                      ",\"43511311\":\"4351131101\",\"4323192101\":2100,\"4323192102\":1000,\"43231311\":\"" +
                      Placement(x + kBay, y + kBay / 2) +
                      "\",\"43231355\":\"4323135502\",\"4323231501\":\"" + FloorKey(floor) +
                      "\",\"4323231502\":900,\"43312519\":\"" + std::to_string(wall) + "\"");
    long long slab = 0;
    if (more())
    {
        slab = id;
        w.Element(id++, "B",
                  Common("31212200", "楼板", "120", floor) + ",\"43231323\":\"" + Rectangle(x, y, x + kBay, y + kBay) +
                      "\",\"4323231901\":\"" + FloorKey(floor + 1) + "\",\"4323231902\":0,\"43231717\":120");
    }
    // A square of 600 by 600, as its type name says, set 1000 in from the slab's corner so that it
    // lies wholly inside.
    if (more())
        w.Element(id++, "BD",
                  Common("31212820", "板洞", "600x600", floor) + ",\"43312519\":\"" + std::to_string(slab) +
                      "\",\"43231323\":\"" + Rectangle(x + 1000, y + 1000, x + 1600, y + 1600) +
                      "\",\"4323231901\":\"" + FloorKey(floor + 1) + "\"");
}

// Narrows each wide character to one byte, which is UTF-8 only for ASCII, so it suits plain ids
// and not the Chinese names.
std::string Utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }

} // namespace

// Index 0 gives ds-1. The benchmark asks for its datasets through this function, so both sides
// agree on the ids.
std::wstring ProjectDatasetId(int index) { return L"ds-" + std::to_wstring(index + 1); }

// `passwordEntry` is inserted without quotes, so it has to be a complete JSON value already.
std::string MakeProjectStore(std::size_t elements, const std::string& passwordEntry)
{
    std::string out;
    // An estimate of 560 bytes an element plus room for the head, which spares repeated regrowth
    // of a large string. A low estimate costs time, not correctness.
    out.reserve(elements * 560 + 8192);
    out += "{\"version\":1,\n\"accounts\":[{\"user\":\"" + std::string(kProjectUser) + "\",\"password\":" +
           passwordEntry + ",\"projects\":[{\"project\":\"" + Utf8(kProjectId) + "\"}]}],\n";

    std::string records;
    std::string unit;
    for (int d = 0; d < kProjectDatasets; ++d)
    {
        const std::string id = Utf8(ProjectDatasetId(d));
        records += std::string(d ? "," : "") + "{\"id\":\"" + id + "\",\"name\":\"结构" + std::to_string(d + 1) +
                   "\",\"version\":1,\"creator\":\"demo\",\"created\":\"2026-12-01\",\"status\":\"已提交\","
                   "\"modifier\":\"demo\",\"modified\":\"2026-12-20\"}";
        unit += std::string(d ? "," : "") + "\"" + id + "\"";
    }
    // One level more than the floors: the top of the highest floor.
    std::string floors;
    for (int f = 0; f <= kProjectFloors; ++f)
    {
        char elevation[32];
        // In metres with three decimals: level 2 is 2 * 3600 / 1000, written as 7.200.
        std::snprintf(elevation, sizeof elevation, "%.3f", f * kStorey / 1000.0);
        floors += std::string(f ? "," : "") + "{\"kind\":3,\"id\":\"" + FloorKey(f) + "\",\"name\":\"" +
                  std::to_string(f + 1) + "F\",\"elevation\":\"" + elevation + "\"}";
    }
    std::string curves;
    // Eleven axes each way, 6000 apart from 0 to 60000, named 1 to 11 and A to K. They span the
    // first ten bays of a row, however large the project is.
    for (int i = 0; i <= 10; ++i)
    {
        const std::string at = Number(i * kBay);
        curves += std::string(i ? "," : "") + "{\"kind\":1,\"name\":\"" + std::to_string(i + 1) +
                  "\",\"start\":[" + at + ",0],\"end\":[" + at + ",60000]},{\"kind\":1,\"name\":\"" +
                  std::string(1, static_cast<char>('A' + i)) + "\",\"start\":[0," + at + "],\"end\":[60000," + at +
                  "]}";
    }
    out += "\"projects\":[{\"id\":\"" + Utf8(kProjectId) +
           "\",\"name\":\"大型项目\",\"items\":[{\"id\":\"ITEM-STRUCT\",\"datasets\":[" + records +
           "]}],\"packages\":[{\"property\":{\"id\":\"PK-1\",\"name\":\"结构\",\"responsible\":\"demo\","
           "\"date\":\"2026-12-20\"},\"units\":[{\"name\":\"全部\",\"datasets\":[" +
           unit +
           "]}]}],\"spaces\":[{\"kind\":0,\"id\":\"site\",\"name\":\"场地\",\"children\":[{\"kind\":1,\"id\":\"b1\","
           "\"name\":\"主楼\",\"children\":[{\"kind\":2,\"id\":\"r1\",\"name\":\"主区\",\"children\":[" +
           floors + "]}]}]}],\"axisGrid\":{\"curves\":[" + curves + "]}}],\n";

    // Bays go round the floors, then the datasets, so every dataset holds
    // every kind on every floor.
    const std::size_t bays = (elements + kBayElements - 1) / kBayElements;
    // The number of bays is rounded up, so 30 elements need 3 bays. With two datasets, the first
    // would take bays 0 and 2 with 24 elements, and the second bay 1 with the 6 left: four columns
    // and two beams.
    std::size_t left = elements;
    long long id = 1000;
    out += "\"datasets\":[";
    for (int d = 0; d < kProjectDatasets; ++d)
    {
        out += std::string(d ? ",\n" : "") + "{\"id\":\"" + Utf8(ProjectDatasetId(d)) + "\",\"name\":\"结构" +
               std::to_string(d + 1) + "\",\"elements\":[";
        Writer w{out};
        // Dataset d takes every kProjectDatasets-th bay from d on, so each bay is visited once and
        // the one cut short is the last written.
        for (std::size_t bay = static_cast<std::size_t>(d); bay < bays; bay += kProjectDatasets)
        {
            const std::size_t count = std::min<std::size_t>(kBayElements, left);
            left -= count;
            // The bay's number within its dataset sets its place, so the first bay of each dataset
            // stands on the same spot and floor. The ids still differ, because `id` is passed by
            // reference and carries on.
            Bay(w, static_cast<long long>(bay / kProjectDatasets), id, count);
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

} // namespace kvbench
