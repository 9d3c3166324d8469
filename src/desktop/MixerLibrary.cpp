/*
 * Opens SDL2_mixer at run time and fills a table of its entry points. The functions are looked up
 * one by one into a scratch table, which replaces the object's own only once the last is found, so
 * a failed load leaves the object as it was.
 */
#include "desktop/MixerLibrary.h"

#include <dlfcn.h>

namespace hr::desktop {

namespace {

// F is deduced from the field passed in, whose type comes from the mixer's header. error is
// written only on failure.
template <class F> bool bind(void* lib, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (!out) error = std::string("SDL2_mixer has no ") + name;
    return out != nullptr;
}

} // namespace

bool MixerLibrary::load(std::string& error) {
    // Never closed: the mixer's own libraries (glib among them) are not made to be unloaded.
    void* lib = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        // dlerror may return null, which must not be appended to a std::string.
        const char* why = dlerror();
        error = std::string("cannot open SDL2_mixer: ") + (why ? why : "not found");
        return false;
    }
    MixerLibrary m;
    // The chain stops at the first missing function, so error names that one.
    const bool all =
        bind(lib, "Mix_OpenAudio", m.OpenAudio, error) && bind(lib, "Mix_CloseAudio", m.CloseAudio, error) &&
        bind(lib, "Mix_QuerySpec", m.QuerySpec, error) &&
        bind(lib, "Mix_AllocateChannels", m.AllocateChannels, error) &&
        bind(lib, "Mix_QuickLoad_RAW", m.QuickLoad_RAW, error) &&
        bind(lib, "Mix_FreeChunk", m.FreeChunk, error) &&
        bind(lib, "Mix_PlayChannel", m.PlayChannel, error) &&
        bind(lib, "Mix_HaltChannel", m.HaltChannel, error) && bind(lib, "Mix_Playing", m.Playing, error) &&
        bind(lib, "Mix_Pause", m.Pause, error) && bind(lib, "Mix_Resume", m.Resume, error) &&
        bind(lib, "Mix_PauseMusic", m.PauseMusic, error) &&
        bind(lib, "Mix_ResumeMusic", m.ResumeMusic, error) && bind(lib, "Mix_Volume", m.Volume, error) &&
        bind(lib, "Mix_SetPanning", m.SetPanning, error);
    // loaded() looks at OpenAudio alone, so a partly filled table must not be copied out.
    if (!all) return false;
    *this = m;
    return true;
}

} // namespace hr::desktop
