// Whoami and WhoamiProcess: the accounts of the thread's own token and of the
// process's token, and the failure texts.
#include "PortsTest.h"

namespace orvantis::testing {
namespace {

using AccountReportTest = PortsTest;

std::wstring Whoami(RRASServer* server) { return Read(server, &RRASServer::get_Whoami); }
std::wstring WhoamiProcess(RRASServer* server) { return Read(server, &RRASServer::get_WhoamiProcess); }

TEST_F(AccountReportTest, ANonImpersonatingThreadHasNoTokenOfItsOwn) {
  // 1008 is ERROR_NO_TOKEN, which Windows reports when a thread that isn't impersonating is asked
  // for its own token.
  EXPECT_EQ(L"Cannot get thread token: 1008", Whoami(server_.Get()));
  std::wstring process = WhoamiProcess(server_.Get());
  // The account differs by machine, so only its form is checked: a backslash somewhere, and no
  // failure text at position 0.
  EXPECT_NE(std::wstring::npos, process.find(L'\\')) << "came: " << process;
  EXPECT_NE(0u, process.find(L"Cannot")) << "came: " << process;
}

TEST_F(AccountReportTest, AnImpersonatingThreadIsNamedByItsToken) {
  // The thread gets a copy of the process's token, so both getters must name the same account.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  std::wstring thread = Whoami(server_.Get());
  // Reverting before the first expectation keeps the impersonation from leaking into later tests,
  // whatever the comparison gives.
  RevertToSelf();
  EXPECT_EQ(WhoamiProcess(server_.Get()), thread);
  EXPECT_EQ(L"Cannot get thread token: 1008", Whoami(server_.Get())) << "after RevertToSelf";
}

TEST_F(AccountReportTest, IndependentOfTheObjectAndLeavingDiagnostic) {
  std::wstring process = WhoamiProcess(server_.Get());
  Connect();
  SetUser(L"alice", L"secret");
  server_->Disconnect();
  ASSERT_EQ(L"Impersonation OK", Diagnostic());
  // Drops the calls made by the setup, so that the last check sees only those of the two getters.
  security_.calls.clear();
  EXPECT_EQ(L"Cannot get thread token: 1008", Whoami(server_.Get()));
  EXPECT_EQ(process, WhoamiProcess(server_.Get()));
  EXPECT_EQ(L"Impersonation OK", Diagnostic());
  EXPECT_TRUE(security_.calls.empty());
}

TEST_F(AccountReportTest, OutParameterIsWrittenNotFreedAndNoHandleAccumulates) {
  DWORD handlesBefore = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handlesBefore));
  for (int i = 0; i < 200; ++i) {
    for (auto getter : {&RRASServer::get_Whoami, &RRASServer::get_WhoamiProcess}) {
      BSTR text = reinterpret_cast<BSTR>(0x10);  // not a string: must not be freed
      // Even the missing thread token gives S_OK here, with the failure as the text.
      ASSERT_EQ(S_OK, (server_.Get()->*getter)(&text));
      ASSERT_NE(reinterpret_cast<BSTR>(0x10), text);
      SysFreeString(text);
    }
  }
  DWORD handlesAfter = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handlesAfter));
  // One handle leaked per call of either getter would add 200, far beyond the 5 allowed for
  // unrelated handles.
  EXPECT_GE(handlesBefore + 5, handlesAfter) << "token handles left open";
}

}  // namespace
}  // namespace orvantis::testing
