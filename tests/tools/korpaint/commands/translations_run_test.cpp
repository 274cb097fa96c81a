// Translation mode as a user runs it: v shows the screen in the other
// language, y stores a text's translation, u a help line's; korpaint
// headless from the test installation with the language file in a test
// directory, checked through the screen dump, the source written back
// and the language file's own look-ups.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/language/lang_internal.h"
#include "compiler/language/language.h"
#include "tests/support/recording_services.h"
#include "tests/tools/korpaint/painter_fixture.h"
#include "tests/tools/korpaint/painter_run.h"

namespace {

// Both texts stand at grid column 9, in rows 2 and 3. The tests translate Name and leave City
// untranslated for comparison.
const char *kTwoTexts = "SCREEN s\nDISPLAY \"Name\" @ 3,10\nDISPLAY \"City\" @ 4,10\nEND-SCREEN\n";

// y on "Name" (grid row 2, column 10) in translation mode, the other
// language's text and the local answer typed, Accept.
std::string translate_name(const std::string& other, const std::string& local) {
  // The click has to come before y, which works on the text under the cursor, and v before both,
  // since y is refused outside the mode. A local answer of Y keeps the entry to this program, N
  // gives it to all.
  return "text v\nclick 2 10\ntext y\nline " + other + "\nline " + local + "\nkey enter\n";
}

// The painter runs and the look-ups in this process share one language directory per test, so what
// a run stores can be read back here and is found by a second run.
class Translations : public painter_test::PaintedSource {
 protected:
  void SetUp() override {
    PaintedSource::SetUp();
    // The whole list is assigned, so a test that sets extra_env again must name both variables.
    extra_env = {{"KORLANGUAGE", "fr"}, {"KORLANGDIR", lang.path()}};
  }
  // The language file's answer for a text of a program of the source's
  // system.
  std::string translation(const std::string& program, const std::string& text, char kind) {
    kor_test::RecordingServices services;
    // The look-up runs in the test process itself, not in a painter run, so the variables are set
    // here and removed again before another test could see them.
    setenv("KORLANGDIR", lang.path().c_str(), 1);
    setenv("KORLANGUAGE", "fr", 1);
    std::string out = "(language file not opened)";
    // If the file does not open, the text in brackets is returned, which cannot be mistaken for a
    // text without a translation: that one comes back as itself.
    if (kor::lang_open() == 1) {
      kor::lang_set_program(std::filesystem::path(dir.path()).filename().string(), program + ".spl");
      out = kor::lang_translate(text, kind);
      // Cuts the blanks at the end. For an all-blank answer find_last_not_of gives npos, npos + 1
      // wraps to 0, and the whole string is erased.
      out.erase(out.find_last_not_of(' ') + 1);
    }
    kor::lang_close();
    unsetenv("KORLANGDIR");
    unsetenv("KORLANGUAGE");
    return out;
  }
  // The other-language texts of every entry the language file holds.
  std::vector<std::string> stored_translations() {
    kor_test::RecordingServices services;
    setenv("KORLANGDIR", lang.path().c_str(), 1);
    setenv("KORLANGUAGE", "fr", 1);
    std::vector<std::string> out;
    if (kor::lang_open() == 1) {
      unsigned char rec[kor::kLangTextRecord];
      // The first read asks for the first entry, later ones for the next. A result other than 0
      // ends the walk, and the bound of 1000 ends it if no such result comes.
      for (uint32_t mode = kor::mode_first;
           kor::lang::state().texts.call(kor::op_read, mode, rec, 1) == 0 && out.size() < 1000;
           mode = kor::mode_next) {
        // The text is a blank-padded slice of fixed width, not a terminated string, so its length
        // is passed. An entry with a blank translation becomes an empty string and is still
        // listed.
        std::string f(reinterpret_cast<const char *>(rec) + kor::lang::kForeignAt, kor::kLangTextMax);
        f.erase(f.find_last_not_of(' ') + 1);
        out.push_back(f);
      }
    }
    kor::lang_close();
    unsetenv("KORLANGDIR");
    unsetenv("KORLANGUAGE");
    return out;
  }
  kor_test::TempDir lang;
};

TEST_F(Translations, VUnderlinesTheTextsWithoutATranslationAndLeavingItPutsThemBack) {
  std::string out = paint(kTwoTexts, "dump\ntext v\ndump\ntext v\ndump\ntext ZZ\n");
  std::size_t before = last.err.find("- text 0 2 9 1 4 0x40000 Name\n");
  ASSERT_NE(before, std::string::npos) << last.err;
  // Searching on from the previous hit proves the order: plain first, then with the 0x40 bit of
  // the underline, then plain again.
  std::size_t in_mode = last.err.find("- text 0 2 9 1 4 0x40040 Name\n", before);
  ASSERT_NE(in_mode, std::string::npos) << last.err;
  EXPECT_NE(last.err.find("- text 0 3 9 1 4 0x40040 City\n", before), std::string::npos) << last.err;
  EXPECT_NE(last.err.find("- text 0 2 9 1 4 0x40000 Name\n", in_mode), std::string::npos) << last.err;
  EXPECT_EQ(out, kTwoTexts);
}

TEST_F(Translations, YOpensTheBoxAndTheTranslationShowsAtOnce) {
  // The dumps show the box, the grid with the translation, and the grid after the mode is left.
  std::string out = paint(kTwoTexts, "text v\nclick 2 10\ntext y\ndump\nline Nom\nline N\nkey enter\n"
                                     "dump\ntext v\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 16x81 at 4,0: Language translation\n|\n| Default Language\n|\n"
                    "| English\n|Name\n|\n| Other Language\n|\n| French\n"))
      << last.err;
  EXPECT_TRUE(shows("| Local text(Y/N):   N\n")) << last.err;
  std::size_t shown = last.err.find("- text 0 2 9 1 3 0x40000 Nom\n");
  ASSERT_NE(shown, std::string::npos) << last.err;
  EXPECT_NE(last.err.find("- text 0 2 9 1 4 0x40000 Name\n", shown), std::string::npos) << last.err;
  // The translation goes to the language file, so the source must come back unchanged.
  EXPECT_EQ(out, kTwoTexts);
  EXPECT_EQ(translation("prog", "Name", 'D'), "Nom");
}

struct Language {
  const char *code, *name;
};

class LanguageNames : public Translations, public ::testing::WithParamInterface<Language> {};

TEST_P(LanguageNames, FollowTheCodesFirstLetter) {
  extra_env = {{"KORLANGUAGE", GetParam().code}, {"KORLANGDIR", lang.path()}};
  paint(kTwoTexts, "text v\nclick 2 10\ntext y\ndump\nkey esc\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows(std::string("| Other Language\n|\n| ") + GetParam().name + "\n")) << last.err;
}

// Both f and F give French, and ger gives German by its g, while de starts with d and gives Other.
const Language kLanguages[] = {{"fr", "French"}, {"F", "French"}, {"de", "Other"},
                               {"ger", "German"}, {"es", "Other"}};
INSTANTIATE_TEST_SUITE_P(Cases, LanguageNames, ::testing::ValuesIn(kLanguages));

TEST_F(Translations, AChangeMadeInTranslationModeSavesOnlyDefaultTexts) {
  // The grid shows Nom while the new text is added, yet Name has to stay in the source.
  std::string out = paint(kTwoTexts, translate_name("Nom", "N") +
                                         "click 6 10\ntext i\nline Extra\nkey enter\ndump\ntext ZZ\n");
  // The objects loaded again after the change show the translation still.
  EXPECT_TRUE(shows("- text 0 2 9 1 3 0x40000 Nom\n")) << last.err;
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"Name\" @ 3,10\nDISPLAY \"City\" @ 4,10\nbefore\n"
                 "\tdisplay \"Extra\" @7,11\nEND-SCREEN\n");
}

TEST_F(Translations, ABlockMoveLeavesTranslationMode) {
  // The first two T mark rows 1 to 5 and the third puts the block at row 6, 5 rows down, so Name
  // goes from grid row 2 to 7, written as 8. It shows as Name there although Nom is stored.
  std::string out = paint(kTwoTexts, translate_name("Nom", "N") +
                                         "click 1 0\ntext T\nclick 5 20\ntext T\nclick 6 0\ntext T\n"
                                         "dump\ntext ZZ\n");
  EXPECT_TRUE(shows("- text 0 7 9 1 4 0x40000 Name\n")) << last.err;
  EXPECT_EQ(out, "SCREEN s\nDISPLAY \"Name\" @ 8,10\nDISPLAY \"City\" @ 9,10\nEND-SCREEN\n");
}

TEST_F(Translations, ASecondRunShowsTheStoredTranslation) {
  paint(kTwoTexts, translate_name("Nom", "N") + "text ZZ\n");
  // The source is the same but the language directory has kept its entry, so v alone brings up
  // Nom, without a y in this run.
  std::string out = paint(kTwoTexts, "text v\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("- text 0 2 9 1 3 0x40000 Nom\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 3 9 1 4 0x40040 City\n")) << last.err;
  EXPECT_EQ(out, kTwoTexts);
}

TEST_F(Translations, LocalYStoresForThisProgramOnly) {
  paint(kTwoTexts, translate_name("Nom", "Y") + "text ZZ\n");
  EXPECT_EQ(translation("prog", "Name", 'D'), "Nom");
  // A look-up that finds no translation returns the text it was asked for, so Name means that this
  // program has none.
  EXPECT_EQ(translation("other", "Name", 'D'), "Name");
  // The look-ups of v left blank entries for the texts; one translation.
  std::vector<std::string> stored = stored_translations();
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "Nom"), 1) << stored.size();
}

TEST_F(Translations, LocalNStoresForEveryProgramAndDropsThisProgramsOwn) {
  paint(kTwoTexts, translate_name("Nom", "Y") + "text ZZ\n");
  // The box starts with Y for a translation of this program's own.
  paint(kTwoTexts, "text v\nclick 2 10\ntext y\ndump\nline Le nom\nline N\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows("| Local text(Y/N):   Y\n")) << last.err;
  // The box shows the default text and the translation shown.
  EXPECT_TRUE(shows("- field 0 4 0 1 80 0x0 Name\n- field 0 13 20 1 3 0x0 Y\n"
                    "- field 0 9 0 1 80 0x0 Nom\n"))
      << last.err;
  EXPECT_EQ(translation("other", "Name", 'D'), "Le nom");
  // The program's own entry said Nom, so Le nom here shows that it no longer answers.
  EXPECT_EQ(translation("prog", "Name", 'D'), "Le nom");
}

TEST_F(Translations, MenuOptionsAndTheirHelpLines) {
  const char *menu = "MENU m\nOPTION \"Customers\" @ 2,4 HELP \"Find a customer\"\n  CALL \"one\"\n"
                     "END-MENU\n";
  // One click serves both keys: y takes the option's text, and u the help clause of the option
  // still under the cursor.
  std::string out = paint(menu, "text v\nclick 1 4\ntext y\nline Clients\nline N\nkey enter\ndump\n"
                                "text u\ndump\nline Trouver un client\nline N\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows("- text 0 1 3 1 7 0x40800 Clients\n")) << last.err;
  // The status row: the option, and H for its help clause.
  EXPECT_TRUE(shows("- text 0 23 56 1 1 0x0 H\n")) << last.err;
  EXPECT_TRUE(shows("=== window 16x81 at 4,0: Help line for current menu option\n")) << last.err;
  EXPECT_TRUE(shows("|Find a customer\n")) << last.err;
  EXPECT_EQ(out, menu);
  // The look-up asks by kind: O for an option's text, H for a help line, D elsewhere for a display
  // text.
  EXPECT_EQ(translation("prog", "Customers", 'O'), "Clients");
  EXPECT_EQ(translation("prog", "Find a customer", 'H'), "Trouver un client");
}

TEST_F(Translations, TheConfirmPromptIsTranslatedAsADisplayText) {
  const char *source = "SCREEN s\nDETAIL\nDISPLAY \"A\" @ 3,10\nCONFIRM\n\t@ 23, 62\n"
                       "\tPROMPT \"Sure?\"\nEND-CONFIRM\nEND-SCREEN\n";
  std::string out = paint(source, "text v\nclick 22 62\ntext y\ndump\nline Certain?\nline N\n"
                                  "key enter\ndump\ntext v\ndump\ntext ZZ\n");
  EXPECT_TRUE(shows("|Sure?\n")) << last.err;
  std::size_t shown = last.err.find("- text 0 22 61 1 9 0x40010 Certain? \n");
  // The prompt is shown with a blank after it, 9 columns for Certain? and 6 for Sure?, but is
  // looked up without that blank.
  ASSERT_NE(shown, std::string::npos) << last.err;
  EXPECT_NE(last.err.find("- text 0 22 61 1 6 0x40000 Sure? \n", shown), std::string::npos) << last.err;
  EXPECT_EQ(out, source);
  EXPECT_EQ(translation("other", "Sure?", 'D'), "Certain?");
}

TEST_F(Translations, TextsWithoutALetterOrTooLongStayUntranslated) {
  // With 85 characters the text is wider than the 80 columns of the grid, so the dump shows it
  // cut.
  std::string long_text(85, 'w');
  std::string source = "SCREEN s\nDISPLAY \"12.50 - 3%\" @ 3,10\nDISPLAY \"" + long_text +
                       "\" @ 5,1\nEND-SCREEN\n";
  std::string out = paint(source, "text v\nclick 2 10\ntext y\ndump\nline x\nline N\nkey enter\n"
                                  "click 4 3\ntext y\ndump\nline y\nline N\nkey enter\ndump\ntext ZZ\n");
  // The 0x40 bit is still set after an answer was typed, so the text still counts as untranslated.
  EXPECT_TRUE(shows("- text 0 2 9 1 10 0x40040 12.50 - 3%\n")) << last.err;
  EXPECT_TRUE(shows("- text 0 4 0 1 80 0x40040 " + long_text.substr(0, 80) + "\n")) << last.err;
  // y reached both: the box showed each, and neither answer shows.
  EXPECT_TRUE(shows("|12.50 - 3%\n")) << last.err;
  // The pattern has no line end, as it holds just the first 80 of the 85 characters.
  EXPECT_TRUE(shows("|" + long_text.substr(0, 80))) << last.err;
  EXPECT_FALSE(shows("0x40000 x\n")) << last.err;
  EXPECT_FALSE(shows("0x40000 y\n")) << last.err;
  EXPECT_EQ(out, source);
  // Nothing was stored: the file holds no entry at all.
  EXPECT_EQ(stored_translations(), std::vector<std::string>{});
}

TEST_F(Translations, WithoutALanguageDirectoryTheModeStaysOff) {
  extra_env = {{"KORLANGUAGE", "fr"}, {"KORLANGDIR", ""}};
  std::string out = paint(kTwoTexts, "text v\nkey enter\ndump\nclick 2 10\ntext y\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows(": Can't open language translation file\n")) << last.err;
  // Without the 0x40 bit, Name is drawn as outside the mode, so v did not switch it on.
  EXPECT_TRUE(shows("- text 0 2 9 1 4 0x40000 Name\n")) << last.err;
  // y is refused outside translation mode.
  EXPECT_TRUE(shows(": Invalid on current position\n")) << last.err;
  EXPECT_EQ(out, kTwoTexts);
}

TEST_F(Translations, AnInvalidLanguageCodeSaysSoAndCantOpen) {
  extra_env = {{"KORLANGUAGE", "f1"}, {"KORLANGDIR", lang.path()}};
  // Two messages come up, and an Enter clears each of them.
  paint(kTwoTexts, "text v\nkey enter\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows("Invalid foreign language code in KORLANGUAGE")) << last.err;
  EXPECT_TRUE(shows(": Can't open language translation file\n")) << last.err;
  // An empty directory shows that the refused code did not create a language file either.
  EXPECT_TRUE(painter_test::names_in(lang.path()).empty());
}

TEST_F(Translations, WithoutALanguageNoBoxOpensAndNothingIsStored) {
  extra_env = {{"KORLANGUAGE", ""}, {"KORLANGDIR", lang.path()}};
  // The dump comes right after y, so a box opened by it would show there.
  std::string out = paint(kTwoTexts, "text v\nkey enter\nclick 2 10\ntext y\ndump\nkey enter\ntext ZZ\n");
  EXPECT_FALSE(shows("Language translation")) << last.err;
  EXPECT_TRUE(painter_test::names_in(lang.path()).empty());
  EXPECT_EQ(out, kTwoTexts);
}

// A dictionary whose city field has a documentation line that gives help.
class FieldHelp : public Translations {
 protected:
  // Of the two doc lines added for city, the second gives the help: its leading blanks and the
  // HELP: mark are dropped, and the rest is what the box shows.
  void SetUp() override {
    Translations::SetUp();
    std::string text = painter_test::demo_source("orders.dict") +
                       "doc 3 city 1 \"Where the customer is\"\n"
                       "doc 3 city 2 \"  HELP: The city the customer lives in\"\n";
    dict.write("helped.dict", text);
    kor_test::RunResult r =
        kor_test::run({"kordict-standin", "build", dict.file("helped.dict"), dict.file("helped")});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // dictionary.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Appended rather than assigned, so the language variables from the base SetUp stay in the
    // list.
    extra_env.push_back({"KORDICT", dict.file("helped")});
  }
};

TEST_F(FieldHelp, UOnAFieldWithoutHelpTakesTheDictionarysHelpLine) {
  const char *source = "SCREEN s\nACCEPT city @ 5,20\nEND-SCREEN\n";
  // No v is typed first: on a field, u works outside translation mode too.
  std::string out = paint(source, "click 4 19\ntext u\ndump\nline La ville du client\nline Y\n"
                                  "key enter\ntext ZZ\n");
  EXPECT_TRUE(shows("=== window 16x81 at 4,0: Help line for current field\n")) << last.err;
  EXPECT_TRUE(shows("|The city the customer lives in\n")) << last.err;
  EXPECT_EQ(out, source);
  // The entry is found by the help line's text, not by the field's name, and the Y keeps it to
  // this program.
  EXPECT_EQ(translation("prog", "The city the customer lives in", 'H'), "La ville du client");
  EXPECT_EQ(translation("other", "The city the customer lives in", 'H'),
            "The city the customer lives in");
}

TEST_F(FieldHelp, WithoutAHelpLineNoBoxOpens) {
  const char *source = "DEFINE FIELD discount N 6\nSCREEN s\nACCEPT discount @ 5,20\nEND-SCREEN\n";
  // The program defines discount itself and the dictionary cannot supply it, so u brings a
  // message, which the Enter clears.
  std::string out = paint(source, "click 4 19\ntext u\nkey enter\ntext ZZ\n");
  EXPECT_TRUE(shows(": Can't access field 'discount'\n")) << last.err;
  EXPECT_FALSE(shows("Help line for current field")) << last.err;
  EXPECT_EQ(out, source);
  // A dictionary field without a help line: no box either.
  const char *amount = "SCREEN s\nACCEPT amount @ 5,20\nEND-SCREEN\n";
  // No message comes up this time, so the keys have no Enter after u. The checks below see this
  // second run, not the first.
  EXPECT_EQ(paint(amount, "click 4 19\ntext u\ntext ZZ\n"), amount);
  EXPECT_FALSE(shows("Help line for current field")) << last.err;
  EXPECT_FALSE(shows("Can't access field")) << last.err;
}

TEST_F(FieldHelp, AFieldsOwnHelpClauseComesFirst) {
  const char *source = "SCREEN s\nACCEPT city @ 5,20 HELP 'Town' LOOK-UP cities\nEND-SCREEN\n";
  // The dictionary has a help line for city as well, so Town in the box shows that the clause
  // wins. It is shown without its quotes.
  std::string out = paint(source, "click 4 19\ntext u\ndump\nkey esc\nkey esc\ntext ZZ\n");
  EXPECT_TRUE(shows("|Town\n")) << last.err;
  EXPECT_EQ(out, source);
}

}  // namespace
