// `quire --query` on card files of its own: which records it finds (F3's
// match), what it prints of them in both formats, byte for byte, and its
// status; the addresses it takes from a line; a search text the file's
// charset cannot hold.
#include "query/query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "query/addresses.hpp"
#include "support/files.hpp"

namespace quire::query {
namespace {

// Code page 437 with CR LF: a record with several addresses, one of them
// twice (in other capitals) and one on a hidden line, and keywords; one
// whose first lines are a keyword line and a hidden line, with a name in
// code page 437 letters (ü is 0x81) between blanks; one with no address.
constexpr std::string_view Cp437Cards =
    "Smith, Anna\r\n"
    "12 High Street\r\n"
    "anna@example.org, <Anna.Smith@Work.example.com>.\r\n"
    "`home: anna.home@example.net\r\n"
    "{friend {golf\t{ {\r\n"
    "mail ANNA@EXAMPLE.ORG\r\n"
    "~\r\n"
    "{family\r\n"
    "`gate code 1984, ask smith\r\n"
    "  M\x81ller, J\x81rgen\t\r\n"
    "juergen@example.de\r\n"
    "~\r\n"
    "Smithers Bakery\r\n"
    "Bread and cakes\r\n"
    "{shop {\r\n"
    "~\r\n"
    "}\r\n"
    "\r\n";

// UTF-8 with line feeds.
constexpr std::string_view Utf8Cards =
    "\xC5\xBB\xC3\xB3\xC5\x82w, \xC5\x81ucja\n"  // Żółw, Łucja
    "lucja@example.pl\n"
    "{przyjaciel {\xC5\xBC"
    "eglarstwo\n"  // żeglarstwo
    "~\n"
    "\xE6\x97\xA5\xE6\x9C\xAC Tokyo\n"  // 日本 Tokyo
    "taro@example.jp\n"
    "~\n";

// One query against one card file: the exact bytes printed and the expected status.
struct Case {
  std::string_view cards;
  std::string_view text;
  Format format;
  std::string_view output;
  int status;
  const char* why;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {Cp437Cards, "smith", Format::Mutt,
       "quire: 3 matching records\n"
       "anna@example.org\tSmith, Anna\tfriend golf\n"
       "Anna.Smith@Work.example.com\tSmith, Anna\tfriend golf\n"
       "anna.home@example.net\tSmith, Anna\tfriend golf\n"
       "juergen@example.de\tM\u00FCller, J\u00FCrgen\tfamily\n",
       0, "several addresses, one hidden; the second found on its hidden line; one with none"},
      {Cp437Cards, "smith", Format::Text,
       "Smith, Anna\n"
       "12 High Street\n"
       "anna@example.org, <Anna.Smith@Work.example.com>.\n"
       "mail ANNA@EXAMPLE.ORG\n"
       "\n"
       "  M\u00FCller, J\u00FCrgen\t\n"
       "juergen@example.de\n"
       "\n"
       "Smithers Bakery\n"
       "Bread and cakes\n",
       0, "the shown lines of each record, an empty line between"},
      {Cp437Cards, "bakery", Format::Mutt, "quire: 1 matching record\n", 1,
       "one record found, with no address"},
      {Cp437Cards, "bakery", Format::Text, "Smithers Bakery\nBread and cakes\n", 0,
       "the record without an address, as text"},
      {Cp437Cards, "zebra", Format::Mutt, "quire: 0 matching records\n", 1, "nothing found"},
      {Cp437Cards, "zebra", Format::Text, "", 1, "nothing found, as text"},
      {Cp437Cards, "m\u00FCller", Format::Mutt,
       "quire: 1 matching record\njuergen@example.de\tM\u00FCller, J\u00FCrgen\tfamily\n", 0,
       "a UTF-8 search text in code page 437, a-z folded"},
      {Cp437Cards, "M\u00DCLLER", Format::Mutt, "quire: 0 matching records\n", 1,
       "a letter above z matches only itself"},
      {Utf8Cards, "\u0141ucja", Format::Mutt,
       "quire: 1 matching record\n"
       "lucja@example.pl\t\u017B\u00F3\u0142w, \u0141ucja\tprzyjaciel \u017Ceglarstwo\n",
       0, "a UTF-8 file"},
      {Utf8Cards, "\u0142ucja", Format::Mutt, "quire: 0 matching records\n", 1,
       "a UTF-8 file: \u0142 is not \u0141"},
      {Utf8Cards, "tokyo", Format::Text, "\u65E5\u672C Tokyo\ntaro@example.jp\n", 0,
       "a UTF-8 file as text"},
  };
  return cases;
}

struct Printed {
  Answer answer;
  std::string output;
};

// Writes the cards to a scratch directory as CARDS.DB and queries it, collecting everything the
// callback receives into output; answer is assigned only after every piece has been printed.
Printed Query(std::string_view cards, std::string_view text, Format format) {
  const testing::ScratchDirectory directory("quire-query");
  testing::WriteBytes(directory.At("CARDS.DB"), cards);
  Printed printed;
  printed.answer = AnswerFile(directory.At("CARDS.DB"), "CARDS.DB", text, format,
                              [&printed](std::string_view piece) { printed.output += piece; });
  return printed;
}

TEST(Query, PrintsTheRecordsF3FindsInBothFormats) {
  for (const Case& c : Cases()) {
    const Printed printed = Query(c.cards, c.text, c.format);
    EXPECT_EQ(printed.output, c.output) << c.why;
    EXPECT_EQ(printed.answer.status, c.status) << c.why;
    EXPECT_EQ(printed.answer.complaint, "") << c.why;
  }
}

// The search text is checked against the file's charset before any record is printed: ł exists in
// UTF-8 but not in code page 437, so the result is a usage error with no output.
TEST(Query, ASearchTextTheFilesCharsetCannotHoldIsAUsageError) {
  const Printed cp437 = Query(Cp437Cards, "\u0142ucja", Format::Mutt);
  EXPECT_EQ(cp437.answer.complaint,
            "the search text holds '\u0142', which code page 437, the charset of CARDS.DB, "
            "cannot hold");
  EXPECT_EQ(cp437.answer.status, UsageStatus);
  EXPECT_EQ(cp437.output, "");
  // Nor the glyph the screen shows for a control byte: the question takes
  // none, in code page 437.
  EXPECT_EQ(Query("a\x01"
                  "b\r\n~\r\n",
                  "a\u263Ab", Format::Mutt)
                .answer.status,
            UsageStatus);
  // The same characters in a UTF-8 file raise no complaint; they simply find nothing.
  EXPECT_EQ(Query(Utf8Cards, "\u0142ucja \u263A", Format::Mutt).answer.status, NothingFoundStatus);
}

// WhyNoSearchText gives an empty string for an acceptable text, and otherwise the reason it is
// refused.
TEST(Query, SearchTextsAreRefusedWhateverTheFile) {
  struct Refusal {
    std::string text;
    std::string why;
  };
  const std::vector<Refusal> refusals = {
      {"", "the search text is empty"},
      {std::string(256, 'a'), "the search text is longer than 255 characters"},
      {"a\tb", "the search text holds a control character (\\x09)"},
      {"a\x7F", "the search text holds a control character (\\x7F)"},
      {"caf\xE9", "the search text is not UTF-8"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(WhyNoSearchText(r.text), r.why) << r.text;
  }
  std::string longest;
  // 255 two-byte characters are accepted, so the 255 limit counts characters rather than bytes.
  for (int i = 0; i < 255; ++i) {
    longest += "\u00E9";  // characters are counted, not bytes
  }
  EXPECT_EQ(WhyNoSearchText(longest), "");
  EXPECT_EQ(WhyNoSearchText(" \"a, b\" "), "");  // taken as typed
}

// 101 records: number 100 is still found but number 101 is not, so loading stops after the
// hundredth. Card 100 has no keywords, which leaves its last field empty after the tab.
TEST(Query, LoadsAsQuireLoadsRecordsPastTheHundredthLeftOut) {
  std::string cards;
  for (int record = 1; record <= 101; ++record) {
    cards += "Card " + std::to_string(record) + "\r\ncard" + std::to_string(record) +
             "@example.org\r\n~\r\n";
  }
  EXPECT_EQ(Query(cards, "card100@", Format::Mutt).output,
            "quire: 1 matching record\ncard100@example.org\tCard 100\t\n");
  EXPECT_EQ(Query(cards, "card101@", Format::Mutt).output, "quire: 0 matching records\n");
}

TEST(Query, AnUnreadableFileIsStatusOne) {
  const testing::ScratchDirectory directory("quire-query");
  // The callback fails the test if it is ever called, proving that nothing is printed for a file
  // that cannot be opened.
  const Answer answer = AnswerFile(directory.At("NONE.DB"), "NONE.DB", "a", Format::Mutt,
                                   [](std::string_view /*piece*/) { FAIL() << "printed"; });
  EXPECT_EQ(answer.complaint, "NONE.DB: cannot be opened");
  EXPECT_EQ(answer.status, NothingFoundStatus);
}

TEST(Addresses, TheUsualFormFromAnyText) {
  struct Line {
    std::string_view text;
    std::vector<std::string_view> found;
  };
  const std::vector<Line> lines = {
      {"anna@example.org", {"anna@example.org"}},
      {"Anna <first.last+tag@mail.example.co.uk>, bob_2@x-y.example.com.",
       {"first.last+tag@mail.example.co.uk", "bob_2@x-y.example.com"}},
      {"mailto:a%b@example.org;(c@example.net)", {"a%b@example.org", "c@example.net"}},
      {"...dots@example.org--", {"dots@example.org"}},
      {"root@localhost, x@example.c, y@-example.com, z@example..com, @example.com", {}},
      {"M\x81ller@example.de caf\xC3\xA9@example.fr info@caf\xC3\xA9.fr", {}},
      {"no address here", {}},
  };
  for (const Line& line : lines) {
    EXPECT_EQ(FindAddresses(line.text), line.found) << line.text;
  }
}

}  // namespace
}  // namespace quire::query
