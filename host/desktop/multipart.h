// A streaming reader of multipart/form-data bodies: parts are reported as they
// arrive, so an upload of any size passes through in fixed memory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The boundary of a multipart/form-data Content-Type; nothing (with `err` set) when
// the type is another one or names no boundary.
std::optional<std::string> multipartBoundary(std::string_view contentType, std::string* err);

struct MultipartPart {
  std::string name;      // the form field's name
  std::string filename;  // the part's own file name; empty for a plain field
};

class MultipartReader {
 public:
  // `onPart` is called at the start of each part, `onData` with its bytes in order;
  // either can stop the read by returning false.
  using OnPart = std::function<bool(const MultipartPart&)>;
  using OnData = std::function<bool(const char*, size_t)>;

  MultipartReader(const std::string& boundary, OnPart onPart, OnData onData);

  // The next bytes of the body. False when the body is malformed (error() says
  // why) or a callback stopped the read (error() is empty).
  bool feed(const char* data, size_t n);
  // After the last byte: false when the body ended before its closing boundary.
  bool finish();
  const std::string& error() const { return error_; }

 private:
  enum class State { Preamble, AfterBoundary, Headers, Body, Done };
  bool step(size_t& pos);
  bool fail(std::string message);

  std::string delimiter_;
  OnPart onPart_;
  OnData onData_;
  std::string buf_;
  State state_ = State::Preamble;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace lumora
