/*
 * Puts finished 32-bit frames on an X window as bands of changed rows. upload() makes the kept
 * frame fit the size, compares the new rows with it, copies the differences in and sends the
 * resulting bands. The kept frame is the shared segment itself when there is one, else a heap
 * copy, so one buffer serves both for comparing and for sending. Because the server reads that
 * segment later, a shared upload sets pending_ and further uploads are refused until handleEvent()
 * sees the completion event, so the connection's events must be passed to it.
 */
#include "platform/x11/x11_frame_upload.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace olventra::platform {
namespace {

constexpr int bytesPerPixel = 4;
// Changed rows closer than this join one band: fewer requests for a few rows sent twice.
constexpr int bandJoinRows = 8;

// True when the pixels can be sent without conversion: the server stores the low byte first, the
// colour masks are those of xRGB and a pixel takes 32 bits. The last point needs its own lookup,
// because depth 24 may also be stored packed in 24 bits.
bool takesXrgbAsIs(xcb_connection_t* connection, std::uint8_t depth, const xcb_visualtype_t& visual)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32) ||
        visual.red_mask != 0xff0000u || visual.green_mask != 0xff00u || visual.blue_mask != 0xffu)
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    return false;
}

// Leftmost and one past the rightmost pixel where two rows differ; left == right when equal.
void changedSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int& left, int& right)
{
    // Whole pixels are compared as 32-bit words, so both rows must start on a 4-byte boundary.
    const auto* pa = reinterpret_cast<const std::uint32_t*>(a);
    const auto* pb = reinterpret_cast<const std::uint32_t*>(b);
    int l = 0;
    while (l < width && pa[l] == pb[l])
        ++l;
    // Stopping at l makes equal rows end with both at width. With width 5 and pixels 1 and 3
    // different, the span is [1, 4).
    int r = width;
    while (r > l && pa[r - 1] == pb[r - 1])
        --r;
    left = l;
    right = r;
}

} // namespace

X11FrameUpload::X11FrameUpload(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth)
    : connection_(connection), window_(window), depth_(depth)
{}

std::unique_ptr<X11FrameUpload> X11FrameUpload::open(xcb_connection_t* connection, xcb_window_t window,
                                                     std::uint8_t depth, const xcb_visualtype_t& visual,
                                                     bool allowSharedMemory)
{
    if (connection == nullptr || window == 0 || !takesXrgbAsIs(connection, depth, visual))
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<X11FrameUpload> upload(new X11FrameUpload(connection, window, depth));
    upload->gc_ = xcb_generate_id(connection);
    xcb_create_gc(connection, upload->gc_, window, 0, nullptr);
    // The reply belongs to xcb's cache for the connection and must not be freed.
    const xcb_query_extension_reply_t* shm =
        allowSharedMemory ? xcb_get_extension_data(connection, &xcb_shm_id) : nullptr;
    upload->shmAllowed_ = shm != nullptr && shm->present;
    // Extension event codes are assigned by the server, so the number is worked out here. It stays
    // 0 without the extension, and handleEvent() then claims nothing.
    if (upload->shmAllowed_)
        upload->completionEvent_ = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    return upload;
}

X11FrameUpload::~X11FrameUpload()
{
    // This still sends requests, so the object must be destroyed before its connection is closed.
    detachSegment();
    if (gc_ != 0 && !xcb_connection_has_error(connection_))
        xcb_free_gc(connection_, gc_);
}

void X11FrameUpload::attachSegment(std::size_t bytes)
{
    // A private segment, removed at once: it lives until both we and the server let go of it, so
    // a crash leaves nothing behind.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        shmAllowed_ = false;
        return;
    }
    void* memory = shmat(id, nullptr, 0);
    // This comes after our own shmat because a segment nobody has attached would be destroyed at
    // once. The server attaches by id afterwards, which Linux allows while the segment is still
    // mapped.
    shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmAllowed_ = false;
        return;
    }
    segmentId_ = xcb_generate_id(connection_);
    // A server on another machine accepts the extension but cannot reach our memory: the checked
    // attach fails and the frames go through the socket from then on.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, segmentId_, static_cast<std::uint32_t>(id), 0));
    if (error != nullptr) {
        std::free(error);
        shmdt(memory);
        segmentId_ = 0;
        shmAllowed_ = false;
        return;
    }
    // Set last: a non-null segment_ means that both sides are attached, and lastFrame(),
    // sendBand() and detachSegment() decide by it.
    segment_ = static_cast<std::uint8_t*>(memory);
}

void X11FrameUpload::detachSegment()
{
    if (segment_ == nullptr)
        return;
    if (!xcb_connection_has_error(connection_)) {
        xcb_shm_detach(connection_, segmentId_);
        xcb_flush(connection_);
    }
    shmdt(segment_);
    segment_ = nullptr;
    segmentId_ = 0;
    pending_ = false;
}

bool X11FrameUpload::reshape(int width, int height)
{
    if (width == width_ && height == height_ && (segment_ != nullptr || !copy_.empty()))
        return true;
    detachSegment();
    copy_.clear();
    copy_.shrink_to_fit();
    // The casts come first because the product can exceed an int: 32767 x 32767 pixels need
    // 4,294,705,156 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel;
    if (shmAllowed_)
        attachSegment(bytes);
    // Tested after the attempt instead of as an else, since attachSegment() may fail and leave
    // segment_ null.
    if (segment_ == nullptr)
        copy_.assign(bytes, 0);
    width_ = width;
    height_ = height;
    bands_.reserve(static_cast<std::size_t>(height));
    // The new buffer does not hold what the window shows, so comparing with it would miss changes.
    whole_ = true;
    return true;
}

void X11FrameUpload::findBands(const std::uint8_t* pixels, int stride, int top, int bottom)
{
    bands_.clear();
    std::uint8_t* last = lastFrame();
    const int rowBytes = width_ * bytesPerPixel;
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* kept = last + static_cast<std::ptrdiff_t>(y) * rowBytes;
        int left = 0;
        int right = width_;
        if (!whole_) {
            // Equal rows are the common case for a small change and are skipped before the slower
            // search for the span.
            if (std::memcmp(row, kept, static_cast<std::size_t>(rowBytes)) == 0)
                continue;
            changedSpan(row, kept, width_, left, right);
        }
        std::memcpy(kept + left * bytesPerPixel, row + left * bytesPerPixel,
                    static_cast<std::size_t>(right - left) * bytesPerPixel);
        // With row 10 changed the band ends at 11. Row 18 still joins it (18 - 11 = 7), while row
        // 19 starts a new band (19 - 11 = 8).
        if (!bands_.empty() && y - bands_.back().bottom < bandJoinRows) {
            Band& band = bands_.back();
            // Rows between the two were unchanged: the kept frame already holds them.
            band.bottom = y + 1;
            // The joined band spans the columns of both parts. Unchanged pixels inside it are sent
            // again from the kept frame, which is already correct there.
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        } else {
            bands_.push_back({y, y + 1, left, right});
        }
    }
}

void X11FrameUpload::sendBand(const Band& band, bool last)
{
    const int width = band.right - band.left;
    const int height = band.bottom - band.top;
    if (segment_ != nullptr) {
        pixels_ += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        // The server reads the segment after we return: the last request asks for word that it is
        // done, and the next frame waits for it, so the server never reads a half-written frame.
        xcb_shm_put_image(
            connection_, window_, gc_, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_),
            static_cast<std::uint16_t>(band.left), static_cast<std::uint16_t>(band.top),
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), static_cast<std::int16_t>(band.left),
            static_cast<std::int16_t>(band.top), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, segmentId_, 0);
        // The server handles requests in order, so the completion of the last band covers the
        // earlier ones too.
        pending_ = last;
        return;
    }
    // Through the socket: whole rows of the band, as many per request as the server takes.
    const int rowBytes = width_ * bytesPerPixel;
    // The limit is counted in 4-byte units, and 64 bytes are held back from the pixels. A limit of
    // 65535 units gives 262140 bytes; at 800 pixels a row takes 3200, so 81 rows fit. The minimum
    // of 1 keeps the loop moving.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(connection_) * 4u;
    const int rowsPerRequest = std::max(1, static_cast<int>((maxBytes - 64u) / static_cast<std::uint32_t>(rowBytes)));
    pixels_ += static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height);
    for (int top = band.top; top < band.bottom; top += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, band.bottom - top);
        // PutImage has no row stride, so a narrower band would need repacking; full rows go
        // straight from the copy.
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, depth_,
                      static_cast<std::uint32_t>(rows * rowBytes),
                      copy_.data() + static_cast<std::ptrdiff_t>(top) * rowBytes);
    }
}

bool X11FrameUpload::upload(const std::uint8_t* pixels, int width, int height, int stride, int changedTop,
                            int changedBottom)
{
    if (pending_ || pixels == nullptr || width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff ||
        stride < width * bytesPerPixel || xcb_connection_has_error(connection_))
        return false;
    if (!reshape(width, height))
        return false;
    const bool whole = whole_;
    findBands(pixels, stride, whole ? 0 : std::clamp(changedTop, 0, height_),
              whole ? height_ : std::clamp(changedBottom, 0, height_));
    // Cleared only after findBands(), which reads it to decide whether to compare.
    whole_ = false;
    ++frames_;
    // An unchanged frame counts as sent but makes no request, so pending_ stays false and no
    // completion is waited for.
    if (bands_.empty())
        return true;
    for (std::size_t i = 0; i < bands_.size(); ++i)
        sendBand(bands_[i], i + 1 == bands_.size());
    xcb_flush(connection_);
    return true;
}

bool X11FrameUpload::handleEvent(const xcb_generic_event_t* event)
{
    if (completionEvent_ == 0 || (event->response_type & 0x7f) != completionEvent_)
        return false;
    const auto* completion = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
    // A completion for a segment that has since been replaced is consumed but does not release the
    // current one.
    if (completion->shmseg == segmentId_)
        pending_ = false;
    return true;
}

} // namespace olventra::platform
