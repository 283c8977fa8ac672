// Preferences round trip, bad files, atomic writes and profile names.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"

using namespace ft;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, named after the random seed and the test, and
// removes it afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ft-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left if it ended before TearDown; stale files would
        // upset the entry count and the missing-key checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(TempDir, RoundTripKeepsTypes) {
    // The folder "sub" does not exist yet, so Save has to create it.
    std::string path = File("sub/prefs.json");
    {
        // The inner scope ends this object before the file is opened again, so the values read
        // below can only come from disk.
        Preferences p(path);
        EXPECT_FALSE(p.HasKey("PlayerName"));
        EXPECT_EQ(p.GetString("PlayerName", "Player"), "Player");
        p.SetString("PlayerName", "Вася");
        p.SetFloat("sensevity", 1.5f);
        p.SetInt("quality", 2);
        ASSERT_TRUE(p.Save());
    }
    Preferences q(path);
    EXPECT_EQ(q.GetString("PlayerName"), "Вася");
    EXPECT_FLOAT_EQ(q.GetFloat("sensevity"), 1.5f);
    EXPECT_EQ(q.GetInt("quality"), 2);
    EXPECT_EQ(q.GetInt("sensevity", 7), 7) << "a float does not read as an int";
    EXPECT_EQ(q.GetString("quality", "x"), "x");
    // Runs on the reloaded object, so a key that came from the file can be deleted as well.
    q.DeleteKey("quality");
    EXPECT_FALSE(q.HasKey("quality"));
}

TEST_F(TempDir, CorruptFileIsSetAsideAndDefaultsUsed) {
    std::string path = File("prefs.json");
    ASSERT_TRUE(Files::WriteAtomic(path, "{\"PlayerName\": \"x\", broken"));
    // Must exist before the Preferences object, whose constructor reads the file and logs the
    // error.
    LogCapture cap;
    Preferences p(path);
    EXPECT_EQ(p.GetString("PlayerName", "Player"), "Player");
    EXPECT_EQ(cap.Count(LogLevel::Error, "not valid JSON"), 1);
    // The unreadable content is kept under another name, so the Save below does not overwrite it.
    EXPECT_TRUE(Files::Exists(path + ".corrupt"));
    p.SetString("PlayerName", "y");
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(Preferences(path).GetString("PlayerName"), "y");
}

TEST_F(TempDir, AtomicWriteLeavesNoTemporaryAndFailsCleanly) {
    std::string path = File("a.txt");
    ASSERT_TRUE(Files::WriteAtomic(path, "one"));
    // The second write covers replacing an existing file, not just creating one.
    ASSERT_TRUE(Files::WriteAtomic(path, "two"));
    EXPECT_EQ(*Files::ReadText(path), "two");
    int entries = 0;
    // Adds 1 for each regular file; a temporary left beside a.txt would make the total 2.
    for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    LogCapture cap;
    fs::create_directories(dir / "blocker");
    EXPECT_FALSE(Files::WriteAtomic((dir / "blocker").string(), "x")) << "a folder cannot be replaced";
    // A missing file gives an empty optional, which callers can tell from a file with no text.
    EXPECT_FALSE(Files::ReadText(File("missing")).has_value());
}

TEST(Profiles, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* bad : {"", "../x", "a/b", "a b", "..", "x\n"}) EXPECT_FALSE(Paths::IsValidProfileName(bad)) << bad;
    for (const char* good : {"bot1", "Alice_2", "red-team"}) EXPECT_TRUE(Paths::IsValidProfileName(good)) << good;
}

TEST(Profiles, ProfileSelectsItsOwnFolders) {
    // The folder need not exist, since the test only compares the path strings built from it.
    Paths::SetRootOverride("/nonexistent-root");
    std::string plainConfig = Paths::ConfigDir();
    ASSERT_TRUE(Paths::SetProfile("second"));
    EXPECT_NE(Paths::ConfigDir(), plainConfig);
    EXPECT_NE(Paths::DataDir().find("second"), std::string::npos);
    Paths::SetRootOverride("");
}

}  // namespace
