// GpuMemory.h -- what the renderer holds on the GPU.
#pragma once

#include <cstdint>

namespace ft {

// What the device holds on the GPU, in bytes (estimated from sizes and formats).
struct GpuMemory {
    int64_t textureBytes = 0;  // sampled textures, mip chains included
    int64_t targetBytes = 0;   // the frame's render targets and the shadow map
    int64_t meshBytes = 0;     // vertex and index buffers
};

}  // namespace ft
