#pragma once
// What a long routine tells the user while it works: log lines, progress, a busy state,
// messages and yes/no questions. Routines take a Feedback& (or Feedback*) instead of
// widgets, so the same routine runs behind a window, on the command line and in tests.
//
//   window        WidgetFeedback (common/widgets) over the log pane, progress bar and boxes
//   command line  StreamFeedback: lines to standard output, questions answered by a default
//   tests         RecordingFeedback: keeps everything, answers from a queue
//
// Errors outside the data layer travel one way: `bool f(..., QString* error)`; on false the
// routine has put a text for the user into *error (when error is not null). See setError.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace zentor {

class Feedback {
public:
    virtual ~Feedback() = default;
    // A line for the log pane, already translated. pWriteLog(message, feedback) passes the
    // line as the log file got it (date-time, blank, message).
    virtual void logLine(const QString& line) = 0;
    // Progress of the current work: done of total steps. total 0 resets the bar.
    // Implementations keep a window responsive here (on a timer, not on every call).
    virtual void progress(qint64 done, qint64 total) = 0;
    // A busy state (wait cursor) for work that shows no steps.
    virtual void busy(bool on) = 0;
    // A message with an OK button.
    virtual void tell(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask(const QString& question) = 0;
    // The same with No as the default button: for a step that is hard to take back, so
    // that an Enter pressed out of habit does not take it.
    virtual bool askDefaultNo(const QString& question) { return ask(question); }
};

// Says nothing, answers No.
class NullFeedback : public Feedback {
public:
    void logLine(const QString&) override {}
    void progress(qint64, qint64) override {}
    void busy(bool) override {}
    void tell(const QString&) override {}
    bool ask(const QString&) override { return false; }
};

// The command line's form: log lines and messages to a stream (standard output unless
// told), progress not shown, questions answered with `answer` and echoed.
class StreamFeedback : public Feedback {
public:
    explicit StreamFeedback(std::FILE* out = stdout, bool answer = false) : m_out(out), m_answer(answer) {}
    void logLine(const QString& line) override { write(line); }
    void progress(qint64, qint64) override {}
    void busy(bool) override {}
    void tell(const QString& text) override { write(text); }
    bool ask(const QString& question) override
    {
        write(question + (m_answer ? QStringLiteral(" -> yes") : QStringLiteral(" -> no")));
        return m_answer;
    }

private:
    void write(const QString& s)
    {
        const QByteArray b = s.toUtf8();
        std::fwrite(b.constData(), 1, size_t(b.size()), m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    std::FILE* m_out;
    bool m_answer;
};

// Keeps every line, message, question and progress step; answers questions from a queue
// (No when it is empty).
class RecordingFeedback : public Feedback {
public:
    void logLine(const QString& line) override { lines.append(line); }
    void progress(qint64 done, qint64 total) override
    {
        lastDone = done;
        lastTotal = total;
        ++progressCalls;
        if (done > highestDone)
            highestDone = done;
        if (total > highestTotal)
            highestTotal = total;
    }
    void busy(bool on) override
    {
        busyNow = on;
        if (on)
            ++busyCalls;
    }
    void tell(const QString& text) override { told.append(text); }
    bool ask(const QString& question) override
    {
        asked.append(question);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    bool askDefaultNo(const QString& question) override
    {
        askedDefaultNo.append(question);
        return ask(question);
    }
    QStringList lines, told, asked;
    QStringList askedDefaultNo;  // the questions of `asked` that had No as the default
    QList<bool> answers;
    qint64 lastDone = 0, lastTotal = 0;
    qint64 highestDone = 0, highestTotal = 0;  // how far the work got, after the bar is reset
    int progressCalls = 0;
    int busyCalls = 0;
    bool busyNow = false;
};

// The busy state for the life of a scope, ended on every path.
class BusyScope {
public:
    explicit BusyScope(Feedback& feedback) : m_feedback(feedback) { m_feedback.busy(true); }
    ~BusyScope() { m_feedback.busy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Feedback& m_feedback;
};

// Steps of a counted work: progress(0, total) at the start, step() per item, and the bar
// reset (progress(0, 0)) when the scope ends, on every path.
class ProgressScope {
public:
    ProgressScope(Feedback& feedback, qint64 total) : m_feedback(feedback), m_total(total)
    {
        m_feedback.progress(0, m_total);
    }
    ~ProgressScope() { m_feedback.progress(0, 0); }
    void step() { m_feedback.progress(++m_done, m_total); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Feedback& m_feedback;
    qint64 m_total;
    qint64 m_done = 0;
};

// Puts a failure text into the caller's error slot; returns false so that routines can
// write `return setError(error, text);`.
inline bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace zentor
