// GlDevice.cpp -- OpenGL resources, render targets and draw calls.
//
// Longer than most files on purpose: it is the one file that includes GL, so every GL call and
// every piece of GL state the renderer relies on can be read (and checked against the other) in
// one place.
#include "engine/render/GlDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture.h"

namespace ft {

namespace {

// Age in frames, not seconds, after which Evict drops an unused mesh or texture. The test is
// strictly greater and runs on every 120th frame, so a resource last used on frame 120 has age 600
// on frame 720, survives that pass, and goes on frame 840.
constexpr int64_t kEvictAfterFrames = 600;

// A linked GL program with its uniform locations cached by name, so the driver is asked once per
// name. The cache belongs to this one id: linking another program into the same object would leave
// old locations behind.
struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        // A name the program does not have gives -1, and that is cached too. GL ignores uniform
        // calls on location -1, which is why callers can set the same uniforms on every lit
        // variant without knowing which of them survived compilation.
        GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
};

// Returns 0 on failure, with the stage and the driver's log in error and the shader object already
// deleted. On success the caller owns the shader and has to delete it.
GLuint Compile(GLenum type, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log is cut to fit this buffer, terminator included, so a long driver message loses
        // its tail.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds both stages and links them into p. The defines reach the fragment stage only, placed
// between the prelude and the source so that they hold for the whole of it. On failure error is
// filled; a program that failed to link keeps its id, and the destructor of Impl deletes it.
bool Link(Program& p, bool gles, const char* vs, const char* fs, std::string& error, const std::string& defines = {}) {
    GLuint v = Compile(GL_VERTEX_SHADER, shaders::Prelude(gles, false) + vs, error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, shaders::Prelude(gles, true) + defines + fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    // Deleting an attached shader only marks it; GL frees it together with the program. Doing it
    // here, before the status check, covers the success and failure paths at once.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        return false;
    }
    return true;
}

// The program must be the one in use, since glUniform calls write to the current program and not
// to p. GL_FALSE means the data is taken as column-major.
void SetMatrix(Program& p, const char* name, const Matrix4x4& m) {
    glUniformMatrix4fv(p.Loc(name), 1, GL_FALSE, m.data());
}

// Colour grading shared by the lit and sky programs, so geometry and background get the same
// exposure, saturation, lift and gain. Tone mapping travels as 1 or 0 in the third component of
// uGrade; the fourth is always 0.
void SetGrade(Program& p, const SceneView& v) {
    glUniform4f(p.Loc("uGrade"), v.exposure, v.saturation, v.toneMapping ? 1.0f : 0.0f, 0.0f);
    glUniform3f(p.Loc("uLift"), v.lift.r, v.lift.g, v.lift.b);
    glUniform3f(p.Loc("uGain"), v.gain.r, v.gain.g, v.gain.b);
}

// GPU copy of one Mesh, held in Impl::meshes under the mesh id. A version that differs from the
// mesh's own triggers a new upload. An indexCount of 0 marks a mesh that was refused, which
// MeshFor then reports as nullptr.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    int64_t bytes = 0;  // vertex and index buffers
    uint64_t version = 0;
    int64_t lastUsed = 0;
};

// GPU copy of one Texture, held under the texture id. An id of 0 with a current version means the
// data was rejected, and the white texture stands in. Size and format are kept for the memory
// estimate.
struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::Rgba8;
    uint64_t version = 0;
    int64_t lastUsed = 0;
};

// An offscreen framebuffer with a colour texture and a depth renderbuffer. All zero means not
// created, which both BeginFrame's size comparison and memory() rely on.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
};

void DestroyTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    // Resetting the names and the size makes a second call harmless and forces the next size
    // comparison in BeginFrame to see a mismatch.
    t = {};
}

// Replaces whatever t held, so the old objects are freed first. It leaves the new framebuffer,
// texture and renderbuffer bound; a caller that wants another target must bind it afterwards, as
// BeginFrame does.
bool CreateTarget(Target& t, int w, int h) {
    DestroyTarget(t);
    t.width = w;
    t.height = h;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The colour texture has a single level, and GL's default minification filter expects mipmaps,
    // so a filter without them is needed for the texture to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) Log::Error("GlDevice: a {}x{} render target is incomplete", w, h);
    return ok;
}

}  // namespace

// All GL names and caches behind GlDevice. Nothing here is created until Init runs, and names
// still at 0 are ignored by the glDelete calls, so an Impl whose Init failed halfway can still be
// destroyed.
struct GlDevice::Impl {
    bool gles;
    // The lit program built with the features a batch needs: the software renderer runs both
    // sides of a branch, so features that are off must not be in the program at all.
    static constexpr int kRelief = 1, kTriplanar = 2;
    // Indexed by the feature bits: 0 is plain, 1 relief, 2 triplanar and 3 both. Init builds the
    // four in that order and DrawMeshes picks one with the same bits.
    Program lit[4];
    Program depth, particle, quad, sky;
    // One buffer serves both the shadow passes and DrawMeshes. Each StreamInstances call replaces
    // its contents, so batches must be drawn before the next set of instances is streamed.
    GLuint instanceVbo = 0;
    GLsizeiptr instanceCapacity = 0;
    GLuint particleVao = 0, particleCornerVbo = 0, particleInstanceVbo = 0;
    GLsizeiptr particleCapacity = 0;
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    GLsizeiptr quadVboCapacity = 0, quadIboCapacity = 0;
    GLuint whiteTexture = 0;
    GLuint noiseTexture = 0;  // the sky's cloud lattice: one random value per texel, wrapping
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;
    GLuint keptFbo = 0, keptDepth = 0;  // the kept casters' depth, copied into the map each frame
    int keptSize = 0;
    uint64_t keptVersion = 0;
    // What the map holds of the kept depth: copied at this offset, with last frame's moving casters
    // drawn over this rectangle (empty when the map was cleared instead).
    bool mapFromKept = false;
    // The copied offset is where the map's corner lay in the kept depth. The dirty rectangle is in
    // map texels, with x1 and y1 exclusive, and counts as empty when x0 >= x1 or y0 >= y1.
    int copiedX = 0, copiedY = 0, dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
    bool reportedKeptMisfit = false;
    int maxTargetSize = 2048;
    Target scene, final;
    bool sceneSeparate = false;
    // Both caches are keyed by the resource's id and not its address. Entries are created on first
    // use and erased by Evict, which BeginFrame calls before any drawing, so pointers from MeshFor
    // hold for the rest of the frame.
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GpuTexture> textures;
    // Counts BeginFrame calls. It is the clock for lastUsed, eviction and the periodic error
    // check.
    int64_t frame = 0;
    // Error codes already logged, so a call that fails every frame yields one line per code and
    // not a flood.
    std::set<GLenum> reportedErrors;

    explicit Impl(bool g) : gles(g) {}
    ~Impl();
    GpuMesh* MeshFor(const Mesh& m);
    GLuint TextureFor(const Texture* t);
    void StreamInstances(std::span<const InstanceData> instances);
    void PointInstanceAttributes(uint32_t first);
    void Evict();
    void SetBlend(BlendMode b);
    void ReleaseShadows();
    void ReleaseKept();
    void DrawDepth(const ShadowCasters& casters, DeviceStats& stats);
};

// Also drops the kept depth, because mapFromKept describes the contents of the map that is being
// deleted. Used for a size change, for turning shadows off and by the destructor; calling it with
// nothing allocated does no harm.
void GlDevice::Impl::ReleaseShadows() {
    ReleaseKept();
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTexture) glDeleteTextures(1, &shadowTexture);
    shadowFbo = shadowTexture = 0;
    shadowSize = 0;
}

void GlDevice::Impl::ReleaseKept() {
    if (keptFbo) glDeleteFramebuffers(1, &keptFbo);
    if (keptDepth) glDeleteRenderbuffers(1, &keptDepth);
    keptFbo = keptDepth = 0;
    keptSize = 0;
    // Forgetting the version and clearing mapFromKept belong together: a new kept buffer has to be
    // redrawn, and the next copy has to cover the whole map.
    keptVersion = 0;
    mapFromKept = false;
}

// Into the bound framebuffer, with the depth program and state set.
void GlDevice::Impl::DrawDepth(const ShadowCasters& casters, DeviceStats& stats) {
    if (casters.batches.empty()) return;
    // Streamed once for the whole list; each batch then finds its own instances through b.first.
    // This comes before the loop because it replaces the buffer's storage.
    StreamInstances(casters.instances);
    for (const MeshBatch& b : casters.batches) {
        GpuMesh* g = b.mesh ? MeshFor(*b.mesh) : nullptr;
        if (!g || !b.count) continue;
        // Open surfaces (leaves, flags) have no far side to stand in for them.
        if (b.doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        glBindVertexArray(g->vao);
        PointInstanceAttributes(b.first);
        glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
        ++stats.drawCalls;
        // A mesh of 36 indices drawn 10 times counts as 12 * 10 = 120 triangles. Widening before
        // the multiplication keeps large instance counts from overflowing.
        stats.triangles += int64_t(g->indexCount / 3) * b.count;
    }
}

// Needs the GL context still current, since every line here is a GL call.
GlDevice::Impl::~Impl() {
    for (auto& [id, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.id);
    for (Program* p : {&lit[0], &lit[1], &lit[2], &lit[3], &depth, &particle, &quad, &sky})
        if (p->id) glDeleteProgram(p->id);
    GLuint buffers[] = {instanceVbo, particleCornerVbo, particleInstanceVbo, quadVbo, quadIbo};
    glDeleteBuffers(5, buffers);
    GLuint vaos[] = {particleVao, quadVao};
    glDeleteVertexArrays(2, vaos);
    glDeleteTextures(1, &whiteTexture);
    glDeleteTextures(1, &noiseTexture);
    ReleaseShadows();
    DestroyTarget(scene);
    DestroyTarget(final);
}

// Returns the uploaded copy of m, or nullptr when there is nothing drawable. Every request for a
// mesh with data refreshes lastUsed, even when no upload is needed, and that is what keeps it from
// eviction. An upload changes the bound vertex array and array buffer, so callers bind both again
// before they draw.
GpuMesh* GlDevice::Impl::MeshFor(const Mesh& m) {
    if (m.indices().empty() || m.vertices().empty()) return nullptr;
    // Creates an empty entry on first sight of the id. References into an unordered_map stay valid
    // when other entries are added, so g survives later MeshFor calls.
    GpuMesh& g = meshes[m.id()];
    g.lastUsed = frame;
    // The common path: same version, no upload. A mesh refused earlier also ends here, with
    // indexCount 0, and so is neither checked nor logged again until its version changes.
    if (g.version == m.version()) return g.indexCount ? &g : nullptr;
    // An edited mesh is checked once per upload: the GPU must never read past its vertices.
    const size_t count = m.vertices().size();
    if (m.indices().size() % 3 != 0 ||
        std::any_of(m.indices().begin(), m.indices().end(), [count](uint32_t i) { return i >= count; })) {
        Log::Error("GlDevice: mesh '{}' has an index past its {} vertices or a partial triangle; not drawn", m.name,
                   count);
        // Recording the version makes this refusal stick. Any buffers from an earlier good version
        // stay with the entry and are filled again once a valid version arrives.
        g.version = m.version();
        g.indexCount = 0;
        return nullptr;
    }
    // The vertex layout is set up once per mesh and remembered by the vertex array. Later versions
    // only refill the same buffers, so the attribute pointers stay correct.
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        const GLsizei stride = sizeof(MeshVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        glEnableVertexAttribArray(13);
        glVertexAttribPointer(13, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, occlusion)));
        glEnableVertexAttribArray(14);
        glVertexAttribPointer(14, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
        // Locations 3 to 12 carry per-instance data; divisor 1 advances them once per instance.
        // Only the enabling and the divisor are fixed here, while the pointers are set for each
        // batch by PointInstanceAttributes.
        for (GLuint a = 3; a <= 12; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        // The element buffer binding is part of the vertex array's state, so it has to be made
        // while this vertex array is bound. Binding the array later brings the index buffer back
        // with it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    } else {
        glBindVertexArray(g.vao);
        // The array buffer binding is not part of the vertex array, so it is made again here;
        // otherwise the upload below would overwrite whichever buffer was bound last, such as the
        // instance buffer.
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices().size() * sizeof(MeshVertex)), m.vertices().data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices().size() * sizeof(uint32_t)), m.indices().data(),
                 GL_STATIC_DRAW);
    g.indexCount = GLsizei(m.indices().size());
    g.bytes = int64_t(m.vertices().size() * sizeof(MeshVertex) + m.indices().size() * sizeof(uint32_t));
    g.version = m.version();
    return &g;
}

// Never returns 0 once Init has succeeded: null and rejected textures yield the 1x1 white one, so
// the shader needs no untextured case. An upload binds the texture on the active unit, which is
// why DrawMeshes goes back to unit 0 before calling.
GLuint GlDevice::Impl::TextureFor(const Texture* t) {
    if (!t) return whiteTexture;
    GpuTexture& g = textures[t->id()];
    g.lastUsed = frame;
    if (g.version == t->version()) return g.id ? g.id : whiteTexture;
    // Each factor is widened first, so the product is not computed in int. The check matters
    // because glTexImage2D takes only a pointer and would read past a buffer that is too short.
    const size_t expected = size_t(t->width()) * size_t(t->height()) * size_t(t->bytesPerPixel());
    if (t->data().size() != expected) {
        Log::Error("GlDevice: texture '{}' holds {} bytes, {}x{} needs {}; drawn white", t->name, t->data().size(),
                   t->width(), t->height(), expected);
        // The version is stored even on failure, so the message appears once per version and the
        // texture stays white until its data changes.
        g.version = t->version();
        if (g.id) glDeleteTextures(1, &g.id);
        g.id = 0;
        return whiteTexture;
    }
    if (!g.id) glGenTextures(1, &g.id);
    glBindTexture(GL_TEXTURE_2D, g.id);
    // Rows are packed tightly. With GL's default alignment of 4, a one-byte-per-pixel row 5 wide
    // would be read as 8 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool alpha = t->format() == TextureFormat::Alpha8;
    const GLenum internal = alpha ? GL_R8 : GL_RGBA8, format = alpha ? GL_RED : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), t->width(), t->height(), 0, format, GL_UNSIGNED_BYTE, t->data().data());
    if (alpha) {
        // Alpha textures read as white with that alpha, so one shader serves glyphs and pictures.
        const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        for (int i = 0; i < 4; ++i) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R + i, swizzle[i]);
    }
    const bool point = t->filter == TextureFilter::Point;
    if (t->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    // A mipmapped minification filter on a texture without mipmaps makes it incomplete and it
    // would not sample properly, so the filter choice has to follow t->mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t->mipmaps ? (point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : (point ? GL_NEAREST : GL_LINEAR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    g.width = t->width();
    g.height = t->height();
    g.format = t->format();
    g.version = t->version();
    return g.id;
}

// Uploads the instances and leaves instanceVbo bound. Any attribute pointers into it remain valid,
// because the buffer keeps its name when its storage is replaced.
void GlDevice::Impl::StreamInstances(std::span<const InstanceData> instances) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const GLsizeiptr bytes = GLsizeiptr(instances.size_bytes());
    // Grows to at least double, so a slowly rising count does not reallocate at a new size each
    // time: from 1000 bytes, a need of 1200 gives 2000, while a need of 5000 gives 5000. It never
    // shrinks.
    if (bytes > instanceCapacity) instanceCapacity = std::max<GLsizeiptr>(bytes, instanceCapacity * 2);
    // Orphaning the old storage lets the driver keep drawing from it while we fill the new one.
    glBufferData(GL_ARRAY_BUFFER, instanceCapacity, nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances.data());
}

// Instanced attributes are re-pointed for each batch: GLES 3.0 has no base-instance draw.
void GlDevice::Impl::PointInstanceAttributes(uint32_t first) {
    // Needed on every call: glVertexAttribPointer records the buffer bound at that moment, and
    // MeshFor may have just bound a mesh's own vertex buffer.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const GLsizei stride = sizeof(InstanceData);
    // Byte offset of the batch's first instance. The pointers start there, so instance 0 of the
    // draw reads element first of the streamed array.
    const size_t base = size_t(first) * sizeof(InstanceData);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    // A matrix attribute takes one location per column, each four floats or 16 bytes. The model
    // matrix fills locations 3 to 6 and the normal matrix 7 to 9, matching the range MeshFor
    // enabled.
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, model) + c * 16));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(7 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, normal) + c * 16));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, color)));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, uvScaleOffset)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, emission)));
}

// Frees meshes and textures that went unused for more than kEvictAfterFrames. A resource that is
// needed again later gets a fresh entry and is uploaded once more from its CPU data.
void GlDevice::Impl::Evict() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (frame - it->second.lastUsed > kEvictAfterFrames) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase returns the following iterator, which is why the loop header does not advance
            // by itself.
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures.begin(); it != textures.end();) {
        if (frame - it->second.lastUsed > kEvictAfterFrames) {
            glDeleteTextures(1, &it->second.id);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Sets blending and depth writes as a pair: blended surfaces are tested against depth but do not
// write it, so they cannot hide what is drawn after them. Drawing methods end with Opaque because
// glClear on depth also obeys the depth mask.
void GlDevice::Impl::SetBlend(BlendMode b) {
    switch (b) {
    case BlendMode::Opaque:
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        break;
    case BlendMode::Transparent:
        glEnable(GL_BLEND);
        // Alpha has its own factors so that coverage accumulates correctly: 0.5 drawn over 0.5
        // gives 0.5 + 0.5 * 0.5 = 0.75. With the colour factors it would be 0.25 + 0.25 = 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        break;
    case BlendMode::Additive:
        glEnable(GL_BLEND);
        // Adds the source colour scaled by its alpha and leaves the destination alpha as it was.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
        break;
    }
}

// Makes no GL calls. Init does the real setup and needs a current context.
GlDevice::GlDevice(bool gles) : impl_(std::make_unique<Impl>(gles)) {}
GlDevice::~GlDevice() = default;

// Builds the programs, shared buffers and built-in textures and sets the fixed GL state. False
// means the device cannot be used, with the reason in error; what was created by then is freed by
// the destructor.
bool GlDevice::Init(std::string& error) {
    Impl& d = *impl_;
    for (int i = 0; i < 4; ++i) {
        std::string defines;
        if (i & Impl::kRelief) defines += "#define RELIEF 1\n";
        if (i & Impl::kTriplanar) defines += "#define TRIPLANAR 1\n";
        if (!Link(d.lit[i], d.gles, shaders::kLitVertex, shaders::kLitFragment, error, defines)) return false;
        // Sampler uniforms are stored in the program and never change, so they are set once: the
        // surface texture on unit 0 and the shadow map on unit 1, where DrawMeshes binds them.
        glUseProgram(d.lit[i].id);
        glUniform1i(d.lit[i].Loc("uTexture"), 0);
        glUniform1i(d.lit[i].Loc("uShadowMap"), 1);
    }
    if (!Link(d.depth, d.gles, shaders::kDepthVertex, shaders::kDepthFragment, error) ||
        !Link(d.particle, d.gles, shaders::kParticleVertex, shaders::kTexturedColourFragment, error) ||
        !Link(d.quad, d.gles, shaders::kQuadVertex, shaders::kTexturedColourFragment, error) ||
        !Link(d.sky, d.gles, shaders::kSkyVertex, shaders::kSkyFragment, error))
        return false;
    glUseProgram(d.particle.id);
    glUniform1i(d.particle.Loc("uTexture"), 0);
    glUseProgram(d.quad.id);
    glUniform1i(d.quad.Loc("uTexture"), 0);

    glGenBuffers(1, &d.instanceVbo);

    glGenVertexArrays(1, &d.particleVao);
    glBindVertexArray(d.particleVao);
    glGenBuffers(1, &d.particleCornerVbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.particleCornerVbo);
    // Two counter-clockwise triangles spanning -1 to 1. Particles use them as the corners of each
    // instance, and DrawSky uses the same six vertices to cover the screen.
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 8 is two 4-byte floats.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glGenBuffers(1, &d.particleInstanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.particleInstanceVbo);
    // Per-instance attributes; DrawParticles sets their pointers for each batch, since those
    // depend on the batch's first instance.
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }

    glGenVertexArrays(1, &d.quadVao);
    glBindVertexArray(d.quadVao);
    glGenBuffers(1, &d.quadVbo);
    glGenBuffers(1, &d.quadIbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.quadVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.quadIbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, u)));
    glEnableVertexAttribArray(2);
    // Four bytes normalised to 0..1, so a stored 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, r)));
    // Unbinding keeps later buffer bindings from changing the quad's vertex array by accident.
    glBindVertexArray(0);

    glGenTextures(1, &d.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Clouds read their value noise from a texture instead of hashing four lattice points per
    // octave per pixel: the same picture at a fraction of the work on a software renderer.
    {
        constexpr int kNoise = 256;
        std::vector<uint8_t> lattice(size_t(kNoise) * kNoise);
        // A xorshift generator with a fixed start value, so the lattice, and with it the clouds,
        // is the same on every run. The start must not be 0, because these shifts and xors turn 0
        // into 0 forever.
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& v : lattice) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = uint8_t(state >> 24);
        }
        glGenTextures(1, &d.noiseTexture);
        glBindTexture(GL_TEXTURE_2D, d.noiseTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kNoise, kNoise, 0, GL_RED, GL_UNSIGNED_BYTE, lattice.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glUseProgram(d.sky.id);
        glUniform1i(d.sky.Loc("uNoise"), 0);
    }

    GLint maxRenderbuffer = 0, maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    // A target has to fit both the renderbuffer and the viewport limits, so the smallest of them
    // counts: 16384 with a viewport of 8192x16384 gives 8192. The floor of 1 covers a query that
    // returned nothing.
    d.maxTargetSize = std::max(1, std::min({int(maxRenderbuffer), int(maxViewport[0]), int(maxViewport[1])}));
    // State that the draw methods take for granted: counter-clockwise front faces, and LEQUAL so
    // that a fragment at exactly the stored depth still passes.
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(err) + " while setting up";
        return false;
    }
    return true;
}

// glGetString returns null when it fails, for instance without a current context; a question mark
// then takes the place of that part.
std::string GlDevice::description() const {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_RENDERER) + ", " + str(GL_VERSION);
}

// Starts a frame: advances the clock, evicts on every 120th frame, makes the targets match the
// requested size and clears the one the scene will be drawn into. Sizes below 1 are raised to 1,
// so a minimised window still leaves valid targets.
void GlDevice::BeginFrame(int width, int height, float renderScale) {
    Impl& d = *impl_;
    ++d.frame;
    if (d.frame % 120 == 0) d.Evict();
    width = std::max(1, width);
    height = std::max(1, height);
    if (d.final.width != width || d.final.height != height) CreateTarget(d.final, width, height);
    // At 1280x720 a scale of 0.75 gives 960x540, drawn into its own target and stretched by
    // ResolveScene. A scale that rounds back to the same size draws straight into the final target
    // and needs no copy.
    const int sw = std::max(1, int(std::lround(float(width) * renderScale)));
    const int sh = std::max(1, int(std::lround(float(height) * renderScale)));
    d.sceneSeparate = sw != width || sh != height;
    if (d.sceneSeparate) {
        if (d.scene.width != sw || d.scene.height != sh) CreateTarget(d.scene, sw, sh);
    } else if (d.scene.fbo) {
        // Without a separate scene its memory is released at once, and memory() then counts it as
        // zero.
        DestroyTarget(d.scene);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d.sceneSeparate ? d.scene.fbo : d.final.fbo);
    glViewport(0, 0, sceneWidth(), sceneHeight());
    // The scissor and the depth mask both restrict glClear, so each is reset first; otherwise
    // state left by an earlier draw would leave part of the old frame in place.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int GlDevice::maxTargetSize() const { return impl_->maxTargetSize; }

// The size of the target the scene is drawn into, not of the window. It follows sceneSeparate and
// is therefore valid only after BeginFrame.
int GlDevice::sceneWidth() const { return impl_->sceneSeparate ? impl_->scene.width : impl_->final.width; }
int GlDevice::sceneHeight() const { return impl_->sceneSeparate ? impl_->scene.height : impl_->final.height; }

// Fills the shadow map from two lists. Kept casters are drawn into a larger depth buffer only when
// their version changes, and the part under the map is copied over; moving casters are drawn on
// top every frame. It ends with the scene target and viewport bound again, so it can run between
// BeginFrame and BeginView.
void GlDevice::RenderShadowMap(int size, const ShadowCasters& kept, const ShadowCasters& moving) {
    Impl& d = *impl_;
    if (size <= 0) {
        d.ReleaseShadows();
        return;
    }
    if (d.shadowSize != size) {
        d.ReleaseShadows();
        glGenTextures(1, &d.shadowTexture);
        glBindTexture(GL_TEXTURE_2D, d.shadowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, a lookup returns the result of testing the reference against the
        // stored depth, not the depth itself. LEQUAL passes when the receiver is no farther than
        // the nearest caster, so a pass means lit.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        const GLenum none = GL_NONE;
        glGenFramebuffers(1, &d.shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.shadowTexture, 0);
        // The framebuffer has depth only, so both colour outputs are switched off. This is state
        // of the framebuffer object and is set once, while it is bound.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        d.shadowSize = size;
    }
    // The map must lie wholly inside the kept buffer. With kept.size 3072 and size 2048, x may go
    // up to 1024; at 1100 the far edge would be 3148 and the kept casters are left out for that
    // frame. exchange below limits the message to the first time.
    const bool useKept = !kept.batches.empty() && kept.size >= size && kept.size <= d.maxTargetSize &&
                         kept.x >= 0 && kept.y >= 0 && kept.x + size <= kept.size && kept.y + size <= kept.size;
    if (!kept.batches.empty() && !useKept && !std::exchange(d.reportedKeptMisfit, true))
        Log::Error("GlDevice: kept shadow depth of {} texels with the map at {},{} does not fit; not drawn", kept.size,
                   kept.x, kept.y);
    if (useKept && d.keptSize != kept.size) {
        // Freeing the old buffer also resets keptVersion and mapFromKept, so a new size leads to a
        // full copy further down.
        d.ReleaseKept();
        // The same format as the map's, so copying between them is exact.
        const GLenum none = GL_NONE;
        glGenRenderbuffers(1, &d.keptDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, d.keptDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kept.size, kept.size);
        glGenFramebuffers(1, &d.keptFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, d.keptFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.keptDepth);
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        d.keptSize = kept.size;
    }
    // Clears and blits both obey the scissor, and clearing depth needs the depth mask on, so this
    // state comes before any of the work below. The kept and moving passes share it, which gives
    // both the same depth offset.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Depth is pushed back by the slope of each triangle, so lit faces do not shadow themselves
    // ("acne") while shadows still reach the feet of the objects that cast them.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 2.0f);
    glUseProgram(d.depth.id);
    // The depth program gets no transform of its own here, so the casters' instance data has to
    // contain the whole path into the map's space.
    SetMatrix(d.depth, "uViewProj", Matrix4x4::identity());
    // The map can be patched only if it was filled from the kept depth at this same offset. If the
    // offset moved, every texel lies over a different part of the kept buffer.
    bool whole = !d.mapFromKept || kept.x != d.copiedX || kept.y != d.copiedY;
    if (useKept && kept.version != d.keptVersion) {
        glBindFramebuffer(GL_FRAMEBUFFER, d.keptFbo);
        glViewport(0, 0, kept.size, kept.size);
        glClear(GL_DEPTH_BUFFER_BIT);
        d.DrawDepth(kept, stats_);
        d.keptVersion = kept.version;
        // New kept depth may differ anywhere in the map, so copying only the moving rectangles
        // would leave old shadows behind.
        whole = true;
    }
    if (useKept) {
        // While the map stands still only where moving casters were drawn, last frame or now,
        // differs from the kept depth: copying that alone saves most of a full-map copy.
        int x0 = 0, y0 = 0, x1 = size, y1 = size;
        if (!whole) {
            // The union of last frame's rectangle, where old casters must be wiped, and this
            // frame's. For 100..200 last frame and 150..300 now, the copy covers 100..300.
            x0 = std::min(d.dirtyX0, moving.x0);
            y0 = std::min(d.dirtyY0, moving.y0);
            x1 = std::max(d.dirtyX1, moving.x1);
            y1 = std::max(d.dirtyY1, moving.y1);
            // An empty rectangle must not enter the union: one at 0,0,0,0 would stretch the copy
            // to the map's corner. When either side is empty the other is used alone, and when
            // both are, the result is empty and the copy is skipped.
            if (d.dirtyX0 >= d.dirtyX1 || d.dirtyY0 >= d.dirtyY1) x0 = moving.x0, y0 = moving.y0, x1 = moving.x1, y1 = moving.y1;
            else if (moving.x0 >= moving.x1 || moving.y0 >= moving.y1) x0 = d.dirtyX0, y0 = d.dirtyY0, x1 = d.dirtyX1, y1 = d.dirtyY1;
            // Casters may reach beyond the map, so their rectangles can too. Clamping keeps the
            // blit inside both buffers, given the fit tested in useKept.
            x0 = std::clamp(x0, 0, size), y0 = std::clamp(y0, 0, size);
            x1 = std::clamp(x1, 0, size), y1 = std::clamp(y1, 0, size);
        }
        if (x0 < x1 && y0 < y1) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, d.keptFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.shadowFbo);
            // Source and destination have the same size, shifted by the kept offset. Depth can
            // only be blitted with GL_NEAREST.
            glBlitFramebuffer(kept.x + x0, kept.y + y0, kept.x + x1, kept.y + y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT,
                              GL_NEAREST);
        }
        d.mapFromKept = true;
        d.copiedX = kept.x;
        d.copiedY = kept.y;
        // Remembered for the next frame, which has to restore these texels. The rectangle must
        // cover everything the moving casters draw, or their old depth would stay in the map.
        d.dirtyX0 = moving.x0, d.dirtyY0 = moving.y0, d.dirtyX1 = moving.x1, d.dirtyY1 = moving.y1;
    } else {
        d.mapFromKept = false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    glViewport(0, 0, size, size);
    // A copied map already holds the right background, and clearing it would erase the kept
    // casters.
    if (!useKept) glClear(GL_DEPTH_BUFFER_BIT);
    d.DrawDepth(moving, stats_);
    // Polygon offset would otherwise also shift the depth of the scene's own triangles.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glBindFramebuffer(GL_FRAMEBUFFER, d.sceneSeparate ? d.scene.fbo : d.final.fbo);
    glViewport(0, 0, sceneWidth(), sceneHeight());
}

// Prepares one camera's rectangle within the scene target. Several views can share a target, so
// the clear is confined to this view.
void GlDevice::BeginView(const SceneView& v) {
    Impl& d = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, d.sceneSeparate ? d.scene.fbo : d.final.fbo);
    glViewport(v.x, v.y, v.width, v.height);
    // glClear ignores the viewport, so the scissor is what keeps the other views' pixels intact.
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.width, v.height);
    glDepthMask(GL_TRUE);
    // With any other clear flag nothing is cleared, and the view is drawn over the colour and
    // depth already there.
    GLbitfield clear = 0;
    if (v.clear == CameraClearFlags::Skybox || v.clear == CameraClearFlags::SolidColor) {
        glClearColor(v.clearColor.r, v.clearColor.g, v.clearColor.b, 1.0f);
        clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (v.clear == CameraClearFlags::DepthOnly) {
        clear |= GL_DEPTH_BUFFER_BIT;
    }
    if (clear) glClear(clear);
    glDisable(GL_SCISSOR_TEST);
}

// Draws lit batches in the order given, switching program and uniforms only where a batch differs
// from the one before. Batches sorted by feature and material therefore cost the least, while
// blended ones depend on the caller's order for a correct picture.
void GlDevice::DrawMeshes(const SceneView& v, std::span<const InstanceData> instances, std::span<const MeshBatch> batches) {
    Impl& d = *impl_;
    if (batches.empty()) return;
    glEnable(GL_DEPTH_TEST);
    // Shadows need both the view's wish and an existing map. After RenderShadowMap with size 0 the
    // texture name is 0 and the lookup is turned off through uShadowOn.
    const bool shadows = v.shadowOn && d.shadowTexture;
    // Everything that is constant for the view. Uniform values belong to a program object, so this
    // runs each time another variant becomes current.
    auto use = [&](Program& p) {
        glUseProgram(p.id);
        SetMatrix(p, "uViewProj", v.viewProj);
        SetMatrix(p, "uShadowMatrix", v.shadowMatrix);
        glUniform1i(p.Loc("uShadowOn"), shadows ? 1 : 0);
        glUniform1f(p.Loc("uShadowTexel"), v.shadowTexel);
        glUniform3f(p.Loc("uSunDirection"), v.sunDirection.x, v.sunDirection.y, v.sunDirection.z);
        glUniform3f(p.Loc("uSunColor"), v.sunColor.r, v.sunColor.g, v.sunColor.b);
        glUniform3f(p.Loc("uAmbient"), v.ambient.r, v.ambient.g, v.ambient.b);
        glUniform3f(p.Loc("uGroundAmbient"), v.groundAmbient.r, v.groundAmbient.g, v.groundAmbient.b);
        glUniform1f(p.Loc("uOcclusionPower"), v.occlusionPower);
        SetGrade(p, v);
        glUniform3f(p.Loc("uCameraPosition"), v.cameraPosition.x, v.cameraPosition.y, v.cameraPosition.z);
        glUniform4f(p.Loc("uFogColor"), v.fogColor.r, v.fogColor.g, v.fogColor.b, 1.0f);
        glUniform4f(p.Loc("uFog"), float(v.fogMode), v.fogDensity, v.fogStart, v.fogEnd);
    };
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? d.shadowTexture : 0);
    // Unit 0 must be active again before the loop, because TextureFor and the bind that follows it
    // act on the active unit and would otherwise replace the shadow map.
    glActiveTexture(GL_TEXTURE0);
    d.StreamInstances(instances);
    // What the current program was last given. The starting -1 for unlit, variant and triplanar
    // cannot equal a real value, so the first batch sets them.
    int unlit = -1, variant = -1;
    float bump = -1, triplanar = -1, specular = -1, gloss = -1;
    for (const MeshBatch& b : batches) {
        GpuMesh* g = b.mesh ? d.MeshFor(*b.mesh) : nullptr;
        if (!g || !b.count) continue;
        d.SetBlend(b.blend);
        if (b.doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        // Repeats per unit of length: a tile of 2 gives 0.5. A worldTile of 0 or less gives 0,
        // which avoids the division and selects a program without triplanar mapping.
        const float perMetre = v.triplanar && b.worldTile > 0 ? 1.0f / b.worldTile : 0.0f;
        // Picks the index into lit. A batch with bump 0.5 and a tile of 2 gives 1 | 2 = 3; if
        // bumpScale is 0, the relief bit drops out and the index is 2.
        const int want = (b.bump * v.bumpScale > 0 && !b.unlit ? Impl::kRelief : 0) | (perMetre > 0 ? Impl::kTriplanar : 0);
        if (want != variant) {
            variant = want;
            use(d.lit[want]);
            // The new program does not share the old one's uniforms, so what was sent before is
            // forgotten and the per-batch values go out again.
            unlit = -1;
            bump = triplanar = specular = gloss = -1;
        }
        Program& p = d.lit[variant];
        if (unlit != int(b.unlit)) {
            unlit = int(b.unlit);
            glUniform1i(p.Loc("uUnlit"), unlit);
        }
        // Comparing b.bump alone is enough, since v.bumpScale is the same for the whole call.
        if (bump != b.bump) {
            bump = b.bump;
            glUniform1f(p.Loc("uBump"), b.bump * v.bumpScale);
            glUniform1i(p.Loc("uHeightInAlpha"), b.bump > 0 ? 1 : 0);
        }
        if (specular != b.specular || gloss != b.glossiness) {
            specular = b.specular;
            gloss = b.glossiness;
            glUniform2f(p.Loc("uSpecular"), b.unlit ? 0.0f : b.specular, b.glossiness);
        }
        if (triplanar != perMetre) {
            triplanar = perMetre;
            glUniform1f(p.Loc("uTriplanar"), perMetre);
        }
        glBindTexture(GL_TEXTURE_2D, d.TextureFor(b.texture));
        glBindVertexArray(g->vao);
        // Comes after the mesh's vertex array is bound, because the pointers are stored in
        // whichever array is current.
        d.PointInstanceAttributes(b.first);
        glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
        ++stats_.drawCalls;
        stats_.triangles += int64_t(g->indexCount / 3) * b.count;
    }
    // Turns depth writes back on after a blended batch, so the next clear and the next opaque draw
    // work.
    d.SetBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

// Fills the view with sky, and does nothing unless its clear flag asks for one. Depth is tested
// but not written, so the sky never hides geometry drawn after it.
void GlDevice::DrawSky(const SceneView& v) {
    Impl& d = *impl_;
    if (v.clear != CameraClearFlags::Skybox) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(d.sky.id);
    SetMatrix(d.sky, "uInverseViewProj", v.inverseViewProj);
    glUniform3f(d.sky.Loc("uCameraPosition"), v.cameraPosition.x, v.cameraPosition.y, v.cameraPosition.z);
    glUniform3f(d.sky.Loc("uSkyTop"), v.skyTop.r, v.skyTop.g, v.skyTop.b);
    glUniform3f(d.sky.Loc("uSkyHorizon"), v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b);
    glUniform3f(d.sky.Loc("uSunDirection"), v.sunDirection.x, v.sunDirection.y, v.sunDirection.z);
    glUniform3f(d.sky.Loc("uSunColor"), v.sunColor.r, v.sunColor.g, v.sunColor.b);
    // With skyDetail off, cloud cover and the sun disc are both sent as zero; the program stays
    // the same.
    glUniform1f(d.sky.Loc("uClouds"), v.skyDetail ? v.cloudCover : 0.0f);
    glUniform1i(d.sky.Loc("uSunDisc"), v.skyDetail && v.sunDisc ? 1 : 0);
    SetGrade(d.sky, v);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.noiseTexture);
    // The particle quad's corners are a screen-filling quad; its instance attributes go unused.
    glBindVertexArray(d.particleVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// Draws each particle as one instance of the shared corner quad. The uniforms for the camera's
// right and up directions are sent along with the view matrix, and culling is off so a quad shows
// whichever way it winds.
void GlDevice::DrawParticles(const SceneView& v, std::span<const ParticleInstance> instances,
                             std::span<const ParticleBatch> batches) {
    Impl& d = *impl_;
    if (batches.empty() || instances.empty()) return;
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(d.particle.id);
    SetMatrix(d.particle, "uViewProj", v.viewProj);
    glUniform3f(d.particle.Loc("uCameraRight"), v.cameraRight.x, v.cameraRight.y, v.cameraRight.z);
    glUniform3f(d.particle.Loc("uCameraUp"), v.cameraUp.x, v.cameraUp.y, v.cameraUp.z);
    glBindVertexArray(d.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.particleInstanceVbo);
    const GLsizeiptr bytes = GLsizeiptr(instances.size_bytes());
    if (bytes > d.particleCapacity) d.particleCapacity = std::max<GLsizeiptr>(bytes, d.particleCapacity * 2);
    // New storage on each call, as in StreamInstances, so the driver need not wait for draws that
    // still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, d.particleCapacity, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances.data());
    for (const ParticleBatch& b : batches) {
        if (!b.count) continue;
        // Particles always blend: an opaque batch is drawn as transparent, which also keeps depth
        // writes off.
        d.SetBlend(b.blend == BlendMode::Opaque ? BlendMode::Transparent : b.blend);
        const size_t base = size_t(b.first) * sizeof(ParticleInstance);
        // The batch's offset goes into the pointers, as there is no base-instance draw. They refer
        // to particleInstanceVbo, bound above; TextureFor does not change that binding.
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), reinterpret_cast<void*>(base));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                              reinterpret_cast<void*>(base + offsetof(ParticleInstance, color)));
        glBindTexture(GL_TEXTURE_2D, d.TextureFor(b.texture));
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(b.count));
        ++stats_.drawCalls;
        stats_.triangles += 2 * int64_t(b.count);
    }
    d.SetBlend(BlendMode::Opaque);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// Draws indexed, textured quads with one matrix into the bound framebuffer, in batch order and
// always blended, so later batches cover earlier ones. All batches share one vertex and one index
// upload.
void GlDevice::DrawQuads(const Matrix4x4& matrix, std::span<const QuadVertex> vertices, std::span<const uint32_t> indices,
                         std::span<const QuadBatch> batches, bool depthTest) {
    Impl& d = *impl_;
    if (batches.empty() || indices.empty()) return;
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    d.SetBlend(BlendMode::Transparent);
    glUseProgram(d.quad.id);
    SetMatrix(d.quad, "uMatrix", matrix);
    // Bound before the index upload, because the element buffer binding comes with this vertex
    // array; with another array bound, the upload would land in that one's index buffer.
    glBindVertexArray(d.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.quadVbo);
    const GLsizeiptr vbytes = GLsizeiptr(vertices.size_bytes()), ibytes = GLsizeiptr(indices.size_bytes());
    if (vbytes > d.quadVboCapacity) d.quadVboCapacity = std::max<GLsizeiptr>(vbytes, d.quadVboCapacity * 2);
    if (ibytes > d.quadIboCapacity) d.quadIboCapacity = std::max<GLsizeiptr>(ibytes, d.quadIboCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, d.quadVboCapacity, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, vertices.data());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, d.quadIboCapacity, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, indices.data());
    for (const QuadBatch& b : batches) {
        if (!b.indexCount) continue;
        if (b.clip) {
            glEnable(GL_SCISSOR_TEST);
            // Scissor coordinates are in pixels from the lower left of the target. A negative size
            // is a GL error and would leave the previous clip in force, so it becomes 0, which
            // draws nothing.
            glScissor(b.clipX, b.clipY, std::max(0, b.clipWidth), std::max(0, b.clipHeight));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, d.TextureFor(b.texture));
        glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(size_t(b.firstIndex) * sizeof(uint32_t)));
        ++stats_.drawCalls;
        stats_.triangles += b.indexCount / 3;
    }
    // The last batch may have left its clip on, which would also cut later clears and blits.
    glDisable(GL_SCISSOR_TEST);
    d.SetBlend(BlendMode::Opaque);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

// Brings the scene to full size and makes the final target current, so that whatever is drawn
// next, such as an overlay, has full resolution. Without a separate scene only the binding and
// viewport change.
void GlDevice::ResolveScene() {
    Impl& d = *impl_;
    if (d.sceneSeparate) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.final.fbo);
        // Only colour is copied. Linear filtering is allowed for colour and smooths the change of
        // size.
        glBlitFramebuffer(0, 0, d.scene.width, d.scene.height, 0, 0, d.final.width, d.final.height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d.final.fbo);
    glViewport(0, 0, d.final.width, d.final.height);
}

// Copies the final image to the window's framebuffer, 0. The final target is bound again
// afterwards, so its picture can still be read with ReadPixels.
void GlDevice::Present(int windowWidth, int windowHeight) {
    Impl& d = *impl_;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.final.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, d.final.width, d.final.height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, d.final.fbo);
    // Asking for errors can stall a GPU, so only now and then; a driver that rejects a call shows
    // up in the log instead of as a silently wrong picture.
    if (d.frame % 300 == 1)
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            if (d.reportedErrors.insert(e).second) Log::Error("GlDevice: OpenGL reported error 0x{:04x}", unsigned(e));
}

// Blocks until the GPU has completed all commands issued so far.
void GlDevice::Finish() { glFinish(); }

// An estimate from the recorded sizes, not a figure from the driver. It makes no GL calls.
GpuMemory GlDevice::memory() const {
    const Impl& d = *impl_;
    GpuMemory m;
    for (const auto& [id, t] : d.textures) {
        if (!t.id) continue;
        // For a 256x256 Rgba8 texture the base is 262144 bytes, and the added third brings it to
        // 349525.
        const int64_t base = int64_t(t.width) * t.height * (t.format == TextureFormat::Alpha8 ? 1 : 4);
        m.textureBytes += base + base / 3;  // a full mip chain adds a third
    }
    // Targets that do not exist have size 0 and add nothing, so no check is needed.
    for (const Target* t : {&d.scene, &d.final})
        m.targetBytes += int64_t(t->width) * t->height * (4 + 4);  // colour and depth-stencil
    m.targetBytes += (int64_t(d.shadowSize) * d.shadowSize + int64_t(d.keptSize) * d.keptSize) * 3;  // 24-bit depth
    for (const auto& [id, g] : d.meshes) m.meshBytes += g.bytes;
    return m;
}

// Returns the final target as a bitmap with the top row first, or an empty one before the first
// BeginFrame. It waits for the GPU to finish the picture, so it is costly inside a running frame.
Bitmap GlDevice::ReadPixels() const {
    const Impl& d = *impl_;
    if (!d.final.fbo) return {};
    Bitmap img(d.final.width, d.final.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.final.fbo);
    // Tightly packed rows, to match the bitmap's own storage.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, d.final.width, d.final.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels().data());
    // GL delivers the bottom row first.
    img.FlipVertically();
    // The picture is opaque whatever blending left in the alpha channel.
    for (auto& p : img.pixels()) p.a = 255;
    return img;
}

}  // namespace ft
