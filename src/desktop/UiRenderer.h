#pragma once
// Draws the 2D layer: every canvas element (images with their sprites and fill amounts, text in
// the game's font, sliders, buttons with pressed and disabled looks), the immediate-mode GUI items
// on top, and the advertising card over everything. All of it goes into one vertex stream and one
// draw call per flush, with the sprite atlas and the font atlas bound side by side.
#include <string_view>
#include <vector>

#include "desktop/DesktopAds.h"
#include "desktop/Font.h"
#include "desktop/GlUtil.h"
#include "desktop/Textures.h"
#include "desktop/UiLayout.h"

namespace hr {
class ImmediateGui;
class Input;
} // namespace hr

namespace hr::desktop {

class UiRenderer {
public:
    UiRenderer() = default;
    UiRenderer(const UiRenderer&) = delete;

    bool init(const Font& font, const SpriteAtlas& sprites, std::string& error);

    void begin(glm::vec2 window);
    // `pressed`: the object a pointer holds down (drawn pushed in), as is an on-screen button whose
    // input `input` holds; `hovered`: the one under the mouse.
    void canvas(const UiLayout& layout, const SceneObject* pressed, const SceneObject* hovered,
                const Input& input);
    void immediate(const ImmediateGui& gui, glm::vec2 mouse);
    void adCard(const DesktopAds& ads);
    void flush(FrameStats& stats);

    // Building blocks, in window pixels.
    void sprite(const PixelRect& r, std::string_view name, glm::vec4 color, float scale = 1.0f,
                float fill = 1.0f);
    void text(std::string_view s, const PixelRect& box, float pixelSize, glm::vec4 color, TextAlign align,
              bool outline);

private:
    struct V {
        float x, y, u, v;
        float r, g, b, a;
        float mode, outline;
    };
    void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, glm::vec4 c,
              float mode, float outline = 0.0f);
    void spriteQuad(float x0, float y0, float x1, float y1, const Sprite& s, float sx0, float sy0, float sx1,
                    float sy1, glm::vec4 c);

    const Font* font_ = nullptr;
    SpriteAtlas atlas_;
    GlName program_{GlName::Kind::Program}, vao_{GlName::Kind::VertexArray}, vbo_{GlName::Kind::Buffer},
        spriteTex_{GlName::Kind::Texture}, fontTex_{GlName::Kind::Texture};
    GLint uScreen_ = -1, uSprites_ = -1, uFont_ = -1, uDist_ = -1;
    glm::vec2 window_{1280, 720};
    std::vector<V> verts_;
};

} // namespace hr::desktop
