// Messages between the program's process and the web processes.
#pragma once

#include "platform/cef/cef_values.h"

enum cef_process_id_t { PID_BROWSER = 0, PID_RENDERER = 1 };
using CefProcessId = cef_process_id_t;

class CefProcessMessage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  // False once the message has been sent: a second send does nothing.
  bool IsValid() const { return valid_; }
  bool IsReadOnly() const { return args_->IsReadOnly(); }
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return args_; }

  // Where a message from a page came from: the document URL of the frame
  // whose script sent it, and whether that frame is the main frame. Empty for
  // messages the program builds itself. Carried beside the argument list so
  // that the program's message formats stay as they are.
  CefString GetSenderURL() const { return sender_url_; }
  bool IsSenderMainFrame() const { return sender_main_; }

  // Layer use: mark sent, record the sender of a received message.
  void Invalidate() { valid_ = false; }
  void SetSender(const CefString& url, bool main_frame) {
    sender_url_ = url;
    sender_main_ = main_frame;
  }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_;
  CefString sender_url_;
  bool sender_main_ = false;
  bool valid_ = true;
  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
