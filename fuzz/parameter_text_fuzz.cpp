// Feeds arbitrary bytes to the readers of collaboration parameter texts:
// numbers and placements come from outside and must never crash a read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>

#include "Convertor/KvCollabrationStringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())).toStdWString();

    const double number = kv::StringToDouble(text);
    if (std::isnan(number))
        __builtin_trap(); // a stream never reads a NaN
    (void)kv::StringToInt64(text);
    (void)kv::ScanPlacementOrigin(bytes);
    (void)kv::ScanPlacementOrigin("Origin{X=" + bytes);
    return 0;
}
