// Shaders.h -- GLSL sources of the renderer, written once for OpenGL 3.3 core and OpenGL ES 3.0.
#pragma once

#include <string>

namespace ft::shaders {

// The version line and precision statements for the chosen API, put before every source.
std::string Prelude(bool gles, bool fragment);

extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kParticleVertex;
extern const char* const kTexturedColourFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kQuadVertex;

}  // namespace ft::shaders
