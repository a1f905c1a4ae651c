#pragma once

// The GDI+ flat API, which the backend calls directly: its C++ wrappers add nothing we use.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gdiplus.h>

namespace olventra::glass::gdip {
using namespace Gdiplus;
using namespace Gdiplus::DllExports;
} // namespace olventra::glass::gdip
