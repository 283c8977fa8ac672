// Content.h -- registration of scenes, object templates and catalogues at start-up.
//
// Each content file registers itself:
//   FT_CONTENT_REGISTRAR(MenuScene) { SceneRegistry::Register("MainMenu", BuildMainMenu); }
// and the executable (or a test) calls RegisterAllContent() once before the first scene loads.
#pragma once

#include <functional>
#include <string>

namespace ft {

class Context;

void AddContentRegistrar(const char* name, std::function<void()> fn);
// Runs every registrar once, in name order; later calls do nothing.
void RegisterAllContent();

// Wraps the registered scene `name` so that `after` runs on every build of it, after the builder
// registered so far; false (nothing done) when no such scene is registered yet.
bool ExtendScene(const std::string& name, std::function<void(Context&)> after);

}  // namespace ft

#define FT_CONTENT_REGISTRAR(Name)                                                         \
    static void FtContent_##Name();                                                        \
    namespace {                                                                            \
    struct FtContentRegistrar_##Name {                                                     \
        FtContentRegistrar_##Name() { ::ft::AddContentRegistrar(#Name, &FtContent_##Name); } \
    } ftContentRegistrar_##Name;                                                           \
    }                                                                                      \
    static void FtContent_##Name()
