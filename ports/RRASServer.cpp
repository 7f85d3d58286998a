#include "RRASServer.h"
namespace orvantis {
RRASServer::~RRASServer() {}
STDMETHODIMP RRASServer::get_Count(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get__NewEnum(IUnknown** pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_Item(VARIANT varIndex, VARIANT* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_Server(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::put_Server(BSTR value) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::Refresh() { return E_NOTIMPL; }
STDMETHODIMP RRASServer::HangUpPort(VARIANT varPort) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::ResetPort(VARIANT varPort) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::Connect() { return E_NOTIMPL; }
STDMETHODIMP RRASServer::Disconnect() { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_IsConnected(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::HangUpUser(BSTR Username, LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_Username(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::put_Username(BSTR value) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::put_Password(BSTR value) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_Diagnostic(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_Whoami(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP RRASServer::get_WhoamiProcess(BSTR* pVal) { return E_NOTIMPL; }
}
