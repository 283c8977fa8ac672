// TextTable.cpp -- reading the text table, the language choice and the lookups.
#include "game/match/TextTable.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "game/match/GameManager.h"
#include "game/match/MatchRules.h"
#include "net/wire/Messages.h"

namespace ft {

using nlohmann::json;

// Reads a JSON object of languages into nested maps and turns keys into shown text. Texts() loads
// one process-wide table on first use; Tr joins it with CurrentLanguage, which reads the stored
// preference on every call, so a new choice takes effect at the next lookup. SetLanguage stores
// that choice and raises the serial. The naming helpers build a prefixed key such as "mode." or
// "reason." and look for it in the English entries first, so a name unknown there is shown as it
// came instead of as a raw key.
bool TextTable::Parse(const std::string& text, std::string& error) {
    // The false argument turns off exceptions: malformed input comes back as a discarded value,
    // which the next check reports through error.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "texts: expected an object of languages";
        return false;
    }
    // Filled aside and moved into texts_ only after every entry has passed, so a failure halfway
    // leaves the old table whole.
    decltype(texts_) parsed;
    for (const auto& [language, entries] : j.items()) {
        if (!entries.is_object()) {
            error = "texts: \"" + language + "\" must be an object of key -> text";
            return false;
        }
        auto& out = parsed[language];
        for (const auto& [key, value] : entries.items()) {
            if (!value.is_string()) {
                error = "texts: " + language + "." + key + " must be a string";
                return false;
            }
            out[key] = value.get<std::string>();
        }
    }
    texts_ = std::move(parsed);
    return true;
}

bool TextTable::LoadFile(const std::string& path, std::string& error) {
    std::optional<std::string> text = Files::ReadText(path);
    if (!text) {
        error = "texts: cannot read " + path;
        return false;
    }
    return Parse(*text, error);
}

// Looks in this one language without the English fallback; MissingKeys and the display-name
// helpers depend on that.
bool TextTable::Has(std::string_view language, std::string_view key) const {
    auto lang = texts_.find(language);
    return lang != texts_.end() && lang->second.find(key) != lang->second.end();
}

std::string TextTable::Get(std::string_view language, std::string_view key) const {
    // For "ru", a key missing there is tried in "en", and if it is missing there too the key
    // itself is returned. An unknown language takes the same path.
    for (std::string_view l : {language, std::string_view("en")}) {
        auto lang = texts_.find(l);
        if (lang == texts_.end()) continue;
        if (auto it = lang->second.find(key); it != lang->second.end()) return it->second;
    }
    return std::string(key);
}

std::vector<std::string> TextTable::languages() const {
    std::vector<std::string> out;
    for (const auto& [l, entries] : texts_) out.push_back(l);
    return out;
}

// Collects the union of all languages' keys in a set, so the result is sorted and free of
// duplicates. A language the table lacks gets every key back.
std::vector<std::string> TextTable::MissingKeys(std::string_view language) const {
    std::set<std::string> all;
    for (const auto& [l, entries] : texts_)
        for (const auto& [k, v] : entries) all.insert(k);
    std::vector<std::string> missing;
    for (const std::string& k : all)
        if (!Has(language, k)) missing.push_back(k);
    return missing;
}

// IsOffered accepts exactly these codes. A code added here also needs a name in LanguageName,
// which otherwise returns the bare code, and SystemLanguage answers only "ru" or "en".
const std::vector<std::string>& InterfaceLanguages() {
    static const std::vector<std::string> codes = {"en", "ru"};
    return codes;
}

std::string LanguageName(std::string_view code) {
    if (code == "ru") return "Русский";
    if (code == "en") return "English";
    return std::string(code);
}

namespace {

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}

// Null until Texts() fills it; touch it only while holding TableMutex.
std::shared_ptr<const TextTable>& TableSlot() {
    static std::shared_ptr<const TextTable> table;
    return table;
}

bool IsOffered(const std::string& code) {
    for (const std::string& l : InterfaceLanguages())
        if (l == code) return true;
    return false;
}

}  // namespace

// The lock spans both the check and the load, so two threads arriving first cannot both read the
// file. The slot is not replaced once set, which keeps the returned reference valid after the lock
// is released.
const TextTable& Texts() {
    std::lock_guard lock(TableMutex());
    auto& slot = TableSlot();
    if (!slot) {
        auto table = std::make_shared<TextTable>();
        std::string error;
        if (!table->LoadFile(Paths::Asset("texts.json"), error))
            Log::Error("{}; the interface shows text keys instead", error);
        // Stored even when loading failed: the empty table stops later calls from reading the file
        // and logging again.
        slot = std::move(table);
    }
    return *slot;
}

std::string SystemLanguage() {
    // The first of these that is set decides, as the C library does.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to an empty string counts as unset, and the next one is tried.
        if (!v || !*v) continue;
        const std::string locale(v);
        // Only the prefix counts: "ru_RU.UTF-8" gives "ru", while "C" or "de_DE" gives "en".
        return locale.rfind("ru", 0) == 0 ? "ru" : "en";
    }
    return "en";
}

std::string CurrentLanguage() {
    Preferences& prefs = Preferences::Current();
    if (!prefs.HasKey("Language")) return SystemLanguage();
    const std::string stored = prefs.GetString("Language");
    if (IsOffered(stored)) return stored;
    static std::set<std::string> warned;
    // insert reports true only for a value not seen before; without this, each Tr call would log
    // the same bad preference again.
    if (warned.insert(stored).second)
        Log::Warning("Preferences: Language \"{}\" is not offered (en, ru); using the system's", stored);
    return SystemLanguage();
}

namespace {
std::atomic<int> g_languageSerial{0};
}  // namespace

int LanguageSerial() { return g_languageSerial.load(); }

// Choosing the language already in use still raises the serial.
bool SetLanguage(const std::string& code) {
    if (!IsOffered(code)) {
        Log::Warning("SetLanguage: \"{}\" is not an interface language", code);
        return false;
    }
    ++g_languageSerial;
    Preferences::Current().SetString("Language", code);
    Preferences::Current().Save();
    return true;
}

std::string Tr(std::string_view key) { return Texts().Get(CurrentLanguage(), key); }

// Works in a single pass, so braces inside an inserted argument are not expanded in turn.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Takes one digit only, and only when that argument exists: with two arguments "{1}" is
        // replaced, while "{2}" and "{10}" are copied as they stand. The size test comes first to
        // keep the look-ahead inside the pattern.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9' && size_t(pattern[i + 1] - '0') < args.size()) {
            out += *(args.begin() + (pattern[i + 1] - '0'));
            // Together with the loop's own step this passes all three characters of the
            // placeholder.
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string TrFormat(std::string_view key, std::initializer_list<std::string> args) {
    return FormatText(Tr(key), args);
}

std::string ModeDisplayName(const std::string& loadName) {
    GameManager* hub = GameManager::instance();
    if (!hub) return loadName;
    for (const GameType& mode : hub->GameTypeList) {
        if (mode.GameTypeLoadName != loadName) continue;
        const std::string key = "mode." + mode.GameTypeFullName;
        // Tr returns the key for an unknown entry, so without this check the player would see
        // "mode." and the name.
        return Texts().Has("en", key) ? Tr(key) : mode.GameTypeFullName;
    }
    return loadName;
}

std::string DamageSourceName(const std::string& source) {
    const std::string key = "source." + source;
    return Texts().Has("en", key) ? Tr(key) : source;
}

// Same test as in DamageSourceName, so the two agree on which sources the table names.
bool IsHazardSource(const std::string& source) { return Texts().Has("en", "source." + source); }

std::string ShownServiceReason(const std::string& reason) {
    // Compared as whole strings, so a reason worded even slightly differently falls through to the
    // prefix tests and then to the escaped original.
    static const std::pair<const char*, const char*> kExact[] = {
        {wire::kShuttingDownReason, "net.shuttingDown"},
        {"the service is shutting down; play on another", "net.shuttingDown"},
        {"the service is shutting down: that was the last match here", "net.lastMatch"},
        {"the connection to the service was lost", "net.lost"},
        {"the service is full; try again later", "net.full"},
        {"timed out", "net.timedOut"},
        {"disconnected: not keeping up with the room's traffic", "net.tooSlow"},
        {"disconnected: too many messages", "net.tooChatty"},
    };
    for (const auto& [text, key] : kExact)
        if (reason == text) return Tr(key);
    if (reason.starts_with("protocol version ")) return Tr("net.version");
    static const std::string kUnreachable = "cannot reach the service at ";
    // The rest of the reason comes from outside the table, so it is escaped before it enters rich
    // text.
    if (reason.starts_with(kUnreachable)) return TrFormat("net.unreachable", {EscapeRichText(reason.substr(kUnreachable.size()))});
    if (reason.starts_with("the room kept no seat")) return Tr("net.noSeat");
    return EscapeRichText(reason);
}

std::string ShownEndReason(const std::string& reason) {
    static const std::string kWon = " won!";
    // Matches the text GG::OnPlayerKilled sends. The size test requires something before " won!".
    if (reason.size() > kWon.size() && reason.ends_with(kWon)) return std::string();
    const std::string key = "reason." + reason;
    return Texts().Has("en", key) ? Tr(key) : EscapeRichText(reason);
}

// Added after the nickname has been escaped (see DM::FillScoreBoard), so this colour tag still
// works as markup.
std::string BotMark() { return " <color=#8fb8ff>" + Tr("scoreboard.bot") + "</color>"; }

std::string KeyDisplayName(KeyCode key) {
    const std::string name(KeyCodeName(key));
    // "Alpha5" has six characters and gives "5"; the length test keeps longer names out.
    if (name.rfind("Alpha", 0) == 0 && name.size() == 6) return name.substr(5);
    const std::string entry = "key." + name;
    return Texts().Has("en", entry) ? Tr(entry) : name;
}

}  // namespace ft
