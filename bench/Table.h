// The one table of figures: rows collected by the benchmarks, printed aligned
// and written as CSV. A row's ratio is its value divided by the value of the
// row it is compared with; a target bounds either the ratio or the value.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Target {
  enum Kind { None, RatioAtMost, ValueAtMost } kind = None;
  double bound = 0;

  static Target Ratio(double bound) { return {RatioAtMost, bound}; }
  static Target Value(double bound) { return {ValueAtMost, bound}; }
  std::string Text() const;
};

struct Row {
  int figure = 0;
  std::string measure;
  long ports = 0;            // 0: not a per-size figure
  double value = 0;
  std::string unit;
  double ratio = -1;         // negative: no comparison
  std::string ratioTo;       // what the ratio divides by
  Target target;

  std::string Verdict() const;  // "met", "MISSED" or empty
};

class Table {
public:
  void Add(const Row& row) { rows_.push_back(row); }
  const std::vector<Row>& Rows() const { return rows_; }
  void SortByFigure();  // stable: rows of one figure keep their order
  void Print() const;
  bool WriteCsv(const std::string& path) const;

private:
  std::vector<Row> rows_;
};

}  // namespace bench
