// The shipped weapon catalogue and the checks on malformed ones.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/platform/Paths.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

// Loads the shipped weapon catalogue, feeds broken ones to the parser, and searches the shipped
// content for the names of real guns. Loading and parsing return false and put a reason in the
// error string on failure; on success they fill the catalogue passed in. The tests share no state,
// so they can run in any order. WordsOf collects the words that the last test looks through.
TEST(WeaponCatalogue, TheShippedCatalogueHoldsEveryKindWithTheKnifeAtTenAndAPistolAtFour) {
    WeaponCatalogue c;
    std::string error;
    ASSERT_TRUE(LoadWeaponCatalogue(c, error)) << error;
    // Fatal, because entries 4 and 10 are indexed directly below.
    ASSERT_GE(c.entries.size(), 12u);
    // Ids must be dense from 0, so the position in the list is also the weapon's id. Reordering
    // the shipped weapons breaks these checks.
    EXPECT_EQ(c.entries[10].tuning.FirstMode, "knife");
    EXPECT_EQ(c.entries[10].weapon.WeaponType, WeaponClass::Special);
    EXPECT_EQ(c.entries[4].weapon.WeaponType, WeaponClass::Pistol);
    // A set drops repeats, so its size is the number of different classes, however many weapons
    // share one.
    std::set<WeaponClass> classes;
    bool burstRifle = false, launcher = false;
    for (const auto& e : c.entries) {
        classes.insert(e.weapon.WeaponType);
        burstRifle |= e.weapon.WeaponType == WeaponClass::Rifle && e.tuning.SecondMode == "burst";
        launcher |= e.tuning.FirstMode == "launcher" && !e.tuning.projectile.empty();
        EXPECT_FALSE(e.weapon.WeaponDesc.empty()) << e.key;
    }
    EXPECT_EQ(classes.size(), 8u) << "rifle, sniper, LMG, shotgun, launcher, SMG, pistol, knife";
    EXPECT_TRUE(burstRifle);
    EXPECT_TRUE(launcher);
}

TEST(WeaponCatalogue, MalformedCataloguesAreRefusedWithTheReason) {
    // Valid on its own, so when a case built from it is refused, the cause is what was added
    // around it.
    const std::string good = R"({"id": 0, "key": "A", "name": "A", "class": "Rifle", "desc": "d"})";
    struct Case {
        std::string json;
        const char* reason;
    };
    // The second field is a fragment looked for in the error text. A message can be reworded as
    // long as it keeps that fragment.
    const Case cases[] = {
        {"not json", "not JSON"},
        {R"({"weapons": []})", "non-empty"},
        {R"({"weapons": [{"id": 1, "key": "A", "name": "A", "class": "Rifle", "desc": "d"}]})", "dense"},
        {R"({"weapons": [{"id": 0, "key": "A", "name": "A", "class": "Cannon", "desc": "d"}]})", "unknown class"},
        {R"({"weapons": [{"id": 0, "key": "A", "name": "A", "class": "Rifle", "desc": "d", "tuning": {"firstMode": "laser"}}]})", "first mode"},
        {R"({"weapons": [{"id": 0, "key": "A", "name": "A", "class": "Rifle", "desc": "d", "tuning": {"firstMode": "launcher"}}]})", "projectile"},
        {R"({"weapons": [{"id": 0, "key": "A", "name": "A", "class": "Rifle", "desc": "d", "tuning": {"clipSize": "x"}}]})", "clipSize"},
        {"{\"notAllowed\": [3], \"weapons\": [" + good + "]}", "notAllowed"},
        {"{\"weapons\": [" + good + ", " + R"({"id": 1, "key": "A", "name": "B", "class": "Rifle", "desc": "d"})" + "]}", "twice"},
    };
    for (const Case& c : cases) {
        // A fresh catalogue and error string for each case, so a message left from an earlier one
        // cannot satisfy the search.
        WeaponCatalogue out;
        std::string error;
        EXPECT_FALSE(ParseWeaponCatalogue(c.json, out, error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    WeaponCatalogue out;
    std::string error;
    // The accepted twin of the refused notAllowed case: with one weapon the only id is 0, so 0
    // passes where 3 failed.
    ASSERT_TRUE(ParseWeaponCatalogue("{\"notAllowed\": [0], \"weapons\": [" + good + "]}", out, error)) << error;
    EXPECT_EQ(out.notAllowed, std::vector<int>{0});
    // The JSON gives no template name, so it is built from the key: "A" becomes "FP_A".
    EXPECT_EQ(out.entries[0].weapon.FirstPersonTemplate.name, "FP_A");
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// Every word of every shipped content file, keys and values (weapon keys and names, texts in both
// languages, map and mode names), in lower case; a word keeps the joiners model names use.
void WordsOf(const nlohmann::json& j, std::set<std::string>& out) {
    auto add = [&](const std::string& text) {
        std::string word;
        // The added space closes the last word, which would otherwise never be stored. "Pump-Gun
        // 2" gives "pump-gun" and "2".
        for (const char c : text + " ") {
            // The cast is needed because isalnum is undefined for negative char values, which
            // bytes outside ASCII can have.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
                word += char(std::tolower(static_cast<unsigned char>(c)));
            } else if (!word.empty()) {
                out.insert(word);
                word.clear();
            }
        }
    };
    if (j.is_string()) add(j.get<std::string>());
    // Keys count as words as well as values. Numbers, booleans and null match none of these
    // branches and add nothing.
    if (j.is_object())
        for (const auto& [k, v] : j.items()) add(k), WordsOf(v, out);
    if (j.is_array())
        for (const auto& v : j) WordsOf(v, out);
}

// The game's weapons have names of its own: no shipped text names a real-world gun or maker.
TEST(WeaponCatalogue, NoShippedContentNamesARealWorldWeapon) {
    const std::filesystem::path dir = std::filesystem::path(Paths::Asset("weapons.json")).parent_path();
    std::set<std::string> words;
    int files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
        if (f.path().extension() != ".json") continue;
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        // The false turns exceptions off, so bad JSON comes back as a discarded value and the next
        // line can name the file.
        const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << f.path();
        WordsOf(j, words);
        ++files;
    }
    // An empty word set would pass every check below, so this line and the next make sure that
    // content was found and read.
    ASSERT_GE(files, 3) << "no content found under " << dir;
    ASSERT_TRUE(words.count("rifle")) << "the words were not read";
    // Names are compared as whole lower-case words: "m4" does not match "m4a1", so each spelling
    // needs its own entry, and a name containing a space could never match.
    for (const char* name : {"ak-47", "ak47", "akm", "ak-74", "m4", "m4a1", "m16", "ar-15", "ar-7", "awp", "glock", "deagle", "famas",
                             "mp5", "mp7", "ump", "p90", "scar", "fal", "g36", "aug", "galil", "rpg-7", "m249", "m60", "m79",
                             "kalashnikov", "beretta", "uzi", "remington", "benelli", "barrett", "dragunov", "svd", "mossberg",
                             "colt", "walther", "luger", "makarov", "tokarev", "mosin", "spas-12", "saiga", "steyr", "sig"})
        EXPECT_FALSE(words.count(name)) << "a shipped text names \"" << name << "\"";
}

}  // namespace
}  // namespace ft
