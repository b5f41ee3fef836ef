#include "platform/cef/cef_process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  CefRefPtr<CefProcessMessage> m = new CefProcessMessage();
  m->name_ = name;
  m->args_ = CefListValue::Create();
  return m;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> m = Create(name_);
  m->args_ = args_->Copy();
  m->sender_origin_ = sender_origin_;
  m->sender_main_ = sender_main_;
  m->sender_top_origin_ = sender_top_origin_;
  return m;
}
