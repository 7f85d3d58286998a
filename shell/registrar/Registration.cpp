// placeholder until the registrar lands
#include "shell/Registration.h"
namespace orvantis {
HRESULT RegisterServer() { return E_NOTIMPL; }
HRESULT UnregisterServer() { return S_OK; }
}
