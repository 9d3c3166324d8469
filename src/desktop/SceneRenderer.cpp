/*
 * Draws a collected and batched scene through three GL programs: lit geometry, sky and soft
 * billboards. init() has to succeed before draw(), because it builds the programs, the primitive
 * meshes and the white fallback texture that drawing relies on. Each draw() advances a frame
 * counter, uploads changed geometry, draws the opaque things and the sky, then blends shadows,
 * transparent geometry and particles with depth writes off. The stages share GL state, so their
 * order matters. The counter also stamps the meshes in use, which decides when their buffers are
 * released.
 */
#include "desktop/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "desktop/BakedArt.h"
#include "desktop/SceneTarget.h"
#include "desktop/Textures.h"

namespace hr::desktop {

namespace {

// Serves instance groups and static batches alike: locations 4 to 10 are read from an instance
// buffer or from constant attributes. With iParams.y set, a uv axis is multiplied by the object's
// scale along the axis aUvAxes names, so 0..1 on a side scaled by 3 becomes 0..3 before tiling; a
// negative axis index leaves it alone. The inverse transpose keeps normals perpendicular under
// uneven scaling.
const char* kSceneVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aUvAxes;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iUvT;
layout(location = 10) in vec4 iParams;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vParams;
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
    vec4 w = M * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = transpose(inverse(mat3(M))) * aNormal;
    vec2 uv = aUv;
    if (iParams.y > 0.5) {
        vec3 s = vec3(length(M[0].xyz), length(M[1].xyz), length(M[2].xyz));
        if (aUvAxes.x >= 0.0) uv.x *= s[int(aUvAxes.x + 0.5)];
        if (aUvAxes.y >= 0.0) uv.y *= s[int(aUvAxes.y + 0.5)];
    }
    vUv = uv * iUvT.xy + iUvT.zw;
    vColor = iColor;
    vParams = iParams;
    gl_Position = uViewProj * w;
}
)";

// Unlit surfaces (vParams.x) skip the lighting but still get the fog. Back faces flip their
// normal, so open meshes drawn without culling are lit from both sides. Shininess sets both the
// sharpness and the strength of the highlight: 0 gives none, 0.5 gives exponent 52 at a quarter
// strength.
const char* kSceneFs = R"(in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vParams;
uniform sampler2D uTex;
uniform vec3 uCamera;
uniform vec3 uSun;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFog;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    vec4 base = texture(uTex, vUv) * vColor;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 col;
    if (vParams.x > 0.5) {
        col = base.rgb;
    } else {
        float ndl = max(dot(n, uSun), 0.0);
        vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
        vec3 v = normalize(uCamera - vWorld);
        vec3 h = normalize(v + uSun);
        float shin = clamp(vParams.z, 0.0, 1.0);
        float spec = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, shin)) * shin * 0.5;
        col = base.rgb * (ambient + uSunColor * ndl) + uSunColor * spec * step(0.0, ndl);
    }
    float d = length(vWorld - uCamera) * uFogDensity;
    float fog = 1.0 - exp(-d * d);
    col = mix(col, uFog, clamp(fog, 0.0, 1.0));
    fragColor = vec4(col, base.a);
}
)";

// Vertex ids 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3): one triangle that covers the whole view
// without any vertex buffer.
const char* kSkyVs = R"(out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0); // on the far plane: behind everything drawn
}
)";

// Turns each pixel's far plane point back into a world direction and colours it by height. Below
// the horizon the lower colour is reached in full at y = -0.25. The two powers of the sun term
// make a small bright disc and a wide faint glow.
const char* kSkyFs = R"(in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamera;
uniform vec3 uSun;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamera);
    vec3 zenith = vec3(0.30, 0.52, 0.86);
    vec3 horizon = vec3(0.78, 0.86, 0.93);
    vec3 below = vec3(0.62, 0.68, 0.62);
    float y = dir.y;
    vec3 col = y > 0.0 ? mix(horizon, zenith, pow(clamp(y, 0.0, 1.0), 0.55)) : mix(horizon, below, clamp(-y * 4.0, 0.0, 1.0));
    float s = max(dot(dir, uSun), 0.0);
    col += vec3(1.0, 0.92, 0.75) * (pow(s, 600.0) * 1.2 + pow(s, 12.0) * 0.12);
    fragColor = vec4(col, 1.0);
}
)";

// Corners run from -1 to 1, so a particle's size is halved and a shadow's radius is not: size 2
// reaches one unit each way, radius 2 reaches two. Particles are spanned by the camera's axes,
// shadows lie flat in the xz plane.
const char* kBillboardVs = R"(layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform int uMode;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec3 p = iPosSize.xyz;
    // Particles are sized by diameter, shadows by radius.
    if (uMode == 0) p += (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w * 0.5;
    else p += vec3(aCorner.x, 0.0, aCorner.y) * iPosSize.w;
    vUv = aCorner;
    vColor = iColor;
    vWorld = p;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Alpha falls to zero at the unit circle, which hides the quad's corners. Fog thins both modes
// through alpha; shadows stay black whatever colour the instance carries.
const char* kBillboardFs = R"(in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform int uMode;
uniform vec3 uFog;
uniform vec3 uCamera;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    float r = length(vUv);
    if (r > 1.0) discard;
    float a = uMode == 0 ? 1.0 - smoothstep(0.45, 1.0, r) : 1.0 - smoothstep(0.15, 1.0, r);
    float d = length(vWorld - uCamera) * uFogDensity;
    float fog = clamp(1.0 - exp(-d * d), 0.0, 1.0);
    vec3 col = uMode == 0 ? mix(vColor.rgb, uFog, fog) : vec3(0.0);
    fragColor = vec4(col, vColor.a * a * (1.0 - fog));
}
)";

// Points from the ground towards the sun, and has unit length because the shaders use it in dot
// products without normalizing it.
const glm::vec3 kSun = glm::normalize(glm::vec3(0.35f, 0.78f, -0.52f));
const glm::vec3 kSunColor(0.92f, 0.86f, 0.74f);
const glm::vec3 kSky(0.42f, 0.48f, 0.58f);
const glm::vec3 kGround(0.27f, 0.25f, 0.22f);
// The same numbers as the horizon in kSkyFs, so distant geometry fades into the sky without an
// edge; change both together.
const glm::vec3 kFog(0.78f, 0.86f, 0.93f);
// Fog grows with the square of distance: about 22% at 210 units and 63% at 420.
constexpr float kFogDensity = 1.0f / 420.0f;

// Sets the constant values the shader reads at locations 4 to 10 when the bound vertex array has
// no arrays enabled there, as with meshes uploaded with instanced = false. They belong to the
// context, not to the vertex array, so they may be set before it is bound.
void setInstanceConstants(const glm::mat4& m, glm::vec4 color, glm::vec4 uvT, glm::vec4 params) {
    for (int c = 0; c < 4; ++c)
        glVertexAttrib4fv(4 + c, &m[c][0]);
    glVertexAttrib4fv(8, &color[0]);
    glVertexAttrib4fv(9, &uvT[0]);
    glVertexAttrib4fv(10, &params[0]);
}

} // namespace

// Creates the GL objects on first use and refills the same ones afterwards, so a changed mesh
// keeps its names. Index count and ground area are renewed with each upload.
void SceneRenderer::upload(GpuMesh& g, const MeshData& m, bool instanced) {
    if (!g.vao) {
        g.vao.make();
        g.vbo.make();
        g.ebo.make();
    }
    glBindVertexArray(g.vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    // The vertex array records the index buffer binding, so this has to happen while g.vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    // Each attribute pointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so these
    // four must be set before the instance buffer is bound.
    auto attr = [](GLuint i, int n, size_t offset) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex), bufferOffset(offset));
    };
    attr(0, 3, offsetof(Vertex, position));
    attr(1, 3, offsetof(Vertex, normal));
    attr(2, 2, offsetof(Vertex, uv));
    attr(3, 2, offsetof(Vertex, uvAxes));
    if (instanced) {
        if (!g.instances) g.instances.make();
        glBindBuffer(GL_ARRAY_BUFFER, g.instances.get());
        // InstanceData has to start with seven vec4 in the shader's order: four matrix columns,
        // colour, uv transform, parameters. Attribute 4 + c begins at byte 16 * c.
        for (int c = 0; c < 7; ++c) {
            GLuint loc = GLuint(4 + c);
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  bufferOffset(size_t(c) * sizeof(glm::vec4)));
            // Advances once per instance instead of once per vertex.
            glVertexAttribDivisor(loc, 1);
        }
    }
    g.indexCount = GLsizei(m.indices.size());
    glm::vec3 lo(0.0f), hi(0.0f);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const glm::vec3& p = m.vertices[i].position;
        // The first vertex seeds the box, so a mesh far from the origin isn't measured as if it
        // reached there. An empty mesh gets area 0.
        lo = i ? glm::min(lo, p) : p;
        hi = i ? glm::max(hi, p) : p;
    }
    g.groundArea = (hi.x - lo.x) * (hi.z - lo.z);
    glBindVertexArray(0);
}

// Needs a current GL context. Overwrites any anisotropy or render scale set earlier with the
// defaults for the renderer in use.
bool SceneRenderer::init(std::string& error) {
    using K = GlName::Kind;
    anisotropy_ = defaultAnisotropy();
    renderScale_ = defaultRenderScale();
    program_ = GlName(K::Program, buildProgram("scene", kSceneVs, kSceneFs, error));
    // Each program is built only if the one before it succeeded, so the single test of
    // billboardProgram_ below covers all three.
    if (program_) skyProgram_ = GlName(K::Program, buildProgram("sky", kSkyVs, kSkyFs, error));
    if (skyProgram_)
        billboardProgram_ = GlName(K::Program, buildProgram("billboard", kBillboardVs, kBillboardFs, error));
    if (!billboardProgram_) return false;
    const GLuint scene = program_.get(), sky = skyProgram_.get(), bb = billboardProgram_.get();
    uViewProj_ = glGetUniformLocation(scene, "uViewProj");
    uCamera_ = glGetUniformLocation(scene, "uCamera");
    uSun_ = glGetUniformLocation(scene, "uSun");
    uSunColor_ = glGetUniformLocation(scene, "uSunColor");
    uSky_ = glGetUniformLocation(scene, "uSky");
    uGround_ = glGetUniformLocation(scene, "uGround");
    uFog_ = glGetUniformLocation(scene, "uFog");
    uFogDensity_ = glGetUniformLocation(scene, "uFogDensity");
    uTex_ = glGetUniformLocation(scene, "uTex");
    skyInvViewProj_ = glGetUniformLocation(sky, "uInvViewProj");
    skyCamera_ = glGetUniformLocation(sky, "uCamera");
    skySun_ = glGetUniformLocation(sky, "uSun");
    bbViewProj_ = glGetUniformLocation(bb, "uViewProj");
    bbRight_ = glGetUniformLocation(bb, "uRight");
    bbUp_ = glGetUniformLocation(bb, "uUp");
    bbMode_ = glGetUniformLocation(bb, "uMode");
    bbFog_ = glGetUniformLocation(bb, "uFog");
    bbCamera_ = glGetUniformLocation(bb, "uCamera");
    bbFogDensity_ = glGetUniformLocation(bb, "uFogDensity");

    // The slot is the Primitive's integer value, which is also how drawGroups() finds the mesh.
    for (int i = 0; i < 6; ++i)
        upload(primitives_[i], SceneBatcher::primitiveMesh(Primitive(i)), true);
    // The sky triangle has no attributes, but a core profile still requires a bound vertex array
    // to draw.
    emptyVao_.make();
    makeBillboardQuad();

    // Multiplying by white changes nothing, so a surface whose texture is unknown shows its plain
    // colour.
    RgbaImage white(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            white.set(x, y, glm::vec4(1.0f));
    white_ = GlName(K::Texture, uploadTexture(white, true));
    return true;
}

void SceneRenderer::uploadSurfaces(const GameArt& art) {
    using K = GlName::Kind;
    // A CPU rasterizer pays for every texel: one mipmap level a sample there (bilinear) instead of
    // two (trilinear), which no screenshot tells apart from the blend between levels.
    const bool software = softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // Loading again replaces textures of the same name; names absent from the new art keep their
    // old texture.
    for (const auto& [name, levels] : art.surfaces)
        textures_.insert_or_assign(
            name, GlName(K::Texture, uploadTexture(levels, tilesByMetre(name), anisotropy_, !software)));
}

// Billboards: a unit quad as a strip, with per-instance position, size and colour.
void SceneRenderer::makeBillboardQuad() {
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    billboardVao_.make();
    billboardVbo_.make();
    billboardInstances_.make();
    glBindVertexArray(billboardVao_.get());
    glBindBuffer(GL_ARRAY_BUFFER, billboardVbo_.get());
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, billboardInstances_.get());
    glEnableVertexAttribArray(1);
    // One billboard is 8 floats, 32 bytes: position and size first, colour from byte 16.
    // drawShadows() and drawParticles() fill the vector in this layout.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), bufferOffset(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);
}

// Values below 1, and NaN, become 1. Textures already loaded change at once; later ones take the
// stored value in uploadSurfaces().
void SceneRenderer::setAnisotropy(float a) {
    anisotropy_ = std::max(1.0f, a);
    for (auto& [name, t] : textures_)
        desktop::setAnisotropy(t.get(), anisotropy_);
}

float SceneRenderer::defaultAnisotropy() {
    return softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) ? 1.0f : 8.0f;
}

// A scale that isn't finite counts as full size, since clamping would let NaN through.
void SceneRenderer::setRenderScale(float scale) {
    renderScale_ = std::isfinite(scale) ? std::clamp(scale, SceneTarget::kMinScale, 1.0f) : 1.0f;
}

float SceneRenderer::defaultRenderScale() {
    // Measured on llvmpipe at 1280x720 (docs/PERFORMANCE.md): 0.75 saves too few pixels to pay for
    // the stretch; at a half the frame takes 0.5-0.7 of its time on one thread and still reads well.
    constexpr float kSoftware = 0.5f;
    return softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) ? kSoftware : 1.0f;
}

GLuint SceneRenderer::texture(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? white_.get() : it->second.get();
}

// glClear obeys the depth mask, so depth writes must be on here or the old depths would remain.
void SceneRenderer::clear(glm::ivec2 viewport) {
    glViewport(0, 0, viewport.x, viewport.y);
    glClearColor(kFog.x, kFog.y, kFog.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Draws into whichever frame buffer is bound; the viewport has to match the size of that target.
void SceneRenderer::draw(const SceneCollector& scene, const SceneBatcher& batches, glm::ivec2 viewport,
                         FrameStats& stats) {
    // Advanced before the uploads, which stamp meshes with this number and drop those whose stamp
    // is too old.
    ++frame_;
    const CameraView& cam = scene.camera();
    const FrameView view{cam.projection * cam.view, &cam};

    clear(viewport);
    // This also decides gl_FrontFacing, so the scene shader's normal flip depends on it as much as
    // culling does.
    glFrontFace(GL_CW); // the engine's meshes face the camera clockwise (left-handed)
    uploadChanged(batches);

    // Opaque geometry near to far, roughly: the horses and other single things first, then the
    // static batches by the ground they cover, so the grass plane comes last and the depth test
    // spares it every pixel the track, fences and scenery already took.
    glEnable(GL_DEPTH_TEST);
    // The sky's depth equals the cleared value of 1, so a strict GL_LESS would reject it
    // everywhere.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    useSceneProgram(view);
    drawGroups(batches, false, stats);
    drawStatic(batches, false, stats);
    drawSky(view, stats);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blended surfaces are still hidden by opaque ones, but no longer write depth that would cut
    // off what is blended after them.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    drawShadows(scene, view, stats);
    // Drawing shadows switches to the billboard program, so the scene program has to be bound
    // again.
    useSceneProgram(view);
    drawStatic(batches, true, stats);
    drawGroups(batches, true, stats);
    drawParticles(scene, view, stats);
    // Restored for the next frame's clear, which would otherwise leave the depth buffer untouched.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// Upload what changed; let go of buffers no longer used.
void SceneRenderer::uploadChanged(const SceneBatcher& batches) {
    for (const StaticBatch& b : batches.staticBatches()) {
        GpuMesh& g = staticMeshes_[b.id];
        // A new entry starts at revision 0, so a batch is uploaded at first sight only if its own
        // revision is not 0.
        if (g.revision != b.revision) {
            upload(g, b.mesh, false);
            g.revision = b.revision;
        }
        g.lastUsed = frame_;
    }
    // Static meshes go in the first frame their batch is missing.
    std::erase_if(staticMeshes_, [&](const auto& kv) { return kv.second.lastUsed != frame_; });
    for (const InstanceGroup& grp : batches.groups())
        if (grp.mesh == Primitive::Custom && grp.custom) {
            GpuMesh& g = customMeshes_[grp.customId];
            // Uploaded once per id and never compared again: changed contents need a new customId
            // to show up.
            if (!g.vao) upload(g, *grp.custom, true);
            g.lastUsed = frame_;
        }
    // Custom meshes get a grace period, which spares an upload when one briefly disappears: last
    // used in frame 10, a mesh stays through frame 130 and goes in frame 131.
    std::erase_if(customMeshes_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > 120; });
}

// Has to run before drawStatic() and drawGroups(), which bind no program themselves.
void SceneRenderer::useSceneProgram(const FrameView& view) {
    glUseProgram(program_.get());
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, &view.viewProj[0][0]);
    glUniform3fv(uCamera_, 1, &view.camera->position[0]);
    glUniform3fv(uSun_, 1, &kSun[0]);
    glUniform3fv(uSunColor_, 1, &kSunColor[0]);
    glUniform3fv(uSky_, 1, &kSky[0]);
    glUniform3fv(uGround_, 1, &kGround[0]);
    glUniform3fv(uFog_, 1, &kFog[0]);
    glUniform1f(uFogDensity_, kFogDensity);
    glUniform1i(uTex_, 0);
    // Later glBindTexture calls act on the active unit, which must be the unit 0 that uTex
    // samples.
    glActiveTexture(GL_TEXTURE0);
}

// Called once per pass; alpha decides which pass takes a batch. At 1.0 it is opaque, at 0.5 it is
// blended.
void SceneRenderer::drawStatic(const SceneBatcher& batches, bool transparentPass, FrameStats& stats) {
    staticOrder_.clear();
    for (const StaticBatch& b : batches.staticBatches())
        if (!b.mesh.empty() && (lookOf(*b.material).color.w < 0.999f) == transparentPass)
            staticOrder_.push_back(&b);
    // Blending keeps the batcher's order; opaque batches go smallest ground first.
    if (!transparentPass)
        std::stable_sort(staticOrder_.begin(), staticOrder_.end(),
                         [&](const StaticBatch* a, const StaticBatch* b) {
                             // uploadChanged() has already made an entry for each batch this
                             // frame, so the lookup finds a measured mesh.
                             return staticMeshes_[a->id].groundArea < staticMeshes_[b->id].groundArea;
                         });
    for (const StaticBatch* b : staticOrder_) {
        Look look = lookOf(*b->material);
        if (b->closed)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, texture(look.texture));
        // The matrix is the identity, so batch vertices must already be in world space; the 0 in
        // the second parameter turns off uv scaling by object size.
        setInstanceConstants(glm::mat4(1.0f), look.color, glm::vec4(look.tiling, look.offset),
                             glm::vec4(look.unlit ? 1.0f : 0.0f, 0.0f, look.shininess, 0.0f));
        GpuMesh& g = staticMeshes_[b->id];
        glBindVertexArray(g.vao.get());
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        stats.draw(g.indexCount / 3);
        ++stats.staticBatches;
    }
}

void SceneRenderer::drawGroups(const SceneBatcher& batches, bool transparentPass, FrameStats& stats) {
    for (const InstanceGroup& grp : batches.groups()) {
        if (grp.transparent != transparentPass || grp.instances.empty()) continue;
        // The clamp keeps the index inside the six primitive slots.
        GpuMesh* g = grp.mesh == Primitive::Custom ? &customMeshes_[grp.customId]
                                                   : &primitives_[std::clamp(int(grp.mesh), 0, 5)];
        // A custom group without a mesh only gets an empty entry from the lookup above, and is
        // skipped here.
        if (!g->vao) continue;
        if (grp.closed)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, texture(grp.texture));
        glBindVertexArray(g->vao.get());
        glBindBuffer(GL_ARRAY_BUFFER, g->instances.get());
        // Respecifying the whole store lets the driver hand out new memory instead of waiting for
        // draws that still read the old data. The attribute pointers set in upload() stay valid,
        // as the buffer name is the same.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(grp.instances.size() * sizeof(InstanceData)),
                     grp.instances.data(), GL_STREAM_DRAW);
        glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(grp.instances.size()));
        // Widened before multiplying: 50,000 triangles times 50,000 instances is 2.5 billion, more
        // than a 32-bit int holds.
        stats.draw(static_cast<long long>(g->indexCount / 3) * static_cast<long long>(grp.instances.size()));
        ++stats.instanceGroups;
        stats.instances += int(grp.instances.size());
    }
}

// The sky lies on the far plane and comes after the opaque geometry: with the depth test it shades
// only the pixels nothing covered, where drawn first it shaded every pixel of the window.
void SceneRenderer::drawSky(const FrameView& view, FrameStats& stats) {
    // Depth writes stay off on return; draw() turns them back on at its end.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(skyProgram_.get());
    glm::mat4 inv = glm::inverse(view.viewProj);
    glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, &inv[0][0]);
    glUniform3fv(skyCamera_, 1, &view.camera->position[0]);
    glUniform3fv(skySun_, 1, &kSun[0]);
    glBindVertexArray(emptyVao_.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.draw(1);
}

void SceneRenderer::drawShadows(const SceneCollector& scene, const FrameView& view, FrameStats& stats) {
    billboardData_.clear();
    for (const ShadowBlob& s : scene.shadows())
        billboardData_.insert(billboardData_.end(),
                              {s.position.x, s.position.y, s.position.z, s.radius, 0, 0, 0, s.strength});
    // Shadows lie on the ground at nearly its depth; the negative offset pulls them towards the
    // viewer so they don't flicker against it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.0f, -2.0f);
    drawBillboards(billboardData_, 1, view, stats);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// Shares billboardData_ with drawShadows(), whose data is already copied to GL by now. Particles
// are blended in the collector's order, without sorting by depth.
void SceneRenderer::drawParticles(const SceneCollector& scene, const FrameView& view, FrameStats& stats) {
    billboardData_.clear();
    for (const Particle& p : scene.particles())
        billboardData_.insert(billboardData_.end(), {p.position.x, p.position.y, p.position.z, p.size,
                                                     p.color.x, p.color.y, p.color.z, p.color.w});
    drawBillboards(billboardData_, 0, view, stats);
    stats.particles = int(scene.particles().size());
}

void SceneRenderer::drawBillboards(const std::vector<float>& data, int mode, const FrameView& view,
                                   FrameStats& stats) {
    // Returns before touching any GL state, so the previous program stays bound when there is
    // nothing to draw.
    if (data.empty()) return;
    glUseProgram(billboardProgram_.get());
    glUniformMatrix4fv(bbViewProj_, 1, GL_FALSE, &view.viewProj[0][0]);
    // The first two columns of the inverse view matrix are the camera's right and up axes in world
    // space.
    const glm::mat4 toWorld = glm::inverse(view.camera->view);
    glm::vec3 right = glm::vec3(toWorld[0]);
    glm::vec3 up = glm::vec3(toWorld[1]);
    glUniform3fv(bbRight_, 1, &right[0]);
    glUniform3fv(bbUp_, 1, &up[0]);
    glUniform1i(bbMode_, mode);
    glUniform3fv(bbFog_, 1, &kFog[0]);
    glUniform3fv(bbCamera_, 1, &view.camera->position[0]);
    glUniform1f(bbFogDensity_, kFogDensity);
    glBindVertexArray(billboardVao_.get());
    glBindBuffer(GL_ARRAY_BUFFER, billboardInstances_.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    // 24 floats make 3 billboards, drawn as 6 triangles.
    GLsizei n = GLsizei(data.size() / 8);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, n);
    stats.draw(2LL * n);
}

} // namespace hr::desktop
