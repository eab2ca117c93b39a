// One object of an AAF file as the reader hands it out: a counted handle on
// the object's properties stream, kept as one block of bytes with a small
// index of its property values. The reader keeps only the objects used last;
// an object stays loaded as long as a handle on it is held, so a walk holds
// the objects on its path and no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "aaf/auid.h"

namespace velm {

// A run of bytes owned by someone else (here: the object's stream).
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// One property value as stored in an object's "properties" stream.
struct AafProp {
  uint16_t storedForm = 0;
  ByteView data;  // valid while a handle on the object is held
};

struct AafObjectData {
  int32_t index = -1;  // directory entry of the object's storage
  Auid classId{};      // the storage's CLSID
  // One value per property id, in id order (the last one stored wins).
  std::vector<std::pair<uint16_t, AafProp>> props;
  std::vector<uint8_t> bytes;  // the properties stream the values point into
};

// Handle on a loaded object, or null. Handles are equal, and ordered, by the
// object's directory entry: loading an object again gives an equal handle.
class AafObject {
 public:
  AafObject() = default;
  AafObject(std::nullptr_t) {}  // NOLINT: null converts, as a pointer would
  explicit AafObject(std::shared_ptr<const AafObjectData> data) : data_(std::move(data)) {}

  explicit operator bool() const { return data_ != nullptr; }
  const AafObjectData* operator->() const { return data_.get(); }
  const AafObjectData* get() const { return data_.get(); }
  int32_t Index() const { return data_ ? data_->index : -1; }

  friend bool operator==(const AafObject& a, const AafObject& b) { return a.Index() == b.Index(); }
  friend bool operator!=(const AafObject& a, const AafObject& b) { return !(a == b); }
  friend bool operator<(const AafObject& a, const AafObject& b) { return a.Index() < b.Index(); }
  friend bool operator==(const AafObject& a, std::nullptr_t) { return !a; }
  friend bool operator!=(const AafObject& a, std::nullptr_t) { return bool(a); }

 private:
  std::shared_ptr<const AafObjectData> data_;
};

}  // namespace velm
