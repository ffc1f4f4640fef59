// The settings block's defaults and offsets, and the qmw32.inn round trip with files of other
// lengths and magics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plot/shell/settings.h"
#include "tests/support/reset_all.h"

namespace {

namespace fs = std::filesystem;

std::vector<BYTE> file_bytes(const std::string& path) {
    std::vector<BYTE> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(BYTE(c));
    fclose(f);
    return out;
}

void write_bytes(const std::string& path, const std::vector<BYTE>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

int32_t i32_at(const std::vector<BYTE>& b, size_t off) {
    return int32_t(uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
                   uint32_t(b[off + 3]) << 24);
}
float f32_at(const std::vector<BYTE>& b, size_t off) {
    uint32_t bits = uint32_t(i32_at(b, off));
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(QMW_TEST_OUT) / "settings" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "qmw32.inn").string();
        test_reset_all();
    }
    void TearDown() override { test_reset_all(); }
    fs::path dir;
    std::string path;
};

TEST_F(Settings, DefaultsWrittenAtTheirOffsets) {
    ASSERT_TRUE(app_write_settings_file(path.c_str(), app_settings, "/home/u/data/file.dat"));
    auto b = file_bytes(path);
    ASSERT_EQ(b.size(), size_t(SETTINGS_FILE_SIZE));
    EXPECT_EQ(b.size(), 776u);
    const BYTE head[] = {0x01, 0x88, 0x00, 0x00, 0x88, 0x02, 0x00, 0x00};
    EXPECT_EQ(memcmp(b.data(), head, 8), 0);
    const size_t o = 8;  // block offsets lie 8 bytes into the file
    struct IntCase {
        int offset;
        int32_t want;
    } ints[] = {{16, 50},    {20, 40},    {24, 490},   {28, 380},   {32, 250}, {44, 430},
                {96, 30},    {176, 150},  {244, 1},    {372, 20},   {376, 20}, {408, -3000},
                {412, -3000}, {616, 35},  {620, 60},   {624, 50},   {628, -20}, {640, 0}};
    for (const auto& c : ints) EXPECT_EQ(i32_at(b, o + c.offset), c.want) << "offset " << c.offset;
    struct FloatCase {
        int offset;
        float want;
    } floats[] = {{80, 1.0f},   {152, 0.5f},   {156, 0.4f},   {164, 0.75f}, {168, 0.03f},
                  {196, 0.64f}, {200, 0.8f},   {224, 0.1f},   {380, 15.0f}, {420, 1e-08f},
                  {444, 1.65f}, {604, 0.0f}};
    for (const auto& c : floats)
        EXPECT_EQ(f32_at(b, o + c.offset), c.want) << "offset " << c.offset;
    struct ByteCase {
        int offset;
        BYTE want;
    } bytes[] = {{74, 8},   {76, 1},   {86, 17},  {87, 0},   {88, 0},   {89, 0},   {101, 'h'},
                 {114, 2},  {182, 1},  {187, 0},  {188, 1},  {189, 2},  {190, '/'}, {238, 1},
                 {241, 6},  {333, 2},  {368, 8},  {393, 1},  {394, 0},  {395, 1},  {398, 1},
                 {399, 1},  {452, 1},  {453, 0},  {601, 1},  {602, 2},  {647, 1}};
    for (const auto& c : bytes) EXPECT_EQ(b[o + c.offset], c.want) << "offset " << c.offset;
    // The tail: the folder of the data file, zero-terminated and zero-padded.
    std::string tail(reinterpret_cast<const char*>(b.data()) + 656, 120);
    EXPECT_EQ(std::string(tail.c_str()), "/home/u/data/");
    EXPECT_EQ(tail.find_first_not_of('\0', 13), std::string::npos);
}

TEST_F(Settings, RoundTripKeepsEveryByte) {
    // Every byte of the block set to a distinct value, spare bytes included.
    BYTE image[SETTINGS_BLOCK_SIZE];
    for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i) image[i] = BYTE(i * 7 + 3);
    SettingsBlock s;
    settings_decode(image, s);
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/data/"));
    auto first = file_bytes(path);
    ASSERT_EQ(first.size(), 776u);
    EXPECT_EQ(memcmp(first.data() + 8, image, SETTINGS_BLOCK_SIZE), 0);

    SettingsBlock back;  // defaults, then the file
    back.remember_folder = 1;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_EQ(r.status, SettingsRead::read);
    EXPECT_EQ(r.bytes_read, SETTINGS_BLOCK_SIZE);
    BYTE again[SETTINGS_BLOCK_SIZE];
    settings_encode(back, again);
    EXPECT_EQ(memcmp(again, image, SETTINGS_BLOCK_SIZE), 0);
    ASSERT_TRUE(app_write_settings_file(path.c_str(), back, "/data/"));
    EXPECT_EQ(file_bytes(path), first);
}

TEST_F(Settings, DataFolderRestoredOnlyWhenAskedFor) {
    SettingsBlock s;
    s.remember_folder = 1;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/home/u/My Data/run1.dat"));
    SettingsBlock back;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_TRUE(r.folder_read);
    EXPECT_EQ(r.data_folder, "/home/u/My Data/");
    r = app_read_settings_file(path.c_str(), back, false, false);  // the cwd switch
    EXPECT_FALSE(r.folder_read);
    s.remember_folder = 0;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/home/u/x.dat"));
    r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_FALSE(r.folder_read);
}

TEST_F(Settings, FolderTooLongForTheTailIsNotCut) {
    std::string longer = "/" + std::string(130, 'd') + "/file.dat";
    SettingsBlock s;
    s.remember_folder = 1;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, longer.c_str()));
    auto b = file_bytes(path);
    ASSERT_EQ(b.size(), 776u);
    for (size_t i = 656; i < 776; ++i) ASSERT_EQ(b[i], 0) << i;
    SettingsBlock back;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_EQ(r.data_folder, "");
}

TEST_F(Settings, UnterminatedTailIsReadSafely) {
    SettingsBlock s;
    s.remember_folder = 1;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, ""));
    auto b = file_bytes(path);
    for (size_t i = 656; i < 776; ++i) b[i] = 'x';
    b.push_back('y');  // bytes after the tail are not part of it
    write_bytes(path, b);
    SettingsBlock back;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_EQ(r.data_folder, std::string(120, 'x'));
}

TEST_F(Settings, OtherLengthsAndMagics) {
    SettingsBlock marked;
    for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i) *settings_field(marked, i) = 0x5a;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), marked, "/data/"));
    const auto good = file_bytes(path);
    BYTE defaults[SETTINGS_BLOCK_SIZE];
    settings_encode(SettingsBlock{}, defaults);

    struct Case {
        const char* name;
        int32_t magic, length;
        size_t file_size;  // bytes of the file kept
        bool debug;
        SettingsRead status;
        int bytes_read;
        bool folder;  // only a block of exactly 648 bytes (with offset 242 set) brings it
    } cases[] = {
        {"length 600", SETTINGS_MAGIC, 600, 776, false, SettingsRead::read, 600, false},
        {"length above the block", SETTINGS_MAGIC, 100000, 776, false, SettingsRead::read, 648,
         false},
        {"negative length", SETTINGS_MAGIC, -5, 776, false, SettingsRead::read, 0, false},
        {"short file", SETTINGS_MAGIC, 648, 300, false, SettingsRead::read, 292, false},
        {"wrong magic", 0x1234, 648, 776, false, SettingsRead::wrong_magic, 0, false},
        {"wrong magic with DBG", 0x1234, 648, 776, true, SettingsRead::read, 648, true},
        {"header cut short", SETTINGS_MAGIC, 648, 6, false, SettingsRead::wrong_magic, 0, false},
    };
    for (const auto& c : cases) {
        auto b = good;
        for (int i = 0; i < 4; ++i) {
            b[size_t(i)] = BYTE(uint32_t(c.magic) >> (8 * i));
            b[size_t(4 + i)] = BYTE(uint32_t(c.length) >> (8 * i));
        }
        b.resize(c.file_size);
        write_bytes(path, b);
        SettingsBlock s;
        s.remember_folder = 0;
        auto r = app_read_settings_file(path.c_str(), s, c.debug, true);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.bytes_read, c.bytes_read) << c.name;
        EXPECT_EQ(r.folder_read, c.folder) << c.name;
        BYTE got[SETTINGS_BLOCK_SIZE];
        settings_encode(s, got);
        for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i)
            ASSERT_EQ(got[i], i < c.bytes_read ? 0x5a : defaults[i]) << c.name << " byte " << i;
    }
}

TEST_F(Settings, GarbageFilesAreHandled) {
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 200; ++round) {
        std::vector<BYTE> b(next() % 1200);
        for (auto& byte : b) byte = BYTE(next() >> 16);
        if (round % 2 && b.size() >= 8) {  // half of them with the right magic
            b[0] = 0x01;
            b[1] = 0x88;
            b[2] = b[3] = 0;
        }
        write_bytes(path, b);
        SettingsBlock s;
        auto r = app_read_settings_file(path.c_str(), s, false, true);
        EXPECT_LE(r.bytes_read, SETTINGS_BLOCK_SIZE);
        EXPECT_LE(r.data_folder.size(), size_t(SETTINGS_FOLDER_SIZE));
        EXPECT_EQ(r.status == SettingsRead::read, round % 2 == 1 && b.size() >= 8);
    }
}

TEST_F(Settings, MissingFileKeepsDefaults) {
    SettingsBlock s;
    auto r = app_read_settings_file((dir / "none.inn").string().c_str(), s, false, true);
    EXPECT_EQ(r.status, SettingsRead::missing);
    BYTE got[SETTINGS_BLOCK_SIZE], want[SETTINGS_BLOCK_SIZE];
    settings_encode(s, got);
    settings_encode(SettingsBlock{}, want);
    EXPECT_EQ(memcmp(got, want, SETTINGS_BLOCK_SIZE), 0);
}

TEST_F(Settings, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(app_write_settings_file(path.c_str(), app_settings, "/data/"));
    const auto before = file_bytes(path);
    SettingsBlock other;
    other.arrow_angle = 45;
    // A folder that does not exist: nothing can be created, the call says so.
    EXPECT_FALSE(app_write_settings_file((dir / "no" / "qmw32.inn").string().c_str(), other, ""));
    // The target is a folder: the rename fails and the temporary file is removed.
    fs::create_directories(dir / "taken.inn");
    fs::create_directories(dir / "taken.inn" / "inside");
    EXPECT_FALSE(app_write_settings_file((dir / "taken.inn").string().c_str(), other, ""));
    EXPECT_EQ(file_bytes(path), before);
    int left = 0;
    for (const auto& e : fs::directory_iterator(dir)) left += e.path().filename() != "qmw32.inn" &&
                                                          e.path().filename() != "taken.inn";
    EXPECT_EQ(left, 0);
}

TEST_F(Settings, FieldAccessByOffset) {
    SettingsBlock s;
    EXPECT_EQ(*settings_field(s, 101), 'h');
    EXPECT_EQ(settings_field(s, 86), &s.arrow_angle);
    EXPECT_EQ(settings_field(s, 648), nullptr);
    EXPECT_EQ(settings_field(s, -1), nullptr);
}

}  // namespace
