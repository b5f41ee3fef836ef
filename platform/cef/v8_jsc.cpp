// The engine's V8 API on JavaScriptCore's GLib API. Everything here runs on
// the process's main thread, where JSC objects live.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/cef/layer_log.h"
#include "platform/cef/v8_contexts.h"
#include "platform/log/log.h"
#include "platform/os/text.h"

namespace cef_layer {
namespace {

// Wraps JavaScriptCore contexts and values in reference-counted engine objects, carries calls
// between page code and native handlers in both directions, and installs registered extensions
// into a context. A value holds a strong reference to its context, while the context keeps plain
// pointers to its live values so that releasing it can empty them. New values are made in the
// current context, which is the last one entered or, failing that, the recorded one JSC is calling
// from. The record map, the entered stack and the extension list are shared by the whole process
// and have no locks. Extensions must be registered while registration is open, and they reach only
// contexts that InstallExtensions is later called for.
class ContextImpl;

// The text of a JSON string literal ("..." with JSON's escapes), unit for
// unit: escaped NULs and lone surrogates stay as they are.
std::u16string JsonStringToUtf16(const std::string& json) {
  std::u16string out;
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return out;
  // The end index is that of the closing quote, so neither quote reaches the output.
  std::size_t i = 1, end = json.size() - 1;
  auto flush_plain = [&](std::size_t from, std::size_t to) {
    if (to > from) out += CefString(std::string_view(json).substr(from, to - from)).ToString16();
  };
  std::size_t plain = i;
  while (i < end) {
    if (json[i] != '\\') {
      ++i;
      continue;
    }
    flush_plain(plain, i);
    // A backslash right before the closing quote yields a NUL here instead of reading the quote as
    // its escape. The index then passes the end, and the last flush adds nothing because its range
    // is empty.
    char e = i + 1 < end ? json[i + 1] : '\0';
    i += 2;
    switch (e) {
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        char16_t unit = 0;
        for (int k = 0; k < 4 && i < end; ++k, ++i) {
          char c = json[i];
          // A negative digit value is clamped to zero, so a bad character counts as the digit 0.
          unit = static_cast<char16_t>(unit * 16 + std::max(0, os::HexDigitValue(c)));
        }
        out += unit;
        break;
      }
      default: out += static_cast<char16_t>(e); break;  // " \ /
    }
    plain = i;
  }
  flush_plain(plain, end);
  return out;
}

class ValueImpl : public CefV8Value {
 public:
  ValueImpl(CefRefPtr<ContextImpl> context, JSCValue* value);  // takes a new reference
  ~ValueImpl() override;

  JSCValue* jsc() const { return value_; }
  // Called by the owning context on release. The object itself lives on for whoever holds it, but
  // its kind tests then answer false and its getters give zero, false or an empty string.
  void Drop() { g_clear_object(&value_); }

  bool IsValid() override;
  bool IsUndefined() override { return value_ && jsc_value_is_undefined(value_); }
  bool IsNull() override { return value_ && jsc_value_is_null(value_); }
  bool IsBool() override { return value_ && jsc_value_is_boolean(value_); }
  // JavaScript has one number type, so this tests the value: 3.0 is an int, while 1.5, NaN and
  // 2147483648 are not. IsDouble is true for all numbers, ints included, so callers that care must
  // ask IsInt first.
  bool IsInt() override {
    if (!value_ || !jsc_value_is_number(value_)) return false;
    double d = jsc_value_to_double(value_);
    return std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0;
  }
  bool IsDouble() override { return value_ && jsc_value_is_number(value_); }
  bool IsString() override { return value_ && jsc_value_is_string(value_); }
  bool IsObject() override { return value_ && jsc_value_is_object(value_); }
  bool IsArray() override { return value_ && jsc_value_is_array(value_); }
  bool IsFunction() override { return value_ && jsc_value_is_function(value_); }
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = static_cast<ValueImpl*>(that.get());
    return other && value_ && other->value_ == value_;
  }
  bool GetBoolValue() override { return value_ && jsc_value_to_boolean(value_); }
  // Converts by JavaScript's rules without checking the kind, so a number outside the 32-bit range
  // wraps: 4294967295 reads as -1.
  int GetIntValue() override { return value_ ? jsc_value_to_int32(value_) : 0; }
  double GetDoubleValue() override { return value_ ? jsc_value_to_double(value_) : 0.0; }
  // JSC's UTF-8 forms stop at a NUL or a lone surrogate; its JSON form
  // escapes both, so the string comes through whole.
  CefString GetStringValue() override {
    // Also covers a dropped value, whose pointer is null. Without the check, JSON text of other
    // kinds, such as an object, would be handed to the string parser.
    if (!IsString()) return CefString();
    char* json = jsc_value_to_json(value_, 0);
    CefString out(JsonStringToUtf16(json ? json : ""));
    g_free(json);
    return out;
  }
  bool HasValue(const CefString& key) override {
    return IsObject() && jsc_value_object_has_property(value_, key.ToString().c_str());
  }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override;
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override;
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    return ExecuteFunction(object, arguments);
  }

 private:
  // Keeps the context object alive as long as the value exists, so the destructor can always
  // untrack itself.
  CefRefPtr<ContextImpl> context_;
  JSCValue* value_ = nullptr;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

// Finds the record for a raw JSCContext. The entries own nothing: a record adds itself when
// constructed and removes itself on release. The map is allocated once and not destroyed at exit,
// so records that die late can still reach it.
std::map<JSCContext*, ContextImpl*>& Records() {
  static auto* records = new std::map<JSCContext*, ContextImpl*>();
  return *records;
}
// Contexts entered and not yet left, innermost last. The entries are strong references, so an
// entered context cannot be destroyed before its Exit.
std::vector<CefRefPtr<CefV8Context>>& EnteredStack() {
  static auto* stack = new std::vector<CefRefPtr<CefV8Context>>();
  return *stack;
}

class ContextImpl : public CefV8Context {
 public:
  ContextImpl(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, std::string origin,
              std::string top_origin)
      : context_(JSC_CONTEXT(g_object_ref(context))),
        browser_(browser),
        frame_(frame),
        origin_(std::move(origin)),
        top_origin_(std::move(top_origin)) {
    // A second record for the same JSCContext replaces the first in the map, which is why
    // ReleaseRecord checks whose entry it finds.
    Records()[context_] = this;
  }
  ~ContextImpl() override { ReleaseRecord(); }

  JSCContext* jsc() const { return context_; }
  void Track(ValueImpl* v) { values_.insert(v); }
  void Untrack(ValueImpl* v) { values_.erase(v); }

  // Runs from ReleaseContext and from the destructor; the null check makes the second run do
  // nothing. Browser, frame and origins stay readable afterwards.
  void ReleaseRecord() {
    if (!context_) return;
    // Values go first, since callers may hold them long after the page is gone and each would
    // otherwise keep its JSC object, and through it the JSCContext, alive.
    for (ValueImpl* v : values_) v->Drop();
    values_.clear();
    auto it = Records().find(context_);
    // Erases the entry only if it is still this record's, so releasing an old record leaves a
    // newer one for the same JSCContext findable.
    if (it != Records().end() && it->second == this) Records().erase(it);
    // Comes last because the map lookup above needs the pointer as its key.
    g_clear_object(&context_);
  }

  bool IsValid() override { return context_ != nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefString GetSecurityOrigin() override { return CefString(origin_); }
  CefString GetTopOrigin() override { return CefString(top_origin_); }
  CefRefPtr<CefV8Value> GetGlobal() override {
    if (!context_) return nullptr;
    JSCValue* global = jsc_context_get_global_object(context_);
    CefRefPtr<CefV8Value> out = new ValueImpl(this, global);
    // The getter returned a reference of our own and the wrapper has taken another, so ours is
    // given back.
    g_object_unref(global);
    return out;
  }
  bool Enter() override {
    if (!context_) return false;
    EnteredStack().push_back(this);
    return true;
  }
  // Removes the innermost entry of this context, even if others were entered after it: with A, B,
  // A on the stack, leaving A gives A, B. It does not ask whether the context is still valid, so
  // one released while entered is still taken off.
  bool Exit() override {
    auto& stack = EnteredStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (it->get() == this) {
        // A reverse iterator's base points one element past it, so the next iterator's base is the
        // forward position of the match itself.
        stack.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    auto* other = static_cast<ContextImpl*>(that.get());
    return other && other == this;
  }
  bool Eval(const CefString& code, const CefString& script_url, int start_line, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override {
    retval = nullptr;
    exception = nullptr;
    // A false result with no exception set means that the context is already released; a script
    // that threw gives false with the exception filled in.
    if (!context_) return false;
    std::string text = code.ToString();
    std::string url = script_url.ToString();
    JSCValue* result = jsc_context_evaluate_with_source_uri(context_, text.c_str(), static_cast<gssize>(text.size()),
                                                            url.c_str(), start_line > 0 ? start_line : 1);
    // JSC keeps the exception on the context until it is cleared. The message is copied first, and
    // leaving the exception there would make a later check blame the wrong script.
    if (JSCException* e = jsc_context_get_exception(context_)) {
      exception = new CefV8Exception(CefString(jsc_exception_get_message(e)));
      jsc_context_clear_exception(context_);
      g_clear_object(&result);
      return false;
    }
    retval = new ValueImpl(this, result);
    g_clear_object(&result);
    return true;
  }

 private:
  JSCContext* context_ = nullptr;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::string origin_;
  std::string top_origin_;
  // Plain pointers, valid because a value removes itself in its destructor. Strong ones would form
  // a cycle with each value's context reference.
  std::set<ValueImpl*> values_;
  IMPLEMENT_REFCOUNTING(ContextImpl);
};

ValueImpl::ValueImpl(CefRefPtr<ContextImpl> context, JSCValue* value)
    : context_(context), value_(value && context && context->IsValid() ? JSC_VALUE(g_object_ref(value)) : nullptr) {
  // Only a value that holds something is tracked. One made from a null pointer or for a released
  // context starts out invalid and has nothing to drop.
  if (value_) context_->Track(this);
}
ValueImpl::~ValueImpl() {
  // Erasing is harmless if the value was never tracked or the release has already emptied the set.
  if (context_) context_->Untrack(this);
  g_clear_object(&value_);
}
bool ValueImpl::IsValid() { return value_ != nullptr && context_ && context_->IsValid(); }

// A property that does not exist gives a valid value holding undefined; null is returned only when
// this value is not an object.
CefRefPtr<CefV8Value> ValueImpl::GetValue(const CefString& key) {
  if (!IsObject()) return nullptr;
  JSCValue* v = jsc_value_object_get_property(value_, key.ToString().c_str());
  CefRefPtr<CefV8Value> out = new ValueImpl(context_, v);
  g_clear_object(&v);
  return out;
}

bool ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) {
  auto* v = static_cast<ValueImpl*>(value.get());
  if (!IsObject() || !v || !v->value_) return false;
  // Starts with everything allowed, and each attribute takes one permission away: READONLY with
  // DONTDELETE leaves only the enumerable flag.
  int flags = JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE | JSC_VALUE_PROPERTY_WRITABLE;
  if (attribute & V8_PROPERTY_ATTRIBUTE_READONLY) flags &= ~JSC_VALUE_PROPERTY_WRITABLE;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM) flags &= ~JSC_VALUE_PROPERTY_ENUMERABLE;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE) flags &= ~JSC_VALUE_PROPERTY_CONFIGURABLE;
  // Defines the property as data on the object itself rather than assigning to it, so a setter of
  // the same name does not run.
  jsc_value_object_define_property_data(value_, key.ToString().c_str(), static_cast<JSCValuePropertyFlags>(flags),
                                        v->value_);
  return true;
}

// The object argument is not used. Null comes back when this is no function, an argument is
// invalid, the function threw, or the context was released during the call; a function that
// returns nothing gives a valid undefined value instead.
CefRefPtr<CefV8Value> ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value>, const CefV8ValueList& arguments) {
  if (!IsFunction() || !context_->IsValid()) return nullptr;
  // The page code may release this context (a frame that removes itself, a
  // document that goes away), which drops the values of it and this very
  // function: the call holds its own references until it has returned.
  std::vector<JSCValue*> args;
  for (const auto& a : arguments) {
    auto* v = static_cast<ValueImpl*>(a.get());
    // Stops at the first missing or dropped argument, and the size comparison below then refuses
    // the call: with the second of three invalid, one is collected and 1 differs from 3. Skipping
    // it instead would shift the later arguments.
    if (!v || !v->value_) break;
    args.push_back(JSC_VALUE(g_object_ref(v->value_)));
  }
  auto unref_all = [&args] {
    for (JSCValue* a : args) g_object_unref(a);
  };
  if (args.size() != arguments.size()) {
    unref_all();
    return nullptr;
  }
  CefRefPtr<ContextImpl> keep = context_;
  CefRefPtr<CefV8Value> keep_self = this;
  JSCValue* function = JSC_VALUE(g_object_ref(value_));
  JSCContext* ctx = JSC_CONTEXT(g_object_ref(keep->jsc()));
  JSCValue* result = jsc_value_function_callv(function, static_cast<guint>(args.size()), args.data());
  g_object_unref(function);
  unref_all();
  CefRefPtr<CefV8Value> out;
  // Asks the held JSCContext, not the record, whose own pointer is null if the call released it.
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    cef_layer::LayerWarn("engine: a page function threw: {}", jsc_exception_get_message(e));
    jsc_context_clear_exception(ctx);
  } else if (result && keep->IsValid()) {
    out = new ValueImpl(keep, result);
  }
  g_clear_object(&result);
  g_object_unref(ctx);
  return out;
}

// An explicit Enter takes precedence over the context JSC is running. Without either, or when
// JSC's context has no record, there is no current context. The top of the stack may have been
// released meanwhile, so callers must check IsValid.
ContextImpl* CurrentImpl() {
  auto& stack = EnteredStack();
  if (!stack.empty()) return static_cast<ContextImpl*>(stack.back().get());
  JSCContext* current = jsc_context_get_current();
  if (!current) return nullptr;
  auto it = Records().find(current);
  return it == Records().end() ? nullptr : it->second;
}

// Shared body of the Create functions. The callback must return a new reference, which is given up
// here once the wrapper holds its own. With no valid current context the callback is not run and
// the result is null.
template <class F>
CefRefPtr<CefV8Value> MakeWith(F make) {
  ContextImpl* ctx = CurrentImpl();
  if (!ctx || !ctx->IsValid()) return nullptr;
  JSCValue* v = make(ctx->jsc());
  CefRefPtr<CefV8Value> out = new ValueImpl(ctx, v);
  g_object_unref(v);
  return out;
}

// Holds a reference for the length of a scope.
struct GObjectHold {
  explicit GObjectHold(gpointer object) : object_(g_object_ref(object)) {}
  ~GObjectHold() { g_object_unref(object_); }
  // Copying is barred because two holds on one reference would release it twice.
  GObjectHold(const GObjectHold&) = delete;
  GObjectHold& operator=(const GObjectHold&) = delete;
  gpointer object_;
};

// A native function: JSC calls back with the arguments; the handler answers
// under the engine's contract.
struct NativeFunction {
  // JSC owns this struct through the function object and frees it with FreeNative, so the handler
  // lives at least as long as the script function.
  CefRefPtr<CefV8Handler> handler;
  CefString name;
};

// Serves both CreateFunction and extension natives. The returned value must be a new reference, as
// JSC takes ownership of it.
JSCValue* CallNative(GPtrArray* args, gpointer data) {
  auto* native = static_cast<NativeFunction*>(data);
  JSCContext* current = jsc_context_get_current();
  auto it = current ? Records().find(current) : Records().end();
  if (it == Records().end() || !it->second->IsValid()) return jsc_value_new_undefined(current);
  // The handler reads page values, whose getters may release the context.
  GObjectHold hold_context(current);
  JSCContext* jsc_ctx = current;
  // The map holds only a plain pointer, so a strong reference is taken before the handler can
  // cause the record to go away.
  CefRefPtr<ContextImpl> ctx = it->second;
  // Entering makes this the current context, so values the handler creates belong to the caller's
  // context. The matching Exit works even if the handler released it.
  ctx->Enter();
  CefV8ValueList arguments;
  for (guint i = 0; args && i < args->len; ++i)
    arguments.push_back(new ValueImpl(ctx, JSC_VALUE(g_ptr_array_index(args, i))));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // The handler gets the global object as its receiver, whatever the script called the function
  // on.
  CefRefPtr<CefV8Value> receiver = ctx->GetGlobal();
  // A reference of its own, so the handler survives its Execute even if the function object and
  // its data are freed meanwhile.
  CefRefPtr<CefV8Handler> handler = native->handler;
  bool handled = handler->Execute(native->name, receiver, arguments, retval, exception);
  ctx->Exit();
  // An exception text counts only when the handler returned true. A false return gives the script
  // undefined and ignores both the text and the return value.
  if (handled && !exception.empty()) {
    jsc_context_throw(jsc_ctx, exception.ToString().c_str());
    return jsc_value_new_undefined(jsc_ctx);
  }
  auto* result = static_cast<ValueImpl*>(retval.get());
  // The inner pointer is checked as well because a returned value may have been dropped by a
  // release during the call.
  if (handled && result && result->jsc()) return JSC_VALUE(g_object_ref(result->jsc()));
  return jsc_value_new_undefined(jsc_ctx);
}

void FreeNative(gpointer data) { delete static_cast<NativeFunction*>(data); }

// The code is split into natives and body once, at registration, and that result is reused for
// each context it is installed into.
struct Extension {
  CefString name;
  ExtensionSource source;
  CefRefPtr<CefV8Handler> handler;
};
std::vector<Extension>& Extensions() {
  static auto* list = new std::vector<Extension>();
  return *list;
}
bool g_registration_open = false;

}  // namespace

CefRefPtr<CefV8Context> RecordContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const std::string& security_origin, const std::string& top_origin) {
  if (!context) return nullptr;
  // The caller gets the only lasting reference. The map does not own the record, so letting go of
  // the last reference releases the context and removes it from lookup.
  return new ContextImpl(context, browser, frame, security_origin, top_origin);
}

CefRefPtr<CefV8Context> RecordContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const std::string& security_origin) {
  return RecordContext(context, browser, frame, security_origin, security_origin);
}

// Other holders keep their pointers to the record and can still ask it for its browser, frame and
// origins.
void ReleaseContext(CefRefPtr<CefV8Context> context) {
  if (context) static_cast<ContextImpl*>(context.get())->ReleaseRecord();
}

CefRefPtr<CefV8Context> FindContext(JSCContext* context) {
  auto it = Records().find(context);
  return it == Records().end() ? nullptr : it->second;
}

CefRefPtr<CefV8Context> CreateDetachedContext() {
  JSCContext* ctx = jsc_context_new();
  CefRefPtr<CefV8Context> out = RecordContext(ctx, nullptr, nullptr);
  // The record has taken its own reference, so the JSCContext now lives exactly as long as the
  // record needs it.
  g_object_unref(ctx);
  return out;
}

void SetExtensionRegistrationOpen(bool open) { g_registration_open = open; }

// Wraps each extension in a function whose parameters are its natives, so the extension's code can
// call them by name without their becoming globals.
void InstallExtensions(CefRefPtr<CefV8Context> context) {
  auto* ctx = static_cast<ContextImpl*>(context.get());
  if (!ctx || !ctx->IsValid()) return;
  for (const Extension& ext : Extensions()) {
    std::string names;
    for (const auto& n : ext.source.natives) names += (names.empty() ? "" : ",") + n;
    std::string wrapper = "(function(" + names + ") {\n" + ext.source.code + "\n})";
    std::string uri = ext.name.ToString();
    JSCContext* jsc = ctx->jsc();
    JSCValue* fn = jsc_context_evaluate_with_source_uri(jsc, wrapper.c_str(), -1, uri.c_str(), 1);
    std::vector<JSCValue*> args;
    JSCValue* global = jsc_context_get_global_object(jsc);
    // The first argument of the function's call method becomes its this, so the list is the global
    // object followed by the natives in the same order as the parameter names.
    args.push_back(global);
    for (const auto& n : ext.source.natives) {
      auto* data = new NativeFunction{ext.handler, CefString(n)};
      args.push_back(jsc_value_new_function_variadic(jsc, n.c_str(), G_CALLBACK(CallNative), data, FreeNative,
                                                     JSC_TYPE_VALUE));
    }
    // A syntax error leaves an exception and no function, so the call is skipped and the check
    // below reports it.
    if (!jsc_context_get_exception(jsc) && fn && jsc_value_is_function(fn)) {
      JSCValue* r = jsc_value_object_invoke_methodv(fn, "call", static_cast<guint>(args.size()), args.data());
      g_clear_object(&r);
    }
    if (JSCException* e = jsc_context_get_exception(jsc)) {
      cef_layer::LayerWarn("engine: installing extension {} threw: {}", uri, jsc_exception_get_message(e));
      // Clearing lets the next extension start without a pending exception, so one that fails does
      // not stop those after it.
      jsc_context_clear_exception(jsc);
    }
    // Drops only our references; natives that the extension's code has stored somewhere stay alive
    // through JSC.
    for (JSCValue* a : args) g_object_unref(a);
    g_clear_object(&fn);
  }
}

}  // namespace cef_layer

using cef_layer::CurrentImpl;
using cef_layer::MakeWith;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return cef_layer::CurrentImpl(); }
bool CefV8Context::InContext() { return cef_layer::CurrentImpl() != nullptr; }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return MakeWith([](JSCContext* c) { return jsc_value_new_undefined(c); }); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return MakeWith([](JSCContext* c) { return jsc_value_new_null(c); }); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return MakeWith([value](JSCContext* c) { return jsc_value_new_boolean(c, value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) {
  return MakeWith([value](JSCContext* c) { return jsc_value_new_number(c, value); });
}
// Stored as a number, so values above 2147483647 keep their size but then fail IsInt.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(unsigned value) {
  return MakeWith([value](JSCContext* c) { return jsc_value_new_number(c, value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return MakeWith([value](JSCContext* c) { return jsc_value_new_number(c, value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  std::string text = value.ToString();
  // Capturing by reference is fine because the callback runs before MakeWith returns.
  return MakeWith([&text](JSCContext* c) { return jsc_value_new_string(c, text.c_str()); });
}
// Neither pointer is used; the result is a plain object without a native class.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(void*, void*) {
  return MakeWith([](JSCContext* c) { return jsc_value_new_object(c, nullptr, nullptr); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  if (!handler) return nullptr;
  std::string text = name.ToString();
  // The handler data is allocated inside the callback, so nothing is left to free when there is no
  // current context.
  return MakeWith([&](JSCContext* c) {
    return jsc_value_new_function_variadic(c, text.c_str(), G_CALLBACK(cef_layer::CallNative),
                                           new cef_layer::NativeFunction{handler, name}, cef_layer::FreeNative,
                                           JSC_TYPE_VALUE);
  });
}

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  if (!cef_layer::g_registration_open) {
    cef_layer::LayerWarn("engine: extension {} registered outside OnWebKitInitialized", extension_name.ToString());
    return false;
  }
  // Names are not compared, so registering one twice installs both, the later after the earlier.
  // Contexts already set up are not touched.
  cef_layer::Extensions().push_back(
      {extension_name, cef_layer::ParseExtensionSource(javascript_code.ToString()), handler});
  return true;
}
