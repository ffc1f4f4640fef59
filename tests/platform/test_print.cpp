// Printers: pages printed to PostScript, EPS and PDF files and checked by ghostscript, the
// device caps and the abort procedure, and a job sent through libcups to a CUPS server that
// the test starts itself (a queue whose device is a file).
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plot/platform/win_print.h"
#include "tests/platform/test_util.h"

namespace {

using test_util::read_file;
using test_util::run;
namespace fs = std::filesystem;

// Gives the folder for the generated files. create_directories accepts a folder that already
// exists, so each test may call this without regard to the order in which tests run.
std::string out_dir() {
    std::string d = std::string(QMW_TEST_OUT) + "/print";
    fs::create_directories(d);
    return d;
}

// A box in PostScript points, 72 to the inch, with the origin at the lower left of the page. The
// numbers mean something only while ok is true; a box that was not found keeps ok false.
struct BBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    bool ok = false;
};

// Reads four numbers after the first place where key occurs. The leading %% in the key keeps
// "%%HiResBoundingBox:" from matching. A missing key, or text such as "(atend)" in place of
// numbers, gives ok false.
BBox parse_bbox(const std::string& text, const char* key) {
    BBox b;
    size_t at = text.find(key);
    if (at == std::string::npos) return b;
    std::istringstream in(text.substr(at + std::strlen(key)));
    b.ok = bool(in >> b.llx >> b.lly >> b.urx >> b.ury);
    return b;
}

// The marked area of a PostScript or PDF file as ghostscript finds it.
BBox gs_bbox(const std::string& file) {
    std::string log = file + ".bbox";
    // A non-zero exit gives the default box, so callers must look at ok before comparing numbers.
    // The bbox device reports text instead of writing a picture, which is why the log is parsed.
    if (run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", file}, log) != 0) return BBox{};
    return parse_bbox(read_file(log), "%%BoundingBox:");
}

// dmFields names the members that count; the others stay zero. Both resolutions are set alike so
// that an inch has the same number of pixels across and down, which draw_page relies on when it
// measures everything with LOGPIXELSX.
DEVMODE mode_at(int dpi) {
    DEVMODE dm{};
    dm.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
    dm.dmPrintQuality = short(dpi);
    dm.dmYResolution = short(dpi);
    dm.dmOrientation = DMORIENT_PORTRAIT;
    return dm;
}

// One page with lines, fills, an ellipse and text, inside the inch box (1,1)-(4,3).
void draw_page(HDC dc) {
    // All positions are multiples of this value, so the marks fall on the same inches at any
    // resolution. At 300 dpi the rectangle runs from 300 to 600 and the pen is 3 pixels wide.
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    HPEN pen = CreatePen(PS_SOLID, dpi / 100, RGB(200, 0, 0));
    HBRUSH br = CreateSolidBrush(RGB(0, 0, 180));
    SelectObject(dc, pen);
    SelectObject(dc, br);
    Rectangle(dc, dpi, dpi, 2 * dpi, 2 * dpi);
    Ellipse(dc, 2 * dpi, dpi, 4 * dpi, 2 * dpi);
    MoveToEx(dc, dpi, 3 * dpi, nullptr);
    LineTo(dc, 4 * dpi, 3 * dpi);
    // A negative height asks for the character height without internal leading: at 300 dpi this is
    // 75 pixels, a quarter of an inch.
    HFONT f = CreateFont(-dpi / 4, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    TextOut(dc, dpi, 5 * dpi / 2, "Quilmera", 8);
    // Stock objects go back into the DC first, so that the three deletions below act on objects it
    // no longer holds.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(pen);
    DeleteObject(br);
    DeleteObject(f);
}

// Runs the whole job in the order GDI needs: StartDoc, StartPage, drawing, EndPage, EndDoc. The
// first failing call ends the sequence and gives false, with no EndDoc after a failed EndPage. The
// DC stays with the caller, who deletes it.
bool print_one_page(HDC dc) {
    DOCINFO di{sizeof(DOCINFO), "Quilmera", nullptr, nullptr, 0};
    if (StartDoc(dc, &di) <= 0 || StartPage(dc) <= 0) return false;
    draw_page(dc);
    return EndPage(dc) > 0 && EndDoc(dc) > 0;
}

TEST(Printer, DeviceCapsFollowTheResolutionAndPaper) {
    DEVMODE dm = mode_at(600);
    HDC dc = CreateDC("pscript", "caps", (out_dir() + "/caps.ps").c_str(), &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);  // letter, 8.5 in
    // Letter paper is 11 inches high, and 11 * 600 = 6600.
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6600);
    EXPECT_GT(GetDeviceCaps(dc, NUMCOLORS), 2);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    DeleteDC(dc);
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dc = CreateDC("pdf", "caps", (out_dir() + "/caps.pdf").c_str(), &dm);
    // Landscape swaps the sides, so the 11 inch side becomes the width. The resolution in dm is
    // still 600.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 6600);
    DeleteDC(dc);
    EXPECT_EQ(CreateDC("nosuchdriver", "x", "y", nullptr), nullptr);
    EXPECT_STRNE(gdi_print_error(), "");
}

TEST(Printer, PostScriptAndPdfPagesAreReadByGhostscript) {
    for (const char* driver : {"pscript", "pdf"}) {
        std::string path = out_dir() + "/page." + (std::string(driver) == "pdf" ? "pdf" : "ps");
        // A file left by an earlier run could otherwise pass the checks below although nothing was
        // printed.
        fs::remove(path);
        DEVMODE dm = mode_at(300);
        HDC dc = CreateDC(driver, "file", path.c_str(), &dm);
        ASSERT_NE(dc, nullptr);
        ASSERT_TRUE(print_one_page(dc)) << gdi_print_error();
        DeleteDC(dc);
        std::string head = read_file(path).substr(0, 5);
        EXPECT_EQ(head, std::string(driver) == "pdf" ? "%PDF-" : "%!PS-");
        BBox b = gs_bbox(path);
        ASSERT_TRUE(b.ok) << driver;
        // the marks lie inside the page, within the drawn inch box (1,1)-(4,3) from the top left
        EXPECT_GE(b.llx, 72 - 2) << driver;
        EXPECT_LE(b.urx, 4 * 72 + 2) << driver;
        // GDI counts y downwards from the top and PostScript upwards from the bottom of a 792
        // point page. So 3 inches down is 792 - 216 = 576 and 1 inch down is 792 - 72 = 720. The 2
        // points of slack leave room for the pen width and for rounding to whole points.
        EXPECT_GE(b.lly, 792 - 3 * 72 - 2) << driver;
        EXPECT_LE(b.ury, 792 - 72 + 2) << driver;
        // The line alone is 3 inches or 216 points long, so a page that lost most of its marks
        // fails here even though it would lie inside the limits above.
        EXPECT_GT(b.urx - b.llx, 200) << driver;
    }
}

TEST(Printer, EpsBoundingBoxAgreesWithGhostscript) {
    std::string path = out_dir() + "/page.eps";
    DEVMODE dm = mode_at(300);
    HDC dc = CreateDC("eps", "file", path.c_str(), &dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(print_one_page(dc));
    DeleteDC(dc);
    std::string text = read_file(path);
    EXPECT_NE(text.find("EPSF"), std::string::npos);
    BBox written = parse_bbox(text, "%%BoundingBox:");
    BBox found = gs_bbox(path);
    // Both must have been found: two default boxes are all zeros and would agree with each other.
    ASSERT_TRUE(written.ok && found.ok);
    EXPECT_NEAR(written.llx, found.llx, 2);
    EXPECT_NEAR(written.lly, found.lly, 2);
    EXPECT_NEAR(written.urx, found.urx, 2);
    EXPECT_NEAR(written.ury, found.ury, 2);
}

// Text drawn on a raster DC between printed strings must not change how big they print.
TEST(Printer, PrintedTextKeepsItsSizeWhileScreenTextIsDrawn) {
    // Prints the same two strings in both runs; the flag decides only whether raster text is drawn
    // between them. Each run has its own file name, so the second does not overwrite the first.
    auto text_box = [](bool screen_text_between) {
        std::string path = out_dir() + "/text" + (screen_text_between ? "b" : "a") + ".eps";
        DEVMODE dm = mode_at(300);
        HDC dc = CreateDC("eps", "file", path.c_str(), &dm);
        std::vector<uint32_t> px(50 * 50);
        HDC screen = gdi_raster_dc_over(px.data(), 50, 50, 50);
        HFONT big = CreateFont(-150, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        // Far smaller than the 150 pixel print font, so that a size carried over from the raster
        // DC to the printer would change the box clearly.
        HFONT small = CreateFont(-7, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        DOCINFO di{sizeof(DOCINFO), "t", nullptr, nullptr, 0};
        StartDoc(dc, &di);
        StartPage(dc);
        SelectObject(dc, big);
        SelectObject(screen, small);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 300, 300, "HH", 2);
        if (screen_text_between) TextOut(screen, 0, 0, "HH", 2);
        TextOut(dc, 300, 600, "HH", 2);
        EndPage(dc);
        EndDoc(dc);
        // Both fonts are taken out of their DCs before being deleted, and the DCs go while the
        // pixel buffer under the raster one still exists.
        for (HDC d : {dc, screen}) {
            SelectObject(d, GetStockObject(SYSTEM_FONT));
            DeleteDC(d);
        }
        DeleteObject(big);
        DeleteObject(small);
        return gs_bbox(path);
    };
    BBox a = text_box(false), b = text_box(true);
    ASSERT_TRUE(a.ok && b.ok);
    // The box spans both strings. If the second one printed larger, width and height would grow;
    // if it printed smaller, the first would still hold the width, and only the height would tell.
    EXPECT_NEAR(a.urx - a.llx, b.urx - b.llx, 1);
    EXPECT_NEAR(a.ury - a.lly, b.ury - b.lly, 1);
}

TEST(Printer, AbortProcedureStopsTheJobAndLeavesNoFile) {
    std::string path = out_dir() + "/aborted.ps";
    fs::remove(path);
    HDC dc = CreateDC("pscript", "file", path.c_str(), nullptr);
    // A lambda can be passed as a plain function pointer only without captures, so the counter has
    // to be static. It is set to zero separately because a static keeps its value if the test is
    // repeated in one process.
    static int calls;
    calls = 0;
    SetAbortProc(dc, [](HDC, int) -> BOOL { return ++calls < 2; });
    DOCINFO di{sizeof(DOCINFO), "Quilmera", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);  // first call: go on
    draw_page(dc);
    EXPECT_EQ(EndPage(dc), SP_APPABORT);  // second call: cancel
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    EXPECT_FALSE(fs::exists(path));
    // an unwritable output is an error, not a crash
    dc = CreateDC("pscript", "file", "/nonexistent-dir/x.ps", nullptr);
    // The bad path has to show up at StartDoc, with a message to go with it, before any page is
    // begun.
    EXPECT_EQ(StartDoc(dc, &di), SP_ERROR);
    EXPECT_STRNE(gdi_print_error(), "");
    DeleteDC(dc);
}

TEST(Printer, WithoutACupsServerTheListIsEmpty) {
    // Points libcups at a socket that does not exist, so printers installed on the machine cannot
    // change the result.
    cupsSetServer((out_dir() + "/no-such-server.sock").c_str());
    EXPECT_TRUE(gdi_printer_list().empty());
    char buf[64];
    EXPECT_EQ(GetProfileString("windows", "device", "none", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "none");
    // Filled with other characters first, so the zeros checked below must come from the call. An
    // empty list of names still ends with two nulls.
    buf[0] = buf[1] = 'x';
    EXPECT_EQ(GetProfileString("devices", nullptr, "", buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
    // Null puts libcups back to its default server for the tests that follow.
    cupsSetServer(nullptr);
}

// A private CUPS server for one test: its own folders and socket, a queue whose device is a
// file. Started and stopped here; when cupsd cannot start the test is skipped with the reason.
class CupsServer : public ::testing::Test {
protected:
    // dir stays empty when SetUp skips before making the folder. TearDown runs after a skip as
    // well and uses that to tell whether there is anything to remove.
    std::string dir, sock, out;
    // -1 means that there is no server process to stop.
    pid_t pid = -1;

    void SetUp() override {
        if (access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << "cupsd is not installed";
        // a short private folder in /tmp: the socket path must be short, and the server's lp
        // account must reach the spool, which a build folder under a home folder may not allow
        char tmpl[] = "/tmp/qmw-cups-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // mkdtemp makes the folder with mode 0700, which would keep the lp account out.
        chmod(dir.c_str(), 0755);
        for (const char* d : {"/spool", "/cache", "/state", "/log", "/out"}) fs::create_directories(dir + d);
        sock = dir + "/cups.sock";
        out = dir + "/out/job.out";
        write_config();
        // With -f cupsd stays in the foreground and does not detach, so the pid filled in here
        // remains that of the server and can be waited for and signalled.
        if (run({"/usr/sbin/cupsd", "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"},
                dir + "/log/stdout", &pid) != 0)
            GTEST_SKIP() << "cupsd could not be started";
        // This call reaches libcups in the test process; the environment variable below reaches
        // programs started from it.
        cupsSetServer(sock.c_str());
        setenv("CUPS_SERVER", sock.c_str(), 1);
        if (!wait_for_server()) GTEST_SKIP() << "cupsd did not start: " << read_file(dir + "/log/error_log");
        int rc = run({"lpadmin", "-h", sock, "-p", "fileq", "-E", "-v", "file://" + out, "-m",
                      "drv:///sample.drv/generic.ppd"},
                     dir + "/log/lpadmin");
        ASSERT_EQ(rc, 0) << read_file(dir + "/log/lpadmin");
    }

    void TearDown() override {
        // The guard matters, since kill with -1 would signal every process the user may signal.
        // Waiting after SIGTERM makes sure the server has ended before its folder is removed.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        if (!dir.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir);  // kept for a look when failing
    }

    void write_config() {
        std::FILE* f = std::fopen((dir + "/cupsd.conf").c_str(), "w");
        // The formats and their arguments must be kept in step: this one takes the socket and then
        // the folder three times, the second file takes the folder eight times. Requests need no
        // login, so lpadmin and the print job run without a password prompt.
        std::fprintf(f,
                     "Listen %s\nLogLevel info\nErrorLog %s/log/error_log\nAccessLog %s/log/access_log\n"
                     "PageLog %s/log/page_log\nDefaultAuthType None\nBrowsing No\nWebInterface No\n"
                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                     "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n",
                     sock.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
        std::fclose(f);
        f = std::fopen((dir + "/cups-files.conf").c_str(), "w");
        std::fprintf(f,
                     "FileDevice Yes\nServerRoot %s\nRequestRoot %s/spool\nCacheDir %s/cache\nStateDir %s/state\n"
                     "TempDir %s/spool\nErrorLog %s/log/error_log\nAccessLog %s/log/access_log\n"
                     "PageLog %s/log/page_log\n",
                     dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(),
                     dir.c_str());
        if (geteuid() == 0) {  // as root the server drops to the lp account, which must reach our folders
            std::fprintf(f, "User lp\nGroup lp\nSystemGroup root\n");
            // The lp account has to create job.out in this folder.
            chmod((dir + "/out").c_str(), 0777);
        } else if (struct group* g = getgrgid(getegid())) {
            // Without root, the group running the tests becomes the administrators' group of the
            // server. If the group has no name entry, the line is left out.
            std::fprintf(f, "SystemGroup %s\n", g->gr_name);
        }
        std::fclose(f);
    }

    // Tries about a hundred times with 100 ms between tries, so roughly 10 seconds or more. The
    // socket file alone is not enough; only a connection that opens counts as ready.
    bool wait_for_server() {
        for (int i = 0; i < 100; ++i) {
            if (access(sock.c_str(), F_OK) == 0) {
                http_t* h = httpConnect2(sock.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
                if (h) {
                    httpClose(h);
                    return true;
                }
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                // This waitpid has already collected the ended process, and its number may be used
                // again, so TearDown must not signal it.
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(CupsServer, ListsTheQueueAndPrintsAJobToItsFile) {
    std::vector<std::string> list = gdi_printer_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "fileq,pscript,fileq");
    char buf[300];
    DWORD n = GetProfileString("devices", nullptr, "", buf, sizeof buf);
    // The list holds each name with its null, and the count leaves out only the final extra null:
    // 5 letters and 1 null make 6. The length is given here because a plain literal would be cut
    // at its null.
    EXPECT_EQ(std::string(buf, n), std::string("fileq\0", 6));
    GetProfileString("devices", "fileq", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "pscript,fileq");

    DEVMODE dm = mode_at(300);
    HDC dc = CreateDC("pscript", "fileq", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(print_one_page(dc)) << gdi_print_error();
    DeleteDC(dc);
    // the server runs the job through its filters into the queue's file
    std::string text;
    // The server filters the job on its own time after EndDoc, so the file is read afresh for up
    // to about 30 seconds until the closing %%EOF mark appears.
    for (int i = 0; i < 300 && text.find("%%EOF") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        text = read_file(out);
    }
    ASSERT_EQ(text.substr(0, 4), "%!PS") << read_file(dir + "/log/error_log");
    BBox b = gs_bbox(out);
    ASSERT_TRUE(b.ok);
    EXPECT_GT(b.urx - b.llx, 100);
    // a queue that does not exist is reported, not hidden
    dc = CreateDC("pscript", "nosuchqueue", nullptr, &dm);
    DOCINFO di{sizeof(DOCINFO), "Quilmera", nullptr, nullptr, 0};
    StartDoc(dc, &di);
    StartPage(dc);
    // The results of the two calls before are left unchecked; what counts is that the job as a
    // whole fails by EndDoc and that the message names the queue.
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_NE(std::string(gdi_print_error()).find("nosuchqueue"), std::string::npos);
    DeleteDC(dc);
}

}  // namespace
