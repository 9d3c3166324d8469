#include "desktop/PhoneRun.h"

#include <algorithm>
#include <cmath>

#include "desktop/InputMapper.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"

namespace hr::desktop {

namespace {

constexpr int kShortSide = 390;
constexpr int kLongSide = 845;

// The finger the mouse plays: one touch device, one finger.
constexpr SDL_TouchID kMouseTouch = 1;
constexpr SDL_FingerID kMouseFinger = 0;

} // namespace

glm::ivec2 phoneWindowSize(bool landscape) {
    return landscape ? glm::ivec2(kLongSide, kShortSide) : glm::ivec2(kShortSide, kLongSide);
}

bool mouseAsFinger(const SDL_Event& mouse, glm::vec2 window, SDL_Event& finger) {
    float x = 0, y = 0;
    Uint32 type = 0;
    switch (mouse.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (mouse.button.button != SDL_BUTTON_LEFT || mouse.button.which == SDL_TOUCH_MOUSEID) return false;
        type = mouse.type == SDL_MOUSEBUTTONDOWN ? SDL_FINGERDOWN : SDL_FINGERUP;
        x = float(mouse.button.x);
        y = float(mouse.button.y);
        break;
    case SDL_MOUSEMOTION:
        // Only a held button drags a finger; a phone sees nothing of a hovering mouse.
        if (!(mouse.motion.state & SDL_BUTTON_LMASK) || mouse.motion.which == SDL_TOUCH_MOUSEID) return false;
        type = SDL_FINGERMOTION;
        x = float(mouse.motion.x);
        y = float(mouse.motion.y);
        break;
    default:
        return false;
    }
    finger = SDL_Event{};
    finger.tfinger.type = type;
    finger.tfinger.timestamp = mouse.common.timestamp;
    finger.tfinger.touchId = kMouseTouch;
    finger.tfinger.fingerId = kMouseFinger;
    finger.tfinger.x = std::clamp(x / std::max(window.x, 1.0f), 0.0f, 1.0f);
    finger.tfinger.y = std::clamp(y / std::max(window.y, 1.0f), 0.0f, 1.0f);
    finger.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
    return true;
}

bool backInMenus(Engine& engine) {
    if (!engine.hasScene()) return false;
    SceneObject* canvas = engine.scene().find("Canvas");
    if (!canvas || !canvas->activeInHierarchy()) return false;
    // The panel drawn last is on top; only it answers Back.
    const auto& panels = canvas->transform().children();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        SceneObject& panel = (*it)->sceneObject();
        if (!panel.activeInHierarchy() || !panel.getComponentInChildren<Button>()) continue;
        for (Transform* child : panel.transform().children()) {
            SceneObject& o = child->sceneObject();
            if (o.name() != "BackButton" && o.name() != "CloseButton") continue;
            Button* b = o.getComponent<Button>();
            if (b && o.activeInHierarchy() && b->interactable) return b->click();
        }
        return false;
    }
    return false;
}

Accelerometer::Accelerometer() {
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL && (sensor_ = SDL_SensorOpen(i))) return;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

Accelerometer::~Accelerometer() {
    if (!sensor_) return;
    SDL_SensorClose(sensor_);
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

bool Accelerometer::read(glm::vec3& g) const {
    if (!sensor_) return false;
    float v[3] = {0, 0, 0};
    if (SDL_SensorGetData(sensor_, v, 3) != 0) return false;
    // SDL reports m/s^2 with the screen's axes; the game reads gravity units, -z out of the back.
    g = glm::vec3(v[0], v[1], v[2]) / SDL_STANDARD_GRAVITY;
    return true;
}

bool AppLifecycle::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND: {
        if (background_) return true;
        background_ = true;
        const float scaleBefore = engine_.clock().timeScale();
        mapper_.focusLost(); // lets go of everything held and pauses a race in progress
        pausedRace_ = scaleBefore > 0.0f && engine_.clock().timeScale() == 0.0f;
        if (pauseSound_) pauseSound_(true);
        return true;
    }
    case SDL_APP_DIDENTERFOREGROUND:
        if (!background_) return true;
        background_ = false;
        if (pauseSound_) pauseSound_(false);
        // Only the pause going away made is undone: the resume button, as the player would press it.
        if (pausedRace_) InputMapper::pauseOrResume(engine_, true);
        pausedRace_ = false;
        return true;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
    case SDL_APP_LOWMEMORY:
    case SDL_APP_TERMINATING:
        return true;
    default:
        return false;
    }
}

} // namespace hr::desktop
