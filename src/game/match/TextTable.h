// TextTable.h -- the interface texts in the player's language, read from assets/texts.json.
//
// The file holds one object of key -> text per language ("en", "ru"). The language is the stored
// preference "Language", else the system locale's (LC_ALL, LC_MESSAGES, LANG), else English. A
// key missing in a language falls back to English, then to the key itself, so a gap shows as a
// readable key and never as an empty label.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.h"

namespace ft {

class TextTable {
public:
    // Parses the table; false with `error` (the table is left as it was) on bad JSON or shape.
    bool Parse(const std::string& json, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);

    // The text of `key` in `language` (fallbacks above).
    std::string Get(std::string_view language, std::string_view key) const;
    bool Has(std::string_view language, std::string_view key) const;
    std::vector<std::string> languages() const;
    // Keys present in some language but absent from `language`.
    std::vector<std::string> MissingKeys(std::string_view language) const;
    bool empty() const { return texts_.empty(); }

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> texts_;
};

// The languages the interface offers, in the order the settings cycle through them.
const std::vector<std::string>& InterfaceLanguages();
// The shown name of a language code ("English", "Русский").
std::string LanguageName(std::string_view code);

// The process's table, read from the assets on first use (a failure is logged once; every lookup
// then gives the key).
const TextTable& Texts();

// The language from the system locale: "ru" for a Russian locale, else "en".
std::string SystemLanguage();
// The player's language: the stored preference when it names an offered language, else the
// system's (a bad stored value is logged once and ignored).
std::string CurrentLanguage();
// Stores the choice; false (and nothing stored) for a language that is not offered.
bool SetLanguage(const std::string& code);

// Counts language changes in this process, so shown labels know to fetch their text again.
int LanguageSerial();

// `key` in the player's language.
std::string Tr(std::string_view key);
// `pattern` with "{0}", "{1}" ... replaced by the arguments; other braces stay as they are, so a
// translation with a bad placeholder shows it rather than failing.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args);
// Tr(key) formatted.
std::string TrFormat(std::string_view key, std::initializer_list<std::string> args);
// The display name of a game mode by its load name ("mode.<full name>"); the load name itself for
// a mode the table does not know (a room made by another version).
std::string ModeDisplayName(const std::string& loadName);
// The shown name of a harm source in the kill feed: hazards by their table entry
// ("source.<name>"), weapons by their own name.
std::string DamageSourceName(const std::string& source);
// Why the service closed the connection, in the player's language: the client's and the
// service's own reasons by their table entry; any other text escaped as it came.
std::string ShownServiceReason(const std::string& reason);
// The end-of-match reason as the end panel shows it: a reason the table knows in the player's
// language, another peer's own text escaped as it came, and nothing for "<nick> won!", since the
// winner line names him already.
std::string ShownEndReason(const std::string& reason);
// The mark after a computer player's name on the scoreboard and the end panel.
std::string BotMark();
// The shown name of a key: the table's ("key.Space"), the digit of a main-row number key, else the
// key's own name ("F").
std::string KeyDisplayName(KeyCode key);
// True for a harm source the table names (a hazard, a fall, the suicide key), false for a weapon.
bool IsHazardSource(const std::string& source);

}  // namespace ft
