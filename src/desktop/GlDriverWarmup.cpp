#include "desktop/GlDriverWarmup.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace hr::desktop {

namespace {

using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
using DefaultScreenFn = int (*)(void*);
using QueryExtensionsFn = const char* (*)(void*, int);

template <class F> F symbol(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

} // namespace

GlDriverWarmup::~GlDriverWarmup() {
    release();
}

void GlDriverWarmup::start() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display || !*display || (driver && *driver && std::strcmp(driver, "x11") != 0)) return;
    if (thread_.joinable() || display_) return;
    thread_ = std::thread([this] { run(); });
}

void GlDriverWarmup::run() {
    // Xlib is SDL's, mapped already; the GL library is the one SDL opens for the window. Neither
    // handle is closed: SDL keeps both for the rest of the run anyway.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !gl) return;
    auto openDisplay = symbol<OpenDisplayFn>(x11, "XOpenDisplay");
    auto closeDisplay = symbol<CloseDisplayFn>(x11, "XCloseDisplay");
    auto defaultScreen = symbol<DefaultScreenFn>(x11, "XDefaultScreen");
    auto queryExtensions = symbol<QueryExtensionsFn>(gl, "glXQueryExtensionsString");
    if (!openDisplay || !closeDisplay || !defaultScreen || !queryExtensions) return;
    void* dpy = openDisplay(nullptr);
    if (!dpy) return;
    queryExtensions(dpy, defaultScreen(dpy)); // loads and sets up the driver for this display
    closeDisplay_ = closeDisplay;
    display_ = dpy;
}

void GlDriverWarmup::join() {
    if (thread_.joinable()) thread_.join();
}

void GlDriverWarmup::release() {
    join();
    if (display_) closeDisplay_(display_);
    display_ = nullptr;
}

} // namespace hr::desktop
