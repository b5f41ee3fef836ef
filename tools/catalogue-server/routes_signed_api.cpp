/*
 * Serves the client's signed addresses: each request comes packed in the query parameter "v_", is
 * opened with the server's private key, goes to the handler of its address and is answered with a
 * packet under the request's own flags and nonce. ServeSigned holds that path, so a handler only
 * builds JSON or sets a refusal. Handlers that keep a request append it to the context's recorder,
 * which must be set before requests arrive. The padded test reply opens its request the same way
 * but lays out its packet by hand, so it must stay in step with EncodeSignedReply.
 */
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "foundation/base64.h"
#include "foundation/jsoncppRead.h"
#include "foundation/signedPacket.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/signed_codec.h"
#include "tools/catalogue-server/utc_time.h"

namespace {

// The answer is plain JSON, not a packet: a request that did not open has no flags or nonce to
// pack a reply with.
void Refuse(httplib::Response& response, int status, const std::string& why) {
  Json::Value reply;
  reply["status"] = "FAILED";
  reply["msg"] = why;
  response.status = status;
  response.set_content(WriteJsoncppCompact(reply), "application/json");
}

// The program sends its texts in the system code page.
std::string FromAnsi(const std::string& text) { return os::Utf16ToUtf8(os::AnsiToUtf16(text)); }

// The fields are still the client's own bytes after URL decoding, so names and values both pass
// through FromAnsi before they enter the JSON.
Json::Value RecordOf(const std::string& service, const SignedRequest& request) {
  Json::Value record;
  record["service"] = service;
  record["received"] = RecordTime();
  record["flags"] = request.flags;
  Json::Value fields(Json::objectValue);
  for (const auto& [key, value] : request.fields) fields[FromAnsi(key)] = FromAnsi(value);
  record["fields"] = fields;
  return record;
}

// A handler gets the opened request and answers with a JSON object (packed
// with the request's flags) or refuses it by returning a reason.
using SignedHandler = std::function<Json::Value(const SignedRequest&, std::string& refusal)>;

// The route keeps a reference to the context, which must outlive it, and its own copies of the
// path and the handler.
void ServeSigned(httplib::Server& server, ServerContext& context, const std::string& path, SignedHandler handler) {
  server.Get(path, [&context, path, handler](const httplib::Request& http, httplib::Response& response) {
    SignedRequest request;
    std::string error;
    if (!http.has_param("v_") ||
        !DecodeSignedRequest(http.get_param_value("v_"), context.keys.api_private_pem, request, error)) {
      // DecodeSignedRequest sets a text on each failure, so an empty one means that "v_" was
      // absent and nothing was decoded.
      if (error.empty()) error = "no packed parameter";
      logkit::Warn("catalogue-server: {} refused: {}", path, error);
      Refuse(response, 400, error);
      return;
    }
    // Once a refusal is set the handler's JSON is dropped, so a handler may return an empty value
    // with it.
    std::string refusal;
    Json::Value reply = handler(request, refusal);
    if (!refusal.empty()) {
      // The unpacked failed form, which the program hands to its caller.
      Refuse(response, 200, refusal);
      return;
    }
    std::string packed;
    if (!EncodeSignedReply(request.flags, WriteJsoncppCompact(reply), request.nonce, context.keys.api_private_pem,
                           packed)) {
      Refuse(response, 500, "cannot pack the reply");
      return;
    }
    response.set_content(packed, "text/plain");
  });
}

Json::Value Success() {
  Json::Value reply;
  reply["status"] = "SUCCESS";
  return reply;
}

// /_test/signed/padded?bytes=N, asked with flags that carry no checksum: a
// valid signed reply {"status":"SUCCESS","padding":"pp…"} of N letters,
// packed and sent piece by piece, so that a reply of hundreds of megabytes
// costs the server only what the client reads.
void ServePaddedSignedReply(httplib::Server& server, ServerContext& context) {
  server.Get("/_test/signed/padded", [&context](const httplib::Request& http, httplib::Response& response) {
    SignedRequest request;
    std::string error;
    if (!http.has_param("v_") ||
        !DecodeSignedRequest(http.get_param_value("v_"), context.keys.api_private_pem, request, error)) {
      Refuse(response, 400, error.empty() ? "no packed parameter" : error);
      return;
    }
    // A checksum covers the whole body, which is never held whole here, so these flags are refused
    // before anything is sent.
    if (request.flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
      Refuse(response, 400, "a streamed reply carries no checksum");
      return;
    }
    // The packet as bytes by position, with the padding kept only as a count. With a padding of 5,
    // the five positions after the head give 'p' and the sixth gives tail[0].
    struct Packet {
      std::string header, head, tail;
      std::size_t padding = 0;
      bool scramble = false;
      std::size_t at = 0;  // bytes of the packet sent
      std::size_t size() const { return header.size() + head.size() + padding + tail.size(); }
      char At(std::size_t i) const {
        if (i < header.size()) return header[i];
        i -= header.size();
        if (i < head.size()) return head[i];
        i -= head.size();
        return i < padding ? 'p' : tail[i - padding];
      }
    };
    // Shared, because the provider runs again and again after this handler has returned and must
    // find the position it reached.
    auto packet = std::make_shared<Packet>();
    packet->header = BuildSignedPacket(request.flags, "", "");
    packet->head = R"({"status":"SUCCESS","padding":")";
    packet->tail = "\"}" + NonceObject(request.nonce);
    // Read from the opened request's fields; a missing or non-numeric value gives 0, and so an
    // empty padding.
    packet->padding = static_cast<std::size_t>(std::strtoull(request.fields["bytes"].c_str(), nullptr, 10));
    packet->scramble = request.flags & kApiSignScramble;
    response.set_chunked_content_provider("text/plain", [packet](std::size_t, httplib::DataSink& sink) {
      // Each piece is encoded by itself, so all but the last must be a multiple of 3 bytes, or '='
      // would appear in the middle of the text. A full piece of 196608 bytes becomes 262144
      // characters.
      constexpr std::size_t kPiece = 3 * 65536;  // whole Base64 groups
      std::size_t end = std::min(packet->size(), packet->at + kPiece);
      std::string bytes;
      bytes.reserve(end - packet->at);
      for (std::size_t i = packet->at; i < end; ++i) bytes += packet->At(i);
      if (packet->scramble) {
        // The header stays plain; only the text is scrambled.
        std::size_t plain = packet->at < packet->header.size() ? packet->header.size() - packet->at : 0;
        // Scrambling by pieces equals scrambling the whole text only as long as ScrambleBytes
        // treats a byte alike wherever it stands.
        std::string text = bytes.substr(std::min(plain, bytes.size()));
        ScrambleBytes(text);
        bytes = bytes.substr(0, std::min(plain, bytes.size())) + text;
      }
      packet->at = end;
      std::string encoded = Base64EncodeText(bytes);
      if (!sink.write(encoded.data(), encoded.size())) return false;
      if (packet->at == packet->size()) sink.done();
      return true;
    });
  });
}

}  // namespace

void RegisterSignedApiRoutes(httplib::Server& server, ServerContext& context) {
  if (context.options.test_routes) ServePaddedSignedReply(server, context);
  ServeSigned(server, context, "/client/getinitparams", [](const SignedRequest&, std::string&) {
    Json::Value reply = Success();
    reply["initparams"]["curdate"] = UtcNow("%Y-%m-%d %H:%M:%S");
    return reply;
  });
  ServeSigned(server, context, "/client/queryversion", [&context](const SignedRequest&, std::string&) {
    Json::Value reply = Success();
    int offered = context.options.offered_version;
    reply["version"] = offered;
    // Set as an array at once, so that with no version on offer the reply holds an empty list and
    // not null.
    reply["files"] = Json::Value(Json::arrayValue);
    if (offered > 0) {
      Json::Value file;
      file["name"] = "Fennick-update.bin";
      reply["files"].append(file);
    }
    return reply;
  });
  ServeSigned(server, context, "/lbrclient/reportlog", [&context](const SignedRequest& request, std::string&) {
    context.recorder->Append(RecordOf("reportlog", request));
    return Success();
  });
  ServeSigned(server, context, "/lbrclient/feedback", [&context](const SignedRequest& request, std::string& refusal) {
    // Checked before recording, so an empty feedback leaves no record.
    auto content = request.fields.find("content");
    if (content == request.fields.end() || content->second.empty()) {
      refusal = "empty feedback";
      return Json::Value();
    }
    context.recorder->Append(RecordOf("feedback", request));
    return Success();
  });
}
