/*
 * Walks the item tree and the registry together, passing each opened key down as the parent of its
 * block. Registering works from the top down and stops at the first failure. Removing handles a
 * key's block before the key and carries on past failures, so the same walk serves to unregister
 * and to undo a registration that stopped halfway.
 */
#include "ScriptWriter.h"

#include "RegistrarOwners.h"
#include "RegistrarSteps.h"

namespace orvantis::registrar {
namespace {

// Keys that a ForceRemove never deletes: they are shared by every server.
bool MayDeleteTree(const ScriptItem& item) {
  return item.modifier == KeyModifier::ForceRemove && lstrcmpiW(item.name, L"CLSID") != 0 &&
         lstrcmpiW(item.name, L"TYPELIB") != 0;
}

bool WriteString(HKEY key, const WCHAR* name, const WCHAR* text) {
  // The size is in bytes and includes the null: `ab` gives 6.
  DWORD bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
         ERROR_SUCCESS;
}

HRESULT OpenOrCreate(HKEY parent, const WCHAR* name, ScopedKey* key) {
  LONG result = RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, key->Receive());
  if (result == ERROR_SUCCESS) return S_OK;
  // A key that exists but may not be changed is opened for reading, so the script can still reach
  // the keys below it. Giving it a default value then fails in WriteString.
  if (result == ERROR_ACCESS_DENIED &&
      RegOpenKeyExW(parent, name, 0, KEY_READ, key->Receive()) == ERROR_SUCCESS)
    return S_OK;
  result = RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, key->Receive(), nullptr);
  return result == ERROR_SUCCESS ? S_OK : DISP_E_EXCEPTION;
}

bool OpenExisting(HKEY parent, const WCHAR* name, ScopedKey* key) {
  return RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, key->Receive()) == ERROR_SUCCESS ||
         RegOpenKeyExW(parent, name, 0, KEY_READ, key->Receive()) == ERROR_SUCCESS;
}

HRESULT RegisterItems(HKEY parent, const ScriptItem* item) {
  for (; item; item = item->next) {
    steps::Add(steps::Step::RegistryEntries);
    if (item->isValue) {
      if (!WriteString(parent, item->name, item->text)) return DISP_E_EXCEPTION;
      continue;
    }
    // Clears what an earlier registration left below the key. The result is ignored because the
    // key need not exist yet.
    if (MayDeleteTree(*item)) RegDeleteTreeW(parent, item->name);

    ScopedKey key;
    HRESULT hr = OpenOrCreate(parent, item->name, &key);
    if (FAILED(hr)) return hr;
    if (item->text && !WriteString(key.Get(), nullptr, item->text)) return DISP_E_EXCEPTION;
    if (FAILED(hr = RegisterItems(key.Get(), item->children))) return hr;
  }
  return S_OK;
}

void RemoveItems(HKEY parent, const ScriptItem* item);

void RemoveItem(HKEY parent, const ScriptItem& item) {
  steps::Add(steps::Step::RegistryEntries);
  if (item.isValue) {
    RegDeleteValueW(parent, item.name);
    return;
  }
  ScopedKey key;
  if (!OpenExisting(parent, item.name, &key)) return;
  // The block goes first because RegDeleteKeyW refuses a key that still has subkeys.
  RemoveItems(key.Get(), item.children);

  // The key stays, with its default value, though its block has been processed.
  if (item.modifier == KeyModifier::NoRemove) return;
  // A ForceRemove on CLSID or TYPELIB takes the other branch, so the key goes only once it has no
  // subkeys.
  if (MayDeleteTree(item)) {
    RegDeleteTreeW(parent, item.name);
  } else if (RegDeleteKeyW(parent, item.name) != ERROR_SUCCESS && item.text) {
    // Other software keeps subkeys here: leave the key, take back our value.
    RegDeleteValueW(key.Get(), nullptr);
  }
}

void RemoveItems(HKEY parent, const ScriptItem* item) {
  for (; item; item = item->next) RemoveItem(parent, *item);
}

bool IsClassKeys(const ScriptItem& item) { return !item.isValue && lstrcmpiW(item.name, L"CLSID") == 0; }

}  // namespace

HRESULT ApplyScript(const RegistryScript& script, HKEY root, ScriptMode mode) {
  if (mode == ScriptMode::Unregister) {
    RemoveItems(root, script.Items());
    return S_OK;
  }
  if (mode == ScriptMode::UnregisterClassKeys) {
    // Looks at the top level only: a CLSID item inside another key's block is not removed by this
    // mode.
    for (const ScriptItem* item = script.Items(); item; item = item->next)
      if (IsClassKeys(*item)) RemoveItem(root, *item);
    return S_OK;
  }
  HRESULT hr = RegisterItems(root, script.Items());
  // The undo follows the script, not a record of what was written; `hr` keeps the error that
  // stopped the registration.
  if (FAILED(hr)) RemoveItems(root, script.Items());
  return hr;
}

}  // namespace orvantis::registrar
