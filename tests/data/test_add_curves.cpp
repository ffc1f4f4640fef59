// Tests of file-name entry and adding curves: the classes of typed names, and the Add-curve
// prompt answered from a command file with keyword lines, equations, files and non-files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "plot/data/add_curves.h"
#include "plot/data/binary.h"
#include "plot/data/file_dialog.h"
#include "plot/kernel/strings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"
#include "tests/support/model_env.h"

namespace {

class AddCurves : public ModelTest {
protected:
    std::string dir;
    void SetUp() override {
        ModelTest::SetUp();
        dir = std::string(QMW_TEST_OUT) + "/addc-" + std::to_string(getpid());
        std::system(("rm -rf " + dir + " && mkdir -p " + dir + "/sub " + dir + "/tmp").c_str());
        ASSERT_TRUE(app_build_file_paths(nullptr, (dir + "/tmp").c_str()));
        write("data.dat", "1 2\n3 4\n");
    }
    void TearDown() override {
        ModelTest::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Runs the text as a command file of the test folder.
    int run(const std::string& text) {
        write("cmd.qm", text);
        return rd_read_file(path("cmd.qm").c_str());
    }
};

TEST_F(AddCurves, ClassesOfTypedNames) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    app_data_folder = dir + "/";
    struct Case {
        const char* name;
        int mode;
        int want;
    };
    const std::vector<Case> cases = {
        {"", FDLG_OPEN_DATA, FDLG_EMPTY},
        {"//max_cols 300", FDLG_OPEN_DATA, FDLG_KEYWORD},
        {"data.dat", FDLG_OPEN_DATA, FDLG_FILE},
        {"data.dat", FDLG_OPEN_EXISTING, FDLG_FILE},
        {"pipe", FDLG_OPEN_DATA, FDLG_FILE},  // exists; the reader refuses it with a message
        {"sub", FDLG_OPEN_DATA, FDLG_FOLDER},
        {"sub/", FDLG_OPEN_EXISTING, FDLG_FOLDER},
        {"sin(x)", FDLG_OPEN_DATA, FDLG_EQUATION},
        {"sin(x)", FDLG_OPEN_EXISTING, FDLG_NEW_FILE},
        {"new.dat", FDLG_OPEN_DATA, FDLG_NEW_FILE},
        {"sub/new.dat", FDLG_OPEN_DATA, FDLG_NEW_FILE},
        {"sin(x", FDLG_OPEN_DATA, FDLG_BAD_EQUATION},
        {"nosuch/x.dat", FDLG_OPEN_DATA, FDLG_BAD_EQUATION},
        {"nosuch/x.dat", FDLG_OPEN_EXISTING, FDLG_NEW_FILE},
        {"/nonexistent-folder-qm/x.dat", FDLG_OPEN_DATA, FDLG_INVALID},
        {"*.dat", FDLG_OPEN_DATA, FDLG_FOLDER},  // a file pattern, outside a box
        {"a*b*c+d(e)", FDLG_OPEN_EXISTING, FDLG_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(c.mode));
        std::string resolved;
        EXPECT_EQ(fdlg_classify_name(c.name, &resolved, c.mode, nullptr), c.want);
        if (c.want == FDLG_FILE || c.want == FDLG_NEW_FILE)
            EXPECT_EQ(resolved, c.name[0] == '/' ? std::string(c.name) : path(c.name));
    }
}

// A name answered from queued words (as a dialog commits them) opens a file that is read from
// its own bytes, not from the words; the user's file is a document, so its Exit asks first and,
// with nobody to answer, is not run.
TEST_F(AddCurves, AnAnsweredFileIsReadFromItselfAsADocument) {
    write("doc.dat", "/fx\n1 2\n3 4\n");
    const std::string name = path("doc.dat");
    const char* words[] = {name.c_str(), nullptr};
    rd_set_word_list(words);
    app_quit_when_done = 0;
    addc_from_file_or_equation();
    sz_free_word_list();
    EXPECT_EQ(app_quit_when_done & 1, 0);
    EXPECT_EQ(app_read_full_rights, 1);  // the rights at rest come back
    ASSERT_NE(graph_current, nullptr);
    ASSERT_NE(graph_current->curves, nullptr);
}

TEST_F(AddCurves, NamesInAFileAreRelativeToItsFolder) {
    ASSERT_EQ(run("/ac data.dat\n"), 1);
    ASSERT_FALSE(curves().empty());
    EXPECT_EQ(rows_of(curves()[0]), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
    EXPECT_STREQ(curves()[0]->source, path("data.dat").c_str());
}

TEST_F(AddCurves, AKeywordLineRunsAndAddsNoCurve) {
    ASSERT_EQ(run("/ac //bin_pts 7\n/ac '//bin_pts 9'\n"), 1);
    EXPECT_TRUE(curves().empty());
    EXPECT_EQ(rd_state.binary_rows_limit, 9);
    struct stat st{};
    EXPECT_NE(stat(app_scratch_path[QM_TMP].c_str(), &st), 0);  // qm.tmp is gone again
    ASSERT_EQ(run("/ac //bin_pts 7\n"), 1);
    EXPECT_EQ(rd_state.binary_rows_limit, 7);
}

TEST_F(AddCurves, AnEquationTypedAsAFileNameAddsItsCurve) {
    ASSERT_EQ(run("/ac 2*x+1\n"), 1);
    ASSERT_EQ(curves().size(), 1u);
    const CurveRecord* c = curves()[0];
    EXPECT_STREQ(c->source, "2*x+1");
    const auto rows = rows_of(c);
    ASSERT_EQ(rows.size(), 100u);
    for (const auto& r : rows) EXPECT_FLOAT_EQ(r[1], 2 * r[0] + 1);
}

TEST_F(AddCurves, NonFilesEndWithAMessage) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        std::string name, message;
        bool reader;  // the reader's message, else the file-name check's
    };
    const std::vector<Case> cases = {
        {path("pipe"), path("pipe") + " is not a file.", true},
        {"/dev/zero", "/dev/zero is not a file.", true},
        {path("sub"), path("sub") + " is a folder, not a file.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_reset();
        fdlg_state.last_message.clear();
        rd_last_message[0] = 0;
        ASSERT_EQ(run("/ac " + c.name + "\n"), 1);
        EXPECT_EQ(c.reader ? std::string(rd_last_message) : fdlg_state.last_message, c.message);
        EXPECT_TRUE(curves().empty());
    }
}

TEST_F(AddCurves, AMissingFileInACommandFileIsReported) {
    ASSERT_EQ(run("/ac missing.dat\n"), 1);
    EXPECT_TRUE(curves().empty());
    // The message names the file when its name is short enough to show.
    const std::string name = path("missing.dat");
    EXPECT_EQ(fdlg_state.last_message,
              name.size() < 70 ? "File  <" + name + "> does not exist." : std::string("File  does not exist."));
}

TEST_F(AddCurves, ABinaryFormatLineThenTheFile) {
    std::ofstream(path("rows.bin"), std::ios::binary) << std::string("HDR!\x01\x00\x02\x00\x03\x00..\x04\x00\x05\x00\x06\x00..", 20);
    ASSERT_EQ(run("/ac f  2u h 4 c 3 s 0 r 2 a 1\n/td xyy\n/ac rows.bin\n"), 1);
    ASSERT_FALSE(curves().empty());
    EXPECT_EQ(rows_of(curves()[0]), (std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(curves()[0]->value_size, 2);
}

TEST_F(AddCurves, ToolResultsTakeTheSourceStyleAndKeepTheirName) {
    app_settings.safety_computed_data = 1;
    write("tmp/qm.fit", "1 1\n2 4\n");
    CurveRecord* result = addc_load_file(app_scratch_path[QM_FIT].c_str(), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->connect, 1);
    EXPECT_EQ(result->marks, 0);
    // The name comes from the command file; the result file moves there.
    app_data_folder = dir + "/";
    write("names.qm", "kept.fit\n");
    FILE* f = std::fopen(path("names.qm").c_str(), "rb");
    rd_switch_input(f);
    ++cmd_file_depth;
    app_read_full_rights = 1;
    addc_name_result("fit", app_scratch_path[QM_FIT].c_str());
    --cmd_file_depth;
    rd_switch_input(nullptr);
    std::fclose(f);
    struct stat st{};
    EXPECT_EQ(stat(app_scratch_path[QM_FIT].c_str(), &st), -1);
    EXPECT_EQ(stat(path("kept.fit").c_str(), &st), 0);
    EXPECT_STREQ(result->source, path("kept.fit").c_str());
}

}  // namespace
