/*
 * Switches the resolution of one X output through RandR, or finds out whether that could be done.
 * Both public calls run Change, which opens its own display connection, picks an output, looks up
 * a mode of the wanted size and stops before altering anything when apply is false. Expected
 * obstacles come back as a status with a message. The connection is declared before the resources
 * read through it, so it is closed after they are freed.
 */
#include "platform/system/DisplayMode.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <fmt/format.h>

// Named before Xlib's headers, which define "Status" as a macro.
namespace korvane::platform::display_mode {
using Outcome = DisplayMode::Outcome;
using ModeStatus = DisplayMode::Status;
}  // namespace korvane::platform::display_mode

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace korvane::platform {

namespace {

using display_mode::ModeStatus;
using display_mode::Outcome;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputFree {
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};

// A failed request of the server is a refusal to report, not the end of the program (Xlib's
// default handler exits).
int g_lastError = 0;
// Xlib calls this while it handles a reply or a sync, so g_lastError is meaningful only after
// XSync. Xlib ignores the return value.
int KeepError(Display*, XErrorEvent* event) {
    g_lastError = event->error_code;
    return 0;
}

Outcome Change(int width, int height, bool apply) {
    const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
    const char* name = std::getenv("DISPLAY");
    if ((qtPlatform != nullptr && std::string_view(qtPlatform) == "offscreen") || name == nullptr || *name == '\0')
        return {ModeStatus::NoDisplayServer, "no display server lets the suite set the display mode here"};
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display) return {ModeStatus::NoDisplayServer, fmt::format("the X display {} cannot be opened", name)};
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The minor number counts only for major version 1: 1.1 is turned away, while 1.2 and 2.0
    // pass.
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase) ||
        !XRRQueryVersion(display.get(), &major, &minor) || major < 1 || (major == 1 && minor < 2))
        return {ModeStatus::NoModeControl, "the X server does not let programs set its display modes (no RandR 1.2)"};
    const Window root = DefaultRootWindow(display.get());
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources) return {ModeStatus::NoModeControl, "the X server does not list its display modes"};

    RROutput chosen = XRRGetOutputPrimary(display.get(), root);
    std::unique_ptr<XRROutputInfo, OutputFree> output;
    if (chosen != 0) output.reset(XRRGetOutputInfo(display.get(), resources.get(), chosen));
    // A usable primary output makes the condition false at once, and the loop body never runs.
    // Otherwise this stops at the first output that is connected and driven by a CRTC. chosen
    // moves along with output because the later request needs the id that matches it.
    for (int i = 0; (!output || output->connection != RR_Connected || output->crtc == 0) && i < resources->noutput; ++i) {
        chosen = resources->outputs[i];
        output.reset(XRRGetOutputInfo(display.get(), resources.get(), chosen));
    }
    // The loop may also end by running out of outputs, with the last unusable one still held, so
    // the same test is needed again.
    if (!output || output->connection != RR_Connected || output->crtc == 0)
        return {ModeStatus::NoModeControl, "the X server shows no connected output"};
    std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(XRRGetCrtcInfo(display.get(), resources.get(), output->crtc));
    if (!crtc) return {ModeStatus::NoModeControl, "the X server does not describe its output"};
    if (static_cast<int>(crtc->width) == width && static_cast<int>(crtc->height) == height)
        return {ModeStatus::AlreadyThere, {}};

    RRMode mode = 0;
    // An output lists only mode ids, and their sizes are in the screen resources, hence the join
    // of the two lists. Among modes of equal size, such as different refresh rates, the first in
    // the output's own order wins. The break leaves the inner loop; the test for mode 0 ends the
    // outer one.
    for (int i = 0; mode == 0 && i < output->nmode; ++i)
        for (int m = 0; m < resources->nmode; ++m)
            if (resources->modes[m].id == output->modes[i] && static_cast<int>(resources->modes[m].width) == width &&
                static_cast<int>(resources->modes[m].height) == height) {
                mode = resources->modes[m].id;
                break;
            }
    if (mode == 0)
        return {ModeStatus::NoSuchMode, fmt::format("the display offers no {} x {} mode", width, height)};
    // For a probe, Changed means that a suitable mode exists and differs from the current size; no
    // request to alter the display has been sent.
    if (!apply) return {ModeStatus::Changed, {}};

    g_lastError = 0;
    // The handler is process-wide, so the previous one is put back before the function returns.
    XErrorHandler previous = XSetErrorHandler(KeepError);
    RROutput outputs[] = {chosen};
    // Position and rotation are passed back as they were read, so the output keeps its place on
    // the screen.
    const int set = XRRSetCrtcConfig(display.get(), resources.get(), output->crtc, CurrentTime, crtc->x, crtc->y,
                                        mode, crtc->rotation, outputs, 1);
    // Errors arrive asynchronously; this waits until the server has dealt with the requests, so
    // that any error is recorded before it is tested. False leaves queued events in place.
    XSync(display.get(), False);
    // The screen follows the output when the output shows the whole screen.
    if (set == RRSetConfigSuccess && g_lastError == 0 && resources->noutput >= 1) {
        const int widthMm = DisplayWidthMM(display.get(), DefaultScreen(display.get()));
        const int heightMm = DisplayHeightMM(display.get(), DefaultScreen(display.get()));
        const int screenWidth = DisplayWidth(display.get(), DefaultScreen(display.get()));
        const int screenHeight = DisplayHeight(display.get(), DefaultScreen(display.get()));
        // crtc was read before the switch and still holds the old size, which is what must match
        // the old screen. The millimetres are scaled to keep the pixel density: 508 mm at 1920
        // pixels becomes 508 * 1280 / 1920 = 338 mm at 1280, rounded down.
        if (crtc->x == 0 && crtc->y == 0 && static_cast<int>(crtc->width) == screenWidth &&
            static_cast<int>(crtc->height) == screenHeight && screenWidth > 0 && screenHeight > 0)
            XRRSetScreenSize(display.get(), root, width, height, widthMm * width / screenWidth,
                             heightMm * height / screenHeight);
        XSync(display.get(), False);
    }
    XSetErrorHandler(previous);
    // Both are checked because a refusal can come as the call's own result or as an X error caught
    // by KeepError, including one from resizing the screen.
    if (set != RRSetConfigSuccess || g_lastError != 0)
        return {ModeStatus::Refused, fmt::format("the X server refused the {} x {} mode", width, height)};
    return {ModeStatus::Changed, {}};
}

}  // namespace

DisplayMode::Outcome DisplayMode::probe(int width, int height) { return Change(width, height, false); }

DisplayMode::Outcome DisplayMode::set(int width, int height) { return Change(width, height, true); }

}  // namespace korvane::platform
