// The process-wide client of the maker's signed API: the client's identity
// (from the product ini), the service settings, and the signed call that
// usage events, feedback, the initial parameters and the version query use.
#pragma once

#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/signedPacket.h"
#include "platform/os/win_types.h"

// The settings of the web services, kept in "Orlenmark.ini" section
// [services] beside the identity; the local catalogue server writes them.
struct ServiceSettings {
  std::string api_base_url;  // scheme, host and port of the signed API
  std::string ca_file;       // Windows path of the trusted certificates; empty: system store
  std::string public_key;    // PEM text of the server's 1024-bit RSA public key
  std::string catalogue_base_url;  // scheme, host and port of the catalogue site and its JSON services
};

// The host path libcurl is given for a CA-file setting (a Windows path in
// the system code page); empty for an empty setting (the system store). A
// setting that names no host file is passed on as it is, so that the
// transfer fails rather than trusting the system store instead.
std::string CaFileHostPath(const std::string& ca_file);

class CServerApi {
 public:
  static CServerApi& Get();

  // Reads and completes "Orlenmark.ini" (identity and service settings);
  // always 1.
  int LoadIdentity();

  // One signed call to the API base URL. With `reply` the packed reply is
  // checked and unpacked into it; without, true means HTTP 200 came back.
  bool SignedGet(std::uint32_t flags, std::string_view path_query, std::string* reply);

  // Sends one usage event on a thread of its own; with `wait`, returns once it
  // has gone out or after 500 ms. `detail` is in the system code page.
  void ReportLog(int type_id, int event_id, std::string_view detail, bool wait);

  // The next feedback submission (texts in the system code page), written by
  // the feedback window before StartFeedbackThread.
  void SetFeedback(int type_id, std::string content, std::string contact);
  // Starts FeedbackThread with a copy of the fields set last; the future is
  // ready when it has posted UM_FEEDBACK_SENT.
  std::shared_future<void> StartFeedbackThread(HWND window);

  // Service settings; a copy, safe from any thread.
  ServiceSettings Services() const;
  void SetServices(ServiceSettings settings);

  // "curdate" of the initial parameters; empty until they arrived.
  std::string ServerDate() const;
  void SetServerDate(std::string date);

  // The program folder (with its trailing '\') and the ini inside it. Set by
  // the program entry (or a test) before LoadIdentity; by default the folder
  // of the program file.
  void SetProgramDir(std::u16string folder);
  std::u16string ProgramDir() const { return program_dir_; }
  std::u16string IniPath() const { return ini_path_; }

  // The fields of the product ini, written once at start-up, then only read.
  int question_category_id = 0;
  int soft_id = 0;
  int version = 0;
  int channel = 0;
  std::u16string version_show_w;  // at most 49 characters
  std::string version_show;       // the same in the system code page, at most 49 bytes
  std::string uuid;               // at most 19 bytes
  std::string open_id;            // sent as "openid"; empty

 private:
  CServerApi();
  void LoadServiceSettings();

  mutable std::mutex lock_;
  ServiceSettings services_;
  std::string server_date_;
  int feedback_type_id_ = 0;
  std::string feedback_content_;
  std::string feedback_contact_;
  std::u16string program_dir_;
  std::u16string ini_path_;
};

// A usage event and a feedback submission, each owned by its thread.
struct UsageEvent {
  int type_id = 0;
  int event_id = 0;
  std::string detail;
};
struct FeedbackSubmission {
  int type_id = 0;
  std::string content;
  std::string contact;
};

// The request paths; every value is URL-encoded so that no text can change
// the request's shape.
std::string ReportLogPath(const CServerApi& api, const UsageEvent& event);
std::string FeedbackPath(const CServerApi& api, const FeedbackSubmission& feedback);

void ReportLogThread(UsageEvent event);
// Posts UM_FEEDBACK_SENT to `window`: wParam 0 when the server accepted the
// submission, 1 when it was not sent or refused.
void FeedbackThread(HWND window, FeedbackSubmission feedback);
// Pings the probe address every 30 s and posts UM_NETWORK_QUALITY to
// `window`; returns -1 when no ICMP handle can be opened.
int NetworkQualityThread(HWND window);
// The initial-parameters request; fills the server date.
void GetInitParamsThread();

// The nonce of one signed call: "%d%d" of the tick count and a random number
// below 100000.
std::string MakeNonce();
