/*
 * Collects the whole interface as one list of coloured, textured triangles in window pixels and
 * draws it in a single call. After init has built the shader, textures and vertex layout, a frame
 * runs begin, then canvas, immediate and adCard as needed, then flush. Those go through sprite and
 * text, which end in quad, the one place that adds vertices. There is no depth test, so whatever
 * is added later covers what came before. A mode number in each vertex tells the shader whether to
 * sample sprites, sample the font or use the plain colour, which lets all three share a draw.
 */
#include "desktop/UiRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desktop/ProgressStripDrawing.h"
#include "platform/Animator.h"
#include "platform/Image.h"
#include "platform/ImmediateGui.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "race/ProgressStrip.h"

namespace hr::desktop {

namespace {

// Maps window pixels to clip space and negates y, because the layout's y runs down: in an 800 by
// 600 window (0, 0) becomes (-1, 1) and (800, 600) becomes (1, -1).
const char* kUiVs = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aParams;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vParams;
void main() {
    vUv = aUv;
    vColor = aColor;
    vParams = aParams;
    vec2 ndc = aPos / uScreen * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// vParams.x picks the source: 0 sprite, 1 font distance field, 2 plain colour. In the field 0.5 is
// the glyph's edge and larger values lie inside; fwidth sizes the soft edge to the screen at any
// text size. vParams.y lowers the threshold for a dark rim around the fill, and 0 means no rim.
const char* kUiFs = R"(in vec2 vUv;
in vec4 vColor;
in vec2 vParams;
uniform sampler2D uSprites;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
    if (vParams.x < 0.5) {
        fragColor = texture(uSprites, vUv) * vColor;
    } else if (vParams.x < 1.5) {
        float d = texture(uFont, vUv).r;
        float w = max(fwidth(d) * 0.75, 0.004);
        float fill = smoothstep(0.5 - w, 0.5 + w, d);
        float edge = vParams.y > 0.0 ? smoothstep(0.5 - vParams.y - w, 0.5 - vParams.y + w, d) : 0.0;
        vec3 col = mix(vec3(0.02, 0.03, 0.02), vColor.rgb, fill);
        float a = max(fill, edge * 0.8);
        fragColor = vec4(col, a * vColor.a);
    } else {
        fragColor = vColor;
    }
}
)";

float luminance(glm::vec4 c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}

// Pulls the colour four fifths of the way to its own grey, then darkens it and thins its alpha.
// Orange (1, 0.5, 0, 1) has luminance 0.595 and comes out near (0.42, 0.36, 0.30, 0.85).
glm::vec4 disabledLook(glm::vec4 c) {
    float l = luminance(c);
    glm::vec3 g = glm::mix(glm::vec3(l), glm::vec3(c), 0.2f) * 0.62f;
    return {g, c.w * 0.85f};
}

} // namespace

// Needs a current GL context. The font is kept by address and must outlive its use here. On a
// failed shader build it returns false before any texture or buffer is made.
bool UiRenderer::init(const Font& font, const SpriteAtlas& sprites, std::string& error) {
    font_ = &font;
    program_ = GlName(GlName::Kind::Program, buildProgram("ui", kUiVs, kUiFs, error));
    if (!program_) return false;
    uScreen_ = glGetUniformLocation(program_.get(), "uScreen");
    uSprites_ = glGetUniformLocation(program_.get(), "uSprites");
    uFont_ = glGetUniformLocation(program_.get(), "uFont");
    atlas_ = sprites;
    spriteTex_ = GlName(GlName::Kind::Texture, uploadTexture(atlas_.image, false));
    glBindTexture(GL_TEXTURE_2D, fontTex_.make().get());
    // Font rows are one byte per texel with no padding; the default alignment of 4 would skew an
    // atlas whose width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (font.hasTrueType())
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED,
                     GL_UNSIGNED_BYTE, font.atlas().data());
    else {
        // Without a TrueType atlas a single zero texel still gives the font sampler a valid
        // texture to be bound to.
        uint8_t zero = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &zero);
    }
    // The texture has one level only, and GL's default minifying filter expects mipmaps, so
    // without this it would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glBindVertexArray(vao_.make().get());
    // The buffer must be bound before the pointers are set, since each pointer records the buffer
    // bound at that moment. The locations match the shader's, and each attribute reads consecutive
    // floats from its named field, so the order of V's fields matters.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.make().get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), bufferOffset(offsetof(V, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), bufferOffset(offsetof(V, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(V), bufferOffset(offsetof(V, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(V), bufferOffset(offsetof(V, mode)));
    glBindVertexArray(0);
    return true;
}

// Must come before any drawing of the frame: adCard lays itself out from this size and flush hands
// it to the shader. Vertices not yet flushed are dropped.
void UiRenderer::begin(glm::vec2 window) {
    window_ = window;
    verts_.clear();
}

void UiRenderer::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                      glm::vec4 c, float mode, float outline) {
    // Empty or inverted rectangles add nothing, so callers may pass collapsed slices without
    // checking.
    if (x1 <= x0 || y1 <= y0) return;
    V a{x0, y0, u0, v0, c.x, c.y, c.z, c.w, mode, outline};
    V b{x1, y0, u1, v0, c.x, c.y, c.z, c.w, mode, outline};
    V d{x0, y1, u0, v1, c.x, c.y, c.z, c.w, mode, outline};
    V e{x1, y1, u1, v1, c.x, c.y, c.z, c.w, mode, outline};
    // Two triangles sharing the edge b to d, six vertices without an index buffer.
    verts_.insert(verts_.end(), {a, b, d, b, e, d});
}

// sx and sy are texels within the sprite; adding its place in the atlas and dividing by the atlas
// size gives texture coordinates. Texel 16 of a sprite at x 128 in a 512 wide atlas is 144 / 512 =
// 0.28125.
void UiRenderer::spriteQuad(float x0, float y0, float x1, float y1, const Sprite& s, float sx0, float sy0,
                            float sx1, float sy1, glm::vec4 c) {
    float W = float(atlas_.image.width), H = float(atlas_.image.height);
    quad(x0, y0, x1, y1, (s.x + sx0) / W, (s.y + sy0) / H, (s.x + sx1) / W, (s.y + sy1) / H, c, 0.0f);
}

void UiRenderer::sprite(const PixelRect& rect, std::string_view name, glm::vec4 color, float scale,
                        float fill) {
    if (color.w <= 0.0f || rect.w <= 0 || rect.h <= 0) return;
    const Sprite& s = atlas_.find(name);
    PixelRect r = rect;
    if (s.keepAspect) {
        // The smaller ratio fits the whole picture, centred: a 200 by 100 sprite in a 100 by 100
        // box gets k = 0.5 and is drawn 100 by 50, 25 pixels down.
        float k = std::min(r.w / float(s.w), r.h / float(s.h));
        float w = s.w * k, h = s.h * k;
        r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
    }
    fill = std::clamp(fill, 0.0f, 1.0f);
    if (fill <= 0.0f) return;
    if (s.border <= 0) {
        // Cropped from the right for partial fills.
        spriteQuad(r.x, r.y, r.x + r.w * fill, r.y + r.h, s, 0, 0, float(s.w) * fill, float(s.h), color);
        return;
    }
    // A bordered sprite is narrowed rather than cropped, so a part-filled bar keeps both of its
    // end caps.
    r.w *= fill;
    float b = float(s.border);
    // Corners take at most half of each side so that they never cross. With border 20 at scale 1
    // they are 14 pixels, but in a bar filled to 10 pixels they are 5 and the middle column
    // vanishes.
    float c = std::min({b * scale * 0.7f, r.w * 0.5f, r.h * 0.5f});
    float xs[4] = {r.x, r.x + c, r.x + r.w - c, r.x + r.w};
    float ys[4] = {r.y, r.y + c, r.y + r.h - c, r.y + r.h};
    float us[4] = {0, b, float(s.w) - b, float(s.w)};
    float vs[4] = {0, b, float(s.h) - b, float(s.h)};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            spriteQuad(xs[i], ys[j], xs[i + 1], ys[j + 1], s, us[i], vs[j], us[i + 1], vs[j + 1], color);
}

void UiRenderer::text(std::string_view s, const PixelRect& box, float pixelSize, glm::vec4 color,
                      TextAlign align, bool outline) {
    if (s.empty() || color.w <= 0.0f || !font_) return;
    auto quads = font_->layout(s, pixelSize, box.x, box.y, box.w, box.h, align);
    // An outline of about 1.5 screen pixels, in the distance field's units.
    float outlineAmount = 0.0f;
    if (outline && font_->hasTrueType()) {
        // The rim must span more of the field as text shrinks: 3.2 at 20 pixels, 1.6 at 40. The
        // cap of 0.4 below keeps the rim's threshold at 0.1 or above, so the empty parts of a
        // glyph's quad are not painted.
        float bakePixels = 1.6f * 40.0f / std::max(pixelSize, 1.0f);
        outlineAmount = std::min(0.4f, bakePixels * font_->distanceScale() / 255.0f);
    }
    for (const GlyphQuad& q : quads) {
        if (q.solid) {
            // Solid pieces have no distance field to widen, so a dark copy one pixel down and
            // right, added first to lie beneath, stands in for the rim.
            if (outline)
                quad(q.x0 + 1, q.y0 + 1, q.x1 + 1, q.y1 + 1, 0, 0, 0, 0,
                     {0.02f, 0.03f, 0.02f, color.w * 0.8f}, 2.0f);
            quad(q.x0, q.y0, q.x1, q.y1, 0, 0, 0, 0, color, 2.0f);
        } else {
            quad(q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, color, 1.0f, outlineAmount);
        }
    }
}

// Walks the elements in layout order and stacks each one's parts as image, progress strip, slider,
// then text.
void UiRenderer::canvas(const UiLayout& layout, const SceneObject* pressed, const SceneObject* hovered,
                        const Input& input) {
    for (const UiElement& e : layout.elements()) {
        const SceneObject* owner = e.owningButton ? &e.owningButton->sceneObject() : nullptr;
        bool disabled = e.owningButton && !e.owningButton->interactable;
        bool isPressed = drawnPressed(e, pressed, input);
        bool isHovered = !isPressed && hovered && (e.object == hovered || owner == hovered);
        // The first match wins, so a disabled button stays grey even while it is held. Hover adds
        // a constant as well as a factor so that black lightens too: 0.5 becomes 0.58, while full
        // white cannot change.
        auto dress = [&](glm::vec4 c) {
            if (disabled) return disabledLook(c);
            if (isPressed) return glm::vec4(glm::vec3(c) * 0.8f, c.w);
            if (isHovered) return glm::vec4(glm::min(glm::vec3(c) * 1.1f + 0.03f, glm::vec3(1.0f)), c.w);
            return c;
        };
        PixelRect r = e.rect;
        // The nudge is made on a copy; the layout's own rectangle stays put.
        if (isPressed) r = {r.x + 1, r.y + 2, r.w, r.h};
        if (e.image) {
            float fill = e.image->type == "filled" ? e.image->fillAmount() : 1.0f;
            sprite(r, e.image->sprite, dress(e.image->color), e.scale, fill);
        }
        if (const auto* strip = e.object->getComponent<ProgressStrip>())
            drawProgressStrip(*this, r, *strip, e.scale);
        if (e.slider) {
            const Slider& s = *e.slider;
            // Half the element's height, at least 8 pixels but never taller than the element: 40
            // gives 20, 12 gives 8, 6 gives 6.
            float h = std::min(r.h, std::max(8.0f, r.h * 0.5f));
            PixelRect track{r.x, r.y + (r.h - h) * 0.5f, r.w, h};
            sprite(track, "bar", {0.12f, 0.12f, 0.13f, 0.9f}, e.scale);
            float t = s.normalizedValue();
            // The knob's centre travels between these margins: at x 0, 200 by 40, it runs from 20
            // to 180. UiLayout::sliderValueAt turns a pointer back into a value, so the two must
            // agree for the knob to stay under the pointer.
            float margin = std::min(r.h * 0.5f, r.w * 0.25f);
            float knobX = r.x + margin + (r.w - 2 * margin) * t;
            if (t > 0.0f) {
                // A slider the player drags fills up to its knob; a read-only one is a gauge.
                PixelRect fill{track.x, track.y, s.interactable ? knobX - track.x : track.w * t, h};
                sprite(fill, "bar",
                       s.interactable ? glm::vec4(0.95f, 0.75f, 0.25f, 1) : glm::vec4(0.9f, 0.28f, 0.22f, 1),
                       e.scale);
            }
            if (s.interactable) {
                float d = std::max(r.h * 1.05f, 18.0f);
                sprite({knobX - d * 0.5f, r.y + r.h * 0.5f - d * 0.5f, d, d}, "circle", dress({1, 1, 1, 1}),
                       e.scale);
            }
        }
        if (e.text) {
            glm::vec4 c = dress(e.text->color);
            // Judged on the colour after dressing. Greying keeps 0.62 of the luminance, so a
            // disabled label needs about 0.81 to begin with to keep its outline.
            bool outline = luminance(c) > 0.5f;
            float px = float(e.text->fontSize) * e.scale;
            if (font_)
                px = readablePixelSize(float(e.text->fontSize), e.scale, r, [&](float size, float width) {
                    return font_->extent(e.text->text, size, width);
                });
            // A running count replaces the label's text, and draws nothing between steps that are
            // not visible. The size in px was still fitted to the label's own text.
            CountdownFrame cf = e.animator ? countdownFrame(*e.animator) : CountdownFrame();
            if (!cf.animated) {
                text(e.text->text, r, px, c, textAlignFromName(e.text->alignment), outline);
            } else if (cf.visible) {
                glm::vec2 m = r.centre();
                // The box grows about its centre along with the text, so a step pops from the
                // middle: 100 by 40 at scale 1.5 becomes 150 by 60, moved 25 left and 10 up.
                PixelRect big{m.x - r.w * cf.scale * 0.5f, m.y - r.h * cf.scale * 0.5f, r.w * cf.scale,
                              r.h * cf.scale};
                text(cf.text, big, px * cf.scale, c, TextAlign::Center, true);
            }
        }
    }
}

void UiRenderer::immediate(const ImmediateGui& gui, glm::vec2 mouse) {
    for (const ImmediateGui::Item& it : gui.items()) {
        PixelRect r{it.rect.x, it.rect.y, it.rect.w, it.rect.h};
        // Half the row's height within limits: 30 gives 15, 16 gives 11 and 60 gives 20.
        float px = std::clamp(r.h * 0.5f, 11.0f, 20.0f);
        if (it.kind == ImmediateGui::Item::Button) {
            glm::vec4 c = r.contains(mouse) ? glm::vec4(0.36f, 0.42f, 0.55f, 0.95f)
                                            : glm::vec4(0.24f, 0.28f, 0.36f, 0.92f);
            sprite(r, "button", c, 0.5f);
            text(it.text, r, px, {1, 1, 1, 1}, TextAlign::Center, false);
        } else {
            text(it.text, {r.x + 2, r.y, r.w, r.h}, px, {1, 1, 1, 1}, TextAlign::Left, true);
        }
    }
}

// Draws nothing unless an ad is showing. Call it after the rest of the interface, since only the
// order of adding puts it on top.
void UiRenderer::adCard(const DesktopAds& ads) {
    if (!ads.showing()) return;
    auto L = DesktopAds::layout(window_);
    const float s = L.scale;
    bool rewarded = ads.card() == DesktopAds::Card::Rewarded;
    // A video covers the game whole: nothing of the screen behind reads through it.
    sprite(L.card, "white", {0.02f, 0.03f, 0.05f, 1.0f});
    const PixelRect panel = L.panel;
    sprite(panel, "panel", rewarded ? glm::vec4(0.1f, 0.16f, 0.3f, 1) : glm::vec4(0.12f, 0.24f, 0.14f, 1), s);
    sprite({panel.x + panel.w * 0.5f - 90 * s, panel.y + 36 * s, 180 * s, 135 * s}, "horse",
           {0.86f, 0.7f, 0.38f, 1}, s);
    text(rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT", {panel.x, panel.y + 180 * s, panel.w, 60 * s},
         DesktopAds::kTitleSize * s, {1, 0.9f, 0.3f, 1}, TextAlign::Center, true);
    text(rewarded ? "Watch to the end to earn your reward."
                  : "Hoofbeat Saddlery: hand-stitched tack for champions.",
         {panel.x + 30 * s, panel.y + 245 * s, panel.w - 60 * s, 70 * s}, DesktopAds::kBodySize * s,
         {1, 1, 1, 1}, TextAlign::Center, true);
    char line[96];
    std::string button;
    if (rewarded) {
        double left = ads.remaining();
        // Rounded up, so 4.2 seconds left reads 5 and 0 appears only once the time has run out.
        std::snprintf(line, sizeof line, "Reward in %d s", int(std::ceil(left)));
        sprite(L.progress, "bar", {0.15f, 0.15f, 0.18f, 1}, s);
        // The second bar lies over the first as its filled part; with a quarter of the time left
        // it covers 0.75.
        sprite(L.progress, "bar", {0.4f, 0.85f, 0.35f, 1}, s,
               float(1.0 - left / DesktopAds::kRewardedLength));
        button = DesktopAds::kSkipLabel;
    } else if (!ads.closeAvailable()) {
        std::snprintf(line, sizeof line, "You can close this in %d s",
                      int(std::ceil(DesktopAds::kCloseAfter - ads.elapsed())));
    } else {
        std::snprintf(line, sizeof line, "Thanks for watching");
        button = DesktopAds::kCloseLabel;
    }
    text(line, {0, L.progress.y - 56 * s, window_.x, 44 * s}, DesktopAds::kLineSize * s,
         {0.85f, 0.9f, 0.95f, 1}, TextAlign::Center, true);
    // While the ad cannot be closed yet the label stays empty, and no button is drawn.
    if (!button.empty()) {
        sprite(L.button, "button", {0.95f, 0.75f, 0.25f, 1}, s);
        text(button, L.button, DesktopAds::kButtonSize * s, {0.1f, 0.08f, 0.05f, 1}, TextAlign::Center,
             false);
    }
}

// Returns with GL state untouched when nothing was added. Otherwise depth testing and culling are
// left off and blending on, so a later 3D pass must set its own.
void UiRenderer::flush(FrameStats& stats) {
    if (verts_.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: half-transparent over 1
    // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_.get());
    glUniform2f(uScreen_, window_.x, window_.y);
    glUniform1i(uSprites_, 0);
    glUniform1i(uFont_, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, spriteTex_.get());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTex_.get());
    glBindVertexArray(vao_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts_.size() * sizeof(V)), verts_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts_.size()));
    stats.draw(static_cast<long long>(verts_.size() / 3));
    glBindVertexArray(0);
    // Unit 1 was active last; going back to 0 keeps later texture binds that pick no unit from
    // replacing the font's binding.
    glActiveTexture(GL_TEXTURE0);
    // Emptied so that a second flush in the same frame does not draw these triangles again.
    verts_.clear();
}

} // namespace hr::desktop
