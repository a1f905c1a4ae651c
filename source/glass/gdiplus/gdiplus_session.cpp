/*
 * Counts the live sessions of the process under a mutex, starting GDI+ with the first and shutting
 * it down with the last.
 */
#include "glass/gdiplus/gdiplus_session.h"

#include "glass/gdiplus/gdiplus_api.h"

#include <mutex>

namespace olventra::glass {

namespace {

struct Startup {
    std::mutex lock;
    int holders = 0;
    ULONG_PTR token = 0;
};

Startup& startup()
{
    // Made on first use, on a drawing thread; never destroyed, so it outlives every holder.
    static auto* shared = new Startup();
    return *shared;
}

} // namespace

GdiplusSession::GdiplusSession() : started_(false)
{
    Startup& shared = startup();
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.holders == 0) {
        Gdiplus::GdiplusStartupInput input;
        // A failed start leaves the count at 0, so the next session tries again.
        if (Gdiplus::GdiplusStartup(&shared.token, &input, nullptr) != Gdiplus::Ok)
            return;
    }
    ++shared.holders;
    started_ = true;
}

GdiplusSession::~GdiplusSession()
{
    if (!started_)
        return;
    Startup& shared = startup();
    const std::lock_guard<std::mutex> guard(shared.lock);
    // With two holders, the first to go leaves 1 and the second reaches 0.
    if (--shared.holders == 0) {
        Gdiplus::GdiplusShutdown(shared.token);
        shared.token = 0;
    }
}

} // namespace olventra::glass
