/*
 * Keeps the state of one load of the DLL: the instance handle, the lock count, two critical
 * sections and a list of callbacks to run at unload. Attach must come first, because it constructs
 * the locks in raw storage and creates the heaps that list nodes are allocated from. Detach takes
 * this down again and destroys the heaps last, since deleting a node still needs them.
 */
#include "ServerModule.h"

#include <new>

#include "ClassTable.h"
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

// Constructed at attach and destroyed at detach, in raw storage, so that their
// lifetime is exactly the load's.
alignas(CriticalSection) unsigned char g_classObjectLockStorage[sizeof(CriticalSection)];
alignas(CriticalSection) unsigned char g_typeInfoLockStorage[sizeof(CriticalSection)];

CriticalSection& LockAt(unsigned char* storage) { return *reinterpret_cast<CriticalSection*>(storage); }

void RunTerminationCallbacks() {
  // Each node is unlinked before its callback runs. Callbacks added as A, then B run as B, then A.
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
  new (g_classObjectLockStorage) CriticalSection();
  new (g_typeInfoLockStorage) CriticalSection();
  heap::Create();
}

void ServerModule::Detach() {
  ClassTable::ReleaseClassObjects();
  ClassObjectLock().~CriticalSection();
  TypeInfoLock().~CriticalSection();
  // Both locks are gone by now, so a callback must neither take them nor add another callback.
  RunTerminationCallbacks();
  heap::Destroy();
}

HINSTANCE ServerModule::Instance() { return g_instance; }

void ServerModule::Lock() { InterlockedIncrement(&g_lockCount); }
void ServerModule::Unlock() { InterlockedDecrement(&g_lockCount); }
LONG ServerModule::LockCount() { return g_lockCount; }

CriticalSection& ServerModule::ClassObjectLock() { return LockAt(g_classObjectLockStorage); }
CriticalSection& ServerModule::TypeInfoLock() { return LockAt(g_typeInfoLockStorage); }

HRESULT ServerModule::AddTerminationCallback(TerminationCallback callback, void* argument) {
  // Allocating before locking keeps the heap call outside the lock; on failure the list is
  // unchanged.
  auto* node = new TerminationNode;
  if (!node) return E_OUTOFMEMORY;
  node->callback = callback;
  node->argument = argument;
  AutoLock hold(TypeInfoLock());
  node->next = g_terminationList;
  g_terminationList = node;
  return S_OK;
}

}  // namespace orvantis
