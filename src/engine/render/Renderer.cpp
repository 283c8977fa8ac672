// Renderer.cpp -- what a frame draws: culling, batching and ordering; GlDevice does the GL work.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <span>

#include <time.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameItems.h"
#include "engine/render/GlDevice.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/ShadowPass.h"
#include "engine/render/WorldText.h"
#include "engine/ui/Font.h"
#include "engine/ui/UiSystem.h"

namespace ft {

namespace {

using Item = RenderItem;

// Frames a renderer must stay unmoved before its shadow goes into the kept depth: anything that
// moves now and then (a door, a pushed barrel) would otherwise have the whole level redrawn.
constexpr uint32_t kSettleFrames = 30;

// Bounding radius in metres above which a renderer counts as a large surface.
constexpr float kLargeRadius = 15.0f;

// Packs one renderer's matrix and material into the record the device reads per instance. The
// matrix is indexed `m[column][row]`, so `m[0]` to `m[2]` are the object's scaled axes in world
// space and `m[3]` is its position. Without a material the instance is white, with unit texture
// scale, no offset and no emission.
void FillInstance(InstanceData& d, const Matrix4x4& model, const Material* mat, bool receiveShadows) {
    std::copy(model.data(), model.data() + 16, d.model);
    const Vector3 c0{model.m[0][0], model.m[0][1], model.m[0][2]};
    const Vector3 c1{model.m[1][0], model.m[1][1], model.m[1][2]};
    const Vector3 c2{model.m[2][0], model.m[2][1], model.m[2][2]};
    // The inverse transpose of the 3x3 part is its cofactor matrix over the determinant; only the
    // determinant's sign matters because the shader normalises.
    Vector3 n0 = Vector3::Cross(c1, c2), n1 = Vector3::Cross(c2, c0), n2 = Vector3::Cross(c0, c1);
    // The triple product of the axes, negative for a mirrored object. A scale of (-1, 1, 1) gives
    // cross products (1,0,0), (0,-1,0), (0,0,-1) and a determinant of -1; the flip below turns
    // them into (-1,0,0), (0,1,0), (0,0,1), so normals keep pointing out of the surface.
    const float det = Vector3::Dot(c0, n0);
    // A flattened object has cross products that are zero or close to it, which cannot be
    // normalised, so its plain axes stand in. A uniform scale below about 0.0001 lands here too,
    // where the axes have the right directions anyway.
    if (std::fabs(det) < 1e-12f) {
        n0 = c0;
        n1 = c1;
        n2 = c2;
    } else if (det < 0) {
        n0 = -n0;
        n1 = -n1;
        n2 = -n2;
    }
    const Vector3 cols[3] = {n0, n1, n2};
    // Each column takes four floats, the last one unused and kept at zero.
    for (int i = 0; i < 3; ++i) {
        d.normal[i * 4 + 0] = cols[i].x;
        d.normal[i * 4 + 1] = cols[i].y;
        d.normal[i * 4 + 2] = cols[i].z;
        d.normal[i * 4 + 3] = 0;
    }
    const Color col = mat ? mat->color : Color::white();
    const Vector2 st = mat ? mat->mainTextureScale : Vector2::one();
    const Vector2 off = mat ? mat->mainTextureOffset : Vector2::zero();
    const Color em = mat ? mat->emission : Color::black();
    const float c[4] = {col.r, col.g, col.b, col.a}, uv[4] = {st.x, st.y, off.x, off.y};
    // The shadow flag travels in the fourth emission component. Being instance data, like the
    // colour and the texture scale, it can differ between objects of one batch.
    const float e[4] = {em.r, em.g, em.b, receiveShadows ? 1.0f : 0.0f};
    std::copy(c, c + 4, d.color);
    std::copy(uv, uv + 4, d.uvScaleOffset);
    std::copy(e, e + 4, d.emission);
}

// Compares each field that BatchFor copies, so the two must change together: a field missing here
// would draw an item with the state of the batch's first item. The values for a null material must
// also equal the defaults of MeshBatch, because BatchFor leaves those untouched; otherwise items
// without a material would never share a batch.
bool SameBatch(const MeshBatch& b, const Item& it) {
    const Material* m = it.material;
    return b.mesh == it.mesh && b.texture == (m ? m->mainTexture.get() : nullptr) &&
           b.blend == (m ? m->blend : BlendMode::Opaque) && b.unlit == (m && m->unlit) &&
           b.doubleSided == (m && m->doubleSided) && b.bump == (m ? m->bumpStrength : 0.0f) &&
           b.worldTile == (m ? m->worldTile : 0.0f) && b.specular == (m ? m->specular : 0.0f) &&
           b.glossiness == (m ? m->glossiness : 24.0f);
}

// Leaves `first` and `count` to Frame::Batch, which knows where the instances go.
MeshBatch BatchFor(const Item& it) {
    MeshBatch b;
    b.mesh = it.mesh;
    if (const Material* m = it.material) {
        b.texture = m->mainTexture.get();
        b.blend = m->blend;
        b.unlit = m->unlit;
        b.doubleSided = m->doubleSided;
        b.bump = m->bumpStrength;
        b.worldTile = m->worldTile;
        b.specular = m->specular;
        b.glossiness = m->glossiness;
    }
    return b;
}

// Builds an alpha-only picture that falls off with the square of the closeness to the centre.
// Pixel (15, 15) lies 0.044 from the centre, so f is 0.956 and the alpha 233; the border pixels
// round to 0, so the quad's square outline does not show.
std::shared_ptr<Texture> SoftDot() {
    const int n = 32;
    std::vector<uint8_t> px(size_t(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Adding half a pixel samples at pixel centres, mapping 0..31 to -0.969..0.969, which
            // keeps the dot symmetric.
            const float dx = (float(x) + 0.5f) / n * 2 - 1, dy = (float(y) + 0.5f) / n * 2 - 1;
            const float f = Mathf::Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
            px[size_t(y * n + x)] = uint8_t(std::lround(f * f * 255.0f));
        }
    auto t = Texture::FromAlpha(n, n, px.data());
    t->repeat = false;
    t->name = "SoftDot";
    return t;
}

// Sort key for a texture; 0 groups the untextured items together, since real ids start at 1.
uint64_t TextureKey(const Texture* t) { return t ? t->id() : 0; }

}  // namespace

// Scratch lists kept between frames so a frame allocates nothing once warmed up.
struct Renderer::Frame {
    // Filled once per frame by CollectRenderers. `order`, `blended` and `drawn` refer to it by
    // index, so it must not be reordered while cameras are being drawn.
    std::vector<Item> items;
    std::vector<InstanceData> instances;
    // Indices into `items`, rebuilt for each camera. Batch reads `order` only, so DrawMeshes swaps
    // the blended list into it for the second pass.
    std::vector<uint32_t> order, blended;
    std::vector<uint8_t> drawn;  // per item: seen by some camera this frame
    // Copies of `instances` in drawing order, so that each batch is one unbroken run from its
    // `first`.
    std::vector<InstanceData> batchedInstances;
    std::vector<MeshBatch> batches;
    std::vector<ParticleInstance> particles;
    std::vector<ParticleBatch> particleBatches;
    // The quad lists serve both world text and the interface; each user clears them before filling
    // them.
    std::vector<QuadVertex> quadVertices;
    std::vector<uint32_t> quadIndices;
    std::vector<QuadBatch> quadBatches;
    std::shared_ptr<Texture> softDot = SoftDot();
    // Keeps with each texture the atlas version it was made for. The map owns the textures, so a
    // pointer from AtlasOf holds only until that font's atlas is made again.
    std::map<const Font*, std::pair<std::shared_ptr<Texture>, uint32_t>> fontAtlases;
    // The font's atlas as a texture, made again when a newer `version` is asked for (0: any).
    const Texture* AtlasOf(const Font* font, uint32_t version = 0);
    // Builds batches from the items listed in `order` (already sorted).
    void Batch(bool backToFrontSingles);
};

const Texture* Renderer::Frame::AtlasOf(const Font* font, uint32_t version) {
    if (!font) return nullptr;
    // A font seen for the first time gets an empty entry here, whose null texture forces the first
    // build below.
    auto& [t, v] = fontAtlases[font];
    // With version 2 stored, a request for 3 rebuilds the texture, while a later request for 0 or
    // 3 reuses it. World text asks for 0 and so takes whatever the interface last caused to be
    // made.
    if (!t || version > v) {
        v = std::max(v, version);
        t = Texture::FromAlpha(font->atlasWidth(), font->atlasHeight(), font->atlasPixels().data());
        t->repeat = false;
        t->mipmaps = false;
        t->name = "FontAtlas";
    }
    return t.get();
}

// Appends to `batches` and `batchedInstances` without clearing them, so DrawMeshes can call it
// twice and keep both passes in one buffer. An order of meshes A, A, B with equal materials gives
// the batches (first 0, count 2) and (first 2, count 1). With `singles` each item gets its own
// batch.
void Renderer::Frame::Batch(bool singles) {
    for (uint32_t idx : order) {
        const Item& it = items[idx];
        if (singles || batches.empty() || !SameBatch(batches.back(), it)) {
            MeshBatch b = BatchFor(it);
            b.first = uint32_t(batchedInstances.size());
            batches.push_back(b);
        }
        batchedInstances.push_back(instances[it.instance]);
        ++batches.back().count;
    }
}

// A window or device that cannot start does not stop the program: the reason stays in
// `startError_` and the renderer carries on as a headless one. The initialisers bring the size to
// at least 1x1 and the quality level into the table's range first, so both hold in every mode.
Renderer::Renderer(const RendererOptions& options)
    : frame_(std::make_unique<Frame>()),
      shadows_(std::make_unique<ShadowPass>()),
      headlessWidth_(std::max(1, options.width)),
      headlessHeight_(std::max(1, options.height)),
      quality_(std::clamp(options.qualityLevel, 0, int(QualityLevels().size()) - 1)),
      fullscreen_(options.fullscreen),
      vsync_(options.vsync),
      waitForGpu_(options.waitForGpu),
      shadowCache_(options.cacheStaticShadows) {
    if (options.headless) return;
    WindowOptions wo;
    wo.title = options.title;
    wo.width = options.width;
    wo.height = options.height;
    wo.fullscreen = options.fullscreen;
    wo.vsync = options.vsync;
    wo.gles = options.gles;
    window_ = Window::Open(wo, startError_);
    if (!window_) {
        Log::Warning("Renderer: {}; running without a window", startError_);
        return;
    }
    // Takes what the window reports, which may differ from what was asked for.
    vsync_ = window_->vsync();
    device_ = std::make_unique<GlDevice>(window_->isGles());
    std::string err;
    if (!device_->Init(err)) {
        startError_ = "the renderer cannot start: " + err;
        Log::Error("Renderer: {}; running without a window", startError_);
        // `device_` and `window_` are given up together, device first. Other methods rely on this:
        // where `device_` is set, they use `window_` without checking it.
        device_.reset();
        window_.reset();
        return;
    }
    Log::Info("Renderer: {} on {} ({}x{})", device_->description(), window_->videoDriver(), window_->width(),
              window_->height());
}

Renderer::~Renderer() {
    // GL deletes objects in whichever context is current, so this window's must be made current
    // before the device goes.
    if (window_) window_->MakeCurrent();
    device_.reset();  // GL objects go while their context is still there
    window_.reset();
}

GpuMemory Renderer::gpuMemory() const { return device_ ? device_->memory() : GpuMemory{}; }

// Replaces the device along with the context, since no GL name carries over. If either step fails,
// both device and window are dropped, and width() and height() fall back to the stored headless
// size.
bool Renderer::RestoreContext() {
    if (!window_) return false;
    // The old device's GL names belong to the old context; deleting them there is harmless
    // when it still exists and a no-op when it was lost.
    window_->MakeCurrent();
    device_.reset();
    std::string err;
    if (!window_->RecreateContext(err)) {
        startError_ = err;
        Log::Error("Renderer: {}; running without a window", err);
        window_.reset();
        return false;
    }
    device_ = std::make_unique<GlDevice>(window_->isGles());
    if (!device_->Init(err)) {
        startError_ = "the renderer cannot start again: " + err;
        Log::Error("Renderer: {}; running without a window", startError_);
        device_.reset();
        window_.reset();
        return false;
    }
    // The new context holds no picture yet, so Capture returns an empty bitmap until the next
    // DrawFrame.
    drewFrame_ = false;
    Log::Info("Renderer: GL context restored; meshes and textures upload again on use");
    return true;
}

// True means there is a context to draw with, whether it was fine all along or has just been made
// again. A headless renderer returns false as well, so false alone does not mean that restoring
// failed.
bool Renderer::RestoreContextIfLost() {
    if (!window_) return false;
    if (window_->contextUsable()) return true;
    Log::Warning("Renderer: the GL context was lost");
    return RestoreContext();
}

// Null when the thread has no current context or when that context has no renderer.
Renderer* Renderer::Find() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->TryGet<Renderer>() : nullptr;
}

std::string Renderer::deviceDescription() const {
    if (!device_) return "none";
    window_->MakeCurrent();
    return device_->description();
}

// Returns false once the window has been asked to close; without a window it stays true, so a
// headless loop is never ended from here. The interface size is set after the events because one
// of them may have resized the window.
bool Renderer::PumpEvents(const WindowEventSinks& sinks) {
    if (!window_) return true;
    window_->PumpEvents(sinks);
    SyncInterfaceSize();
    return !window_->closeRequested();
}

int Renderer::width() const { return window_ ? window_->width() : headlessWidth_; }
int Renderer::height() const { return window_ ? window_->height() : headlessHeight_; }

std::vector<Resolution> Renderer::supportedResolutions() const {
    if (window_) return window_->supportedResolutions();
    // Without a window the only choice is the present size, with refresh rate 0.
    return {{headlessWidth_, headlessHeight_, 0}};
}

Resolution Renderer::currentResolution() const {
    const int hz = window_ ? window_->desktopResolution().refreshRate : 0;
    return {width(), height(), hz};
}

bool Renderer::SetResolution(int w, int h, bool fullscreen) {
    if (w < 64 || h < 64) {
        Log::Warning("Renderer: resolution {}x{} refused; the smallest is 64x64", w, h);
        return false;
    }
    // A refusal by the window returns before anything is stored, so the fields keep describing the
    // mode still in use.
    if (window_ && !window_->SetResolution(w, h, fullscreen)) return false;
    // Stored even when a window exists, so that a renderer that later loses its window goes on
    // with the last size set.
    headlessWidth_ = w;
    headlessHeight_ = h;
    fullscreen_ = fullscreen;
    return true;
}

void Renderer::SetFullScreen(bool fullscreen) {
    if (window_) {
        const Resolution r = currentResolution();
        // Keeps the present size and changes only the mode; if the window refuses, `fullscreen_`
        // stays as it was.
        if (!window_->SetResolution(r.width, r.height, fullscreen)) return;
    }
    fullscreen_ = fullscreen;
}

void Renderer::SetVSync(bool on) {
    if (window_) {
        // The swap interval belongs to the current context, so this window's must be current
        // before it is changed.
        window_->MakeCurrent();
        window_->SetVSync(on);
        vsync_ = window_->vsync();
    } else {
        vsync_ = on;
    }
}

void Renderer::SetQualityLevel(int index) {
    const int count = int(QualityLevels().size());
    if (index < 0 || index >= count) Log::Warning("Renderer: quality level {} does not exist (0..{})", index, count - 1);
    // A bad index is warned about but still takes effect as the nearest level: with three levels,
    // 5 becomes 2 and -1 becomes 0.
    quality_ = std::clamp(index, 0, count - 1);
}

Bitmap Renderer::Capture() const {
    // Headless, or before the first frame since the context was made, the result is an empty
    // bitmap, which SaveScreenshot turns into an error.
    if (!device_ || !drewFrame_) return {};
    window_->MakeCurrent();
    return device_->ReadPixels();
}

bool Renderer::SaveScreenshot(const std::string& path) const {
    Bitmap img = Capture();
    if (img.empty()) {
        Log::Error("Renderer: no picture to save to '{}' ({})", path,
                   isHeadless() ? "running without a window" : "no frame has been drawn yet");
        return false;
    }
    return img.SavePng(path);
}

void Renderer::EarlyUpdate() { SyncInterfaceSize(); }

void Renderer::SyncInterfaceSize() {
    // Also runs headless, where width() and height() give the stored size, so the interface is
    // laid out without a window too.
    if (UiSystem* ui = UiSystem::Current()) ui->SetScreenSize(width(), height());
}

void Renderer::Render() {
    if (device_ && !suspended_) DrawFrame();
}

// Every scene sets up its own light and fog.
void Renderer::SceneUnloading() { settings_ = {}; }

namespace {
std::map<uint32_t, std::shared_ptr<Texture>>& UiTextures() {
    // One table for the whole process, shared by all renderers and created on first use. It holds
    // a share of each texture, so a pointer from FindTexture stays valid after the caller of
    // RegisterTexture lets go of its own.
    static std::map<uint32_t, std::shared_ptr<Texture>> textures;
    return textures;
}
}  // namespace

uint32_t Renderer::RegisterTexture(std::shared_ptr<Texture> texture) {
    // 0 stands for no texture; DrawInterface draws such quads in their plain colour.
    if (!texture) return 0;
    // Texture ids count up from 1 and never reach the font atlas's reserved id.
    const uint32_t id = uint32_t(texture->id());
    // The id is read before the move, which leaves `texture` empty. Registering the same texture
    // again changes nothing and returns the same id.
    UiTextures().emplace(id, std::move(texture));
    return id;
}

Texture* Renderer::FindTexture(uint32_t id) {
    auto it = UiTextures().find(id);
    return it == UiTextures().end() ? nullptr : it->second.get();
}

// Turns the interface's quads into vertices in layout units and batches in window pixels. The
// projection stretches the vertices, but scissor rectangles bypass it and must be scaled here by
// hand.
void Renderer::DrawInterface(int screenW, int screenH) {
    const UiSystem* ui = UiSystem::Current();
    if (!ui || ui->drawList().quads.empty()) return;
    const UiDrawList& list = ui->drawList();
    Frame& f = *frame_;
    f.quadVertices.clear();
    f.quadIndices.clear();
    f.quadBatches.clear();
    // The list is laid out for its own screen size; if the window changed size since, it is
    // stretched over the window until the next layout.
    const float lw = float(list.screenWidth > 0 ? list.screenWidth : screenW);
    const float lh = float(list.screenHeight > 0 ? list.screenHeight : screenH);
    // Window pixels per layout unit: a list laid out for 1280x720 in a 1920x1080 window gives 1.5
    // both ways. A list without a size uses the window's own, giving 1.
    const float sx = float(screenW) / lw, sy = float(screenH) / lh;
    const Texture* atlas = f.AtlasOf(Font::Default(), list.fontAtlasVersion);
    for (const UiQuad& q : list.quads) {
        const Texture* tex = q.texture == 0 ? nullptr : q.texture == kUiFontAtlasTexture ? atlas : FindTexture(q.texture);
        if (q.texture != 0 && !tex) continue;  // a texture this process never registered
        // Scissor rectangles are whole pixels from the bottom left.
        const int cx = int(std::floor(q.clip.x * sx)), cy = int(std::floor((lh - q.clip.yMax()) * sy));
        const int cw = int(std::ceil(q.clip.xMax() * sx)) - cx, ch = int(std::ceil((lh - q.clip.y) * sy)) - cy;
        QuadBatch* b = f.quadBatches.empty() ? nullptr : &f.quadBatches.back();
        // Only the last batch can be extended. Joining an earlier one with the same state would
        // save a draw call but change which quads lie on top.
        if (!b || b->texture != tex || b->clipX != cx || b->clipY != cy || b->clipWidth != cw || b->clipHeight != ch) {
            QuadBatch nb;
            nb.texture = tex;
            nb.firstIndex = uint32_t(f.quadIndices.size());
            nb.clip = true;
            nb.clipX = cx;
            nb.clipY = cy;
            nb.clipWidth = cw;
            nb.clipHeight = ch;
            f.quadBatches.push_back(nb);
            // Taken again after the push, since growing the vector may have moved its elements.
            b = &f.quadBatches.back();
        }
        const Rgba8 c = Rgba8::From(q.color);
        // Must be read before the four corners are added; the indices then form two triangles that
        // share corners 0 and 2.
        const uint32_t base = uint32_t(f.quadVertices.size());
        const float x0 = q.rect.x, x1 = q.rect.xMax(), y0 = q.rect.y, y1 = q.rect.yMax();
        f.quadVertices.push_back({x0, y0, 0, q.uv0.x, q.uv0.y, c.r, c.g, c.b, c.a});
        f.quadVertices.push_back({x1, y0, 0, q.uv1.x, q.uv0.y, c.r, c.g, c.b, c.a});
        f.quadVertices.push_back({x1, y1, 0, q.uv1.x, q.uv1.y, c.r, c.g, c.b, c.a});
        f.quadVertices.push_back({x0, y1, 0, q.uv0.x, q.uv1.y, c.r, c.g, c.b, c.a});
        f.quadIndices.insert(f.quadIndices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        b->indexCount += 6;
    }
    // Passing `lh` as the bottom and 0 as the top makes y run down, as in the layout.
    device_->DrawQuads(Matrix4x4::Orthographic(0, lw, lh, 0, -1, 1), f.quadVertices, f.quadIndices, f.quadBatches, false);
}

namespace {
// CPU time of the calling thread alone: time spent asleep or blocked, such as waiting in a swap,
// does not count. 2 s and 500000 ns come out as 2000.5 ms.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}
}  // namespace

void Renderer::DrawFrame() {
    using Clock = std::chrono::steady_clock;
    // Runs only through Render, which has checked `device_`. Renderers are collected and shadows
    // drawn once, then each camera draws meshes, particles and text from the same lists, and the
    // interface goes over the resolved scene.
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    Context& ctx = Context::current();
    window_->MakeCurrent();
    device_->ResetStats();
    stats_ = {};
    const int screenW = window_->width(), screenH = window_->height();
    // Fixes the scene's size for this frame; ViewOf reads it back from the device to place each
    // camera's viewport.
    device_->BeginFrame(screenW, screenH, quality().renderScale);
    CollectRenderers(ctx);
    const std::vector<Camera*> cameras = Camera::AllIn(ctx);
    stats_.cameras = int(cameras.size());
    const SceneView lighting = DrawShadows(ctx, cameras);
    std::vector<uint8_t>& drawn = frame_->drawn;
    // Sized after CollectRenderers, because it is indexed like `items`. Cameras only ever set
    // entries to 1, so a renderer seen by two of them counts once in `meshRenderers`.
    drawn.assign(frame_->items.size(), 0);
    for (Camera* cam : cameras) {
        const SceneView v = ViewOf(*cam, lighting);
        device_->BeginView(v);
        DrawMeshes(*cam, v);
        DrawParticles(ctx, *cam, v);
        DrawWorldText(ctx, *cam, v);
    }
    stats_.meshRenderers = int(std::count(drawn.begin(), drawn.end(), uint8_t(1)));
    device_->ResolveScene();
    DrawInterface(screenW, screenH);
    device_->Present(screenW, screenH);
    stats_.drawCalls = device_->stats().drawCalls;
    stats_.triangles = device_->stats().triangles;
    // Splits the frame's wall time: building and issuing the commands counts as submit, the swap
    // and the optional wait for the GPU as present. `drawCpuMs` spans both, but in thread CPU
    // time.
    const auto submitted = Clock::now();
    window_->Swap();
    if (waitForGpu_) device_->Finish();
    drewFrame_ = true;
    stats_.submitMs = std::chrono::duration<double, std::milli>(submitted - start).count();
    stats_.presentMs = std::chrono::duration<double, std::milli>(Clock::now() - submitted).count();
    stats_.drawCpuMs = ThreadCpuMs() - cpuStart;
}

// Every drawable mesh renderer of this context with its instance data, once per frame.
void Renderer::CollectRenderers(const Context& ctx) {
    Frame& f = *frame_;
    f.items.clear();
    f.instances.clear();
    const Camera* viewer = Camera::main();
    // The main camera may belong to another context, where its position means nothing here.
    // Without a viewer the distance test is skipped and full meshes are used.
    if (viewer && &viewer->context() != &ctx) viewer = nullptr;
    const Vector3 eye = viewer ? viewer->transform()->position() : Vector3{};
    for (const MeshRenderer* r : RenderRegistry<MeshRenderer>::In(ctx)) {
        if (r->hidden || !r->mesh || !r->isActiveAndEnabled()) continue;
        const Matrix4x4& model = r->transform()->localToWorldMatrix();
        const Mesh* mesh = r->mesh.get();
        if (r->lodDistance > 0 && viewer &&
            (Vector3{model.m[3][0], model.m[3][1], model.m[3][2]} - eye).sqrMagnitude() > r->lodDistance * r->lodDistance) {
            // The distance is measured once from the main camera, so all cameras and the shadow
            // pass see the same choice. It compares squares: a `lodDistance` of 20 switches beyond
            // 400. With no `lodMesh` the renderer is left out of the frame altogether, shadow
            // included.
            mesh = r->lodMesh.get();
            if (!mesh) continue;
        }
        const Bounds& b = mesh->bounds();
        // The longest axis, so that the bounding sphere still encloses an unevenly scaled mesh:
        // extents of length 2 under a scale of (1, 3, 1) give a radius of 6.
        const float scale = std::max({Vector3{model.m[0][0], model.m[0][1], model.m[0][2]}.magnitude(),
                                      Vector3{model.m[1][0], model.m[1][1], model.m[1][2]}.magnitude(),
                                      Vector3{model.m[2][0], model.m[2][1], model.m[2][2]}.magnitude()});
        // The instance index is the present size of `instances`, so exactly one instance must be
        // added after this for each item.
        Item it{r, mesh, r->drawnMaterial(), model.MultiplyPoint(b.center), b.extents.magnitude() * scale,
                r->gameObject()->layer(), uint32_t(f.instances.size())};
        // This record lives in the renderer and carries over from frame to frame. A change of
        // matrix, of mesh (a switch to the distant one included) or of mesh version starts the
        // count again at 0.
        MeshRenderer::Settling& st = r->settling_;
        if (st.meshId == mesh->id() && st.meshVersion == mesh->version() &&
            std::equal(model.data(), model.data() + 16, st.model.data())) {
            // Capped, so it cannot overflow on objects that never move. An object that stops
            // becomes settled on the 30th frame that finds it unchanged.
            st.stillFrames = std::min(st.stillFrames + 1, kSettleFrames);
        } else {
            st = {model, mesh->id(), mesh->version(), 0};
        }
        it.settled = st.stillFrames >= kSettleFrames;
        f.instances.emplace_back();
        FillInstance(f.instances.back(), model, it.material, r->receiveShadows);
        f.items.push_back(it);
    }
}

// Renders the sun's shadow map over `shadowDistance` in front of the main camera; returns the
// lighting part of every camera's view.
SceneView Renderer::DrawShadows(const Context& ctx, const std::vector<Camera*>& cameras) {
    Camera* viewer = Camera::main();
    // Without a main camera in this context the first camera decides where the shadows lie; with
    // no camera at all `viewer` is null.
    if (!viewer || &viewer->context() != &ctx) viewer = cameras.empty() ? nullptr : cameras.front();
    shadows_->SetCache(shadowCache_);
    const Frame& f = *frame_;
    return shadows_->Draw(*device_, quality().shadowMapSize, settings_.shadowDistance, Light::Sun(ctx), viewer, f.items,
                          f.instances, stats_);
}

SceneView Renderer::ViewOf(const Camera& cam, const SceneView& lighting) const {
    // Starts from the lighting that DrawShadows returned, so what is not set below comes from
    // there.
    SceneView v = lighting;
    const int sceneW = device_->sceneWidth(), sceneH = device_->sceneHeight();
    const Transform* ct = cam.transform();
    // The shape of the camera's own viewport, not of the whole picture: the left half of a
    // 1920x1080 scene gives 960 / 1080, about 0.89. The lower bound keeps an empty viewport from
    // dividing by zero.
    const float aspect = (float(sceneW) * cam.rect.width) / std::max(1.0f, float(sceneH) * cam.rect.height);
    const float nearZ = std::max(1e-4f, cam.nearClipPlane);
    // The near plane is at least 0.0001 and the far plane a little beyond it, so bad camera
    // settings cannot give a zero depth range, which would leave a matrix without an inverse for
    // `inverseViewProj`.
    const Matrix4x4 proj =
        Matrix4x4::Perspective(cam.fieldOfView, aspect, nearZ, std::max(nearZ * 1.001f, cam.farClipPlane));
    // Points are multiplied on the right, so the camera matrix applies first and the projection
    // second.
    v.viewProj = proj * cam.worldToCameraMatrix();
    v.cameraPosition = ct->position();
    v.cameraRight = ct->right();
    v.cameraUp = ct->up();
    v.x = int(std::lround(cam.rect.x * float(sceneW)));
    v.y = int(std::lround(cam.rect.y * float(sceneH)));
    v.width = std::max(1, int(std::lround(cam.rect.width * float(sceneW))));
    v.height = std::max(1, int(std::lround(cam.rect.height * float(sceneH))));
    v.clear = cam.clearFlags;
    v.skyTop = settings_.skyColor;
    // With fog on, the horizon takes the fog's colour, so that distant fogged surfaces fade into
    // the sky without a visible edge.
    v.skyHorizon = settings_.fog ? settings_.fogColor : settings_.skyHorizonColor;
    v.clearColor = cam.clearFlags == CameraClearFlags::Skybox ? v.skyHorizon : cam.backgroundColor;
    v.inverseViewProj = v.viewProj.inverse();
    v.ambient = settings_.ambientLight;
    v.groundAmbient = settings_.groundAmbient;
    v.occlusionPower = settings_.occlusionPower;
    v.toneMapping = settings_.toneMapping;
    v.exposure = settings_.exposure;
    v.saturation = settings_.saturation;
    v.lift = settings_.lift;
    v.gain = settings_.gain;
    // 0 means no fog, so the modes are shifted up by one.
    v.fogMode = settings_.fog ? 1 + int(settings_.fogMode) : 0;
    v.fogDensity = settings_.fogDensity;
    v.fogStart = settings_.fogStartDistance;
    v.fogEnd = settings_.fogEndDistance;
    v.fogColor = settings_.fogColor;
    // Heights in a texture's alpha run 0..1; a material's relief of 1 means about 4 cm of it.
    v.bumpScale = quality().surfaceDetail ? 0.04f : 0.0f;
    v.skyDetail = quality().skyDetail;
    v.triplanar = quality().triplanar;
    v.cloudCover = settings_.cloudCover;
    v.sunDisc = settings_.sunDisc;
    return v;
}

// Opaque renderers grouped by mesh and texture, then blended ones from far to near.
void Renderer::DrawMeshes(const Camera& cam, const SceneView& v) {
    Frame& f = *frame_;
    const auto planes = FrustumPlanes(v.viewProj);
    f.order.clear();
    f.blended.clear();
    for (uint32_t i = 0; i < f.items.size(); ++i) {
        const Item& it = f.items[i];
        // A renderer on layer 3 needs bit 3 of the mask, value 8. Masking the layer with 31 keeps
        // the shift within the 32 bits. The sphere test then drops what lies outside this camera's
        // view.
        if (!(cam.cullingMask & (1u << (it.layer & 31))) || !SphereVisible(planes, it.centre, it.radius)) continue;
        f.drawn[i] = 1;
        // An item without a material counts as opaque, as it does in SameBatch.
        if (it.material && it.material->blend != BlendMode::Opaque) f.blended.push_back(i);
        else f.order.push_back(i);
    }
    // Large surfaces (floors, terrain) go last and the rest near to far, so that the depth test
    // rejects hidden pixels before they are shaded: the software renderer pays for every one.
    auto flags = [](const Material* m) { return m ? (m->unlit ? 1 : 0) | (m->doubleSided ? 2 : 0) : 0; };
    const Vector3 eye = v.cameraPosition;
    // Held in the shared item and specific to this camera, so it is worked out anew for each view.
    // Squared distances sort the same way as true ones and save the root.
    for (uint32_t i : f.order) f.items[i].distance = (f.items[i].centre - eye).sqrMagnitude();
    // Batch joins neighbours only, so mesh, texture and flags come before distance, and near to
    // far holds among items equal in all of these. Material values that are not part of the key,
    // such as the specular strength, can still split a group into several batches.
    std::sort(f.order.begin(), f.order.end(), [&](uint32_t a, uint32_t b) {
        const Item &x = f.items[a], &y = f.items[b];
        const bool hx = x.radius > kLargeRadius, hy = y.radius > kLargeRadius;
        // The two differ, so `x` comes first exactly when `y` is the large one.
        if (hx != hy) return hy;
        // Comparing addresses gives no meaningful order, but brings equal meshes together.
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        const uint64_t tx = TextureKey(x.material ? x.material->mainTexture.get() : nullptr);
        const uint64_t ty = TextureKey(y.material ? y.material->mainTexture.get() : nullptr);
        if (tx != ty) return tx < ty;
        if (flags(x.material) != flags(y.material)) return flags(x.material) < flags(y.material);
        return x.distance < y.distance;
    });
    f.batchedInstances.clear();
    f.batches.clear();
    f.Batch(false);
    for (uint32_t i : f.blended) f.items[i].distance = (f.items[i].centre - eye).sqrMagnitude();
    // Strictly by distance, with no grouping: see-through surfaces blend correctly only over what
    // lies behind them.
    std::sort(f.blended.begin(), f.blended.end(), [&](uint32_t a, uint32_t b) {
        return f.items[a].distance > f.items[b].distance;
    });
    // Noted before the second Batch call appends to the same vector; it is where the blended
    // batches begin.
    const size_t opaqueBatches = f.batches.size();
    f.order.swap(f.blended);
    f.Batch(true);
    // The sky fills what the opaque pass left, before see-through surfaces blend over it.
    const std::span<const MeshBatch> all(f.batches);
    // Both calls get the whole instance list, because each batch's `first` counts from its start.
    // `batches` must not grow from here on, as the spans point into it.
    device_->DrawMeshes(v, f.batchedInstances, all.first(opaqueBatches));
    device_->DrawSky(v);
    device_->DrawMeshes(v, f.batchedInstances, all.subspan(opaqueBatches));
}

// Particles, one batch per texture and blend mode.
void Renderer::DrawParticles(const Context& ctx, const Camera& cam, const SceneView& v) {
    Frame& f = *frame_;
    f.particles.clear();
    f.particleBatches.clear();
    for (const ParticleSystem* ps : RenderRegistry<ParticleSystem>::In(ctx)) {
        if (ps->particles().empty() || !ps->isActiveAndEnabled()) continue;
        if (!(cam.cullingMask & (1u << (ps->gameObject()->layer() & 31)))) continue;
        // The shared dot is one texture, so neighbouring systems without a texture of their own
        // can share a batch.
        const Texture* tex = ps->texture ? ps->texture.get() : f.softDot.get();
        // Systems keep the order they were enabled in and join only the batch just before:
        // textures A, B, A make three batches.
        if (f.particleBatches.empty() || f.particleBatches.back().texture != tex ||
            f.particleBatches.back().blend != ps->blend) {
            ParticleBatch b;
            b.texture = tex;
            b.blend = ps->blend;
            b.first = uint32_t(f.particles.size());
            f.particleBatches.push_back(b);
        }
        // Null means the positions are in world space already. Otherwise they are transformed
        // here, when drawn, so the whole effect follows its object.
        const Matrix4x4* local = ps->worldSpace ? nullptr : &ps->transform()->localToWorldMatrix();
        for (const Particle& p : ps->particles()) {
            const float t = Mathf::Clamp01(p.age / p.lifetime);
            const Color over = Color::Lerp(ps->colorAtBirth, ps->colorAtDeath, t);
            const Vector3 pos = local ? local->MultiplyPoint(p.position) : p.position;
            // The size runs from its start value to `sizeAtDeath` times that, and is halved
            // because the instance holds the distance from the centre to an edge. Size 0.2 with
            // `sizeAtDeath` 3, halfway through life: 0.2 * 2 * 0.5 = 0.2.
            const float halfSize = p.size * Mathf::LerpUnclamped(1.0f, ps->sizeAtDeath, t) * 0.5f;
            f.particles.push_back({{pos.x, pos.y, pos.z, halfSize},
                                   {p.color.r * over.r, p.color.g * over.g, p.color.b * over.b, p.color.a * over.a}});
            ++f.particleBatches.back().count;
        }
    }
    // Added up over the cameras, so a particle drawn by two of them counts twice, unlike
    // `meshRenderers`.
    stats_.particles += int(f.particles.size());
    device_->DrawParticles(v, f.particles, f.particleBatches);
}

// World-space text, depth tested so walls hide name tags.
void Renderer::DrawWorldText(const Context& ctx, const Camera& cam, const SceneView& v) {
    Frame& f = *frame_;
    f.quadVertices.clear();
    f.quadIndices.clear();
    f.quadBatches.clear();
    for (WorldText* wt : RenderRegistry<WorldText>::In(ctx)) {
        if (wt->text.empty() || !wt->isActiveAndEnabled()) continue;
        if (!(cam.cullingMask & (1u << (wt->gameObject()->layer() & 31)))) continue;
        const Font* font = wt->usedFont();
        if (!font) continue;
        const TextLayoutResult& layout = wt->Layout();
        const Texture* atlas = f.AtlasOf(font);
        // Neighbouring texts that use the same atlas share a batch, even from different objects,
        // because their vertices are already in world space.
        if (f.quadBatches.empty() || f.quadBatches.back().texture != atlas) {
            QuadBatch b;
            b.texture = atlas;
            b.firstIndex = uint32_t(f.quadIndices.size());
            f.quadBatches.push_back(b);
        }
        const Matrix4x4& m = wt->transform()->localToWorldMatrix();
        const float cs = wt->characterSize;
        // The shadow sits a hair behind the text (away from the reader) so the two never fight.
        const float offset = float(wt->fontSize) * 0.06f, behind = float(wt->fontSize) * cs * 0.01f;
        // Pass 0 is the shadow and pass 1 the text itself, so the text is drawn over its shadow;
        // without a drop shadow the loop starts at 1.
        for (int pass = wt->dropShadow ? 0 : 1; pass < 2; ++pass)
            for (const LaidOutGlyph& g : layout.glyphs) {
                const uint32_t base = uint32_t(f.quadVertices.size());
                // The glyph's alpha scales the shadow's, so text that fades out takes its shadow
                // with it.
                const Rgba8 c = Rgba8::From(pass == 0 ? Color{wt->shadowColor.r, wt->shadowColor.g, wt->shadowColor.b,
                                                              wt->shadowColor.a * g.color.a}
                                                      : g.color);
                // The same offset is used to the right and down. Font size 50 with a character
                // size of 0.1 gives 3 layout units, or 0.3 in the object's space, and a depth of
                // 50 * 0.1 * 0.01 = 0.05.
                const float dx = pass == 0 ? offset : 0.0f, dz = pass == 0 ? behind : 0.0f;
                // The four arrays list the corners in one order, left and right at the smaller
                // layout y and then right and left at the larger, which the two triangles below
                // rely on.
                const float xs[4] = {g.rect.x, g.rect.xMax(), g.rect.xMax(), g.rect.x};
                const float ys[4] = {g.rect.y, g.rect.y, g.rect.yMax(), g.rect.yMax()};
                const float us[4] = {g.uv0.x, g.uv1.x, g.uv1.x, g.uv0.x};
                const float vs[4] = {g.uv0.y, g.uv0.y, g.uv1.y, g.uv1.y};
                for (int k = 0; k < 4; ++k) {
                    // Layout runs y down; the object's up is +Y and the reader looks along +Z.
                    const Vector3 w = m.MultiplyPoint({(xs[k] + dx) * cs, -(ys[k] + dx) * cs, dz});
                    f.quadVertices.push_back({w.x, w.y, w.z, us[k], vs[k], c.r, c.g, c.b, c.a});
                }
                f.quadIndices.insert(f.quadIndices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
                f.quadBatches.back().indexCount += 6;
            }
    }
    // The vertices are in world space, so the camera's matrix alone places them, and the list is
    // built again for each camera.
    device_->DrawQuads(v.viewProj, f.quadVertices, f.quadIndices, f.quadBatches, true);
}

}  // namespace ft
