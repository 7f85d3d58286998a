// tlbdump FILE: prints a type library as stable, diff-able text.
//
// FILE is a .tlb or a module whose TYPELIB resource 1 holds the library; it is
// loaded without registering (REGKIND_NONE). The text holds everything a
// client can see of the library except the build date: the library's
// attributes, then each type description in order with its attributes,
// implemented interfaces and functions. A dual interface is shown twice: as
// the library hands it out (the dispatch view) and as the function-table view
// reached through GetRefTypeOfImplType(-1). Parameter names come from the
// function records of the file (see MsftNames.h), everything else from the
// loaded library.
#include <windows.h>
#include <oleauto.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "MsftNames.h"
#include "platform/Owners.h"

using orvantis::ComPtr;
using orvantis::ScopedBstr;

namespace {

// One row of a lookup table. Flags treats the value as bits to test and Name as a whole value to
// match, so a table has to go to the function that suits its field.
struct Flag {
  unsigned value;
  const char* name;
};

std::string Utf8(const wchar_t* text) {
  // A null BSTR counts as an empty string, so an absent help text prints the same as an empty one.
  if (!text || !*text) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The input length -1 makes size include the terminating null: "abc" gives 4 and a string of
  // length 3. The second call then writes its null onto the string's own terminator.
  std::string out(size - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  return out;
}

std::string Quoted(BSTR text) { return "\"" + Utf8(text) + "\""; }

std::string Guid(const GUID& guid) {
  // The braced form takes 38 characters and a null, 39 in all.
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// "A|B" for the known bits; unknown bits as hex; "0" when none is set.
std::string Flags(unsigned value, const Flag* table, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (value & table[i].value) {
      if (!out.empty()) out += "|";
      out += table[i].name;
      // Named bits are taken out, so what is left after the loop is the bits the table lacks.
      value &= ~table[i].value;
    }
  }
  // With kImplTypeFlags, 0x13 becomes IMPLTYPEFLAG_FDEFAULT|IMPLTYPEFLAG_FSOURCE|0x10.
  if (value) out += (out.empty() ? "" : "|") + Hex(value);
  return out.empty() ? "0" : out;
}

// Takes the row count from the array's type, so a table can grow without a change to its callers.
template <size_t N>
std::string Flags(unsigned value, const Flag (&table)[N]) {
  return Flags(value, table, N);
}

// Looks for an exact match, unlike Flags, and falls back to hex: in kSysKinds, 3 gives SYS_WIN64
// and 9 gives 0x9.
template <size_t N>
std::string Name(unsigned value, const Flag (&table)[N]) {
  for (const Flag& entry : table)
    if (entry.value == value) return entry.name;
  return Hex(value);
}

// Pairs a constant with its own spelling. The # operator takes the argument before macro
// expansion, so the text is the name even where a header defines it as a macro.
#define F(x) {x, #x}
// Row order is the order in which Flags prints the set bits, so moving rows in a flag table
// changes the dump.
const Flag kLibFlags[] = {F(LIBFLAG_FRESTRICTED), F(LIBFLAG_FCONTROL), F(LIBFLAG_FHIDDEN),
                          F(LIBFLAG_FHASDISKIMAGE)};
const Flag kSysKinds[] = {F(SYS_WIN16), F(SYS_WIN32), F(SYS_MAC), F(SYS_WIN64)};
const Flag kTypeKinds[] = {F(TKIND_ENUM),      F(TKIND_RECORD), F(TKIND_MODULE),
                           F(TKIND_INTERFACE), F(TKIND_DISPATCH), F(TKIND_COCLASS),
                           F(TKIND_ALIAS),     F(TKIND_UNION)};
const Flag kTypeFlags[] = {
    F(TYPEFLAG_FAPPOBJECT),     F(TYPEFLAG_FCANCREATE),   F(TYPEFLAG_FLICENSED),
    F(TYPEFLAG_FPREDECLID),     F(TYPEFLAG_FHIDDEN),      F(TYPEFLAG_FCONTROL),
    F(TYPEFLAG_FDUAL),          F(TYPEFLAG_FNONEXTENSIBLE), F(TYPEFLAG_FOLEAUTOMATION),
    F(TYPEFLAG_FRESTRICTED),    F(TYPEFLAG_FAGGREGATABLE), F(TYPEFLAG_FREPLACEABLE),
    F(TYPEFLAG_FDISPATCHABLE),  F(TYPEFLAG_FREVERSEBIND), F(TYPEFLAG_FPROXY)};
const Flag kImplTypeFlags[] = {F(IMPLTYPEFLAG_FDEFAULT), F(IMPLTYPEFLAG_FSOURCE),
                               F(IMPLTYPEFLAG_FRESTRICTED), F(IMPLTYPEFLAG_FDEFAULTVTABLE)};
const Flag kFuncKinds[] = {F(FUNC_VIRTUAL), F(FUNC_PUREVIRTUAL), F(FUNC_NONVIRTUAL),
                           F(FUNC_STATIC), F(FUNC_DISPATCH)};
const Flag kInvokeKinds[] = {F(INVOKE_FUNC), F(INVOKE_PROPERTYGET), F(INVOKE_PROPERTYPUT),
                             F(INVOKE_PROPERTYPUTREF)};
const Flag kCallConvs[] = {F(CC_FASTCALL), F(CC_CDECL), F(CC_MSCPASCAL), F(CC_MACPASCAL),
                           F(CC_STDCALL), F(CC_FPFASTCALL), F(CC_SYSCALL), F(CC_MPWCDECL),
                           F(CC_MPWPASCAL)};
const Flag kFuncFlags[] = {
    F(FUNCFLAG_FRESTRICTED),   F(FUNCFLAG_FSOURCE),        F(FUNCFLAG_FBINDABLE),
    F(FUNCFLAG_FREQUESTEDIT),  F(FUNCFLAG_FDISPLAYBIND),   F(FUNCFLAG_FDEFAULTBIND),
    F(FUNCFLAG_FHIDDEN),       F(FUNCFLAG_FUSESGETLASTERROR), F(FUNCFLAG_FDEFAULTCOLLELEM),
    F(FUNCFLAG_FUIDEFAULT),    F(FUNCFLAG_FNONBROWSABLE),  F(FUNCFLAG_FREPLACEABLE),
    F(FUNCFLAG_FIMMEDIATEBIND)};
const Flag kParamFlags[] = {F(PARAMFLAG_FIN),     F(PARAMFLAG_FOUT),    F(PARAMFLAG_FLCID),
                            F(PARAMFLAG_FRETVAL), F(PARAMFLAG_FOPT),    F(PARAMFLAG_FHASDEFAULT),
                            F(PARAMFLAG_FHASCUSTDATA)};
const Flag kVarTypes[] = {
    F(VT_EMPTY), F(VT_NULL),   F(VT_I2),      F(VT_I4),       F(VT_R4),      F(VT_R8),
    F(VT_CY),    F(VT_DATE),   F(VT_BSTR),    F(VT_DISPATCH), F(VT_ERROR),   F(VT_BOOL),
    F(VT_VARIANT), F(VT_UNKNOWN), F(VT_DECIMAL), F(VT_I1),    F(VT_UI1),     F(VT_UI2),
    F(VT_UI4),   F(VT_I8),     F(VT_UI8),     F(VT_INT),      F(VT_UINT),    F(VT_VOID),
    F(VT_HRESULT), F(VT_PTR),  F(VT_SAFEARRAY), F(VT_CARRAY), F(VT_USERDEFINED),
    F(VT_LPSTR), F(VT_LPWSTR)};
#undef F

// The name of a referenced type, and of its library when that is another one.
std::string ReferencedName(ITypeInfo* info, HREFTYPE ref, ITypeLib* home) {
  ComPtr<ITypeInfo> target;
  if (FAILED(info->GetRefTypeInfo(ref, target.Receive()))) return "<unresolved>";
  ScopedBstr name;
  target->GetDocumentation(MEMBERID_NIL, name.Receive(), nullptr, nullptr, nullptr);
  std::string out = Utf8(name.Get());

  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(target->GetTypeAttr(&attr))) {
    out += " " + Guid(attr->guid);
    target->ReleaseTypeAttr(attr);
  }
  ComPtr<ITypeLib> library;
  UINT index = 0;
  // The home library is recognised by its interface pointer. A type from another one also gets
  // that library's name, GUID and version, which tell where the reference leads.
  if (SUCCEEDED(target->GetContainingTypeLib(library.Receive(), &index)) && library.Get() != home) {
    ScopedBstr libraryName;
    library->GetDocumentation(-1, libraryName.Receive(), nullptr, nullptr, nullptr);
    TLIBATTR* libAttr = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&libAttr))) {
      out += " from " + Utf8(libraryName.Get()) + " " + Guid(libAttr->guid) + " " +
             std::to_string(libAttr->wMajorVerNum) + "." + std::to_string(libAttr->wMinorVerNum);
      library->ReleaseTLibAttr(libAttr);
    }
  }
  return out;
}

// Recurses through pointers and safe arrays to the element type: a pointer to a VARIANT pointer
// reads VT_PTR->VT_PTR->VT_VARIANT. The info must be the one desc came from, because a
// user-defined type is stored as a handle that only this type info can resolve. A C array prints
// as VT_CARRAY alone, without its element type or bounds.
std::string TypeText(ITypeInfo* info, const TYPEDESC& desc, ITypeLib* home) {
  switch (desc.vt) {
    case VT_PTR:
    case VT_SAFEARRAY:
      return Name(desc.vt, kVarTypes) + "->" + TypeText(info, *desc.lptdesc, home);
    case VT_USERDEFINED:
      return "VT_USERDEFINED(" + ReferencedName(info, desc.hreftype, home) + ")";
    default:
      return Name(desc.vt, kVarTypes);
  }
}

void Line(int depth, const std::string& text) {
  // The empty string padded to depth * 2 gives the indent. The text is an argument and not the
  // format, so a percent sign in a help string prints as it is.
  std::printf("%*s%s\n", depth * 2, "", text.c_str());
}

// Small ids of either sign print in decimal, the others as 32-bit hex: -4 stays -4, while -65536
// becomes 0xFFFF0000.
std::string MemberId(MEMBERID id) {
  return (id >= 0 && id <= 0xFFFF) || (id < 0 && id >= -0xFFFF) ? std::to_string(id) : Hex(id);
}

// Library prints the library's attributes and hands each type to Type, which prints the functions
// and calls itself for the second view of a dual interface. The names are matched to the loaded
// library by position alone, so both must come from the same file. The library pointer is
// borrowed: the caller keeps the library alive while the Dumper is in use.
class Dumper {
public:
  Dumper(ITypeLib* library, tlbdump::MsftNames names) : library_(library), names_(std::move(names)) {}

  void Library() {
    TLIBATTR* attr = nullptr;
    if (FAILED(library_->GetLibAttr(&attr))) return Line(0, "library <GetLibAttr failed>");
    ScopedBstr name, helpString, helpFile;
    DWORD helpContext = 0;
    library_->GetDocumentation(-1, name.Receive(), helpString.Receive(), &helpContext, helpFile.Receive());
    Line(0, "library " + Utf8(name.Get()));
    Line(1, "guid " + Guid(attr->guid));
    Line(1, "version " + std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum));
    Line(1, "lcid " + Hex(attr->lcid));
    Line(1, "syskind " + Name(attr->syskind, kSysKinds));
    Line(1, "flags " + Flags(attr->wLibFlags, kLibFlags));
    Line(1, "helpstring " + Quoted(helpString.Get()) + " helpcontext " + std::to_string(helpContext) +
                " helpfile " + Quoted(helpFile.Get()));
    // The attributes belong to the library and go back to it only after the last field has been
    // printed.
    library_->ReleaseTLibAttr(attr);

    UINT count = library_->GetTypeInfoCount();
    Line(1, "types " + std::to_string(count));
    for (UINT i = 0; i < count; ++i) {
      ComPtr<ITypeInfo> info;
      HRESULT hr = library_->GetTypeInfo(i, info.Receive());
      // A type that cannot be fetched gets a line in the dump and the loop goes on, with i still
      // matching the type's position in names_.
      if (FAILED(hr))
        Line(0, "type " + std::to_string(i) + " <GetTypeInfo failed " + Hex(hr) + ">");
      else
        Type(info.Get(), i, "type " + std::to_string(i), 0);
    }
  }

private:
  // One type description; a dual interface's dispatch view is followed by its
  // function-table view.
  void Type(ITypeInfo* info, UINT index, const std::string& heading, int depth) {
    TYPEATTR* attr = nullptr;
    HRESULT hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) return Line(depth, heading + " <GetTypeAttr failed " + Hex(hr) + ">");
    ScopedBstr name, helpString, helpFile;
    DWORD helpContext = 0;
    info->GetDocumentation(MEMBERID_NIL, name.Receive(), helpString.Receive(), &helpContext, helpFile.Receive());

    Line(depth, heading + " " + Name(attr->typekind, kTypeKinds) + " " + Utf8(name.Get()));
    Line(depth + 1, "guid " + Guid(attr->guid));
    Line(depth + 1, "version " + std::to_string(attr->wMajorVerNum) + "." +
                        std::to_string(attr->wMinorVerNum) + " lcid " + Hex(attr->lcid));
    Line(depth + 1, "flags " + Flags(attr->wTypeFlags, kTypeFlags));
    Line(depth + 1, "helpstring " + Quoted(helpString.Get()) + " helpcontext " + std::to_string(helpContext) +
                        " helpfile " + Quoted(helpFile.Get()));
    Line(depth + 1, "funcs " + std::to_string(attr->cFuncs) + " vars " + std::to_string(attr->cVars) +
                        " impltypes " + std::to_string(attr->cImplTypes) + " cbSizeVft " +
                        std::to_string(attr->cbSizeVft));
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
      HREFTYPE ref = 0;
      INT flags = 0;
      info->GetRefTypeOfImplType(i, &ref);
      info->GetImplTypeFlags(i, &flags);
      Line(depth + 1, "implements " + std::to_string(i) + " " + ReferencedName(info, ref, library_) + " " +
                          Flags(flags, kImplTypeFlags));
    }

    // A dispatch view lists the functions inherited from IUnknown and IDispatch
    // first; those belong to the imported library and are shown in brief.
    UINT inherited = 0;
    // Vtable offsets tell inherited functions from own ones: with 4-byte pointers the seven
    // methods of IDispatch take 28 bytes, so offsets 0 to 24 are inherited and 28 is the first own
    // one. For other kinds the count stays 0.
    if (attr->typekind == TKIND_DISPATCH) {
      UINT baseVft = BaseVtableSize(info);
      while (inherited < attr->cFuncs && FunctionOffset(info, inherited) < baseVft) ++inherited;
    }
    // Records are counted from the type's first own function, so the inherited count is
    // subtracted: with seven inherited, function 9 takes record 2.
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      if (f < inherited)
        InheritedFunction(info, f, depth + 1);
      else
        Function(info, f, RecordNames(index, f - inherited), depth + 1);
    }

    // Worked out before the release because it reads two fields of attr. The function-table view
    // is a TKIND_INTERFACE, so the recursion below ends after one step.
    bool dualDispatch = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);
    if (!dualDispatch) return;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> vtableView;
    // The view found here passes on the same library index, so its functions take their names from
    // the same records as the dispatch view.
    hr = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
    if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(ref, vtableView.Receive());
    if (FAILED(hr))
      Line(depth + 1, "dual view <GetRefTypeOfImplType(-1) failed " + Hex(hr) + ">");
    else
      Type(vtableView.Get(), index, "dual view", depth + 1);
  }

  // Gives the vtable size in bytes of the first implemented type. A failure gives 0, and as no
  // unsigned offset is below 0, the functions are then all shown in full.
  static UINT BaseVtableSize(ITypeInfo* info) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> base;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetRefTypeOfImplType(0, &ref)) || FAILED(info->GetRefTypeInfo(ref, base.Receive())) ||
        FAILED(base->GetTypeAttr(&attr)))
      return 0;
    UINT size = attr->cbSizeVft;
    base->ReleaseTypeAttr(attr);
    return size;
  }

  static UINT FunctionOffset(ITypeInfo* info, UINT index) {
    FUNCDESC* func = nullptr;
    // The largest UINT is never below the base size, so a function that cannot be read ends the
    // inherited run.
    if (FAILED(info->GetFuncDesc(index, &func))) return ~0u;
    UINT offset = func->oVft;
    info->ReleaseFuncDesc(func);
    return offset;
  }

  // Null when there is no record at this position, as when ReadMsftNames ended a type's list
  // early. The result points into names_ and must not outlive the Dumper.
  const tlbdump::ParamNames* RecordNames(UINT type, UINT function) const {
    if (type >= names_.types.size() || function >= names_.types[type].size()) return nullptr;
    return &names_.types[type][function];
  }

  // The index printed counts from the first inherited function, so the numbering carries on
  // without a gap when Function takes over.
  static void InheritedFunction(ITypeInfo* info, UINT index, int depth) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(index, &func))) return Line(depth, "func " + std::to_string(index) + " <failed>");
    ScopedBstr name;
    info->GetDocumentation(func->memid, name.Receive(), nullptr, nullptr, nullptr);
    Line(depth, "func " + std::to_string(index) + " " + Utf8(name.Get()) + " inherited memid " +
                    MemberId(func->memid) + " oVft " + std::to_string(func->oVft) + " flags " +
                    Flags(func->wFuncFlags, kFuncFlags));
    info->ReleaseFuncDesc(func);
  }

  void Function(ITypeInfo* info, UINT index, const tlbdump::ParamNames* names, int depth) {
    FUNCDESC* func = nullptr;
    HRESULT hr = info->GetFuncDesc(index, &func);
    if (FAILED(hr)) return Line(depth, "func " + std::to_string(index) + " <GetFuncDesc failed " + Hex(hr) + ">");
    ScopedBstr name, helpString;
    DWORD helpContext = 0;
    info->GetDocumentation(func->memid, name.Receive(), helpString.Receive(), &helpContext, nullptr);

    Line(depth, "func " + std::to_string(index) + " " + Utf8(name.Get()));
    Line(depth + 1, "memid " + MemberId(func->memid) + " " + Name(func->invkind, kInvokeKinds) + " " +
                        Name(func->funckind, kFuncKinds) + " " + Name(func->callconv, kCallConvs));
    Line(depth + 1, "oVft " + std::to_string(func->oVft) + " flags " + Flags(func->wFuncFlags, kFuncFlags) +
                        " optional " + std::to_string(func->cParamsOpt) + " scodes " +
                        std::to_string(func->cScodes));
    Line(depth + 1, "helpstring " + Quoted(helpString.Get()) + " helpcontext " + std::to_string(helpContext));
    Line(depth + 1, "returns " + TypeText(info, func->elemdescFunc.tdesc, library_));
    if (!names) Line(depth + 1, "<no record of this function in the file>");
    for (SHORT p = 0; p < func->cParams; ++p) {
      const ELEMDESC& param = func->lprgelemdescParam[p];
      std::string paramName = "?";
      // A stored name is printed as it is, and a parameter recorded without one as (unnamed). The
      // question mark stays when there is no record, or when the record has fewer parameters than
      // the loaded library reports.
      if (names && size_t(p) < names->size()) paramName = (*names)[p] ? *(*names)[p] : "(unnamed)";
      Line(depth + 1, "param " + std::to_string(p) + " " + paramName + " " + TypeText(info, param.tdesc, library_) +
                          " " + Flags(param.paramdesc.wParamFlags, kParamFlags));
    }
    // The loop's param refers into an array owned by func, so the release has to come after it.
    info->ReleaseFuncDesc(func);
  }

  ITypeLib* library_;
  tlbdump::MsftNames names_;
};

// Reads the records before loading the library, so a file that ReadMsftNames rejects yields a
// message on stderr and no dump text. Either failure returns 1; a failure on a single type or
// function is written into the text and the result is still 0.
int Dump(const wchar_t* file) {
  std::string error;
  std::optional<tlbdump::MsftNames> names = tlbdump::ReadMsftNames(file, &error);
  if (!names) {
    std::fprintf(stderr, "tlbdump: %s\n", error.c_str());
    return 1;
  }
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(file, REGKIND_NONE, library.Receive());
  if (FAILED(hr)) {
    std::fprintf(stderr, "tlbdump: LoadTypeLibEx failed with 0x%08lX\n", hr);
    return 1;
  }
  // The Dumper takes over the names and borrows the library; as a temporary it is gone before
  // library goes out of scope.
  Dumper(library.Get(), std::move(*names)).Library();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Status 2 sets wrong usage apart from the 1 that Dump returns for a file it cannot read.
  if (argc != 2) {
    std::fprintf(stderr, "usage: tlbdump FILE\n");
    return 2;
  }
  // Plain '\n' line ends, so that the text compares with a file on any host.
  _setmode(_fileno(stdout), _O_BINARY);
  CoInitialize(nullptr);
  // The COM pointers are locals of Dump and its callees, so they are let go before CoUninitialize
  // runs.
  int rc = Dump(argv[1]);
  CoUninitialize();
  return rc;
}
