// Remote control inside the test process: app_main runs a remote-controlled run on the
// offscreen platform while a client thread talks to its real socket; the idle turns of the
// manual clock let the program take the requests where it waits for messages.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "plot/kernel/abort_poll.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/graph/axis_draw.h"
#include "plot/platform/win_remote.h"
#include "plot/render/curve_2d.h"
#include "plot/render/redraw.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/remote.h"
#include "tests/shell/app_fixture.h"

namespace {

using app_test::AppTest;

struct Frame {
    uint16_t command;
    int64_t value;
    std::string text;
};

int64_t float_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class RemoteTest : public AppTest {
protected:
    std::thread client;
    std::atomic<bool> client_done{false};
    std::vector<int64_t> answers;  // -1: no answer
  public:
    HWND box = nullptr;

  protected:

    void TearDown() override {
        if (client.joinable()) client.join();
        win_set_dialog_hook(nullptr, nullptr);
        AppTest::TearDown();
    }

    // Sends the frames one after another on one connection, each answered before the next.
    void start_client(std::vector<Frame> frames) {
        if (client.joinable()) client.join();
        client_done = false;
        answers.clear();
        const std::string path = remote_socket_path();
        client = std::thread([this, frames, path] {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
            timeval tv{20, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            for (const Frame& f : frames) {
                const std::string bytes = win_remote_make_frame(f.command, f.value, f.text);
                uint8_t got[8];
                int64_t v = -1;
                if (connected && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()) &&
                    recv(fd, got, 8, MSG_WAITALL) == 8) {
                    uint64_t u = 0;
                    for (int i = 7; i >= 0; --i) u = (u << 8) | got[i];
                    v = int64_t(u);
                }
                answers.push_back(v);
            }
            close(fd);
            client_done = true;
        });
    }
    // Idle turns until the client is done, then `then`.
    void serve_then(std::function<void()> then) {
        on_idle = [this, then] {
            if (!client_done) {
                win_wait_for_events(50);
                serve_then(then);
                return;
            }
            client.join();
            then();
        };
    }
    void talk(std::vector<Frame> frames, std::function<void()> then) {
        start_client(std::move(frames));
        serve_then(std::move(then));
    }
    // Operations (or points) a drawing holds: it grows when drawn over without a clear.
    static int recorded(int32_t id) {
        int n = 0;
        for (const DisplayBlock* b = obj_lookup(id)->first; b; b = b->next) n += b->count;
        return n;
    }
    static int rows_of(const CurveRecord* c) {
        int rows = 0;
        for (const DataBlock* b = c->blocks; b; b = b->next) rows += b->rows;
        return rows;
    }
    CurveRecord* curve_at(int n) const {
        CurveRecord* c = graph_current ? graph_current->curves : nullptr;
        for (int i = 1; c && i < n; ++i) c = c->next;
        return c;
    }
    int curve_count() const {
        int n = 0;
        for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++n;
        return n;
    }
};

TEST_F(RemoteTest, DuringStartUpNotReadyALoadWaitsForTheEndAndQuitDoesNothing) {
    const std::string run_file = write_file("run.dat", "5 5\n6 7\n7 9\n");
    std::vector<int64_t> during, after;
    int curves_after_start = -1;
    // The missing file's box comes up while the start-up files are read.
    on_idle = [&] {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(remote_state, 0);
        talk({{70, 0, ""}, {71, 0, ""}, {80, 0, ""}, {81, 0, ""}, {70, 0, ""}}, [&] {
            during = answers;
            EXPECT_EQ(curve_count(), 0);  // the load waits for the end of start-up
            PostMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            on_idle = [&] {
                curves_after_start = curve_count();
                talk({{70, 0, ""}, {81, 0, ""}}, [&] {
                    ADD_FAILURE() << "81 did not end the run: " << answers[0] << " " << answers[1] << " state "
                                  << int(remote_state) << " busy " << app_busy_depth;
                });
            };
        });
    };
    app_test::reset_components();
    win_set_dialog_hook([](HWND d, void* ctx) { static_cast<RemoteTest*>(ctx)->box = d; }, this);
    const int status = run({"-api", "-run=" + run_file, root + "/missing.dat"}, false);
    if (client.joinable()) client.join();
    after = answers;
    EXPECT_EQ(status, 1);  // the missing file
    EXPECT_EQ(during, (std::vector<int64_t>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(run_file));  // a delete before ready is not kept for later
    EXPECT_EQ(curves_after_start, 1);  // the run= file, loaded once start-up was done
    EXPECT_EQ(after, (std::vector<int64_t>{1, 0}));
}

TEST_F(RemoteTest, RangeShiftsTakeTheFloatFromTheSwappedHighWordOnWin32s) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n3 9\n");
    double lo = 0, hi = 0;
    on_idle = [&] {
        lo = graph_current->range[0];
        hi = graph_current->range[2];
        app_is_win32s = 1;  // 76 takes the low half from its value and the high half from 85
        const int64_t bits = float_bits(2.5f);
        talk({{85, bits >> 16, ""}, {76, bits & 0xFFFF, ""}, {85, 0, ""}}, [&, bits] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0, 0, bits >> 16}));
            EXPECT_DOUBLE_EQ(graph_current->range[0], lo + 2.5);
            EXPECT_DOUBLE_EQ(graph_current->range[2], hi + 2.5);
            app_is_win32s = 0;
            // 77 moves without a redraw; a redraw after it keeps the moved range.
            talk({{77, float_bits(-1.0f), ""}}, [&] {
                redraw_graph(3);
                EXPECT_DOUBLE_EQ(graph_current->range[0], lo + 1.5);
                EXPECT_DOUBLE_EQ(graph_current->range[2], hi + 1.5);
                PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
            });
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_LT(lo, hi);
}

TEST_F(RemoteTest, TheReadyAnswerIsZeroWhileALoadRuns) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n");
    on_idle = [&] {
        // A load that waits in a prompt's message loop: the nesting count is what 70 reads.
        ++remote_running;
        talk({{70, 0, ""}}, [&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0}));
            --remote_running;
            talk({{70, 0, ""}}, [&] {
                EXPECT_EQ(answers, (std::vector<int64_t>{1}));
                PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
            });
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
}

TEST_F(RemoteTest, NoNotificationWithoutAnIdButTheTraceLineIsWritten) {
    on_idle = [&] {
        talk({{86, 1, ""}}, [&] {
            app_api_notify(10, 3);
            bool traced = false, sent = false;
            for (int age = 0; age < TRACE_LINES; ++age) {
                const std::string line = trace_line(age);
                traced = traced || line.find("api_notify [") != std::string::npos;
                sent = sent || line.find("NOTIFY!") != std::string::npos;
            }
            EXPECT_TRUE(traced);
            EXPECT_FALSE(sent);
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api"}), 0);
}

TEST_F(RemoteTest, NumbersThatDoNotComeFromTheSocketDoNothing) {
    const std::string victim = write_file("keep.dat", "1 1\n");
    on_idle = [&] {
        SendMessage(app_main_window, WM_COMMAND, 81, 0);  // as a menu or a file's line would
        app_command(71, 0);
        EXPECT_EQ(app_quit_bits & 1, 0);
        talk({{70, 0, ""}}, [&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{1}));
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api", "-run=" + victim}), 0);
    EXPECT_TRUE(std::filesystem::exists(victim));
}

TEST_F(RemoteTest, QuitSkipsTheSaveQuestionButKeepsTheSavedSafety) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n");
    uint8_t safety = 0;
    on_idle = [&] {
        graph_current->modified = 1;  // would ask in a run that is not remote-controlled
        safety = app_settings.safety_close_graphs;
        talk({{81, 0, ""}}, [&] { ADD_FAILURE() << "81 did not end the run"; });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_EQ(answers, (std::vector<int64_t>{0}));
    EXPECT_NE(safety, 0);
    SettingsBlock saved{};
    app_read_settings_file(settings_path().c_str(), saved, false, false);
    EXPECT_EQ(saved.safety_close_graphs, safety);
}

TEST_F(RemoteTest, AMode2LoadReplacesTheNamedCurvesDataKeepsItsStyleAndRedrawsIt) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n3 9\n");
    std::string fresh = "/td xy\n";
    for (int i = 0; i < 40; ++i) fresh += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
    const std::string update = write_file("update.dat", fresh);
    int32_t id = 0;
    uint8_t style = 0;
    size_t drawn_before = 0;
    on_idle = [&] {
        CurveRecord* c = graph_current->curves;
        id = c->id;
        c->style = 5;  // a style the new data's own curve would not take
        style = c->style;
        drawn_before = dl_bytes(obj_lookup(id));
        talk({{83, 1, ""}, {84, 0, update}}, [&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0, 1}));
            EXPECT_EQ(curve_count(), 1);
            CurveRecord* after = graph_current->curves;
            EXPECT_EQ(after->id, id);
            EXPECT_EQ(after->style, style);
            int rows = 0;
            for (const DataBlock* b = after->blocks; b; b = b->next) rows += b->rows;
            EXPECT_EQ(rows, 40);
            EXPECT_GT(dl_bytes(obj_lookup(id)), drawn_before);  // drawn again with the new data
            EXPECT_EQ(remote_restoring, 0);
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_NE(id, 0);
}

TEST_F(RemoteTest, AMode1LoadAppendsToTheNamedCurveAndDrawsOnlyTheNewPoints) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n5 25\n");
    const std::string more = write_file("more.dat", "3 9\n4 16\n6 36\n");  // the last one beyond the range
    int32_t id = 0;
    int drawn_before = 0;
    double x_high = 0;
    on_idle = [&] {
        CurveRecord* c = graph_current->curves;
        id = c->id;
        drawn_before = recorded(id);
        x_high = graph_current->range[2];
        talk({{83, 1, ""}, {82, 0, more}}, [&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0, 1}));
            ASSERT_EQ(curve_count(), 1);  // no curve of its own for the new rows
            CurveRecord* after = graph_current->curves;
            EXPECT_EQ(after->id, id);
            EXPECT_EQ(rows_of(after), 6);
            EXPECT_FLOAT_EQ(after->extents[0], 1);  // the old rows still count
            EXPECT_FLOAT_EQ(after->extents[2], 6);
            EXPECT_FLOAT_EQ(after->extents[3], 36);
            EXPECT_FLOAT_EQ(after->min_positive[1], 1);
            // Drawn over what was there: the old drawing is kept and the range not autoranged.
            EXPECT_GT(recorded(id), drawn_before);
            EXPECT_DOUBLE_EQ(graph_current->range[2], x_high);
            EXPECT_EQ(plot_start_row, 0);
            EXPECT_EQ(redraw_remote_load, 0);
            // A full redraw afterwards takes the new rows into the range.
            redraw_graph(3);
            EXPECT_GE(graph_current->range[2], 6);
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_NE(id, 0);
}

TEST_F(RemoteTest, AMode1LoadFillsEveryCurveOfTheNamedCurvesDataSet) {
    const std::string data = write_file("d.dat", "1 1 2\n2 4 3\n5 25 26\n");
    const std::string more = write_file("more.dat", "4 16 5\n");  // inside the drawn range
    const std::string narrow = write_file("narrow.dat", "7 7\n8 8\n");
    int before = 0;
    on_idle = [&] {
        before = curve_count();
        CurveRecord* first = curve_at(1);
        ASSERT_EQ(before, 2);  // x with each of the other two columns, on one data chain
        std::vector<int> drawn;
        for (int n = 1; n <= before; ++n) drawn.push_back(recorded(curve_at(n)->id));
        // The last curve is named: the curves before it in the list take the rows too.
        talk({{83, before, ""}, {82, 0, more}}, [&, first, drawn] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0, 1}));
            EXPECT_EQ(curve_count(), before);
            for (int n = 1; n <= before; ++n) {
                ASSERT_NE(curve_at(n), nullptr);
                EXPECT_EQ(rows_of(curve_at(n)), 4) << "curve " << n;
                EXPECT_GT(recorded(curve_at(n)->id), drawn[size_t(n - 1)]) << "curve " << n;
            }
            // New data with fewer values per row than the named curve keeps: a plain load.
            talk({{82, 0, narrow}}, [&, first] {
                EXPECT_EQ(answers, (std::vector<int64_t>{1}));
                EXPECT_EQ(curve_count(), before + 1);
                EXPECT_EQ(rows_of(first), 4);
                PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
            });
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_EQ(before, 2);
}

TEST_F(RemoteTest, AMode2LoadOfSeveralCurvesKeepsOneAndTheFastRedrawLeavesYAlone) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n3 9\n");
    const std::string wide = write_file("wide.dat", "10 100 50\n20 200 70\n30 300 90\n");
    double y_high = 0;
    on_idle = [&] {
        y_high = graph_current->range[3];
        talk({{78, 1, ""}, {83, 1, ""}, {84, 0, wide}}, [&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{0, 0, 1}));
            ASSERT_EQ(curve_count(), 1);  // the other curves of the file are not kept
            EXPECT_EQ(rows_of(graph_current->curves), 3);
            EXPECT_EQ(graph_current->curves->col_y, 1);  // the data set's first curve
            EXPECT_GE(graph_current->range[2], 30);             // x autoranged
            EXPECT_DOUBLE_EQ(graph_current->range[3], y_high);  // y left as it was
            // Without the fast redraw every axis follows the new data.
            talk({{78, 0, ""}, {84, 0, wide}}, [&] {
                EXPECT_EQ(answers, (std::vector<int64_t>{0, 1}));
                EXPECT_EQ(curve_count(), 1);
                EXPECT_GE(graph_current->range[3], 200);
                PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
            });
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
    EXPECT_LT(y_high, 100);
}

TEST_F(RemoteTest, LoadsOfMissingFilesOrCurvesAnswerSoAndLeaveTheGraphAsItWas) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n3 9\n");
    const std::string fine = write_file("fine.dat", "4 16\n");
    const std::string missing = root + "/missing.dat";
    on_idle = [&] {
        talk({{80, 0, missing},
              {83, 1, ""},
              {82, 0, missing},
              {84, 0, root},  // a folder
              {83, 2, ""},
              {82, 0, fine},
              {84, 0, fine},
              {83, -1, ""},
              {70, 0, ""}},
             [&] {
                 EXPECT_EQ(answers, (std::vector<int64_t>{-1, 0, -1, -1, 0, -2, -2, 0, 1}));
                 EXPECT_EQ(curve_count(), 1);
                 EXPECT_EQ(rows_of(graph_current->curves), 3);
                 EXPECT_EQ(remote_running, 0);
                 EXPECT_EQ(remote_mode, 0);
                 PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
             });
    };
    EXPECT_EQ(run({"-api", data}), 0);
}

TEST_F(RemoteTest, TheLabelCountIsWhatTheXAxisDrawingCounted) {
    const std::string data = write_file("d.dat", "1 1\n2 4\n3 9\n");
    on_idle = [&] {
        redraw_graph(3);
        const int counted = axis_labels_in_view;
        talk({{75, 0, ""}}, [&, counted] {
            EXPECT_GT(counted, 0);
            EXPECT_EQ(answers, (std::vector<int64_t>{counted}));
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api", data}), 0);
}

TEST_F(RemoteTest, ARequestWaitsThroughTheAbortPollsOfALongOperation) {
    bool waited = false;
    on_idle = [&] {
        start_client({{70, 0, ""}});
        // A long operation looks for Esc now and then; the request is read but not run there.
        ++app_busy_depth;
        for (int i = 0; i < 400 && !win_remote_has_pending(); ++i) {
            poll_reset();
            poll_user_abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waited = win_remote_has_pending() && !client_done;
        --app_busy_depth;
        serve_then([&] {
            EXPECT_EQ(answers, (std::vector<int64_t>{1}));  // answered once the loop fetched messages
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    };
    EXPECT_EQ(run({"-api"}), 0);
    EXPECT_TRUE(waited);
}

}  // namespace
