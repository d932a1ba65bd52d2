// Script face of web requests: Engine.WebRequest with its static constructors, its download
// handler for the body, Engine.WWWForm and the older Engine.WWW, each also as a global.
//
//   local req = WebRequest.Get(url)        -- also Post, Put, Delete, Head, New(url, method)
//   req:SetRequestHeader("X-Token", "abc")
//   req.timeout = 5
//   WebRequestManager.Instanse:Request(req, function(r)
//     if r.error then print(r.responseCode, r.error) else print(r.downloadHandler.text) end
//   end)
//
// The body is read through req.downloadHandler (.text, .data as a Lua string). req.error is nil
// on success. Reading a request (or its download handler) after it was disposed raises
// "WebRequest has been disposed"; a WWW raises "WWW has been disposed".
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/engine/web/web_request.h"
#include "platform/engine/web/www.h"
#include "platform/engine/web/www_form.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua {
namespace engine_face {

namespace {

using engine::WebRequest;
using engine::WebRequestPtr;
using engine::WWW;
using engine::WWWForm;
using engine::WWWPtr;

// The request's body, read as scripts do through req.downloadHandler. It keeps the request
// alive, so a handler kept past the callback reports the disposal instead of dangling.
struct DownloadHandler {
  // Filled from shared_from_this() by the downloadHandler property, so it is set in handlers
  // obtained that way; the accessors dereference it without a null check.
  WebRequestPtr request;
};

// Returns its argument, so the disposal check can stand inline before the access it guards, as in
// Live(r).url(). A new accessor that leaves it out would read a disposed request instead of
// raising the documented error.
const WebRequest& Live(const WebRequest& r) {
  if (r.IsDisposed()) throw std::logic_error("WebRequest has been disposed");
  return r;
}
WebRequest& Live(WebRequest& r) {
  if (r.IsDisposed()) throw std::logic_error("WebRequest has been disposed");
  return r;
}
// The same guard for WWW, with its own message so that a script error names the type the script
// was using.
const WWW& Live(const WWW& w) {
  if (w.IsDisposed()) throw std::logic_error("WWW has been disposed");
  return w;
}

// An empty string counts as true in Lua, so returning it would make "if r.error" succeed on a
// request without an error. The cost is that a header present with an empty value looks the same
// as an absent one.
std::optional<std::string> NilIfEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// A Lua table of form fields, keys and values strings or numbers, in key order so the body does
// not depend on table traversal.
engine::HeaderList FieldsOf(const lua::Table& table) {
  engine::HeaderList fields;
  table.ForEach([&fields](lua_State* L, int k, int v) {
    // Reads one key or value as text and leaves the Lua stack as it found it, so k and v still
    // point at the same slots for the second call. Types other than string and number give nullopt
    // rather than a converted value.
    auto text = [L](int idx) -> std::optional<std::string> {
      int t = lua_type(L, idx);
      if (t != LUA_TSTRING && t != LUA_TNUMBER) return std::nullopt;
      lua_pushvalue(L, idx);  // a copy: converting the key in place would break traversal
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      // Copied with its length, so embedded zero bytes survive, and before the pop, since the
      // pointer is only good while the value is on the stack.
      std::string out(s, len);
      lua_pop(L, 1);
      return out;
    };
    auto name = text(k);
    auto value = text(v);
    // One bad entry, such as a boolean or a nested table, rejects the whole table, so a partly
    // filled form is not sent.
    if (!name || !value) throw std::invalid_argument("form fields must be strings or numbers");
    fields.emplace_back(std::move(*name), std::move(*value));
  });
  // The order is that of text, not of numbers: keys 2 and 10 have become "2" and "10" by now, and
  // "10" sorts first.
  std::sort(fields.begin(), fields.end());
  return fields;
}

// Response headers as a table; a repeated header keeps its last value.
std::map<std::string, std::string> HeaderMap(const engine::HeaderList& headers) {
  // Keys compare by exact bytes, so "ETag" and "etag" would be two entries.
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : headers) out[name] = value;
  return out;
}

// Stores a table of named numbers as a field of a registered class, which scripts then read as
// WebRequest.Result.Success. Without a Lua state or class info it does nothing.
void SetEnumField(lua::State& state, lua::ClassInfo* cls, const char* name,
                  std::initializer_list<std::pair<const char*, int>> values) {
  lua_State* L = state.L();
  if (!L || !cls) return;
  // The stack holds the class table, then the new values table. Each lua_setfield pops what it
  // stores, the last one popping the values table itself, so the final lua_pop removes the class
  // table and the stack is balanced again.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTableRef);
  lua_createtable(L, 0, static_cast<int>(values.size()));
  for (const auto& [key, value] : values) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
  }
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

// Accessors go through Live, except Dispose and IsDisposed, which must work on a request that is
// already disposed.
void RegisterWebRequests(State& state) {
  lua::Class<DownloadHandler>(state, "Engine", "DownloadHandler")
      .Property("text", [](const DownloadHandler& d) { return Live(*d.request).text(); })
      .Property(
          "data",
          [](const DownloadHandler& d) -> const std::string& { return Live(*d.request).bytes(); })
      .Property("isDone", [](const DownloadHandler& d) { return Live(*d.request).isDone(); });

  // The binding is kept in a variable because its info() is needed below to attach the Result
  // table.
  auto cls =
      lua::Class<WebRequest>(state, "Engine", "WebRequest")
          .Constructor([](std::optional<std::string> url, std::optional<std::string> method) {
            // Both arguments are optional: New() gives a GET request with an empty URL, which the
            // url property can fill in before sending.
            return WebRequest::Create(url.value_or(""), method.value_or("GET"));
          })
          .StaticFunction("Get", [](std::string url) { return WebRequest::Get(std::move(url)); })
          .StaticFunction("Head", [](std::string url) { return WebRequest::Head(std::move(url)); })
          .StaticFunction("Delete",
                          [](std::string url) { return WebRequest::Delete(std::move(url)); })
          .StaticFunction(
              "Post",
              [](std::string url, std::string body, std::optional<std::string> contentType) {
                // The three Post overloads differ in their second argument: a string, a WWWForm or
                // a table. A string body without a content type is labelled as a URL-encoded form,
                // so a JSON body needs "application/json" as the third argument.
                return WebRequest::Post(std::move(url), std::move(body),
                                        contentType.value_or("application/x-www-form-urlencoded"));
              })
          .StaticFunction("Post",
                          [](std::string url, const std::shared_ptr<WWWForm>& form) {
                            // A nil form arrives as a null pointer, and raising here keeps it from
                            // being dereferenced in the next line.
                            if (!form) throw std::invalid_argument("WebRequest.Post: no form");
                            return WebRequest::Post(std::move(url), *form);
                          })
          .StaticFunction("Post",
                          [](std::string url, lua::Table fields) {
                            // Fields are sent in key order, so {b = 2, a = 1} yields a, then b, on
                            // each run.
                            return WebRequest::Post(std::move(url), FieldsOf(fields));
                          })
          .StaticFunction(
              "Put",
              [](std::string url, std::string body, std::optional<std::string> contentType) {
                // The default differs from that of Post: a Put body is taken as raw bytes.
                return WebRequest::Put(std::move(url), std::move(body),
                                       contentType.value_or("application/octet-stream"));
              })
          // Set-up, readable and writable until the request is sent.
          .Property(
              "url", [](const WebRequest& r) -> const std::string& { return Live(r).url(); },
              [](WebRequest& r, std::string url) { Live(r).SetUrl(std::move(url)); })
          .Property(
              "method", [](const WebRequest& r) -> const std::string& { return Live(r).method(); },
              [](WebRequest& r, std::string method) { Live(r).SetMethod(std::move(method)); })
          .Property(
              "timeout", [](const WebRequest& r) { return Live(r).timeout(); },
              [](WebRequest& r, int seconds) { Live(r).SetTimeout(seconds); })
          .Property(
              "redirectLimit", [](const WebRequest& r) { return Live(r).redirectLimit(); },
              [](WebRequest& r, int limit) { Live(r).SetRedirectLimit(limit); })
          .Method("SetRequestHeader",
                  [](WebRequest& r, std::string name, std::string value) {
                    Live(r).SetRequestHeader(std::move(name), std::move(value));
                  })
          .Method("GetRequestHeader",
                  [](const WebRequest& r, std::string_view name) {
                    return NilIfEmpty(Live(r).GetRequestHeader(name));
                  })
          // Outcome.
          .Property("isDone", [](const WebRequest& r) { return Live(r).isDone(); })
          .Property("responseCode", [](const WebRequest& r) { return Live(r).responseCode(); })
          .Property("error", [](const WebRequest& r) { return NilIfEmpty(Live(r).error()); })
          .Property("result", [](const WebRequest& r) { return Live(r).result(); })
          .Property("isNetworkError",
                    [](const WebRequest& r) {
                      // This flag and isHttpError are both derived from result, so at most one of
                      // them is true. Both are false while the request is in progress, on success
                      // and for DataProcessingError, which a script has to look for in result.
                      return Live(r).result() == engine::WebRequestResult::ConnectionError;
                    })
          .Property("isHttpError",
                    [](const WebRequest& r) {
                      return Live(r).result() == engine::WebRequestResult::ProtocolError;
                    })
          .Property("downloadProgress",
                    [](const WebRequest& r) { return Live(r).downloadProgress(); })
          .Property("uploadProgress", [](const WebRequest& r) { return Live(r).uploadProgress(); })
          .Property("downloadedBytes",
                    [](const WebRequest& r) { return Live(r).downloadedBytes(); })
          .Property("downloadHandler",
                    [](WebRequest& r) {
                      // Called for its check alone: a disposed request raises here, before a
                      // handler is made for it.
                      Live(r);
                      // shared_from_this() requires that the request is already owned by a shared
                      // pointer. The handler becomes one more owner, so the request outlives the
                      // script's own reference for as long as the handler is kept.
                      return DownloadHandler{r.shared_from_this()};
                    })
          .Method("GetResponseHeader",
                  [](const WebRequest& r, std::string_view name) {
                    return NilIfEmpty(Live(r).GetResponseHeader(name));
                  })
          .Method("GetResponseHeaders",
                  [](const WebRequest& r) { return HeaderMap(Live(r).responseHeaders()); })
          .Method("Abort", [](WebRequest& r) { Live(r).Abort(); })
          .Method("Dispose", [](WebRequest& r) { r.Dispose(); })
          .Method("IsDisposed", [](const WebRequest& r) { return r.IsDisposed(); });

  using R = engine::WebRequestResult;
  // The numbers are cast from the C++ enum, so they follow it if it is renumbered. The names are
  // listed by hand, so a new enumerator must be added here before scripts can use it.
  SetEnumField(state, cls.info(), "Result",
               {{"InProgress", static_cast<int>(R::InProgress)},
                {"Success", static_cast<int>(R::Success)},
                {"ConnectionError", static_cast<int>(R::ConnectionError)},
                {"ProtocolError", static_cast<int>(R::ProtocolError)},
                {"DataProcessingError", static_cast<int>(R::DataProcessingError)}});
}

void RegisterWWW(State& state) {
  lua::Class<WWWForm>(state, "Engine", "WWWForm")
      .Constructor<>()
      .Method("AddField", [](WWWForm& f, std::string name,
                             std::string value) { f.AddField(std::move(name), std::move(value)); })
      .Method("AddBinaryData",
              [](WWWForm& f, std::string field, std::string contents,
                 std::optional<std::string> fileName, std::optional<std::string> mimeType) {
                // A missing file name or MIME type is passed on as an empty string, leaving the
                // choice of a default to WWWForm.
                f.AddBinaryData(std::move(field), std::move(contents), fileName.value_or(""),
                                mimeType.value_or(""));
              });

  // The constructors cover a plain URL, a URL with a form, and a URL with a raw body and optional
  // headers.
  lua::Class<WWW>(state, "Engine", "WWW")
      .Constructor([](std::string url) { return WWW::Create(std::move(url)); })
      .Constructor([](std::string url, const std::shared_ptr<WWWForm>& form) {
        // Unlike WebRequest.Post, a nil form is accepted here and gives the same request as
        // passing the URL alone.
        if (!form) return WWW::Create(std::move(url));
        return WWW::Create(std::move(url), *form);
      })
      .Constructor([](std::string url, std::string postData, std::optional<lua::Table> headers) {
        engine::HeaderList list;
        // An absent table and one that is not set both leave the header list empty. A given table
        // goes through FieldsOf, so header values must be strings or numbers, and a wrong one
        // raises the "form fields" message.
        if (headers && headers->IsSet()) list = FieldsOf(*headers);
        return WWW::Create(std::move(url), std::move(postData), list);
      })
      .Property("url", [](const WWW& w) -> const std::string& { return Live(w).url(); })
      .Property("isDone", [](const WWW& w) { return Live(w).isDone(); })
      .Property("progress", [](const WWW& w) { return Live(w).progress(); })
      .Property("error", [](const WWW& w) { return NilIfEmpty(Live(w).error()); })
      .Property("text", [](const WWW& w) { return Live(w).text(); })
      .Property("bytes", [](const WWW& w) -> const std::string& { return Live(w).bytes(); })
      .Property("bytesDownloaded", [](const WWW& w) { return Live(w).bytesDownloaded(); })
      .Property("responseCode", [](const WWW& w) { return Live(w).responseCode(); })
      .Property("responseHeaders",
                [](const WWW& w) { return HeaderMap(Live(w).responseHeaders()); })
      .Method("GetResponseHeader",
              [](const WWW& w, std::string_view name) {
                return NilIfEmpty(Live(w).GetResponseHeader(name));
              })
      .Method("Dispose", [](WWW& w) { w.Dispose(); })
      .Method("IsDisposed", [](const WWW& w) { return w.IsDisposed(); });
}

}  // namespace engine_face
}  // namespace lua
