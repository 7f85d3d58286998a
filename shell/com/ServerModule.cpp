/*
 * Keeps the state of one load of the DLL and undoes first-use work at unload through a list of
 * callbacks. Attach has to run before the lock or the list is used; Detach then empties the list,
 * newest entry first, before it destroys the lock and the heaps.
 */
#include "ServerModule.h"

#include <new>

#include "ModuleHeap.h"

namespace orvantis {
namespace {

struct TerminationNode : HeapObject {
  ServerModule::TerminationCallback callback;
  void* argument;
  TerminationNode* next;
};

HINSTANCE g_instance = nullptr;
volatile LONG g_lockCount = 0;
TerminationNode* g_terminationList = nullptr;

// Constructed at attach and destroyed at detach, in raw storage, so that its
// lifetime is exactly the load's.
alignas(CriticalSection) unsigned char g_loadLockStorage[sizeof(CriticalSection)];

// The caller holds LoadLock. Both values must match, so one function with two different arguments
// gets two entries.
bool IsListed(ServerModule::TerminationCallback callback, void* argument) {
  for (TerminationNode* node = g_terminationList; node; node = node->next)
    if (node->callback == callback && node->argument == argument) return true;
  return false;
}

void RunTerminationCallbacks() {
  while (TerminationNode* node = g_terminationList) {
    g_terminationList = node->next;
    node->callback(node->argument);
    delete node;
  }
}

}  // namespace

void ServerModule::Attach(HINSTANCE instance) {
  g_instance = instance;
  g_lockCount = 0;
  g_terminationList = nullptr;
  new (g_loadLockStorage) CriticalSection();
  // Reports no failure; without heaps, AddTerminationCallback later returns E_OUTOFMEMORY.
  heap::Create();
}

void ServerModule::Detach() {
  // Runs while the lock and heaps still exist, because callbacks may need either and each node is
  // freed to its heap.
  RunTerminationCallbacks();
  LoadLock().~CriticalSection();
  heap::Destroy();
}

HINSTANCE ServerModule::Instance() { return g_instance; }

void ServerModule::Lock() { InterlockedIncrement(&g_lockCount); }
void ServerModule::Unlock() { InterlockedDecrement(&g_lockCount); }
LONG ServerModule::LockCount() { return g_lockCount; }

CriticalSection& ServerModule::LoadLock() {
  return *reinterpret_cast<CriticalSection*>(g_loadLockStorage);
}

HRESULT ServerModule::AddTerminationCallback(TerminationCallback callback, void* argument) {
  // Held across search and insertion, so two threads adding the same pair leave one node and both
  // get S_OK.
  AutoLock hold(LoadLock());
  if (IsListed(callback, argument)) return S_OK;
  auto* node = new TerminationNode;
  if (!node) return E_OUTOFMEMORY;
  node->callback = callback;
  node->argument = argument;
  node->next = g_terminationList;
  g_terminationList = node;
  return S_OK;
}

}  // namespace orvantis
