#include "sim/CallLog.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

void CallLog::Write(const char* format, ...) {
  if (!Writes) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
  line[length] = '\n';
  line[length + 1] = '\0';
  if (Lines.size() + length + 1 <= kMemoryLimit) Lines.append(line, length + 1);
  WriteToFile(line);
}

void CallLog::WriteToFile(const char* line) const {
  if (FilePath.empty()) return;
  // Opened and closed per line, so that the file is complete whenever the
  // process ends, and another process may read it at any time.
  if (std::FILE* file = std::fopen(FilePath.c_str(), "ab")) {
    std::fputs(line, file);
    std::fclose(file);
  }
}

}  // namespace sim
