// What the catalogue browser loads. Its main frame shows the catalogue's
// documents only, and no document or server of another origin decides which
// catalogue document any frame loads: catalogue pages act on their own
// address ("?install", "upgrade.html?autoupdate=1"), so whoever picks that
// address picks what the program does.
//
// The engine is asked twice per navigation: before each request (the first
// one and every redirected one) and when the answer has come and nothing of
// it is shown yet. Before the first request it tells who asked (the program,
// or a page through the request's referrer) and whether the user did, but
// not always for which frame; at the answer it always tells the frame.
// A main-frame navigation to another origin that the user started from a
// catalogue document is handed out: its address goes to the desktop's
// browser.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "platform/cef/cef_handlers.h"

namespace browser {

class CatalogueNavigation {
 public:
  enum class Verdict {
    kGo,
    kRefuse,
    kHandOut,  // refused here; the address goes to the desktop's browser
  };

  // One request of a navigation, before it is sent.
  struct Request {
    std::string url;
    bool main_frame = false;  // known to be the main frame's
    bool is_redirect = false;
    bool user_gesture = false;
    cef_transition_type_t transition = TT_LINK;
    std::string referrer;    // the asking document's address, often its origin only
    std::string fetch_site;  // "Sec-Fetch-Site" of a redirected request, when the engine has it
  };

  Verdict BeforeRequest(const Request& request);
  // The answer to a frame's navigation to `url`, before the frame shows it.
  Verdict BeforeResponse(const std::string& url, bool main_frame);

 private:
  // A navigation that went ahead without its frame being known, and whether
  // the user started it from a catalogue document.
  struct Pending {
    std::string url;
    bool user_from_catalogue = false;
  };
  static constexpr std::size_t kPendingKept = 16;

  void Remember(const std::string& url, bool user_from_catalogue);
  bool TakeUserFromCatalogue(const std::string& url);

  std::mutex lock_;
  std::deque<Pending> pending_;
};

// The request's facts as the engine gives them.
CatalogueNavigation::Request NavigationRequestOf(CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                                 bool user_gesture, bool is_redirect);

}  // namespace browser
