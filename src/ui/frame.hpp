// The furniture of every screen: the status line on row 1, the double rules
// on rows 2 and 24, the prompt line on row 25, their colours and the
// catalogue of prompt texts.
#pragma once

#include <string>
#include <string_view>

#include "app/program.hpp"

namespace quire::ui {

// Colours, rules, banner, prompt texts and status labels that the frame functions put on rows 1,
// 2, 24 and 25. CompactFileName fills fileNameField, ComposeStatusText builds statusText from that
// field and the store's counts, and DrawFrame writes statusText and promptText as they stand.
// ShowHelp swaps in TitleBanner as the status text until the next ComposeStatusText.
struct ColorPair {
  int foreground;
  int background;
};

// DrawFrame and NotFoundNotice leave FrameColor current. HelpColor and AccentColor are separate
// constants that happen to hold the same pair.
inline constexpr ColorPair FrameColor{14, 0};
inline constexpr ColorPair TextColor{10, 0};
inline constexpr ColorPair HelpColor{13, 0};
inline constexpr ColorPair AccentColor{13, 0};

inline void SetColors(Program& p, ColorPair c) {
  p.console.SetColors(c.foreground, c.background);
}

// 79 double horizontal lines (code page 437 byte 205).
inline constexpr std::string_view RuleText =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
// Stops the build if a byte is added or dropped; DrawFrame writes the rule from column 1, so it
// covers columns 1 to 79.
static_assert(RuleText.size() == 79);
inline constexpr std::string_view TitleBanner =
    "                     QUIRE  -  Free-Form Card File Browser                     ";

namespace prompt {
// DrawFrame writes each prompt from column 1. On the viewer prompts, ShowPosition writes the
// position over the trailing blanks at column 74.
inline constexpr std::string_view Command =
    "Command ?                         F1 - Help                     Esc to EXIT   ";
inline constexpr std::string_view ChooseDataFile =
    "DATA File to Load                                        Search Record No.    ";
inline constexpr std::string_view SearchAll =
    " SEARCH                                                         Record No.    ";
inline constexpr std::string_view SearchWithin =
    " 2nd SEARCH                                                     Record No.    ";
inline constexpr std::string_view Keyword =
    " Keyword                                                                      ";
inline constexpr std::string_view ShowHits =
    "Show Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ";
inline constexpr std::string_view ShowAll =
    " ALL Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ";
inline constexpr std::string_view AfterRemoval =
    "Show Records -     PgDn or PgUp - F1 for Command menu    Search Record No.    ";
inline constexpr std::string_view NewFileName =
    "Input NEW FILENAME                                                            ";
inline constexpr std::string_view Writing =
    "WRITING .......                                          Search Record No.    ";
inline constexpr std::string_view Printing =
    "PRINTING .......                                          Search Record No.   ";
inline constexpr std::string_view Help =
    "Command ?                                                 F1 or Esc to EXIT   ";
}  // namespace prompt

// The status text's middle parts.
inline constexpr std::string_view TotalRecordsLabel = "         Total Records = ";
// statusText is the file name field, TotalRecordsLabel, the total, HitsLabel, the hit count and
// one blank, in that order.
inline constexpr std::string_view HitsLabel = "            Search Records Found ";

void DrawFrame(Program& p);
void ComposeStatusText(Program& p);
// Must run before ComposeStatusText, which only copies the field it leaves in fileNameField.
void CompactFileName(Program& p);

// The charset the loaded file's records are shown in and the searches'
// answers are typed in.
inline console::Charset RecordCharset(const Program& p) {
  // Any encoding other than Utf8 falls back to code page 437.
  return p.store.form.encoding == store::Encoding::Utf8 ? console::Charset::Utf8
                                                        : console::Charset::Cp437;
}

}  // namespace quire::ui
