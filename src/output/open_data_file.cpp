// OpenDataFile and FileListing. The listing shows names as the file system
// spells them, as their UTF-8 characters (control characters as glyphs, so
// that a name can neither move the cursor nor ring; a byte that is not
// UTF-8 as U+FFFD), in 18-column cells four to a line; a longer name keeps
// its whole length. The free-byte count is what an
// ordinary user may still write on the directory's file system.
#include "output/open_data_file.hpp"

#include <algorithm>

#include "errors/error_trap.hpp"
#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "text/utf8.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"

namespace quire::output {
namespace {

namespace screen = ui::screen;

constexpr int CellWidth = 18;
// "? " at columns 19 and 20 of the prompt line, the answer from column 21.
constexpr int AnswerColumn = 19;

// Blanks that bring UTF-8 text to `cells` columns.
std::string PaddedTo(std::string text, int cells) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = text::DecodeUtf8(text, at);
    width += c ? text::CharacterWidth(c->code) : 1;
    at += c ? c->length : 1;
  }
  text.append(static_cast<std::size_t>(std::max(cells - width, 0)), ' ');
  return text;
}

// A name as the file system spells it, in UTF-8: its base in 8 columns and
// its extension in 4 (a longer one keeps its whole length).
std::string Cell(const store::ListingEntry& entry) {
  const std::string name = text::ShownName(entry.name);
  const std::size_t dot = name.rfind('.');
  const std::string base = PaddedTo(name.substr(0, dot), 8);
  const std::string extension = PaddedTo(dot == std::string::npos ? "" : name.substr(dot), 4);
  return base + extension + (entry.directory ? "<DIR> " : "      ");
}

// The extension a pattern such as "*.DB " asks for.
std::string PatternExtension(std::string_view pattern) {
  std::string extension;
  const std::size_t dot = pattern.rfind('.');
  if (dot != std::string_view::npos) {
    for (const char c : pattern.substr(dot + 1)) {
      if (c != ' ') {
        extension.push_back(c);
      }
    }
  }
  return extension;
}

}  // namespace

bool FileListing(Program& p, std::string_view pattern) {
  console::Console& con = p.console;
  con.WriteText(text::ShownName(p.directory.string()), text::Charset::Utf8);
  con.WriteLine("");
  const auto entries = store::ListEntries(p.directory, PatternExtension(pattern));
  if (!entries || entries->empty()) {
    return false;
  }
  for (const store::ListingEntry& entry : *entries) {
    con.PollTraps();
    con.WriteText(Cell(entry), text::Charset::Utf8);
    if (con.CursorColumn() - 1 + CellWidth >= console::Columns) {
      con.WriteLine("");
    }
  }
  con.WriteLine("");
  con.WriteNumber(static_cast<std::int64_t>(store::FreeBytes(p.directory).value_or(0)));
  con.WriteText("Bytes free");
  con.WriteLine("");
  return true;
}

Next OpenDataFile(Program& p) {
  console::Console& con = p.console;
  con.PollTraps();
  con.SetViewport(screen::WorkTop, screen::WorkBottom);
  con.ClearViewport();
  ui::SetColors(p, ui::TextColor);
  con.WriteLine("");
  con.PollTraps();
  if (FileListing(p, std::string("*") + std::string(store::DataFileExtension))) {
    con.ResetViewport();
  } else {
    errors::ErrorTrapGoesOn(p, errors::place::ListDataFiles);
  }
  con.PollTraps();
  ui::ComposeStatusText(p);
  p.frame.promptText = ui::prompt::ChooseDataFile;
  ui::DrawFrame(p);
  con.PlaceCursor(screen::PromptRow, AnswerColumn);
  std::string answer = con.PromptedInput();
  con.PollTraps();
  if (p.store.totalRecords != 0 && answer.empty()) {
    return Next::To(Routine::ViewerEntry);
  }
  if (answer.empty()) {
    answer = p.store.dataFileName;
  } else {
    p.loader.namedFile.reset();
  }
  if (answer.find('.') == std::string::npos) {
    answer += store::DataFileExtension;
  }
  p.store.dataFileName = answer;
  p.loader.fileChoicePending = false;
  return Next::Then(Routine::LoadDataFile);
}

}  // namespace quire::output
