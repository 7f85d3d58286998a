// The call log: one line per call, kept in memory and, when a file is named,
// appended to that file as each line is written.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

class CallLog {
public:
  // The file to append to; empty for none.
  void SetFile(const std::string& path) { FilePath = path; }
  void Enable(bool enabled) { Writes = enabled; }
  bool Enabled() const { return Writes; }

  // Writes one line (printf format, without the line end) when enabled.
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends `line` (with its line end) to the file only, enabled or not.
  void WriteToFile(const char* line) const;

  const std::string& Text() const { return Lines; }
  void Clear() { Lines.clear(); }

private:
  // The memory log stops growing here, so that a long benchmark with the log
  // left on cannot exhaust memory; the file log goes on.
  static constexpr std::size_t kMemoryLimit = 64u << 20;

  std::string Lines;
  std::string FilePath;
  bool Writes = true;
};

}  // namespace sim
