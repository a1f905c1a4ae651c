// Frames reach a real window whole, through shared memory or the socket, and only the parts that
// changed travel again; an expose or a new size sends everything.
#include "editor/xvfb_server.h"
#include "platform/x11/x11_frame_upload.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using olventra::platform::X11FrameUpload;

// A picture in memory with one 32-bit value per pixel and no gap between rows, so the stride of a
// 320 pixel row is 1280 bytes.
struct Frame {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    Frame(int w, int h, std::uint32_t colour) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), colour) {}
    // The rectangle must lie inside the frame, as nothing is clipped.
    void fill(int x, int y, int w, int h, std::uint32_t colour)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                pixels[static_cast<std::size_t>(row * width + column)] = colour;
    }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels.data()); }
    int stride() const { return width * 4; }
};

// Runs each test twice: the parameter true allows shared memory, false forces the socket.
class FrameUpload : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        // Without a background the server does not paint the window itself, so a background fill
        // cannot be mistaken for an uploaded frame.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE};
        xcb_create_window(connection, screen->root_depth, window, screen->root, 0, 0, 320, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        // The screen names its root visual by id alone; the full description that open() takes is
        // found by searching the visuals of all depths.
        const xcb_visualtype_t* visual = nullptr;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual)
                    visual = v.data;
        ASSERT_NE(visual, nullptr);
        upload = X11FrameUpload::open(connection, window, screen->root_depth, *visual, GetParam());
        ASSERT_NE(upload, nullptr);
    }

    void TearDown() override
    {
        // Released while the connection it was opened on is still up.
        upload.reset();
        if (connection != nullptr)
            xcb_disconnect(connection);
    }

    // Sends the frame, waiting (bounded) for a shared-memory upload before it to finish.
    void send(const Frame& frame, int changedTop = 0, int changedBottom = 0x7fff)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // An upload through shared memory ends with an event, so events are passed to handleEvent
        // until the uploader is free. After five seconds the loop gives up, and the assertion
        // below reports a frame that is still refused.
        while (upload->busy() && std::chrono::steady_clock::now() < end) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                upload->handleEvent(event);
                std::free(event);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(
            upload->upload(frame.bytes(), frame.width, frame.height, frame.stride(), changedTop, changedBottom));
    }

    // The window's pixels as the server holds them now.
    std::vector<std::uint32_t> shown(int width, int height)
    {
        // The server handles one connection's requests in order, so this image includes the
        // uploads sent before it.
        auto* image = xcb_get_image_reply(connection,
                                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                        static_cast<std::uint16_t>(width),
                                                        static_cast<std::uint16_t>(height), ~0u),
                                          nullptr);
        // Stays zero when the image is absent or too short, so the comparison with a coloured
        // frame fails instead of reading past the data.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0);
        if (image != nullptr && xcb_get_image_data_length(image) >= width * height * 4)
            std::memcpy(pixels.data(), xcb_get_image_data(image), pixels.size() * 4);
        std::free(image);
        // The top byte carries no colour and its content is not compared; colours() masks the
        // expected pixels the same way.
        for (std::uint32_t& p : pixels)
            p &= 0xffffff;
        return pixels;
    }

    static std::vector<std::uint32_t> colours(const Frame& frame)
    {
        std::vector<std::uint32_t> pixels = frame.pixels;
        for (std::uint32_t& p : pixels)
            p &= 0xffffff;
        return pixels;
    }

    // A member, so each test has its own server, started before SetUp connects and stopped after
    // TearDown has disconnected.
    olventra::testing::XvfbServer server;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    std::unique_ptr<X11FrameUpload> upload;
};

TEST_P(FrameUpload, SharedMemoryIsUsedWhereAllowed)
{
    send(Frame(32, 32, 0xff000000));
    EXPECT_EQ(upload->transport(),
              GetParam() ? X11FrameUpload::Transport::sharedMemory : X11FrameUpload::Transport::socket);
}

TEST_P(FrameUpload, WindowShowsEveryFrameWholeWhileOnlyChangesTravel)
{
    Frame frame(320, 200, 0xff203040);
    frame.fill(10, 10, 50, 20, 0xffff0000);
    send(frame);
    EXPECT_EQ(shown(320, 200), colours(frame));
    // The first frame has nothing to be compared with and goes whole: 64000 pixels.
    EXPECT_EQ(upload->pixelsSent(), 320u * 200u);

    // A small change: the window shows the new frame, and only that part travelled (whole rows
    // through the socket).
    frame.fill(100, 150, 30, 10, 0xff00ff00);
    send(frame);
    EXPECT_EQ(shown(320, 200), colours(frame));
    // Shared memory sends just the rectangle, 30 x 10 = 300 pixels; the socket sends its ten rows
    // at full width, 3200 pixels.
    EXPECT_EQ(upload->pixelsSent(), 320u * 200u + (GetParam() ? 30u * 10u : 320u * 10u));

    // The same frame again sends nothing.
    send(frame);
    EXPECT_EQ(upload->pixelsSent(), 320u * 200u + (GetParam() ? 30u * 10u : 320u * 10u));
    // A frame without changes is accepted and counted even though no pixels travel.
    EXPECT_EQ(upload->framesSent(), 3u);

    // Two changes far apart travel as two parts, not as everything between them.
    const std::uint64_t before = upload->pixelsSent();
    // Opposite corners, so a single rectangle around both would be the whole window. As two parts
    // they cost 2 x 8 = 16 pixels through shared memory, or two pairs of full rows, 1280 pixels,
    // through the socket.
    frame.fill(0, 0, 4, 2, 0xff0000ff);
    frame.fill(316, 198, 4, 2, 0xff0000ff);
    send(frame);
    EXPECT_EQ(shown(320, 200), colours(frame));
    EXPECT_EQ(upload->pixelsSent() - before, GetParam() ? 2u * 4u * 2u : 2u * 320u * 2u);
}

// The painter says which rows it touched: the rest is not compared, and a frame that must go whole
// still goes whole whatever it says.
TEST_P(FrameUpload, ChangedRowsBoundTheComparisonButNeverAWholeFrame)
{
    Frame frame(320, 200, 0xff203040);
    frame.fill(0, 20, 320, 10, 0xff808080); // a change outside the rows named below
    // Rows 20 to 29 changed but the band named is 100 to 140; the check below would miss them if
    // the band limited a first frame.
    send(frame, 100, 140);
    EXPECT_EQ(shown(320, 200), colours(frame)) << "the first frame goes whole";

    frame.fill(50, 110, 20, 10, 0xffff0000);
    const std::uint64_t before = upload->pixelsSent();
    // The change in rows 110 to 119 lies within the band, so it is found and sent.
    send(frame, 100, 140);
    EXPECT_EQ(shown(320, 200), colours(frame));
    EXPECT_EQ(upload->pixelsSent() - before, GetParam() ? 20u * 10u : 320u * 10u);

    // Rows said to be unchanged are taken at their word...
    Frame lied = frame;
    lied.fill(0, 0, 320, 5, 0xff00ff00);
    // The green rows 0 to 4 are outside the band, so the window must go on showing the earlier
    // frame.
    send(lied, 100, 140);
    EXPECT_EQ(shown(320, 200), colours(frame)) << "rows outside the band were not looked at";

    // ...except when the window lost its content: then everything goes.
    upload->sendAllNext();
    // Same frame and same band as before: sendAllNext() alone makes the difference.
    send(lied, 100, 140);
    EXPECT_EQ(shown(320, 200), colours(lied));
}

TEST_P(FrameUpload, AnExposeOrANewSizeSendsEverything)
{
    Frame frame(320, 200, 0xff102030);
    send(frame);
    // The frame is unchanged, so without this call the second send would add nothing to the count.
    upload->sendAllNext();
    send(frame);
    EXPECT_EQ(upload->pixelsSent(), 2u * 320u * 200u);

    // A new size cannot be compared with the last frame, so all of its 200 x 100 pixels go. The
    // window keeps its own size, and just the part the frame covers is checked.
    Frame smaller(200, 100, 0xff405060);
    send(smaller);
    EXPECT_EQ(upload->pixelsSent(), 2u * 320u * 200u + 200u * 100u);
    EXPECT_EQ(shown(200, 100), colours(smaller));
}

TEST_P(FrameUpload, AFrameWaitsWhileTheServerStillReadsTheLastOne)
{
    Frame frame(320, 200, 0xff000000);
    // Calls upload() directly, because send() would wait until the uploader is free and hide the
    // busy state.
    ASSERT_TRUE(upload->upload(frame.bytes(), frame.width, frame.height, frame.stride()));
    if (!GetParam()) {
        EXPECT_FALSE(upload->busy()) << "the socket copies the frame at once";
        return;
    }
    // The test has not read any events since the upload, so the completion has not been seen yet.
    EXPECT_TRUE(upload->busy());
    frame.fill(0, 0, 10, 10, 0xffffffff);
    // A frame offered while busy is refused, not queued; the caller has to offer it again, as
    // send() does next.
    EXPECT_FALSE(upload->upload(frame.bytes(), frame.width, frame.height, frame.stride()));
    send(frame); // after the completion
    EXPECT_EQ(shown(320, 200), colours(frame));
}

TEST_P(FrameUpload, BadFramesAreRefused)
{
    Frame frame(320, 200, 0xff000000);
    // No pixels, no width, then a stride of 100 where a row needs 320 x 4 = 1280 bytes. Refused
    // frames must leave the frame count at 0.
    EXPECT_FALSE(upload->upload(nullptr, 320, 200, 1280));
    EXPECT_FALSE(upload->upload(frame.bytes(), 0, 200, 1280));
    EXPECT_FALSE(upload->upload(frame.bytes(), 320, 200, 100)); // stride shorter than a row
    EXPECT_EQ(upload->framesSent(), 0u);
}

// The last argument names the two runs by transport, so a failure shows which one it belongs to.
INSTANTIATE_TEST_SUITE_P(Transports, FrameUpload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "Socket"; });

} // namespace
