#pragma once
// Keeps the drawn camera out of solid scenery. The chase camera trails the horse on a fixed arm;
// where a gate beam, a banner or a post stands between the horse and the camera, the camera is
// drawn in front of it instead of inside it. Works on what is drawn (boxes, posts, round stones,
// tree crowns and hills, meshes given as triangles), so decorations without colliders count too;
// what the horse rides through (pickups on the trigger layer) does not. Also the finish view: the slow-motion
// finish is shown from beside the horse rather than from behind it, staring at the end of the track.
#include <vector>

#include "desktop/SceneBatcher.h"
#include "platform/Math.h"

namespace hr::desktop {

// Fraction (0..1) of the way from `from` to `to` that is clear of every solid drawn item; 1 when
// nothing is in the way. Items listed in `skip` (the horses themselves) do not count.
float clearFraction(glm::vec3 from, glm::vec3 to, const std::vector<DrawItem>& items,
                    const std::vector<bool>& skip = {});

// Where the camera goes: `camera` pulled in towards `target` until it stands `margin` in front of
// the first solid item (but never closer than `minDistance` to the target).
glm::vec3 probeCamera(glm::vec3 target, glm::vec3 camera, const std::vector<DrawItem>& items,
                      const std::vector<bool>& skip = {}, float margin = 0.4f, float minDistance = 1.5f);

// A view from beside and a little ahead of a horse at `position` heading along `forward`.
struct FinishView {
    glm::vec3 position;
    glm::quat rotation;
};
FinishView finishView(glm::vec3 position, glm::vec3 forward);

} // namespace hr::desktop
