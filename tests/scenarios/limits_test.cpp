// The load's limits as a user meets them: a file larger than quire can hold
// loads its first hundred records with an over-long record cut in two, and
// F7 will not write them over that file, which would lose the rest; written
// elsewhere, they are what was loaded.
#include <gtest/gtest.h>

#include <string>

#include "support/files.hpp"
#include "support/scenario.hpp"

namespace quire {
namespace {

using testing::Enter;
using testing::F;
using testing::ReadBytes;
using testing::Scenario;

std::string Line(const std::string& text) {
  return text + "\r\n";
}

// Record 1 has 22 lines before its "~" and no keyword line, so the 22nd does
// not fit; records "card 2" to "card 101" follow, one line each.
std::string Oversized() {
  std::string data;
  for (int n = 1; n <= 22; ++n) {
    data += Line("line " + std::to_string(n));
  }
  data += Line("~");
  for (int n = 2; n <= 101; ++n) {
    data += Line("card " + std::to_string(n)) + Line("~");
  }
  return data + Line("}");
}

TEST(Limits, F7OverALargerLoadedFileIsRefusedAndItStays) {
  Scenario s;
  s.file("ADDR.DB", Oversized());
  s.host.key(Enter).check([&] {
    const Program& p = *s.program;
    EXPECT_EQ(p.store.totalRecords, 100);
    EXPECT_EQ(p.store.records.Line(1, 21), "line 21");
    EXPECT_EQ(p.store.records.Line(2, 1), "line 22");  // the cut record's rest
    EXPECT_EQ(p.store.records.Line(100, 1), "card 99");
    EXPECT_FALSE(p.loader.complete);
  });
  s.host.key(F(7)).type("addr.db\r").check([&] {
    EXPECT_EQ(s.text(10, 18, 38), "ERROR in Line  17065 ");
    EXPECT_EQ(ReadBytes(s.directory() / "ADDR.DB"), Oversized());  // cards 100 and 101 stay
  });
  s.host.type("x");
  // Elsewhere, what was loaded is written.
  s.host.key(F(7)).type("part.db\r").check([&] {
    std::string expected;
    for (int n = 1; n <= 21; ++n) {
      expected += Line("line " + std::to_string(n));
    }
    expected += Line("{") + Line("~") + Line("line 22") + Line("~");
    for (int n = 2; n <= 99; ++n) {
      expected += Line("card " + std::to_string(n)) + Line("~");
    }
    expected += Line("}") + Line("");
    EXPECT_EQ(ReadBytes(s.directory() / "PART.DB"), expected);
    EXPECT_EQ(ReadBytes(s.directory() / "ADDR.DB"), Oversized());
  });
  s.run();
}

}  // namespace
}  // namespace quire
