// MprAdminPortEnum: resume handle, preferred length, levels and the end.
#include "SimTest.h"

namespace simtest {
namespace {

// The published record layout: two handles widen it on 64-bit Windows.
static_assert(sizeof(RAS_PORT_0) == (sizeof(HANDLE) == 8 ? 392 : 380), "the published record layout");

// Walks the port list through MprAdminPortEnum and checks how many records each call delivers and
// where the next one starts. A wrapper makes one call, copies the port names out and releases the
// buffer, so the tests compare plain values; table-driven tests feed it pairs of preferred length
// and resume handle. The resume handle acts as the index of the next port, counted from 0 in
// fixture order.
const char kThreePorts[] = R"fixture(
port A media=PPTP
port B media=L2TP
  connection user=bob
port C media=rastapi
)fixture";

// The outcome of one call; names stays empty unless the call delivered records.
struct EnumCall {
  DWORD result;
  DWORD read;
  DWORD total;
  DWORD resume;
  std::vector<std::wstring> names;
};

// The default connection handle, INVALID_HANDLE_VALUE, asks for the ports of all connections and
// idle ones too. The counts start at 0xDEAD so that a success that fails to write them shows up in
// the comparisons.
EnumCall Enumerate(MPR_SERVER_HANDLE server, DWORD preferred, DWORD resume,
                   HANDLE connection = INVALID_HANDLE_VALUE) {
  EnumCall call{0, 0xDEAD, 0xDEAD, resume, {}};
  LPBYTE buffer = reinterpret_cast<LPBYTE>(1);  // must be overwritten with null or a buffer
  call.result = MprAdminPortEnum(server, 0, connection, &buffer, preferred, &call.read,
                                 &call.total, &call.resume);
  // ERROR_MORE_DATA is a partial success: it carries records and a buffer to release, just as
  // NO_ERROR does.
  if (call.result == NO_ERROR || call.result == ERROR_MORE_DATA) {
    if (call.read == 0) {
      EXPECT_EQ(nullptr, buffer) << "no record: a null buffer";
    } else {
      const RAS_PORT_0* records = reinterpret_cast<const RAS_PORT_0*>(buffer);
      // The names are copied into strings here because the records vanish with the release below.
      for (DWORD i = 0; i < call.read; ++i) call.names.push_back(records[i].wszPortName);
      EXPECT_EQ(0u, MprAdminBufferFree(buffer));
    }
  }
  return call;
}

// One call per case, from the case's resume handle: its result, records read
// and the resume handle it hands back.
struct Case { DWORD preferred, resume, result, read, nextResume; };

// N is deduced from the array, so a table can grow without a separate count. The cases do not
// build on each other, as each brings its own resume handle.
template <size_t N>
void ExpectCalls(MPR_SERVER_HANDLE server, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preferred " << c.preferred << " resume " << c.resume);
    EnumCall call = Enumerate(server, c.preferred, c.resume);
    EXPECT_EQ(c.result, call.result);
    EXPECT_EQ(c.read, call.read);
    EXPECT_EQ(c.nextResume, call.resume);
  }
}

class EnumerationTest : public SimTest {};

TEST_F(EnumerationTest, OneRecordPerCallUntilTheResumeHandleStops) {
  Load(kThreePorts);
  MPR_SERVER_HANDLE server = Connect();
  struct Step { DWORD result, read, resume; const wchar_t* name; };
  const Step steps[] = {
    {ERROR_MORE_DATA, 1, 1, L"A"},
    {ERROR_MORE_DATA, 1, 2, L"B"},
    {NO_ERROR, 1, 3, L"C"},
    {NO_ERROR, 0, 3, nullptr},  // at the end: nothing, resume handle unchanged
    {NO_ERROR, 0, 3, nullptr},
  };
  DWORD resume = 0;
  // Each step starts from the handle the last one returned: 0, 1, 2, 3 and again 3. The third call
  // already reports NO_ERROR, since nothing remains after C.
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "resume " << resume);
    EnumCall call = Enumerate(server, sizeof(RAS_PORT_0), resume);
    EXPECT_EQ(step.result, call.result);
    EXPECT_EQ(step.read, call.read);
    // The total counts all ports of the server, not those left after the resume handle.
    EXPECT_EQ(3u, call.total);
    EXPECT_EQ(step.resume, call.resume);
    if (step.name) EXPECT_EQ(std::vector<std::wstring>{step.name}, call.names);
    resume = call.resume;
  }
  EXPECT_EQ(0, SimOutstandingBuffers());
}

TEST_F(EnumerationTest, PreferredLengthChoosesTheNumberOfRecords) {
  Load(kThreePorts);
  MPR_SERVER_HANDLE server = Connect();
  // The number of records is the preferred length divided by the record size, at least one and at
  // most what is left. Two records' length from 0 gives A and B and resume handle 2; from 2, only
  // C is left, so the extra 379 bytes change nothing.
  const Case cases[] = {
    {MAX_PREFERRED_LENGTH, 0, NO_ERROR, 3, 3},
    {MAX_PREFERRED_LENGTH, 1, NO_ERROR, 2, 3},
    {2 * sizeof(RAS_PORT_0), 0, ERROR_MORE_DATA, 2, 2},
    {2 * sizeof(RAS_PORT_0) + 379, 2, NO_ERROR, 1, 3},
    {0, 0, ERROR_MORE_DATA, 1, 1},  // too short for one record: one all the same
    {100, 1, ERROR_MORE_DATA, 1, 2},
  };
  ExpectCalls(server, cases);
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}),
            Enumerate(server, MAX_PREFERRED_LENGTH, 0).names);
}

// A server may hand out more records than the preferred length asks for.
TEST_F(EnumerationTest, EnumerationRecordsSetsTheLeastNumberOfRecordsPerCall) {
  // The added lines make five ports and a minimum of two records per call.
  Load(std::string(kThreePorts).append("port D\nport E\nenumeration records=2\n").c_str());
  MPR_SERVER_HANDLE server = Connect();
  // The minimum only raises the number: one record's length gives 2, three records' length still
  // gives 3. From resume handle 4 a single port is left, so 1 is delivered despite the minimum.
  const Case cases[] = {
    {sizeof(RAS_PORT_0), 0, ERROR_MORE_DATA, 2, 2},
    {0, 2, ERROR_MORE_DATA, 2, 4},
    {3 * sizeof(RAS_PORT_0), 0, ERROR_MORE_DATA, 3, 3},
    {sizeof(RAS_PORT_0), 4, NO_ERROR, 1, 5},
    {MAX_PREFERRED_LENGTH, 0, NO_ERROR, 5, 5},
  };
  ExpectCalls(server, cases);
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), Enumerate(server, sizeof(RAS_PORT_0), 0).names);
}

TEST_F(EnumerationTest, ServerWithoutPortsDeliversNothing) {
  Load("server EMPTY\n");
  // An empty server is a success, not an error: the wrapper expects a null buffer, and the zeros
  // must replace its 0xDEAD marks.
  EnumCall call = Enumerate(Connect(L"EMPTY"), sizeof(RAS_PORT_0), 0);
  EXPECT_EQ(0u, call.result);
  EXPECT_EQ(0u, call.read);
  EXPECT_EQ(0u, call.total);
  EXPECT_EQ(0u, call.resume);
}

TEST_F(EnumerationTest, ConnectionHandleNarrowsToItsPort) {
  Load(kThreePorts);
  MPR_SERVER_HANDLE server = Connect();
  HANDLE connection = Port(L"B").hConnection;
  ASSERT_NE(nullptr, connection);
  EnumCall call = Enumerate(server, MAX_PREFERRED_LENGTH, 0, connection);
  EXPECT_EQ(0u, call.result);
  EXPECT_EQ(std::vector<std::wstring>{L"B"}, call.names);
  // With a connection handle the total shrinks to the matching port as well.
  EXPECT_EQ(1u, call.total);
  EXPECT_EQ(6u, Enumerate(server, MAX_PREFERRED_LENGTH, 0, Port(L"A").hPort).result)
      << "a port handle is no connection handle";
}

TEST_F(EnumerationTest, RefusesOtherLevelsAndBadHandlesWithoutTouchingOutputs) {
  Load(kThreePorts);
  MPR_SERVER_HANDLE server = Connect();
  LPBYTE buffer = reinterpret_cast<LPBYTE>(1);
  // Recognisable values, like the pointer 1 above, which a refused call must leave alone.
  DWORD read = 77, total = 77, resume = 1;
  // 124 is ERROR_INVALID_LEVEL, and 6 below is ERROR_INVALID_HANDLE for the null server.
  EXPECT_EQ(124u, MprAdminPortEnum(server, 1, INVALID_HANDLE_VALUE, &buffer, MAX_PREFERRED_LENGTH,
                                   &read, &total, &resume));
  EXPECT_EQ(6u, MprAdminPortEnum(nullptr, 0, INVALID_HANDLE_VALUE, &buffer, MAX_PREFERRED_LENGTH,
                                 &read, &total, &resume));
  EXPECT_EQ(reinterpret_cast<LPBYTE>(1), buffer);
  EXPECT_EQ(77u, read);
  EXPECT_EQ(77u, total);
  EXPECT_EQ(1u, resume);
  EXPECT_EQ(0, SimOutstandingBuffers());
}

}  // namespace
}  // namespace simtest
