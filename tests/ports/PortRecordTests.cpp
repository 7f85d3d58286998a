// A port made from an enumeration record: its identity texts, kept in the
// port's own block, are copied up to the first null of each field and never
// past the field, and read back whole through the getters and, null-terminated,
// by the name comparisons.
#include <cwchar>
#include <functional>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// A record followed by more text, so that reading past its last field shows.
struct RecordWithTail {
  RAS_PORT_0 record;
  WCHAR tail[8];
};

template <size_t N>
void Fill(WCHAR (&field)[N], const wchar_t* text) {
  wcsncpy(field, text, N);  // no null when the text fills the field
}

// Texts that fill their field exactly, with no room for a null.
const std::wstring kFullName(sizeof(RAS_PORT_0::wszPortName) / sizeof(WCHAR), L'n');
const std::wstring kFullMedia(sizeof(RAS_PORT_0::wszMediaName) / sizeof(WCHAR), L'm');
const std::wstring kFullDevice(sizeof(RAS_PORT_0::wszDeviceName) / sizeof(WCHAR), L'd');
const std::wstring kFullType(sizeof(RAS_PORT_0::wszDeviceType) / sizeof(WCHAR), L't');

struct RecordCase {
  const char* label;
  std::function<void(RAS_PORT_0&)> fill;
  std::wstring name, media, device, type;
};

using PortRecordTest = PortsTest;

TEST_F(PortRecordTest, IdentityTextsAreCopiedUpToTheirNullAndWithinTheirField) {
  const RecordCase cases[] = {
      {"every field empty", [](RAS_PORT_0&) {}, L"", L"", L"", L""},
      {"ordinary texts",
       [](RAS_PORT_0& r) {
         Fill(r.wszPortName, L"VPN1-0");
         Fill(r.wszMediaName, L"PPTP");
         Fill(r.wszDeviceName, L"WAN Miniport (PPTP)");
         Fill(r.wszDeviceType, L"vpn");
       },
       L"VPN1-0", L"PPTP", L"WAN Miniport (PPTP)", L"vpn"},
      {"a null ends a text, whatever follows it in the field",
       [](RAS_PORT_0& r) {
         Fill(r.wszPortName, L"COM1");
         r.wszPortName[5] = L'x';
         Fill(r.wszDeviceType, L"modem");
         r.wszDeviceType[6] = L'x';
       },
       L"COM1", L"", L"", L"modem"},
      {"every field full, no null anywhere",
       [](RAS_PORT_0& r) {
         Fill(r.wszPortName, kFullName.c_str());
         Fill(r.wszMediaName, kFullMedia.c_str());
         Fill(r.wszDeviceName, kFullDevice.c_str());
         Fill(r.wszDeviceType, kFullType.c_str());
       },
       kFullName, kFullMedia, kFullDevice, kFullType},
  };
  for (const RecordCase& c : cases) {
    RecordWithTail buffer;
    memset(&buffer, 0, sizeof buffer);
    std::fill(std::begin(buffer.tail), std::end(buffer.tail), L'x');
    buffer.record.hPort = reinterpret_cast<HANDLE>(0x1234);
    c.fill(buffer.record);

    PortSlabBuilder slabs;
    ComPtr<RASPort> port = ComPtr<RASPort>::Adopt(RASPort::FromRecord(buffer.record, slabs));
    ASSERT_TRUE(port) << c.label;
    EXPECT_EQ(reinterpret_cast<HANDLE>(0x1234), port->GetPortHandle()) << c.label;
    EXPECT_EQ(c.name, Read(port.Get(), &IRASPort::get_Name)) << c.label;
    EXPECT_EQ(c.media, Read(port.Get(), &IRASPort::get_MediaName)) << c.label;
    EXPECT_EQ(c.device, Read(port.Get(), &IRASPort::get_DeviceName)) << c.label;
    EXPECT_EQ(c.type, Read(port.Get(), &IRASPort::get_DeviceType)) << c.label;
    // Name lookups compare the stored name as a null-terminated text.
    EXPECT_EQ(c.name, std::wstring(port->Name().chars)) << c.label;
    // The status waits for a refresh.
    EXPECT_EQ(L"", Read(port.Get(), &IRASPort::get_ConditionName)) << c.label;
    EXPECT_EQ(L"", Read(port.Get(), &IRASPort::get_Username)) << c.label;
  }
}

TEST_F(PortRecordTest, TextsOutliveTheRecordTheyCameFrom) {
  ComPtr<RASPort> port;
  {
    RAS_PORT_0 record;
    memset(&record, 0, sizeof record);
    Fill(record.wszPortName, L"VPN7");
    Fill(record.wszDeviceName, L"WAN Miniport (L2TP)");
    PortSlabBuilder slabs;
    port = ComPtr<RASPort>::Adopt(RASPort::FromRecord(record, slabs));
    memset(&record, 0xCC, sizeof record);
  }
  ASSERT_TRUE(port);
  EXPECT_EQ(L"VPN7", Read(port.Get(), &IRASPort::get_Name));
  EXPECT_EQ(L"WAN Miniport (L2TP)", Read(port.Get(), &IRASPort::get_DeviceName));
}

}  // namespace
}  // namespace orvantis::testing
