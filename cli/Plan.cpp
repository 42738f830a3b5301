/*
 * Reads a CSV plan into rows of settings and collects what is wrong with it instead of stopping at
 * the first error. CsvReader splits the text into records, and ParsePlan checks each record and
 * stores it either as a row or as one problem. Rows can be present next to problems, so a caller
 * has to look at the problems before it uses the rows. ProblemSummary turns them into one message.
 */
#include "cli/Plan.h"

#include <algorithm>
#include <unordered_map>

#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kQuotedCellLimit = 40;  // bytes of a cell repeated in a problem

struct CsvRecord {
  int line = 0;
  std::vector<std::string> cells;
};

// A cell as a problem quotes it: shown as text, and cut so that a huge cell, or one of
// characters shown as escapes, cannot make a huge message. The cut falls between whole
// characters and escapes of the shown text.
std::string Quote(std::string_view cell) {
  // One byte more than the limit is enough to know that the cell is too long, so a huge cell is
  // not converted as a whole.
  const std::string shown = core::DisplayText(cell.substr(0, kQuotedCellLimit + 1));
  if (shown.size() <= kQuotedCellLimit && cell.size() <= kQuotedCellLimit) {
    return shown;
  }
  std::size_t cut = 0;
  for (;;) {
    std::size_t unit =
        std::max<std::size_t>(core::FirstUtf8Char(std::string_view(shown).substr(cut)).length, 1);
    if (shown[cut] == '\\' && cut + 1 < shown.size()) {
      unit = shown[cut + 1] == 'u' ? 6 : shown[cut + 1] == 'U' ? 8 : 2;  // "\u202E", "\U0E0041", "\\"
    }
    if (cut + unit > kQuotedCellLimit) {
      break;
    }
    cut += unit;
  }
  return shown.substr(0, cut) + "...";
}

// Reads CSV as RFC 4180 has it: cells separated by ',', records ended by CRLF, LF or CR; a
// cell in quotes is quoted as a whole and doubles the quotes it holds. A record that breaks
// these rules is reported with its line and left out; reading goes on at the next line.
class CsvReader {
 public:
  // Only a view is kept, so the text must outlive the reader. A byte order mark left in place
  // would become part of the first cell, and a "serial" header would not be recognised.
  explicit CsvReader(std::string_view text) : m_text(text) {
    if (m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      m_text.remove_prefix(kByteOrderMark.size());
    }
  }

  // The next record, or nothing at the end; a record with a problem sets `problem`.
  std::optional<CsvRecord> Next(std::string& problem) {
    problem.clear();
    while (m_pos < m_text.size()) {
      // Tested at the start of a record only, so a serial that begins with # can still be given in
      // quotes.
      if (m_text[m_pos] == '#') {
        SkipLine();  // a comment, whatever it holds
        continue;
      }
      CsvRecord record;
      record.line = m_line;
      if (ReadRecord(record, problem)) {
        // An empty line reads as one empty unquoted cell. A line holding just "" is quoted and is
        // kept, so that it gets reported as an empty serial.
        const bool blank = record.cells.size() == 1 && record.cells[0].empty() && !m_lastQuoted;
        if (blank) {
          continue;
        }
        return record;
      }
      // Skips the rest of the broken line so that its remainder is not read as a new record. After
      // a quoted cell that was not closed, the position is already at the end of the text and
      // reading stops.
      SkipLine();
      record.cells.clear();
      return record;  // with the problem
    }
    return std::nullopt;
  }

 private:
  bool AtLineEnd() const { return m_pos < m_text.size() && (m_text[m_pos] == '\n' || m_text[m_pos] == '\r'); }

  // Must be called at a line end. CRLF is taken as one, so the line count goes up once.
  void TakeLineEnd() {
    if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') {
      ++m_pos;
    }
    ++m_pos;
    ++m_line;
  }

  void SkipLine() {
    while (m_pos < m_text.size() && !AtLineEnd()) {
      ++m_pos;
    }
    if (m_pos < m_text.size()) {
      TakeLineEnd();
    }
  }

  bool ReadRecord(CsvRecord& record, std::string& problem) {
    const std::string where = "line " + std::to_string(record.line) + ": ";
    for (;;) {
      std::string cell;
      m_lastQuoted = m_pos < m_text.size() && m_text[m_pos] == '"';
      if (m_lastQuoted) {
        ++m_pos;
        for (;;) {
          if (m_pos >= m_text.size()) {
            problem = where + "a quoted cell is not closed";
            return false;
          }
          const char c = m_text[m_pos];
          // The doubled quote has to be tested before the closing one: "a""b" in quotes gives a"b,
          // where the other order would end the cell after a.
          if (c == '"' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
            cell += '"';
            m_pos += 2;
          } else if (c == '"') {
            ++m_pos;
            break;
          } else if (c == '\n' || c == '\r') {
            // A line end inside quotes belongs to the cell and is copied as it stands, CRLF
            // included. It still counts as a line, so later records report the right number, while
            // this record keeps the line it started on.
            const std::size_t before = m_pos;
            TakeLineEnd();
            cell.append(m_text.substr(before, m_pos - before));
          } else {
            cell += c;
            ++m_pos;
          }
        }
        if (m_pos < m_text.size() && m_text[m_pos] != ',' && !AtLineEnd()) {
          problem = where + "text after the closing quote of a cell (quote the whole cell)";
          return false;
        }
      } else {
        while (m_pos < m_text.size() && m_text[m_pos] != ',' && !AtLineEnd()) {
          if (m_text[m_pos] == '"') {
            problem =
                where + "a quote inside an unquoted cell (quote the whole cell and double the quotes in it)";
            return false;
          }
          cell += m_text[m_pos++];
        }
      }
      record.cells.push_back(std::move(cell));
      // A comma promises another cell, even at the end of the text: "A1," gives two cells, the
      // second empty.
      if (m_pos < m_text.size() && m_text[m_pos] == ',') {
        ++m_pos;
        continue;
      }
      if (m_pos < m_text.size()) {
        TakeLineEnd();
      }
      return true;
    }
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_line = 1;
  bool m_lastQuoted = false;
};

void AddProblem(Plan& plan, std::string problem) {
  if (plan.problems.size() < Plan::kListedProblems) {
    plan.problems.push_back(std::move(problem));
  } else {
    ++plan.unlisted;
  }
}

}  // namespace

// The limit counts bytes, not characters: ten characters of two bytes each make 20 and are
// refused. ParsePlan calls this after hex decoding, so a colon written as 3A or a NUL written as
// 00 is found too.
std::optional<std::string> SerialProblem(std::string_view serial) {
  if (serial.empty()) {
    return std::string("the serial number is empty");
  }
  if (serial.size() > 19) {
    return "the serial number has " + std::to_string(serial.size()) +
           " bytes, more than the 19 a device reports";
  }
  if (serial.find(':') != std::string_view::npos) {
    return std::string("the serial number holds ':', the field separator of the command");
  }
  if (serial.find('\0') != std::string_view::npos) {
    return std::string("the serial number holds a NUL byte");
  }
  return std::nullopt;
}

Plan ParsePlan(std::string_view csv) {
  Plan plan;
  CsvReader reader(csv);
  bool first = true;
  bool hex = false;
  std::unordered_map<std::string, int> lineOf;  // serial to the line of its row
  static constexpr const char* kFieldNames[] = {"ip", "mask", "gateway", "dns"};
  std::string problem;
  while (auto record = reader.Next(problem)) {
    // A record with a problem has no cells, so this test must come before cells[0] is read; a good
    // record has at least one. A broken first record also uses up the chance of a header.
    if (!problem.empty()) {
      AddProblem(plan, problem);
      first = false;
      continue;
    }
    if (first) {
      first = false;
      std::string name = record->cells[0];
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // Only the first cell decides, in any letter case. The other titles are not read, so a
      // header cannot reorder the columns.
      if (name == "serial" || name == "serial_hex") {
        hex = name == "serial_hex";
        continue;
      }
    }
    const std::string where = "line " + std::to_string(record->line) + ": ";
    if (record->cells.size() > 5) {
      AddProblem(plan, where + "more than five cells (serial, ip, mask, gateway, dns)");
      continue;
    }
    PlanRow row;
    row.line = record->line;
    if (hex) {
      const auto bytes = core::BytesFromHex(record->cells[0]);
      if (!bytes) {
        AddProblem(plan, where + "serial_hex '" + Quote(record->cells[0]) + "' is not hex");
        continue;
      }
      row.serial = *bytes;
    } else {
      row.serial = record->cells[0];
    }
    if (const auto serialProblem = SerialProblem(row.serial)) {
      AddProblem(plan, where + *serialProblem);
      continue;
    }
    // In the order of kFieldNames: cell 1 is ip and goes to index 0, cell 4 is dns and goes to
    // index 3. The limit of five cells above keeps the index inside both arrays. An empty or
    // missing cell leaves its setting without a value.
    std::optional<std::uint32_t>* fields[] = {&row.ip, &row.mask, &row.gateway, &row.dns};
    bool valid = true;
    for (std::size_t i = 1; i < record->cells.size() && valid; ++i) {
      const std::string& cell = record->cells[i];
      if (cell.empty()) {
        continue;
      }
      *fields[i - 1] = protocol::ParseAddress(cell);
      if (!*fields[i - 1]) {
        AddProblem(
            plan, where + kFieldNames[i - 1] + " '" + Quote(cell) + "' is not a dotted-decimal IPv4 address");
        valid = false;
      }
    }
    if (!valid) {
      continue;
    }
    // Reached only by rows that passed the other checks, so a serial from a rejected row does not
    // make a later row a duplicate. The map copies the serial, which must happen before the row is
    // moved below.
    if (!lineOf.emplace(row.serial, row.line).second) {
      AddProblem(plan, where + "serial number '" + Quote(row.serial) + "' appears twice");
      continue;
    }
    plan.rows.push_back(std::move(row));
  }
  return plan;
}

std::string ProblemSummary(const Plan& plan) {
  // A record adds at most one problem, so the sum is the number of invalid rows. With 20 listed
  // and 5 unlisted the text starts "25 invalid rows: " and ends "; and 5 more".
  const std::size_t count = plan.problems.size() + plan.unlisted;
  std::string text = std::to_string(count) + " invalid row" + (count == 1 ? "" : "s") + ": ";
  for (std::size_t i = 0; i < plan.problems.size(); ++i) {
    text += (i == 0 ? "" : "; ") + plan.problems[i];
  }
  if (plan.unlisted > 0) {
    text += "; and " + std::to_string(plan.unlisted) + " more";
  }
  return text;
}

}  // namespace cli
