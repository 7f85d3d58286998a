// The simulator takes the place of the system's mprapi.dll for programs in
// the tests' staging folder: in this process, and in a child that links only the system's import
// library, reads its fixture from ORVANTIS_SIM_FIXTURE and logs to
// ORVANTIS_SIM_LOG, ending with the buffer accounting.
#include "SimTest.h"

#include <fstream>
#include <sstream>

namespace simtest {
namespace {

// Checks that calls to mprapi.dll land in the simulator beside the program, first in this process
// and then in a child. The first test compares module handles and folders and makes one logged
// call. The second writes a fixture, hands its path and a log path to sim_probe.exe through the
// environment, waits for the exit and compares the log left behind. The folder helper keeps the
// last separator, so a file name can be appended directly.
std::wstring ModuleFolder(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

class BindingTest : public SimTest {};

TEST_F(BindingTest, SystemImportLibraryReachesTheSimulatorBesideTheProgram) {
  HMODULE mprapi = GetModuleHandleW(L"mprapi.dll");
  HMODULE simulator = nullptr;
  // The address of a Sim* function identifies the module that contains it; as the reference count
  // stays unchanged, no FreeLibrary is owed.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&SimReadLog), &simulator));
  EXPECT_EQ(simulator, mprapi) << "MprAdmin* and Sim* come from one module";
  EXPECT_EQ(ModuleFolder(nullptr), ModuleFolder(mprapi));

  MPR_SERVER_HANDLE server = nullptr;
  ASSERT_EQ(0u, MprAdminServerConnect(nullptr, &server));
  EXPECT_NE(nullptr, server);
  EXPECT_EQ("MprAdminServerConnect server=(local) -> 0\n", ReadLog());
}

TEST_F(BindingTest, ChildReadsTheFixtureFileAndLogsToTheFile) {
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  std::string stem = std::string(temp) + "sim_probe_" + std::to_string(GetCurrentProcessId());
  std::string fixturePath = stem + ".fixture", logPath = stem + ".log";
  std::ofstream(fixturePath) << "# one port\nport PROBE1 media=PPTP\n";
  // A log left by an earlier process with the same id could otherwise pass for the child's.
  DeleteFileA(logPath.c_str());
  // The child inherits this process's environment, so both variables must be set before
  // CreateProcessW; they are removed afterwards so that they do not outlive the test.
  SetEnvironmentVariableA("ORVANTIS_SIM_FIXTURE", fixturePath.c_str());
  SetEnvironmentVariableA("ORVANTIS_SIM_LOG", logPath.c_str());

  std::wstring command = L"\"" + ModuleFolder(nullptr) + L"sim_probe.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, hence the mutable string; the quotes keep a
  // folder with blanks in one piece.
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << GetLastError();
  WaitForSingleObject(process.hProcess, INFINITE);
  // A start value other than 0 keeps a failed GetExitCodeProcess from looking like success.
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  SetEnvironmentVariableA("ORVANTIS_SIM_FIXTURE", nullptr);
  SetEnvironmentVariableA("ORVANTIS_SIM_LOG", nullptr);

  EXPECT_EQ(0u, exitCode) << "the number of the probe's failed check";
  std::stringstream log;
  log << std::ifstream(logPath).rdbuf();
  // The enumeration and the port query each hand out a buffer and one release succeeds, so 2 - 1 =
  // 1 stays outstanding; the refused release is the one fault.
  EXPECT_EQ("MprAdminServerConnect server=(local) -> 0\n"
            "MprAdminPortEnum level=0 pref=4294967295 resume=0 -> 0 read=1 resume=1\n"
            "MprAdminPortGetInfo level=1 port=PROBE1 -> 0\n"
            "MprAdminBufferFree -> 0\n"
            "MprAdminBufferFree fault -> 87\n"
            "MprAdminServerDisconnect\n"
            "buffers outstanding=1 faults=1\n",
            log.str());
  DeleteFileA(fixturePath.c_str());
  DeleteFileA(logPath.c_str());
}

}  // namespace
}  // namespace simtest
