// The query: TEXT into the file's charset, the records F3 finds, and the
// two outputs, handed on a piece at a time as they are made.
#include "query/query.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "query/addresses.hpp"
#include "store/data_file.hpp"
#include "store/loader.hpp"
#include "store/search_match.hpp"
#include "text/cp437.hpp"
#include "text/utf8.hpp"

namespace quire::query {
namespace {

using store::RecordStore;

Answer Refused(std::string complaint) {
  return Answer{.complaint = std::move(complaint), .status = UsageStatus};
}

bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// TEXT as the F3 question hands over an answer in `charset`: UTF-8 as it is;
// in code page 437 each character's byte. Nothing when code page 437 has no
// form for a character; `refused` is then that character, as typed.
std::optional<std::string> InCharset(std::string_view text, text::Charset charset,
                                     std::string& refused) {
  if (charset == text::Charset::Utf8) {
    return std::string{text};
  }
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<text::Utf8Character> c = text::DecodeUtf8(text, at);
    const std::optional<std::uint8_t> byte = c ? text::UnicodeToCp437(c->code) : std::nullopt;
    if (!byte) {
      refused = text.substr(at, c ? c->length : 1);
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
    at += c->length;
  }
  return bytes;
}

// A line as UTF-8 for a field of the mutt line: no tab or form feed in it,
// no blanks around it.
std::string Field(std::string_view line, text::Charset charset) {
  std::string field = text::PrintableUtf8(line, charset);
  std::replace_if(
      field.begin(), field.end(), [](char c) { return c == '\t' || c == '\f'; }, ' ');
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// Calls `shown(line)` for each line the viewer shows of the record.
template <typename Shown>
void ForEachShownLine(const RecordStore& records, int record, Shown shown) {
  for (int slot = 1;; ++slot) {
    const std::string& line = records.Line(record, slot);
    if (store::EndsShownLines(slot, line)) {
      return;
    }
    if (store::IsShownLine(line)) {
      shown(line);
    }
  }
}

// The first line the viewer shows for the record; empty when it shows none.
std::string_view FirstShownLine(const RecordStore& records, int record) {
  for (int slot = 1;; ++slot) {
    const std::string& line = records.Line(record, slot);
    if (store::EndsShownLines(slot, line)) {
      return {};
    }
    if (store::IsShownLine(line)) {
      return line;
    }
  }
}

// The texts after each "{" of the keyword lines among the lines the viewer
// passes over, trimmed, joined by single blanks.
std::string Keywords(const RecordStore& records, int record, text::Charset charset) {
  std::string keywords;
  for (int slot = 1;; ++slot) {
    const std::string& line = records.Line(record, slot);
    if (store::EndsShownLines(slot, line)) {
      return keywords;
    }
    if (!store::IsKeywordLine(line)) {
      continue;
    }
    std::string_view rest(line);
    while (!rest.empty()) {
      rest.remove_prefix(1);  // the "{"
      const std::size_t next = rest.find(store::KeywordMarker);
      const std::string keyword = Field(rest.substr(0, next), charset);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
      if (!keyword.empty()) {
        keywords += keywords.empty() ? "" : " ";
        keywords += keyword;
      }
    }
  }
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The output a piece at a time: whole lines gathered into one buffer and
// handed on once it holds about 64 KiB, so that a large answer costs that
// buffer and a few writes, never a copy of its whole text.
class Pieces {
 public:
  explicit Pieces(const Output& output) : output_(&output) { buffer_.reserve(Piece + Piece / 4); }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  Pieces(Pieces&&) = delete;
  Pieces& operator=(Pieces&&) = delete;
  ~Pieces() = default;

  // Where the text goes, line by line.
  std::string& Text() { return buffer_; }
  // A line is complete: the buffer goes on when it is full enough.
  void LineDone() {
    printed_ = true;
    if (buffer_.size() >= Piece) {
      Flush();
    }
  }
  void Flush() {
    if (!buffer_.empty()) {
      (*output_)(buffer_);
      buffer_.clear();
    }
  }
  // Whether a line was completed (the mutt message is none).
  [[nodiscard]] bool Printed() const { return printed_; }

 private:
  static constexpr std::size_t Piece = std::size_t{64} << 10;
  const Output* output_;
  std::string buffer_;
  bool printed_ = false;
};

// One line per address of the record: every line up to its "~" line.
void AddressLines(const RecordStore& records, int record, text::Charset charset, Pieces& out) {
  const std::string name = Field(FirstShownLine(records, record), charset);
  const std::string keywords = Keywords(records, record, charset);
  std::vector<std::string> seen;
  for (int slot = 1; slot <= store::MaxLineSlots; ++slot) {
    const std::string& line = records.Line(record, slot);
    for (const std::string_view address : FindAddresses(line)) {
      std::string key = LowerCase(address);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
        continue;
      }
      seen.push_back(std::move(key));
      out.Text().append(address).append("\t").append(name).append("\t").append(keywords);
      out.Text() += '\n';
      out.LineDone();
    }
    if (store::Contains(line, store::RecordEndMarker)) {
      break;
    }
  }
}

int MuttAnswer(const RecordStore& records, const std::vector<int>& found, text::Charset charset,
               const Output& output) {
  Pieces out(output);
  out.Text() += "quire: ";
  out.Text() += std::to_string(found.size());
  out.Text() += found.size() == 1 ? " matching record\n" : " matching records\n";
  for (const int record : found) {
    AddressLines(records, record, charset, out);
  }
  out.Flush();
  return out.Printed() ? FoundStatus : NothingFoundStatus;
}

// The records, each as the lines it shows, one empty line between two; a
// record that shows no line prints nothing.
int TextAnswer(const RecordStore& records, const std::vector<int>& found, text::Charset charset,
               const Output& output) {
  Pieces out(output);
  for (const int record : found) {
    bool shows = false;
    ForEachShownLine(records, record, [&shows](std::string_view /*line*/) { shows = true; });
    if (!shows) {
      continue;
    }
    if (out.Printed()) {
      out.Text() += '\n';
    }
    ForEachShownLine(records, record, [&out, charset](std::string_view line) {
      text::AppendPrintableUtf8(out.Text(), line, charset);
      out.Text() += '\n';
      out.LineDone();
    });
  }
  out.Flush();
  return out.Printed() ? FoundStatus : NothingFoundStatus;
}

}  // namespace

std::string WhyNoSearchText(std::string_view text) {
  if (text.empty()) {
    return "the search text is empty";
  }
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const std::optional<text::Utf8Character> c = text::DecodeUtf8(text, at);
    if (!c) {
      return "the search text is not UTF-8";
    }
    if (IsControl(c->code)) {
      return "the search text holds a control character (" +
             text::EscapedForMessage(text.substr(at, c->length)) + ")";
    }
    at += c->length;
  }
  if (characters > SearchTextLimit) {
    return "the search text is longer than " + std::to_string(SearchTextLimit) + " characters";
  }
  return {};
}

Answer AnswerRecords(const RecordStore& records, int totalRecords, store::Encoding encoding,
                     std::string_view text, Format format, std::string_view fileName,
                     const Output& output) {
  if (std::string why = WhyNoSearchText(text); !why.empty()) {
    return Refused(std::move(why));
  }
  const text::Charset charset =
      encoding == store::Encoding::Utf8 ? text::Charset::Utf8 : text::Charset::Cp437;
  std::string refused;
  const std::optional<std::string> spelt = InCharset(text, charset, refused);
  if (!spelt) {
    return Refused("the search text holds '" + text::EscapedForMessage(refused) +
                   "', which code page 437, the charset of " + std::string{fileName} +
                   ", cannot hold");
  }
  const std::string searchText = store::SearchFolded(*spelt);
  std::vector<int> found;
  std::string scratch;
  const int last = std::clamp(totalRecords, 0, store::MaxRecords);
  for (int record = 1; record <= last; ++record) {
    if (store::RecordHoldsText(records, record, searchText, scratch)) {
      found.push_back(record);
    }
  }
  const int status = format == Format::Mutt ? MuttAnswer(records, found, charset, output)
                                            : TextAnswer(records, found, charset, output);
  return Answer{.complaint = {}, .status = status};
}

Answer AnswerFile(const std::filesystem::path& file, std::string_view fileName,
                  std::string_view text, Format format, const Output& output) {
  std::optional<store::DataFileReader> reader = store::DataFileReader::Open(file);
  if (!reader) {
    return Answer{.complaint = std::string{fileName} + ": cannot be opened",
                  .status = NothingFoundStatus};
  }
  store::RecordStore records;
  store::FileForm form = reader->Form();
  std::int16_t record = 0;
  const store::Loaded loaded = store::LoadRecords(*reader, records, record, {});
  reader.reset();
  store::SettleEncoding(records, form);
  return AnswerRecords(records, loaded.totalRecords, form.encoding, text, format, fileName, output);
}

}  // namespace quire::query
