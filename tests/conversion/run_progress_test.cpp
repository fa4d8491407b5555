// The whole run's progress: rows weigh by their audio, skipped rows leave the work, and the estimate
// of the time left.
#include "conversion/run_progress.h"

#include <gtest/gtest.h>

using namespace quillotone;

namespace {

struct Step {
    int row;
    int percent; // -1: the row converted, -2: it was skipped or failed
};

struct ShareCase {
    const char* name;
    std::vector<qint64> durations;
    std::vector<Step> steps;
    int percent;
    int rowsDone;
};

TEST(RunProgress, TheBarFollowsTheAudioConverted) {
    const ShareCase cases[] = {
        {"unknown durations count alike", {0, 0, 0, 0}, {{0, -1}, {1, 50}, {2, 50}}, 50, 1},
        {"a long row moves the bar by its length", {1000, 3000}, {{0, -1}, {1, 50}}, 62, 1},
        {"a short row moves it little", {1000, 3000}, {{1, 50}, {0, 40}}, 47, 0},
        {"an unknown row weighs as the average known one", {1000, 0, 3000}, {{1, -1}}, 33, 1},
        {"a skipped row leaves the work to do", {1000, 1000}, {{0, -2}, {1, 50}}, 50, 1},
        {"a failed row's share done is dropped", {1000, 1000, 2000}, {{0, 80}, {0, -2}, {2, 50}}, 33, 1},
        {"a percent after the row ended is ignored", {1000, 1000}, {{0, -1}, {0, 10}}, 50, 1},
        {"every row skipped ends full", {1000, 1000}, {{0, -2}, {1, -2}}, 100, 2},
        {"percents beyond the range are held to it", {1000}, {{0, 250}}, 100, 0},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunProgress p;
        p.Start(c.durations);
        for (const Step& s : c.steps) {
            if (s.percent >= 0)
                p.SetRowPercent(s.row, s.percent);
            else
                p.RowEnded(s.row, s.percent == -1);
        }
        const RunStatus status = p.Status(0);
        EXPECT_EQ(status.percent, c.percent);
        EXPECT_EQ(status.rowsDone, c.rowsDone);
        EXPECT_EQ(status.rows, int(c.durations.size()));
    }
}

TEST(RunProgress, TheTimeLeftComesFromTheRateSoFar) {
    RunProgress p;
    p.Start({1000, 1000, 1000, 1000});
    EXPECT_EQ(p.Status(60'000).secondsLeft, -1); // nothing done yet
    p.RowEnded(0, true);                         // a quarter
    EXPECT_EQ(p.Status(1'000).secondsLeft, -1);  // too early to tell
    EXPECT_EQ(p.Status(10'000).secondsLeft, 30);
    p.SetRowPercent(1, 50);
    EXPECT_EQ(p.Status(15'000).secondsLeft, 25);
}

TEST(RunProgress, TheStatusText) {
    struct Case {
        RunStatus status;
        const char* text;
    };
    const Case cases[] = {
        {{0, 200, 0, -1}, "0 / 200 files done"},
        {{3, 200, 2, 84}, "3 / 200 files done, about 1:24 left"},
        {{3, 200, 2, 7}, "3 / 200 files done, about 0:07 left"},
        {{1, 2, 50, 3723}, "1 / 2 files done, about 1:02:03 left"},
        {{2, 2, 100, 0}, "2 / 2 files done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunStatusText(c.status).toStdString(), c.text);
}

} // namespace
