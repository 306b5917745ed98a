// The screen texts and colours as the user sees them, written out here
// rather than taken from the program: a test that compared the screen with
// the program's own constant could not notice that the constant changed.
// Every text is spelt out byte for byte with its trailing blanks.
#pragma once

#include <string_view>

namespace quire::testing::literal {

// Row 25 of each state, 78 characters.
inline constexpr std::string_view CommandPrompt =
    "Command ?                         F1 - Help                     Esc to EXIT   ";
inline constexpr std::string_view ChooseDataFilePrompt =
    "DATA File to Load                                        Search Record No.    ";
inline constexpr std::string_view SearchAllPrompt =
    " SEARCH                                                         Record No.    ";
inline constexpr std::string_view SearchWithinPrompt =
    " 2nd SEARCH                                                     Record No.    ";
inline constexpr std::string_view KeywordPrompt =
    " Keyword                                                                      ";
inline constexpr std::string_view ShowHitsPrompt =
    "Show Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ";
inline constexpr std::string_view ShowAllPrompt =
    " ALL Records -     PgDn or PgUp - F1 for Command menu   Search Record No.     ";
inline constexpr std::string_view AfterRemovalPrompt =
    "Show Records -     PgDn or PgUp - F1 for Command menu    Search Record No.    ";
inline constexpr std::string_view NewFileNamePrompt =
    "Input NEW FILENAME                                                            ";
inline constexpr std::string_view WritingPrompt =
    "WRITING .......                                          Search Record No.    ";
inline constexpr std::string_view PrintingPrompt =
    "PRINTING .......                                          Search Record No.   ";
inline constexpr std::string_view HelpPrompt =
    "Command ?                                                 F1 or Esc to EXIT   ";

// Row 1 while a file loads and while help is shown, 79 characters.
inline constexpr std::string_view TitleBanner =
    "                     QUIRE  -  Free-Form Card File Browser                     ";
// Rows 2 and 24, columns 1 to 79: the double horizontal line (byte 205).
inline constexpr std::string_view Rule =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";

// The error trap's texts at row 10, column 18, and its pause line on row 12.
inline constexpr std::string_view MissingFile = " Cant Find Data File     ";
inline constexpr std::string_view PrinterNotReady = " Printer Not Ready      ";
inline constexpr std::string_view ContinueLine =
    "+++++++++++++++ Press Any Key To Continue +++++++++++++++";

// The searches' notice on row 25: the words and 30 blanks, 53 characters.
inline constexpr std::string_view NotFoundNotice =
    "Search Record NOT FOUND                              ";
// Line slot 10 of the placeholder record, 65 characters.
inline constexpr std::string_view NoRecordBanner =
    "              ++++++++++++++++++++ NO RECORD ++++++++++++++++++++";
inline constexpr std::string_view Loading = "Loading Data File.......";

// Foreground colours of the 16-colour palette.
inline constexpr int Yellow = 14;        // the frame
inline constexpr int LightGreen = 10;    // record text, listings, the pause line
inline constexpr int LightMagenta = 13;  // help text, numbers, notices, messages

}  // namespace quire::testing::literal
