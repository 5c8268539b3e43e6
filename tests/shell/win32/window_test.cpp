// The window layer of the Windows backend with real windows (under Wine: X windows managed by the
// display's window manager). Every operation is checked by what the window then is and by the
// events it reported; sizes and positions are physical pixels. What every backend's windows do
// is in the window contract (window_contract_test.cpp); these are the Win32 layer's own matters.

#include "shell/core/resize_border.h"
#include "shell/win32/dpi.h"
#include "shell/win32/icon.h"
#include "shell/win32/window.h"
#include "tests/shell/win32/message_pump.h"
#include "tests/support/result_matchers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace shell::win32 {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

using namespace std::chrono_literals;

// The window manager answers some requests asynchronously; every wait is bounded.
constexpr auto patience = 5s;

bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = patience) {
    return testing::pump_messages_until(condition, limit);
}

// Lets the window manager's answers to earlier requests arrive.
void settle() {
    pump_until([] { return false; }, 300ms);
}

double system_scale() {
    return ::GetDpiForSystem() / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
}

std::uint32_t physical(double logical) {
    return static_cast<std::uint32_t>(std::lround(logical * system_scale()));
}

class Win32WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { use_per_monitor_dpi_awareness(); }

    void SetUp() override {
        if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        }
    }

    WindowDescription description() const {
        WindowDescription made;
        made.label = "main";
        made.title = "Fenêtre – ünïcode";
        made.inner_size = {640, 400};
        made.min_inner_size = LogicalSize{320, 200};
        made.decorated = false;
        return made;
    }

    void open(const WindowDescription& made) {
        WindowCallbacks callbacks;
        callbacks.on_event = [this](const WindowEvent& event) { events.push_back(event); };
        auto created = Window::create(made, std::move(callbacks));
        ASSERT_THAT(created, IsOk());
        this->window = std::move(*created);
    }

    void open() { open(description()); }

    void show() {
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(pump_until([&] { return ::IsWindowVisible(window->handle()) != FALSE; }));
        settle();
    }

    template <typename Event>
    std::vector<Event> events_of() const {
        std::vector<Event> found;
        for (const auto& event : events) {
            if (const auto* wanted = std::get_if<Event>(&event)) {
                found.push_back(*wanted);
            }
        }
        return found;
    }

    std::vector<WindowEvent> events;
    std::unique_ptr<Window> window;
};

TEST_F(Win32WindowTest, TheProcessIsPerMonitorDpiAware) {
    EXPECT_EQ(use_per_monitor_dpi_awareness(), DPI_AWARENESS_PER_MONITOR_AWARE);
    EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

// The pixels of an icon as 8-bit R, G, B, A, rows top to bottom.
std::vector<std::uint8_t> icon_pixels(HICON icon, int& size) {
    ICONINFO info{};
    if (::GetIconInfo(icon, &info) == FALSE) {
        return {};
    }
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    size = bitmap.bmWidth;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) *
                                     static_cast<std::size_t>(bitmap.bmHeight) * 4);
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(),
                &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]); // B G R A to R G B A
    }
    return pixels;
}

TEST(WindowIcon, IsScaledFromThePictureWithEveryChannelInPlace) {
    // 2 × 2: red, green / blue, half-transparent white.
    const std::vector<std::uint8_t> picture = {0xFF, 0, 0,    0xFF, 0,    0xFF, 0,    0xFF,
                                               0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    const HICON icon = make_icon(picture, 2, 2, 32);
    ASSERT_NE(icon, nullptr);
    int size = 0;
    const auto pixels = icon_pixels(icon, size);
    ::DestroyIcon(icon);
    ASSERT_EQ(size, 32);
    struct Case {
        const char* quarter;
        int x;
        int y;
        std::array<std::uint8_t, 4> rgba;
    };
    const Case cases[] = {
        {"top left", 3, 5, {0xFF, 0, 0, 0xFF}},
        {"top right", 30, 0, {0, 0xFF, 0, 0xFF}},
        {"bottom left", 0, 31, {0, 0, 0xFF, 0xFF}},
        {"bottom right", 20, 20, {0xFF, 0xFF, 0xFF, 0x80}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.quarter);
        const std::size_t at =
            (static_cast<std::size_t>(test.y) * 32 + static_cast<std::size_t>(test.x)) * 4;
        EXPECT_EQ((std::array<std::uint8_t, 4>{pixels[at], pixels[at + 1], pixels[at + 2],
                                               pixels[at + 3]}),
                  test.rgba);
    }
    // A 3 × 3 picture shrunk to 1 × 1 is the average of its nine pixels, weighted by alpha: the
    // colour of the transparent pixels does not count.
    std::vector<std::uint8_t> mixed;
    for (int i = 0; i < 9; ++i) {
        if (i < 3) {
            mixed.insert(mixed.end(), {0, 0, 0, 0}); // transparent black
        } else {
            mixed.insert(mixed.end(), {0x60, 0x90, 0x30, 0xFF});
        }
    }
    const HICON small = make_icon(mixed, 3, 3, 1);
    ASSERT_NE(small, nullptr);
    const auto one = icon_pixels(small, size);
    ::DestroyIcon(small);
    EXPECT_EQ(one, (std::vector<std::uint8_t>{0x60, 0x90, 0x30, 0xAA}));
    // A picture that does not hold its pixels gives no icon.
    EXPECT_EQ(make_icon(picture, 3, 2, 32), nullptr);
    EXPECT_EQ(make_icon(picture, 2, 2, 0), nullptr);
}

TEST_F(Win32WindowTest, LogicalSizesAreScaledByTheDisplaysScale) {
    // window_scale_wine_test.py runs this suite again with the system at 144 dots an inch (150 %)
    // and says so here.
    wchar_t expected[16] = {};
    if (::GetEnvironmentVariableW(L"TARNWICK_EXPECTED_DPI", expected, 16) > 0) {
        ASSERT_EQ(::GetDpiForSystem(), static_cast<UINT>(std::wcstoul(expected, nullptr, 10)));
    }
    WindowDescription made = description();
    made.inner_size = {1440, 900};
    made.min_inner_size = LogicalSize{900, 600};
    open(made);
    EXPECT_EQ(window->scale_factor(), system_scale());
    EXPECT_EQ(window->inner_size(), (PhysicalSize{physical(1440), physical(900)}));
    if (::GetDpiForSystem() == 144) {
        EXPECT_EQ(window->inner_size(), (PhysicalSize{2160, 1350}));
    }
    // The minimum size is logical too.
    ASSERT_TRUE(window->set_inner_size({1, 1}));
    EXPECT_EQ(window->inner_size(), (PhysicalSize{physical(900), physical(600)}));
}

TEST_F(Win32WindowTest, IsCreatedHiddenFramelessWithItsTitleAndSizeInPhysicalPixels) {
    open();

    EXPECT_EQ(window->is_visible(), false);
    EXPECT_EQ(window->is_decorated(), false);
    EXPECT_EQ(window->is_maximized(), false);
    EXPECT_EQ(window->is_minimized(), false);
    EXPECT_EQ(window->is_fullscreen(), false);
    EXPECT_EQ(window->scale_factor(), system_scale());
    EXPECT_EQ(window->inner_size(), (PhysicalSize{physical(640), physical(400)}));

    wchar_t title[64] = {};
    ::GetWindowTextW(window->handle(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Fenêtre – ünïcode");

    show();
    EXPECT_EQ(window->is_visible(), true);
    // No frame: the client area is the whole window.
    RECT outer{};
    RECT client{};
    ::GetWindowRect(window->handle(), &outer);
    ::GetClientRect(window->handle(), &client);
    EXPECT_EQ(outer.right - outer.left, client.right);
    EXPECT_EQ(outer.bottom - outer.top, client.bottom);
    // Showing changes nothing by itself, but the window manager may change the window as it maps
    // it (on a loaded machine an older configure answer can arrive after the map). What may be
    // reported is exactly that: each resize is a real change from the size reported before it,
    // and the last one is the size the client area has now. A resize reported on the backend's
    // own, with the size the window already had, fails here.
    const PhysicalSize now{static_cast<std::uint32_t>(client.right),
                           static_cast<std::uint32_t>(client.bottom)};
    PhysicalSize before{physical(640), physical(400)};
    for (const auto& resized : events_of<window_event::Resized>()) {
        EXPECT_NE(resized.size, before) << "reported a resize to " << resized.size.width << "x"
                                        << resized.size.height << ", the size it already had";
        before = resized.size;
    }
    EXPECT_EQ(before, now) << "the last reported size is " << before.width << "x" << before.height
                           << "; the client area is " << now.width << "x" << now.height;
}

TEST_F(Win32WindowTest, TheUsersResizingIsHeldToTheMinimumSizeAndMaximisingIsLeftToTheSystem) {
    // The user's resizing is held by the system, which asks the window for its limits (the
    // shell's own resizes are held in the window contract, window_contract_test.cpp). It asks with
    // the maximised size and place filled in for the primary monitor and fits them to the
    // window's own monitor afterwards, enlarging a size that covers the primary monitor by what
    // the window's monitor is larger: an answer of the window's own work area would be enlarged
    // once more there. So the window answers only its minimum; its client area settles what it
    // fills when maximised (WM_NCCALCSIZE, below).
    open();
    show();
    const LONG screen_width = ::GetSystemMetrics(SM_CXSCREEN);
    const LONG screen_height = ::GetSystemMetrics(SM_CYSCREEN);
    MINMAXINFO limits{};
    limits.ptMaxSize = {screen_width + 16, screen_height + 16};
    limits.ptMaxPosition = {-8, -8};
    limits.ptMaxTrackSize = {screen_width * 2, screen_height * 2};
    ::SendMessageW(window->handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, static_cast<LONG>(physical(320)));
    EXPECT_EQ(limits.ptMinTrackSize.y, static_cast<LONG>(physical(200)));
    EXPECT_EQ(limits.ptMaxSize.x, screen_width + 16);
    EXPECT_EQ(limits.ptMaxSize.y, screen_height + 16);
    EXPECT_EQ(limits.ptMaxPosition.x, -8);
    EXPECT_EQ(limits.ptMaxPosition.y, -8);
    EXPECT_EQ(limits.ptMaxTrackSize.x, screen_width * 2);
    EXPECT_EQ(limits.ptMaxTrackSize.y, screen_height * 2);
}

TEST_F(Win32WindowTest, AWindowMovedToAMonitorOfAnotherScaleTakesThePlaceTheSystemSuggests) {
    // When the window reaches a monitor of another scale, the system sends the new dots an inch
    // and the place and size that keep the window's logical size there. Wine gives every
    // monitor one scale and never sends it, so the test sends what the system would: the scale
    // doubled, and the window twice as large at the same corner.
    open();
    show();
    ASSERT_TRUE(window->set_outer_position({120, 90}));
    ASSERT_TRUE(pump_until([&] { return window->outer_position() == PhysicalPosition{120, 90}; }));
    const auto size = *window->inner_size();
    events.clear();
    const UINT doubled = ::GetDpiForSystem() * 2;
    RECT suggested{120, 90, 120 + static_cast<LONG>(size.width) * 2,
                   90 + static_cast<LONG>(size.height) * 2};
    ::SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(doubled, doubled),
                   reinterpret_cast<LPARAM>(&suggested));
    const PhysicalSize twice{size.width * 2, size.height * 2};
    EXPECT_TRUE(pump_until([&] {
        return window->inner_size() == twice &&
               window->outer_position() == PhysicalPosition{120, 90};
    })) << window->inner_size()->width
        << "×" << window->inner_size()->height;
    // The new scale first, so that whoever hears of the resize knows why; then the new size.
    ASSERT_FALSE(events.empty());
    const auto* scale = std::get_if<window_event::ScaleFactorChanged>(&events.front());
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->scale_factor, doubled / static_cast<double>(USER_DEFAULT_SCREEN_DPI));
    const auto resized = events_of<window_event::Resized>();
    ASSERT_FALSE(resized.empty());
    EXPECT_EQ(resized.back().size, twice);
    EXPECT_TRUE(events_of<window_event::Moved>().empty());
}

TEST_F(Win32WindowTest, AHiddenWindowMaximisedShowsMaximised) {
    open();
    ASSERT_TRUE(window->maximize());
    EXPECT_EQ(events_of<window_event::MaximizedChanged>().size(), 1u);
    EXPECT_EQ(window->is_maximized(), true);
    EXPECT_EQ(window->is_visible(), false);
    show();
    EXPECT_NE(::IsZoomed(window->handle()), FALSE);
    EXPECT_EQ(window->is_maximized(), true);
    // Still one report: showing it maximised changed nothing the shell had not heard.
    EXPECT_EQ(events_of<window_event::MaximizedChanged>().size(), 1u);
}

TEST_F(Win32WindowTest, TheEdgesOfAFramelessWindowResizeIt) {
    open();
    show();
    RECT outer{};
    ::GetWindowRect(window->handle(), &outer);
    const LONG mid_x = (outer.left + outer.right) / 2;
    const LONG mid_y = (outer.top + outer.bottom) / 2;
    const auto hit = [&](LONG x, LONG y) {
        return ::SendMessageW(window->handle(), WM_NCHITTEST, 0, MAKELPARAM(x, y));
    };
    struct Case {
        const char* where;
        LONG x;
        LONG y;
        LRESULT expected;
    };
    const Case cases[] = {
        {"top edge", mid_x, outer.top, HTTOP},
        {"bottom edge", mid_x, outer.bottom - 1, HTBOTTOM},
        {"left edge", outer.left, mid_y, HTLEFT},
        {"right edge", outer.right - 1, mid_y, HTRIGHT},
        {"top-left corner", outer.left + 1, outer.top, HTTOPLEFT},
        {"bottom-right corner", outer.right - 1, outer.bottom - 1, HTBOTTOMRIGHT},
        {"middle", mid_x, mid_y, HTCLIENT},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.where);
        EXPECT_EQ(hit(test.x, test.y), test.expected);
    }
    // The content leaves the band free, so that a press on it reaches the window.
    const RECT content = window->content_bounds();
    EXPECT_GT(content.left, 0);
    EXPECT_GT(content.top, 0);
    // A maximised window has no edges to drag.
    ASSERT_TRUE(window->maximize());
    ASSERT_TRUE(pump_until([&] { return ::IsZoomed(window->handle()) != FALSE; }));
    ::GetWindowRect(window->handle(), &outer);
    EXPECT_EQ(hit(outer.left, outer.top), HTCLIENT);
    EXPECT_EQ(window->content_bounds().left, 0);
}

// Stands in for the web view: records what the window tells it.
struct RecordedContent {
    std::vector<RECT> places;
    int focused = 0;
    // Whether the native window still existed when the content was released.
    std::optional<bool> released_with_window;
};

class FakeContent final : public WindowContent {
public:
    FakeContent(RecordedContent& record, HWND window) : m_record(record), m_window(window) {}
    ~FakeContent() override { m_record.released_with_window = ::IsWindow(m_window) != FALSE; }
    void place(const RECT& bounds) override { m_record.places.push_back(bounds); }
    void focus() override { ++m_record.focused; }

private:
    RecordedContent& m_record;
    HWND m_window;
};

// Left, top, right and bottom, comparable and printable.
std::array<LONG, 4> edges(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

TEST_F(Win32WindowTest, TheContentIsPlacedInsideTheResizeBandFocusedAndReleasedFirst) {
    open();
    RecordedContent record;
    window->set_content(std::make_unique<FakeContent>(record, window->handle()));
    const int band = static_cast<int>(physical(resize_border_width));
    ASSERT_EQ(record.places.size(), 1u);
    EXPECT_EQ(edges(record.places.back()),
              (std::array<LONG, 4>{band, band, static_cast<LONG>(physical(640)) - band,
                                   static_cast<LONG>(physical(400)) - band}));
    show();
    ASSERT_TRUE(window->set_inner_size({700, 500}));
    ASSERT_TRUE(pump_until([&] {
        return edges(record.places.back()) ==
               std::array<LONG, 4>{band, band, 700 - band, 500 - band};
    }));
    // Maximised, the window has no band: the content fills it.
    ASSERT_TRUE(window->maximize());
    ASSERT_TRUE(pump_until([&] { return record.places.back().left == 0; }));
    RECT client{};
    ::GetClientRect(window->handle(), &client);
    EXPECT_EQ(edges(record.places.back()), edges(client));

    ASSERT_TRUE(window->set_focus());
    EXPECT_TRUE(pump_until([&] { return record.focused > 0; }));

    ASSERT_TRUE(window->destroy());
    EXPECT_EQ(record.released_with_window, true);
}

// The work area of the monitor a window is on (screen coordinates).
RECT work_area_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// The client area of a window in screen coordinates.
RECT client_on_screen(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

TEST_F(Win32WindowTest, AMaximisedWindowFillsTheWorkAreaOfItsMonitorExactly) {
    // window_work_area_wine_test.py runs this again with the display's work area shrunk, as
    // taskbars along two edges would, and says here what it became.
    wchar_t given[64] = {};
    open();
    show();
    const RECT work = work_area_of(window->handle());
    if (::GetEnvironmentVariableW(L"TARNWICK_EXPECTED_WORK_AREA", given, 64) > 0) {
        RECT expected{};
        ASSERT_EQ(std::swscanf(given, L"%ld,%ld,%ld,%ld", &expected.left, &expected.top,
                               &expected.right, &expected.bottom),
                  4);
        ASSERT_EQ(edges(work), edges(expected)) << "the system has not taken the work area";
    }
    // Away from the work area's corner, so that maximising moves it, and at its minimum size,
    // which restoring gives back exactly.
    const PhysicalPosition normal_place{work.left + 120, work.top + 90};
    const PhysicalSize smallest{physical(320), physical(200)};
    ASSERT_TRUE(window->set_outer_position(normal_place));
    ASSERT_TRUE(window->set_inner_size(smallest));
    ASSERT_TRUE(pump_until([&] {
        return window->outer_position() == normal_place && window->inner_size() == smallest;
    }));
    RecordedContent record;
    window->set_content(std::make_unique<FakeContent>(record, window->handle()));
    events.clear();

    ASSERT_TRUE(window->maximize());
    EXPECT_TRUE(pump_until([&] {
        return ::IsZoomed(window->handle()) != FALSE &&
               edges(client_on_screen(window->handle())) == edges(work);
    })) << "the client area is "
        << ::testing::PrintToString(edges(client_on_screen(window->handle()))) << ", the work area "
        << ::testing::PrintToString(edges(work));
    // What the window shows is where the shell hears it is, and what it was told.
    const PhysicalPosition corner{work.left, work.top};
    const PhysicalSize size{static_cast<std::uint32_t>(work.right - work.left),
                            static_cast<std::uint32_t>(work.bottom - work.top)};
    EXPECT_EQ(window->outer_position(), corner);
    EXPECT_EQ(window->inner_size(), size);
    const auto moved = events_of<window_event::Moved>();
    const auto resized = events_of<window_event::Resized>();
    ASSERT_FALSE(moved.empty());
    ASSERT_FALSE(resized.empty());
    EXPECT_EQ(moved.back().position, corner);
    EXPECT_EQ(resized.back().size, size);
    EXPECT_EQ(edges(record.places.back()),
              (std::array<LONG, 4>{0, 0, work.right - work.left, work.bottom - work.top}));

    ASSERT_TRUE(window->unmaximize());
    EXPECT_TRUE(pump_until([&] {
        return ::IsZoomed(window->handle()) == FALSE && window->outer_position() == normal_place &&
               window->inner_size() == smallest;
    })) << "restored to "
        << window->inner_size()->width << "x" << window->inner_size()->height;
}

TEST_F(Win32WindowTest, MaximisedTheClientAreaIsTheWorkAreaWhateverTheSystemProposes) {
    open();
    show();
    const HWND handle = window->handle();
    // What the system asks before it gives the window a new place: the client area for the
    // window rectangle proposed.
    const auto client_for = [handle](const RECT& proposed) {
        NCCALCSIZE_PARAMS sizes{};
        WINDOWPOS position{};
        sizes.rgrc[0] = proposed;
        sizes.rgrc[1] = proposed;
        sizes.rgrc[2] = proposed;
        sizes.lppos = &position;
        ::SendMessageW(handle, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&sizes));
        return sizes.rgrc[0];
    };
    const RECT somewhere{100, 80, 900, 680};
    EXPECT_EQ(edges(client_for(somewhere)), edges(somewhere)) << "without a frame the client "
                                                                 "area is the whole window";

    ASSERT_TRUE(window->maximize());
    ASSERT_TRUE(pump_until([&] { return ::IsZoomed(handle) != FALSE; }));
    const RECT work = work_area_of(handle);
    const LONG width = work.right - work.left;
    const LONG height = work.bottom - work.top;
    struct Case {
        const char* proposal;
        RECT proposed;
    };
    const Case cases[] = {
        {"the work area with the frame the system keeps around a maximised window",
         {work.left - 8, work.top - 8, work.right + 8, work.bottom + 8}},
        {"enlarged as on a monitor larger than the primary one",
         {work.left, work.top, work.left + width * 4 / 3, work.top + height * 4 / 3}},
        {"the work area itself", work},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.proposal);
        EXPECT_EQ(edges(client_for(test.proposed)), edges(work));
    }

    // Full screen, the window covers its whole monitor even when it was maximised before.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &info);
    ASSERT_TRUE(window->set_fullscreen(true));
    EXPECT_TRUE(
        pump_until([&] { return edges(client_on_screen(handle)) == edges(info.rcMonitor); }));
    EXPECT_EQ(edges(client_for(info.rcMonitor)), edges(info.rcMonitor));
    ASSERT_TRUE(window->set_fullscreen(false));
    EXPECT_TRUE(pump_until([&] {
        return ::IsZoomed(handle) != FALSE && edges(client_on_screen(handle)) == edges(work);
    }));
}

TEST_F(Win32WindowTest, ThePageLeavingFullScreenEndsOnlyTheFullScreenThePageMade) {
    enum class By { Page, Shell };
    struct Step {
        By by;
        bool fullscreen;
        bool then; // whether the window is full screen after it
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the page's own", {{By::Page, true, true}, {By::Page, false, false}}},
        {"the shell's first",
         {{By::Shell, true, true}, {By::Page, true, true}, {By::Page, false, true}}},
        {"the shell asks for it too",
         {{By::Page, true, true}, {By::Shell, true, true}, {By::Page, false, true}}},
        {"the shell ends it",
         {{By::Page, true, true}, {By::Shell, false, false}, {By::Page, false, false}}},
        {"nothing to leave", {{By::Page, false, false}}},
    };
    open();
    show();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(window->set_fullscreen(false));
        settle();
        RECT windowed{};
        ::GetWindowRect(window->handle(), &windowed);
        events.clear();
        bool fullscreen = false;
        std::vector<bool> reported;
        for (const auto& step : test.steps) {
            ASSERT_TRUE(step.by == By::Page ? window->set_page_fullscreen(step.fullscreen)
                                            : window->set_fullscreen(step.fullscreen));
            settle();
            EXPECT_EQ(window->is_fullscreen(), step.then);
            if (step.then != fullscreen) {
                reported.push_back(step.then);
                fullscreen = step.then;
            }
        }
        std::vector<bool> heard;
        for (const auto& event : events_of<window_event::FullscreenChanged>()) {
            heard.push_back(event.fullscreen);
        }
        EXPECT_EQ(heard, reported);
        if (!fullscreen) {
            RECT now{};
            ::GetWindowRect(window->handle(), &now);
            EXPECT_EQ(edges(now), edges(windowed)) << "back where it was";
        }
    }
}

TEST(MaximizedClientArea, IsTheWorkAreaLessAPixelAlongEachAutoHideBar) {
    // A monitor of 2560 × 1440 left of the primary one; a window maximised on it. An auto-hide
    // taskbar reserves no work area, and a window that covers the whole monitor counts as full
    // screen, which keeps the taskbar hidden for good: the pixel left free lets the pointer
    // reach the edge and reveal it.
    const RECT monitor{-2560, 0, 0, 1440};
    const RECT framed{-2568, -8, 8, 1448};
    const RECT taskbar_below{-2560, 0, 0, 1392};
    struct Case {
        const char* what;
        RECT proposed;
        RECT work;
        AutoHideEdges auto_hide;
        RECT expected;
    };
    const Case cases[] = {
        {"a taskbar along the bottom, and the frame the system keeps around the window",
         {-2568, -8, 8, 1400},
         taskbar_below,
         {},
         taskbar_below},
        {"the size enlarged as on a monitor larger than the primary one",
         {-2560, 0, -2560 + 3200, 1800},
         taskbar_below,
         {},
         taskbar_below},
        {"no taskbar", framed, monitor, {}, monitor},
        {"an auto-hide taskbar along the bottom",
         framed,
         monitor,
         {.bottom = true},
         {-2560, 0, 0, 1439}},
        {"auto-hide bars along the left and the top",
         framed,
         monitor,
         {.left = true, .top = true},
         {-2559, 1, 0, 1440}},
        {"auto-hide bars along all four edges",
         framed,
         monitor,
         {.left = true, .top = true, .right = true, .bottom = true},
         {-2559, 1, -1, 1439}},
        {"an auto-hide bar along the right edge, where a docked bar already keeps the work area "
         "short of it",
         framed,
         {-2560, 0, -80, 1440},
         {.right = true},
         {-2560, 0, -80, 1440}},
        {"a window the program sized inside the work area while maximised",
         {-2000, 100, -1000, 900},
         monitor,
         {.bottom = true},
         {-2000, 100, -1000, 900}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(edges(maximized_client_area(test.proposed, monitor, test.work, test.auto_hide)),
                  edges(test.expected));
    }
}

// The system that calls the window procedure is no C++: a handler that throws does not unwind
// into it, and the message gets the system's own handling (a closed window goes).
TEST_F(Win32WindowTest, AnEventHandlerThatThrowsDoesNotUnwindIntoTheSystem) {
    std::vector<WindowEvent> seen;
    WindowCallbacks callbacks;
    callbacks.on_event = [&](const WindowEvent& event) {
        seen.push_back(event);
        if (std::holds_alternative<window_event::CloseRequested>(event)) {
            throw std::runtime_error("the handler failed");
        }
    };
    auto created = Window::create(description(), std::move(callbacks));
    ASSERT_THAT(created, IsOk());
    ::SendMessageW((*created)->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ((*created)->handle(), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<window_event::CloseRequested>(seen[0]));
    EXPECT_TRUE(std::holds_alternative<window_event::Destroyed>(seen[1]));
}

TEST_F(Win32WindowTest, SizesNoWindowCanHaveAreRefusedBeforeAnyWindowExists) {
    struct Case {
        LogicalSize size;
        std::string message;
    };
    const Case cases[] = {
        {{0, 400}, "invalid window size: the width 0 is not a size a window can have"},
        {{640, -3}, "invalid window size: the height -3 is not a size a window can have"},
        {{640, std::numeric_limits<double>::infinity()},
         "invalid window size: the height inf is not a size a window can have"},
        {{1e9, 400}, "invalid window size: the width 1e+09 is not a size a window can have"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        WindowDescription made = description();
        made.inner_size = test.size;
        const auto created = Window::create(made, {});
        ASSERT_FALSE(created);
        EXPECT_THAT(created, ErrorIs(test.message));
    }
    open();
    const auto refused = window->set_inner_size({0, 10});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused, ErrorIs("invalid window size: 0 × 10 is not a size a window can have"));
}

} // namespace
} // namespace shell::win32
