// The CLIPBOARD reader against a real X server: a second connection in the test owns the
// selection and answers (or refuses, or never answers) as other programs do.
#include "platform/x11/x11_clipboard.h"

#include "xvfb_server.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace olventra::platform {
namespace {

// Creates the atom if the server does not know the name yet (the 0 argument), and waits for the
// reply. Atoms belong to the server, not to a connection, so both programs in these tests get the
// same number for the same name. A failed reply gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = XCB_ATOM_NONE;
    if (reply != nullptr)
        result = reply->atom;
    std::free(reply);
    return result;
}

// One X client with a window of its own, on the display that the environment names. Copying is
// disabled because the destructor closes the connection.
struct Connection {
    Connection()
    {
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        if (xcb_connection_has_error(connection) != 0)
            throw std::runtime_error("no X connection");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        // The window is never mapped. It is needed because a selection is owned by a window and
        // its content is handed over as a property on the requestor's window.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(connection);
    }
    ~Connection() { xcb_disconnect(connection); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* connection;
    xcb_window_t window;
};

// Another program holding the clipboard: it offers its text in the formats of `formats` and
// refuses every other; a silent owner keeps the requests without answering.
struct Owner : Connection {
    // The bytes to hand out for each target atom; a target not in the map is refused.
    std::map<xcb_atom_t, std::string> formats;
    bool silent = false;
    // Each request received, in order of arrival and whether answered or not. Tests count them and
    // can answer one later by hand.
    std::vector<xcb_selection_request_event_t> requests;

    void own(xcb_atom_t selection)
    {
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
        // A round trip: the server has taken the ownership before the other connection asks.
        std::free(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    }

    // Handles what has arrived and returns without blocking, so one thread can play both programs.
    void serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by another client; masking it leaves the event type.
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                // Copied, because the event is freed below while the record in `requests` is kept.
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                requests.push_back(request);
                if (!silent)
                    answer(request);
            }
            std::free(event);
        }
    }

    // Follows the selection protocol: the text goes into the property the requestor named, then a
    // notify event tells it to look. The property has to be written first, as the requestor may
    // read it as soon as the event arrives. A notify whose property is XCB_ATOM_NONE means
    // refusal.
    void answer(const xcb_selection_request_event_t& request)
    {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_ATOM_NONE;
        if (const auto found = formats.find(request.target); found != formats.end()) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target,
                                8, static_cast<std::uint32_t>(found->second.size()), found->second.data());
            notify.property = request.property;
        }
        // xcb_send_event reads 32 bytes, more than the notify structure holds, so it is copied
        // into a zeroed buffer of that size.
        char event[32]{};
        std::memcpy(event, &notify, sizeof notify);
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(connection);
    }
};

class X11ClipboardTest : public ::testing::Test
{
protected:
    // One server for the whole suite, started before the first fixture opens its two connections.
    static void SetUpTestSuite() { server = std::make_unique<testing::XvfbServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    // `ours` is declared before `clipboardAtom`, so the connection is open when the atom is asked
    // for.
    X11ClipboardTest() : clipboardAtom(atom(ours.connection, "CLIPBOARD")) {}

    // Both programs' event loops, until the request finishes or `ms` pass; true when it finished.
    bool exchange(X11Clipboard& clipboard, int ms = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            owner.serve();
            while (xcb_generic_event_t* event = xcb_poll_for_event(ours.connection)) {
                // True means the request has ended, with text or without. The event is freed in
                // both cases before the loop is left.
                const bool finished = clipboard.handleEvent(event);
                std::free(event);
                if (finished)
                    return true;
            }
            // Sleeps until one of the connections has input. The 20 ms limit keeps the deadline
            // checked and covers events that xcb has already queued while reading a reply, for
            // which the socket would not wake.
            pollfd fds[2]{{xcb_get_file_descriptor(ours.connection), POLLIN, 0},
                          {xcb_get_file_descriptor(owner.connection), POLLIN, 0}};
            ::poll(fds, 2, 20);
        }
        return false;
    }

    // Runs one request from start to finish and returns its text, or nullopt when there is none.
    // The times are plain numbers handed in: started at 1000, the request would be long overdue at
    // 5000 if it were still pending.
    std::optional<std::u16string> paste()
    {
        X11Clipboard clipboard(ours.connection, ours.window);
        clipboard.request(XCB_CURRENT_TIME, 1000);
        EXPECT_TRUE(clipboard.pending());
        EXPECT_TRUE(exchange(clipboard)) << "no answer";
        EXPECT_FALSE(clipboard.pending());
        EXPECT_FALSE(clipboard.expired(5000)) << "a finished request never expires";
        return clipboard.answer();
    }

    // The length of what is left in our window's answer property.
    std::uint32_t leftOnOurWindow()
    {
        // Reads without deleting (the 0 argument), so the check does not change what it measures.
        // Up to 64 units of four bytes are fetched and the rest is added from bytes_after; a
        // property that does not exist gives 0.
        const xcb_atom_t property = atom(ours.connection, "OLVENTRA_CLIPBOARD");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            ours.connection,
            xcb_get_property(ours.connection, 0, ours.window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        const std::uint32_t length = reply != nullptr ? reply->value_len + reply->bytes_after : 0;
        std::free(reply);
        return length;
    }

    static inline std::unique_ptr<testing::XvfbServer> server;
    Connection ours;
    Owner owner;
    xcb_atom_t clipboardAtom;
};

TEST_F(X11ClipboardTest, Utf8TextFromTheOwner)
{
    // A two-byte and a four-byte character: C3 A9 is U+00E9, and F0 9F 8E B8 is U+1F3B8, which
    // becomes a surrogate pair in UTF-16.
    owner.formats[atom(owner.connection, "UTF8_STRING")] = "Vox \xC3\xA9 \xF0\x9F\x8E\xB8";
    owner.own(clipboardAtom);
    EXPECT_EQ(paste(), std::optional<std::u16string>(u"Vox \u00E9 \U0001F3B8"));
    EXPECT_EQ(owner.requests.size(), 1u);
    EXPECT_EQ(leftOnOurWindow(), 0u) << "the property is deleted after reading";
}

TEST_F(X11ClipboardTest, Latin1WhenTheOwnerRefusesUtf8)
{
    // STRING is Latin-1 by convention, so the single byte E9 is U+00E9. Since the owner lacks
    // UTF8_STRING, the reader must ask twice, in the order checked below.
    owner.formats[XCB_ATOM_STRING] = "Caf\xE9";
    owner.own(clipboardAtom);
    EXPECT_EQ(paste(), std::optional<std::u16string>(u"Caf\u00E9"));
    ASSERT_EQ(owner.requests.size(), 2u);
    EXPECT_EQ(owner.requests[0].target, atom(owner.connection, "UTF8_STRING"));
    EXPECT_EQ(owner.requests[1].target, XCB_ATOM_STRING);
}

TEST_F(X11ClipboardTest, NothingToPaste)
{
    // No owner at all: the server itself refuses both formats.
    xcb_set_selection_owner(owner.connection, XCB_NONE, clipboardAtom, XCB_CURRENT_TIME);
    // The reply shows that the server has processed the change before the paste asks.
    std::free(xcb_get_selection_owner_reply(owner.connection, xcb_get_selection_owner(owner.connection, clipboardAtom),
                                            nullptr));
    EXPECT_EQ(paste(), std::nullopt);

    // An owner with neither text format.
    owner.formats[atom(owner.connection, "image/png")] = "png";
    owner.own(clipboardAtom);
    EXPECT_EQ(paste(), std::nullopt);
}

TEST_F(X11ClipboardTest, InvalidUtf8IsNoText)
{
    // C3 opens a two-byte character that the text never completes. Here the text itself is broken,
    // so all of it is rejected, unlike a character split by the reader's own limit.
    owner.formats[atom(owner.connection, "UTF8_STRING")] = "Vox \xC3";
    owner.own(clipboardAtom);
    EXPECT_EQ(paste(), std::nullopt);
}

TEST_F(X11ClipboardTest, LongTextIsFetchedOnlyInPart)
{
    // The first 1024 bytes are read: a character cut there is dropped, a whole one kept.
    const struct {
        // The count of one-byte letters ahead of the two-byte ones. With 1023, byte 1024 is a lone
        // C3 and is dropped; with 1022, bytes 1023 and 1024 form a whole character and stay.
        std::size_t plain;
        std::u16string expected;
    } cases[] = {
        {1023, std::u16string(1023, u'a')},
        {1022, std::u16string(1022, u'a') + u"\u00E9"},
    };
    const xcb_atom_t utf8 = atom(owner.connection, "UTF8_STRING");
    for (const auto& c : cases) {
        std::string text(c.plain, 'a');
        // Adds 4000 bytes, so both texts run far past the limit.
        for (int i = 0; i < 2000; ++i)
            text += "\xC3\xA9";
        owner.formats[utf8] = text;
        owner.own(clipboardAtom);
        EXPECT_EQ(paste(), std::optional<std::u16string>(c.expected)) << c.plain;
    }
}

TEST_F(X11ClipboardTest, SilentOwnerExpiresAndItsLateAnswerIsIgnored)
{
    owner.formats[atom(owner.connection, "UTF8_STRING")] = "Late";
    owner.silent = true;
    owner.own(clipboardAtom);
    // A request ends unanswered by giving up after about a second, or by the dialog closing.
    for (const bool cancelled : {false, true}) {
        owner.requests.clear();
        X11Clipboard clipboard(ours.connection, ours.window);
        // Started at 1000, the request is still pending at 1999 and expires at 2000, so the limit
        // is 1000 ms inclusive. The clock is passed in, and the test need not wait that long.
        clipboard.request(XCB_CURRENT_TIME, 1000);
        // These 300 ms let the owner receive and record the request that it leaves unanswered.
        EXPECT_FALSE(exchange(clipboard, 300));
        EXPECT_FALSE(clipboard.expired(1999));
        EXPECT_TRUE(clipboard.pending());
        if (cancelled) {
            clipboard.cancel();
            EXPECT_FALSE(clipboard.expired(2000)) << "nothing left to expire";
        } else {
            EXPECT_TRUE(clipboard.expired(2000));
            EXPECT_FALSE(clipboard.expired(3000)) << "reported once";
        }
        EXPECT_FALSE(clipboard.pending());
        EXPECT_EQ(clipboard.answer(), std::nullopt);

        // A single request: giving up on UTF8_STRING does not lead to a try with STRING.
        ASSERT_EQ(owner.requests.size(), 1u);
        // Answers the recorded request after the reader has given up. The text lands on our window
        // all the same, so the reader has to remove it without reporting an end.
        owner.answer(owner.requests[0]);
        EXPECT_FALSE(exchange(clipboard, 300)) << "a late answer finishes nothing";
        EXPECT_EQ(clipboard.answer(), std::nullopt);
        EXPECT_EQ(leftOnOurWindow(), 0u) << "and leaves nothing behind";
    }
}

} // namespace
} // namespace olventra::platform
