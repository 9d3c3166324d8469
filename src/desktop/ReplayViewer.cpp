/*
 * Plays a recorded race in a session of its own while another race waits. The static instance
 * fields are saved before that session is created and put back after it is destroyed. In between,
 * start checks the replay and begins the driver, and each advance turns real time into recorded
 * frames, then places the camera if a view other than the chase is chosen.
 */
#include "desktop/ReplayViewer.h"

#include <algorithm>

#include "frontend/RewardManager.h"
#include "frontend/SounManager.h"
#include "frontend/TotalCurrency.h"
#include "locomotion/CameraFollow.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "platform/AppServices.h"
#include "platform/AppState.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/CoinManager.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"
#include "race/ReplayKeeper.h"
#include "race/TrackPath.h"
#include "race/timer.h"
#include "rivals/MyEnemy.h"
#include "session/GameSession.h"
#include "session/ReplayDriver.h"

namespace hr::desktop {

// The game's components find each other through static instance fields; the replay's scene takes
// them over while it runs. They are given back to the waiting race's components afterwards.
struct ReplayViewer::Statics {
    // The initializers copy the statics at the moment a Statics is constructed, so when it is made
    // decides whose components are remembered.
    Ref<GameManager> gameManager = GameManager::inst;
    Ref<GamePlaySounds> sounds = GamePlaySounds::instance;
    Ref<HealthManager> health = HealthManager::instance;
    Ref<EnemySpwaner> spawner = EnemySpwaner::inst;
    Ref<MyEnemy> enemy = MyEnemy::instance;
    Ref<PlayerCamera> camera = PlayerCamera::instance;
    Ref<CoinManager> coins = CoinManager::inst;
    Ref<timer> clock = timer::instance;
    Ref<ReplayKeeper> keeper = ReplayKeeper::instance;
    // The results panel's 2X COINS pays through these once the replay is over.
    Ref<RewardManager> rewards = RewardManager::Instance;
    Ref<TotalCurrency> wallet = TotalCurrency::Static;
    Ref<SounManager> music = SounManager::instance;
    Ref<CameraFollow> follow = CameraFollow::instance;
    AppState app = AppState::process(); // a second engine starting resets it
    void restore() const {
        GameManager::inst = gameManager;
        GamePlaySounds::instance = sounds;
        HealthManager::instance = health;
        EnemySpwaner::inst = spawner;
        MyEnemy::instance = enemy;
        PlayerCamera::instance = camera;
        CoinManager::inst = coins;
        timer::instance = clock;
        ReplayKeeper::instance = keeper;
        RewardManager::Instance = rewards;
        TotalCurrency::Static = wallet;
        SounManager::instance = music;
        CameraFollow::instance = follow;
        AppState::process() = app;
    }
};

namespace {

// A session that keeps nothing: no store file, no replays, no ghost, scripted ads that never show.
Options viewerOptions(const Options& game) {
    // Only the content setting is carried over from the game; ads are set here and the rest keeps
    // its defaults.
    Options o;
    o.content = game.content;
    o.ads = "absent";
    return o;
}

} // namespace

// saved_ is filled in the initializer list, before the body creates the session whose components
// take the statics over.
ReplayViewer::ReplayViewer(const Options& options, Replay replay)
    : replay_(std::move(replay)), saved_(std::make_unique<Statics>()) {
    session_ = std::make_unique<GameSession>(viewerOptions(options), false);
}

// The driver was built on the session's engine and prefs, so it goes first. Restoring comes last,
// so nothing the session does to the statics while being destroyed outlasts it.
ReplayViewer::~ReplayViewer() {
    driver_.reset();
    session_.reset();
    saved_->restore();
}

Engine& ReplayViewer::engine() {
    return session_->engine();
}

// A failure in the check or in the driver ends up in error and marks the viewer finished, which
// turns later advance calls into no-ops.
bool ReplayViewer::start(std::string& error) {
    try {
        replay_.checkPlayable("this race's replay", AppServices::version(), engine().contentHash());
        driver_ = std::make_unique<ReplayDriver>(engine(), session_->prefs(), replay_, "this race's replay");
        driver_->begin();
    } catch (const std::exception& e) {
        error = e.what();
        finished_ = true;
        return false;
    }
    return true;
}

// Time is kept as a debt in clock ticks. With 250 owed and recorded frames of 100 each, two frames
// run, 50 stays owed and the third frame waits in pending_ for a later call.
void ReplayViewer::advance(double realSeconds) {
    if (finished_ || paused) return;
    owedTicks_ += realSeconds * double(speed) * double(Clock::kTicksPerSecond);
    // At most a few recorded frames a shown frame: a slow machine plays slower rather than stalling.
    for (int n = 0; n < 8 && !finished_; ++n) {
        try {
            // Negative means no frame is waiting. A length already taken from the driver but not
            // yet due is kept between calls, so it is not asked for twice.
            if (pending_ < 0) {
                std::optional<int64_t> next = driver_->next();
                if (!next) {
                    finished_ = true;
                    break;
                }
                pending_ = *next;
            }
        } catch (const ReplayError&) {
            // A replay error stops playback just as reaching the end does; other exceptions pass
            // to the caller.
            finished_ = true;
            break;
        }
        if (owedTicks_ < double(pending_)) break;
        // The engine steps by the recorded length, not by real time, so speed changes how soon
        // frames run and not how long they are.
        engine().frame(pending_);
        owedTicks_ -= double(pending_);
        pending_ = -1;
    }
    // Caps the debt at a quarter of a second, so a long stall isn't followed by a burst of
    // catching up.
    owedTicks_ = std::min(owedTicks_, double(Clock::kTicksPerSecond) * 0.25);
    placeCamera();
}

// Called after the frames have run, so its position replaces the one they left on the camera. The
// chase view is left alone, as is the camera when something needed for the shot is absent.
void ReplayViewer::placeCamera() {
    if (view == View::Chase || !engine().hasScene()) return;
    Scene& scene = engine().scene();
    Camera* cam = Camera::main(scene);
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    if (!cam || !horse) return;
    glm::vec3 target = horse->transform().position() + glm::vec3(0.0f, 1.2f, 0.0f);
    glm::vec3 eye;
    if (view == View::Side) {
        // Seven units to the horse's right and, with the target's own 1.2, 2.2 above its position.
        eye = target + horse->transform().right() * 7.0f + glm::vec3(0.0f, 1.0f, 0.0f);
    } else {
        TrackPath* track = scene.findComponent<TrackPath>();
        if (!track) return;
        // The track's direction at the finish is taken from a point one unit before it. If it runs
        // along +Z, across is +X, so the eye stands 12 units to that side and 3.5 up, turning to
        // follow the horse.
        glm::vec3 line = track->pointAt(track->finishDistance);
        glm::vec3 before = track->pointAt(track->finishDistance - 1.0f);
        glm::vec3 across = glm::normalize(glm::cross(glm::vec3(0, 1, 0), line - before));
        eye = line + across * 12.0f + glm::vec3(0.0f, 3.5f, 0.0f);
    }
    cam->transform().setPosition(eye);
    cam->transform().lookAt(target);
}

} // namespace hr::desktop
