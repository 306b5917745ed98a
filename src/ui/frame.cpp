// Drawing the frame and composing the status line. Nothing is cleared first:
// each text overwrites the cells it covers, so a shorter status text leaves
// the tail of a longer one visible until the screen is next cleared.
#include "ui/frame.hpp"

#include "ui/geometry.hpp"

namespace quire::ui {

void DrawFrame(Program& p) {
  console::Console& con = p.console;
  con.ResetViewport();
  con.SelectTextMode();
  SetColors(p, FrameColor);
  con.PlaceCursor(screen::StatusRow, 1);
  con.WriteText(p.frame.statusText);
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

void CompactFileName(Program& p) {
  std::string field;
  for (char c : p.store.dataFileName) {
    if (c == ' ') {
      continue;
    }
    field.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (field.size() < 12) {
    field.resize(12, ' ');
  }
  p.frame.fileNameField = std::move(field);
}

}  // namespace quire::ui
