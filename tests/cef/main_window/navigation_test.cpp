// The catalogue browser keeps to the catalogue: no page or server of another
// origin can make it show their documents or pick the catalogue page it
// loads (catalogue pages act on their own address: "?install" installs), and
// the user's steps to other sites go to the desktop's browser. The catalogue
// is the local catalogue server with the demo site; the other origin is a
// site of the test's own on localhost.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>

#include "cef/main_window/js_string.h"
#include "tests/cef/main_window/main_window_fixture.h"
#include "tests/cef/main_window/stand_in_opener.h"
#include "tests/support/https_server.h"
#include "tests/support/stderr_capture.h"

using testsupport::MainWindow;
using testsupport::MainWorld;
using testsupport::RunLoopUntil;
using testsupport::RunMainWindowTest;

namespace {

// The pages of foreign/ on localhost, on a port of their own, under the
// catalogue server's certificate (with the test server's own routes, such as
// "/redirect?to="); "/quiet/..." serves the same pages with their referrer
// withheld.
class ForeignSite {
 public:
  ForeignSite() {
    std::string data = MainWorld().server->data_dir();
    std::filesystem::copy_file(data + "/server.pem", certs_ / "server.pem");
    std::filesystem::copy_file(data + "/server-key.pem", certs_ / "server.key");
    std::string pages = OM_SOURCE_DIR "/tests/cef/main_window/foreign";
    server_ = std::make_unique<testsupport::HttpsServer>(pages, certs_.path(), [pages](httplib::SSLServer& s) {
      s.set_mount_point("/quiet", pages);
      s.set_file_request_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/quiet/", 0) == 0) res.set_header("Referrer-Policy", "no-referrer");
      });
    });
  }
  std::string Url(const std::string& path) const { return server_->Url("localhost", path); }

 private:
  testsupport::TempDir certs_;
  std::unique_ptr<testsupport::HttpsServer> server_;
};

std::string Catalogue(const std::string& path) { return MainWorld().Base() + path; }
std::string Param(const std::string& url) { return httplib::detail::encode_query_param(url); }
std::string JsText(const std::string& text) {
  return "'" + os::Utf16ToUtf8(EscapeForJsString(os::Utf8ToUtf16(text))) + "'";
}

// Script for the catalogue page: a frame of `url` over the whole page (an
// advertisement's slot), or a navigation of the page itself.
std::string AddFrame(const std::string& url) {
  return "window.frameLoaded = false; var f = document.createElement('iframe');"
         " f.onload = function() { window.frameLoaded = true; }; f.src = " + JsText(url) +
         "; f.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;border:0;z-index:2147483647';"
         " document.body.appendChild(f); 'ok'";
}
std::string AddLink(const std::string& url) {
  return "var a = document.createElement('a'); a.id = 'road'; a.href = " + JsText(url) +
         "; a.textContent = 'go'; a.style.cssText = "
         "'position:fixed;left:0;top:0;width:100%;height:100%;z-index:2147483647;background:#fff';"
         " document.body.appendChild(a); 'ok'";
}
// The page's own navigation, not the user's. Script the test runs in the
// page counts as the user's, so a child document of the page's (its origin,
// and the page as its referrer) starts it when it loads.
std::string PageGoesTo(const std::string& url) {
  return "var f = document.createElement('iframe'); f.srcdoc = '<script>top.location.href = ' + JSON.stringify(" +
         JsText(url) + ") + ';<\\/script>'; document.body.appendChild(f); 'ok'";
}

bool Logged(const testsupport::StderrCapture& log, const std::string& text) {
  return RunLoopUntil([&] { return log.Text().find(text) != std::string::npos; });
}

// A real click of the X server's pointer at the middle of the page (the
// injected link or frame covers it), until `landed`: the display is shared
// with other tests' windows, which may lie over this one for a moment.
bool ClickPage(const MainWindow& window, const std::function<bool()>& landed) {
  GtkWidget* view = GTK_WIDGET(window.View());
  GtkWidget* top = gtk_widget_get_toplevel(view);
  for (int attempt = 0; attempt < 5; ++attempt) {
    gtk_window_present(GTK_WINDOW(top));
    RunLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(top)); }, 5000);
    GtkAllocation size;
    gtk_widget_get_allocation(view, &size);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(view, top, size.width / 2, size.height / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    // The X server takes the move and the click in order; "--sync" would
    // wait long for a move to where the pointer already is.
    std::string command = "xdotool mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " click 1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (RunLoopUntil(landed, 15000)) return true;
  }
  return false;
}

// Whether a page that acts on its address was visited since the visit
// `from` (the server serves every test of the process, and other tests visit
// those pages on purpose).
bool Installed(const std::vector<testsupport::PageVisit>& visits, size_t from) {
  for (size_t i = from; i < visits.size(); ++i) {
    const testsupport::PageVisit& v = visits[i];
    bool install = v.path == "/quellora/1004.html" && v.query.find("install") != std::string::npos;
    bool every_update = v.path == "/quellora/upgrade.html" && v.query.find("autoupdate") != std::string::npos;
    if (install || every_update) return true;
  }
  return false;
}

// The downloads the program reported to the catalogue server: a catalogue
// page that installs starts a download, and every download start is reported
// with its "downStatus".
std::vector<std::string> DownloadsReported() {
  std::vector<std::string> reports;
  for (const std::string& line : MainWorld().server->RecordLines()) {
    Json::Value record, detail;
    if (!ReadJsoncpp(line, record) || record["service"].asString() != "reportlog") continue;
    if (record["fields"]["etid"].asString() != "7") continue;
    if (ReadJsoncpp(record["fields"]["detail"].asString(), detail) && detail.isMember("downStatus"))
      reports.push_back(record["fields"]["detail"].asString());
  }
  return reports;
}

// The main window at the catalogue's home page, beside the other site.
struct Roads {
  ForeignSite foreign;
  MainWindow window{u""};
  std::u16string home = MainWorld().Page("/quellora/");
  // A program's page that installs it at once.
  std::string install = Catalogue("/quellora/1004.html?install");
};

}  // namespace

TEST(CatalogueNavigation, NoPageOrServerOfAnotherOriginPicksWhatTheCatalogueBrowserLoads) {
  RunMainWindowTest([&] {
    Roads w;
    auto& [foreign, window, home, install] = w;
    ASSERT_TRUE(window.WaitForPage(home));
    const size_t visits_before = testsupport::PageVisits().size();
    const std::vector<std::string> downloads_before = DownloadsReported();
    std::string every_update = Catalogue("/quellora/upgrade.html?autoupdate=1");
    std::string foreign_page = foreign.Url("/steer_self.html?to=" + Param(install));
    struct Road {
      const char* what;
      std::string script;  // run in the catalogue page
      std::string refused;
    } roads[] = {
        {"a frame of another origin points the page's top at a program's page",
         AddFrame(foreign.Url("/steer_top.html?to=" + Param(install))), install},
        {"the same at the update page that runs every update",
         AddFrame(foreign.Url("/steer_top.html?to=" + Param(every_update))), every_update},
        {"the same from a frame that withholds its address",
         AddFrame(foreign.Url("/quiet/steer_top.html?to=" + Param(install))), install},
        {"a frame of another origin points a catalogue frame of its own at a program's page",
         AddFrame(foreign.Url("/embed.html?to=" + Param(install))), install},
        {"the page goes to a page of another origin that would send it on", PageGoesTo(foreign_page), foreign_page},
        {"the page goes to an address of another origin that redirects to a program's page",
         PageGoesTo(foreign.Url("/redirect?to=" + Param(install))), install},
    };
    for (const Road& road : roads) {
      testsupport::StderrCapture log;
      ASSERT_EQ(window.Evaluate(road.script), "ok") << road.what;
      EXPECT_TRUE(Logged(log, "navigation: " + road.refused + " refused")) << road.what << "\n" << log.Text();
      EXPECT_EQ(window.Url(), home) << road.what;
      window.Evaluate("document.querySelectorAll('iframe').forEach(function(f) { f.remove(); }); 'ok'");
    }
    EXPECT_FALSE(Installed(testsupport::PageVisits(), visits_before)) << "a page that acts on its address was loaded";
    EXPECT_EQ(DownloadsReported(), downloads_before);
  });
}

TEST(CatalogueNavigation, TheUsersStepToAnotherSiteGoesToTheDesktopsBrowserAndAForeignFramesGoesNowhere) {
  testsupport::StandInOpener opener;
  RunMainWindowTest([&] {
    Roads w;
    auto& [foreign, window, home, install] = w;
    ASSERT_TRUE(window.WaitForPage(home));
    const size_t visits_before = testsupport::PageVisits().size();
    const std::vector<std::string> downloads_before = DownloadsReported();
    std::string away = foreign.Url("/steer_self.html?to=" + Param(install));
    {
      // Not the user's step: dropped.
      testsupport::StderrCapture log;
      ASSERT_EQ(window.Evaluate(PageGoesTo(away)), "ok");
      ASSERT_TRUE(Logged(log, "navigation: " + away + " refused")) << log.Text();
      ASSERT_EQ(window.Evaluate("document.querySelector('iframe').remove(); 'ok'"), "ok");
    }
    {
      // A click in a frame of another origin decides nothing, even the user's.
      ASSERT_EQ(window.Evaluate(AddFrame(foreign.Url("/click_top.html?to=" + Param(away)))), "ok");
      ASSERT_TRUE(RunLoopUntil([&] { return window.Evaluate("String(window.frameLoaded)") == "true"; }));
      testsupport::StderrCapture log;
      EXPECT_TRUE(ClickPage(window, [&] { return log.Text().find("navigation: " + away + " refused") != std::string::npos; }));
      ASSERT_EQ(window.Evaluate("document.querySelector('iframe').remove(); 'ok'"), "ok");
    }
    // The user's click on a link of the catalogue page to another site, and
    // on one to a catalogue address that redirects there.
    for (const std::string& link : {away, Catalogue("/_test/redirect/1?to=" + Param(away))}) {
      size_t before = opener.Opened().size();
      ASSERT_EQ(window.Evaluate(AddLink(link)), "ok");
      EXPECT_TRUE(ClickPage(window, [&] { return opener.Opened().size() > before; })) << link;
      EXPECT_EQ(opener.Opened().back(), away);
      EXPECT_EQ(window.Url(), home);
      ASSERT_EQ(window.Evaluate("document.getElementById('road').remove(); 'ok'"), "ok");
    }
    EXPECT_EQ(opener.Opened().size(), 2u);
    EXPECT_FALSE(Installed(testsupport::PageVisits(), visits_before));
    EXPECT_EQ(DownloadsReported(), downloads_before);
  });
}

TEST(CatalogueNavigation, CatalogueLinksRedirectsAndTabsStillWork) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    std::string program = Catalogue("/quellora/1005.html");
    ASSERT_EQ(window.Evaluate(AddLink(program)), "ok");
    EXPECT_TRUE(ClickPage(window, [&] { return window.Url() == os::Utf8ToUtf16(program); }));
    ASSERT_TRUE(window.WaitForPage(os::Utf8ToUtf16(program)));

    // Within the catalogue a server may redirect, hop after hop.
    std::string other = Catalogue("/quellora/1006.html");
    ASSERT_EQ(window.Evaluate("location.href = " + JsText(Catalogue("/_test/redirect/2?to=" + Param(other))) + "; 'ok'"),
              "ok");
    ASSERT_TRUE(window.WaitForPage(os::Utf8ToUtf16(other)));

    window.Click(u"opt_game");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quelloragame/")));
    EXPECT_TRUE(window.IsSelected(u"opt_game"));
  });
}
