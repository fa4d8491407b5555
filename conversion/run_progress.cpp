#include "conversion/run_progress.h"

#include <algorithm>
#include <cmath>

namespace quillotone {

namespace {
// An estimate from less than this is mostly start-up and guesswork.
constexpr qint64 EstimateAfterMs = 2000;
constexpr double EstimateAfterShare = 0.01;
} // namespace

void RunProgress::Start(const std::vector<qint64>& durationsMs) {
    const size_t n = durationsMs.size();
    double known = 0;
    int knownRows = 0;
    for (qint64 d : durationsMs)
        if (d > 0) {
            known += double(d);
            ++knownRows;
        }
    const double unknown = knownRows > 0 ? known / knownRows : 1.0;
    weights_.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        weights_[i] = durationsMs[i] > 0 ? double(durationsMs[i]) : unknown;
    percents_.assign(n, 0);
    ended_.assign(n, false);
    total_ = 0;
    for (double w : weights_)
        total_ += w;
    done_ = 0;
    rowsDone_ = 0;
}

void RunProgress::SetRowPercent(int row, int percent) {
    if (row < 0 || size_t(row) >= percents_.size() || ended_[size_t(row)]) return;
    percents_[size_t(row)] = std::clamp(percent, 0, 100);
}

void RunProgress::RowEnded(int row, bool converted) {
    if (row < 0 || size_t(row) >= ended_.size() || ended_[size_t(row)]) return;
    const size_t i = size_t(row);
    ended_[i] = true;
    ++rowsDone_;
    if (converted) {
        percents_[i] = 100;
        done_ += weights_[i];
    } else {
        percents_[i] = 0;
        total_ -= weights_[i];
    }
}

RunStatus RunProgress::Status(qint64 elapsedMs) const {
    RunStatus s;
    s.rows = int(weights_.size());
    s.rowsDone = rowsDone_;
    double done = done_;
    for (size_t i = 0; i < weights_.size(); ++i)
        if (!ended_[i]) done += weights_[i] * percents_[i] / 100.0;
    if (total_ <= 0) {
        s.percent = s.rows > 0 && rowsDone_ == s.rows ? 100 : 0;
        return s;
    }
    const double share = std::clamp(done / total_, 0.0, 1.0);
    s.percent = int(share * 100);
    if (elapsedMs >= EstimateAfterMs && share >= EstimateAfterShare)
        s.secondsLeft = int(std::ceil(double(elapsedMs) * (1 - share) / share / 1000.0));
    return s;
}

QString RunStatusText(const RunStatus& s) {
    QString text = QString("%1 / %2 files done").arg(s.rowsDone).arg(s.rows);
    if (s.secondsLeft < 0 || s.rowsDone == s.rows) return text;
    const int h = s.secondsLeft / 3600, m = s.secondsLeft / 60 % 60, sec = s.secondsLeft % 60;
    const QString left =
        h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(sec, 2, 10, QChar('0'))
              : QString("%1:%2").arg(m).arg(sec, 2, 10, QChar('0'));
    return text + ", about " + left + " left";
}

} // namespace quillotone
