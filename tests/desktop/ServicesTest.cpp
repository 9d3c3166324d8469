// The desktop's services that need no window: key bindings from their file, the advertising card
// (pausing, muting, its 3 s and 5 s rules), the horse's gait, and the text layout of the font.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/DesktopAds.h"
#include "desktop/Font.h"
#include "desktop/HorsePose.h"
#include "desktop/InputBindings.h"
#include "desktop/Textures.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

// Two small predicates stand in for the real name tables, the first for keyboard keys and the
// second for gamepad controls. The tests below rely on "Hyperspace", "Nope" and "z" being absent
// from them.
BindingsCheck knownNames() {
    return {[](const std::string& k) {
                return k == "Left" || k == "A" || k == "Space" || k == "J" || k == "Escape";
            },
            [](const std::string& c) { return c == "a" || c == "b" || c == "leftx-"; }};
}

TEST(KeyBindings, AFileOverridesSomeActionsAndKeepsTheRest) {
    // A list in the file replaces the action's whole default list and keeps the file's order.
    // TurnLeft is not mentioned, so it must come out with its default keys.
    Bindings b = parseBindings(R"({"keyboard": {"Jump": ["J", "Space"]}, "gamepad": {"Jump": ["b"]}})",
                               "kb.json", knownNames());
    EXPECT_EQ(b.keyboard["Jump"], (std::vector<std::string>{"J", "Space"}));
    EXPECT_EQ(b.gamepad["Jump"], (std::vector<std::string>{"b"}));
    EXPECT_EQ(b.keyboard["TurnLeft"], Bindings::defaults().keyboard["TurnLeft"]);
    // The defaults written out read back the same.
    Bindings d = Bindings::defaults();
    // The check is left empty here because the defaults may use names outside the short lists in
    // knownNames().
    Bindings again = parseBindings(d.toJson(), "kb.json", {});
    EXPECT_EQ(again.keyboard, d.keyboard);
    EXPECT_EQ(again.gamepad, d.gamepad);
}

TEST(KeyBindings, MistakesNameTheFileAndThePlace) {
    struct Bad {
        const char* text;
        const char* message;
    };
    // The path in a message leads to the offending value, with list positions counted from 0:
    // "Hyperspace" is the second name in its list, so it is reported at /keyboard/Jump/1.
    const Bad cases[] = {
        {R"({"keyboard": {"Jump": ["Space", "Hyperspace"]}})",
         "kb.json: /keyboard/Jump/1: unknown key 'Hyperspace'"},
        {R"({"keyboard": {"Fly": ["Space"]}})", "kb.json: /keyboard/Fly: unknown action 'Fly'"},
        {R"({"gamepad": {"Run": ["z"]}})", "kb.json: /gamepad/Run/0: unknown gamepad control 'z'"},
        {R"({"keyboard": {"Run": "Space"}})", "kb.json: /keyboard/Run: expected a list of names"},
        {R"({"mouse": {}})", "kb.json: /mouse: unknown section 'mouse'"},
        {R"({"keyboard": )", "kb.json: malformed JSON"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseBindings(c.text, "kb.json", knownNames());
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 finds a match only at the start, so this is a prefix test.
            // Further detail may follow the expected message, such as the parser's own words after
            // "malformed JSON".
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(KeyBindings, AMissingFileIsWrittenABadOneIsReportedAndIgnored) {
    // The process id keeps test runs that go on at the same time apart, and remove_all clears what
    // an earlier run with the same id may have left. The folder itself is then absent too, so
    // loadBindings has to create it along with the file.
    fs::path dir = fs::temp_directory_path() / ("hr-bindings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string path = (dir / "keybindings.json").string();
    BindingsLoad first = loadBindings(path, knownNames());
    EXPECT_TRUE(first.created);
    EXPECT_TRUE(first.error.empty());
    ASSERT_TRUE(fs::exists(path));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // loadBindings reads it.
    std::ofstream(path) << R"({"keyboard": {"Jump": ["Nope"]}})";
    BindingsLoad bad = loadBindings(path, knownNames());
    EXPECT_FALSE(bad.created);
    EXPECT_NE(bad.error.find("/keyboard/Jump/0"), std::string::npos) << bad.error;
    // One bad name is enough to drop what the file says: the keyboard bindings are the defaults,
    // not a partial merge.
    EXPECT_EQ(bad.bindings.keyboard, Bindings::defaults().keyboard);
    fs::remove_all(dir);
}

// A clock, time scale and mute flag set by hand, wired to the ads through hooks. The hooks capture
// this, so an AdWorld must stay where it was built and not be copied or moved. The time scale
// starts at 0.5 rather than 1 so that a test can tell restoring the old value from resetting it to
// normal speed. Pacing is off, so a requested interstitial shows at once unless a test turns
// pacing on.
struct AdWorld {
    double now = 100.0;
    float timeScale = 0.5f;
    bool muted = false;
    DesktopAds ads{AdPacing::off()};
    AdWorld() {
        ads.setHooks({[this] { return now; }, [this] { return timeScale; },
                      [this](float s) { timeScale = s; }, [this](bool m) { muted = m; }});
    }
};

TEST(AdCard, InterstitialPausesMutesAndClosesOnlyAfterThreeSeconds) {
    AdWorld w;
    w.ads.showInterstitial();
    ASSERT_EQ(w.ads.card(), DesktopAds::Card::Interstitial);
    EXPECT_EQ(w.timeScale, 0.0f);
    EXPECT_TRUE(w.muted);
    // At 2.9 s the button is refused. The 0.2 s added further down bring the card to 3.1 s, past
    // the limit, and the same button then closes it.
    w.now += 2.9;
    EXPECT_FALSE(w.ads.pressButton());
    EXPECT_TRUE(w.ads.showing());
    // Presses elsewhere are swallowed while it shows.
    EXPECT_TRUE(w.ads.pointerPress({10, 700}, {1280, 720}));
    EXPECT_TRUE(w.ads.showing());
    w.now += 0.2;
    // The button's place depends on the window size, so the layout and the press must be given the
    // same one.
    auto button = DesktopAds::layout({1280, 720}).button;
    EXPECT_TRUE(w.ads.pointerPress(button.centre(), {1280, 720}));
    EXPECT_FALSE(w.ads.showing());
    EXPECT_EQ(w.timeScale, 0.5f); // what it was, not 1
    EXPECT_FALSE(w.muted);
    EXPECT_EQ(w.ads.interstitialsShown(), 1);
    EXPECT_FALSE(w.ads.pointerPress(button.centre(), {1280, 720})); // no card: the game gets it
}

TEST(AdCard, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    AdWorld w;
    int rewards = 0;
    w.ads.showRewarded([&] {
        ++rewards;
        EXPECT_EQ(w.timeScale, 0.5f) << "the game runs again before it hears of the reward";
    });
    // The ads read the time through the hook, so moving now does nothing until update() looks at
    // it. Four of the five seconds have gone, which leaves 1.0.
    w.now += 4.0;
    w.ads.update();
    EXPECT_TRUE(w.ads.showing());
    EXPECT_NEAR(w.ads.remaining(), 1.0, 1e-9);
    EXPECT_TRUE(w.ads.pressButton()); // skipped
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(w.timeScale, 0.5f);

    w.ads.showRewarded([&] { ++rewards; });
    // Exactly 5.0 s counts as watched to the end. The second update() shows that a finished video
    // does not pay twice.
    w.now += 5.0;
    w.ads.update();
    w.ads.update();
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(w.ads.showing());
    // A skipped video still counts as requested, so the two calls give 2 requested but 1
    // completed.
    EXPECT_EQ(w.ads.rewardedRequested(), 2);
    EXPECT_EQ(w.ads.rewardedCompleted(), 1);
    EXPECT_FALSE(w.muted);
}

TEST(AdCard, PacingHoldsBackEarlyInterstitialsAndScriptedRunsNeverWait) {
    AdWorld w;
    // AdWorld starts with pacing off; a default AdPacing brings the limits back. Requests one and
    // two are held back, the third shows and is closed after 3 s, and the fourth comes 10 s later,
    // too soon. All four count as requested, though one was shown.
    w.ads.pacer().setPacing(AdPacing());
    w.ads.showInterstitial();
    w.ads.showInterstitial();
    EXPECT_FALSE(w.ads.showing()); // the first two races of a new player see none
    w.ads.showInterstitial();
    EXPECT_TRUE(w.ads.showing());
    w.now += 3.0;
    w.ads.pressButton();
    w.now += 10.0;
    w.ads.showInterstitial();
    EXPECT_FALSE(w.ads.showing()); // within 120 s of the last one
    EXPECT_EQ(w.ads.interstitialsRequested(), 4);

    // A new world with pacing off, so the missing interstitial below is due to the scripted mode
    // and not to pacing. Its clock is not moved: "skip" ends a rewarded video unpaid and
    // "complete" pays it, both within the call.
    AdWorld s;
    s.ads.setScripted("skip");
    int rewards = 0;
    s.ads.showRewarded([&] { ++rewards; });
    s.ads.showInterstitial();
    EXPECT_FALSE(s.ads.showing());
    EXPECT_EQ(rewards, 0);
    s.ads.setScripted("complete");
    s.ads.showRewarded([&] { ++rewards; });
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(s.timeScale, 0.5f);
}

// The card on every window shape the game runs in: on the window, its words readable, its button
// big enough to press with a thumb and wide enough for its label.
TEST(AdCard, ReadsAndPressesOnEveryWindowShape) {
    Font font;
    if (!font.loadSystemFont()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    const glm::vec2 shapes[] = {{1280, 720}, {1024, 768}, {1680, 720}, {405, 878}, {390, 845}, {845, 390}};
    // Half a pixel of slack on the right and bottom edges allows for rounding in the scaled
    // layout. The left and top edges get none.
    auto within = [](const PixelRect& r, glm::vec2 w) {
        return r.x >= 0 && r.y >= 0 && r.x + r.w <= w.x + 0.5f && r.y + r.h <= w.y + 0.5f;
    };
    for (glm::vec2 w : shapes) {
        SCOPED_TRACE(std::to_string(int(w.x)) + "x" + std::to_string(int(w.y)));
        // The layout's rectangles are already in window pixels, while the text size constants are
        // not and must be multiplied by l.scale before they are compared with pixels.
        const DesktopAds::Layout l = DesktopAds::layout(w);
        EXPECT_TRUE(within(l.button, w) && within(l.panel, w) && within(l.progress, w));
        EXPECT_GE(l.button.h, 32.0f) << "the skip / close button is too small to press";
        for (float size : {DesktopAds::kBodySize, DesktopAds::kLineSize, DesktopAds::kButtonSize})
            EXPECT_GE(size * l.scale, 12.0f) << "words of the card drawn at " << size * l.scale << " px";
        for (const char* label : {DesktopAds::kSkipLabel, DesktopAds::kCloseLabel})
            EXPECT_LE(font.measure(label, DesktopAds::kButtonSize * l.scale), l.button.w) << label;
        // Two rectangles overlap when their spans overlap both across and down. The comparisons
        // are strict, so a button that just touches the panel's edge passes.
        EXPECT_FALSE(l.button.x < l.panel.x + l.panel.w && l.panel.x < l.button.x + l.button.w &&
                     l.button.y < l.panel.y + l.panel.h && l.panel.y < l.button.y + l.button.h)
            << "the button lies on the advert";
    }
}

// The first argument is the state's name and the second its tag. An empty tag leaves the decision
// to the name, and a state that neither identifies falls back to Idle.
TEST(HorseGait, StatesReadAsGaits) {
    EXPECT_EQ(gaitOf("H_Idle_01", "Idle"), Gait::Idle);
    EXPECT_EQ(gaitOf("Gallop", "Gallop"), Gait::Gallop);
    EXPECT_EQ(gaitOf("Sprint", "Gallop"), Gait::Gallop); // the tag wins
    EXPECT_EQ(gaitOf("Sprint", ""), Gait::Sprint);
    EXPECT_EQ(gaitOf("Jump1", "Jump1"), Gait::Jump);
    EXPECT_EQ(gaitOf("Walk", "Walk"), Gait::Walk);
    EXPECT_EQ(gaitOf("Mystery", ""), Gait::Idle);
}

TEST(HorseGait, GallopSwingsTheLegsInSequenceAndAJumpFoldsTheForelegs) {
    HorsePoseInput in;
    in.gait = Gait::Gallop;
    in.forward = 1.0f;
    // The largest values over a whole loop are kept because fore and hind legs may pass each other
    // at a single phase, where the spread would be small even in a good gallop.
    float spread = 0, maxSwing = 0;
    for (float t = 0; t < 1.0f; t += 0.05f) {
        in.phase = 3.0f + t; // loops count up; only the fraction matters
        HorsePose p = poseHorse(in);
        spread = std::max(spread, std::fabs(p.legSwing[FrontLeft] - p.legSwing[HindLeft]));
        maxSwing = std::max(maxSwing, std::fabs(p.legSwing[FrontRight]));
        EXPECT_GT(p.riderLean, 20.0f); // the jockey crouches at the gallop
    }
    EXPECT_GT(maxSwing, 25.0f);
    EXPECT_GT(spread, 30.0f) << "fore and hind legs must not move as one";
    // Phases 0.3 and 1.3 differ by one whole loop, so they must give the same pose.
    // EXPECT_FLOAT_EQ allows for the rounding of taking the fraction.
    in.phase = 0.3f;
    HorsePose a = poseHorse(in);
    in.phase = 1.3f;
    HorsePose b = poseHorse(in);
    EXPECT_FLOAT_EQ(a.legSwing[HindRight], b.legSwing[HindRight]);

    // At phase 0.4 of the jump, off the ground, the forelegs swing forward with bent knees while
    // the hind legs trail, which shows as swings of opposite sign.
    HorsePoseInput jump;
    jump.gait = Gait::Jump;
    jump.phase = 0.4f;
    jump.onGround = false;
    HorsePose j = poseHorse(jump);
    EXPECT_GT(j.legSwing[FrontLeft], 40.0f);
    EXPECT_GT(j.kneeFlex[FrontLeft], 80.0f);
    EXPECT_LT(j.legSwing[HindLeft], 0.0f);
    // Halfway through a blend the pose is between the two.
    HorsePoseInput blend = jump;
    // The blend runs from Idle to Jump at phase 0.4, the phase j was posed at, so j is the pose it
    // would end in. Halfway there, the foreleg's knee must be clearly bent but less than in j.
    blend.gait = Gait::Idle;
    blend.nextGait = Gait::Jump;
    blend.nextPhase = 0.4f;
    blend.blend = 0.5f;
    blend.onGround = true;
    float mid = poseHorse(blend).kneeFlex[FrontLeft];
    EXPECT_GT(mid, 20.0f);
    EXPECT_LT(mid, j.kneeFlex[FrontLeft]);
}

TEST(HorseGait, DefaultHorseStandsOnItsHoovesWithItsRiderOnTop) {
    const HorseRig& rig = defaultHorseRig();
    auto placed = placeRig(rig, HorsePose(), glm::mat4(1.0f));
    ASSERT_EQ(placed.size(), rig.parts.size());
    // Each value starts at the far end of its range, so the first matching part replaces it. If no
    // part matched, the untouched start value would fail its check below.
    float lowest = 1e9f, riderHead = -1e9f, muzzle = -1e9f, tailEnd = 1e9f;
    for (auto& p : placed) {
        glm::vec3 c(p.world[3]);
        // The length of the matrix's second column is the part's scale along its own Y axis. The
        // cylinder mesh counts as 2 tall and the others as 1, so at a scale of 0.4 a cylinder
        // reaches 0.4 below its centre and another shape 0.2. The part's Y axis is taken as
        // upright here.
        float bottom = c.y - 0.5f * glm::length(glm::vec3(p.world[1])) *
                                 (p.part->mesh == Primitive::Cylinder ? 2.0f : 1.0f);
        lowest = std::min(lowest, bottom);
        if (p.part->paint == RigPart::Paint::Skin) riderHead = std::max(riderHead, c.y);
        // The horse faces +z, so the muzzle is the head part furthest along z and the tail's end
        // is the tail part with the smallest z.
        if (p.part->bone == RigPart::Bone::Head) muzzle = std::max(muzzle, c.z);
        if (p.part->bone == RigPart::Bone::Tail) tailEnd = std::min(tailEnd, c.z);
    }
    EXPECT_NEAR(lowest, 0.0f, 0.06f) << "hooves should touch the ground";
    EXPECT_GT(riderHead, 2.2f);
    EXPECT_GT(muzzle, 1.2f) << "the head is in front";
    EXPECT_LT(tailEnd, -1.0f) << "the tail is behind";
    // Placing under a moved, turned root moves every part with it.
    glm::mat4 root =
        glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 5)) * glm::mat4_cast(math::fromEuler({0, 90, 0}));
    auto moved = placeRig(rig, HorsePose(), root);
    // Parts are matched by index, which relies on placeRig returning them in the same order for
    // the same rig. The comparison covers their centres, not their rotation.
    for (size_t i = 0; i < moved.size(); ++i) {
        glm::vec3 expect = glm::vec3(root * placed[i].world[3]);
        EXPECT_LT(glm::length(glm::vec3(moved[i].world[3]) - expect), 1e-4f);
    }
}

// GTEST_SKIP in SetUp keeps the test body from running, so tests on this fixture can count on a
// loaded system font. The fallback font's test stays off the fixture because it must run without
// one.
class FontTest : public ::testing::Test {
protected:
    Font font;
    void SetUp() override {
        if (!font.loadSystemFont())
            GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    }
};

TEST_F(FontTest, WrapsWithinTheBoxAndAlignsEachLine) {
    const char* body = "Your coins, horses, levels and sound settings are kept on this device.";
    auto lines = font.wrap(body, 26.0f, 400.0f);
    ASSERT_GE(lines.size(), 2u);
    for (auto& l : lines)
        EXPECT_LE(font.measure(l, 26.0f), 400.0f) << l;
    // Joining the lines with single spaces must give the text back, which shows that wrapping
    // loses no word and drops the space at each break.
    std::string joined;
    for (auto& l : lines)
        joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, body);
    // A newline breaks the line even where the width has plenty of room, and empty text still
    // gives one line rather than none.
    EXPECT_EQ(font.wrap("one\ntwo", 20.0f, 1000.0f).size(), 2u);
    EXPECT_EQ(font.wrap("", 20.0f, 100.0f).size(), 1u);

    // The box runs from x = 100 to 400 and from y = 100 to 180, so its centre is at (250, 140).
    // The expected positions below come from these numbers.
    auto left = font.layout("PLAY", 30.0f, 100, 100, 300, 80, TextAlign::Left);
    auto centre = font.layout("PLAY", 30.0f, 100, 100, 300, 80, TextAlign::Center);
    auto right = font.layout("PLAY", 30.0f, 100, 100, 300, 80, TextAlign::Right);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_NEAR(left.front().x0, 100.0f, 6.0f);
    EXPECT_NEAR(right.back().x1, 400.0f, 6.0f); // quads carry the distance field's margin
    float mid = 0.5f * (centre.front().x0 + centre.back().x1);
    EXPECT_NEAR(mid, 250.0f, 3.0f);
    // Vertically centred in the box.
    float top = 1e9f, bottom = -1e9f;
    for (auto& q : centre) {
        top = std::min(top, q.y0);
        bottom = std::max(bottom, q.y1);
    }
    EXPECT_NEAR(0.5f * (top + bottom), 140.0f, 6.0f);
    // Twice the size, twice the width.
    EXPECT_NEAR(font.measure("HORSE RACE", 60.0f), 2.0f * font.measure("HORSE RACE", 30.0f), 1.0f);
}

TEST(FallbackFont, DrawsTextWithoutAnyFontFile) {
    // After a failed load the same object still lays text out, from solid quads instead of glyphs
    // out of a font. "GO!" at size 40 is centred in a box 400 wide, so it must stay within the
    // middle half, between 100 and 300.
    Font none;
    EXPECT_FALSE(none.loadFile("no/such/font.ttf"));
    auto quads = none.layout("GO!", 40.0f, 0, 0, 400, 100, TextAlign::Center);
    ASSERT_FALSE(quads.empty());
    for (auto& q : quads) {
        EXPECT_TRUE(q.solid);
        EXPECT_GT(q.x0, 100.0f);
        EXPECT_LT(q.x1, 300.0f);
    }
    EXPECT_GT(none.measure("GO!", 80.0f), none.measure("GO!", 40.0f));
}

TEST(Utf8, DecodesAndReplacesBrokenBytes) {
    // One, two and three byte sequences: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and E2 82 AC gives
    // 0x20AC.
    EXPECT_EQ(decodeUtf8("A\xC3\xA9\xE2\x82\xAC"), (std::vector<uint32_t>{'A', 0xE9, 0x20AC}));
    // A sequence cut off by the end of the text becomes a single '?'. A byte that cannot start a
    // sequence is replaced on its own, so the 'z' after it survives.
    EXPECT_EQ(decodeUtf8("\xC3"), (std::vector<uint32_t>{'?'}));
    EXPECT_EQ(decodeUtf8("\xFFz"), (std::vector<uint32_t>{'?', 'z'}));
}

// Seams show if a texture does not wrap: across the edge the colour must change no more than
// between neighbours inside. The inside pair sits at the same place in the patterns' cells as the
// edge (a fifth of the way across a 160-pixel texture), so cell borders count alike on both.
TEST(Textures, SurfacesTileWithoutSeamsAndSpritesStayInTheirCells) {
    for (const char* name : {"grass", "dirt", "water", "wood", "stone"}) {
        SCOPED_TRACE(name);
        RgbaImage img = makeSurfaceTexture(name, 160);
        const int k = 32;
        double inside = 0, across = 0, insideV = 0, acrossV = 0;
        // The same i counts rows for the first pair of sums and columns for the second, which
        // works because the texture is square.
        for (int i = 0; i < img.height; ++i) {
            inside += glm::length(img.get(k - 1, i) - img.get(k, i));
            across += glm::length(img.get(img.width - 1, i) - img.get(0, i));
            insideV += glm::length(img.get(i, k - 1) - img.get(i, k));
            acrossV += glm::length(img.get(i, img.height - 1) - img.get(i, 0));
        }
        // The added 1.0 gives room to a nearly flat texture, whose inside sum is close to zero and
        // would otherwise make the limit close to zero as well.
        EXPECT_LT(across, inside * 2.5 + 1.0);
        EXPECT_LT(acrossV, insideV * 2.5 + 1.0);
    }
    SpriteAtlas atlas = buildSpriteAtlas();
    for (auto& [name, s] : atlas.sprites) {
        EXPECT_GE(s.x, 0) << name;
        EXPECT_LE(s.x + s.w, atlas.image.width) << name;
        EXPECT_LE(s.y + s.h, atlas.image.height) << name;
        for (auto& [other, o] : atlas.sprites) {
            if (other == name) continue;
            // Two sprites are apart if one ends before the other begins on at least one axis.
            // Touching edges are allowed, so sprites may be packed without a gap.
            EXPECT_TRUE(s.x + s.w <= o.x || o.x + o.w <= s.x || s.y + s.h <= o.y || o.y + o.h <= s.y)
                << name << " / " << other;
        }
    }
    const Sprite& b = atlas.find("button");
    // The w component is the alpha: the button is opaque in its middle and nearly clear at its
    // corner.
    EXPECT_GT(atlas.image.get(b.x + b.w / 2, b.y + b.h / 2).w, 0.99f);
    EXPECT_LT(atlas.image.get(b.x, b.y).w, 0.05f); // rounded corner
    // Comparing addresses shows that an unknown name gets the atlas's own "white" entry and not a
    // copy, so a missing sprite still has something to draw.
    EXPECT_EQ(&atlas.find("no such sprite"), &atlas.find("white"));
    EXPECT_EQ(&atlas.find(""), &atlas.find("white"));
}

} // namespace
} // namespace hr::desktop
