/*
 * Fields are kept in the order added and encoded only when data() is called, so the body and
 * content type should be read after the last field is in. One binary part switches the whole form
 * to multipart, including text fields added earlier. The boundary is drawn once per form, which
 * keeps data() and contentType() in agreement.
 */
#include "platform/engine/web/www_form.h"

#include <random>

#include "platform/engine/web/web_url.h"

namespace engine {
namespace {

std::string RandomBoundary() {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::mt19937 rng(device());
  // The upper bound is inclusive and sizeof counts the terminating zero: 62 characters give a size
  // of 63, so the last index is 61.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string boundary = "----AppHostFormBoundary";
  for (int i = 0; i < 24; ++i) boundary.push_back(kChars[pick(rng)]);
  return boundary;
}

// Quoted-string parameter of Content-Disposition: quotes and line breaks would end the header.
std::string QuoteParameter(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

WWWForm::WWWForm() : boundary_(RandomBoundary()) {}

void WWWForm::AddField(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value), {}, {}, false});
}

void WWWForm::AddBinaryData(std::string fieldName, std::string contents, std::string fileName,
                            std::string mimeType) {
  if (fileName.empty()) fileName = "file.dat";
  if (mimeType.empty()) mimeType = "application/octet-stream";
  fields_.push_back(
      {std::move(fieldName), std::move(contents), std::move(fileName), std::move(mimeType), true});
  multipart_ = true;
}

std::string WWWForm::data() const {
  std::string out;
  if (!multipart_) {
    for (const Field& f : fields_) {
      // A field always adds at least its equals sign, so a non-empty body means a field came
      // before: a=1 and b=2 give a=1&b=2.
      if (!out.empty()) out.push_back('&');
      out += FormUrlEncode(f.name);
      out.push_back('=');
      out += FormUrlEncode(f.value);
    }
    return out;
  }
  for (const Field& f : fields_) {
    out += "--" + boundary_ + "\r\n";
    out += "Content-Disposition: form-data; name=" + QuoteParameter(f.name);
    if (f.binary) {
      out += "; filename=" + QuoteParameter(f.fileName) + "\r\n";
      out += "Content-Type: " + f.mimeType + "\r\n";
    } else {
      out += "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    }
    // The blank line ends the part's headers; the value after it is written as raw bytes.
    out += "\r\n";
    out += f.value;
    out += "\r\n";
  }
  // Two extra dashes mark the end of the body: with boundary X, parts open with --X and the last
  // line is --X--.
  out += "--" + boundary_ + "--\r\n";
  return out;
}

std::string WWWForm::contentType() const {
  if (multipart_) return "multipart/form-data; boundary=" + boundary_;
  return "application/x-www-form-urlencoded";
}

}  // namespace engine
