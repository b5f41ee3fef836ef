// The shell's link object behind CoCreateInstance (CLSID_ShellLink): loads a
// link file and answers its target path. COM initialisation only counts.
#include <atomic>
#include <string>

#include "platform/os/files.h"
#include "platform/os/shell_link.h"

namespace {

thread_local int com_initialisations = 0;

class ShellLinkObject final : public IPersistFile, public IShellLinkW {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPersistFile) {
      *object = static_cast<IPersistFile*>(this);
    } else if (iid == IID_IShellLinkW) {
      *object = static_cast<IShellLinkW*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Load(LPCWSTR file_name, DWORD /*mode*/) override {
    if (!file_name) return E_POINTER;
    std::string bytes;
    if (!os::ReadWholeFile(file_name, bytes)) return E_FAIL;
    target_ = os::ShellLinkTarget(bytes);
    loaded_ = true;
    return S_OK;
  }

  HRESULT GetPath(LPWSTR file, int chars, void* /*find_data*/, DWORD /*flags*/) override {
    if (!file || chars <= 0) return E_POINTER;
    std::size_t n = std::min<std::size_t>(target_.size(), static_cast<std::size_t>(chars - 1));
    target_.copy(file, n);
    file[n] = u'\0';
    return loaded_ && !target_.empty() ? S_OK : S_FALSE;
  }

 private:
  ~ShellLinkObject() = default;
  std::atomic<ULONG> references_{0};
  std::u16string target_;
  bool loaded_ = false;
};

}  // namespace

HRESULT CoInitialize(void* /*reserved*/) { return com_initialisations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (com_initialisations > 0) --com_initialisations;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD /*context*/, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  auto* link = new ShellLinkObject();
  link->AddRef();
  HRESULT result = link->QueryInterface(iid, object);
  static_cast<IPersistFile*>(link)->Release();
  return result;
}
