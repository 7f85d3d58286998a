// What the product's two registry scripts write, for the registrar's unit tests
// and the registration client test.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Orvantis_h.h"
#include "RegistrarRegistry.h"
#include "resources/resource.h"

namespace orvantis::registrar::testing {

// The facts that tell the two scripts apart.
struct ProductScript {
  UINT id;                // REGISTRY resource
  const char* className;  // "RRASServer"
  const CLSID* clsid;
};

inline void PrintTo(const ProductScript& s, std::ostream* os) { *os << "REGISTRY " << s.id; }

inline const ProductScript kProductScripts[] = {
    {IDR_RRASSERVER, "RRASServer", &CLSID_RRASServer},
    {IDR_RASPORT, "RASPort", &CLSID_RASPort},
};

inline std::wstring ProgIdOf(const ProductScript& s) { return L"Orvantis." + Widen(s.className); }
inline std::wstring ClassKeyOf(const ProductScript& s) { return L"CLSID\\" + GuidText(*s.clsid); }

// The keys of a script's tree that registration creates and removal deletes.
inline std::vector<std::wstring> OwnKeysOf(const ProductScript& s) {
  return {ProgIdOf(s) + L".1", ProgIdOf(s), ClassKeyOf(s)};
}

// Dump() of OwnKeysOf(s) after registration, InprocServer32 being `module`.
inline std::string ExpectedEntries(const ProductScript& s, const std::wstring& module) {
  const std::string name = s.className, progId = "Orvantis." + name, cls = name + " Class";
  const std::string clsid = Narrow(GuidText(*s.clsid)), key = "CLSID\\" + clsid;
  std::vector<std::string> lines = {
      progId + ".1 = " + cls,
      progId + ".1\\CLSID = " + clsid,
      progId + " = " + cls,
      progId + "\\CLSID = " + clsid,
      progId + "\\CurVer = " + progId + ".1",
      key + " = " + cls,
      key + "\\ProgID = " + progId + ".1",
      key + "\\VersionIndependentProgID = " + progId,
      key + "\\Programmable",
      key + "\\InprocServer32 = " + Narrow(module),
      key + "\\InprocServer32\\[ThreadingModel] = Apartment",
      key + "\\TypeLib = " + Narrow(GuidText(LIBID_ORVANTISLib)),
  };
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace orvantis::registrar::testing
