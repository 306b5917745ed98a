// The three searches and the not-found notice, from start-up on small card
// files: what each search finds, what it leaves in the hit list and on the
// screen, and how trap keys cut into it.
#include "search/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/literals.hpp"
#include "support/scenario.hpp"
#include "ui/frame.hpp"

namespace quire {
namespace {

namespace literal = testing::literal;

using testing::Enter;
using testing::Esc;
using testing::F;
using testing::Lines;
using testing::PgDn;
using testing::rowText;
using testing::Scenario;
using testing::ScriptedHost;

std::string NoticeLine() {
  return "Search Record NOT FOUND" + std::string(30, ' ');
}
constexpr int Frame = literal::Yellow;
constexpr int Text = literal::LightGreen;
constexpr int Accent = literal::LightMagenta;

// Hit-list slots first..last.
std::vector<int> Slots(const Scenario& s, int first, int last) {
  std::vector<int> slots;
  for (int slot = first; slot <= last; ++slot) {
    slots.push_back(s.program->store.hits.At(slot));
  }
  return slots;
}

// The first hits of the list as the program counts them.
std::vector<int> Hits(const Scenario& s) {
  return Slots(s, 1, s.program->store.hitCount);
}

// The last screen shown while the notice stood on row 25, if any.
const console::Grid* NoticeScreen(const Scenario& s) {
  const console::Grid* found = nullptr;
  for (const console::Grid& screen : s.host.screens()) {
    if (rowText(screen, 25, 1, 53) == NoticeLine()) {
      found = &screen;
    }
  }
  return found;
}

bool AnyScreenShows(const Scenario& s, int row, const std::string& text) {
  return std::ranges::any_of(s.host.screens(), [&](const console::Grid& screen) {
    return rowText(screen, row).find(text) != std::string::npos;
  });
}

// Record 3 holds its words on a keyword line, a hidden line and the "~"
// line; records 2 and 3 hold the small and the capital a-umlaut of code
// page 437 (0x84, 0x8E).
std::string FourRecords() {
  return Lines({"Alpha Smith", "~",                                    //
                "bravo jones \x84", "~",                               //
                "Charlie \x8E", "{Garden", "`secret", "~ tilde note",  //
                "Delta smith", "smith again", "~",                     //
                "}", ""});
}

std::string FiveItems() {
  return Lines({"item one", "~",            //
                "item two", "{even", "~",   //
                "item three", "~",          //
                "item four", "{even", "~",  //
                "item five", "~",           //
                "}", ""});
}

// Every record holds "record" on its first line and the keyword "all".
std::string HundredRecords() {
  std::string text;
  for (int r = 1; r <= 100; ++r) {
    text += Lines({"record " + std::to_string(r), "{all", "~"});
  }
  return text + Lines({"}", ""});
}

// --- Search all records (F3) -------------------------------------------------

struct FindCase {
  std::string answer;
  std::vector<int> hits;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << '"' << c.answer << '"';
}

class SearchAllFinds : public ::testing::TestWithParam<FindCase> {};

TEST_P(SearchAllFinds, TheRecordsHoldingTheTextInRecordOrder) {
  const FindCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", FourRecords());
  s.host.key(Enter).key(F(3)).type(c.answer + "\r");
  s.run();
  EXPECT_EQ(Hits(s), c.hits);
  EXPECT_EQ(s.program->search.searchHits, static_cast<int>(c.hits.size()));
  EXPECT_EQ(NoticeScreen(s), nullptr);
  EXPECT_EQ(s.text(25, 1, 13), "Show Records ");  // the viewer on the hits
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchAllFinds,
    ::testing::Values(FindCase{"smith", {1, 4}},      // small letters find capitals; 4 once
                      FindCase{"ALPHA sMiTh", {1}},   // mixed case, blank inside
                      FindCase{"\x84", {2}},          // above 127: only itself, not 0x8E
                      FindCase{"\x8E", {3}},          //
                      FindCase{"garden", {3}},        // keyword line
                      FindCase{"SECRET", {3}},        // hidden line
                      FindCase{"tilde", {3}},         // only on the "~" line
                      FindCase{"~", {1, 2, 3, 4}}));  // every record has its "~" line

TEST(SearchAll, TextAfterTheEndLineIsNotFoundAndTheNoticeShows) {
  Scenario s;
  s.file("ADDR.DB", FourRecords());
  std::chrono::milliseconds before{};
  // A line behind record 1's "~" line (slot 2): the scan of the record stops
  // at its end line.
  s.host.key(Enter).check([&] {
    s.program->store.records.SetLine(1, 3, "beyond the end");
    before = s.host.elapsed();
  });
  s.host.key(F(3)).type("beyond\r");
  s.host.check([&] {
    // The pause ran on the host's clock before the viewer opened.
    EXPECT_GE(s.host.elapsed() - before, std::chrono::milliseconds(1500));
  });
  s.run();
  const console::Grid* notice = NoticeScreen(s);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->at(25, 1).foreground, Accent);
  EXPECT_EQ(notice->at(25, 53).foreground, Accent);
  // Columns 54 to 80 keep the progress of the last record examined.
  EXPECT_EQ(rowText(*notice, 25, 54, 77), " Searching Record No. 4 ");
  EXPECT_TRUE(s.program->store.hits.Empty());
  EXPECT_EQ(s.program->store.hitCount, 0);
  EXPECT_EQ(s.program->search.searchHits, 0);
  // No hits before, none now: the viewer shows all records from record 1.
  EXPECT_EQ(s.text(25, 1, 13), " ALL Records ");
  EXPECT_EQ(s.text(3, 1, 11), "Alpha Smith");
}

TEST(SearchAll, ANoHitSearchKeepsThePreviousHitsAndAShorterOneKeepsStaleSlots) {
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter).key(F(3)).type("item\r").check([&] {
    EXPECT_EQ(Hits(s), (std::vector<int>{1, 2, 3, 4, 5}));
  });
  s.host.key(F(3)).type("o\r").check([&] {
    // one, two, four; slots 4 and 5 keep what the first search left.
    EXPECT_EQ(s.program->store.hitCount, 3);
    EXPECT_EQ(Slots(s, 1, 6), (std::vector<int>{1, 2, 4, 4, 5, 0}));
  });
  s.host.key(F(3)).type("nowhere\r");
  s.run();
  ASSERT_NE(NoticeScreen(s), nullptr);
  EXPECT_EQ(s.program->store.hitCount, 3);
  EXPECT_EQ(Slots(s, 1, 6), (std::vector<int>{1, 2, 4, 4, 5, 0}));
  EXPECT_EQ(s.program->search.searchText, "NOWHERE");
  EXPECT_EQ(s.text(25, 1, 13), "Show Records ");
  EXPECT_EQ(s.text(3, 1, 8), "item one");
}

TEST(SearchAll, AnEmptyAnswerOpensTheViewerOnTheUnchangedHits) {
  for (const std::string answer : {"\r", "   \r"}) {
    Scenario s;
    s.file("ADDR.DB", FiveItems());
    s.host.key(Enter).key(F(3)).type("o\r").key(PgDn).key(F(3)).type(answer);
    s.run();
    EXPECT_EQ(Hits(s), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(s.program->search.searchText, "");
    EXPECT_EQ(s.program->search.searchHits, 0);
    EXPECT_EQ(s.text(25, 74, 76), " 1 ");  // the viewer starts afresh at the first hit
    EXPECT_EQ(s.text(3, 1, 8), "item one");
  }
}

struct QuestionCase {
  std::string name;
  std::function<void(ScriptedHost&)> keys;  // up to the key that asks
  std::string question;
  int answerColumn;  // where "? " starts
  int color;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
  *os << c.name;
}

class Question : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(Question, TextColumnsAndColour) {
  const QuestionCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter);
  c.keys(s.host);
  std::string expected = c.question;
  expected.replace(static_cast<std::size_t>(c.answerColumn - 1), 4, "? ab");
  s.host.type("ab").check([&] {
    EXPECT_EQ(s.text(25, 1, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(s.cell(25, 1).foreground, c.color);
  });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, Question,
    ::testing::Values(
        // F3 sets no colour: the one left by a viewer page or by the prompt.
        QuestionCase{"SearchAllFromTheViewer", [](ScriptedHost& h) { h.key(F(3)); },
                     "Search String" + std::string(66, ' '), 16, Text},
        QuestionCase{"SearchAllFromTheCommandPrompt", [](ScriptedHost& h) { h.key(Esc).key(F(3)); },
                     "Search String" + std::string(66, ' '), 16, Frame},
        QuestionCase{"SearchWithinFromTheViewer",
                     [](ScriptedHost& h) { h.key(F(3)).type("item\r").key(F(4)); },
                     "2nd Search String" + std::string(62, ' '), 18, Frame},
        QuestionCase{"KeywordFromTheViewer", [](ScriptedHost& h) { h.key(F(9)); },
                     " Keyword" + std::string(70, ' '), 9, Frame}),
    [](const auto& info) { return info.param.name; });

struct TrapCase {
  std::string name;
  console::KeyPress key;
  std::string row25;  // where the key leads
};

void PrintTo(const TrapCase& c, std::ostream* os) {
  *os << c.name;
}

class TrapDuringTheScan : public ::testing::TestWithParam<TrapCase> {};

TEST_P(TrapDuringTheScan, EndsItAndWhatItWroteStands) {
  const TrapCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", HundredRecords());
  s.host.key(Enter).key(F(3)).type("record\r");
  s.host.key(c.key, ScriptedHost::whenRowShows(25, "Searching Record No."));
  s.run();
  const Program& p = *s.program;
  EXPECT_GT(p.store.hitCount, 0);
  EXPECT_LT(p.store.hitCount, 100);
  EXPECT_EQ(p.search.searchHits, p.store.hitCount);
  EXPECT_EQ(s.text(25, 1, static_cast<int>(c.row25.size())), c.row25);
  EXPECT_NE(s.row(1).find("Found " + console::NumberText(p.store.hitCount) + " "),
            std::string::npos);
  // While it ran, row 25 showed the record being examined from column 75
  // and row 1 the running count from column 74, both in the accent colour.
  bool progressSeen = false;
  for (const console::Grid& screen : s.host.screens()) {
    if (rowText(screen, 25, 55, 74) != "Searching Record No.") {
      continue;
    }
    progressSeen = true;
    const int shown = std::stoi(rowText(screen, 25, 75, 78));
    const int count = std::stoi(rowText(screen, 1, 74, 78));
    EXPECT_TRUE(count == shown || count == shown - 1) << shown << " " << count;
    EXPECT_EQ(screen.at(25, 55).foreground, Frame);
    EXPECT_EQ(screen.at(25, 76).foreground, Accent);
    EXPECT_EQ(screen.at(1, 75).foreground, Accent);
    EXPECT_EQ(screen.at(1, 73).foreground, Frame);
  }
  EXPECT_TRUE(progressSeen);
}

INSTANTIATE_TEST_SUITE_P(Keys, TrapDuringTheScan,
                         ::testing::Values(TrapCase{"EscGoesToTheCommandPrompt", Esc, "Command ?"},
                                           TrapCase{"F5OpensTheViewerOnTheHitsSoFar", F(5),
                                                    "Show Records "}),
                         [](const auto& info) { return info.param.name; });

TEST(SearchAll, AbandonedScanLeavesItsRecordInThePositionCounter) {
  Scenario s;
  s.file("ADDR.DB", HundredRecords());
  s.host.key(Enter).key(F(3)).type("record\r");
  s.host.key(Esc, ScriptedHost::whenRowShows(25, "Searching Record No."));
  s.run();
  // Every record matches on its first line, so the record being examined
  // when Esc acted is the one after the last hit.
  EXPECT_EQ(s.program->viewer.viewPosition, s.program->store.hitCount + 1);
}

class TrapDuringTheQuestion : public ::testing::TestWithParam<TrapCase> {};

TEST_P(TrapDuringTheQuestion, ActsAfterEnterAndTheSearchNeverStarts) {
  const TrapCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter).key(F(3)).type("it").key(c.key).type("em\r");
  s.run();
  EXPECT_TRUE(s.program->store.hits.Empty());
  EXPECT_EQ(s.program->search.searchText, "");
  EXPECT_FALSE(AnyScreenShows(s, 25, "Searching Record No."));
  EXPECT_EQ(s.text(25, 1, static_cast<int>(c.row25.size())), c.row25);
}

INSTANTIATE_TEST_SUITE_P(Keys, TrapDuringTheQuestion,
                         ::testing::Values(TrapCase{"EscGoesToTheCommandPrompt", Esc, "Command ?"},
                                           TrapCase{"F5OpensTheViewer", F(5), " ALL Records "}),
                         [](const auto& info) { return info.param.name; });

// --- Search within hits (F4) ---------------------------------------------------

// Records 5, 8, 12 and 20 hold "common"; 8 and 20 also "second", and record
// 3 holds "second" without being a hit.
std::string TwentyCards() {
  std::string text;
  for (int r = 1; r <= 20; ++r) {
    text += "card " + std::to_string(r) + "\r\n";
    if (r == 5 || r == 8 || r == 12 || r == 20) {
      text += "common\r\n";
    }
    if (r == 3 || r == 8 || r == 20) {
      text += "the second text\r\n";
    }
    text += "~\r\n";
  }
  return text + Lines({"}", ""});
}

TEST(SearchWithin, NarrowsInPlaceByPositionAndNeverToNothing) {
  Scenario s;
  s.file("ADDR.DB", TwentyCards());
  s.host.key(Enter).key(F(3)).type("common\r").key(F(4)).type("nowhere\r").check([&] {
    // Nothing kept: the list and the count stay, and the viewer shows them.
    const console::Grid* notice = NoticeScreen(s);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(rowText(*notice, 25, 55, 77), "Searching Record No. 4 ");  // the position
    EXPECT_EQ(Hits(s), (std::vector<int>{5, 8, 12, 20}));
    EXPECT_EQ(s.program->search.searchHits, 0);
    EXPECT_EQ(s.text(3, 1, 6), "card 5");
  });
  s.host.key(F(4)).type("SECOND\r");
  s.run();
  EXPECT_EQ(s.program->store.hitCount, 2);
  EXPECT_EQ(Slots(s, 1, 5), (std::vector<int>{8, 20, 12, 20, 0}));
  EXPECT_EQ(s.program->search.searchHits, 2);
  EXPECT_EQ(s.text(25, 1, 13), "Show Records ");
  EXPECT_EQ(s.text(3, 1, 6), "card 8");
}

TEST(SearchWithin, DoesNotCompareTheEndLine) {
  Scenario s;
  s.file("ADDR.DB", Lines({"Alpha", "~ note", "note here", "~", "}", ""}));
  s.host.key(Enter).key(F(3)).type("note\r").check([&] {
    EXPECT_EQ(Hits(s), (std::vector<int>{1, 2}));
  });
  s.host.key(F(4)).type("note\r");
  s.run();
  EXPECT_EQ(Hits(s), (std::vector<int>{2}));
  EXPECT_EQ(Slots(s, 1, 2), (std::vector<int>{2, 2}));
}

struct RefusalCase {
  std::string name;
  std::function<void(Scenario&)> keys;  // up to F4
  std::string row25;
  std::string columns74to76;  // the page's position, or the prompt's end
  std::string row3;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchWithinRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SearchWithinRefusal, ShowsTheNoticeThenTheLastView) {
  const RefusalCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter);
  c.keys(s);
  s.run();
  EXPECT_NE(NoticeScreen(s), nullptr);
  EXPECT_FALSE(AnyScreenShows(s, 25, "2nd Search String"));
  EXPECT_EQ(s.text(25, 1, static_cast<int>(c.row25.size())), c.row25);
  EXPECT_EQ(s.text(25, 74, 76), c.columns74to76);
  EXPECT_EQ(s.text(3, 1, static_cast<int>(c.row3.size())), c.row3);
}

// The all-records page is drawn at the position counter under the prompt
// text last composed, which after the command prompt is the prompt's own.
INSTANTIATE_TEST_SUITE_P(
    Views, SearchWithinRefusal,
    ::testing::Values(RefusalCase{"FromTheAllRecordsPage",
                                  [](Scenario& s) { s.host.key(PgDn).key(F(4)); }, " ALL Records",
                                  " 2 ", "item two"},
                      RefusalCase{"FromThePromptAfterTheAllRecordsPage",
                                  [](Scenario& s) { s.host.key(PgDn).key(Esc).key(F(4)); },
                                  "Command ?", " 2 ", "item two"},
                      // The viewer's bindings hold through the pause: PgDn turns the page.
                      RefusalCase{"PageKeyDuringThePause",
                                  [](Scenario& s) {
                                    s.host.key(F(4)).key(
                                        PgDn, ScriptedHost::whenRowShows(25, "NOT FOUND"));
                                  },
                                  " ALL Records", " 2 ", "item two"},
                      // The list emptied while the hits were shown, as by removing the only hit.
                      RefusalCase{"FromThePromptAfterTheHitPage",
                                  [](Scenario& s) {
                                    s.host.key(F(3)).type("three\r").key(Esc).check([&s] {
                                      s.program->store.hits.Reset();
                                      s.program->store.hitCount = 0;
                                    });
                                    s.host.key(F(4));
                                  },
                                  "Command ?", "IT ", "item three"}),
    [](const auto& info) { return info.param.name; });

TEST(SearchWithin, RefusalLeavesTheSearchStateAlone) {
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter).key(F(3)).type("three\r").check([&] {
    s.program->store.hits.Reset();
    s.program->store.hitCount = 0;
  });
  s.host.key(F(4));
  s.run();
  EXPECT_NE(NoticeScreen(s), nullptr);
  EXPECT_EQ(s.program->search.searchText, "THREE");
  EXPECT_EQ(s.program->search.searchHits, 1);
}

TEST(SearchWithin, AListWithSlotOneSetButNoCountExaminesNothing) {
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter).key(F(3)).type("o\r").check([&] { s.program->store.hitCount = 0; });
  s.host.key(F(4)).type("one\r");
  s.run();
  EXPECT_TRUE(AnyScreenShows(s, 25, "2nd Search String"));  // no refusal
  EXPECT_FALSE(AnyScreenShows(s, 25, "Searching Record No."));
  EXPECT_NE(NoticeScreen(s), nullptr);
  EXPECT_EQ(Slots(s, 1, 3), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(s.program->store.hitCount, 0);
  EXPECT_EQ(s.text(25, 1, 13), "Show Records ");  // slot 1 decides the view
}

// --- Keyword search (F9) -------------------------------------------------------

std::string KeywordCards() {
  return Lines({"One", "{Garden", "~",                //
                "Two", "{ garden", "~",               //
                "Three", "buy {gardenia seeds", "~",  //
                "Four", "{", "~ {pond",               //
                "}", ""});
}

class KeywordFinds : public ::testing::TestWithParam<FindCase> {};

TEST_P(KeywordFinds, TheRecordsWithTheMarkerFollowedByTheText) {
  const FindCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", KeywordCards());
  s.host.key(Enter).key(F(9)).type(c.answer + "\r");
  s.run();
  EXPECT_EQ(Hits(s), c.hits);
  EXPECT_EQ(s.program->search.searchHits, static_cast<int>(c.hits.size()));
  EXPECT_EQ(NoticeScreen(s) != nullptr, c.hits.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeywordFinds,
                         ::testing::Values(FindCase{"garden",
                                                    {1, 3}},  // a keyword line, and mid-line
                                           FindCase{"gArD", {1, 3}},   // any beginning, any case
                                           FindCase{"gardenia", {3}},  //
                                           FindCase{"arden", {}},   // not a later part of the word
                                           FindCase{"pond", {}}));  // only on the "~" line

TEST(Keyword, SearchTextIsTheMarkerAndTheAnswerUpperCased) {
  Scenario s;
  s.file("ADDR.DB", KeywordCards());
  s.host.key(Enter).key(F(9)).type("gArD\r");
  s.run();
  EXPECT_EQ(s.program->search.searchText, "{GARD");
}

TEST(Keyword, AHiddenLineBeforeTheMatchKeepsTheHitOutOfTheSearchCountOnly) {
  const std::string cards = Lines({"`before", "{tree", "~",  // 1: hidden line first
                                   "{tree", "`after", "~",   // 2: hidden line after
                                   "{tree `inside", "~",     // 3: on the matching line
                                   "`before", "{bush", "~",  // 4: the only bush
                                   "}", ""});
  {
    Scenario s;
    s.file("ADDR.DB", cards);
    s.host.key(Enter).key(F(9)).type("tree\r");
    s.run();
    EXPECT_EQ(Hits(s), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.program->search.searchHits, 2);
    EXPECT_EQ(NoticeScreen(s), nullptr);
  }
  {
    // The only hit is not counted: the notice shows although the list was
    // rebuilt, and the viewer opens on that hit.
    Scenario s;
    s.file("ADDR.DB", cards);
    s.host.key(Enter).key(F(9)).type("bush\r");
    s.run();
    EXPECT_EQ(Hits(s), (std::vector<int>{4}));
    EXPECT_EQ(s.program->search.searchHits, 0);
    EXPECT_NE(NoticeScreen(s), nullptr);
    EXPECT_EQ(s.text(25, 1, 13), "Show Records ");
    EXPECT_NE(s.row(1).find("Search Records Found  1 "), std::string::npos);
  }
}

TEST(Keyword, WritesAZeroBehindItsLastHit) {
  Scenario s;
  s.file("ADDR.DB", FiveItems());
  s.host.key(Enter).key(F(3)).type("item\r").key(F(9)).type("even\r");
  s.run();
  EXPECT_EQ(s.program->store.hitCount, 2);
  EXPECT_EQ(Slots(s, 1, 5), (std::vector<int>{2, 4, 0, 4, 5}));
}

TEST(Keyword, AHundredHitsFillTheListAndNothingBeyond) {
  Scenario s;
  s.file("ADDR.DB", HundredRecords());
  s.host.key(Enter).key(F(9)).type("all\r");
  s.run();  // a write past the last slot would end the run with an exception
  std::vector<int> all;
  for (int r = 1; r <= 100; ++r) {
    all.push_back(r);
  }
  EXPECT_EQ(Hits(s), all);
  EXPECT_EQ(s.program->search.searchHits, 100);
  EXPECT_NE(s.row(1).find("Search Records Found  100 "), std::string::npos);
}

// --- The progress label's colour ----------------------------------------------

struct LabelCase {
  std::string name;
  std::string file;
  std::function<void(ScriptedHost&)> keys;
  int color;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressLabel : public ::testing::TestWithParam<LabelCase> {};

// The notice leaves columns 54 to 80 alone, so the label of the last record
// examined shows behind it in the colour it was written in.
TEST_P(ProgressLabel, ColourBehindTheNotice) {
  const LabelCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", c.file);
  s.host.key(Enter);
  c.keys(s.host);
  s.run();
  const console::Grid* notice = NoticeScreen(s);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(rowText(*notice, 25, 55, 74), "Searching Record No.");
  EXPECT_EQ(notice->at(25, 55).foreground, c.color);
  EXPECT_EQ(notice->at(25, 76).foreground, Accent);
}

std::string OneCard() {
  return Lines({"solo", "~", "}", ""});
}
std::string TwoCards() {
  return Lines({"solo", "~", "duo", "~", "}", ""});
}

INSTANTIATE_TEST_SUITE_P(
    Searches, ProgressLabel,
    ::testing::Values(
        LabelCase{"SearchAllSetsFrameColour", TwoCards(),
                  [](ScriptedHost& h) { h.key(F(3)).type("none\r"); }, Frame},
        LabelCase{"SearchWithinSetsFrameColour", TwoCards(),
                  [](ScriptedHost& h) { h.key(F(3)).type("o\r").key(F(4)).type("none\r"); }, Frame},
        // The keyword search sets none: record 1 takes what the frame left,
        // later records what the previous number left.
        LabelCase{"KeywordRecordOneInFrameColour", OneCard(),
                  [](ScriptedHost& h) { h.key(F(9)).type("none\r"); }, Frame},
        LabelCase{"KeywordLaterRecordsInAccentColour", TwoCards(),
                  [](ScriptedHost& h) { h.key(F(9)).type("none\r"); }, Accent}),
    [](const auto& info) { return info.param.name; });

// --- Letter case at the edges of the alphabet -----------------------------------

// Only a to z fold onto A to Z. The first and last letters fold like the
// rest; "@" and "[" (either side of A to Z) and "`" and "{" (either side of a
// to z) stay themselves, so a fold one place too wide would match "`" with
// "@" and "{" with "[". Every record opens with a keyword line.
std::string LetterEdges() {
  return Lines({"{APPLE SCHULZ", "~",  // 1: capitals, A and Z among them
                "{zebra alpha", "~",   // 2: small letters, z and a among them
                "{@home", "~",         // 3
                "{[bracket]", "~",     // 4
                "{`tick", "~",         // 5
                "{{brace", "~",        // 6
                "}", ""});
}

enum class SearchKind : std::uint8_t { All, Within, Keyword };

struct FoldCase {
  std::string name;
  SearchKind search;
  std::string answer;
  std::vector<int> hits;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.name;
}

class LetterCase : public ::testing::TestWithParam<FoldCase> {};

TEST_P(LetterCase, FoldsOnlyTheLettersAToZ) {
  const FoldCase& c = GetParam();
  Scenario s;
  s.file("ADDR.DB", LetterEdges());
  s.host.key(Enter);
  switch (c.search) {
    case SearchKind::All:
      s.host.key(F(3));
      break;
    case SearchKind::Within:
      // Every record is a hit: each has its "~" line.
      s.host.key(F(3)).type("~\r").key(F(4));
      break;
    case SearchKind::Keyword:
      s.host.key(F(9));
      break;
  }
  s.host.type(c.answer + "\r");
  s.run();
  EXPECT_EQ(Hits(s), c.hits);
  EXPECT_EQ(s.program->search.searchHits, static_cast<int>(c.hits.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, LetterCase,
    ::testing::Values(FoldCase{"AllSmallAFindsCapitalA", SearchKind::All, "apple", {1}},
                      FoldCase{"AllSmallZFindsCapitalZ", SearchKind::All, "schulz", {1}},
                      FoldCase{"AllCapitalZFindsSmallZ", SearchKind::All, "ZEBRA", {2}},
                      FoldCase{"AllCapitalAFindsSmallA", SearchKind::All, "ALPHA", {2}},
                      FoldCase{"AllAtSignIsNotABacktick", SearchKind::All, "@", {3}},
                      FoldCase{"AllBacktickIsNotAnAtSign", SearchKind::All, "`", {5}},
                      FoldCase{"AllOpeningBracketIsNotABrace", SearchKind::All, "[", {4}},
                      FoldCase{"AllBraceIsNotABracket", SearchKind::All, "{{", {6}},
                      FoldCase{"WithinSmallAFindsCapitalA", SearchKind::Within, "apple", {1}},
                      FoldCase{"WithinSmallZFindsCapitalZ", SearchKind::Within, "schulz", {1}},
                      FoldCase{"WithinCapitalZFindsSmallZ", SearchKind::Within, "ZEBRA", {2}},
                      FoldCase{"WithinCapitalAFindsSmallA", SearchKind::Within, "ALPHA", {2}},
                      FoldCase{"WithinAtSignIsNotABacktick", SearchKind::Within, "@", {3}},
                      FoldCase{"WithinBacktickIsNotAnAtSign", SearchKind::Within, "`", {5}},
                      FoldCase{"WithinOpeningBracketIsNotABrace", SearchKind::Within, "[", {4}},
                      FoldCase{"WithinBraceIsNotABracket", SearchKind::Within, "{{", {6}},
                      FoldCase{"KeywordSmallAFindsCapitalA", SearchKind::Keyword, "apple", {1}},
                      FoldCase{
                          "KeywordSmallZFindsCapitalZ", SearchKind::Keyword, "apple schulz", {1}},
                      FoldCase{"KeywordCapitalZFindsSmallZ", SearchKind::Keyword, "ZEBRA", {2}},
                      FoldCase{"KeywordAtSignIsNotABacktick", SearchKind::Keyword, "@", {3}},
                      FoldCase{"KeywordBacktickIsNotAnAtSign", SearchKind::Keyword, "`", {5}},
                      FoldCase{"KeywordOpeningBracketIsNotABrace", SearchKind::Keyword, "[", {4}},
                      FoldCase{"KeywordBraceIsNotABracket", SearchKind::Keyword, "{", {6}}),
    [](const auto& info) { return info.param.name; });

TEST(NotFound, NoRecordsLoadedShowsTheNoticeAndOpensTheViewer) {
  Scenario s;
  s.file("ADDR.DB", Lines({"}", ""}));
  s.host.key(Enter).key(F(3)).type("any\r");
  s.run();
  EXPECT_NE(NoticeScreen(s), nullptr);
  EXPECT_FALSE(AnyScreenShows(s, 25, "Searching Record No."));
  EXPECT_EQ(s.text(25, 1, 12), " ALL Records");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Refused for an empty list, F4 keeps its key held through the notice's
// pause: a second F4 there waits for the pause to end, then is refused anew.
TEST(SearchWithinHitsRefusal, APressDuringThePauseWaitsForItsEnd) {
  testing::Scenario s;
  s.file("ADDR.DB", testing::Lines({"only", "~", "}", ""}));
  s.host.key(testing::Enter);
  s.host.key(testing::F(4));
  const auto start = std::make_shared<std::chrono::milliseconds>(-1);
  s.host.key(testing::F(4), [start](const testing::ScriptedHost& h) {
    if (start->count() < 0) {
      *start = h.elapsed();
    }
    return h.elapsed() >= *start + std::chrono::milliseconds(1000);
  });
  s.host.check([&] { EXPECT_EQ(s.text(3, 1, 4), "only"); });
  s.run();
  EXPECT_EQ(s.host.queued(), 0U);
  EXPECT_GE(s.host.elapsed() - *start, std::chrono::milliseconds(3000));  // two whole pauses
}

}  // namespace
}  // namespace quire
