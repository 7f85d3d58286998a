/*
 * Releases a parsed tree depth first, moving `first` on before its item is deleted.
 */
#include "ScriptTree.h"

namespace orvantis::registrar {

void FreeItems(ScriptItem* first) {
  while (ScriptItem* item = first) {
    first = item->next;
    FreeItems(item->children);
    heap::Free(item->name);
    heap::Free(item->text);
    delete item;
  }
}

}  // namespace orvantis::registrar
