// A browser and frame that only record the messages sent through them: the
// bridge's halves are checked against them without a web process.
#pragma once

#include <vector>

#include "platform/cef/cef_browser.h"

namespace testsupport {

class FakeBrowser;

class FakeFrame : public CefFrame {
 public:
  FakeFrame(FakeBrowser* browser, int64_t id, bool main) : browser_(browser), id_(id), main_(main) {}
  bool IsValid() override { return true; }
  bool IsMain() override { return main_; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return context; }
  CefRefPtr<CefV8Context> context;

 private:
  FakeBrowser* browser_;
  int64_t id_;
  bool main_;
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

class FakeBrowser : public CefBrowser {
 public:
  explicit FakeBrowser(int id) : id_(id), main_(new FakeFrame(this, 1, true)) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFrame(int64_t id) override { return id == 1 ? main_ : nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void Reload() override {}
  bool IsLoading() override { return false; }

  // Copies of what was sent, in order.
  std::vector<CefRefPtr<CefProcessMessage>> sent;
  CefRefPtr<FakeFrame> main() { return main_; }

 private:
  int id_;
  CefRefPtr<FakeFrame> main_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

inline CefRefPtr<CefBrowser> FakeFrame::GetBrowser() { return browser_; }
inline void FakeFrame::SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (!message->IsValid()) return;
  browser_->sent.push_back(message->Copy());
  message->Invalidate();
}

}  // namespace testsupport
