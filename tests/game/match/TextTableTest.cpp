// The interface text table: complete in every language, the language choice and its fallbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Context.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "game/match/TextTable.h"

using namespace ft;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("ft-texts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        Paths::SetRootOverride(root.string());
        ctx = std::make_unique<Context>("texts");
        ctx->MakeCurrent();
    }
    void TearDown() override {
        ctx.reset();
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::unique_ptr<Context> ctx;
};

}  // namespace

TEST(TextTable, TheShippedTableIsCompleteInEveryLanguage) {
    TextTable table;
    std::string error;
    ASSERT_TRUE(table.LoadFile(Paths::Asset("texts.json"), error)) << error;
    for (const std::string& language : InterfaceLanguages()) {
        SCOPED_TRACE(language);
        const auto languages = table.languages();
        ASSERT_NE(std::find(languages.begin(), languages.end(), language), languages.end());
        EXPECT_EQ(table.MissingKeys(language), std::vector<std::string>{});
    }
    // Every language is an offered one: a stray "de" with half the keys would never be checked.
    EXPECT_EQ(table.languages().size(), InterfaceLanguages().size());
    // The harm sources that reach the kill feed have names in the table, never the object's name.
    for (const char* source : {"HurtTrigger", "Mine", "Falling", "World"})
        EXPECT_TRUE(table.Has("en", std::string("source.") + source)) << source;
}

TEST(TextTable, LookupFallsBackToEnglishThenToTheKey) {
    TextTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(R"({"en": {"a": "A", "b": "B"}, "ru": {"a": "А"}})", error)) << error;
    EXPECT_EQ(table.Get("ru", "a"), "А");
    EXPECT_EQ(table.Get("ru", "b"), "B");
    EXPECT_EQ(table.Get("ru", "zzz"), "zzz");
    EXPECT_EQ(table.MissingKeys("ru"), std::vector<std::string>{"b"});
}

TEST(TextTable, MalformedTablesAreRefusedAndTheOldOneKept) {
    TextTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(R"({"en": {"a": "A"}})", error));
    for (const char* bad : {"not json", "[1, 2]", R"({"en": ["a"]})", R"({"en": {"a": 3}})"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(table.Parse(bad, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(table.Get("en", "a"), "A");
    }
}

TEST(TextTable, FormatReplacesNumberedPlaceholdersOnly) {
    EXPECT_EQ(FormatText("{0} killed {1}", {"Anna", "Bob"}), "Anna killed Bob");
    EXPECT_EQ(FormatText("{1}{0}{1}", {"a", "b"}), "bab");
    // A translation with a placeholder beyond the arguments, or odd braces, shows them as they are.
    EXPECT_EQ(FormatText("{2} {x} {", {"a"}), "{2} {x} {");
    // An argument that itself holds a placeholder is not expanded again.
    EXPECT_EQ(FormatText("{0}", {"{0}"}), "{0}");
}

TEST_F(LanguageTest, LanguageComesFromThePreferenceThenTheLocale) {
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    {
        ScopedEnv lang("LANG", "ru_RU.UTF-8");
        EXPECT_EQ(CurrentLanguage(), "ru");
    }
    {
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(CurrentLanguage(), "en") << "a language we do not offer gives English";
    }
    ScopedEnv lang("LANG", nullptr);
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_TRUE(SetLanguage("ru"));
    EXPECT_EQ(CurrentLanguage(), "ru");
    EXPECT_FALSE(SetLanguage("xx"));
    EXPECT_EQ(CurrentLanguage(), "ru");
    // Stored in the preferences file: a new store (a restart) reads it back.
    Preferences reread(Preferences::DefaultPath());
    EXPECT_EQ(reread.GetString("Language"), "ru");
    // A hand-edited bad value is ignored for the system's language.
    Preferences::Current().SetString("Language", "klingon");
    EXPECT_EQ(CurrentLanguage(), "en");
}

// What the service says when it closes a connection reaches the player in his language; a text it
// does not know is shown as sent, with no markup of its own.
TEST_F(LanguageTest, TheServicesReasonsAreShownInThePlayersLanguage) {
    struct Case {
        const char* reason;
        const char* en;
        const char* ru;
    } cases[] = {
        {"the service is shutting down", "the service is shutting down", "сервер завершает работу"},
        {"the service is full; try again later", "the service is full; try again later", "сервер переполнен; попробуйте позже"},
        {"timed out", "timed out", "сервер не отвечал"},
        {"protocol version 9 is not supported; this service speaks version 4",
         "this game and the service speak different protocol versions", "версия игры не подходит к этому серверу"},
        {"cannot reach the service at 10.0.0.7:47800", "cannot reach the service at 10.0.0.7:47800",
         "сервер 10.0.0.7:47800 недоступен"},
        {"the room kept no seat: no room with that name", "the room kept no place for this player",
         "комната не сохранила за вами место"},
        {"<b>odd</b>", "<\u200Bb>odd<\u200B/b>", "<\u200Bb>odd<\u200B/b>"},
    };
    for (const char* language : {"en", "ru"}) {
        ASSERT_TRUE(SetLanguage(language));
        for (const Case& c : cases)
            EXPECT_EQ(ShownServiceReason(c.reason), std::string(language) == "en" ? c.en : c.ru) << language << ": " << c.reason;
    }
}
