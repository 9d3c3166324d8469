#pragma once
// Turns the text label on its object into a smoothed frame-rate counter ("FPS:60"). The average
// runs on real frame time, so it keeps counting while the game is paused.
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

class FPSDisplay : public Component {
public:
    void onStart() override;
    void onFrame() override;

    static void reflect(TypeBuilder<FPSDisplay>&) {}

private:
    float deltaTime = 0.0f; // smoothed frame duration, real seconds
    Ref<Text> fpsText;
};

} // namespace hr
