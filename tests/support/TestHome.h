#pragma once

#include <QString>

namespace kvtest {

// The temporary home folder of this test process.
QString TestHome();

} // namespace kvtest
