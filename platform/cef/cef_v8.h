// Page script contexts and values (the engine's V8 API), on JavaScriptCore.
#pragma once

#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

class CefBrowser;
class CefFrame;
class CefV8Value;
class CefV8Handler;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 2,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 4,
};

class CefV8Exception : public CefBaseRefCounted {
 public:
  explicit CefV8Exception(CefString message) : message_(std::move(message)) {}
  CefString GetMessage() const { return message_; }

 private:
  CefString message_;
  IMPLEMENT_REFCOUNTING(CefV8Exception);
};

class CefV8Context : public CefBaseRefCounted {
 public:
  // The context of the native call running now (or the innermost entered one).
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext() { return GetCurrentContext(); }
  static bool InContext();

  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Layer addition: the serialized security origin of the context's document
  // ("https://host:port", "null" for an opaque origin, empty for a context
  // without a document), read from the document itself when its window object
  // was made. A frame's URL says where the frame navigated last, which need
  // not be the document shown; page script cannot change this.
  virtual CefString GetSecurityOrigin() = 0;
  // Layer addition: the security origin of the top-level document of the
  // context's page, in the same form, read with the document's own origin: a
  // main frame's document is its own top. A frame cannot choose the documents
  // above it, so a page of one origin can embed another's and drive it.
  virtual CefString GetTopOrigin() = 0;
  // Runs `code`; on an exception `exception` is set and the result is false.
  virtual bool Eval(const CefString& code, const CefString& script_url, int start_line,
                    CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) = 0;
};

class CefV8Handler : public CefBaseRefCounted {
 public:
  // True when handled. The exception text is thrown into the page only for a
  // handled call: "not handled" discards it, as the engine does.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

class CefV8Value : public CefBaseRefCounted {
 public:
  // Values are made in the current (or innermost entered) context.
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int value);
  static CefRefPtr<CefV8Value> CreateUInt(unsigned value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject(void* accessor, void* interceptor);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual int GetIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  // Every UTF-16 unit of the string, NUL and lone surrogates included.
  virtual CefString GetStringValue() = 0;

  virtual bool HasValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) = 0;

  // An exception in the called function is swallowed; the call then gives null.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) = 0;
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
};

class CefDOMNode : public CefBaseRefCounted {
 public:
  virtual bool IsEditable() = 0;
};

// Accepted only inside OnWebKitInitialized. The code is global code whose
// functions declare their natives with `native function NAME();`.
bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler);
