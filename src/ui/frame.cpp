// Drawing the frame and composing the status line. Nothing is cleared first:
// each text overwrites the cells it covers, so a shorter status text leaves
// the tail of a longer one visible until the screen is next cleared. The
// status text is UTF-8: ASCII but for the data file's name, which shows as
// its characters whether it was typed (code page 437) or named on the
// command line (the file system's UTF-8).
#include "ui/frame.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "text/cp437.hpp"
#include "text/utf8.hpp"
#include "ui/geometry.hpp"

namespace quire::ui {

void DrawFrame(Program& p) {
  console::Console& con = p.console;
  con.ResetViewport();
  con.SelectTextMode();
  SetColors(p, FrameColor);
  con.PlaceCursor(screen::StatusRow, 1);
  con.WriteText(p.frame.statusText, console::Charset::Utf8);
  con.PlaceCursor(screen::UpperRuleRow, 1);
  con.WriteText(RuleText);
  con.PlaceCursor(screen::LowerRuleRow, 1);
  con.WriteText(RuleText);
  con.PlaceCursor(screen::PromptRow, 1);
  con.WriteText(p.frame.promptText);
}

void ComposeStatusText(Program& p) {
  p.frame.statusText = p.frame.fileNameField;
  p.frame.statusText += TotalRecordsLabel;
  p.frame.statusText += console::NumberText(p.store.totalRecords);
  p.frame.statusText += HitsLabel;
  p.frame.statusText += console::NumberText(p.store.hitCount);
  p.frame.statusText += ' ';
}

// The name without its blanks, a-z in capitals, in at least 12 columns. A
// name from the file system may hold anything: its control characters show
// as their code page 437 glyphs and bytes that are not UTF-8 as U+FFFD, so
// that the name can never move the cursor.
void CompactFileName(Program& p) {
  const std::string name =
      text::ShownName(p.loader.namedFile ? p.loader.namedFile->filename().string()
                                         : text::Cp437ToUtf8(p.store.dataFileName));
  std::string field;
  int cells = 0;
  for (std::size_t at = 0; at < name.size();) {
    const std::optional<text::Utf8Character> decoded = text::DecodeUtf8(name, at);
    char32_t c = decoded ? decoded->code : U'\uFFFD';
    at += decoded ? decoded->length : 1;
    if (c == U' ') {
      continue;
    }
    if (c >= U'a' && c <= U'z') {
      c = c - U'a' + U'A';
    }
    text::AppendUtf8(field, c);
    cells += text::CharacterWidth(c);
  }
  field.append(static_cast<std::size_t>(std::max(12 - cells, 0)), ' ');
  p.frame.fileNameField = std::move(field);
}

}  // namespace quire::ui
