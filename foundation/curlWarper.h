// The HTTP client of the program (everything but the signed API): one object
// describes one request; Perform runs it on the calling thread.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/transferRules.h"

// The receiver of a download's bytes and progress.
class IZuDownloadFile {
 public:
  virtual ~IZuDownloadFile() = default;
  virtual bool Open() = 0;
  virtual void Seek(long long position) = 0;
  // A negative result aborts the transfer.
  virtual int Write(const void* data, std::size_t length) = 0;
  virtual void Close() = 0;
  // `reserved` is always 0; `fraction` runs from 0 to 1. A non-zero result
  // aborts the transfer.
  virtual int OnProgress(int reserved, double fraction) = 0;
};

// The supplier of an upload's bytes: fills up to `size` bytes and returns how
// many it supplied (0 ends the body).
class IZuUploadSource {
 public:
  virtual ~IZuUploadSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

enum CurlRequestKind {
  kCurlNone = 0,
  kCurlGetToMemory = 1,
  kCurlPostToMemory = 2,
  kCurlGetToSink = 3,
  kCurlUploadFromSource = 4,
  kCurlHead = 5,
};

class CCurlWarper {
 public:
  CCurlWarper();
  ~CCurlWarper();
  CCurlWarper(const CCurlWarper&) = delete;
  CCurlWarper& operator=(const CCurlWarper&) = delete;

  // 0 on success (transfer done and HTTP 200), the libcurl error code when the
  // transfer failed (CURLE_BAD_FUNCTION_ARGUMENT when no valid kind is set),
  // else the HTTP status.
  int Perform();

  // Seconds (libcurl's CURLOPT_CONNECTTIMEOUT and CURLOPT_TIMEOUT); they
  // can only tighten the bounds of the transfer kind (transferRules.h), which
  // also cut stalled and trickling transfers and bound the reply.
  long m_connectTimeout = 3000;
  long m_totalTimeout = 10000;
  CurlRequestKind m_kind = kCurlNone;
  TransferKind m_transferKind = TransferKind::kService;
  // https only, for the request and every redirect, unless the address is
  // plain http by its nature (then http and https).
  bool m_plainHttpAllowed = false;
  curl_slist* m_headers = nullptr;  // "User-Agent: Mozilla/4.0", "Accept: */*"; append more
  std::string m_url;
  std::string m_body;
  // Windows path of the trusted certificates; by default the CA-file service
  // setting; empty: libcurl's default store. No switch turns the checks off.
  std::string m_caFile;
  std::string m_response;  // body of a memory request after success
  IZuDownloadFile* m_sink = nullptr;
  IZuUploadSource* m_uploadSource = nullptr;

  static std::size_t OnWriteToMemory(char* data, std::size_t size, std::size_t count, void* chunks);
  static std::size_t OnWriteToSink(char* data, std::size_t size, std::size_t count, void* sink);
  static int OnProgress(void* sink, curl_off_t total, curl_off_t now, curl_off_t upload_total,
                        curl_off_t upload_now);
  static std::size_t OnReadFromSource(char* buffer, std::size_t size, std::size_t count, void* source);

 private:
  void ReportHttpFailure(CURL* curl, long status);
};
