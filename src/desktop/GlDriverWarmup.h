#pragma once
// Loads the system's GL driver on a thread of its own while SDL starts. Opening the window's GL
// context is the longest part of start-up on a software renderer: the driver and LLVM are some
// twenty libraries the loader maps and relocates, then set up once per process. Asked for its GLX
// extensions on a display connection of its own, the driver does all of that here; the window's
// context then finds it loaded and only sets up its own screen.
#include <thread>

namespace hr::desktop {

class GlDriverWarmup {
public:
    GlDriverWarmup() = default;
    GlDriverWarmup(const GlDriverWarmup&) = delete;
    GlDriverWarmup& operator=(const GlDriverWarmup&) = delete;
    ~GlDriverWarmup();
    // Starts the thread; on X11 only (DISPLAY set and SDL not sent elsewhere), else does nothing.
    void start();
    // Waits for the thread (it is done by the time SDL's window has its context).
    void join();
    // Joins, then closes the thread's display connection. Until then it holds the driver loaded,
    // so call it once the window's context is made.
    void release();
    // A display connection was opened and the driver asked: the thread did its work.
    bool warmed() const { return display_ != nullptr; }

private:
    void run();

    std::thread thread_;
    void* display_ = nullptr;
    int (*closeDisplay_)(void*) = nullptr; // XCloseDisplay
};

} // namespace hr::desktop
