/*
 * Tests a store that keeps named values in files or in memory, in a small binary format. The
 * format tests call Encode and Decode on bytes alone; the store tests save and load through a
 * temporary folder and compare the raw files. Damaged entries are expected to be moved aside with
 * a warning, and failed saves to leave old files as they were. The batch and interruption tests
 * check that a group of files changes as a whole, with recovery run by SetFolder. Log lines are
 * captured and counted, so tests clear them between steps.
 */
#include "platform/save_load.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_util::ReadBytes;
using test_util::TempFolder;
using test_util::WriteBytes;

// Shaped like the arena's team record. Defaults other than zero show which fields a load filled.
struct TeamRecord {
  std::string Name = "Scene";
  int ZombieIndex = 1;
  int BeginCreaturesCount = 2;
  float DistanceTransformation = 0.5f;
  float SpeedMove = 3.5f;
  int BestScore = 0;
  int Rank = 0;
  float Money = 0.f;
  // The strings are the names stored in the file and the tuple order is the order written. Loading
  // matches by name, so changing a string makes files saved before it fail as holding an unknown
  // field, while reordering changes just the bytes written.
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &TeamRecord::Name), Field("ZombieIndex", &TeamRecord::ZombieIndex),
      Field("BeginCreaturesCount", &TeamRecord::BeginCreaturesCount),
      Field("DistanceTransformation", &TeamRecord::DistanceTransformation),
      Field("SpeedMove", &TeamRecord::SpeedMove), Field("BestScore", &TeamRecord::BestScore),
      Field("Rank", &TeamRecord::Rank), Field("Money", &TeamRecord::Money));
  bool operator==(const TeamRecord&) const = default;
};

struct Inner {
  bool On = false;
  static constexpr auto kFields = std::make_tuple(Field("On", &Inner::On));
  bool operator==(const Inner&) const = default;
};

struct Outer {
  Inner Child;
  std::string Label;
  // Child is itself a record with its own kFields, so encoding and decoding have to recurse.
  static constexpr auto kFields =
      std::make_tuple(Field("Child", &Outer::Child), Field("Label", &Outer::Label));
  bool operator==(const Outer&) const = default;
};

// Appends the bytes of ASCII text, so expected files read like the format.
void Text(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }

// Fills the fields in declaration order. 1.5, 3.5 and 250.25 are exact in binary, so their bytes
// can be written by hand below; Rank -1 exercises the sign.
TeamRecord SampleTeam() { return {"Red", 3, 5, 1.5f, 3.5f, 120, -1, 250.25f}; }

// Builds by hand what Encode(SampleTeam()) must give: a presence byte 01, the field count 8 as
// four bytes, the fields, then four closing bytes. A field is its name's length, the name, and a
// value with its own presence byte. Because this is written apart from the encoder, a mistake
// shared by Encode and Decode still shows.
Bytes SampleTeamBytes() {
  Bytes b = {0x01, 0x08, 0x00, 0x00, 0x00};
  // 04 is the length of "Name"; 01 marks the value as present and 03 is the length of "Red".
  b.push_back(0x04), Text(b, "Name"), b.push_back(0x01), b.push_back(0x03), Text(b, "Red");
  b.push_back(0x0B), Text(b, "ZombieIndex"), b.insert(b.end(), {0x01, 0x03, 0x00, 0x00, 0x00});
  b.push_back(0x13), Text(b, "BeginCreaturesCount"),
      b.insert(b.end(), {0x01, 0x05, 0x00, 0x00, 0x00});
  // 16 hex is 22, the length of the name. 1.5f is 0x3FC00000, stored low byte first as 00 00 C0
  // 3F.
  b.push_back(0x16), Text(b, "DistanceTransformation"),
      b.insert(b.end(), {0x01, 0x00, 0x00, 0xC0, 0x3F});
  b.push_back(0x09), Text(b, "SpeedMove"), b.insert(b.end(), {0x01, 0x00, 0x00, 0x60, 0x40});
  b.push_back(0x09), Text(b, "BestScore"), b.insert(b.end(), {0x01, 0x78, 0x00, 0x00, 0x00});
  b.push_back(0x04), Text(b, "Rank"), b.insert(b.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  b.push_back(0x05), Text(b, "Money"), b.insert(b.end(), {0x01, 0x00, 0x40, 0x7A, 0x43});
  // The count of stored properties, which must be zero.
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x00});
  return b;
}

class SaveLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch is global to the program, so TearDown turns it back on. LogCapture still collects
    // the lines that tests count.
    Log::SetStderrEnabled(false);
    store.SetFolder(folder.path());
  }
  void TearDown() override { Log::SetStderrEnabled(true); }

  std::filesystem::path File(const std::string& name) const { return folder.path() / name; }

  // Declared first, so it is destroyed last, after the store that works in it.
  TempFolder folder;
  SaveLoad store;
  LogCapture log;
};

TEST(SaveFormatTest, BoolsAreAPresenceByteAndAValueByte) {
  EXPECT_EQ(Encode(true), (Bytes{0x01, 0x01}));
  EXPECT_EQ(Encode(false), (Bytes{0x01, 0x00}));
}

TEST(SaveFormatTest, IntsAndFloatsAreFourLittleEndianBytes) {
  EXPECT_EQ(Encode(-2), (Bytes{0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(0x12345678), (Bytes{0x01, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Encode(1.0f), (Bytes{0x01, 0x00, 0x00, 0x80, 0x3F}));
  // The sign bit of -0.0f is in the last byte; a comparison by value would take it for plain zero.
  EXPECT_EQ(Encode(-0.0f), (Bytes{0x01, 0x00, 0x00, 0x00, 0x80}));
}

TEST(SaveFormatTest, StringLengthIsASevenBitVarintOfTheUtf8Bytes) {
  // é takes two bytes in UTF-8, so three characters give length 4.
  EXPECT_EQ(Encode(std::string("h\xC3\xA9!")), (Bytes{0x01, 0x04, 'h', 0xC3, 0xA9, '!'}));
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  // Seven bits go in a byte, lowest first, with the top bit set while more follow: 200 is 0x48
  // plus 1 × 128, hence C8 01. 127 and 16383 are the largest values that fit one and two bytes.
  const Case cases[] = {{0, {0x00}},         {127, {0x7F}},         {128, {0x80, 0x01}},
                        {200, {0xC8, 0x01}}, {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes bytes = Encode(std::string(c.length, 'x'));
    // Asserted, because the iterators below would run past a shorter buffer.
    ASSERT_EQ(bytes.size(), 1 + c.prefix.size() + c.length);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 1 + static_cast<long>(c.prefix.size())),
              c.prefix);
    const Decoded<std::string> back = Decode<std::string>(bytes);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.value, std::string(c.length, 'x'));
  }
}

TEST(SaveFormatTest, RecordIsItsFieldsByNameInDeclarationOrder) {
  EXPECT_EQ(Encode(SampleTeam()), SampleTeamBytes());
}

TEST(SaveFormatTest, RecordFieldsAreMatchedByNameAndMissingOnesKeepDefaults) {
  // Three of the eight fields, in another order than kFields. The null SpeedMove must keep 3.5, as
  // if it were left out.
  Bytes b = {0x01, 0x03, 0x00, 0x00, 0x00};
  b.push_back(0x04), Text(b, "Rank"), b.insert(b.end(), {0x01, 0x07, 0x00, 0x00, 0x00});
  b.push_back(0x04), Text(b, "Name"), b.insert(b.end(), {0x01, 0x02, 'A', 'b'});
  b.push_back(0x09), Text(b, "SpeedMove"), b.push_back(0x00);  // stored as null
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x00});

  const Decoded<TeamRecord> d = Decode<TeamRecord>(b);
  ASSERT_EQ(d.error, "");
  TeamRecord expected;
  expected.Rank = 7;
  expected.Name = "Ab";
  EXPECT_EQ(d.value, expected);
}

TEST(SaveFormatTest, NullValueDecodesToNothingWithoutAFault) {
  // A lone 00 is a stored null: no value, but no error either. That sets it apart from damage,
  // where error is filled.
  const Decoded<TeamRecord> d = Decode<TeamRecord>(Bytes{0x00});
  EXPECT_FALSE(d.value.has_value());
  EXPECT_EQ(d.error, "");
}

TEST(SaveFormatTest, NestedRecordsRoundTrip) {
  const Outer value{{true}, "box"};
  const Decoded<Outer> d = Decode<Outer>(Encode(value));
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.value, value);
}

TEST(SaveFormatTest, EveryCutOfAValidRecordIsAFault) {
  const Bytes whole = SampleTeamBytes();
  // n is a length that stops short of the whole, 0 included. Even a cut inside the last four bytes
  // counts, after the fields have all been read.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const Decoded<TeamRecord> d = Decode<TeamRecord>(whole.data(), n);
    EXPECT_FALSE(d.value.has_value()) << n;
    EXPECT_NE(d.error, "") << n;
  }
}

TEST(SaveFormatTest, MalformedBytesAreFaultsThatSayWhy) {
  const Bytes whole = SampleTeamBytes();
  const std::size_t first_field = 5;  // after presence byte and field count
  // Copies the sample, removes erase bytes at the given place and inserts the replacement there.
  // With equal sizes this overwrites; with erase 0 it inserts.
  const auto with = [&](std::size_t at, Bytes replacement, std::size_t erase = 0) {
    Bytes b = whole;
    b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + erase));
    b.insert(b.begin() + static_cast<long>(at), replacement.begin(), replacement.end());
    return b;
  };
  Bytes unknown_field = whole;
  unknown_field[first_field + 1] = 'X';  // "Xame"
  // Claims two fields, both Rank. The second run of bytes is the value 8 followed by the four-byte
  // property count.
  Bytes duplicate = {0x01, 0x02, 0x00, 0x00, 0x00};
  duplicate.push_back(0x04), Text(duplicate, "Rank"),
      duplicate.insert(duplicate.end(), {0x01, 0x07, 0x00, 0x00, 0x00});
  duplicate.push_back(0x04), Text(duplicate, "Rank"),
      duplicate.insert(duplicate.end(), {0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});

  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  };
  // F0 01 decodes to 0x70 + 128 = 240, longer than the whole record. The six-byte length continues
  // past the five bytes that a 32-bit number can need. The huge count comes to 268435456 fields.
  const Case cases[] = {
      {"trailing garbage", with(whole.size(), {0x00}), "unexpected bytes"},
      {"unknown field", unknown_field, "unknown field 'Xame'"},
      {"field twice", duplicate, "'Rank' stored twice"},
      {"presence byte 2", with(0, {0x02}, 1), "presence byte 0x02"},
      {"property count 1", with(whole.size() - 4, {0x01}, 1), "1 stored properties"},
      {"negative field count", with(1, {0xFF, 0xFF, 0xFF, 0xFF}, 4), "field count -1"},
      {"huge field count", with(1, {0x00, 0x00, 0x00, 0x10}, 4), "field count"},
      {"name length past the end", with(first_field, {0xF0, 0x01}, 1), "runs past the end"},
      {"six-byte length", with(first_field, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 1),
       "too long a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded<TeamRecord> d = Decode<TeamRecord>(c.bytes);
    EXPECT_FALSE(d.value.has_value());
    EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
  }
  EXPECT_NE(Decode<bool>(Bytes{0x01, 0x02}).error.find("bool byte 0x02"), std::string::npos);
  EXPECT_NE(Decode<int>(Bytes{0x01, 0x01, 0x02}).error.find("ends early"), std::string::npos);
}

TEST_F(SaveLoadTest, ZombieLockFilesHoldTheirTwoBytes) {
  ASSERT_TRUE(store.Save("ZombieLock0", true));
  ASSERT_TRUE(store.Save("ZombieLock1", false));
  EXPECT_EQ(ReadBytes(File("ZombieLock0")), (Bytes{0x01, 0x01}));
  EXPECT_EQ(ReadBytes(File("ZombieLock1")), (Bytes{0x01, 0x00}));
  EXPECT_TRUE(store.Load<bool>("ZombieLock0"));
  EXPECT_FALSE(store.Load<bool>("ZombieLock1"));

  ASSERT_TRUE(store.Save("ZombieLock0", false));  // replaces the old file
  EXPECT_EQ(ReadBytes(File("ZombieLock0")), (Bytes{0x01, 0x00}));
  // Only the two save files: no temporary is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(SaveLoadTest, EveryTypeRoundTripsThroughItsFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The length is given because the text contains a nul, at which the constructor from a plain
  // pointer would stop.
  const std::string odd("line\nnul\0end \xF0\x9F\xA7\x9F", 17);
  ASSERT_TRUE(store.Save("b", true));
  ASSERT_TRUE(store.Save("min", INT_MIN));
  ASSERT_TRUE(store.Save("max", INT_MAX));
  ASSERT_TRUE(store.Save("tiny", std::numeric_limits<float>::denorm_min()));
  ASSERT_TRUE(store.Save("nan", nan));
  ASSERT_TRUE(store.Save("s", odd));
  ASSERT_TRUE(store.Save("empty", std::string()));
  ASSERT_TRUE(store.Save("TeamSettingsData0", SampleTeam()));

  EXPECT_TRUE(store.Load<bool>("b"));
  EXPECT_EQ(store.Load<int>("min"), INT_MIN);
  EXPECT_EQ(store.Load<int>("max"), INT_MAX);
  EXPECT_EQ(store.Load<float>("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(std::isnan(store.Load<float>("nan")));
  EXPECT_EQ(store.Load<std::string>("s"), odd);
  EXPECT_EQ(store.Load<std::string>("empty"), "");
  // Load gives "" for a missing file too; Exists is what tells an empty string from none.
  EXPECT_TRUE(store.Exists("empty"));
  EXPECT_EQ(store.LoadRecord<TeamRecord>("TeamSettingsData0"), SampleTeam());
  EXPECT_EQ(ReadBytes(File("TeamSettingsData0")), SampleTeamBytes());
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(SaveLoadTest, InMemoryStoreBehavesLikeTheFolder) {
  SaveLoad memory;  // no folder set
  EXPECT_FALSE(memory.Exists("ZombieLock0"));
  EXPECT_FALSE(memory.Load<bool>("ZombieLock0"));
  ASSERT_TRUE(memory.Save("ZombieLock0", true));
  // Saved with a backslash and read below with a slash: names in memory are normalized like paths.
  ASSERT_TRUE(memory.Save("dir\\TeamSettingsData1", SampleTeam()));
  EXPECT_TRUE(memory.Exists("ZombieLock0"));
  EXPECT_TRUE(memory.Load<bool>("ZombieLock0"));
  EXPECT_EQ(memory.LoadRecord<TeamRecord>("dir/TeamSettingsData1"), SampleTeam());
  EXPECT_FALSE(memory.Save("../x", true));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(SaveLoadTest, MissingFileGivesTheEmptyValueQuietly) {
  EXPECT_FALSE(store.Exists("ZombieLock3"));
  EXPECT_FALSE(store.Load<bool>("ZombieLock3"));
  EXPECT_EQ(store.Load<int>("n"), 0);
  EXPECT_EQ(store.Load<float>("f"), 0.f);
  EXPECT_EQ(store.Load<std::string>("s"), "");
  EXPECT_FALSE(store.LoadRecord<TeamRecord>("TeamSettingsData0").has_value());
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(SaveLoadTest, UnreadableEntryIsMovedAsideWithOneWarningAndTheOthersAreKept) {
  Bytes truncated = SampleTeamBytes();
  truncated.resize(truncated.size() / 2);
  Bytes unknown = SampleTeamBytes();
  // Byte 6 is the N of "Name": five header bytes and the length byte come before it.
  unknown[6] = 'X';
  Bytes trailing = SampleTeamBytes();
  trailing.push_back(0x2A);
  const std::filesystem::path good = File("TeamSettingsData1");
  using Make = std::function<void(const std::filesystem::path&)>;
  // An entry is made either from content or by make, which creates things that are not regular
  // files. says is a piece of the expected warning.
  struct Case {
    const char* name;
    Bytes content;  // written as a file when `make` is empty
    Make make;
    const char* says;
  };
  // to is captured by value because the returned function runs later, when the parameter is gone.
  const auto link_to = [](std::filesystem::path to) -> Make {
    return [to](const std::filesystem::path& f) { std::filesystem::create_symlink(to, f); };
  };
  // The links, FIFO and folder must be recognized before any read: /dev/zero has no end, and
  // opening a FIFO for reading normally waits for a writer. "wrong type" is a saved bool false, in
  // which the field count is cut off after one byte.
  const Case cases[] = {
      {"truncated", truncated, {}, "runs past the end"},
      {"unknown field", unknown, {}, "unknown field"},
      {"trailing byte", trailing, {}, "unexpected bytes"},
      {"empty", {}, {}, "ends early"},
      {"wrong type", {0x01, 0x00}, {}, "ends early"},
      {"link to a device", {}, link_to("/dev/zero"), "symbolic link"},
      {"link to a good file", {}, link_to(good), "symbolic link"},
      {"dangling link", {}, link_to(File("nowhere")), "symbolic link"},
      {"looping link", {}, link_to(File("TeamSettingsData0")), "symbolic link"},
      {"FIFO",
       {},
       [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
       "FIFO"},
      {"folder",
       {},
       [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
       "folder"},
  };
  // Saved before the loop, as one case links to it and each case checks that it is unchanged.
  ASSERT_TRUE(store.Save("TeamSettingsData1", SampleTeam()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = File("TeamSettingsData0");
    if (c.make) {
      c.make(file);
    } else {
      WriteBytes(file, c.content);
    }
    std::error_code ec;
    // symlink_status looks at the entry itself and not at a link's target. The type is noted
    // before the load, to compare with what was set aside.
    const auto type = std::filesystem::symlink_status(file, ec).type();
    EXPECT_TRUE(store.Exists("TeamSettingsData0"));  // something is stored, readable or not
    log.Clear();
    EXPECT_FALSE(store.LoadRecord<TeamRecord>("TeamSettingsData0").has_value());
    // One line that names the file, why, and where it went; the entry itself is kept whole.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, file.string()), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, c.says), 1) << log.Lines()[0].text;
    EXPECT_EQ(std::filesystem::symlink_status(file, ec).type(),
              std::filesystem::file_type::not_found);
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
      // rfind with start 0 can match just at the front, so this tests the prefix.
      if (e.path().filename().string().rfind("TeamSettingsData0.corrupt-", 0) == 0)
        aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, aside[0].string()), 1);
    EXPECT_EQ(std::filesystem::symlink_status(aside[0], ec).type(), type);
    // Reading back the device link or the FIFO might not return, so entries built by make are
    // compared by type alone.
    if (!c.make) {
      EXPECT_EQ(ReadBytes(aside[0]), c.content);
    }
    // Clears the way for the next case, which expects one set-aside entry. remove_all deletes a
    // link and not its target, so the good file stays.
    std::filesystem::remove_all(aside[0]);
    // The good file beside it is untouched and still read.
    EXPECT_EQ(ReadBytes(good), SampleTeamBytes());
    EXPECT_EQ(store.LoadRecord<TeamRecord>("TeamSettingsData1"), SampleTeam());
  }

  WriteBytes(File("ZombieLock0"), {0x01, 0x07});
  log.Clear();
  EXPECT_FALSE(store.Load<bool>("ZombieLock0"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "bool byte 0x07"), 1);
  EXPECT_FALSE(std::filesystem::exists(File("ZombieLock0")));
  // A later save writes a fresh file and never touches what was set aside.
  ASSERT_TRUE(store.Save("ZombieLock0", true));
  EXPECT_EQ(ReadBytes(File("ZombieLock0")), (Bytes{0x01, 0x01}));
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
    if (e.path().filename().string().rfind("ZombieLock0.corrupt-", 0) == 0) {
      EXPECT_EQ(ReadBytes(e.path()), (Bytes{0x01, 0x07}));
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(SaveLoadTest, ASecondDamagedCopyIsSetAsideBesideTheFirst) {
  for (int n = 0; n < 2; ++n) {
    // Writes 01 10, then 01 11. Both loads can fall within one second, so a time in the new name
    // would not be enough to keep the two apart.
    WriteBytes(File("ZombieLock0"), {0x01, static_cast<std::uint8_t>(0x10 + n)});
    EXPECT_FALSE(store.Load<bool>("ZombieLock0"));
  }
  std::vector<Bytes> aside;
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    aside.push_back(ReadBytes(e.path()));
  // Directory order is unspecified, hence the sort. With ZombieLock0 itself gone, two entries
  // remain.
  std::sort(aside.begin(), aside.end());
  EXPECT_EQ(aside, (std::vector<Bytes>{{0x01, 0x10}, {0x01, 0x11}}));
}

TEST_F(SaveLoadTest, ExistsMeansAnEntryOfThatName) {
  EXPECT_FALSE(store.Exists("TeamSettingsData0"));
  WriteBytes(File("TeamSettingsData0"), {0xDE, 0xAD});  // not a record, but stored
  EXPECT_TRUE(store.Exists("TeamSettingsData0"));
  // The link's target does not exist, but the name is taken, and that is what counts.
  std::filesystem::create_symlink(File("nowhere"), File("dangling"));
  EXPECT_TRUE(store.Exists("dangling"));
  EXPECT_FALSE(store.Exists("sub/x"));
  EXPECT_EQ(log.Lines().size(), 0u);  // looking never moves anything
  EXPECT_TRUE(std::filesystem::is_symlink(File("dangling")));
}

// Lists names starting with a dot as well, so leftover temporaries show up. Sorted so that lists
// can be compared directly.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SaveLoadTest, BatchReplacesEveryFileOrNone) {
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(store.Save("ZombieLock" + std::to_string(k), true));
  ASSERT_TRUE(store.Save("TeamSettingsData0", SampleTeam()));
  const std::vector<std::string> names = {"TeamSettingsData0", "ZombieLock0", "ZombieLock1",
                                          "ZombieLock2"};
  TeamRecord ranked = SampleTeam();
  ranked.Rank = 5;

  // A folder in the way of one file, or a refused identifier: nothing is replaced.
  std::filesystem::create_directory(File("Blocked"));
  // The spoiler is saved last, after good entries, so the test shows that Commit holds those back
  // too. A directory cannot be replaced by a file, and ../outside leaves the folder.
  for (const char* spoiler : {"Blocked", "../outside"}) {
    SCOPED_TRACE(spoiler);
    log.Clear();
    SaveBatch batch = store.Begin();
    batch.Save("TeamSettingsData0", ranked);
    for (int k = 0; k < 3; ++k) batch.Save("ZombieLock" + std::to_string(k), false);
    // The result of this call is not looked at: a bad entry has to surface in Commit.
    batch.Save(spoiler, true);
    EXPECT_FALSE(batch.Commit());
    EXPECT_GE(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(ReadBytes(File("TeamSettingsData0")), SampleTeamBytes());
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(ReadBytes(File("ZombieLock" + std::to_string(k))), (Bytes{0x01, 0x01}));
    std::vector<std::string> expected = names;
    // 'B' sorts before 'T' and 'Z', so the front is its place in the sorted list.
    expected.insert(expected.begin(), "Blocked");
    EXPECT_EQ(Entries(folder.path()), expected);  // no temporary or record left
  }
  std::filesystem::remove(File("Blocked"));

  log.Clear();
  SaveBatch batch = store.Begin();
  batch.Save("TeamSettingsData0", SampleTeam());
  batch.Save("TeamSettingsData0", ranked);  // the later value wins
  for (int k = 0; k < 3; ++k) batch.Save("ZombieLock" + std::to_string(k), k == 1);
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(log.Lines().size(), 0u);
  EXPECT_EQ(store.LoadRecord<TeamRecord>("TeamSettingsData0"), ranked);
  EXPECT_EQ(ReadBytes(File("ZombieLock0")), (Bytes{0x01, 0x00}));
  EXPECT_EQ(ReadBytes(File("ZombieLock1")), (Bytes{0x01, 0x01}));
  EXPECT_EQ(ReadBytes(File("ZombieLock2")), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Entries(folder.path()), names);
}

// What a killed save leaves: old files, our temporaries with the new bytes, maybe a record.
class InterruptedSaveTest : public SaveLoadTest {
 protected:
  // The number after tmp- is a process id. This one lies above 4194304, the highest limit Linux
  // allows.
  static constexpr const char* kTemp0 = ".ZombieLock0.tmp-99999999-1-a";  // no such process
  static constexpr const char* kTemp1 = ".ZombieLock1.tmp-99999999-2-a";

  // The commit record: a heading, the number of files, a temporary and its target for each, both
  // ended by a nul, and a closing line that shows the record is complete. target1 lets a test
  // forge the second target. The nul is added as a char, since a string literal holding just a nul
  // would add nothing.
  static std::string Record(const std::string& target1 = "ZombieLock1") {
    std::string r = "hordetown save commit 1\n2\n";
    r += std::string(kTemp0) + '\0' + "ZombieLock0" + '\0';
    r += std::string(kTemp1) + '\0' + target1 + '\0';
    return r + "end\n";
  }
  // Old values are 01 01 and new ones 01 00. With first_renamed, ZombieLock0 already has the new
  // bytes and its temporary is gone, as after a stop between the two renames. An empty record_name
  // leaves no record.
  void Leave(bool first_renamed, const std::string& record_name, const std::string& record) {
    WriteBytes(File("ZombieLock0"), first_renamed ? Bytes{0x01, 0x00} : Bytes{0x01, 0x01});
    WriteBytes(File("ZombieLock1"), {0x01, 0x01});
    if (!first_renamed) WriteBytes(File(kTemp0), {0x01, 0x00});
    WriteBytes(File(kTemp1), {0x01, 0x00});
    if (!record_name.empty()) WriteBytes(File(record_name), Bytes(record.begin(), record.end()));
  }
  // Reads the disk and not the store, which may answer from a temporary instead.
  Bytes Lock(int k) const { return ReadBytes(File("ZombieLock" + std::to_string(k))); }
};

TEST_F(InterruptedSaveTest, OpeningFinishesACommittedSaveAndDropsAnUncommittedOne) {
  const std::string whole = Record();
  struct Case {
    const char* name;
    bool first_renamed;
    std::string record_name;
    std::string record;
    bool finished;
    int warnings;
  };
  // A record counts once it bears its final name and is whole. Dropping the last two characters
  // leaves "en" in place of the closing line. The last two cases are well formed but name a target
  // outside the folder, or one that does not belong to the temporary beside it.
  const Case cases[] = {
      {"committed, nothing renamed yet", false, ".save-commit", whole, true, 0},
      {"committed, half renamed", true, ".save-commit", whole, true, 0},
      {"record not yet in place", false, ".save-commit.tmp-99999999-3-a", whole, false, 0},
      {"no record", false, "", "", false, 0},
      {"record cut short", false, ".save-commit", whole.substr(0, whole.size() - 2), false, 1},
      {"record leads outside", false, ".save-commit", Record("../escaped"), false, 1},
      {"record swaps a temporary", false, ".save-commit", Record("ZombieLock0"), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& n : Entries(folder.path())) std::filesystem::remove(File(n));
    Leave(c.first_renamed, c.record_name, c.record);
    log.Clear();
    store.SetFolder(folder.path());
    const Bytes expected = c.finished ? Bytes{0x01, 0x00} : Bytes{0x01, 0x01};
    EXPECT_EQ(Lock(1), expected);
    // With the first rename done, ZombieLock0 was new before the opening and proves nothing about
    // it.
    if (!c.first_renamed) {
      EXPECT_EQ(Lock(0), expected);
    }
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"ZombieLock0", "ZombieLock1"}));
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escaped"));
    // Opening again changes nothing more.
    log.Clear();
    store.SetFolder(folder.path());
    EXPECT_EQ(Lock(1), expected);
    EXPECT_EQ(log.Lines().size(), 0u);
  }
}

TEST_F(InterruptedSaveTest, TemporariesOfARunningGameAreLeftAlone) {
  // The parent process is alive, so this temporary may still be in use and has to stay. The one
  // with this process's own id is expected to be removed.
  const std::string live = ".ZombieLock0.tmp-" + std::to_string(::getppid()) + "-1-a";
  const std::string mine = ".ZombieLock0.tmp-" + std::to_string(::getpid()) + "-1-a";
  WriteBytes(File(live), {0x01, 0x00});
  WriteBytes(File(mine), {0x01, 0x00});
  std::filesystem::create_directory(File("sub"));
  WriteBytes(File("sub/.x.tmp-99999999-1-a"), {0x01});
  WriteBytes(File("sub/.x.tmp-notapid"), {0x01});           // not one of ours
  WriteBytes(File(".ZombieLock3.tmp-99999999-7"), {0x01});  // as earlier versions named them
  std::filesystem::create_directory(File("ZombieLock4.corrupt-20260101-000000"));
  // Inside a set-aside folder even a matching name is kept, while the one in sub is removed.
  WriteBytes(File("ZombieLock4.corrupt-20260101-000000/.y.tmp-99999999-1-a"), {0x01});
  store.SetFolder(folder.path());
  EXPECT_EQ(Entries(folder.path()),
            (std::vector<std::string>{live, "ZombieLock4.corrupt-20260101-000000", "sub"}));
  EXPECT_EQ(Entries(File("sub")), (std::vector<std::string>{".x.tmp-notapid"}));
  EXPECT_EQ(Entries(File("ZombieLock4.corrupt-20260101-000000")).size(), 1u);
  // The three are mine, the one in sub, and the one for ZombieLock3.
  EXPECT_EQ(log.Count(LogLevel::Info, "removed 3 temporary files"), 1);
}

TEST_F(InterruptedSaveTest, ReadOnlyFolderReadsACommittedSaveFromItsTemporaries) {
  Leave(false, ".save-commit", Record());
  // Comes after Leave, which has to write. Where the folder cannot be locked, the checks below
  // would not hold, so the test is skipped.
  if (!test_util::MakeReadOnly(folder.path())) GTEST_SKIP() << "cannot make a read-only folder";
  store.SetFolder(folder.path());
  EXPECT_EQ(log.Count(LogLevel::Warning, "cannot finish an interrupted save"), 1);
  EXPECT_TRUE(store.Exists("ZombieLock0"));
  // False is the new value from the temporary; the file itself still says true, as the check of
  // Lock(0) shows.
  EXPECT_FALSE(store.Load<bool>("ZombieLock0"));
  EXPECT_FALSE(store.Load<bool>("ZombieLock1"));
  EXPECT_EQ(Lock(0), (Bytes{0x01, 0x01}));  // still the old file on the disk
  log.Clear();
  EXPECT_FALSE(store.Save("ZombieLock2", true));  // nothing lands on top of an unfinished save
  EXPECT_EQ(log.Count(LogLevel::Error, "ZombieLock2"), 1);

  // Lifts both the immutable flag and the mode bits, after which opening the folder again can do
  // the renames.
  test_util::SetImmutable(folder.path(), false);
  ::chmod(folder.path().c_str(), 0755);
  store.SetFolder(folder.path());
  EXPECT_EQ(Lock(0), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Lock(1), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"ZombieLock0", "ZombieLock1"}));
}

TEST_F(SaveLoadTest, SaveMakesMissingFoldersAndBackslashesAreSlashes) {
  store.SetFolder(folder.path() / "not" / "yet");
  // SetFolder was given a path that does not exist; the save makes it, sub included.
  ASSERT_TRUE(store.Save("sub\\ZombieLock2", true));
  EXPECT_EQ(ReadBytes(folder.path() / "not/yet/sub/ZombieLock2"), (Bytes{0x01, 0x01}));
  EXPECT_TRUE(store.Exists("sub/ZombieLock2"));
  EXPECT_TRUE(store.Load<bool>("sub\\ZombieLock2"));
}

TEST_F(SaveLoadTest, IdentifiersThatLeaveTheFolderAreRefused) {
  // A folder inside the temporary one, so a name that climbs out by one level lands where the test
  // can look for it.
  const std::filesystem::path inner = folder.path() / "data";
  std::filesystem::create_directory(inner);
  store.SetFolder(inner);
  const std::string outside = (folder.path() / "escaped").string();
  // Climbing is refused with either slash, also after first going down, as in a/../../escaped.
  // "dir/" and "." name no file, and the last one is given its length because a C path would end
  // at the nul.
  const std::string ids[] = {"",
                             outside,
                             "../escaped",
                             "a/../../escaped",
                             "..\\escaped",
                             "a\\..\\..\\escaped",
                             "dir/",
                             ".",
                             std::string("x\0y", 3)};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    log.Clear();
    EXPECT_FALSE(store.Save(id, true));
    // Counted before Load and Exists get the same identifier, so the one line belongs to Save.
    EXPECT_EQ(log.Count(LogLevel::Error, "refused identifier"), 1);
    EXPECT_FALSE(store.Load<bool>(id));
    EXPECT_FALSE(store.Exists(id));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "escaped"));
  EXPECT_TRUE(std::filesystem::is_empty(inner));
  // A name that only looks like one is fine.
  EXPECT_TRUE(store.Save("..hidden", true));
  EXPECT_TRUE(store.Load<bool>("..hidden"));
}

TEST_F(SaveLoadTest, UnwritableFolderFailsTheSaveWithOneErrorAndKeepsTheOldFile) {
  // A file where the folder should be: no permission trick, so it holds for root too.
  WriteBytes(File("blocker"), {0x42});
  store.SetFolder(File("blocker") / "data");
  EXPECT_FALSE(store.Save("ZombieLock0", true));
  EXPECT_EQ(log.Count(LogLevel::Error, "ZombieLock0"), 1);
  EXPECT_FALSE(store.Load<bool>("ZombieLock0"));
  EXPECT_EQ(ReadBytes(File("blocker")), (Bytes{0x42}));

  // A folder where the file should be: the rename fails and nothing of ours is left over.
  store.SetFolder(folder.path());
  std::filesystem::create_directories(File("TeamSettingsData0") / "child");
  log.Clear();
  EXPECT_FALSE(store.Save("TeamSettingsData0", SampleTeam()));
  EXPECT_EQ(log.Count(LogLevel::Error, "TeamSettingsData0"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(File("TeamSettingsData0") / "child"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);  // "blocker" and the folder
}

TEST_F(SaveLoadTest, AFolderThatKeepsFailingIsReportedOnceUntilASaveSucceeds) {
  WriteBytes(File("blocker"), {0x42});
  store.SetFolder(File("blocker") / "data");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(store.Save("ZombieLock0", true));
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  store.SetFolder(File("blocker") / "data", /*read_only_reported=*/true);
  EXPECT_FALSE(store.Save("ZombieLock0", true));
  EXPECT_EQ(log.Count(LogLevel::Error), 1);  // the caller said it already

  // The flag starts out set here too, so the second error counted at the end shows that the
  // successful save cleared it.
  store.SetFolder(folder.path(), /*read_only_reported=*/true);
  EXPECT_TRUE(store.Save("ZombieLock0", true));
  std::filesystem::create_directories(File("ZombieLock1"));
  EXPECT_FALSE(store.Save("ZombieLock1", true));
  EXPECT_EQ(log.Count(LogLevel::Error), 2);  // a success in between: the next failure is news
}

}  // namespace
}  // namespace ht
