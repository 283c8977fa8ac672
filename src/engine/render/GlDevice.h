// GlDevice.h -- every OpenGL call of the renderer, behind plain draw descriptions.
//
// The Renderer decides what to draw (culling, batching, sorting); this class only uploads and
// draws. The same code serves OpenGL 3.3 core and OpenGL ES 3.0 (the phone path): the shader
// prelude is the only difference. Internal to the render module.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Bitmap.h"
#include "engine/render/GpuMemory.h"
#include "engine/render/Material.h"

namespace ft {

class Mesh;
class Texture;

struct InstanceData {
    float model[16];
    float normal[12];  // inverse transpose of the model's 3x3, three padded columns
    float color[4];
    float uvScaleOffset[4];
    float emission[4];  // w: 1 when the instance receives shadows
};

struct MeshBatch {
    const Mesh* mesh = nullptr;
    const Texture* texture = nullptr;  // null: white
    BlendMode blend = BlendMode::Opaque;
    bool unlit = false;
    bool doubleSided = false;
    float bump = 0;  // the material's relief strength
    float worldTile = 0;  // metres per repeat when the texture is laid on by world position in three projections
    float specular = 0, glossiness = 24;  // the sun's highlight
    uint32_t first = 0, count = 0;  // range of instances
};

// Casters for the shadow map, their matrices already holding the light's projection.
struct ShadowCasters {
    std::span<const InstanceData> instances;
    std::span<const MeshBatch> batches;
    // Kept casters: their depth is drawn again only when this differs from the last drawn, into
    // a square of `size` texels from which the map is copied with its corner at `x`, `y`.
    uint64_t version = 0;
    int size = 0, x = 0, y = 0;
    // Moving casters: the texels they can cover, [x0, x1) x [y0, y1) of the map; only these and
    // last frame's need the kept depth copied again while the map stands still.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ParticleInstance {
    float centreSize[4];
    float color[4];
};

struct ParticleBatch {
    const Texture* texture = nullptr;
    BlendMode blend = BlendMode::Additive;
    uint32_t first = 0, count = 0;
};

struct QuadVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
};

struct QuadBatch {
    const Texture* texture = nullptr;
    uint32_t firstIndex = 0, indexCount = 0;
    bool clip = false;
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;  // pixels, origin bottom left
};

struct SceneView {
    Matrix4x4 viewProj;
    Vector3 cameraPosition, cameraRight, cameraUp;
    int x = 0, y = 0, width = 1, height = 1;  // viewport in scene-target pixels
    CameraClearFlags clear = CameraClearFlags::Skybox;
    Color clearColor;
    Color skyTop, skyHorizon;  // Skybox cameras
    Matrix4x4 inverseViewProj;
    Vector3 sunDirection{0, -1, 0};
    Color sunColor = Color::black();  // already multiplied by the intensity
    Color ambient;        // from the sky, on faces turned up
    Color groundAmbient;  // bounced from the ground, on faces turned down
    float occlusionPower = 1;  // >1 deepens the baked occlusion
    // The picture's grade after tone mapping: exposure before the curve, then saturation, and a
    // lift in the shadows and a gain overall per channel.
    bool toneMapping = false;
    float exposure = 1, saturation = 1;
    Color lift = Color::black(), gain = Color::white();
    int fogMode = 0;  // 0 off, 1 linear, 2 exp, 3 exp2
    float fogDensity = 0, fogStart = 0, fogEnd = 1;
    Color fogColor;
    bool shadowOn = false;
    Matrix4x4 shadowMatrix;
    float shadowTexel = 0;
    float bumpScale = 0;   // 0: materials drawn flat
    bool triplanar = false;  // world-mapped materials in three blended projections
    bool skyDetail = false;
    float cloudCover = 0;
    bool sunDisc = false;
};

struct DeviceStats {
    int drawCalls = 0;
    int64_t triangles = 0;
};

class GlDevice {
public:
    explicit GlDevice(bool gles);
    ~GlDevice();
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    bool Init(std::string& error);
    std::string description() const;

    // Prepares the render targets: the final picture at `width` x `height`, the 3D scene at
    // `renderScale` of it.
    void BeginFrame(int width, int height, float renderScale);
    int sceneWidth() const;
    int sceneHeight() const;
    // The largest render target side the driver allows.
    int maxTargetSize() const;

    // Draws depth from the sun: `kept` (drawn into a depth buffer of their own when their version
    // changes, copied into the map every frame) and over them `moving`; `size` 0 releases both.
    // The kept square must fit in the map's texel grid and in `maxTargetSize()`.
    void RenderShadowMap(int size, const ShadowCasters& kept, const ShadowCasters& moving);
    // Viewport and clearing of one camera.
    void BeginView(const SceneView& view);
    void DrawMeshes(const SceneView& view, std::span<const InstanceData> instances, std::span<const MeshBatch> batches);
    // The sky behind everything drawn so far (Skybox cameras; a no-op for the others).
    void DrawSky(const SceneView& view);
    void DrawParticles(const SceneView& view, std::span<const ParticleInstance> instances,
                       std::span<const ParticleBatch> batches);
    // Alpha-blended textured triangles; `depthTest` for world-space text in the scene.
    void DrawQuads(const Matrix4x4& matrix, std::span<const QuadVertex> vertices, std::span<const uint32_t> indices,
                   std::span<const QuadBatch> batches, bool depthTest);
    // Scales the scene into the final picture and makes the final picture the target.
    void ResolveScene();
    // Copies the final picture to the window.
    void Present(int windowWidth, int windowHeight);
    // Blocks until every command sent so far has been carried out.
    void Finish();
    // The final picture of the last frame, top row first.
    Bitmap ReadPixels() const;

    const DeviceStats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }
    GpuMemory memory() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DeviceStats stats_;
};

}  // namespace ft
