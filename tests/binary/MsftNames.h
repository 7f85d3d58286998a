// Parameter names read straight from the records of an MSFT-format type
// library. ITypeInfo::GetNames answers by member id, so for a property put that
// shares its id with the get before it, it returns the get's names; only the
// records themselves tell whether the put's value parameter has a name.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tlbdump {

using ParamNames = std::vector<std::optional<std::string>>;  // nullopt: no name stored

struct MsftNames {
  // types[type index][function index] = that function's parameter names.
  std::vector<std::vector<ParamNames>> types;
};

// Reads the raw type library held by FILE: the file itself, or the TYPELIB 1
// resource of a module. Returns nullopt, with the reason in *error, when the
// bytes are not an MSFT type library that can be read.
std::optional<MsftNames> ReadMsftNames(const wchar_t* file, std::string* error);

}  // namespace tlbdump
