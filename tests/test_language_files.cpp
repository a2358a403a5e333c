// The language files made by the build: the key list follows the menu tables,
// and every text of a source comes back from the loader at its key's place.
#include <gtest/gtest.h>

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "opt/encode.h"
#include "opt/language_res.h"
#include "opt/math_fft.h"
#include "opt/measure_wave.h"
#include "disp/stat_disp.h"
#include "support/test_support.h"

#ifndef DSO_LANG_BUILD_DIR
#define DSO_LANG_BUILD_DIR ""
#define DSO_LANG_SOURCE_DIR ""
#define DSO_MKLANG ""
#endif

namespace {

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

std::map<std::string, std::string> source(const std::string& name)
{
    std::map<std::string, std::string> texts;
    for (const std::string& l : lines(std::string(DSO_LANG_SOURCE_DIR) + "/" + name + ".txt")) {
        if (l[0] == ';') continue;
        const auto eq = l.find(" =");
        std::string text = eq + 3 <= l.size() ? l.substr(eq + 3) : "";
        // A quoted text keeps its blanks at either end.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"' && text != "\"\"")
            text = text.substr(1, text.size() - 2);
        texts[l.substr(0, eq)] = text;
    }
    return texts;
}

// The loaded text of key number i of the list.
std::string loaded(int language, int index)
{
    int i = 0;
    for (int menu = 1; menu < MENU_COUNT; ++menu) {
        if (i++ == index) return GetMenuListHeadStr(language, menu);
        for (int item = 0; item < m_aiMenuItemCnts[static_cast<std::size_t>(menu)]; ++item) {
            if (i++ == index) return GetMenuItemTopicStr(language, menu, item);
            for (int o = 0; o < m_aiMenuUnitCnts[static_cast<std::size_t>(menu)][static_cast<std::size_t>(item)]; ++o)
                if (i++ == index) return GetMenuItemUnitStr(language, menu, item, o);
        }
    }
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t)
        for (int k = 0; k < LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(t)]; ++k)
            if (i++ == index) return GetLanguageOtherStr(t, language, k);
    return "<none>";
}

class LanguageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(std::string(DSO_LANG_BUILD_DIR) + "/English.lan"));
        std::memset(&m_record, 0, sizeof m_record);
        set_dso_address(&m_record);
        m_record.languageId.max = 10;
        std::filesystem::create_directories(m_root.host("/OurLanguages"));
        for (const auto& e : std::filesystem::directory_iterator(DSO_LANG_BUILD_DIR))
            std::filesystem::copy_file(e.path(), m_root.host("/OurLanguages/" + e.path().filename().string()));
        m_keys = lines(std::string(DSO_LANG_SOURCE_DIR) + "/keys.txt");
    }

    testsupport::TempRoot m_root;
    DsoSetup m_record{};
    std::vector<std::string> m_keys;
};

TEST_F(LanguageFiles, KeyListFollowsTheMenuTables)
{
    ASSERT_EQ(m_keys.size(), static_cast<std::size_t>(LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES));
    std::size_t i = 0;
    for (int menu = 1; menu < MENU_COUNT; ++menu) {
        char page[8];
        std::snprintf(page, sizeof page, "p%02d", menu);
        EXPECT_EQ(m_keys[i++], std::string(page) + ".title");
        for (int item = 0; item < m_aiMenuItemCnts[static_cast<std::size_t>(menu)]; ++item) {
            const std::string it = std::string(page) + ".i" + std::to_string(item);
            EXPECT_EQ(m_keys[i++], it);
            for (int o = 0; o < m_aiMenuUnitCnts[static_cast<std::size_t>(menu)][static_cast<std::size_t>(item)]; ++o)
                EXPECT_EQ(m_keys[i++], it + ".o" + std::to_string(o));
        }
    }
    EXPECT_EQ(m_keys[i], "words.0");
    EXPECT_EQ(m_keys[i + 20], "msg.0");
}

// The file names of the languages, in language id order.
constexpr const char* kLanguages[LANGUAGE_COUNT] = {"English", "Chinese", "Tridchn", "Japan",  "French",  "Russian",
                                                    "German",  "Spanish", "Italian", "Korean", "Portugal"};

std::set<std::string> shared_keys()
{
    std::set<std::string> keys;
    for (const std::string& l : lines(std::string(DSO_LANG_SOURCE_DIR) + "/shared.txt"))
        if (l[0] != ';') keys.insert(l);
    return keys;
}

// Every language has its own text for every key but the shared ones, and a
// text where English has one; the shared keys are keys of the list.
TEST_F(LanguageFiles, EveryLanguageHasItsOwnTextForEveryKeyButTheSharedOnes)
{
    const auto shared = shared_keys();
    const std::set<std::string> known(m_keys.begin(), m_keys.end());
    for (const std::string& k : shared) EXPECT_TRUE(known.count(k)) << "shared key " << k;
    const auto english = source("English");
    for (int language = LANGUAGE_CHINESE; language < LANGUAGE_COUNT; ++language) {
        const auto own = source(kLanguages[language]);
        for (const std::string& key : m_keys) {
            if (shared.count(key)) continue;
            const auto it = own.find(key);
            ASSERT_NE(it, own.end()) << kLanguages[language] << " has no text for " << key;
            EXPECT_EQ(it->second.empty(), english.at(key).empty()) << kLanguages[language] << " " << key;
        }
    }
}

TEST_F(LanguageFiles, EveryTextComesBackAtItsPlace)
{
    init_language_res();
    EXPECT_EQ(curlan.max, LANGUAGE_COUNT - 1);
    const auto english = source("English");
    ASSERT_EQ(english.size(), m_keys.size());  // English is complete
    const auto shared = shared_keys();
    for (int id = 0; id < LANGUAGE_COUNT; ++id) {
        const char* name = kLanguages[id];
        const int position = GetSelectLan(id, 1);
        EXPECT_EQ(position, id) << "every file is present";
        ASSERT_EQ(changeLanguageRes(position), id) << name;
        const auto own = source(name);
        for (std::size_t k = 0; k < m_keys.size(); ++k) {
            const auto it = own.count(m_keys[k]) ? own.find(m_keys[k]) : english.find(m_keys[k]);
            ASSERT_NE(it, english.end());
            if (!own.count(m_keys[k])) {
                EXPECT_TRUE(shared.count(m_keys[k])) << name << " takes English for " << m_keys[k];
            }
            const std::string text = loaded(id, static_cast<int>(k));
            EXPECT_EQ(text, it->second) << name << " " << m_keys[k];
            // each text can be drawn: GB2312 for English and Chinese, 16-bit units otherwise
            char drawn[2 * LANGUAGE_OTHER_SLOT + 2] = {};
            if (id == LANGUAGE_ENGLISH || id == LANGUAGE_CHINESE)
                EXPECT_EQ(u82g(text.c_str(), text.size(), drawn, sizeof drawn), 0) << name << " " << m_keys[k];
            else
                EXPECT_EQ(u82u(text.c_str(), text.size(), drawn, sizeof drawn), 1) << name << " " << m_keys[k];
        }
    }
    ASSERT_EQ(changeLanguageRes(GetSelectLan(LANGUAGE_GERMAN, 1)), LANGUAGE_GERMAN);
    EXPECT_STREQ(GetMenuItemTopicStr(LANGUAGE_GERMAN, 1, 0), "Kopplung");
    EXPECT_STREQ(GetMsgTextStr(LANGUAGE_GERMAN, 46), "Standardeinstellung geladen");
    ASSERT_EQ(changeLanguageRes(GetSelectLan(LANGUAGE_KOREAN, 1)), LANGUAGE_KOREAN);
    EXPECT_STREQ(GetMenuItemTopicStr(LANGUAGE_KOREAN, 1, 0), "결합");
    EXPECT_STREQ(GetMenuItemTopicStr(LANGUAGE_KOREAN, 1, 3), "프로브");
    EXPECT_STREQ(GetMenuItemUnitStr(LANGUAGE_KOREAN, 1, 3, 1), "X10") << "a shared key takes the English text";
    EXPECT_STREQ(GetLanguageStr(LANGUAGE_KOREAN, 0), "한국어");
}

// The measurement set page lists the kinds by their numbers, and the
// measurement view names each slot by the option of its kind.
TEST_F(LanguageFiles, MeasurementKindNamesFollowTheKindNumbers)
{
    init_language_res();
    struct Name { int kind; const char* text; };
    for (const Name n : {Name{MEAS_KIND_NONE, "Off"}, Name{MEAS_KIND_FREQ, "Frequency"}, Name{MEAS_KIND_PERIOD, "Period"},
                         Name{MEAS_KIND_RMS, "RMS"}, Name{MEAS_KIND_PDUTY, "+Duty"}, Name{MEAS_KIND_CYCLE_RMS, "Cyc RMS"},
                         Name{MEAS_KIND_FFF, "FFF"}, Name{MEAS_KIND_LFF, "LFF"}})
        EXPECT_STREQ(GetMenuItemUnitStr(LANGUAGE_ENGLISH, MENU_ID_MEASURE_SET, 1, n.kind), n.text) << n.kind;
    ASSERT_EQ(changeLanguageRes(GetSelectLan(LANGUAGE_GERMAN, 1)), LANGUAGE_GERMAN);
    EXPECT_STREQ(GetMenuItemUnitStr(LANGUAGE_GERMAN, MENU_ID_MEASURE_SET, 1, MEAS_KIND_RISE), "Anstiegsz.");
}

// Exit status of the generator on the key list and an English source made of
// the real one with one line changed.
int mklang_with(const std::string& dir, const std::string& key, const std::string& line)
{
    std::string english;
    for (const std::string& l : lines(std::string(DSO_LANG_SOURCE_DIR) + "/English.txt"))
        if (l.rfind(key + " =", 0) != 0) english += l + "\n";
    english += line + "\n";
    const std::string src = dir + "/src.txt";
    std::ofstream(src, std::ios::binary) << english;
    const std::string keys = std::string(DSO_LANG_SOURCE_DIR) + "/keys.txt";
    const std::string out = dir + "/out.lan";
    const char* argv[] = {DSO_MKLANG, keys.c_str(), out.c_str(), "0", src.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, DSO_MKLANG, nullptr, nullptr, const_cast<char* const*>(argv), nullptr) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit status of the generator making German from the real German source
// with one key's line left out.
int mklang_german_without(const std::string& dir, const std::string& key)
{
    std::string german;
    for (const std::string& l : lines(std::string(DSO_LANG_SOURCE_DIR) + "/German.txt"))
        if (l.rfind(key + " =", 0) != 0) german += l + "\n";
    const std::string src = dir + "/German.txt";
    std::ofstream(src, std::ios::binary) << german;
    const std::string base = DSO_LANG_SOURCE_DIR;
    const std::string keys = base + "/keys.txt", english = base + "/English.txt", shared = base + "/shared.txt";
    const std::string out = dir + "/German.lan";
    const char* argv[] = {DSO_MKLANG, keys.c_str(), out.c_str(), "6", src.c_str(), english.c_str(), shared.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, DSO_MKLANG, nullptr, nullptr, const_cast<char* const*>(argv), nullptr) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LanguageFiles, GeneratorTakesEnglishOnlyForSharedKeys)
{
    EXPECT_EQ(mklang_german_without(m_root.dir(), "no.such.key"), 0) << "the whole source";
    EXPECT_EQ(mklang_german_without(m_root.dir(), "p01.i0"), 1) << "a caption of its own is missing";
    EXPECT_EQ(mklang_german_without(m_root.dir(), "msg.46"), 1) << "a message of its own is missing";
    // A shared key may be left out: the German source has no line for it.
    ASSERT_TRUE(shared_keys().count("p01.i3.o1"));
    EXPECT_EQ(mklang_german_without(m_root.dir(), "p01.i3.o1"), 0);
}

TEST_F(LanguageFiles, GeneratorRefusesBrokenSources)
{
    struct Case {
        const char* key;
        std::string line;
        int status;
    };
    const Case cases[] = {
        {"p01.title", "p01.title = CH1", 0},
        {"p01.title", "p01.title = " + std::string(50, 'x'), 1},   // over the menu slot
        {"msg.1", "msg.1 = " + std::string(400, 'x'), 1},          // over the other slot
        {"p01.title", "p01.title = A\nnope = B", 1},              // unknown key
        {"p01.title", "", 1},                                       // English incomplete
        {"p01.title", "p01.title = \xC3", 1},                      // invalid UTF-8
        {"p01.title", "p01.title = \"\"", 1},                     // the quote pair in the menu part
        {"p01.title", "p01.title = A\np01.title = B", 1},         // repeated key
        {"msg.0", "msg.0 = #not a comment", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mklang_with(m_root.dir(), c.key, c.line), c.status) << c.line;
}

}  // namespace

namespace {

// What each option of a radio item selects, as the page should name it: the
// option numbered by the field's value. Numbers, channel names and function
// signs are the same in every language.
struct OptionTexts {
    const char* what;
    int page;
    int item;
    std::vector<std::string> english;
    bool everyLanguage;
};

// Persistence index 1..7 keeps each trace for 200, 400, 800 ms, 1, 2, 5, 10 s.
std::string persist_text(int ms) { return ms < 1000 ? "0." + std::to_string(ms / 100) + "S" : std::to_string(ms / 1000) + "S"; }

std::vector<OptionTexts> option_tables()
{
    std::vector<std::string> persist{"Auto"};
    for (int ms : {200, 400, 800, 1000, 2000, 5000, 10000}) persist.push_back(persist_text(ms));
    persist.push_back("Infinite");
    std::vector<std::string> averages;
    for (int id = 0; id < 6; ++id) averages.push_back(std::to_string(4 << id));
    const std::vector<std::string> functions{"CH1+CH2", "CH1-CH2", "CH2-CH1", "CH1*CH2", "CH1/CH2", "CH2/CH1", "FFT"};
    return {
        {"persistence (DsoSetup.dispPersist)", 4, 1, persist, false},
        {"averages (DsoSetup.acqAvgCnt)", 17, 2, averages, true},
        {"record length (DsoSetup.acqStoreDepth)", 17, 3, {"4K", "20K", "40K", "512K", "1M", "2M"}, true},
        {"math function (DsoSetup.mathMode)", 16, 0, functions, true},
        {"math function, page 2", 41, 0, functions, true},
        {"FFT source (DsoSetup.mathFftSrc)", 16, 1, {"CH1", "CH2"}, true},
        {"FFT window (DsoSetup.mathFftWin)", 16, 2, {"Hanning", "Flat Top", "Rectangle", "Bartlett", "Blackman"}, false},
        {"acquisition mode (DsoSetup.acqMode)", 17, 1, {"Sample", "Peak Detect", "Average"}, false},
        {"acquisition type shown (0 real time, 1 equivalent time)", 17, 0, {"Real Time", "Equivalent"}, false},
        {"drawing style (DsoSetup.dispMode: 1 dots)", 4, 0, {"Vectors", "Dots"}, false},
        {"cursor type (DsoSetup.cursorType)", 15, 0, {"Off", "Time", "Voltage", "Both"}, false},
        {"cursor type, cursors off", 14, 0, {"Off", "Time", "Voltage"}, false},
        {"probe check (DsoSetup.probeCheckItem)", 37, 0, {"CH1 X10", "CH2 X10", "CH1 X1", "CH2 X1"}, true},
        {"digital filter type (DsoSetup.filterType)", 57, 0, {"Off", "Low Pass", "High Pass", "Band Pass", "Band Stop"}, false},
        {"window the knobs act on (DsoSetup.winSel)", MENU_ID_HORIZ, 0, {"Main", "Zoom"}, false},
    };
}

}  // namespace

TEST_F(LanguageFiles, OptionTextsNameTheValuesTheySelect)
{
    init_language_res();
    const auto tables = option_tables();
    for (const OptionTexts& t : tables) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(m_aiMenuUnitCnts[static_cast<std::size_t>(t.page)][static_cast<std::size_t>(t.item)],
                  static_cast<int>(t.english.size()));
        for (std::size_t o = 0; o < t.english.size(); ++o)
            EXPECT_EQ(GetMenuItemUnitStr(LANGUAGE_ENGLISH, t.page, t.item, static_cast<int>(o)), t.english[o]) << o;
    }
    // The status bar names the persistence times as the page does.
    for (int v = 1; v <= 7; ++v) {
        std::string page = GetMenuItemUnitStr(LANGUAGE_ENGLISH, 4, 1, v);
        std::string bar = PersistTimeLib[v];
        page.pop_back();
        bar.pop_back();
        EXPECT_DOUBLE_EQ(std::stod(page), std::stod(bar)) << "persistence " << v;
    }
    for (int id = LANGUAGE_CHINESE; id < LANGUAGE_COUNT; ++id) {
        ASSERT_EQ(changeLanguageRes(GetSelectLan(id, 1)), id);
        SCOPED_TRACE(kLanguages[id]);
        for (const OptionTexts& t : tables) {
            if (!t.everyLanguage) continue;
            for (std::size_t o = 0; o < t.english.size(); ++o)
                EXPECT_EQ(GetMenuItemUnitStr(id, t.page, t.item, static_cast<int>(o)), t.english[o]) << t.what << " " << o;
        }
        // Times are numbers in every language; the last persistence option is
        // the language's own word for infinite, not another time.
        for (int v = 1; v <= 7; ++v) EXPECT_EQ(GetMenuItemUnitStr(id, 4, 1, v), tables[0].english[static_cast<std::size_t>(v)]) << v;
        EXPECT_NE(GetMenuItemUnitStr(id, 4, 1, 8), tables[0].english[7]);
        // Both cursor pages name cursor types 1 and 2 with the words the
        // cursor page puts there: time and voltage (frequency and amplitude
        // over a spectrum).
        for (int page : {14, 15}) {
            EXPECT_STREQ(GetMenuItemUnitStr(id, page, 0, 1), GetOtherWordsStr(id, 9)) << page;
            EXPECT_STREQ(GetMenuItemUnitStr(id, page, 0, 2), GetOtherWordsStr(id, 10)) << page;
        }
        // The horizontal page's Window options pick the window the knobs act
        // on, with the words the language gives the main window and the zoom
        // window elsewhere, not the single and dual views.
        EXPECT_STREQ(GetMenuItemUnitStr(id, MENU_ID_HORIZ, 0, 0), GetLanguageOtherStr(LAN_OTHER_STR, id, 1));
        EXPECT_STREQ(GetMenuItemUnitStr(id, MENU_ID_HORIZ, 0, 1), GetMenuItemTopicStr(id, 56, 1));
    }
}

// The message of an FFT window choice names the window the page now shows, in
// every language.
TEST_F(LanguageFiles, FftWindowMessagesNameTheWindowChosen)
{
    init_language_res();
    struct Case {
        int window;
        int message;
    };
    const Case cases[] = {{FFT_WIN_HANNING, MSG_FFT_WINDOW_HANNING},
                          {FFT_WIN_FLATTOP, MSG_FFT_WINDOW_FLAT_TOP},
                          {FFT_WIN_RECT, MSG_FFT_WINDOW_RECTANGLE}};
    for (int id = LANGUAGE_ENGLISH; id < LANGUAGE_COUNT; ++id) {
        ASSERT_EQ(changeLanguageRes(GetSelectLan(id, 1)), id);
        for (const Case& c : cases) {
            const std::string option = GetMenuItemUnitStr(id, MENU_ID_MATH, 2, c.window);
            const std::string message = GetMsgTextStr(id, c.message);
            EXPECT_NE(message.find(option), std::string::npos)
                << kLanguages[id] << ": \"" << message << "\" does not name \"" << option << "\"";
        }
    }
}

namespace {

// English texts of one meaning, worded two ways (a short form, singular and
// plural, a word its page makes plain); a language may give them one text.
const std::vector<std::set<std::string>> kOneMeaning = {
    {"Probe Check", "Probe Chk"}, {"Freq", "Frequency"},      {"Rule", "Rules"},       {"Rec", "Record"},
    {"Invert", "Inverted"},       {"Operate", "Operation"},   {"Setup", "Setups"},     {"Set Width", "Width"},
    {"Next", "Next Page"},        {"Previous", "Prev Page"},  {"Play", "Start"},       {"Play", "Playback"},
    {"Average", "Mean"},          {"Set", "Settings"},        {"FFT Source", "Source"}, {"Undo", "Cancel"},
    {"Rectangle", "Square"},
};

bool one_meaning(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    for (const auto& group : kOneMeaning)
        if (group.count(a) && group.count(b)) return true;
    return false;
}

struct Caption {
    std::string key, english, text;
};

// The texts of a language that stand for two meanings: for each such text,
// the keys of two English texts it stands for.
std::vector<std::string> texts_of_two_meanings(const std::vector<Caption>& captions)
{
    std::map<std::string, std::vector<const Caption*>> byText;
    for (const Caption& c : captions)
        if (!c.text.empty() && !c.english.empty()) byText[c.text].push_back(&c);
    std::vector<std::string> clashes;
    for (const auto& [text, uses] : byText)
        for (const Caption* a : uses)
            for (const Caption* b : uses)
                if (a < b && !one_meaning(a->english, b->english)) {
                    clashes.push_back("\"" + text + "\" is " + a->key + " (" + a->english + ") and " + b->key + " (" +
                                      b->english + ")");
                }
    return clashes;
}

}  // namespace

// The checker below finds the slip of a shifted page: one word for "Back" and
// "Next Page", while "Freq" and "Frequency" may share theirs.
TEST(LanguageMeanings, ATextForTwoMeaningsIsFound)
{
    const std::vector<Caption> captions = {{"p03.i2", "Next Page", "Weiter"},
                                           {"p36.i4", "Back", "Weiter"},
                                           {"p13.i2", "Frequency", "Frequenz"},
                                           {"autoset", "Freq", "Frequenz"},
                                           {"p10.i0", "Off", ""},
                                           {"p10.i1", "On", ""}};
    const auto clashes = texts_of_two_meanings(captions);
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_NE(clashes[0].find("p36.i4"), std::string::npos);
}

// Every caption and option text beside a key stands for one meaning in its
// language, English being the reference of meaning: a language's text for
// two different English texts captions one key with another's function.
TEST_F(LanguageFiles, NoTextStandsForTwoMeaningsInOneLanguage)
{
    init_language_res();
    std::vector<Caption> captions;
    auto walk = [&](int language, auto&& take) {
        for (int menu = 1; menu < MENU_COUNT; ++menu) {
            char page[8];
            std::snprintf(page, sizeof page, "p%02d", menu);
            for (int item = 0; item < m_aiMenuItemCnts[static_cast<std::size_t>(menu)]; ++item) {
                const std::string it = std::string(page) + ".i" + std::to_string(item);
                take(it, GetMenuItemTopicStr(language, menu, item));
                for (int o = 0; o < m_aiMenuUnitCnts[static_cast<std::size_t>(menu)][static_cast<std::size_t>(item)]; ++o)
                    take(it + ".o" + std::to_string(o), GetMenuItemUnitStr(language, menu, item, o));
            }
        }
    };
    walk(LANGUAGE_ENGLISH, [&](const std::string& key, const char* text) {
        captions.push_back({key, text != nullptr ? text : "", ""});
    });
    for (int id = LANGUAGE_CHINESE; id < LANGUAGE_COUNT; ++id) {
        ASSERT_EQ(changeLanguageRes(GetSelectLan(id, 1)), id);
        std::size_t i = 0;
        walk(id, [&](const std::string&, const char* text) { captions[i++].text = text != nullptr ? text : ""; });
        for (const std::string& clash : texts_of_two_meanings(captions)) ADD_FAILURE() << kLanguages[id] << ": " << clash;
    }
}
