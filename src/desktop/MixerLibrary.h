#pragma once
// SDL2_mixer, opened when the sound starts instead of at process start: linked in, it and the
// decoders, synthesizer and sound servers it depends on are some forty libraries the loader maps
// and relocates before main runs, while the splash needs none of them.
#include <SDL_mixer.h>

#include <string>

namespace hr::desktop {

struct MixerLibrary {
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_Pause) Pause = nullptr;
    decltype(&Mix_Resume) Resume = nullptr;
    decltype(&Mix_PauseMusic) PauseMusic = nullptr;
    decltype(&Mix_ResumeMusic) ResumeMusic = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_SetPanning) SetPanning = nullptr;

    // Every function or none: false, with `error` naming the library or the missing function.
    bool load(std::string& error);
    bool loaded() const { return OpenAudio != nullptr; }
};

} // namespace hr::desktop
