#include "browser/catalogue_navigation.h"

#include <algorithm>

#include "browser/catalogue_origins.h"
#include "platform/cef/cef_browser.h"
#include "platform/log/log.h"

namespace browser {
namespace {

enum class Asker { kProgram, kCatalogue, kOther };

// Who asked for a first request: the program itself (its own loads, reloads
// and history steps), a catalogue document (by the referrer, which a page
// can withhold but never set to another origin), or anyone else, a document
// that withheld its address included.
Asker AskerOfFirstRequest(const CatalogueNavigation::Request& r) {
  int source = r.transition & TT_SOURCE_MASK;
  if (source == TT_EXPLICIT || source == TT_RELOAD || (r.transition & TT_FORWARD_BACK_FLAG)) return Asker::kProgram;
  return IsCatalogueOrigin(r.referrer) ? Asker::kCatalogue : Asker::kOther;
}

// A redirect is decided by the server that answered with it. The engine does
// not name that server, but its fetch metadata say whether every address of
// the chain so far is on the asking document's own origin ("same-origin"),
// or whether the program started the chain ("none").
Asker AskerOfRedirect(const CatalogueNavigation::Request& r) {
  if (r.fetch_site == "none") return Asker::kProgram;
  if (r.fetch_site == "same-origin" && IsCatalogueOrigin(r.url)) return Asker::kCatalogue;
  return Asker::kOther;
}

const char* Named(Asker a) {
  switch (a) {
    case Asker::kProgram: return "the program";
    case Asker::kCatalogue: return "a catalogue page";
    default: return "a page or server of another origin";
  }
}

}  // namespace

CatalogueNavigation::Verdict CatalogueNavigation::BeforeRequest(const Request& r) {
  Asker asker = r.is_redirect ? AskerOfRedirect(r) : AskerOfFirstRequest(r);
  // The user's own step from a catalogue document; for a redirect, the
  // document that started the chain (the referrer stays with it).
  bool user_from_catalogue = r.user_gesture && IsCatalogueOrigin(r.referrer);
  if (IsCatalogueOrigin(r.url)) {
    if (asker != Asker::kOther) return Verdict::kGo;
    logkit::Warn("navigation: {} refused: {} asked for it", r.url, Named(asker));
    return Verdict::kRefuse;
  }
  if (r.main_frame) {
    if (user_from_catalogue) {
      logkit::Info("navigation: {} is not the catalogue's; handed to the desktop's browser", r.url);
      return Verdict::kHandOut;
    }
    logkit::Warn("navigation: {} refused in the main frame: not the catalogue's ({} asked for it)", r.url,
                 Named(asker));
    return Verdict::kRefuse;
  }
  // Perhaps a sub-frame's, which may show any page: the answer tells.
  Remember(r.url, user_from_catalogue);
  return Verdict::kGo;
}

CatalogueNavigation::Verdict CatalogueNavigation::BeforeResponse(const std::string& url, bool main_frame) {
  bool user_from_catalogue = TakeUserFromCatalogue(url);
  if (!main_frame || IsCatalogueOrigin(url)) return Verdict::kGo;
  if (user_from_catalogue) {
    logkit::Info("navigation: {} is not the catalogue's; handed to the desktop's browser", url);
    return Verdict::kHandOut;
  }
  logkit::Warn("navigation: {} refused in the main frame: not the catalogue's", url);
  return Verdict::kRefuse;
}

void CatalogueNavigation::Remember(const std::string& url, bool user_from_catalogue) {
  std::lock_guard<std::mutex> hold(lock_);
  pending_.push_back({url, user_from_catalogue});
  if (pending_.size() > kPendingKept) pending_.pop_front();
}

bool CatalogueNavigation::TakeUserFromCatalogue(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  // The latest navigation to that address is the one answered.
  auto it = std::find_if(pending_.rbegin(), pending_.rend(), [&](const Pending& p) { return p.url == url; });
  if (it == pending_.rend()) return false;
  bool user = it->user_from_catalogue;
  pending_.erase(std::next(it).base());
  return user;
}

CatalogueNavigation::Request NavigationRequestOf(CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                                 bool user_gesture, bool is_redirect) {
  CatalogueNavigation::Request r;
  r.url = request->GetURL().ToString();
  r.main_frame = frame && frame->IsMain();
  r.is_redirect = is_redirect;
  r.user_gesture = user_gesture;
  r.transition = request->GetTransitionType();
  r.referrer = request->GetReferrerURL().ToString();
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  for (const auto& [name, value] : headers) {
    std::string n = name.ToString();
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    if (n == "sec-fetch-site") r.fetch_site = value.ToString();
  }
  return r;
}

}  // namespace browser
