// The password's secrecy. The secret is made at run time and kept by the test
// only in a masked form, so that a scan of the process's writable memory
// counts exactly the copies that the module made: one while a server object
// holds it, none once it has been replaced or freed (its characters wiped, not
// just released). Along every outcome of every administrative call it must not
// reach Diagnostic, any other text a client can read, or the platform's calls.
#include <cstdio>
#include <functional>
#include <string>

#include "ReliabilityTest.h"

namespace orvantis::testing {
namespace {

constexpr WCHAR kMask = 0x5A3C;
constexpr UINT kSecretLength = 24;

// The secret, masked: no plain copy of it exists in the test.
struct MaskedSecret {
  WCHAR masked[kSecretLength];
  explicit MaskedSecret(UINT seed) {
    for (UINT i = 0; i < kSecretLength; ++i)
      masked[i] = static_cast<WCHAR>((L'!' + (seed * 31 + i * 17) % 90) ^ kMask);
  }
  // A new BSTR holding `before`, the secret, then `after`.
  BSTR Make(const wchar_t* before = L"", const wchar_t* after = L"") const {
    UINT head = lstrlenW(before), tail = lstrlenW(after);
    BSTR text = SysAllocStringLen(nullptr, head + kSecretLength + tail);
    memcpy(text, before, head * sizeof(WCHAR));
    for (UINT i = 0; i < kSecretLength; ++i) text[head + i] = masked[i] ^ kMask;
    memcpy(text + head + kSecretLength, after, tail * sizeof(WCHAR));
    return text;
  }
  // The secret, a null character and a tail.
  BSTR MakeEmbedded() const {
    BSTR text = SysAllocStringLen(nullptr, kSecretLength + 5);
    BSTR secret = Make();
    memcpy(text, secret, kSecretLength * sizeof(WCHAR));
    SecureZeroMemory(secret, SysStringByteLen(secret));
    SysFreeString(secret);
    memcpy(text + kSecretLength, L"\0tail", 5 * sizeof(WCHAR));
    return text;
  }
  bool At(const WCHAR* text) const {
    for (UINT i = 0; i < kSecretLength; ++i)
      if ((text[i] ^ kMask) != masked[i]) return false;
    return true;
  }
  bool In(const std::wstring& text) const {
    for (size_t i = 0; i + kSecretLength <= text.size(); ++i)
      if (At(&text[i])) return true;
    return false;
  }
  bool In(const std::string& text) const {
    for (size_t i = 0; i + kSecretLength <= text.size(); ++i) {
      UINT j = 0;
      while (j < kSecretLength &&
             (static_cast<WCHAR>(static_cast<unsigned char>(text[i + j])) ^ kMask) == masked[j])
        ++j;
      if (j == kSecretLength) return true;
    }
    return false;
  }

  // Copies of the secret, as UTF-16 or as 8-bit characters, anywhere in the
  // process's committed writable memory.
  int CopiesInMemory() const {
    int copies = 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    auto* at = static_cast<BYTE*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (at < system.lpMaximumApplicationAddress && VirtualQuery(at, &region, sizeof region)) {
      auto* base = static_cast<BYTE*>(region.BaseAddress);
      if (region.State == MEM_COMMIT && (region.Protect & writable) && !(region.Protect & PAGE_GUARD)) {
        copies += CountWide(reinterpret_cast<const WCHAR*>(base), region.RegionSize / sizeof(WCHAR));
        copies += CountNarrow(base, region.RegionSize);
      }
      at = base + region.RegionSize;
    }
    return copies;
  }

private:
  int CountWide(const WCHAR* text, size_t length) const {
    const WCHAR first = masked[0] ^ kMask;
    int copies = 0;
    for (size_t i = 0; i + kSecretLength <= length; ++i)
      if (text[i] == first && At(text + i)) ++copies;
    return copies;
  }
  int CountNarrow(const BYTE* text, size_t length) const {
    const BYTE first = static_cast<BYTE>(masked[0] ^ kMask);
    int copies = 0;
    for (size_t i = 0; i + kSecretLength <= length; ++i) {
      if (text[i] != first) continue;
      UINT j = 1;
      while (j < kSecretLength && (static_cast<WCHAR>(text[i + j]) ^ kMask) == masked[j]) ++j;
      copies += j == kSecretLength;
    }
    return copies;
  }
};

// Frees a BSTR of the test's own after wiping it.
void WipeAndFree(BSTR text) {
  if (text) SecureZeroMemory(text, SysStringByteLen(text));
  SysFreeString(text);
}

class Secrets : public PortsTest {
protected:
  void SetUp() override {
    PortsTest::SetUp();
    active_ = this;
    // The scripted logon records the password it gets; this one only checks it.
    Security().LogonUserW = &CheckingLogon;
  }
  void TearDown() override {
    active_ = nullptr;
    PortsTest::TearDown();
  }

  // Sets the password, through the function table or late bound, and wipes
  // the test's own copy.
  void SetPassword(BSTR text, bool lateBound = false) {
    EXPECT_EQ(S_OK, lateBound ? InvokeId(server_.Get(), dispid::Password, DISPATCH_PROPERTYPUT, {Text(text)})
                              : server_->put_Password(text));
    WipeAndFree(text);
  }

  // Every text a client can read of the server object and its ports, and the
  // platform's calls so far.
  void ExpectNowhereReadable(const MaskedSecret& secret, const std::string& when) {
    SCOPED_TRACE(when);
    for (auto getter : {&RRASServer::get_Diagnostic, &RRASServer::get_Server, &RRASServer::get_Username,
                        &RRASServer::get_Whoami, &RRASServer::get_WhoamiProcess})
      EXPECT_FALSE(secret.In(Read(server_.Get(), getter))) << "in a server text";
    for (LONG n = 1; n <= Count(); ++n) {
      ComPtr<IRASPort> port = Port(n);
      for (auto getter : {&IRASPort::get_Name, &IRASPort::get_MediaName, &IRASPort::get_DeviceName,
                          &IRASPort::get_DeviceType, &IRASPort::get_ConditionName, &IRASPort::get_Username,
                          &IRASPort::get_Domain, &IRASPort::get_RemoteMachine, &IRASPort::get_IP})
        EXPECT_FALSE(secret.In(Read(port.Get(), getter))) << "in a text of port " << n;
    }
    for (const std::string& call : TakeSimCalls())
      EXPECT_FALSE(secret.In(call)) << "in a platform call: " << call;
  }

  static BOOL WINAPI CheckingLogon(LPCWSTR user, LPCWSTR, LPCWSTR password, DWORD, DWORD, PHANDLE token) {
    active_->logons_.push_back(password && active_->expected_ && active_->expected_->At(password) &&
                               password[kSecretLength] == 0);
    const auto& script = active_->security_.script;
    if (!script.logonSucceeds) {
      SetLastError(script.logonError);
      return FALSE;
    }
    *token = script.token;
    return TRUE;
  }

  static inline Secrets* active_ = nullptr;
  const MaskedSecret* expected_ = nullptr;  // the password each logon should get
  std::vector<bool> logons_;                // whether each logon got exactly it
};

TEST_F(Secrets, WipedWhenReplacedOrFreed) {
  const MaskedSecret secret(1), other(2);
  ASSERT_EQ(0, secret.CopiesInMemory()) << "the scan finds the secret before anyone made it";
  struct Case {
    const char* label;
    BSTR (*replacement)(const MaskedSecret& other);
  };
  const Case cases[] = {
      // Longer, so that it does not take over the block just freed.
      {"replaced by another", [](const MaskedSecret& o) { return o.Make(L"", L"and a good deal longer"); }},
      {"replaced by null", [](const MaskedSecret&) { return BSTR(nullptr); }},
      {"replaced by an empty text", [](const MaskedSecret&) { return SysAllocString(L""); }},
  };
  for (bool lateBound : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(lateBound ? "late bound" : "through the function table");
      SetPassword(secret.Make(), lateBound);
      EXPECT_EQ(1, secret.CopiesInMemory()) << "the object's own copy, " << c.label;
      SetPassword(c.replacement(other), lateBound);
      EXPECT_EQ(0, secret.CopiesInMemory()) << c.label;
    }
  }
  // Only the part before an embedded null is kept, and it too is wiped.
  SetPassword(secret.MakeEmbedded());
  EXPECT_EQ(1, secret.CopiesInMemory()) << "the part before the null";
  SetPassword(secret.Make());
  EXPECT_EQ(1, secret.CopiesInMemory()) << "replacing the text with an equal one";
  server_.Reset();
  EXPECT_EQ(0, secret.CopiesInMemory()) << "freed with its object";
  EXPECT_EQ(0, other.CopiesInMemory()) << "freed with its object";
}

struct Outcome {
  const char* label;
  bool logonSucceeds;
  bool impersonationSucceeds;
  const char* fixture;
  const wchar_t* server = nullptr;  // null: the local server
};

// Every Diagnostic message, every administrative call, with the password set:
// it reaches the logon, and nothing else.
TEST_F(Secrets, NeverReadableOrPassedOnWhateverTheOutcome) {
  const Outcome outcomes[] = {
      {"logon and impersonation succeed", true, true, kThreePorts},
      {"logon fails", false, true, kThreePorts},
      {"impersonation fails", true, false, kThreePorts},
      {"the enumeration fails", true, true,
       "server local\nport P1\nport P2\nfault MprAdminPortEnum error=5 from=2\n"},
      {"the connect fails", true, true, "server local\nport P1\nfault MprAdminServerConnect error=1722\n"},
      {"a named server", true, true, "server RAS01\nport P1\nport P2\n", L"RAS01"},
      {"a named server, logon fails", false, true, "server RAS01\nport P1\n", L"RAS01"},
  };
  const wchar_t* const framings[][2] = {{L"", L""}, {L"%s%d%n", L"%s"}};
  int checks = 0;
  UINT seed = 10;
  for (const Outcome& outcome : outcomes) {
    for (const auto& framing : framings) {
      SCOPED_TRACE(outcome.label);
      const MaskedSecret secret(seed++);
      server_ = TakeNew(new RRASServer);
      security_.script.logonSucceeds = outcome.logonSucceeds;
      security_.script.logonError = 1326;
      security_.script.impersonationSucceeds = outcome.impersonationSucceeds;
      security_.script.impersonationError = 6;
      if (outcome.server) SetText(&IRRASServer::put_Server, outcome.server);
      SetText(&IRRASServer::put_Username, L"admin");
      SetPassword(secret.Make(framing[0], framing[1]));
      Load(outcome.fixture);
      // The logon gets the secret only when the framing adds nothing to it.
      expected_ = *framing[0] ? nullptr : &secret;
      logons_.clear();

      const std::pair<const char*, std::function<void()>> calls[] = {
          {"Connect", [&] { server_->Connect(); }},
          {"Refresh", [&] { server_->Refresh(); }},
          {"HangUpPort", [&] { server_->HangUpPort(Selector::Number(1).Get()); }},
          {"ResetPort", [&] { server_->ResetPort(Selector::Number(1).Get()); }},
          {"HangUpUser", [&] { server_->HangUpUser(nullptr, nullptr); }},
          {"Username again, then Disconnect",
           [&] {
             SetText(&IRRASServer::put_Username, L"admin");
             server_->Disconnect();
           }},
      };
      for (const auto& [name, call] : calls) {
        call();
        ExpectNowhereReadable(secret, name);
        EXPECT_EQ(1, secret.CopiesInMemory()) << "after " << name << ": the object's copy and no other";
        ++checks;
      }
      EXPECT_FALSE(logons_.empty());
      if (expected_) {
        for (size_t i = 0; i < logons_.size(); ++i)
          EXPECT_TRUE(logons_[i]) << "logon " << i << " got the password";
      }
      server_.Reset();
      EXPECT_EQ(0, secret.CopiesInMemory()) << "freed with its object";
    }
  }
  std::printf(
      "[secrets] %d calls over %zu outcomes, each followed by a scan of the process's writable "
      "memory and of every readable text\n",
      checks, ARRAYSIZE(outcomes) * ARRAYSIZE(framings));
}

}  // namespace
}  // namespace orvantis::testing
