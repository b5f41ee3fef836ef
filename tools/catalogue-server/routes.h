// Route registration of the catalogue server. Each group of routes lives in a
// file of its own (routes_*.cpp) with one Register function, called from
// RegisterAllRoutes in main.cpp; a new service adds a file and a line there.
#pragma once

namespace httplib {
class Server;
}
struct ServerContext;

// The signed client API: /client/getinitparams, /client/queryversion,
// /lbrclient/reportlog, /lbrclient/feedback.
void RegisterSignedApiRoutes(httplib::Server& server, ServerContext& context);
// Registered only when the server is started with --test-routes:
// endpoints for tests of the HTTP client: /_test/status/<code>,
// /_test/redirect/<hops>, /_test/echo (POST).
void RegisterTestSupportRoutes(httplib::Server& server, ServerContext& context);
// Downloads for tests of the download tasks: /_test/file, /_test/drip (slow),
// /_test/drop (a dropped connection), /_test/sized-redirect.
void RegisterDownloadTestRoutes(httplib::Server& server, ServerContext& context);
// The catalogue's JSON services on the demo catalogue, one file each:
// /vantleDown/GetSoftInfo.jhtml, /vantleDown/GetSoftSearchItems.jhtml and
// /vantleDown/reportTarnSoftError.jhtml.
void RegisterSoftInfoRoutes(httplib::Server& server, ServerContext& context);
void RegisterSoftSearchRoutes(httplib::Server& server, ServerContext& context);
void RegisterSoftErrorReportRoutes(httplib::Server& server, ServerContext& context);
// The feedback window's common questions: /harnwick/QuestionCatList.jhtml and
// /harnwick/getQuestionWithCat.jhtml.
void RegisterQuestionRoutes(httplib::Server& server, ServerContext& context);
// Records every GET of a catalogue page (path, query, cookies) before it is served.
void RegisterPageVisitRoutes(httplib::Server& server, ServerContext& context);
// The search box's pages: /quellora/hotword2023.json, /quellora/search.jhtml.
void RegisterDiscoveryRoutes(httplib::Server& server, ServerContext& context);
// The demo catalogue's static files, served from the demo folder at "/"
// (registered last: explicit routes win).
void RegisterStaticRoutes(httplib::Server& server, ServerContext& context);
