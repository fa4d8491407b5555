// How far a run has come: the share of its audio converted, the rows done and the time left. A row
// weighs by its audio's duration, so a long file moves the bar as much as the work it takes.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace quillotone {

struct RunStatus {
    int rowsDone = 0; // converted, skipped or failed
    int rows = 0;
    int percent = 0;      // of the audio still to convert when the run started, 0 to 100
    int secondsLeft = -1; // -1 until there is enough to go by
};

class RunProgress {
public:
    // A row's duration of 0 or less is unknown: it weighs as the average known row.
    void Start(const std::vector<qint64>& durationsMs);
    void SetRowPercent(int row, int percent);
    // A converted row counts whole; a skipped or failed one leaves the work to do, so the bar and
    // the estimate follow the rows that are converted.
    void RowEnded(int row, bool converted);
    // `elapsedMs` of the run's work so far: the time the user spent on a question is not work.
    RunStatus Status(qint64 elapsedMs) const;

private:
    std::vector<double> weights_;
    std::vector<int> percents_;
    std::vector<bool> ended_;
    double total_ = 0; // the weight of the rows still to convert or converted
    double done_ = 0;  // the weight of the converted rows
    int rowsDone_ = 0;
};

// "3 / 200 files done, about 1:24 left", or without the estimate while there is none.
QString RunStatusText(const RunStatus& status);

} // namespace quillotone
