// The browser handler alone, on browsers that record what it does to them:
// the storage limit, the image menu and its emptying, pop-up targets, the
// current browser across creation and close, events after the control is gone.
#include <gtest/gtest.h>

#include "browser/browser_handler.h"
#include "browser/cef_control.h"
#include "browser/cef_manager.h"
#include "tests/support/main_loop.h"

namespace {

using testsupport::RunLoopUntil;

class RecordingBrowser;

class RecordingHost : public CefBrowserHost {
 public:
  explicit RecordingHost(RecordingBrowser* b) : browser_(b) {}
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  void SetFocus(bool) override {}
  // Keeps the whole sequence and not just the last state, so a test can tell hidden once from
  // hidden and shown again.
  void WasHidden(bool hidden) override { hidden_calls.push_back(hidden); }
  void CloseBrowser(bool) override {}
  void StartDownload(const CefString& url) override { downloads.push_back(url.ToString()); }
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&, const POINT&) override {}
  void CloseDevTools() override {}
  bool HasDevTools() override { return false; }
  std::vector<bool> hidden_calls;
  std::vector<std::string> downloads;

 private:
  // A plain pointer back to the owner: the browser holds the host by reference count, and a
  // counted pointer here would make a cycle that is never freed. The host must therefore not be
  // used after its browser.
  RecordingBrowser* browser_;
  IMPLEMENT_REFCOUNTING(RecordingHost);
};

class RecordingFrame : public CefFrame {
 public:
  explicit RecordingFrame(RecordingBrowser* b) : browser_(b) {}
  bool IsValid() override { return true; }
  bool IsMain() override { return true; }
  int64_t GetIdentifier() override { return 1; }
  // A fixed address, which a test finds again as the download started by the image menu's save
  // command.
  CefString GetURL() override { return CefString("https://127.0.0.1/page.html"); }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override { loads.push_back(url.ToString()); }
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override { scripts.push_back(code.ToString()); }
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}
  void Copy() override { ++copies; }
  std::vector<std::string> loads, scripts;
  int copies = 0;

 private:
  // Uncounted for the same reason as in the host: the browser owns the frame.
  RecordingBrowser* browser_;
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

class RecordingBrowser : public CefBrowser {
 public:
  // The host and frame constructors just store the pointer, so passing this before the browser is
  // fully built does no harm.
  explicit RecordingBrowser(int id) : id_(id), host(new RecordingHost(this)), frame(new RecordingFrame(this)) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host; }
  int GetIdentifier() override { return id_; }
  // Identity is the object itself; two browsers with the same identifier would still differ.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame; }
  // Whatever identifier is asked for, the answer is the single main frame.
  CefRefPtr<CefFrame> GetFrame(int64_t) override { return frame; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void Reload() override { ++reloads; }
  bool IsLoading() override { return false; }
  int reloads = 0;

 private:
  int id_;

 public:
  CefRefPtr<RecordingHost> host;
  CefRefPtr<RecordingFrame> frame;
  IMPLEMENT_REFCOUNTING(RecordingBrowser);
};

// Defined down here because turning the pointer into a CefRefPtr<CefBrowser> needs the complete
// RecordingBrowser class.
CefRefPtr<CefBrowser> RecordingHost::GetBrowser() { return browser_; }
CefRefPtr<CefBrowser> RecordingFrame::GetBrowser() { return browser_; }

// Notes the decisions in order. Cancel leaves no entry, so a cancelled request would show up as a
// missing one in the comparison.
class Answer : public CefRequestCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow); }
  void Cancel() override {}
  std::vector<bool> answers;
  IMPLEMENT_REFCOUNTING(Answer);
};

struct Item {
  int command;  // -1: separator
  std::string label;
};

// A menu kept as a plain list, so that a test can read back the order, commands and labels the
// handler leaves in it.
class Model : public CefMenuModel {
 public:
  bool Clear() override {
    items.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items.size()); }
  bool AddItem(int id, const CefString& label) override {
    items.push_back({id, label.ToString()});
    return true;
  }
  bool InsertItemAt(int index, int id, const CefString& label) override {
    // The index is not checked: it must lie between 0 and the current count, where the count
    // itself appends.
    items.insert(items.begin() + index, {id, label.ToString()});
    return true;
  }
  bool AddSeparator() override {
    items.push_back({-1, ""});
    return true;
  }
  bool InsertSeparatorAt(int index) override {
    items.insert(items.begin() + index, {-1, ""});
    return true;
  }
  std::vector<Item> items;
  IMPLEMENT_REFCOUNTING(Model);
};

class Params : public CefContextMenuParams {
 public:
  // The flags are a bit set and may combine page and media; the media type is given separately.
  Params(int flags, cef_context_menu_media_type_t media) : flags_(flags), media_(media) {}
  int GetTypeFlags() override { return flags_; }
  cef_context_menu_media_type_t GetMediaType() override { return media_; }
  CefString GetSourceUrl() override { return CefString(); }
  CefString GetLinkUrl() override { return CefString(); }
  CefString GetPageUrl() override { return CefString(); }

 private:
  int flags_;
  cef_context_menu_media_type_t media_;
  IMPLEMENT_REFCOUNTING(Params);
};

// A control that is never placed in a window: the delegate as the program has it.
class LooseControl : public ui::CefControlBase {
 public:
  bool ShowDevTools() override { return true; }
  // Does nothing, so that no real browser is started for a control without a window.
  void EnsureBrowser() override {}
};

// Supplies the arguments the tests do not vary and returns the handler's answer, where true means
// that the engine must not open the pop-up.
bool Popup(CefRefPtr<BrowserHandler> handler, CefRefPtr<CefBrowser> b, const std::string& url) {
  CefWindowInfo info;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  bool no_js = false;
  return handler->OnBeforePopup(b, b->GetMainFrame(), CefString(url), CefString(), WOD_NEW_FOREGROUND_TAB, true,
                                CefPopupFeatures(), info, client, settings, &no_js);
}

TEST(BrowserHandler, StorageUpTo20MiBIsGrantedAndAboveIsRefused) {
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  CefRefPtr<Answer> answer = new Answer();
  // 20 MiB is 20 * 1024 * 1024 = 20971520 bytes, the last size granted; one byte more is refused.
  // 1 << 40 does not fit in 32 bits and would come out as 0, a granted size, if it were cut down
  // on the way. The true return says that the request was handled, while the decision goes through
  // the callback.
  for (long long size : {0LL, 20971520LL, 20971521LL, 1LL << 40})
    EXPECT_TRUE(handler->OnQuotaRequest(nullptr, CefString("https://127.0.0.1"), size, answer.get()));
  EXPECT_EQ(answer->answers, (std::vector<bool>{true, true, false, false}));
}

TEST(BrowserHandler, ImageMenuIsBuiltThenEmptiedByTheControlAndPageMenusWithoutOne) {
  CefRefPtr<RecordingBrowser> b = new RecordingBrowser(7);
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  // No delegate (a developer-tools window): a menu for media alone becomes
  // the image menu; a menu for a page is emptied, the image menu with it.
  CefRefPtr<Model> image = new Model();
  // An entry that was there before; it must be gone when the handler has built its own menu.
  image->AddItem(1, CefString("engine item"));
  handler->OnBeforeContextMenu(b, b->frame, new Params(CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_AUDIO), image.get());
  // Fatal, because the lines below index up to items[3].
  ASSERT_EQ(image->items.size(), 4u);
  EXPECT_EQ(image->items[0].command, 26500);
  EXPECT_EQ(image->items[0].label, "复制图片");
  EXPECT_EQ(image->items[1].command, 26501);
  EXPECT_EQ(image->items[1].label, "图片另存为...");
  EXPECT_EQ(image->items[2].command, -1);
  EXPECT_EQ(image->items[3].command, 131);
  EXPECT_EQ(image->items[3].label, "打印");
  CefRefPtr<Model> video = new Model();
  video->AddItem(1, CefString("play"));
  handler->OnBeforeContextMenu(b, b->frame, new Params(CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_VIDEO), video.get());
  // Video is the exception among the media types tried here: its one entry stays as it was.
  EXPECT_EQ(video->GetCount(), 1);
  CefRefPtr<Model> page = new Model();
  page->AddItem(1, CefString("back"));
  // With the page flag set as well, the menu ends up empty even though the media is an image.
  handler->OnBeforeContextMenu(b, b->frame, new Params(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_IMAGE),
                               page.get());
  EXPECT_EQ(page->GetCount(), 0);
  // The image menu's own commands.
  handler->OnContextMenuCommand(b, b->frame, new Params(CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_IMAGE), 26500, EVENTFLAG_NONE);
  handler->OnContextMenuCommand(b, b->frame, new Params(CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_IMAGE), 26501, EVENTFLAG_NONE);
  // Two commands were sent, and each had its own effect: one copy on the frame and one download on
  // the host.
  EXPECT_EQ(b->frame->copies, 1);
  EXPECT_EQ(b->host->downloads, (std::vector<std::string>{"https://127.0.0.1/page.html"}));

  // With the control as delegate nothing is left, on images too.
  LooseControl control;
  handler->SetHandlerDelegate(&control);
  CefRefPtr<Model> with_control = new Model();
  handler->OnBeforeContextMenu(b, b->frame, new Params(CM_TYPEFLAG_MEDIA, CM_MEDIATYPE_IMAGE), with_control.get());
  EXPECT_EQ(with_control->GetCount(), 0);
  // The control is destroyed before the handler, which was declared first, so the handler has to
  // let go of it here.
  handler->SetHandlerDelegate(nullptr);
}

TEST(BrowserHandler, PopupsAreAlwaysRefusedAndTheirTargetLoadsOnlyWhereAllowed) {
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  CefRefPtr<RecordingBrowser> b = new RecordingBrowser(8);
  handler->OnAfterCreated(b);
  // The browser becomes current on a later loop turn, and a pop-up's target needs a current
  // browser to load in.
  ASSERT_TRUE(RunLoopUntil([&] { return handler->GetBrowser().get() != nullptr; }));
  // Without a delegate the target loads in this browser.
  EXPECT_TRUE(Popup(handler, b, "https://127.0.0.1/a.html"));
  EXPECT_EQ(b->frame->loads, (std::vector<std::string>{"https://127.0.0.1/a.html"}));
  // The control without a before-popup callback: nothing loads anywhere.
  LooseControl control;
  handler->SetHandlerDelegate(&control);
  EXPECT_TRUE(Popup(handler, b, "https://127.0.0.1/b.html"));
  // Still the one load from before: b.html was refused as a pop-up and not loaded in its place.
  EXPECT_EQ(b->frame->loads.size(), 1u);
  // With a callback that answers true, the target loads here; an empty one never does.
  std::vector<std::u16string> asked;
  control.SetBeforePopupCallback([&](const std::u16string& url) {
    asked.push_back(url);
    return true;
  });
  EXPECT_TRUE(Popup(handler, b, "https://127.0.0.1/c.html"));
  EXPECT_TRUE(Popup(handler, b, ""));
  // The empty address is missing from the list, so the callback is not even asked about it.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"https://127.0.0.1/c.html"}));
  EXPECT_EQ(b->frame->loads.back(), "https://127.0.0.1/c.html");
  handler->SetHandlerDelegate(nullptr);
  // Reported as closed so that the manager's count drops again for the tests that follow.
  handler->OnBeforeClose(b);
  RunLoopUntil([&] { return handler->BrowserListSize() == 0; });
}

TEST(BrowserHandler, NewestBrowserIsCurrentAndTheOneBeforeTakesOverWhenItCloses) {
  CefManager* manager = CefManager::GetInstance();
  int count = manager->GetBrowserCount();
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  CefRefPtr<RecordingBrowser> first = new RecordingBrowser(11), second = new RecordingBrowser(12);
  handler->OnAfterCreated(first);
  handler->OnAfterCreated(second);
  ASSERT_TRUE(RunLoopUntil([&] { return handler->BrowserListSize() == 2; }));
  EXPECT_EQ(handler->GetBrowser().get(), second.get());
  // The older browser was hidden once, when the newer one took its place.
  EXPECT_EQ(first->host->hidden_calls, (std::vector<bool>{true}));
  EXPECT_EQ(manager->GetBrowserCount(), count + 2);

  handler->OnBeforeClose(second);
  ASSERT_TRUE(RunLoopUntil([&] { return handler->BrowserListSize() == 1; }));
  EXPECT_EQ(handler->GetBrowser().get(), first.get());
  // Taking over again shows the older browser, and the next line expects one reload with it.
  EXPECT_EQ(first->host->hidden_calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(first->reloads, 1);
  // A browser the handler never knew changes only the count.
  CefRefPtr<RecordingBrowser> stranger = new RecordingBrowser(13);
  handler->OnBeforeClose(stranger);
  handler->OnBeforeClose(first);
  // Two creations and three closes: count + 2 - 3 = count - 1, the stranger's close being the one
  // without a creation.
  ASSERT_TRUE(RunLoopUntil([&] { return manager->GetBrowserCount() == count - 1; }));
  EXPECT_EQ(handler->GetBrowser().get(), nullptr);
  // Makes up for the stranger, so that the shared count ends where it began.
  manager->AddBrowserCount();
}

// Callbacks queued for a control must not reach it once it is detached, yet the browser count has
// to follow creation and close all the same.
TEST(BrowserHandler, EventsAfterTheControlIsGoneChangeOnlyTheCount) {
  CefManager* manager = CefManager::GetInstance();
  int count = manager->GetBrowserCount();
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  CefRefPtr<RecordingBrowser> b = new RecordingBrowser(21);
  int ends = 0, created = 0;
  {
    // The inner scope ends the control's life before the loop has run, while its two events are
    // still waiting.
    LooseControl control;
    control.SetLoadEndCallback([&](int) { ++ends; });
    control.SetAfterCreatedCallback([&](CefRefPtr<CefBrowser>) { ++created; });
    handler->SetHandlerDelegate(&control);
    handler->OnAfterCreated(b);
    handler->OnLoadEnd(b, b->frame, 200);
    // The control goes with both still queued.
    handler->SetHandlerDelegate(nullptr);
  }
  // A further load end, this time sent when there is no delegate at all.
  handler->OnLoadEnd(b, b->frame, 200);
  ASSERT_TRUE(RunLoopUntil([&] { return manager->GetBrowserCount() == count + 1; }));
  handler->OnBeforeClose(b);
  ASSERT_TRUE(RunLoopUntil([&] { return manager->GetBrowserCount() == count; }));
  // The count may settle before the last queued task has run, so the loop goes on a little before
  // the zeros are checked.
  testsupport::RunLoopFor(50);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(created, 0);
  // Without a control the handler runs no script in the page either.
  EXPECT_TRUE(b->frame->scripts.empty());
}

TEST(BrowserHandler, MessagesReachTheControlsBridgeAndTheFocusFlag) {
  CefRefPtr<BrowserHandler> handler = new BrowserHandler();
  CefRefPtr<RecordingBrowser> b = new RecordingBrowser(31);
  // The argument list is a counted reference to the message's own list, so what fill writes ends
  // up in the message that is returned.
  auto message = [](const char* name, std::function<void(CefRefPtr<CefListValue>)> fill) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(CefString(name));
    fill(m->GetArgumentList());
    return m;
  };
  EXPECT_TRUE(handler->OnProcessMessageReceived(
      b, b->frame, PID_RENDERER, message("FocusedNodeChanged", [](auto a) { a->SetBool(0, true); })));
  // The flag follows argument 0 of the message and is kept by the handler itself, so it works
  // without a delegate.
  EXPECT_TRUE(handler->IsFocusedNodeEditable());
  // Without a delegate the bridge's messages are taken and go nowhere.
  auto call = message("CallRequest", [](auto a) {
    a->SetString(0, CefString("Missing"));
    a->SetString(1, CefString("{}"));
    a->SetInt(2, 4);
  });
  EXPECT_TRUE(handler->OnProcessMessageReceived(b, b->frame, PID_RENDERER, call));
  // Without a delegate the return value depends on the message: CallRequest counts as handled,
  // while ExecuteCppCallback and an unknown name give false.
  EXPECT_FALSE(handler->OnProcessMessageReceived(
      b, b->frame, PID_RENDERER, message("ExecuteCppCallback", [](auto a) { a->SetInt(1, 0); })));
  EXPECT_FALSE(handler->OnProcessMessageReceived(b, b->frame, PID_RENDERER, message("Other", [](auto) {})));
}

}  // namespace
