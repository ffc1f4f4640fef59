// The settings block's defaults and offsets, and the qmw32.inn round trip with files of other
// lengths and magics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <cmath>
#include <climits>
#include <string>
#include <vector>

#include "plot/shell/settings.h"
#include "tests/support/reset_all.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, so a missing file and an empty one look the
// same here; callers tell them apart by checking the size.
std::vector<BYTE> file_bytes(const std::string& path) {
    std::vector<BYTE> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    // Kept as int so that a 0xFF byte (255) stays different from EOF, which is negative; in a BYTE
    // the two could not be told apart.
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(BYTE(c));
    fclose(f);
    return out;
}

// The ASSERT leaves only this helper, not the calling test. It also needs a function returning
// void, so the helper can't hand back a result.
void write_bytes(const std::string& path, const std::vector<BYTE>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Puts a little-endian value together byte by byte, whatever the byte order of the machine: 88 02
// 00 00 gives 0x288 = 648. Each byte is widened to uint32_t first, so a high last byte isn't
// shifted into the sign of an int. The caller must make sure that off + 3 lies inside the vector.
int32_t i32_at(const std::vector<BYTE>& b, size_t off) {
    return int32_t(uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
                   uint32_t(b[off + 3]) << 24);
}
// Carries the bit pattern over with memcpy and rounds nothing, so a test can compare the result
// for exact equality with a float literal.
float f32_at(const std::vector<BYTE>& b, size_t off) {
    uint32_t bits = uint32_t(i32_at(b, off));
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Gives each test a folder named after it, so no test sees the files of another. The reset runs
// before and after because some tests read into the global app_settings, and those values would
// otherwise reach the next test.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(QMW_TEST_OUT) / "settings" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run must go first: FailedWriteKeepsTheOldFile counts the entries
        // of this folder.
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
    // Right after the reset app_settings holds the defaults. The path handed over includes a file
    // name, though only its folder belongs in the tail.
    ASSERT_TRUE(app_write_settings_file(path.c_str(), app_settings, "/home/u/data/file.dat"));
    auto b = file_bytes(path);
    ASSERT_EQ(b.size(), size_t(SETTINGS_FILE_SIZE));
    // 776 is 8 bytes of header, 648 of block and 120 of tail.
    EXPECT_EQ(b.size(), 776u);
    // Two little-endian integers: 01 88 00 00 is the magic 0x8801, and 88 02 00 00 is 0x288 = 648,
    // the length of the block without header and tail.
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
    // Building the string from c_str() stops at the first zero byte, so this compares the folder
    // alone and leaves out the padding.
    EXPECT_EQ(std::string(tail.c_str()), "/home/u/data/");
    // The folder has 13 characters, so position 13 is its terminator; from there to the end of the
    // 120 bytes only zeros may follow.
    EXPECT_EQ(tail.find_first_not_of('\0', 13), std::string::npos);
}

TEST_F(Settings, RoundTripKeepsEveryByte) {
    // Every byte of the block set to a distinct value, spare bytes included.
    BYTE image[SETTINGS_BLOCK_SIZE];
    // 7 is odd, so the pattern repeats only after 256 bytes. A field that is decoded or encoded a
    // few bytes off its place therefore picks up wrong values and shows in the comparison.
    for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i) image[i] = BYTE(i * 7 + 3);
    SettingsBlock s;
    settings_decode(image, s);
    // This block was decoded without a range check, so the write has to put out the raw image
    // unchanged, including values no setting may have in memory.
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/data/"));
    auto first = file_bytes(path);
    ASSERT_EQ(first.size(), 776u);
    EXPECT_EQ(memcmp(first.data() + 8, image, SETTINGS_BLOCK_SIZE), 0);

    SettingsBlock back;  // defaults, then the file
    back.remember_folder = 1;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_EQ(r.status, SettingsRead::read);
    EXPECT_EQ(r.bytes_read, SETTINGS_BLOCK_SIZE);
    // In memory the values are in range; what the file held goes back as it was.
    SettingsBlock want = s;
    settings_clamp(want);
    BYTE again[SETTINGS_BLOCK_SIZE], want_image[SETTINGS_BLOCK_SIZE];
    // Blocks are compared by their encoded images, so just the 648 bytes that have a place in the
    // file count, not how the structure is laid out in memory.
    settings_encode(back, again);
    settings_encode(want, want_image);
    EXPECT_EQ(memcmp(again, want_image, SETTINGS_BLOCK_SIZE), 0);
    ASSERT_TRUE(app_write_settings_file(path.c_str(), back, "/data/"));
    // Although back was put into range on reading, saving it must give the first file again, byte
    // for byte.
    EXPECT_EQ(file_bytes(path), first);
}

// Values a file holds outside their range are put into it when the block is read.
TEST_F(Settings, ValuesReadAreRangeChecked) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    enum Kind { F32, I32, U8 };
    struct Case {
        const char* name;
        int offset;
        Kind kind;
        // A double holds every 32-bit integer exactly as well as the float inputs, so one table
        // serves the three kinds; the value is converted to its real type when it is stored at the
        // offset.
        double value, want;
    } cases[] = {
        {"mark size 1e30", 436, F32, 1e30, 100},
        {"mark size NaN", 436, F32, nan, 1},
        {"mark size negative", 436, F32, -5, 0},
        {"mark size 0 stays (one pixel marks)", 436, F32, 0, 0},
        {"line weight INT_MIN", 244, I32, INT32_MIN, 1},
        {"line weight 1000", 244, I32, 1000, 9},
        {"tic size -inf (outside)", 440, F32, -inf, -100},
        {"tic size negative stays", 440, F32, -2, -2},
        {"minor ratio 0", 444, F32, 0, 0.1f},
        {"dash length 0.1", 432, F32, 0.1, 1},
        {"dash length 10", 432, F32, 10, 6},
        {"tightness weight INT_MIN", 616, I32, INT32_MIN, -10000},
        {"divisible-by-3 weight INT_MAX", 628, I32, INT32_MAX, 10000},
        {"grid kind 'x'", 101, U8, 'x', 'h'},
        {"grid kind 'f' stays", 101, U8, 'f', 'f'},
        {"date order out of range", 188, U8, 9, 1},
        {"date order not a permutation", 189, U8, 0, 2},
        {"date separator digit", 190, U8, '5', '/'},
        {"date separator dot stays", 190, U8, '.', '.'},
        {"flag 7", 113, U8, 7, 1},
        {"arrow angle 200", 86, U8, 200, 90},
        {"tile columns 0", 601, U8, 0, 1},
        {"tile gap -50", 604, F32, -50, -1},
        {"max columns negative", 176, I32, -3, 1},
        {"main window left INT_MIN", 0, I32, INT32_MIN, -32767},
        {"screen colour 100", 249 + 3, U8, 100, 3},
        {"screen colour 'none' stays", 249 + 3, U8, 254, 254},
        {"print colour 100", 277 + 5, U8, 100, 254},
        {"longest connect line NaN", 128, F32, nan, 0},
        {"period on x negative stays", 132, F32, -360, -360},
        {"fft time scale 0", 424, F32, 0, 1},
        {"choice outside its values", 102, U8, 1, 0},
    };
    // Each case starts from the encoded defaults and spoils one field, so a wrong result can't
    // come from a neighbour that was out of range too.
    BYTE defaults[SETTINGS_BLOCK_SIZE];
    settings_encode(SettingsBlock{}, defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> b(SETTINGS_FILE_SIZE, 0);
        const BYTE head[] = {0x01, 0x88, 0x00, 0x00, 0x88, 0x02, 0x00, 0x00};
        memcpy(b.data(), head, 8);
        memcpy(b.data() + 8, defaults, SETTINGS_BLOCK_SIZE);
        // Offsets in the table count from the start of the block; the mark size at 436 therefore
        // lies at byte 444 of the file.
        BYTE* at = b.data() + 8 + c.offset;
        if (c.kind == F32) {
            const float f = float(c.value);
            memcpy(at, &f, 4);
        } else if (c.kind == I32) {
            const int32_t v = int32_t(c.value);
            memcpy(at, &v, 4);
        } else {
            *at = BYTE(c.value);
        }
        write_bytes(path, b);
        SettingsBlock s;
        ASSERT_EQ(app_read_settings_file(path.c_str(), s, false, false).status, SettingsRead::read);
        BYTE got[SETTINGS_BLOCK_SIZE];
        // The result is looked up by offset in the encoded image, so the table needs no member
        // names. This works on a block just read because encoding gives the values in memory, not
        // the bytes the file had.
        settings_encode(s, got);
        const std::vector<BYTE> got_v(got, got + SETTINGS_BLOCK_SIZE);
        if (c.kind == F32) {
            EXPECT_FLOAT_EQ(f32_at(got_v, size_t(c.offset)), float(c.want));
        } else if (c.kind == I32) {
            EXPECT_EQ(i32_at(got_v, size_t(c.offset)), int32_t(c.want));
        } else {
            EXPECT_EQ(got[c.offset], BYTE(c.want));
        }
        // The three order bytes lie at 187 to 189 and default to 0, 1, 2. Writing 9 at 188 gives
        // 0, 9, 2; writing 0 at 189 gives 0, 1, 0, where each value is in range but one occurs
        // twice. In both cases the whole order must return to the default, not just the byte that
        // was changed.
        if (c.offset == 188 || c.offset == 189) {
            EXPECT_EQ(memcmp(s.date_order, SettingsBlock{}.date_order, 3), 0);
        }
    }
    // A file-type list without its terminator is cut to its 28 characters.
    std::vector<BYTE> b(SETTINGS_FILE_SIZE, 'a');
    const BYTE head[] = {0x01, 0x88, 0x00, 0x00, 0x88, 0x02, 0x00, 0x00};
    memcpy(b.data(), head, 8);
    write_bytes(path, b);
    SettingsBlock s;
    app_read_settings_file(path.c_str(), s, false, false);
    EXPECT_EQ(strlen(s.file_types), 28u);
}

// The defaults lie in range; any block is put into range in one pass, with finite floats.
TEST_F(Settings, RangeCheckKeepsValidBlocks) {
    SettingsBlock d;
    // The range check must not alter a fresh block; a default outside its own range would show
    // here as a differing byte.
    settings_clamp(d);
    BYTE a[SETTINGS_BLOCK_SIZE], b[SETTINGS_BLOCK_SIZE];
    settings_encode(d, a);
    settings_encode(SettingsBlock{}, b);
    EXPECT_EQ(memcmp(a, b, SETTINGS_BLOCK_SIZE), 0);
    unsigned seed = 99;
    for (int round = 0; round < 300; ++round) {
        BYTE image[SETTINGS_BLOCK_SIZE];
        // A fixed seed makes each run test the same 300 blocks, so a failing round can be
        // repeated. The shift takes higher bits because the low bits of such a generator repeat
        // after short periods. The unsigned arithmetic wraps by definition.
        for (BYTE& byte : image) byte = BYTE((seed = seed * 1103515245u + 12345u) >> 16);
        SettingsBlock s;
        settings_decode(image, s);
        settings_clamp(s);
        settings_encode(s, a);
        settings_clamp(s);
        settings_encode(s, b);
        // The second pass must find nothing left to do. If correcting one field could push another
        // out of range, the two images would differ.
        ASSERT_EQ(memcmp(a, b, SETTINGS_BLOCK_SIZE), 0) << round;
        // The comparison above can't catch a NaN that the check leaves alone, since its bytes are
        // the same in both images. The floats are therefore tested one by one.
        for (float f : {s.arrow_size, s.mark_size, s.tic_size, s.tic_minor_ratio, s.dash_length, s.bar_width,
                        s.bar_space, s.connect_longest, s.x_period, s.text_line_spacing, s.legend_marker_size,
                        s.tile_gap, s.fit_tolerance, s.fft_time_scale, s.rotation_step})
            ASSERT_TRUE(std::isfinite(f)) << round;
        ASSERT_GE(s.default_line_weight, 1);
        ASSERT_LE(s.default_line_weight, 9);
    }
}

// The range check changes memory only: a setting the user leaves alone goes back to the file
// with the bytes it had; one the user changes is written with its new value.
TEST_F(Settings, UnchangedSettingsKeepTheirFileBytes) {
    // Four fields get values outside their range, one of them a NaN. The file must keep them even
    // though the program works with corrected ones.
    BYTE image[SETTINGS_BLOCK_SIZE];
    settings_encode(SettingsBlock{}, image);
    const float huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t low = INT32_MIN;
    memcpy(image + 436, &huge, 4);  // mark size
    memcpy(image + 440, &nan, 4);   // tic size
    memcpy(image + 244, &low, 4);   // line weight
    image[101] = 'x';               // grid kind
    std::vector<BYTE> b(SETTINGS_FILE_SIZE, 0);
    const BYTE head[] = {0x01, 0x88, 0x00, 0x00, 0x88, 0x02, 0x00, 0x00};
    memcpy(b.data(), head, 8);
    memcpy(b.data() + 8, image, SETTINGS_BLOCK_SIZE);
    write_bytes(path, b);
    ASSERT_EQ(app_read_settings_file(path.c_str(), app_settings, false, false).status, SettingsRead::read);
    EXPECT_EQ(app_settings.mark_size, 100.0f);
    EXPECT_EQ(app_settings.tic_size, 1.0f);
    EXPECT_EQ(app_settings.default_line_weight, 1);
    // An empty path writes a tail of zeros, which matches the zero tail of the file built above;
    // otherwise the whole-file comparison would fail on the folder.
    ASSERT_TRUE(app_write_settings_file(path.c_str(), app_settings, ""));
    EXPECT_EQ(file_bytes(path), b);
    // 2.0 differs from the 100.0 that the range check had put in memory, so this counts as a
    // change and replaces the 1e30 in the file. The other three fields still hold their corrected
    // values and must keep their old bytes.
    app_settings.mark_size = 2.0f;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), app_settings, ""));
    const auto changed = file_bytes(path);
    EXPECT_EQ(f32_at(changed, 8 + 436), 2.0f);
    for (size_t i = 0; i < b.size(); ++i) {
        // Skips file bytes 444 to 447, the four bytes of the one float that was changed.
        if (i >= 8 + 436 && i < 8 + 440) continue;  // the mark size
        ASSERT_EQ(changed[i], b[i]) << "byte " << i;
    }
}

TEST_F(Settings, DataFolderRestoredOnlyWhenAskedFor) {
    SettingsBlock s;
    s.remember_folder = 1;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/home/u/My Data/run1.dat"));
    SettingsBlock back;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_TRUE(r.folder_read);
    EXPECT_EQ(r.data_folder, "/home/u/My Data/");
    // The file still has its flag set; the last argument alone is enough to keep the folder from
    // being read.
    r = app_read_settings_file(path.c_str(), back, false, false);  // the cwd switch
    EXPECT_FALSE(r.folder_read);
    s.remember_folder = 0;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), s, "/home/u/x.dat"));
    // Now the argument asks for the folder but the flag in the file is 0. Both are needed, so
    // nothing is restored.
    r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_FALSE(r.folder_read);
}

TEST_F(Settings, FolderTooLongForTheTailIsNotCut) {
    // The folder part is 132 characters long (two slashes and 130 letters), more than the 120
    // bytes of the tail. A shortened path would name some other folder, so the tail must stay all
    // zeros and the folder read back must be empty.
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
    // All 120 bytes are filled, so no zero marks the end of the folder; the read has to stop at
    // the size of the tail and must not take in the 'y' that follows.
    for (size_t i = 656; i < 776; ++i) b[i] = 'x';
    b.push_back('y');  // bytes after the tail are not part of it
    write_bytes(path, b);
    SettingsBlock back;
    auto r = app_read_settings_file(path.c_str(), back, false, true);
    EXPECT_EQ(r.data_folder, std::string(120, 'x'));
}

TEST_F(Settings, OtherLengthsAndMagics) {
    SettingsBlock marked;
    // Fills the block through settings_field, which also shows that every offset from 0 to 647
    // gives a writable byte.
    for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i) *settings_field(marked, i) = 0x5a;
    ASSERT_TRUE(app_write_settings_file(path.c_str(), marked, "/data/"));
    const auto good = file_bytes(path);
    BYTE defaults[SETTINGS_BLOCK_SIZE];
    settings_encode(SettingsBlock{}, defaults);

    // Bytes taken are the least of the stated length, the block size and what the file has after
    // its header: a file of 300 bytes gives 300 - 8 = 292, a length of 100000 gives 648, and -5
    // gives 0. A header of 6 bytes counts as a wrong magic. The debug argument lets a wrong magic
    // through.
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
            // Both header fields are stored with the low byte first. The cast to uint32_t gives a
            // negative length its two's complement form: -5 becomes FB FF FF FF.
            b[size_t(i)] = BYTE(uint32_t(c.magic) >> (8 * i));
            b[size_t(4 + i)] = BYTE(uint32_t(c.length) >> (8 * i));
        }
        // Cut only after the header is patched, because the 6-byte case removes part of the length
        // field that the loop has just written.
        b.resize(c.file_size);
        write_bytes(path, b);
        SettingsBlock s;
        // Turned off in memory, so a folder that comes back can only be due to the flag in the
        // file.
        s.remember_folder = 0;
        auto r = app_read_settings_file(path.c_str(), s, c.debug, true);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.bytes_read, c.bytes_read) << c.name;
        EXPECT_EQ(r.folder_read, c.folder) << c.name;
        // The bytes read, then the defaults, put into range.
        BYTE want_image[SETTINGS_BLOCK_SIZE];
        // A short block replaces just its first bytes. With 292 bytes read, offsets 0 to 291 hold
        // 0x5a and the rest keep their defaults, even where the cut falls inside a field.
        for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i) want_image[i] = i < c.bytes_read ? 0x5a : defaults[i];
        SettingsBlock want;
        settings_decode(want_image, want);
        settings_clamp(want);
        settings_encode(want, want_image);
        BYTE got[SETTINGS_BLOCK_SIZE];
        settings_encode(s, got);
        for (int i = 0; i < SETTINGS_BLOCK_SIZE; ++i)
            ASSERT_EQ(got[i], want_image[i]) << c.name << " byte " << i;
    }
}

TEST_F(Settings, GarbageFilesAreHandled) {
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 1199, so there are files shorter than the header, files cut inside
        // the block, and files that go on after the tail.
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
        // The length field is random as well and may be negative or huge, yet the count must never
        // exceed the block.
        EXPECT_LE(r.bytes_read, SETTINGS_BLOCK_SIZE);
        EXPECT_LE(r.data_folder.size(), size_t(SETTINGS_FOLDER_SIZE));
        // Checked in both directions: odd rounds with a full header must be read, while even
        // rounds and files under 8 bytes must be refused. The fixed seed keeps a random header
        // from matching the magic in some runs and not in others.
        EXPECT_EQ(r.status == SettingsRead::read, round % 2 == 1 && b.size() >= 8);
    }
}

TEST_F(Settings, MissingFileKeepsDefaults) {
    SettingsBlock s;
    auto r = app_read_settings_file((dir / "none.inn").string().c_str(), s, false, true);
    // A missing file has its own status, distinct from wrong_magic, and leaves the block as it was
    // constructed.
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
    // Differs from the default angle of 17, so if a failed call wrote to the first file after all,
    // the byte comparison would show it.
    other.arrow_angle = 45;
    // A folder that does not exist: nothing can be created, the call says so.
    EXPECT_FALSE(app_write_settings_file((dir / "no" / "qmw32.inn").string().c_str(), other, ""));
    // The target is a folder: the rename fails and the temporary file is removed.
    fs::create_directories(dir / "taken.inn");
    // With something inside, the target is a folder that can't simply be removed to make room for
    // the new file.
    fs::create_directories(dir / "taken.inn" / "inside");
    EXPECT_FALSE(app_write_settings_file((dir / "taken.inn").string().c_str(), other, ""));
    EXPECT_EQ(file_bytes(path), before);
    int left = 0;
    // Counts whatever isn't one of the two expected entries, so a forgotten temporary file is
    // found under any name.
    for (const auto& e : fs::directory_iterator(dir)) left += e.path().filename() != "qmw32.inn" &&
                                                          e.path().filename() != "taken.inn";
    EXPECT_EQ(left, 0);
}

TEST_F(Settings, FieldAccessByOffset) {
    SettingsBlock s;
    EXPECT_EQ(*settings_field(s, 101), 'h');
    // The pointer must lead into the block itself, not to a copy, since callers write through it.
    // Valid offsets run from 0 to 647; 648, one past the end, and -1 give null.
    EXPECT_EQ(settings_field(s, 86), &s.arrow_angle);
    EXPECT_EQ(settings_field(s, 648), nullptr);
    EXPECT_EQ(settings_field(s, -1), nullptr);
}

}  // namespace
