// A parsed registry script: one root key and the tree of items below it.
#pragma once

#include <windows.h>

#include "shell/com/ModuleHeap.h"

namespace orvantis::registrar {

enum class KeyModifier { None, NoRemove, ForceRemove };

// A key item (name, optional default value, optional block of further items)
// or a value item (a named REG_SZ value of the enclosing key).
struct ScriptItem : HeapObject {
  bool isValue = false;
  KeyModifier modifier = KeyModifier::None;
  WCHAR* name = nullptr;         // heap text; for a value, "" names the default value
  WCHAR* text = nullptr;         // heap text; for a key, null when it gives no default value
  ScriptItem* children = nullptr;  // a key's block, in script order
  ScriptItem* next = nullptr;      // the following item of the same block
};

// Frees a chain of items with their blocks. Siblings are freed in a loop, so only
// the nesting depth (bounded by the parser) costs stack.
void FreeItems(ScriptItem* first);

class RegistryScript {
public:
  RegistryScript() = default;
  ~RegistryScript() { FreeItems(FirstItem); }
  RegistryScript(const RegistryScript&) = delete;
  RegistryScript& operator=(const RegistryScript&) = delete;

  HKEY Root() const { return RootKey; }
  const ScriptItem* Items() const { return FirstItem; }

  // Used by the parser: takes ownership of `items`.
  void Assign(HKEY root, ScriptItem* items) {
    FreeItems(FirstItem);
    RootKey = root;
    FirstItem = items;
  }

private:
  HKEY RootKey = nullptr;
  ScriptItem* FirstItem = nullptr;
};

}  // namespace orvantis::registrar
