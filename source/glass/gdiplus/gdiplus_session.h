#pragma once

namespace olventra::glass {

// GDI+ is started once per process and shut down when the last holder goes. Holders are made
// only when drawing starts, never from DllMain, where GDI+ must not be started or stopped.
class GdiplusSession
{
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    // GDI+ could be started; without it nothing can be drawn.
    bool started() const { return started_; }

private:
    bool started_;
};

} // namespace olventra::glass
