// Renderer.h -- the render subsystem of a context: window, screen modes, quality, drawing of every
// active camera, particles, world text and the interface, and screenshots.
//
// Headless (asked for, or when no window can be opened) it opens nothing and draws nothing, but
// keeps the screen and quality settings so menus and game code behave the same. Game code reaches
// it through `Renderer::Find()` or `context.TryGet<Renderer>()`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/render/GpuMemory.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Light.h"
#include "engine/render/Quality.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"

namespace ft {

class Camera;
class GlDevice;
struct SceneView;
class ShadowPass;

struct RendererOptions {
    bool headless = false;
    std::string title = "Fireteam";
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    int qualityLevel = kDefaultQualityLevel;
    bool gles = false;  // OpenGL ES 3.0 (the phone path)
    // Wait until the GPU has finished each frame before Render returns (benchmarks time whole
    // frames this way; games leave it off).
    bool waitForGpu = false;
    // Keep the depth of casters that stand still between frames and redraw only the moving ones
    // into the sun's shadow map (the picture is the same either way).
    bool cacheStaticShadows = true;
};

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int64_t triangles = 0;
    int meshRenderers = 0;  // drawn by at least one camera
    int particles = 0;
    int shadowCasters = 0;
    int shadowCastersDrawn = 0;  // drawn into the shadow map this frame; the rest came from the cache
    double submitMs = 0;   // wall time spent building and sending the frame's commands
    double presentMs = 0;  // wall time in the swap (and the GPU wait when asked for)
    double drawCpuMs = 0;  // CPU time of the drawing thread over the frame (a software renderer's vertex work is here)
};

class Renderer final : public Subsystem {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    explicit Renderer(const RendererOptions& options = {});
    ~Renderer() override;

    // Draws after everything else of the frame.
    int order() const override { return 1000; }
    // Tells the interface the screen size before it lays out (also done by PumpEvents).
    void EarlyUpdate() override;
    void Render() override;
    void SceneUnloading() override;

    // The current context's renderer, or null.
    static Renderer* Find();

    bool isHeadless() const { return !window_; }
    // Why the window could not be opened (empty when it was, or when headless was asked for).
    const std::string& startError() const { return startError_; }
    // GL renderer and version, e.g. "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa 22.3.6".
    std::string deviceDescription() const;

    // Window events: input to `sinks.input`, focus and background changes to `sinks.window`.
    // Call once per frame before Step, with the context current. False once the window was
    // asked to close. Headless: nothing to do, true.
    bool PumpEvents(const WindowEventSinks& sinks = {});
    Window* window() { return window_.get(); }

    RenderSettings& renderSettings() { return settings_; }
    const RenderSettings& renderSettings() const { return settings_; }

    // Screen ----------------------------------------------------------------------------------
    int width() const;
    int height() const;
    std::vector<Resolution> supportedResolutions() const;
    Resolution currentResolution() const;
    // Keeps the full-screen flag as given; false (logged) when refused.
    bool SetResolution(int width, int height, bool fullscreen);
    void SetFullScreen(bool fullscreen);
    bool fullScreen() const { return fullscreen_; }
    void SetVSync(bool on);
    bool vsync() const { return vsync_; }

    // Quality -----------------------------------------------------------------------------------
    const std::vector<QualityLevel>& qualityLevels() const { return QualityLevels(); }
    int qualityLevel() const { return quality_; }
    // Out-of-range indices are clamped to the nearest level (and logged).
    void SetQualityLevel(int index);
    const QualityLevel& quality() const { return QualityLevels()[size_t(quality_)]; }

    // Textures for interface sprites ------------------------------------------------------------
    // The id a Sprite carries to show `texture`; the same texture always gets the same id. The
    // texture is kept alive for the rest of the process. 0 for null.
    static uint32_t RegisterTexture(std::shared_ptr<Texture> texture);
    // Null for an id never handed out.
    static Texture* FindTexture(uint32_t id);

    // Pictures ----------------------------------------------------------------------------------
    // The last frame drawn (interface included), top row first; empty when headless or before
    // the first frame.
    Bitmap Capture() const;
    bool SaveScreenshot(const std::string& path) const;

    const RenderStats& stats() const { return stats_; }
    // What the GPU holds now (walks every uploaded texture and mesh: for reports, not per frame).
    GpuMemory gpuMemory() const;

    // After the GL context was lost (or to test that path): a new context and device; meshes
    // and textures upload again from their CPU copies on first use. False (logged) when the
    // context cannot be made, and the renderer then runs headless.
    bool RestoreContext();
    // Restores only when the context is no longer usable; true when it is (again).
    bool RestoreContextIfLost();
    // In the background a phone has no surface to draw on: frames are skipped until resumed.
    void SetSuspended(bool suspended) { suspended_ = suspended; }
    void SetShadowCache(bool on) { shadowCache_ = on; }
    bool shadowCache() const { return shadowCache_; }
    bool suspended() const { return suspended_; }

private:
    struct Frame;
    void DrawFrame();
    void CollectRenderers(const Context& ctx);
    SceneView DrawShadows(const Context& ctx, const std::vector<Camera*>& cameras);
    SceneView ViewOf(const Camera& cam, const SceneView& lighting) const;
    void DrawMeshes(const Camera& cam, const SceneView& v);
    void DrawParticles(const Context& ctx, const Camera& cam, const SceneView& v);
    void DrawWorldText(const Context& ctx, const Camera& cam, const SceneView& v);
    void DrawInterface(int screenWidth, int screenHeight);
    void SyncInterfaceSize();

    std::unique_ptr<Window> window_;
    std::unique_ptr<GlDevice> device_;
    std::unique_ptr<Frame> frame_;
    std::unique_ptr<ShadowPass> shadows_;
    std::string startError_;
    RenderSettings settings_;
    RenderStats stats_;
    int headlessWidth_, headlessHeight_;
    int quality_ = kDefaultQualityLevel;
    bool fullscreen_ = false;
    bool vsync_ = true;
    bool drewFrame_ = false;
    bool suspended_ = false;
    bool waitForGpu_ = false;
    bool shadowCache_ = true;
};

}  // namespace ft
