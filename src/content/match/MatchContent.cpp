// MatchContent.cpp -- loads the match catalogues, generates the ambient music and reads the map layouts.
#include "content/match/MatchContent.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSynth.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "game/match/MatchFrontEnd.h"

namespace ft {

using nlohmann::json;

namespace {

// A soft pad: each chord's notes as sine tones with slow attack and release, chords back to back.
AudioClipPtr AmbientPad(const std::string& name, float seconds, float rootHz, const std::vector<std::vector<int>>& chords) {
    using namespace AudioSynth;
    Samples out;
    // Without chords or a positive length the clip is one second of silence, which also keeps the
    // division below away from a zero chord count.
    if (chords.empty() || seconds <= 0) return ToClip(name, Samples(FramesFor(1.0f, kDefaultRate), 0.0f));
    // The chords share the length equally: 24 seconds over four chords gives 6 seconds each,
    // starting at 0, 6, 12 and 18.
    const float each = seconds / float(chords.size());
    for (size_t i = 0; i < chords.size(); ++i) {
        Samples chord;
        for (int semitone : chords[i]) {
            // Semitones count from the root in equal temperament, so 12 doubles the frequency and
            // negative values go below it. With a root of 110 Hz, 7 gives about 164.8 Hz.
            const float hz = rootHz * std::pow(2.0f, float(semitone) / 12.0f);
            Samples tone = Tone(Wave::Sine, hz, each, kDefaultRate, 0.3f);
            // A faint triangle wave an octave up, at a sixth of the sine's level, adds some
            // brightness to the note.
            MixInto(tone, Tone(Wave::Triangle, hz * 2.0f, each, kDefaultRate, 0.05f));
            MixInto(chord, tone);
        }
        // The envelope's times are fractions of the chord's length, so the swell keeps its shape
        // whether chords are short or long.
        ApplyEnvelope(chord, Envelope{each * 0.3f, each * 0.2f, 0.8f, each * 0.3f});
        MixInto(out, chord, 1.0f, each * float(i));
    }
    LowPass(out, 1800.0f);
    // Levelling comes after mixing and filtering because both change the loudness; chords with
    // many notes would otherwise make a louder clip.
    Normalize(out, 0.6f);
    return ToClip(name, std::move(out));
}

// Turns the "ambient" list into clips. A missing list, or one that is not an array, gives an empty
// result without an error.
std::vector<AudioClipPtr> ReadAmbient(const json& match) {
    std::vector<AudioClipPtr> clips;
    if (!match.contains("ambient") || !match["ambient"].is_array()) return clips;
    for (const json& a : match["ambient"]) {
        // The try sits inside the loop so that a missing key or a wrong type costs only its own
        // entry; the others still become clips.
        try {
            clips.push_back(AmbientPad(a.at("name").get<std::string>(), a.at("seconds").get<float>(),
                                       a.at("root").get<float>(), a.at("chords").get<std::vector<std::vector<int>>>()));
        } catch (const json::exception& e) {
            Log::Error("match.json: an ambient entry is malformed ({}); it is skipped", e.what());
        }
    }
    return clips;
}

// Accepts exactly three finite numbers. On failure `out` is left untouched, which callers use to
// keep a default, as with the optional colours.
bool ReadVec3(const json& j, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (const json& v : j)
        if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// Appends the boxes listed under `key`. A missing key counts as success with nothing added; the
// first bad entry stops the reading and is named in `error` by its index.
bool ReadBoxes(const json& j, const char* key, std::vector<MapBox>& out, std::string& error) {
    if (!j.contains(key)) return true;
    if (!j[key].is_array()) return (error = fmt::format("\"{}\" must be a list", key), false);
    for (size_t i = 0; i < j[key].size(); ++i) {
        const json& b = j[key][i];
        MapBox box;
        box.color = Color{0.6f, 0.6f, 0.58f, 1};
        // The object test has to come first, since value() throws on anything else. A missing "at"
        // or "size" becomes null, which ReadVec3 rejects.
        if (!b.is_object() || !ReadVec3(b.value("at", json()), box.at) || !ReadVec3(b.value("size", json()), box.size) ||
            box.size.x <= 0 || box.size.y <= 0 || box.size.z <= 0)
            return (error = fmt::format("{}[{}] needs \"at\" and a positive \"size\", three numbers each", key, i), false);
        Vector3 c;
        // A malformed colour is not an error: the box keeps the grey set above.
        if (b.contains("color") && ReadVec3(b["color"], c)) box.color = Color{c.x, c.y, c.z, 1};
        out.push_back(box);
    }
    return true;
}

// A top-down picture of the layout: floor, walls, cover, and the spawn points in team colours.
Sprite MapPreview(const MapLayout& m, const std::string& name) {
    constexpr int kW = 240, kH = 132;
    Bitmap bmp(kW, kH, Rgba8{24, 28, 34, 255});
    // The tighter axis sets the scale, so the whole floor fits with a margin of at least 4 pixels.
    // A 100 by 50 floor gives min(2.32, 2.48) = 2.32 pixels per metre and spans x from 4 to 236.
    const float scale = std::min((kW - 8) / m.floorSize.x, (kH - 8) / m.floorSize.y);
    auto toPixel = [&](float x, float z, int& px, int& py) {
        px = int(std::lround(kW / 2.0f + x * scale));
        // Z is subtracted so that larger z lands on a smaller row; fill relies on this when it
        // takes cz + sz / 2 as its first row.
        py = int(std::lround(kH / 2.0f - z * scale));
    };
    auto fill = [&](float cx, float cz, float sx, float sz, Rgba8 c) {
        int x0, y0, x1, y1;
        toPixel(cx - sx / 2, cz + sz / 2, x0, y0);
        toPixel(cx + sx / 2, cz - sz / 2, x1, y1);
        // Both ends are included, so even a tiny rectangle inside the picture marks a pixel. The
        // clamps keep shapes that reach past the floor from writing outside the bitmap.
        for (int y = std::max(0, y0); y <= std::min(kH - 1, std::max(y1, y0)); ++y)
            for (int x = std::max(0, x0); x <= std::min(kW - 1, std::max(x1, x0)); ++x) bmp.Set(x, y, c);
    };
    fill(0, 0, m.floorSize.x, m.floorSize.y, Rgba8::From(m.floorColor));
    // Later fills cover earlier ones, so the drawing order matters. 1 / scale is one pixel in
    // metres, the least thickness given to a wall.
    for (const MapBox& b : m.walls) fill(b.at.x, b.at.z, std::max(b.size.x, 1.0f / scale), std::max(b.size.z, 1.0f / scale), Rgba8::From(b.color));
    for (const MapBox& b : m.boxes) fill(b.at.x, b.at.z, b.size.x, b.size.z, Rgba8::From(b.color));
    // Brushes from low to high, lighter the higher they stand, so levels read from above.
    std::vector<const MapBrush*> brushes;
    for (const MapBrush& b : m.brushes) brushes.push_back(&b);
    // Sorted by top height, centre plus half the size. The sort is stable, so of two brushes
    // equally high the one later in the list stays on top.
    std::stable_sort(brushes.begin(), brushes.end(), [](auto* a, auto* b) { return a->at.y + a->size.y / 2 < b->at.y + b->size.y / 2; });
    const auto* materials = MaterialCatalogue();
    for (const MapBrush* b : brushes) {
        Color c{0.6f, 0.6f, 0.6f, 1};
        if (materials)
            if (auto it = materials->find(b->material); it != materials->end()) {
                // The catalogue colour is the fallback; a palette entry for the brush's own tint,
                // or else for the material's, replaces it.
                c = it->second.color;
                auto p = m.look.palette.find(b->tint.empty() ? it->second.tint : b->tint);
                if (p != m.look.palette.end()) c = p->second;
            }
        // The blend towards white grows with the top's height: 3 m gives 0.25, and from 6 m up it
        // stays at 0.5 so the material's colour remains visible.
        const float lift = std::clamp((b->at.y + b->size.y / 2) / 12.0f, 0.0f, 0.5f);
        c = Color::Lerp(c, Color::white(), lift);
        const float yaw = b->yawDegrees * 3.14159265f / 180.0f;
        // fill draws only upright rectangles, so a turned brush is shown by the bounds of its
        // footprint. A 10 by 2 brush becomes 2 by 10 at 90 degrees and about 8.5 by 8.5 at 45.
        const float sx = std::fabs(std::cos(yaw)) * b->size.x + std::fabs(std::sin(yaw)) * b->size.z;
        const float sz = std::fabs(std::sin(yaw)) * b->size.x + std::fabs(std::cos(yaw)) * b->size.z;
        fill(b->at.x, b->at.z, std::max(sx, 1.0f / scale), std::max(sz, 1.0f / scale), Rgba8::From(c));
    }
    for (const MapSpawn& s : m.spawns) {
        const Rgba8 c = s.tag == "RedTeamSpawn"    ? Rgba8{220, 60, 50, 255}
                        : s.tag == "BlueTeamSpawn" ? Rgba8{60, 110, 230, 255}
                        : s.tag == "VehicleSpawn"  ? Rgba8{240, 200, 60, 255}
                                                   : Rgba8{240, 240, 240, 255};
        // Dividing by the scale keeps the markers about the same size in pixels on small and large
        // floors.
        fill(s.at.x, s.at.z, 3.0f / scale, 3.0f / scale, c);
    }
    auto tex = Texture::FromBitmap(bmp);
    tex->name = name;
    tex->repeat = false;
    return Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(kW), float(kH)}, name);
}

}  // namespace

// Everything is read into a local layout and moved to `out` only at the end, so a failed parse
// leaves `out` as it was. The error returns use the comma operator: they set the message, then
// yield false.
bool ParseMapLayout(const std::string& name, const std::string& text, MapLayout& out, std::string& error) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        error = fmt::format("not valid JSON: {}", e.what());
        return false;
    }
    if (!j.is_object()) return (error = "expected an object", false);
    MapLayout m;
    m.name = name;
    if (j.contains("floor")) {
        const json& f = j["floor"];
        // Bots sample the play space on a grid: a town-sized floor is a typing mistake.
        if (!f.is_array() || f.size() != 2 || !f[0].is_number() || !f[1].is_number() || !(f[0].get<float>() > 0) ||
            !(f[1].get<float>() > 0) || f[0].get<float>() > 1000 || f[1].get<float>() > 1000)
            return (error = "\"floor\" must be two positive numbers up to 1000 (width, depth)", false);
        m.floorSize = {f[0].get<float>(), f[1].get<float>()};
    }
    Vector3 c;
    if (j.contains("floorColor") && ReadVec3(j["floorColor"], c)) m.floorColor = Color{c.x, c.y, c.z, 1};
    if (j.contains("camera")) {
        const json& cam = j["camera"];
        if (!cam.is_object() || !ReadVec3(cam.value("at", json()), m.cameraAt) || !ReadVec3(cam.value("lookAt", json()), m.cameraLookAt))
            return (error = "\"camera\" needs \"at\" and \"lookAt\", three numbers each", false);
    }
    if (!ReadBoxes(j, "walls", m.walls, error) || !ReadBoxes(j, "boxes", m.boxes, error)) return false;
    // The look and the floor size must be read before the surround, because SurroundBrushes takes
    // both.
    if (!ParseLook(j, m.look, error)) return false;
    if (j.contains("brushes") || j.contains("props")) {
        const auto* materials = MaterialCatalogue();
        if (!materials) return (error = "the material catalogue is missing or malformed", false);
        // value() returns a copy here, and binding it to a const reference keeps that temporary
        // alive for the loop below.
        const json& brushes = j.value("brushes", json::array());
        if (!brushes.is_array()) return (error = "\"brushes\" must be a list", false);
        for (size_t i = 0; i < brushes.size(); ++i) {
            MapBrush b;
            // The message is formatted from the old `error` before being assigned back, so the
            // brush's own reason survives behind its index, as in "brushes[3]: ...".
            if (!ParseBrush(brushes[i], *materials, b, error)) return (error = fmt::format("brushes[{}]: {}", i, error), false);
            m.brushes.push_back(b);
        }
        const json& props = j.value("props", json::array());
        if (!props.is_array()) return (error = "\"props\" must be a list", false);
        for (size_t i = 0; i < props.size(); ++i) {
            MapProp p;
            if (!ParseProp(props[i], p, error)) return (error = fmt::format("props[{}]: {}", i, error), false);
            m.props.push_back(p);
            // A prop is stored twice: as placed in `props`, and as solids in `brushes`. Code that
            // builds from `brushes` must not expand `props` again, or each prop would appear
            // double.
            for (MapBrush& b : ExpandProp(p)) m.brushes.push_back(std::move(b));
        }
    }
    if (j.contains("surround")) {
        if (!ParseSurround(j["surround"], m.surround, error)) return false;
        m.hasSurround = true;
        // These stay apart from `brushes`, so MapPreview does not draw them.
        m.surroundBrushes = SurroundBrushes(m.surround, m.floorSize, m.look);
    }
    if (j.contains("zones")) {
        if (!j["zones"].is_array()) return (error = "\"zones\" must be a list", false);
        for (size_t i = 0; i < j["zones"].size(); ++i) {
            MapZone z;
            if (!ParseZone(j["zones"][i], z, error)) return (error = fmt::format("zones[{}]: {}", i, error), false);
            m.zones.push_back(z);
        }
    }
    if (!j.contains("spawns") || !j["spawns"].is_object()) return (error = "\"spawns\" must map tags to points", false);
    for (const char* tag : {"DeathMatchSpawn", "RedTeamSpawn", "BlueTeamSpawn", "VehicleSpawn"}) {
        const json& list = j["spawns"].value(tag, json::array());
        if (!list.is_array()) return (error = fmt::format("spawns.{} must be a list", tag), false);
        for (size_t i = 0; i < list.size(); ++i) {
            const json& p = list[i];
            MapSpawn s;
            s.tag = tag;
            // The size is checked before the elements are indexed. [10, 0, -5, 90] becomes a point
            // at (10, 0, -5) with a yaw of 90 degrees.
            if (!p.is_array() || p.size() != 4 || !ReadVec3(json{p[0], p[1], p[2]}, s.at) || !p[3].is_number())
                return (error = fmt::format("spawns.{}[{}] must be [x, y, z, yawDegrees]", tag, i), false);
            s.yawDegrees = p[3].get<float>();
            m.spawns.push_back(s);
        }
    }
    // Vehicle spawns are absent from this list because a map may do without them; the other three
    // tags each need a point.
    for (const char* tag : {"DeathMatchSpawn", "RedTeamSpawn", "BlueTeamSpawn"}) {
        bool any = false;
        for (const MapSpawn& s : m.spawns) any = any || s.tag == tag;
        if (!any) return (error = fmt::format("spawns.{} needs at least one point", tag), false);
    }
    out = std::move(m);
    return true;
}

// Loads on the first call and returns the same pointer afterwards. The static keeps ownership, so
// callers must not delete it.
const MatchContentData* MatchContent() {
    static std::unique_ptr<MatchContentData> data;
    static bool tried = false;
    if (tried) return data.get();
    // Set before loading, so a failed attempt is remembered too: later calls return null without
    // trying or logging again.
    tried = true;
    auto d = std::make_unique<MatchContentData>();
    std::string error;
    if (!LoadMatchCatalogue(d->catalogue, error)) {
        Log::Error("Match catalogues: {}", error);
        return nullptr;
    }
    // Ambient music is optional: if the file cannot be read or parsed, `ambient` stays empty and
    // the maps still load.
    if (auto text = Files::ReadText(Paths::Asset("match.json"))) {
        try {
            d->ambient = ReadAmbient(json::parse(*text));
        } catch (const json::exception&) {
        }
    }
    // `maps` and `mapFiles` run in parallel by index. `d->maps` may come out shorter, since failed
    // maps are left out, so its indices need not match the catalogue's; each layout carries its
    // map's name.
    for (size_t i = 0; i < d->catalogue.maps.size(); ++i) {
        const std::string& name = d->catalogue.maps[i].MapName;
        const std::string file = d->catalogue.mapFiles[i].empty() ? "maps/" + name + ".json" : d->catalogue.mapFiles[i];
        auto text = Files::ReadText(Paths::Asset(file));
        MapLayout layout;
        if (!text) {
            Log::Error("Map {}: cannot read {}; the map is left out", name, Paths::Asset(file));
        } else if (!ParseMapLayout(name, *text, layout, error)) {
            Log::Error("Map {} ({}): {}; the map is left out", name, file, error);
        } else {
            const std::string image = d->catalogue.maps[i].MapLoadImage.empty() ? "maps/" + name : d->catalogue.maps[i].MapLoadImage;
            // The preview has to be drawn before the layout is moved away on the next line.
            frontend::RegisterImage(image, MapPreview(layout, image));
            d->maps.push_back(std::move(layout));
        }
    }
    data = std::move(d);
    return data.get();
}

}  // namespace ft
