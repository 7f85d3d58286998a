// Figure 6: a VBScript client end to end under cscript, against the same walk
// over a Scripting.Dictionary holding the same ports. The scripts time
// themselves with Timer; this program runs them alternately, several times,
// and takes the medians.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Environment.h"
#include "Figures.h"
#include "Fixture.h"
#include "Timing.h"

namespace bench {
namespace {

// Microseconds per step name, in the order the script printed them.
using Steps = std::map<std::string, std::vector<double>>;

// Collects output until ReadFile fails or delivers zero bytes. On an anonymous pipe that happens
// once the last write handle is closed, so the caller must give up its own write end first.
std::string ReadAll(HANDLE pipe) {
  std::string text;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got) text.append(chunk, got);
  return text;
}

// Runs `script` under cscript with `rounds`; adds its "step microseconds"
// lines to `steps`. False unless the script got to its final "done" line.
bool RunScript(const std::wstring& script, int rounds, Steps& steps) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  // The pipe was created with both ends inheritable, but the child needs just the write end, so
  // the read end loses its flag before the process starts.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  // The quotes keep a path with spaces as one argument. CreateProcessW may write into its command
  // line, so it gets the string's own buffer and not a constant.
  std::wstring command = L"cscript.exe //nologo \"" + script + L"\" " + std::to_wstring(rounds);
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // While this process holds a write handle the pipe cannot end, and ReadAll would wait forever
  // after the script exits.
  CloseHandle(writeEnd);
  std::string output = started ? ReadAll(readEnd) : "";
  CloseHandle(readEnd);
  if (!started) return false;
  // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  bool done = false;
  size_t at = 0;
  // A line such as "walk 1250.5" appends 1250.5 to steps["walk"], so repeated runs gather in one
  // list. Lines without a space are skipped unless they are "done".
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t space = line.find(' ');
    if (line == "done") done = true;
    else if (space != std::string::npos) steps[line.substr(0, space)].push_back(atof(line.c_str() + space + 1));
  }
  if (!done)
    Problem("figure 6: %s stopped early (is Orvantis.dll registered?); it printed:\n%s", Narrow(script).c_str(),
            output.c_str());
  return done;
}

// The fixture file the scripts' simulator reads, and its call log off.
bool PrepareScriptEnvironment(long ports) {
  std::wstring fixture = ProgramFolder() + L"bench\\ports-" + std::to_wstring(ports) + L".txt";
  FILE* file = _wfopen(fixture.c_str(), L"wb");
  if (!file) return Problem("figure 6: cannot write %s", Narrow(fixture).c_str()), false;
  std::string text = ConnectedPortsFixture(ports);
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write; its result
  // matters because buffered bytes may fail only then.
  if (fclose(file) != 0 || !written) return Problem("figure 6: cannot write %s", Narrow(fixture).c_str()), false;
  // Set in this process because RunScript passes no environment block, so cscript inherits these
  // values. A null value removes the variable.
  SetEnvironmentVariableW(L"ORVANTIS_SIM_FIXTURE", fixture.c_str());
  SetEnvironmentVariableW(L"ORVANTIS_SIM_QUIET", L"1");
  SetEnvironmentVariableW(L"ORVANTIS_SIM_LOG", nullptr);
  return true;
}

// Median microseconds of a whole step, spread over the ports: samples 900, 1000 and 1300 for 500
// ports give 1000 / 500 = 2. A step that was not printed gives 0.
double PerPort(const Steps& steps, const char* step, long ports) {
  auto found = steps.find(step);
  return found == steps.end() ? 0 : Median(found->second) / ports;
}

}  // namespace

// Rows are added only after every run has succeeded, so a failed script leaves the table without
// any for this figure.
void MeasureScriptWalk(const Options& options, Table& table) {
  if (!options.Wants(6)) return;
  const long ports = options.LargestPorts();
  if (!PrepareScriptEnvironment(ports)) return;
  const std::wstring folder = ProgramFolder() + L"bench\\";
  const int pairs = options.quick ? 1 : 3;
  const int rounds = options.quick ? 2 : 5;
  Steps ours, dictionary;
  for (int i = 0; i < pairs; ++i) {
    if (!RunScript(folder + L"walk_ports.vbs", rounds, ours)) return;
    if (!RunScript(folder + L"walk_dictionary.vbs", rounds, dictionary)) return;
  }
  double connect = PerPort(ours, "connect", ports);
  double refresh = PerPort(ours, "refresh", ports);
  double walk = PerPort(ours, "walk", ports);
  double release = PerPort(ours, "release", ports);
  double items = PerPort(dictionary, "walk", ports);
  double keys = PerPort(dictionary, "walk-keys", ports);
  const char* itemsWalk = "Dictionary walk over Items";
  table.Add({6, "VBScript: Connect", ports, connect, "us/port"});
  table.Add({6, "VBScript: Refresh", ports, refresh, "us/port"});
  table.Add({6, "VBScript: For Each over the server, three properties per port", ports, walk, "us/port", walk / items,
             itemsWalk, Target::Ratio(2)});
  table.Add({6, "VBScript: For Each over a Dictionary's Items, same ports and properties", ports, items, "us/port"});
  table.Add({6, "VBScript: For Each over a Dictionary's keys, item by key", ports, keys, "us/port", keys / items,
             itemsWalk});
  table.Add({6, "VBScript: releasing the server object", ports, release, "us/port"});
  // The per-port figures are summed and scaled back to the whole walk: 4 us/port over 5000 ports
  // is 20000 us, shown as 20 ms.
  table.Add({6, "VBScript end to end: Connect, Refresh, one walk, release", ports,
             (connect + refresh + walk + release) * ports / 1000, "ms"});
}

}  // namespace bench
