// OpenDataFile and FileListing. The listing shows names as the file system
// spells them, in code page 437, in 18-character cells four to a line; a
// longer name keeps its whole length. The free-byte count is what an
// ordinary user may still write on the directory's file system.
#include "output/open_data_file.hpp"

#include "errors/error_trap.hpp"
#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "text/cp437.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"

namespace quire::output {
namespace {

namespace screen = ui::screen;

constexpr int CellWidth = 18;
// "? " at columns 19 and 20 of the prompt line, the answer from column 21.
constexpr int AnswerColumn = 19;

std::string Cell(const store::ListingEntry& entry) {
  const std::string name = text::Utf8ToCp437(entry.name);
  const std::size_t dot = name.rfind('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  base.resize(std::max<std::size_t>(base.size(), 8), ' ');
  extension.resize(std::max<std::size_t>(extension.size(), 4), ' ');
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
  con.WriteText(text::Utf8ToCp437(p.directory.string()));
  con.WriteLine("");
  const auto entries = store::ListEntries(p.directory, PatternExtension(pattern));
  if (!entries || entries->empty()) {
    return false;
  }
  for (const store::ListingEntry& entry : *entries) {
    con.PollTraps();
    con.WriteText(Cell(entry));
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
