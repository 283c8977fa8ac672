// The shipped weapon catalogue and the checks on malformed ones.
#include <gtest/gtest.h>

#include <set>

#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

// The fixed positions 10 and 4 are part of what is tested, so reordering the shipped weapons fails
// here even when every weapon is still present.
TEST(WeaponCatalogue, TheShippedCatalogueHoldsEveryKindWithTheKnifeAtTenAndAPistolAtFour) {
    WeaponCatalogue c;
    std::string error;
    ASSERT_TRUE(LoadWeaponCatalogue(c, error)) << error;
    // An assert instead of an expect, because the lines below index entries 4 and 10 and would
    // read past the end of a shorter list.
    ASSERT_GE(c.entries.size(), 12u);
    EXPECT_EQ(c.entries[10].tuning.FirstMode, "knife");
    EXPECT_EQ(c.entries[10].weapon.WeaponType, WeaponClass::Special);
    EXPECT_EQ(c.entries[4].weapon.WeaponType, WeaponClass::Pistol);
    std::set<WeaponClass> classes;
    bool burstRifle = false, launcher = false;
    for (const auto& e : c.entries) {
        classes.insert(e.weapon.WeaponType);
        // Both halves must hold for the same entry, and one such entry anywhere in the catalogue
        // is enough to set the flag for good.
        burstRifle |= e.weapon.WeaponType == WeaponClass::Rifle && e.tuning.SecondMode == "burst";
        launcher |= e.tuning.FirstMode == "launcher" && !e.tuning.projectile.empty();
        EXPECT_FALSE(e.weapon.WeaponDesc.empty()) << e.key;
    }
    // The set folds weapons that share a class into one, so 8 counts distinct classes, however
    // many weapons there are.
    EXPECT_EQ(classes.size(), 8u) << "rifle, sniper, LMG, shotgun, launcher, SMG, pistol, knife";
    EXPECT_TRUE(burstRifle);
    EXPECT_TRUE(launcher);
}

TEST(WeaponCatalogue, MalformedCataloguesAreRefusedWithTheReason) {
    // A valid entry, reused where the fault lies outside it, so that the fault is the one thing
    // wrong in those catalogues.
    const std::string good = R"({"id": 0, "key": "A", "name": "A", "class": "Rifle", "desc": "d"})";
    struct Case {
        std::string json;
        const char* reason;
    };
    // Each reason is a fragment looked for inside the error text. The lone entry with id 1 fails
    // because ids must start at 0 without gaps, and the last case repeats the key alone, with a
    // new id and name.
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
        WeaponCatalogue out;
        std::string error;
        EXPECT_FALSE(ParseWeaponCatalogue(c.json, out, error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    WeaponCatalogue out;
    std::string error;
    // The same list that was refused with 3 is accepted with 0, since 0 is the id of the one
    // weapon present.
    ASSERT_TRUE(ParseWeaponCatalogue("{\"notAllowed\": [0], \"weapons\": [" + good + "]}", out, error)) << error;
    EXPECT_EQ(out.notAllowed, std::vector<int>{0});
    EXPECT_EQ(out.entries[0].weapon.FirstPersonTemplate.name, "FP_A");
}

}  // namespace
}  // namespace ft
