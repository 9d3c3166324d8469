// A game controller as SDL's virtual joystick (no device needed): its left stick is the tilt when
// it has no accelerometer, a button pressed while a keys row waits becomes that action's, and the
// rows then name the controller's buttons by SDL's names.
#ifdef HR_HAS_DESKTOP
#include <SDL.h>
#include <gtest/gtest.h>

#include "desktop/DesktopAds.h"
#include "desktop/InputMapper.h"
#include "desktop/TiltSources.h"
#include "frontend/GameSettings.h"
#include "frontend/PlayerSettings.h"
#include "platform/RectTransform.h"
#include "platform/Text.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

// Each test gets its own attached and opened pad. SetUp stops at its first failed assertion, yet
// TearDown still runs, so device and stick start at values that mean there is nothing to release.
struct VirtualPad : ::testing::Test {
    int device = -1;
    SDL_Joystick* stick = nullptr;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Declaring the full controller set of axes and buttons lets the tests use SDL's
        // controller constants as the joystick's own axis and button indices.
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        device = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(device, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr);
        ASSERT_TRUE(SDL_IsGameController(device));
    }
    void TearDown() override {
        // The joystick is closed before its device is detached, and the subsystem goes last,
        // balancing the init in SetUp.
        if (stick) SDL_JoystickClose(stick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void leftStick(float x) {
        // The cast truncates: 0.5 gives 16383 of 32767, a hair under a half, which is why the test
        // compares with a tolerance. The new position is only seen once the update below has run.
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(x * 32767.0f));
        SDL_GameControllerUpdate();
    }
};

TEST_F(VirtualPad, ItsLeftStickIsTheTiltWhenSteeringByTilt) {
    TiltSources sources(false);
    // 9 is outside a stick's range of -1 to 1, so a value left unwritten is easy to tell from one
    // that was read.
    glm::vec3 raw(9.0f);
    leftStick(0.5f);
    EXPECT_EQ(sources.read(true, {100, 100}, {1280, 720}, raw), TiltSource::Stick) << "before the mouse";
    EXPECT_NEAR(raw.x, 0.5f, 1e-3f);
    leftStick(0.1f); // inside the dead zone
    sources.read(true, {100, 100}, {1280, 720}, raw);
    EXPECT_FLOAT_EQ(raw.x, 0.0f);
    // The read above left x at 0, so the marker is set again to show that a read with tilt off
    // leaves raw alone.
    raw = glm::vec3(9.0f);
    EXPECT_EQ(sources.read(false, {100, 100}, {1280, 720}, raw), TiltSource::None) << "buttons steer";
    EXPECT_FLOAT_EQ(raw.x, 9.0f);
}

TEST_F(VirtualPad, AButtonPressedWhileARowWaitsBecomesItsActionsAndIsNamedOnTheRow) {
    test::TestWorld w;
    DesktopAds ads{AdPacing::off()};
    w.engine->newScene("MainMenu");
    auto& panelObject = w.scene().createObject("Canvas");
    auto& settings = w.scene().createObject("SettingsPanel", &panelObject.transform());
    auto* panel = settings.addComponent<GameSettings>();
    auto& page = w.scene().createObject("KeysPage", &settings.transform());
    auto& row = w.scene().createObject("JumpRow", &page.transform());
    auto* label = w.scene().createObject("Label", &row.transform()).addComponent<Text>();
    InputMapper mapper(*w.engine, ads, Bindings::defaults());
    UiLayout layout;
    w.frames(1); // the panel's creation hook runs
    mapper.update(1.0f / 60.0f, layout);
    EXPECT_EQ(label->text, "JUMP: SPACE  | A");

    // The row's text changes only at the next mapper update, not in this call.
    panel->Rebind("Jump");
    mapper.update(1.0f / 60.0f, layout);
    EXPECT_EQ(label->text, "JUMP: PRESS A KEY OR BUTTON");
    SDL_Event e{};
    // The event is built by hand and given straight to the mapper. The virtual button itself stays
    // up, so this step tests the binding alone.
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_X;
    mapper.handle(e, {1280, 720}, layout);
    // The fallback of -1 is no button's number, so a binding that was never stored fails here.
    EXPECT_EQ(w.prefs.getInt(storedPadName("Jump"), -1), int(SDL_CONTROLLER_BUTTON_X));
    mapper.update(1.0f / 60.0f, layout);
    // Only the controller's half of the row changes; the key stays SPACE.
    EXPECT_EQ(label->text, "JUMP: SPACE  | X");

    // Held on the controller, X jumps now.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_X, 1);
    // No event is handed over this time: the press reaches the mapper through the controller's
    // state, refreshed here before the update reads it.
    SDL_GameControllerUpdate();
    mapper.update(1.0f / 60.0f, layout);
    EXPECT_TRUE(w.input().getButton("Jump"));
}

} // namespace
} // namespace hr::desktop
#endif
