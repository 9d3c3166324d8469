#pragma once
// Brackets the engine's calls into the physics and navigation libraries, so a benchmark can set
// a whole frame against the time spent inside them on the very same bodies and agents. The
// engine itself never reads a clock.
namespace hr {

enum class LibraryCall {
    Step,  // Bullet's world step, DetourCrowd's update
    Query, // casts and contact tests in Bullet, point and path queries in Detour
};

class LibraryProbe {
public:
    virtual ~LibraryProbe() = default;
    virtual void enter(LibraryCall call) = 0;
    virtual void leave() = 0;
};

// Calls enter on construction and leave on destruction when a probe is installed.
class LibraryProbeScope {
public:
    LibraryProbeScope(LibraryProbe* p, LibraryCall call) : probe_(p) {
        if (probe_) probe_->enter(call);
    }
    ~LibraryProbeScope() {
        if (probe_) probe_->leave();
    }
    LibraryProbeScope(const LibraryProbeScope&) = delete;
    LibraryProbeScope& operator=(const LibraryProbeScope&) = delete;

private:
    LibraryProbe* probe_;
};

} // namespace hr
