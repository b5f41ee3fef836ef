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

  // Where a message from a page came from: the security origin of the
  // document whose script sent it ("https://host:port", "null" for an opaque
  // origin; empty when no page script was running, and for messages the
  // program builds itself), and whether that document's frame is the main
  // frame. The web process reads the origin from the calling script context,
  // where page script cannot change it. Carried beside the argument list so
  // that the program's message formats stay as they are.
  CefString GetSenderOrigin() const { return sender_origin_; }
  bool IsSenderMainFrame() const { return sender_main_; }
  // The security origin of the sending document's top-level document, in the
  // same form (the sender's own for a main frame's document; empty when no
  // page script was running): a document of any origin can be embedded by a
  // page of another.
  CefString GetSenderTopOrigin() const { return sender_top_origin_; }

  // Layer use: mark sent, record the sender of a received message.
  void Invalidate() { valid_ = false; }
  void SetSender(const CefString& origin, bool main_frame, const CefString& top_origin) {
    sender_origin_ = origin;
    sender_main_ = main_frame;
    sender_top_origin_ = top_origin;
  }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_;
  CefString sender_origin_;
  CefString sender_top_origin_;
  bool sender_main_ = false;
  bool valid_ = true;
  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
