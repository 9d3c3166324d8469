/*
 * Lets the scene be drawn smaller than the picture and stretched to fit: begin() binds the target
 * and returns the size to draw at, and finish() copies the result to `out` and leaves that bound.
 */
#include "desktop/SceneTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hr::desktop {

glm::ivec2 SceneTarget::scaledSize(glm::ivec2 picture, float scale) {
    if (!std::isfinite(scale)) scale = 1.0f;
    scale = std::clamp(scale, kMinScale, 1.0f);
    return {std::max(1, int(std::lround(float(picture.x) * scale))),
            std::max(1, int(std::lround(float(picture.y) * scale)))};
}

glm::ivec2 SceneTarget::begin(glm::ivec2 picture, float scale, GLuint out) {
    used_ = scaledSize(picture, scale);
    scaled_ = used_ != picture && !failed_;
    if (!scaled_) {
        used_ = picture;
        glBindFramebuffer(GL_FRAMEBUFFER, out);
        return used_;
    }
    if (made_ != used_) {
        made_ = used_;
        if (!makeColourDepthTarget(fbo_, colour_, depth_, used_)) {
            std::fprintf(stderr, "cannot make the scaled scene's frame buffer: drawing at full size\n");
            failed_ = true;
            // failed_ is already set, so this call takes the direct path and cannot recurse again;
            // later frames don't retry either.
            return begin(picture, 1.0f, out);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
    return used_;
}

void SceneTarget::finish(glm::ivec2 picture, GLuint out) {
    if (scaled_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out);
        // Only colour is copied: GL allows linear filtering for colour but not for depth.
        glBlitFramebuffer(0, 0, used_.x, used_.y, 0, 0, picture.x, picture.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, out);
}

} // namespace hr::desktop
