// What the search and hot-word tests share: the kit started on the program's
// own skin (from the source folder), a window that records the messages the
// pop-ups and workers send to the main window, and the local catalogue
// server with the program's services pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef/common/window_messages.h"
#include "cef/discovery/search_reply.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window_impl_base.h"
#include "tests/support/own_program_folder.h"
#include "tests/support/ui_thread.h"

namespace discoverytest {

// The icon cache lives in the program folder: one of this process's own.
inline testing::Environment* const kOwnProgramFolder =
    testing::AddGlobalTestEnvironment(new testsupport::OwnProgramFolder);

inline void StartKit() {
  ui::DpiManager::GetInstance()->SetScale(100);
  ui::GlobalManager::SetDiskResourceFolder(OM_SOURCE_DIR);
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
}

inline void StopKit() { ui::GlobalManager::Shutdown(); }

inline bool Pump(const std::function<bool()>& done, int64_t timeout_ms = 30000) {
  return nbase::ThreadManager::CurrentThread()->message_loop()->RunUntil(done, timeout_ms);
}
inline void PumpFor(int64_t ms) {
  Pump([] { return false; }, ms);
}
// Serves the loop until a task posted now has run, and `also` holds: all that
// was posted to this thread's windows before has then been handled.
inline bool PumpPastWhatIsPosted(const std::function<bool()>& also = [] { return true; }) {
  auto turned = std::make_shared<bool>(false);
  nbase::ThreadManager::CurrentThread()->message_loop()->PostTask([turned] { *turned = true; });
  return Pump([&] { return *turned && also(); });
}

// One message the main window would have received; texts are copied (and
// heap texts freed) as the main window does.
struct Received {
  UINT message = 0;
  std::u16string text;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};

// Stands in for the main window: it only records what reaches it.
class MessageSink : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"searchlist.xml"; }
  std::u16string GetWindowClassName() const override { return u"DiscoveryTestSink"; }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case UM_SET_SEARCH_TEXT: {
        auto* text = reinterpret_cast<std::u16string*>(wParam);
        received.push_back({msg, text ? *text : u"", wParam, lParam});
        if (lParam == 1) delete text;  // the loader's copy is the receiver's
        return 1;
      }
      case UM_SEARCH_REPLY: {
        // The worker's reading of the reply; its keyword is recorded.
        auto* reply = reinterpret_cast<discovery::SearchReply*>(wParam);
        received.push_back({msg, reply ? reply->keyword : u"", 0, lParam});
        if (reply) replies.push_back(*reply);
        delete reply;
        return 1;
      }
      case UM_OPEN_SOFT_PAGE:
      case UM_SEARCH_KEYWORD:
      case UM_ICON_READY:
        received.push_back({msg, u"", wParam, lParam});
        return 1;
      default:
        return ui::WindowImplBase::HandleMessage(msg, wParam, lParam);
    }
  }

  std::vector<Received> Of(UINT message) const {
    std::vector<Received> out;
    for (const Received& r : received)
      if (r.message == message) out.push_back(r);
    return out;
  }

  std::vector<Received> received;
  std::vector<discovery::SearchReply> replies;
};

inline MessageSink* NewSink() {
  auto* sink = new MessageSink();
  EXPECT_TRUE(sink->Create(nullptr, u"sink", WS_POPUP, 0));
  return sink;
}

}  // namespace discoverytest
