#pragma once
// Plays one of its clips, chosen at random, once on every activation (on top of anything the
// source plays), so a pooled object sounds each time it is reused.
#include <memory>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/Registry.h"

namespace hr {

class AudioSource;

class RandomSound : public Component {
public:
    std::vector<std::shared_ptr<AudioClip>> sounds; // at least one

    void onCreate() override;
    void onEnable() override;

    static void reflect(TypeBuilder<RandomSound>& t) { t.field("sounds", &RandomSound::sounds); }

private:
    Ref<AudioSource> audioSource;
    bool reported_ = false;
};

} // namespace hr
