#include "platform/save_load.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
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
  static constexpr auto kFields =
      std::make_tuple(Field("Child", &Outer::Child), Field("Label", &Outer::Label));
  bool operator==(const Outer&) const = default;
};

// Appends the bytes of ASCII text, so expected files read like the format.
void Text(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }

TeamRecord SampleTeam() { return {"Red", 3, 5, 1.5f, 3.5f, 120, -1, 250.25f}; }

Bytes SampleTeamBytes() {
  Bytes b = {0x01, 0x08, 0x00, 0x00, 0x00};
  b.push_back(0x04), Text(b, "Name"), b.push_back(0x01), b.push_back(0x03), Text(b, "Red");
  b.push_back(0x0B), Text(b, "ZombieIndex"), b.insert(b.end(), {0x01, 0x03, 0x00, 0x00, 0x00});
  b.push_back(0x13), Text(b, "BeginCreaturesCount"),
      b.insert(b.end(), {0x01, 0x05, 0x00, 0x00, 0x00});
  b.push_back(0x16), Text(b, "DistanceTransformation"),
      b.insert(b.end(), {0x01, 0x00, 0x00, 0xC0, 0x3F});
  b.push_back(0x09), Text(b, "SpeedMove"), b.insert(b.end(), {0x01, 0x00, 0x00, 0x60, 0x40});
  b.push_back(0x09), Text(b, "BestScore"), b.insert(b.end(), {0x01, 0x78, 0x00, 0x00, 0x00});
  b.push_back(0x04), Text(b, "Rank"), b.insert(b.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  b.push_back(0x05), Text(b, "Money"), b.insert(b.end(), {0x01, 0x00, 0x40, 0x7A, 0x43});
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x00});
  return b;
}

class SaveLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    store.SetFolder(folder.path());
  }
  void TearDown() override { Log::SetStderrEnabled(true); }

  std::filesystem::path File(const std::string& name) const { return folder.path() / name; }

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
  EXPECT_EQ(Encode(-0.0f), (Bytes{0x01, 0x00, 0x00, 0x00, 0x80}));
}

TEST(SaveFormatTest, StringLengthIsASevenBitVarintOfTheUtf8Bytes) {
  EXPECT_EQ(Encode(std::string("h\xC3\xA9!")), (Bytes{0x01, 0x04, 'h', 0xC3, 0xA9, '!'}));
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  const Case cases[] = {{0, {0x00}},         {127, {0x7F}},         {128, {0x80, 0x01}},
                        {200, {0xC8, 0x01}}, {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes bytes = Encode(std::string(c.length, 'x'));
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
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const Decoded<TeamRecord> d = Decode<TeamRecord>(whole.data(), n);
    EXPECT_FALSE(d.value.has_value()) << n;
    EXPECT_NE(d.error, "") << n;
  }
}

TEST(SaveFormatTest, MalformedBytesAreFaultsThatSayWhy) {
  const Bytes whole = SampleTeamBytes();
  const std::size_t first_field = 5;  // after presence byte and field count
  const auto with = [&](std::size_t at, Bytes replacement, std::size_t erase = 0) {
    Bytes b = whole;
    b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + erase));
    b.insert(b.begin() + static_cast<long>(at), replacement.begin(), replacement.end());
    return b;
  };
  Bytes unknown_field = whole;
  unknown_field[first_field + 1] = 'X';  // "Xame"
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

TEST_F(SaveLoadTest, BadFileReadsEmptyWithOneWarningAndIsLeftAsItWas) {
  Bytes truncated = SampleTeamBytes();
  truncated.resize(truncated.size() / 2);
  Bytes unknown = SampleTeamBytes();
  unknown[6] = 'X';
  Bytes trailing = SampleTeamBytes();
  trailing.push_back(0x2A);
  const Bytes cases[] = {truncated, unknown, trailing, Bytes{}, Bytes{0x01, 0x00}};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    WriteBytes(File("TeamSettingsData0"), bytes);
    log.Clear();
    EXPECT_FALSE(store.LoadRecord<TeamRecord>("TeamSettingsData0").has_value());
    EXPECT_EQ(log.Count(LogLevel::Warning, File("TeamSettingsData0").string()), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(ReadBytes(File("TeamSettingsData0")), bytes);
    EXPECT_TRUE(store.Exists("TeamSettingsData0"));
  }

  WriteBytes(File("ZombieLock0"), {0x01, 0x07});
  log.Clear();
  EXPECT_FALSE(store.Load<bool>("ZombieLock0"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "bool byte 0x07"), 1);
  EXPECT_EQ(ReadBytes(File("ZombieLock0")), (Bytes{0x01, 0x07}));
}

TEST_F(SaveLoadTest, ExistsMeansTheFileExists) {
  EXPECT_FALSE(store.Exists("TeamSettingsData0"));
  WriteBytes(File("TeamSettingsData0"), {0xDE, 0xAD});  // not a record, but a file
  EXPECT_TRUE(store.Exists("TeamSettingsData0"));
  std::filesystem::create_directory(File("folder"));
  EXPECT_FALSE(store.Exists("folder"));
  log.Clear();
  EXPECT_FALSE(store.Load<bool>("folder"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "not a file"), 1);
}

TEST_F(SaveLoadTest, SaveMakesMissingFoldersAndBackslashesAreSlashes) {
  store.SetFolder(folder.path() / "not" / "yet");
  ASSERT_TRUE(store.Save("sub\\ZombieLock2", true));
  EXPECT_EQ(ReadBytes(folder.path() / "not/yet/sub/ZombieLock2"), (Bytes{0x01, 0x01}));
  EXPECT_TRUE(store.Exists("sub/ZombieLock2"));
  EXPECT_TRUE(store.Load<bool>("sub\\ZombieLock2"));
}

TEST_F(SaveLoadTest, IdentifiersThatLeaveTheFolderAreRefused) {
  const std::filesystem::path inner = folder.path() / "data";
  std::filesystem::create_directory(inner);
  store.SetFolder(inner);
  const std::string outside = (folder.path() / "escaped").string();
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

}  // namespace
}  // namespace ht
