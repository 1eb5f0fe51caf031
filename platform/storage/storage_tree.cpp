// The in-memory tree: names, element lookup, creation, removal and deep copies.
#include <algorithm>
#include <utility>

#include "core/replace_file.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"

namespace platform::storage {

namespace {

// Simple upper-casing of the scripts names are realistically written in; the order it gives only
// has to be stable and consistent with case-insensitive equality.
char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Below this the only lower-case letters are a to z, already handled, so most names leave here.
  if (c < 0x00E0) return c;
  // U+00F7 is the division sign amid the accented letters; it has no capital and must stay as it
  // is.
  if (c <= 0x00FE) return c == 0x00F7 ? c : static_cast<char16_t>(c - 32);
  if (c == 0x00FF) return 0x0178;
  // Capitals are even here and each small letter follows its capital: 0x0101 becomes 0x0100.
  if (c >= 0x0100 && c <= 0x0137) return static_cast<char16_t>(c & ~1u);
  // In these two ranges the pairs are shifted by one, capitals being odd: 0x013A becomes 0x0139.
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  if (c >= 0x014A && c <= 0x0177) return static_cast<char16_t>(c & ~1u);
  // Final sigma (0x03C2) is left out because 32 below it lies no letter.
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 32);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

// Deep copy: a storage's children come through copy_to, which calls back here for each of them, so
// the recursion is as deep as the nesting.
std::unique_ptr<Element> clone(const Element& e) {
  std::unique_ptr<Element> out;
  if (e.is_storage()) {
    auto s = std::make_unique<Storage>(e.name());
    static_cast<const Storage&>(e).copy_to(*s);
    out = std::move(s);
  } else {
    auto s = std::make_unique<Stream>(e.name());
    s->data = static_cast<const Stream&>(e).data;
    out = std::move(s);
  }
  // copy_to carries only the class id of a storage, and nothing has set these fields for a stream,
  // so they are set here for both kinds.
  out->clsid = e.clsid;
  out->state_bits = e.state_bits;
  out->created = e.created;
  out->modified = e.modified;
  return out;
}

}  // namespace

bool has_signature(core::ByteSpan data) {
  return data.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), data.begin());
}

bool is_storage_file(const std::string& path) {
  try {
    const core::InputFile file(path);
    std::uint8_t head[sizeof kSignature] = {};
    // A file shorter than the signature gives a short read and answers false.
    return file.read_some(0, head, sizeof head) == sizeof head && has_signature(core::ByteSpan(head, sizeof head));
  } catch (const core::Error&) {
    // A file that cannot be opened or read counts as not being a storage file; the caller gets no
    // reason.
    return false;
  }
}

bool is_valid_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // A zero unit is refused too, besides the four separators.
  return std::none_of(name.begin(), name.end(),
                      [](char16_t c) { return c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0; });
}

int compare_names(std::u16string_view a, std::u16string_view b) {
  // Length decides before any letter does, so "z" sorts before "aa".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Storage::~Storage() {
  // Release nested storages bottom-up without recursion depth tied to the file.
  std::vector<std::unique_ptr<Element>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<Element> e = std::move(pending.back());
    pending.pop_back();
    if (e->is_storage()) {
      auto& kids = static_cast<Storage&>(*e).children_;
      // The children move to the heap list before e dies at the end of this pass, so its own
      // destructor finds nothing to descend into.
      for (auto& k : kids) pending.push_back(std::move(k));
      kids.clear();
    }
  }
}

Element* Storage::find(std::u16string_view name) const {
  // The binary search relies on children_ being sorted by compare_names, which insert maintains.
  auto it = std::lower_bound(
      children_.begin(), children_.end(), name,
      [](const std::unique_ptr<Element>& e, std::u16string_view n) { return compare_names(e->name(), n) < 0; });
  // lower_bound gives the first name not less than the one sought, which may be a different name
  // or the end.
  if (it != children_.end() && compare_names((*it)->name(), name) == 0) return it->get();
  return nullptr;
}

Storage* Storage::open_storage(std::u16string_view name) const {
  Element* e = find(name);
  return e && e->is_storage() ? static_cast<Storage*>(e) : nullptr;
}

Stream* Storage::open_stream(std::u16string_view name) const {
  Element* e = find(name);
  return e && !e->is_storage() ? static_cast<Stream*>(e) : nullptr;
}

Element& Storage::insert(std::unique_ptr<Element> element) {
  auto it = std::lower_bound(
      children_.begin(), children_.end(), element->name(),
      [](const std::unique_ptr<Element>& e, std::u16string_view n) { return compare_names(e->name(), n) < 0; });
  // An equal name is replaced in its slot, which keeps the order; the old element and its subtree
  // are destroyed, so pointers to them dangle. The kinds need not match.
  if (it != children_.end() && compare_names((*it)->name(), element->name()) == 0) {
    *it = std::move(element);
    return **it;
  }
  // Only the owning pointers shift, so references to other elements stay valid.
  return **children_.insert(it, std::move(element));
}

Storage& Storage::create_storage(std::u16string_view name) {
  if (!is_valid_name(name)) throw StorageError("invalid element name \"" + core::u8(name) + "\"", kInvalidName);
  // insert does not check names, so the check has to come first. The cast holds because insert
  // answers the very element it was given.
  return static_cast<Storage&>(insert(std::make_unique<Storage>(std::u16string(name))));
}

Stream& Storage::create_stream(std::u16string_view name) {
  if (!is_valid_name(name)) throw StorageError("invalid element name \"" + core::u8(name) + "\"", kInvalidName);
  return static_cast<Stream&>(insert(std::make_unique<Stream>(std::u16string(name))));
}

bool Storage::destroy_element(std::u16string_view name) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (compare_names((*it)->name(), name) == 0) {
      children_.erase(it);
      return true;
    }
  }
  return false;
}

void Storage::copy_to(Storage& dest) const {
  // Copying onto itself would replace children while the loop walks them.
  if (&dest == this) return;
  dest.clsid = clsid;
  for (const auto& child : children_) {
    if (child->is_storage()) {
      if (Storage* existing = dest.open_storage(child->name())) {
        // A merged storage takes over the class id and elements, but keeps its own state bits and
        // times.
        static_cast<const Storage&>(*child).copy_to(*existing);
        continue;
      }
    }
    // Reached by streams, and by storages for which dest has no storage of that name; a stream
    // there under that name is replaced.
    dest.insert(clone(*child));
  }
}

std::size_t Storage::depth() const {
  std::size_t deepest = 0;
  for (const auto& child : children_) {
    if (child->is_storage()) deepest = std::max(deepest, 1 + static_cast<const Storage&>(*child).depth());
  }
  return deepest;
}

CompoundFile::CompoundFile() : root_(std::make_unique<Storage>(u"Root Entry")) {}

void CompoundFile::save(const std::string& path) const {
  try {
    core::ReplacingFile file(path);
    write([&](const std::uint8_t* data, std::size_t size) { file.write(data, size); });
    // Reached only when every piece was written; an exception on the way skips the commit.
    file.commit();
  } catch (const StorageError&) {
    throw;
  } catch (const core::Error& e) {
    throw StorageError(e.what(), kWriteFault);
  }
}

std::size_t MemoryStream::read(void* buffer, std::size_t count) {
  // The position may lie past the end, where the unsigned subtraction below would wrap to a huge
  // count.
  if (pos_ >= data_->size()) return 0;
  // With 10 bytes, position 8 and a count of 5, n is 2.
  std::size_t n = std::min<std::uint64_t>(count, data_->size() - pos_);
  std::copy_n(data_->data() + pos_, n, static_cast<std::uint8_t*>(buffer));
  pos_ += n;
  return n;
}

std::size_t MemoryStream::write(const void* buffer, std::size_t count) {
  // Writing nothing after a seek past the end must not grow the stream.
  if (count == 0) return 0;
  // The second test catches a sum that wrapped round and so looks small enough.
  if (!fits_stream(pos_ + count) || pos_ + count < pos_)
    throw StorageError("stream would exceed the largest size a compound file holds", kMediumFull);
  // With 4 bytes, position 10 and a count of 3, the data grows to 13 and bytes 4 to 9 are the gap.
  // A write inside the data leaves the size alone.
  if (pos_ + count > data_->size()) data_->resize(pos_ + count);
  const auto* src = static_cast<const std::uint8_t*>(buffer);
  std::copy_n(src, count, data_->data() + pos_);
  pos_ += count;
  return count;
}

std::uint64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
  // Stays 0 for SeekOrigin::Begin.
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(pos_);
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(data_->size());
  std::int64_t target = base + offset;
  // A target past kMaxStreamSize is refused as well, with the same code. pos_ is set only
  // afterwards, so a refused seek leaves the cursor where it was.
  if (target < 0 || !fits_stream(static_cast<std::uint64_t>(target)))
    throw StorageError("seek outside the stream", kInvalidFunction);
  pos_ = static_cast<std::uint64_t>(target);
  return pos_;
}

core::Bytes read_file(const std::string& path) {
  try {
    return core::ReadWholeFile(path);
  } catch (const core::Error& e) {
    // Only a failure to open counts as not found; any other error becomes a read fault.
    throw StorageError(e.what(), e.code() == core::kCannotOpenFile ? kFileNotFound : kReadFault);
  }
}

void write_file_atomically(const std::string& path, core::ByteSpan bytes) {
  try {
    core::replace_file(path, bytes);
  } catch (const StorageError&) {
    throw;
  } catch (const core::Error& e) {
    throw StorageError(e.what(), kWriteFault);
  }
}

}  // namespace platform::storage
