#pragma once
// The save/load library: values and records under string identifiers, one file per identifier
// in the data folder. The stored form, little-endian throughout:
//   value   = presence byte (1: a value follows, 0: null) + body
//   bool    = 1 byte, 0 or 1          int    = 4 bytes, two's complement
//   float   = 4 bytes, IEEE 754       string = length in bytes as a 7-bit varint
//                                              (lowest group first) + the UTF-8 bytes
//   record  = int field count, then per field its name as a string and its value,
//             then an int count of stored properties (always 0)
// A record lists its fields once, and the encoder and decoder walk that list:
//   struct Profile {
//     std::string Name;
//     int Rank = 0;
//     static constexpr auto kFields =
//         std::make_tuple(ht::Field("Name", &Profile::Name), ht::Field("Rank", &Profile::Rank));
//   };

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ht {

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "the stored form has 4-byte ints and floats");

/// One field of a record: the name it is stored under and the member it fills.
template <class S, class M>
struct SaveField {
  std::string_view name;
  M S::*member;
};

template <class S, class M>
constexpr SaveField<S, M> Field(std::string_view name, M S::*member) {
  return {name, member};
}

template <class T>
concept SaveScalar = std::same_as<T, bool> || std::same_as<T, int> || std::same_as<T, float> ||
    std::same_as<T, std::string>;

/// A struct with `static constexpr auto kFields = std::make_tuple(ht::Field(...), ...)`.
template <class T>
concept SaveRecord = std::is_default_constructible_v<T> && requires {
  std::tuple_size<std::remove_cv_t<decltype(T::kFields)>>::value;
};

template <class T>
concept Saveable = SaveScalar<T> || SaveRecord<T>;

namespace save_format {

class Writer {
 public:
  void Byte(std::uint8_t b) { bytes_.push_back(b); }
  void Int32(std::int32_t v);
  void Float32(float v);
  void String(std::string_view s);
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// Reads the stored form; the first fault is kept in error() and every later read fails.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  /// A presence or bool byte: 0 or 1, anything else is a fault.
  bool Flag(bool& out, const char* what);
  bool Int32(std::int32_t& out);
  bool Float32(float& out);
  bool String(std::string& out);
  /// A record's field count: not negative, and small enough to fit in what is left.
  bool FieldCount(std::int32_t& out);
  bool UnknownField(std::string_view name);
  bool DuplicateField(std::string_view name);
  /// The property count that closes a record: only 0 is stored.
  bool NoProperties();
  /// Nothing may follow the value.
  bool End();
  const std::string& error() const { return error_; }

 private:
  bool Take(std::size_t count, const std::uint8_t*& out);
  bool Fail(std::string message);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string error_;
};

template <Saveable T>
void WriteBody(Writer& w, const T& value);

template <Saveable T>
void WriteValue(Writer& w, const T& value) {
  w.Byte(1);
  WriteBody(w, value);
}

template <class R>
constexpr bool FieldNamesDistinct() {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cv_t<decltype(R::kFields)>>;
  std::array<std::string_view, n> names{};
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((names[i++] = f.name), ...); }, R::kFields);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      if (names[a] == names[b]) return false;
    }
  }
  return true;
}

template <Saveable T>
void WriteBody(Writer& w, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    w.Byte(value ? 1 : 0);
  } else if constexpr (std::same_as<T, int>) {
    w.Int32(value);
  } else if constexpr (std::same_as<T, float>) {
    w.Float32(value);
  } else if constexpr (std::same_as<T, std::string>) {
    w.String(value);
  } else {
    static_assert(FieldNamesDistinct<T>(), "two fields of a record share a name");
    constexpr auto n = std::tuple_size_v<std::remove_cv_t<decltype(T::kFields)>>;
    w.Int32(static_cast<std::int32_t>(n));
    std::apply(
        [&](const auto&... f) { ((w.String(f.name), WriteValue(w, value.*(f.member))), ...); },
        T::kFields);
    w.Int32(0);  // stored properties: none
  }
}

template <Saveable T>
bool ReadBody(Reader& r, T& out);

// Reads one field's value into the member called `name`. A null value keeps the member's default.
template <class R, std::size_t... I>
bool ReadNamedField(Reader& r, std::string_view name, R& record,
                    std::array<bool, sizeof...(I)>& seen, std::index_sequence<I...>) {
  bool found = false;
  bool ok = true;
  const auto try_field = [&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    const auto& field = std::get<i>(R::kFields);
    if (found || field.name != name) return;
    found = true;
    if (seen[i]) {
      ok = r.DuplicateField(name);
      return;
    }
    seen[i] = true;
    bool present = false;
    ok = r.Flag(present, "presence") && (!present || ReadBody(r, record.*(field.member)));
  };
  (try_field(std::integral_constant<std::size_t, I>{}), ...);
  return found ? ok : r.UnknownField(name);
}

template <Saveable T>
bool ReadBody(Reader& r, T& out) {
  if constexpr (std::same_as<T, bool>) {
    return r.Flag(out, "bool");
  } else if constexpr (std::same_as<T, int>) {
    std::int32_t v = 0;
    if (!r.Int32(v)) return false;
    out = v;
    return true;
  } else if constexpr (std::same_as<T, float>) {
    return r.Float32(out);
  } else if constexpr (std::same_as<T, std::string>) {
    return r.String(out);
  } else {
    static_assert(FieldNamesDistinct<T>(), "two fields of a record share a name");
    constexpr auto n = std::tuple_size_v<std::remove_cv_t<decltype(T::kFields)>>;
    std::int32_t count = 0;
    if (!r.FieldCount(count)) return false;
    // Fields are matched by name in any order; those not stored keep their defaults.
    std::array<bool, n> seen{};
    for (std::int32_t k = 0; k < count; ++k) {
      std::string name;
      if (!r.String(name)) return false;
      if (!ReadNamedField(r, name, out, seen, std::make_index_sequence<n>{})) return false;
    }
    return r.NoProperties();
  }
}

}  // namespace save_format

/// The stored bytes of `value`, presence byte first.
template <Saveable T>
std::vector<std::uint8_t> Encode(const T& value) {
  save_format::Writer w;
  save_format::WriteValue(w, value);
  return w.Take();
}

/// What a stored form decodes to.
template <class T>
struct Decoded {
  std::optional<T> value;  // none for a stored null, or when the bytes are faulty
  std::string error;       // the first fault found; empty when the bytes are well formed
};

template <Saveable T>
Decoded<T> Decode(const std::uint8_t* data, std::size_t size) {
  save_format::Reader r(data, size);
  Decoded<T> out;
  T value{};
  bool present = false;
  if (r.Flag(present, "presence") && (!present || save_format::ReadBody(r, value)) && r.End()) {
    if (present) out.value = std::move(value);
  } else {
    out.error = r.error();
  }
  return out;
}

template <Saveable T>
Decoded<T> Decode(const std::vector<std::uint8_t>& bytes) {
  return Decode<T>(bytes.data(), bytes.size());
}

class SaveLoad;

/// Saves that reach the disk together or not at all. Values are staged in memory; Commit writes
/// each one to a synced temporary file (".<name>.tmp-<pid>-…" beside its file), then a synced
/// commit record naming them (".save-commit" in the folder), then renames them over the old
/// files and removes the record. A crash before the record is in place leaves every old file;
/// after it, the next SetFolder finishes the renames before anything is read.
class SaveBatch {
 public:
  explicit SaveBatch(SaveLoad& store) : store_(&store) {}

  /// Stages `value` for `id`; a later value for the same identifier replaces it. A refused
  /// identifier (logged) makes the whole batch fail.
  template <Saveable T>
  void Save(const std::string& id, const T& value) {
    Stage(id, Encode(value));
  }

  /// Writes everything staged. Returns false (with one error line) when nothing was replaced;
  /// the old files are then all still there.
  bool Commit();

 private:
  void Stage(const std::string& id, std::vector<std::uint8_t> bytes);

  SaveLoad* store_;
  std::map<std::string, std::vector<std::uint8_t>> staged_;  // relative path → stored bytes
  bool refused_ = false;
};

/// Values and records under string identifiers. An identifier names its file in the folder
/// exactly (backslashes become slashes); one that is empty, absolute or goes up with ".." is
/// refused with an error line. A stored entry that cannot be read back (bad bytes, or not a
/// regular file: a symlink, a FIFO, a folder) gives the empty value and is moved aside to
/// "<name>.corrupt-<YYYYmmdd-HHMMSS>" with one warning, so no later save overwrites it.
class SaveLoad {
 public:
  /// Files go to `folder`, created on the first save. An empty path keeps everything in memory
  /// for the session instead (tests, or no usable data folder). Opening a folder finishes a save
  /// that was interrupted after its commit record, drops one interrupted before, and removes the
  /// temporary files that killed saves left behind.
  /// `read_only_reported`: the caller has already told the player that the folder cannot be
  /// written, so a save that fails for it says nothing more. Either way a failing folder is
  /// reported once, and again only after a save has succeeded in between.
  void SetFolder(const std::filesystem::path& folder, bool read_only_reported = false);
  const std::filesystem::path& folder() const { return folder_; }

  /// True when something is stored under `id`: an entry of that name exists, readable or not.
  bool Exists(const std::string& id) const;

  /// Replaces what is stored under `id`. Written to a temporary file that is flushed to the disk
  /// and renamed over the old one, so a crash leaves the old file or the new one, never half.
  /// Returns false (with an error line) when nothing was written.
  template <Saveable T>
  bool Save(const std::string& id, const T& value) {
    SaveBatch batch(*this);
    batch.Save(id, value);
    return batch.Commit();
  }

  /// Starts a set of saves that replace their files all together or not at all.
  SaveBatch Begin() { return SaveBatch(*this); }

  /// The value under `id`; false, 0, 0.0f or "" when nothing readable is stored.
  template <SaveScalar T>
  T Load(const std::string& id) {
    std::optional<T> value = LoadValue<T>(id);
    return value ? std::move(*value) : T{};
  }

  /// The record under `id`, or none when nothing readable is stored.
  template <SaveRecord R>
  std::optional<R> LoadRecord(const std::string& id) {
    return LoadValue<R>(id);
  }

 private:
  friend class SaveBatch;

  template <Saveable T>
  std::optional<T> LoadValue(const std::string& id) {
    std::vector<std::uint8_t> bytes;
    std::string path;
    if (!ReadBytes(id, bytes, path)) return std::nullopt;
    Decoded<T> decoded = Decode<T>(bytes);
    if (!decoded.error.empty()) SetAside(path, decoded.error);
    return std::move(decoded.value);
  }

  bool CommitBytes(const std::map<std::string, std::vector<std::uint8_t>>& staged);
  /// False when nothing is stored, the identifier is refused or the entry cannot be read (the
  /// last two are logged, and an unreadable entry is moved aside). `path` is the relative path.
  bool ReadBytes(const std::string& id, std::vector<std::uint8_t>& bytes, std::string& path);
  /// Moves the entry at `path` aside with one warning that says why and where it went.
  void SetAside(const std::string& path, const std::string& why);
  /// Applies a commit record left by an interrupted save, or notes what it names when the
  /// folder cannot be changed, so reads still see the whole save.
  void Recover();
  void RemoveStaleTemporaries();

  std::filesystem::path folder_;
  bool write_failure_reported_ = false;
  std::map<std::string, std::vector<std::uint8_t>> memory_;  // identifier → stored bytes
  // A committed save that could not be finished (read-only folder): target → its temporary file.
  std::map<std::string, std::string> pending_;
};

}  // namespace ht
