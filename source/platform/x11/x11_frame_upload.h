#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace olventra::platform {

// Copies finished frames into a window, sending only the rows and columns that changed since the
// last frame. The pixels travel through a MIT-SHM segment when the server offers one to this
// client (a local server), else through the socket. The window always holds a whole frame:
// unchanged parts are already there, and an expose or a new size sends everything again.
// Frames are 32-bit native-endian xRGB/ARGB, as Cairo's image surfaces hold them.
class X11FrameUpload
{
public:
    enum class Transport { sharedMemory, socket };

    // Nullptr when the window's depth does not take 32-bit xRGB pixels as they are (16-bit or
    // unusual visuals); the caller then draws some other way. `allowSharedMemory` false forces
    // the socket, as on a remote server.
    static std::unique_ptr<X11FrameUpload> open(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth,
                                                const xcb_visualtype_t& visual, bool allowSharedMemory = true);
    ~X11FrameUpload();
    X11FrameUpload(const X11FrameUpload&) = delete;
    X11FrameUpload& operator=(const X11FrameUpload&) = delete;

    // Shared memory until the server refuses a segment (a remote server), then the socket.
    Transport transport() const { return shmAllowed_ ? Transport::sharedMemory : Transport::socket; }

    // The server has not yet finished reading the last frame from the shared segment; a new frame
    // must wait (the caller keeps it due and tries again on a later event or tick).
    bool busy() const { return pending_; }

    // Sends what differs from the previous frame. False when busy or the connection failed.
    // Rows outside [changedTop, changedBottom) are the caller's word that they equal the previous
    // frame's: they are not even compared. A frame that must go whole ignores the word.
    bool upload(const std::uint8_t* pixels, int width, int height, int stride, int changedTop = 0,
                int changedBottom = 0x7fff);

    // The window's content was lost (an expose): the next frame goes whole.
    void sendAllNext() { whole_ = true; }

    // Takes the server's completion of a shared-memory upload; true when the event was one.
    bool handleEvent(const xcb_generic_event_t* event);

    // What went out so far, for tests and benchmarks.
    std::uint64_t framesSent() const { return frames_; }
    std::uint64_t pixelsSent() const { return pixels_; }

private:
    struct Band {
        int top, bottom, left, right; // half-open
    };

    X11FrameUpload(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth);
    bool reshape(int width, int height);
    void attachSegment(std::size_t bytes);
    void detachSegment();
    std::uint8_t* lastFrame() { return segment_ != nullptr ? segment_ : copy_.data(); }
    void findBands(const std::uint8_t* pixels, int stride, int top, int bottom);
    void sendBand(const Band& band, bool last);

    xcb_connection_t* connection_;
    xcb_window_t window_;
    std::uint8_t depth_;
    xcb_gcontext_t gc_ = 0;
    bool shmAllowed_ = true;
    std::uint8_t completionEvent_ = 0;
    std::uint32_t segmentId_ = 0; // the server's id for the attached segment
    std::uint8_t* segment_ = nullptr;
    std::vector<std::uint8_t> copy_; // the last frame when there is no segment
    int width_ = 0;
    int height_ = 0;
    bool whole_ = true;
    bool pending_ = false;
    std::vector<Band> bands_; // reserved at reshape, so a frame allocates nothing
    std::uint64_t frames_ = 0;
    std::uint64_t pixels_ = 0;
};

} // namespace olventra::platform
