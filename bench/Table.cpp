/*
 * Turns the collected rows into an aligned text table and a CSV file. Both outputs take the target
 * text and the verdict from the row itself, so they agree on whether a target was met. They differ
 * in precision: the printed table picks its decimals by the size of the number, while the CSV
 * writes up to six significant digits of the value and four of the ratio. Zero ports and a
 * negative ratio mean absent and come out blank in both.
 */
#include "Table.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace bench {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant figures, enough for ratios and times alike.
std::string Number(double value) {
  // 1234.6 prints as 1235, 12.5 as 12.50 and 0.5 as 0.500.
  if (value >= 1000) return Format("%.0f", value);
  if (value >= 100) return Format("%.1f", value);
  if (value >= 10) return Format("%.2f", value);
  return Format("%.3f", value);
}

std::string Ports(const Row& row) { return row.ports ? std::to_string(row.ports) : ""; }
std::string RatioText(const Row& row) { return row.ratio < 0 ? "" : Number(row.ratio); }

// A field with a comma or a quote is wrapped in quotes and its own quotes are doubled: a "b", c
// becomes "a ""b"", c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string Target::Text() const {
  switch (kind) {
    case RatioAtMost: return "ratio <= " + Number(bound);
    case ValueAtMost: return "value <= " + Number(bound);
    default: return "";
  }
}

std::string Row::Verdict() const {
  switch (target.kind) {
    // A ratio target on a row without a ratio counts as missed; without the test against zero, the
    // -1 that marks it would pass.
    case Target::RatioAtMost: return ratio >= 0 && ratio <= target.bound ? "met" : "MISSED";
    case Target::ValueAtMost: return value <= target.bound ? "met" : "MISSED";
    default: return "";
  }
}

void Table::SortByFigure() {
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.figure < b.figure; });
}

void Table::Print() const {
  const char* headings[] = {"fig", "measure", "ports", "value", "unit", "ratio", "ratio to", "target", ""};
  std::vector<std::vector<std::string>> cells;
  cells.push_back(std::vector<std::string>(std::begin(headings), std::end(headings)));
  for (const Row& r : rows_)
    cells.push_back({std::to_string(r.figure), r.measure, Ports(r),
                     r.unit == "count" ? Format("%.0f", r.value) : Number(r.value), r.unit, RatioText(r),
                     r.ratioTo, r.target.Text(), r.Verdict()});
  // Widths are indexed by cell position, so each row must have as many cells as the headings; a
  // new column needs both.
  std::vector<size_t> widths(cells[0].size(), 0);
  for (auto& line : cells)
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  for (size_t n = 0; n < cells.size(); ++n) {
    std::string out;
    for (size_t i = 0; i < cells[n].size(); ++i) {
      bool right = i == 2 || i == 3 || i == 5;  // numbers
      std::string pad(widths[i] - cells[n][i].size(), ' ');
      out += (right ? pad + cells[n][i] : cells[n][i] + pad) + "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    printf("%s\n", out.c_str());
  }
  fflush(stdout);
}

bool Table::WriteCsv(const std::string& path) const {
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  fprintf(file, "figure,measure,ports,value,unit,ratio,ratio_to,target,verdict\n");
  for (const Row& r : rows_)
    fprintf(file, "%d,%s,%s,%.6g,%s,%s,%s,%s,%s\n", r.figure, CsvField(r.measure).c_str(), Ports(r).c_str(),
            r.value, CsvField(r.unit).c_str(), r.ratio < 0 ? "" : Format("%.4g", r.ratio).c_str(),
            CsvField(r.ratioTo).c_str(), CsvField(r.target.Text()).c_str(), r.Verdict().c_str());
  // fclose flushes what is still buffered, so a full disk may show only here.
  return fclose(file) == 0;
}

}  // namespace bench
