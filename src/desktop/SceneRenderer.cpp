#include "desktop/SceneRenderer.h"

#include <algorithm>

#include "desktop/BakedArt.h"
#include "desktop/Textures.h"

namespace hr::desktop {

namespace {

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

const char* kSkyVs = R"(out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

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

const glm::vec3 kSun = glm::normalize(glm::vec3(0.35f, 0.78f, -0.52f));
const glm::vec3 kSunColor(0.92f, 0.86f, 0.74f);
const glm::vec3 kSky(0.42f, 0.48f, 0.58f);
const glm::vec3 kGround(0.27f, 0.25f, 0.22f);
const glm::vec3 kFog(0.78f, 0.86f, 0.93f);
constexpr float kFogDensity = 1.0f / 420.0f;

void setInstanceConstants(const glm::mat4& m, glm::vec4 color, glm::vec4 uvT, glm::vec4 params) {
    for (int c = 0; c < 4; ++c)
        glVertexAttrib4fv(4 + c, &m[c][0]);
    glVertexAttrib4fv(8, &color[0]);
    glVertexAttrib4fv(9, &uvT[0]);
    glVertexAttrib4fv(10, &params[0]);
}

} // namespace

SceneRenderer::~SceneRenderer() {
    if (!program_) return;
    for (auto& p : primitives_)
        release(p);
    for (auto& [id, g] : staticMeshes_)
        release(g);
    for (auto& [id, g] : customMeshes_)
        release(g);
    for (auto& [n, t] : textures_)
        glDeleteTextures(1, &t);
    glDeleteTextures(1, &white_);
    glDeleteProgram(program_);
    glDeleteProgram(skyProgram_);
    glDeleteProgram(billboardProgram_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &billboardVao_);
    glDeleteBuffers(1, &billboardVbo_);
    glDeleteBuffers(1, &billboardInstances_);
}

void SceneRenderer::release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ebo) glDeleteBuffers(1, &g.ebo);
    if (g.instances) glDeleteBuffers(1, &g.instances);
    g = GpuMesh();
}

void SceneRenderer::upload(GpuMesh& g, const MeshData& m, bool instanced) {
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    auto attr = [](GLuint i, int n, size_t offset) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
    };
    attr(0, 3, offsetof(Vertex, position));
    attr(1, 3, offsetof(Vertex, normal));
    attr(2, 2, offsetof(Vertex, uv));
    attr(3, 2, offsetof(Vertex, uvAxes));
    if (instanced) {
        if (!g.instances) glGenBuffers(1, &g.instances);
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        for (int c = 0; c < 7; ++c) {
            GLuint loc = GLuint(4 + c);
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(size_t(c) * sizeof(glm::vec4)));
            glVertexAttribDivisor(loc, 1);
        }
    }
    g.indexCount = GLsizei(m.indices.size());
    glBindVertexArray(0);
}

bool SceneRenderer::init(const GameArt& art, std::string& error) {
    anisotropy_ = defaultAnisotropy();
    program_ = buildProgram("scene", kSceneVs, kSceneFs, error);
    skyProgram_ = program_ ? buildProgram("sky", kSkyVs, kSkyFs, error) : 0;
    billboardProgram_ = skyProgram_ ? buildProgram("billboard", kBillboardVs, kBillboardFs, error) : 0;
    if (!billboardProgram_) return false;
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    uCamera_ = glGetUniformLocation(program_, "uCamera");
    uSun_ = glGetUniformLocation(program_, "uSun");
    uSunColor_ = glGetUniformLocation(program_, "uSunColor");
    uSky_ = glGetUniformLocation(program_, "uSky");
    uGround_ = glGetUniformLocation(program_, "uGround");
    uFog_ = glGetUniformLocation(program_, "uFog");
    uFogDensity_ = glGetUniformLocation(program_, "uFogDensity");
    uTex_ = glGetUniformLocation(program_, "uTex");
    skyInvViewProj_ = glGetUniformLocation(skyProgram_, "uInvViewProj");
    skyCamera_ = glGetUniformLocation(skyProgram_, "uCamera");
    skySun_ = glGetUniformLocation(skyProgram_, "uSun");
    bbViewProj_ = glGetUniformLocation(billboardProgram_, "uViewProj");
    bbRight_ = glGetUniformLocation(billboardProgram_, "uRight");
    bbUp_ = glGetUniformLocation(billboardProgram_, "uUp");
    bbMode_ = glGetUniformLocation(billboardProgram_, "uMode");
    bbFog_ = glGetUniformLocation(billboardProgram_, "uFog");
    bbCamera_ = glGetUniformLocation(billboardProgram_, "uCamera");
    bbFogDensity_ = glGetUniformLocation(billboardProgram_, "uFogDensity");

    for (int i = 0; i < 6; ++i)
        upload(primitives_[i], SceneBatcher::primitiveMesh(Primitive(i)), true);
    glGenVertexArrays(1, &emptyVao_);

    // Billboards: a unit quad as a strip, with per-instance position, size and colour.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &billboardVao_);
    glGenBuffers(1, &billboardVbo_);
    glGenBuffers(1, &billboardInstances_);
    glBindVertexArray(billboardVao_);
    glBindBuffer(GL_ARRAY_BUFFER, billboardVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, billboardInstances_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);

    RgbaImage white(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            white.set(x, y, glm::vec4(1.0f));
    white_ = uploadTexture(white, true, false);
    for (const auto& [name, levels] : art.surfaces)
        textures_[name] = uploadTexture(levels, tilesByMetre(name), anisotropy_);
    return true;
}

void SceneRenderer::setAnisotropy(float a) {
    anisotropy_ = std::max(1.0f, a);
    for (auto& [name, t] : textures_)
        desktop::setAnisotropy(t, anisotropy_);
}

float SceneRenderer::defaultAnisotropy() {
    return softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) ? 1.0f : 8.0f;
}

GLuint SceneRenderer::texture(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? white_ : it->second;
}

void SceneRenderer::draw(const SceneCollector& scene, const SceneBatcher& batches, glm::ivec2 viewport,
                         FrameStats& stats) {
    ++frame_;
    const CameraView& cam = scene.camera();
    glm::mat4 viewProj = cam.projection * cam.view;

    glViewport(0, 0, viewport.x, viewport.y);
    glClearColor(kFog.x, kFog.y, kFog.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFrontFace(GL_CW); // the engine's meshes face the camera clockwise (left-handed)

    // Sky.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glUseProgram(skyProgram_);
    glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, &inv[0][0]);
    glUniform3fv(skyCamera_, 1, &cam.position[0]);
    glUniform3fv(skySun_, 1, &kSun[0]);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.draw(1);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(uCamera_, 1, &cam.position[0]);
    glUniform3fv(uSun_, 1, &kSun[0]);
    glUniform3fv(uSunColor_, 1, &kSunColor[0]);
    glUniform3fv(uSky_, 1, &kSky[0]);
    glUniform3fv(uGround_, 1, &kGround[0]);
    glUniform3fv(uFog_, 1, &kFog[0]);
    glUniform1f(uFogDensity_, kFogDensity);
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE0);

    // Upload what changed; let go of buffers no longer used.
    for (const StaticBatch& b : batches.staticBatches()) {
        GpuMesh& g = staticMeshes_[b.id];
        if (g.revision != b.revision) {
            upload(g, b.mesh, false);
            g.revision = b.revision;
        }
        g.lastUsed = frame_;
    }
    for (auto it = staticMeshes_.begin(); it != staticMeshes_.end();)
        if (it->second.lastUsed != frame_) {
            release(it->second);
            it = staticMeshes_.erase(it);
        } else {
            ++it;
        }
    for (const InstanceGroup& grp : batches.groups())
        if (grp.mesh == Primitive::Custom && grp.custom) {
            GpuMesh& g = customMeshes_[grp.customId];
            if (!g.vao) upload(g, *grp.custom, true);
            g.lastUsed = frame_;
        }
    for (auto it = customMeshes_.begin(); it != customMeshes_.end();)
        if (frame_ - it->second.lastUsed > 120) {
            release(it->second);
            it = customMeshes_.erase(it);
        } else {
            ++it;
        }

    auto drawStatic = [&](bool transparentPass) {
        for (const StaticBatch& b : batches.staticBatches()) {
            if (b.mesh.empty()) continue;
            Look look = lookOf(*b.material);
            bool transparent = look.color.w < 0.999f;
            if (transparent != transparentPass) continue;
            if (b.closed)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            glBindTexture(GL_TEXTURE_2D, texture(look.texture));
            setInstanceConstants(glm::mat4(1.0f), look.color, glm::vec4(look.tiling, look.offset),
                                 glm::vec4(look.unlit ? 1.0f : 0.0f, 0.0f, look.shininess, 0.0f));
            GpuMesh& g = staticMeshes_[b.id];
            glBindVertexArray(g.vao);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            stats.draw(g.indexCount / 3);
            ++stats.staticBatches;
        }
    };
    auto drawGroups = [&](bool transparentPass) {
        for (const InstanceGroup& grp : batches.groups()) {
            if (grp.transparent != transparentPass || grp.instances.empty()) continue;
            GpuMesh* g = grp.mesh == Primitive::Custom ? &customMeshes_[grp.customId]
                                                       : &primitives_[std::clamp(int(grp.mesh), 0, 5)];
            if (!g->vao) continue;
            if (grp.closed)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            glBindTexture(GL_TEXTURE_2D, texture(grp.texture));
            glBindVertexArray(g->vao);
            glBindBuffer(GL_ARRAY_BUFFER, g->instances);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(grp.instances.size() * sizeof(InstanceData)),
                         grp.instances.data(), GL_STREAM_DRAW);
            glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(grp.instances.size()));
            stats.draw(static_cast<long long>(g->indexCount / 3) *
                       static_cast<long long>(grp.instances.size()));
            ++stats.instanceGroups;
            stats.instances += int(grp.instances.size());
        }
    };
    glDisable(GL_BLEND);
    drawStatic(false);
    drawGroups(false);

    // Shadows and particles are soft billboards.
    auto billboards = [&](const std::vector<float>& data, int mode) {
        if (data.empty()) return;
        glUseProgram(billboardProgram_);
        glUniformMatrix4fv(bbViewProj_, 1, GL_FALSE, &viewProj[0][0]);
        glm::vec3 right = glm::vec3(glm::inverse(cam.view)[0]);
        glm::vec3 up = glm::vec3(glm::inverse(cam.view)[1]);
        glUniform3fv(bbRight_, 1, &right[0]);
        glUniform3fv(bbUp_, 1, &up[0]);
        glUniform1i(bbMode_, mode);
        glUniform3fv(bbFog_, 1, &kFog[0]);
        glUniform3fv(bbCamera_, 1, &cam.position[0]);
        glUniform1f(bbFogDensity_, kFogDensity);
        glBindVertexArray(billboardVao_);
        glBindBuffer(GL_ARRAY_BUFFER, billboardInstances_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
        GLsizei n = GLsizei(data.size() / 8);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, n);
        stats.draw(2LL * n);
    };
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    {
        std::vector<float> data;
        for (const ShadowBlob& s : scene.shadows())
            data.insert(data.end(),
                        {s.position.x, s.position.y, s.position.z, s.radius, 0, 0, 0, s.strength});
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-2.0f, -2.0f);
        billboards(data, 1);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glUseProgram(program_);
    drawStatic(true);
    drawGroups(true);
    {
        std::vector<float> data;
        for (const Particle& p : scene.particles())
            data.insert(data.end(), {p.position.x, p.position.y, p.position.z, p.size, p.color.x, p.color.y,
                                     p.color.z, p.color.w});
        billboards(data, 0);
        stats.particles = int(scene.particles().size());
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
}

} // namespace hr::desktop
